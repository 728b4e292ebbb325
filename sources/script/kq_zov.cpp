#include "kq_zov.h"

#include "kq_file.h"

#include "kq_str.h"
#include "kq_winbox.h"

namespace {

constexpr int kq_zov_linesize = 512;
constexpr int kq_zov_linemax = kq_zov_linesize - 1;

bool kq_zov_isquote(char c)
{
    return c == '"' || c == '\'';
}

// "#", ";" and "//" or "/*" start a comment outside quotes.
bool kq_zov_iscommentstart(const char *p)
{
    return *p == '#' || *p == ';' || (p[0] == '/' && (p[1] == '/' || p[1] == '*'));
}

// Bounded writer of the 512-byte output.
struct kq_tzovout {
    char *s;
    int n;
    void put(char c)
    {
        if (n < kq_zov_linemax)
            s[n++] = c;
        s[n] = 0;
    }
    void clear()
    {
        n = 0;
        s[0] = 0;
    }
    // Takes back the last character when it is c.
    void unput(char c)
    {
        if (n > 0 && s[n - 1] == c)
            s[--n] = 0;
    }
};

enum kq_ezovscan { kq_zov_scanfield, kq_zov_scanquote, kq_zov_scanfail };

// Separator scan before field k; moves i to the field's first character.
// The code receives the separator when sep is not null.
kq_ezovscan kq_zov_scanseparator(const char *line, int &i, int k, int *sep)
{
    for (;;) {
        char c = line[i];
        if (c == 0 || c == '#' || c == ';')
            return kq_zov_scanfail;
        if (c == ' ' || (c == '(' && k == 1)) {
            if (sep && *sep == 0)
                *sep = kq_zov_fieldsepblank;
            i++;
            continue;
        }
        if (c == ',') {
            if (k == 0)
                return kq_zov_scanfail;
            if (sep)
                *sep = kq_zov_fieldsepcomma;
            i++;
            continue;
        }
        if (kq_zov_iscommentstart(line + i))
            return kq_zov_scanfail;
        if (kq_zov_isquote(c))
            return kq_zov_scanquote;
        return kq_zov_scanfield;
    }
}

// Passes over field k. Returns false when the line ends first or a comment
// begins; callform is set when field 0 is followed by "(".
bool kq_zov_skipfield(const char *line, int &i, int k, bool &callform)
{
    char quote = 0;
    for (;;) {
        char c = line[i];
        if (c == 0)
            return false;
        if (quote) {
            if (c == quote) {
                if (line[i + 1] == quote) {
                    i += 2;
                    continue;
                }
                i++;
                return true; // a closing quote ends the field at once
            }
            if (c == '(' && k == 0)
                callform = true;
            i++;
            continue;
        }
        if (c == ' ' && k == 0)
            return true;
        if (c == ',')
            return true;
        if (c == '(' && k == 0) {
            callform = true;
            return true;
        }
        if (kq_zov_iscommentstart(line + i))
            return false;
        if (kq_zov_isquote(c))
            quote = c;
        i++;
    }
}

} // namespace

int kq_zov_getfield(char *out, const char *line, int n)
{
    if (!out)
        return -1;
    kq_tzovout o{out, 0};
    o.clear();
    if (!line || !line[0] || n < 0)
        return -1;

    int i = 0;
    bool callform = false;
    for (int k = 0; k < n; k++) {
        if (kq_zov_scanseparator(line, i, k, nullptr) == kq_zov_scanfail)
            return -1;
        if (!kq_zov_skipfield(line, i, k, callform))
            return -1;
    }

    int code = 0;
    if (kq_zov_scanseparator(line, i, n, &code) == kq_zov_scanfail)
        return -1;

    char quote = 0;
    for (;; i++) {
        char c = line[i];
        if (c == 0)
            break;
        if (quote) {
            if (c == quote) {
                if (line[i + 1] == quote) {
                    o.put(c);
                    i++;
                } else {
                    quote = 0;
                }
                continue;
            }
            o.put(c);
            continue;
        }
        if (kq_zov_isquote(c)) {
            quote = c;
            code |= kq_zov_fieldquoted;
            continue;
        }
        if (c == ',' || kq_zov_iscommentstart(line + i))
            return code;
        if (n == 0 && c == ' ') {
            if (o.n == 0)
                return -1;
            return code;
        }
        if (n == 0 && c == '(')
            return code;
        if (c == ' ')
            continue;
        o.put(c);
    }

    // End of the line.
    if (quote) {
        o.clear();
        return -1;
    }
    if (callform) {
        if (o.n == 0)
            return -1;
        if (out[o.n - 1] != ')') {
            o.clear();
            return -1;
        }
        out[--o.n] = 0;
        if (o.n == 0) {
            int sep = code & kq_zov_fieldsepmask;
            bool quoted = (code & kq_zov_fieldquoted) != 0;
            if (!(quoted && (sep == kq_zov_fieldsepblank || sep == kq_zov_fieldsepcomma)))
                return -1;
        }
    }
    return code;
}

