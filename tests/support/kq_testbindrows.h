#ifndef KQ_TESTBINDROWS_H
#define KQ_TESTBINDROWS_H

// A binding test that calls its module's rows by name through the
// registry and counts the script errors each call reported.

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <set>
#include <string>
#include <vector>
#include <utility>

#include "kq_plugin.h"
#include "kq_testzov.h"
#include "kq_zov.h"

struct kq_tbindoutcome {
    long result;
    int errors;
};

// The module's table and the source name its reports give.
template <const kq_tzovbinding *(*getbinding)(int *), const char *source> class kq_testbindrows : public kq_testbind {
protected:
    // The callback slots from from on, read or written as a script's
    // arguments are.
    static std::vector<float> floats(int from, int n)
    {
        std::vector<float> r;
        for (int k = from; k < from + n; k++)
            r.push_back(kq_plugin_callbackgetfloatparameter(k));
        return r;
    }
    static std::vector<int> intsof(int from, int n)
    {
        std::vector<int> r;
        for (int k = from; k < from + n; k++)
            r.push_back(kq_plugin_callbackgetintparameter(k));
        return r;
    }
    static void setfloats(int from, const std::vector<float> &values)
    {
        for (float v : values)
            kq_plugin_callbacksetfloatparameter(from++, v);
    }
    static const kq_tzovbinding &row(const std::string &name)
    {
        int n = 0;
        const kq_tzovbinding *table = getbinding(&n);
        for (int i = 0; i < n; i++)
            if (name == table[i].name)
                return table[i];
        ADD_FAILURE() << name;
        return table[0];
    }
    // The row run with the slots as they are (the console captured by the
    // caller's hooks): its result and its reports, each naming the module;
    // the debug state is cleared after it.
    kq_tbindoutcome call(const std::string &name)
    {
        capture.console.clear();
        const long r = run(row(name));
        int errors = 0;
        const std::string file = std::string("  Error C file:\"") + source + "\"";
        for (size_t i = 0; i < capture.console.size(); i++)
            if (capture.console[i] == "Zov execution error detected:") {
                errors++;
                EXPECT_EQ(i + 3 < capture.console.size() ? capture.console[i + 3] : "", file) << name;
            }
        kq_zov_setdebugstate(0);
        return {r, errors};
    }
    // Every row but the untested ones, called with these slots, reports
    // once and gives failure(name) (0 when none is given): how many rows
    // were called and how many distinct lines their reports named.
    struct refusals {
        int refused;
        size_t lines;
    };
    refusals refusedrows(const std::function<bool(const std::string &)> &untested, std::initializer_list<void *> cells,
                         const std::function<long(const std::string &)> &failure = {})
    {
        int n = 0;
        const kq_tzovbinding *table = getbinding(&n);
        std::set<std::string> lines;
        int refused = 0;
        for (int i = 0; i < n; i++) {
            const std::string name = table[i].name;
            if (untested(name))
                continue;
            slots(cells);
            const kq_tbindoutcome o = call(name);
            const long expected = failure ? failure(name) : 0;
            EXPECT_EQ(o.result, expected) << name;
            EXPECT_EQ(o.errors, 1) << name;
            EXPECT_EQ(capture.console.size(), 5u) << name;
            if (capture.console.size() > 4)
                lines.insert(capture.console[4]);
            refused++;
        }
        return {refused, lines.size()};
    }
    // The same with null slots; not all rows report the same line.
    int checknullrefused(bool (*untested)(const std::string &))
    {
        const refusals r = refusedrows(untested, {nullptr, nullptr, nullptr, nullptr});
        EXPECT_GT(r.lines, 1u) << "each row reports its own line";
        return r.refused;
    }
    // Int slots by position.
    static void ints(std::initializer_list<std::pair<int, int>> cells)
    {
        for (const auto &c : cells)
            kq_plugin_callbacksetintparameter(c.first, c.second);
    }
};

#endif
