#ifndef KQ_TESTZOVFLOW_H
#define KQ_TESTZOVFLOW_H

// Control-flow statements under test: lines driven through the line
// loop's steps by hand (so the block stacks can be read between lines),
// and whole programs compiled and run for the values they leave.

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "kq_testzovcompile.h"
#include "kq_xarray.h"
#include "kq_zovcompile.h"
#include "kq_zovline.h"
#include "kq_zovsymbol.h"

class kq_testzovflow : public kq_testzovcompile {
public:
    // The open blocks: if_then entries, for, while and do loops, selects.
    struct Blocks {
        int ifs, fors, whiles, dos, selects;
        bool operator==(const Blocks &) const = default;
    };
    // A one- to three-line fixture over the class of begin(): the message
    // of the last line and the blocks left open after it.
    struct FailureCase {
        Lines lines;
        const char *message;
        Blocks after;
    };

protected:
    static Blocks blocks()
    {
        const kq_tzovcompilestate &st = ptr_tzovcontainer.compile;
        return {st.nbifthen, st.nbfor, st.nbwhile, st.nbdo,
                st.selects != nullptr ? kq_xarray_getnbcell(st.selects) : 0};
    }
    static int counter() { return ptr_tzovcontainer.compile.nbgeneratedlabel; }
    static std::string at() { return "Line:" + std::to_string(ptr_tzovcontainer.compile.linecounter); }

    // A class with int variables x, y, a, b, c, r, i, n and nothing else
    // compiled; the counter at 0.
    void begin()
    {
        ASSERT_EQ(compile({"dim x,int", "dim y,int", "dim a,int", "dim b,int", "dim c,int", "dim r,int",
                           "dim i,int", "dim n,int"}),
                  1);
        capture.console.clear();
    }
    // Each line as the line loop takes it, then everything it queued, depth
    // first (with the compile's line number). The lines that reach the keyword table, but the
    // ones of the control-flow family, are returned in compile order.
    Lines drive(const Lines &text)
    {
        Lines reached;
        char line[512];
        char word[512];
        for (const std::string &t : text) {
            kq_zov_compilepushmacroinstruction(t.c_str());
            while (kq_zov_compilepopmacroinstruction(line) == 0) {
                int number = ptr_tzovcontainer.compile.linecounter;
                if (kq_zov_compilelinedirective(cls(), line, word, number) != kq_zov_linecompile)
                    continue;
                if (kq_zov_lexical(cls(), line) != 0)
                    continue;
                int row = kq_zov_compilefindkeyword(word);
                EXPECT_GE(row, 0) << line;
                if (row < 0)
                    continue;
                if (!flow(word))
                    reached.push_back(line);
                ptr_tzovcompiler[row].compile(cls(), line, number);
            }
        }
        return reached;
    }
    // Compiles text as one class, runs it from its start and reads the int
    // variables named, registers by their own names (INT_MIN for one that
    // does not exist).
    std::vector<int> run(const Lines &text, const std::vector<std::string> &names)
    {
        std::vector<int> values;
        EXPECT_EQ(compile(text), 1) << testing::PrintToString(capture.console);
        kq_tzov *c = kq_zov_finishprecompilation();
        EXPECT_NE(c, nullptr);
        if (c != nullptr) {
            EXPECT_EQ(kq_zov_execute(c, 0, 0, 0.0f, nullptr), 0);
            for (const std::string &name : names) {
                std::string full = name[0] == '$' ? name : "undefinedclass::" + name;
                int v = kq_stringarray_getstringindexcase(ptr_tzovcontainer.variablenames, full.c_str());
                values.push_back(v >= 0 ? kq_zov_getvariableint(v) : INT_MIN);
            }
            kq_zov_free(c);
        }
        kq_testzovcompile_finish();
        return values;
    }
    // Each case: the lines before the last report nothing, the last one its
    // message with the line, and leaves the blocks listed.
    template <size_t N> void checkfailures(const FailureCase (&cases)[N])
    {
        for (const FailureCase &k : cases) {
            begin();
            drive(Lines(k.lines.begin(), k.lines.end() - 1));
            EXPECT_EQ(capture.console, Lines{}) << k.lines.back();
            capture.console.clear();
            drive({k.lines.back()});
            ASSERT_EQ(capture.console.size(), 3u) << k.lines.back() << testing::PrintToString(capture.console);
            EXPECT_EQ(capture.console[0], k.message) << k.lines.back();
            EXPECT_EQ(capture.console[1], at());
            EXPECT_EQ(blocks(), k.after) << k.message;
            kq_testzovcompile_finish();
        }
    }

private:
    static bool flow(const char *word)
    {
        static const char *const prefixes[] = {"if", "elseif", "else", "endif", "for", "next", "while", "wend",
                                               "do", "loopwhile", "case", "default", "endselect", "select", "break",
                                               "continue"};
        std::string w = word;
        for (char &ch : w)
            ch = static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch + 32 : ch);
        for (const char *p : prefixes) {
            std::string s = p;
            if (w == s)
                return true;
            // if2 .. if8, elseif2 .. elseif8 and the "_then" statements, not the jumps.
            if ((s == "if" || s == "elseif") && w.compare(0, s.size(), s) == 0 &&
                (w.find("_then") != std::string::npos ||
                 (w.size() == s.size() + 1 && w.back() >= '2' && w.back() <= '8')))
                return true;
        }
        return false;
    }
};

#endif