namespace {

// One line of a memory buffer. The comment form follows quotes, drops an
// unquoted ';' with the rest of the line and everything after a carriage
// return; the raw form keeps everything but carriage returns and NULs.
int kq_zov_readbufferline(const char *buffer, int size, char *out, int *position, bool raw)
{
    if (!out)
        return -1;
    kq_tzovout o{out, 0};
    o.clear();
    if (!buffer || !position || *position < 0 || *position >= size)
        return -1;

    int pos = *position;
    char quote = 0;
    bool dropping = false; // in a comment, or after a carriage return
    for (int consumed = 0; consumed < kq_zov_linemax && pos < size; consumed++) {
        char c = buffer[pos++];
        if (c == '\n')
            break;
        if (c == '\r') {
            if (!raw)
                dropping = true;
            continue;
        }
        if (c == 0)
            continue;
        if (c == '\t')
            c = ' ';
        if (!raw && !dropping) {
            if (quote) {
                if (c == quote)
                    quote = 0;
            } else if (kq_zov_isquote(c)) {
                quote = c;
            } else if (c == ';') {
                dropping = true;
            }
        }
        if (!dropping)
            o.put(c);
    }
    *position = pos;
    return 0;
}

} // namespace

int kq_zov_readvirtualline(const char *buffer, int size, char *out, int *position)
{
    return kq_zov_readbufferline(buffer, size, out, position, false);
}

int kq_zov_readvirtualrawline(const char *buffer, int size, char *out, int *position)
{
    return kq_zov_readbufferline(buffer, size, out, position, true);
}

namespace {

// The comment state of the file readers; quote, comment and the previous
// character are cleared at the start of every line.
struct kq_tzovcomment {
    char quote;
    bool comment;
    char prev;
};

void kq_zov_commentstep(kq_tzovcomment &st, kq_tzovout &o, char c)
{
    char prev = st.prev;
    st.prev = c;
    if (c == '\r') {
        st.comment = true;
        return;
    }
    if (st.quote == 0 && kq_zov_isquote(c)) {
        st.quote = c; // opens inside a comment too
    } else if (st.quote != 0 && c != st.quote) {
        // quoted text
    } else {
        st.quote = 0;
        if (st.comment) {
            if (c == '/' && prev == '*') {
                st.comment = false;
                st.prev = 0;
                return;
            }
        } else if (c == ';' || c == '#') {
            st.comment = true;
        } else if (prev == '/' && (c == '/' || c == '*')) {
            st.comment = true;
            o.unput('/');
        }
    }
    if (c == '\t')
        c = ' ';
    if (!st.comment && c != 0)
        o.put(c);
}

int kq_zov_readfileline(int handle, int size, char *out, int *position, bool raw)
{
    if (!out)
        return -1;
    kq_tzovout o{out, 0};
    o.clear();
    if (!position || *position < 0 || *position >= size)
        return -1;
    kq_file_seek(handle, *position, 0);
    if (kq_file_error != 0)
        return -1;

    int pos = *position;
    kq_tzovcomment st{};
    for (int consumed = 0; consumed < kq_zov_linemax && pos < size; consumed++) {
        unsigned char b = 0;
        int got = kq_file_read(handle, &b, 1);
        pos++;
        if (kq_file_error != 0 || got != 1) {
            o.clear();
            *position = pos;
            return -1;
        }
        char c = static_cast<char>(b);
        if (c == '\n')
            break;
        if (!raw) {
            kq_zov_commentstep(st, o, c);
        } else if (c != '\r' && c != 0) {
            o.put(c == '\t' ? ' ' : c);
        }
    }
    *position = pos;
    return 0;
}

} // namespace

int kq_zov_readline(int handle, int size, char *out, int *position)
{
    return kq_zov_readfileline(handle, size, out, position, false);
}

int kq_zov_readrawline(int handle, int size, char *out, int *position)
{
    return kq_zov_readfileline(handle, size, out, position, true);
}

// ---- script state ----

