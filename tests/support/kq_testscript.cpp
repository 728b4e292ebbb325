#include "kq_testscript.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "kq_array_bind.h"
#include "kq_bindrow.h"
#include "kq_driver_bind.h"
#include "kq_dsp_bind.h"
#include "kq_field_bind.h"
#include "kq_fifo_bind.h"
#include "kq_input_bind.h"
#include "kq_joystick_bind.h"
#include "kq_keyboard_bind.h"
#include "kq_list_bind.h"
#include "kq_lowmem_bind.h"
#include "kq_mem_bind.h"
#include "kq_memarray_bind.h"
#include "kq_memsecure_bind.h"
#include "kq_mouse_bind.h"
#include "kq_plugin_bind.h"
#include "kq_scratchbuffer_bind.h"
#include "kq_str_bind.h"
#include "kq_stream_bind.h"
#include "kq_stringarray_bind.h"
#include "kq_sys_bind.h"
#include "kq_thread_bind.h"
#include "kq_unicode_bind.h"
#include "kq_xarray_bind.h"

namespace {

int (*const kInstalls[])() = {
    kq_str_ginstall,       kq_unicode_ginstall,       kq_dsp_ginstall,         kq_mem_ginstall,
    kq_lowmem_ginstall,    kq_xarray_ginstall,        kq_array_ginstall,       kq_list_ginstall,
    kq_fifo_ginstall,      kq_sys_ginstall,           kq_plugin_ginstall,      kq_thread_ginstall,
    kq_field_ginstall,     kq_stream_ginstall,        kq_stringarray_ginstall, kq_memarray_ginstall,
    kq_memsecure_ginstall, kq_scratchbuffer_ginstall, kq_keyboard_ginstall,    kq_mouse_ginstall,
    kq_joystick_ginstall,  kq_input_ginstall,         kq_driver_ginstall};

const kq_tbindconstant *(*const kConstants[])(int *) = {kq_keyboard_getconstants, kq_mouse_getconstants,
                                                        kq_joystick_getconstants, kq_input_getconstants};

} // namespace

kq_testscript::kq_testscript(const char *file) : zov(new kq_testzov())
{
    const std::string path = std::string(KQ_TEST_SOURCE_DIR) + "/bindings/scripts/" + file;
    std::ifstream in(path);
    EXPECT_TRUE(in.good()) << path;
    std::string line;
    std::vector<std::pair<int, std::string>> code;
    for (int number = 1; std::getline(in, line); number++) {
        line = trim(line.substr(0, line.find('#')));
        if (line.empty())
            continue;
        std::string word = line.substr(0, line.find(' '));
        std::string rest = line.size() > word.size() ? trim(line.substr(word.size())) : "";
        if (word == "dim") {
            std::vector<std::string> f = fields(rest);
            dim(f.at(0), f.at(1));
        } else if (word == "label") {
            labels[rest] = static_cast<int>(code.size());
        } else {
            code.emplace_back(number, line);
        }
    }
    std::vector<kq_ttestinstruction> ins;
    for (auto &[number, text] : code) {
        std::string word = text.substr(0, text.find(' '));
        std::string rest = text.size() > word.size() ? trim(text.substr(word.size())) : "";
        std::vector<kq_ttestoperand> ops;
        for (const std::string &f : fields(rest))
            ops.push_back(operand(f));
        if (kq_testzov_id(word.c_str()) >= 0) {
            ins.push_back({keep(word), ops, number});
        } else {
            ops.insert(ops.begin(), kq_testzov_target(keep(word)));
            ins.push_back({"callcfunction", ops, number});
        }
    }
    std::string name = file;
    cls = zov->addclass(name.substr(0, name.find('.')).c_str(), ins);
    for (int i : selfs)
        zov->var(i).value.p = cls;
}

kq_testscript::~kq_testscript()
{
    zov.reset();
    for (char *t : texts)
        std::free(t);
}

int kq_testscript::run()
{
    for (int (*f)() : kInstalls) {
        kq_plugin_callbacksetvoidparameter(0, cls);
        kq_plugin_callbacksetvoidparameter(1, const_cast<char *>("all"));
        kq_plugin_callbacksetintparameter(2, 1);
        f();
    }
    return kq_zov_execute(cls, labels.at("main"), 0, 0.0f, nullptr);
}

std::string kq_testscript::trim(const std::string &s)
{
    size_t a = s.find_first_not_of(" \t\r");
    size_t b = s.find_last_not_of(" \t\r");
    return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

std::vector<std::string> kq_testscript::fields(const std::string &s)
{
    std::vector<std::string> r;
    std::string cur;
    bool quoted = false;
    for (char c : s) {
        if (c == '"')
            quoted = !quoted;
        if (c == ',' && !quoted) {
            r.push_back(trim(cur));
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!trim(cur).empty())
        r.push_back(trim(cur));
    return r;
}

char *kq_testscript::keep(const std::string &s)
{
    static std::vector<std::unique_ptr<char[]>> kept;
    kept.emplace_back(new char[s.size() + 1]);
    std::memcpy(kept.back().get(), s.c_str(), s.size() + 1);
    return kept.back().get();
}

int kq_testscript::dim(const std::string &name, const std::string &type)
{
    int kind = type == "int" ? kq_zov_typeint : type == "float" ? kq_zov_typefloat : kq_zov_typelong;
    int v = zov->addvariable(name.c_str(), kind);
    variables[name] = v;
    if (type == "string" || type == "class") {
        auto *buffer = static_cast<char *>(std::calloc(kq_zov_stringcellsize, 1));
        texts.push_back(buffer);
        zov->var(v).value.p = buffer;
        if (type == "class") {
            selfs.push_back(v);
            zov->var(v).value.p = nullptr;
        }
    }
    return v;
}

kq_ttestoperand kq_testscript::operand(const std::string &f)
{
    if (f.size() > 2 && f[0] == '$') {
        int r = std::stoi(f.substr(2));
        int type = f[1] == 'd' ? 0 : f[1] == 'f' ? 1 : 2;
        return kq_testzov_var(3 * r + type);
    }
    if (f.front() == '"') {
        std::string name = "text" + std::to_string(texts.size());
        int v = dim(name, "string");
        std::string body = f.substr(1, f.size() - 2);
        std::memcpy(zov->var(v).value.p, body.c_str(), body.size() + 1);
        kq_ttestoperand t = kq_testzov_var(v);
        t.text = body;
        return t;
    }
    if (f.front() == '@')
        return kq_testzov_int(labels.at(f.substr(1)));
    if (std::isdigit(static_cast<unsigned char>(f.front())) || f.front() == '-') {
        if (f.find('.') != std::string::npos)
            return kq_testzov_float(std::stof(f));
        long x = std::stol(f, nullptr, 0);
        return x == static_cast<int>(x) ? kq_testzov_int(static_cast<int>(x)) : kq_testzov_long(x);
    }
    if (variables.count(f) != 0)
        return kq_testzov_var(variables.at(f));
    if (labels.count(f) != 0)
        return kq_testzov_label(labels.at(f));
    for (auto *get : kConstants) {
        int n = 0;
        const kq_tbindconstant *c = get(&n);
        for (int i = 0; i < n; i++)
            if (f == c[i].name)
                return kq_testzov_int(c[i].value);
    }
    ADD_FAILURE() << "unknown operand " << f;
    return kq_testzov_empty();
}