namespace {

// The part of the interpreter's state the accessors and the error report
// need; the interpreter fills the class list and the running class.
struct kq_tzovcontainer {
    int nbclass;
    kq_tzov *runningclass;
    char runningname[kq_zov_linesize];
    int runningline;
    int debugstate;
    uint8_t pluginargument;
};

kq_tzovcontainer ptr_tzovcontainer;

// Copies at most 511 characters of text into out, always terminated.
void kq_zov_copytext(char *out, const char *text)
{
    int n = 0;
    while (n < kq_zov_linemax && text[n] != 0) {
        out[n] = text[n];
        n++;
    }
    out[n] = 0;
}

bool kq_zov_inplugin()
{
    return ptr_tzovcontainer.pluginargument != 0;
}

// Text of pointer slot i; -1 with out untouched when the slot is null.
int kq_zov_getslotstring(int i, char *out)
{
    const char *text = static_cast<const char *>(kq_plugin_callbackgetvoidparameter(i));
    if (text == nullptr)
        return -1;
    kq_zov_copytext(out, text);
    return 0;
}

// Script-mode answer of every accessor while no operand can be addressed:
// without a running script there is no native-call instruction to read.
constexpr int kq_zov_noscript = -1;

void kq_zov_printline(const char *label, const char *text, bool quoted)
{
    char line[kq_zov_linesize];
    kq_tzovout out{line, 0};
    out.clear();
    for (const char *p = label; *p != 0; p++)
        out.put(*p);
    if (quoted)
        out.put('"');
    for (const char *p = text; *p != 0; p++)
        out.put(*p);
    if (quoted)
        out.put('"');
    kq_winbox_printconsol(line);
}

} // namespace

int kq_zov_isrunning()
{
    return ptr_tzovcontainer.nbclass > 0 && ptr_tzovcontainer.runningclass != nullptr ? 1 : 0;
}

// ---- typed accessors ----

int kq_zov_getargumentint(int i, int *out)
{
    if (out == nullptr)
        return -1;
    if (kq_zov_inplugin()) {
        *out = kq_plugin_callbackgetintparameter(i);
        return 0;
    }
    return kq_zov_noscript;
}

int kq_zov_getargumentfloat(int i, float *out)
{
    if (out == nullptr)
        return -1;
    if (kq_zov_inplugin()) {
        *out = kq_plugin_callbackgetfloatparameter(i);
        return 0;
    }
    return kq_zov_noscript;
}

int kq_zov_getargumentlong(int i, long *out)
{
    if (out == nullptr)
        return -1;
    if (kq_zov_inplugin()) {
        *out = kq_plugin_callbackgetlongparameter(i);
        return 0;
    }
    return kq_zov_noscript;
}

int kq_zov_getargumentvoid(int i, void **out)
{
    if (out == nullptr)
        return -1;
    if (kq_zov_inplugin()) {
        *out = kq_plugin_callbackgetvoidparameter(i);
        return 0;
    }
    return kq_zov_noscript;
}

int kq_zov_getargumentstring(int i, char *out)
{
    if (out == nullptr)
        return -1;
    if (kq_zov_inplugin())
        return kq_zov_getslotstring(i, out);
    return kq_zov_noscript;
}

int kq_zov_getargumentstringonly(int i, char *out)
{
    if (out == nullptr)
        return -1;
    if (kq_zov_inplugin())
        return kq_zov_getslotstring(i, out);
    return kq_zov_noscript;
}

int kq_zov_setargumentint(int i, int value)
{
    if (kq_zov_inplugin())
        return kq_plugin_callbacksetintparameter(i, value), 0;
    return kq_zov_noscript;
}

int kq_zov_setargumentfloat(int i, float value)
{
    if (kq_zov_inplugin())
        return kq_plugin_callbacksetfloatparameter(i, value), 0;
    return kq_zov_noscript;
}

int kq_zov_setargumentlong(int i, long value)
{
    if (kq_zov_inplugin())
        return kq_plugin_callbacksetlongparameter(i, value), 0;
    return kq_zov_noscript;
}

int kq_zov_setargumentvoid(int i, void *value)
{
    if (kq_zov_inplugin())
        return kq_plugin_callbacksetvoidparameter(i, value), 0;
    return kq_zov_noscript;
}

int kq_zov_getargument(int, kq_uzovvar *)
{
    return kq_zov_noscript;
}

int kq_zov_setargument(int, int, int)
{
    return kq_zov_noscript;
}

int kq_zov_getargumenttype(int)
{
    return kq_zov_noscript;
}

int kq_zov_pluginargumentbegin()
{
    ptr_tzovcontainer.pluginargument = 1;
    return 0;
}

int kq_zov_pluginargumentend()
{
    ptr_tzovcontainer.pluginargument = 0;
    return 0;
}

int kq_zov_ispluginargument()
{
    return ptr_tzovcontainer.pluginargument != 0 ? 1 : 0;
}

// ---- errors and breaks ----

int kq_zov_getcurrentclass(char *name, void *, void *, int *line)
{
    if (kq_zov_isrunning() == 0)
        return -1;
    if (name != nullptr)
        kq_zov_copytext(name, ptr_tzovcontainer.runningname);
    if (line != nullptr)
        *line = ptr_tzovcontainer.runningline;
    return 0;
}

// A plugin call made outside any script reports an empty class and line 0.
void kq_zov_error(const char *file, int line)
{
    char name[kq_zov_linesize] = "";
    int scriptline = 0;
    kq_zov_getcurrentclass(name, nullptr, nullptr, &scriptline);
    char number[kq_zov_linesize];
    kq_winbox_printconsol("Zov execution error detected:");
    kq_zov_printline("  Error ZOV namespace:", name, true);
    kq_str_inttodec(number, scriptline);
    kq_zov_printline("  Error ZOV line:", number, false);
    kq_zov_printline("  Error C file:", file != nullptr ? file : "", true);
    kq_str_inttodec(number, line);
    kq_zov_printline("  Error C line:", number, false);
    kq_zov_setbreakpoint();
}

int kq_zov_setbreakpoint()
{
    ptr_tzovcontainer.debugstate = 1;
    return 0;
}

int kq_zov_getdebugstate()
{
    return ptr_tzovcontainer.debugstate;
}

int kq_zov_setdebugstate(int state)
{
    ptr_tzovcontainer.debugstate = state;
    return 0;
}

// ---- native functions and the import protocol ----

namespace {

// Call sites are bound by the compiler's symbol tables; a class handed in
// here has none bound yet, so only the plugin form inserts anything.
int kq_zov_registerfunction(kq_tzov *cls, const char *name, kq_tpluginfunction function)
{
    if (cls == nullptr && name != nullptr)
        kq_plugin_callbackinsert(name, function, 0);
    return -1;
}

} // namespace

int kq_zov_registerintfunction(kq_tzov *cls, const char *name, kq_tzovintfunction function)
{
    return kq_zov_registerfunction(cls, name, reinterpret_cast<kq_tpluginfunction>(function));
}

int kq_zov_registerfloatfunction(kq_tzov *cls, const char *name, kq_tzovfloatfunction function)
{
    return kq_zov_registerfunction(cls, name, reinterpret_cast<kq_tpluginfunction>(function));
}

int kq_zov_registerlongfunction(kq_tzov *cls, const char *name, kq_tzovlongfunction function)
{
    return kq_zov_registerfunction(cls, name, reinterpret_cast<kq_tpluginfunction>(function));
}

int kq_zov_registervoidfunction(kq_tzov *cls, const char *name, kq_tzovvoidfunction function)
{
    return kq_zov_registerfunction(cls, name, reinterpret_cast<kq_tpluginfunction>(function));
}

int kq_zov_registerbinding(kq_tzov *cls, const kq_tzovbinding *row)
{
    if (row == nullptr)
        return -1;
    switch (row->result) {
    case kq_zov_resultfloat:
        return kq_zov_registerfloatfunction(cls, row->name, reinterpret_cast<kq_tzovfloatfunction>(row->function));
    case kq_zov_resultlong:
        return kq_zov_registerlongfunction(cls, row->name, reinterpret_cast<kq_tzovlongfunction>(row->function));
    case kq_zov_resultvoid:
        return kq_zov_registervoidfunction(cls, row->name, reinterpret_cast<kq_tzovvoidfunction>(row->function));
    default:
        return kq_zov_registerintfunction(cls, row->name, reinterpret_cast<kq_tzovintfunction>(row->function));
    }
}

int kq_zov_importmodule(const char *moduleclass, const kq_tzovbinding *table, int count)
{
    const char *imported = static_cast<const char *>(kq_plugin_callbackgetvoidparameter(1));
    if (imported == nullptr || moduleclass == nullptr)
        return 0;
    if (kq_str_cmpcase(imported, moduleclass) != 0 && kq_str_cmpcase(imported, "tolvenarkq") != 0 &&
        kq_str_cmpcase(imported, "all") != 0)
        return 0;
    auto *cls = static_cast<kq_tzov *>(kq_plugin_callbackgetvoidparameter(0));
    int phase = kq_plugin_callbackgetintparameter(2);
    // Phase 0 stages the module's packed script header for the compiler; it
    // needs the header loader of the compiler and is done there.
    if (phase == 1)
        for (int i = 0; i < count; i++)
            kq_zov_registerbinding(cls, &table[i]);
    return 1;
}
