/*
 * Handles script lines before they are compiled as instructions: conditional blocks, string
 * blocks, built-in defines, and the table of keyword names. kq_zov_compilelinedirective takes one
 * line at a time and answers whether to go on to the next line, to compile this one, which it may
 * have rewritten, or to stop on an error. Nesting depths and the skip state live in the
 * container's compile state, so lines must arrive in source order. kq_zov_compilecheckopenblocks
 * belongs after the last of them, when a block that is still open is an error.
 */
#include "kq_zovcompile.h"

#include <cstring>

#include "kq_array.h"
#include "kq_str.h"
#include "kq_stringarray.h"
#include "kq_xarray.h"
#include "kq_zovexec.h"
#include "kq_zovline.h"
#include "kq_zovsymbol.h"

namespace {

constexpr int kq_zov_linesize = 512;
constexpr int kq_zov_linemax = kq_zov_linesize - 1;

kq_tzovcompilestate &state()
{
    return ptr_tzovcontainer.compile;
}

// name is lower case: its first letter turns most words away at once.
bool kq_zov_isword(const char *word, const char *name)
{
    char c = word[0] >= 'A' && word[0] <= 'Z' ? static_cast<char>(word[0] + 32) : word[0];
    return c == name[0] && kq_str_cmpcase(word, name) == 0;
}

bool kq_zov_isdefine(const char *name)
{
    kq_tzovcompilestate &st = state();
    return st.definenames != nullptr && kq_zov_findnamecase(st.definenames, name) >= 0;
}

// Prints and counts the error, then gives the stopping result, so that a handler can report and
// leave in one return.
kq_ezovlinestep kq_zov_fatal(const char *message, const char *line, int number)
{
    kq_zov_printerror(message, line, number);
    state().nberror++;
    return kq_zov_lineend;
}

// "datastring" and the line quoted, its double quotes doubled; the closing
// quote always fits in the 511 characters.
void kq_zov_makedatastring(char *line)
{
    char out[kq_zov_linesize];
    int n = 0;
    for (const char *p = "datastring \""; *p != 0; p++)
        out[n++] = *p;
    // The line say "hi" becomes datastring "say ""hi""". The result is built in a separate buffer
    // because line is still being read.
    for (int i = 0; i < kq_zov_linemax && line[i] != 0; i++) {
        int need = line[i] == '"' ? 2 : 1;
        // The extra 1 is kept for the closing quote, and a doubled quote goes in whole or not at
        // all. After the 12 characters of the opening, 498 plain characters fit.
        if (n + need + 1 > kq_zov_linemax)
            break;
        out[n++] = line[i];
        if (need == 2)
            out[n++] = '"';
    }
    out[n++] = '"';
    out[n] = 0;
    std::memcpy(line, out, static_cast<size_t>(n) + 1);
}

// Starts skipping at a new depth unless the branch compiles.
void kq_zov_opencondition(bool compiles)
{
    kq_tzovcompilestate &st = state();
    if (!st.skipping && !compiles) {
        // skipdepth remembers the level that began the skip, so only the elsedef or enddef of that
        // level can end it. ifdepth rises in either case, to keep nested blocks paired.
        st.skipping = 1;
        st.skipdepth = st.ifdepth + 1;
    }
    st.ifdepth++;
}

kq_ezovlinestep kq_zov_ifdef(kq_tzov *cls, const char *line, int number)
{
    kq_tzovcompilestate &st = state();
    char a[kq_zov_linesize];
    // With one argument the name is taken as written, since replacing defines would turn a defined
    // name into its value. With three arguments both operands are replaced before they are
    // compared.
    if (kq_zov_compilecheckinstruction(line, 1) == 0) {
        kq_zov_getfield(a, line, 1);
        kq_zov_opencondition(st.skipping || kq_zov_isdefine(a));
        return kq_zov_linenext;
    }
    if (kq_zov_compilecheckinstruction(line, 3) != 0)
        return kq_zov_fatal("Error: 'ifdef', invalid argument", line, number);
    char op[kq_zov_linesize];
    char b[kq_zov_linesize];
    kq_zov_getfield(a, line, 1);
    kq_zov_getfield(op, line, 2);
    kq_zov_getfield(b, line, 3);
    kq_zov_compilecheckalldefine(cls, a);
    kq_zov_compilecheckalldefine(cls, b);
    int truth = kq_zov_compileifdefcompare(a, op, b);
    if (truth < 0)
        return kq_zov_fatal("Error: 'ifdef', invalid argument", line, number);
    kq_zov_opencondition(st.skipping || truth == 1);
    return kq_zov_linenext;
}

kq_ezovlinestep kq_zov_ifndef(const char *line, int number)
{
    if (kq_zov_compilecheckinstruction(line, 1) != 0)
        return kq_zov_fatal("Error: 'ifndef', invalid argument", line, number);
    char a[kq_zov_linesize];
    kq_zov_getfield(a, line, 1);
    // While skipping, the outcome has no effect and only the depth rises.
    kq_zov_opencondition(!kq_zov_isdefine(a));
    return kq_zov_linenext;
}

kq_ezovlinestep kq_zov_elsedef(const char *line, int number)
{
    kq_tzovcompilestate &st = state();
    if (kq_zov_compilecheckinstruction(line, 0) != 0)
        return kq_zov_fatal("Error: 'elsedef', invalid argument", line, number);
    if (st.ifdepth == 0)
        return kq_zov_fatal("Error: elsedef without ifdef / ifndef", line, number);
    // A branch that was compiled ends here and the skip begins. If a skip is already on, only its
    // own level resumes: with skipdepth 1, the elsedef of a nested condition at ifdepth 2 changes
    // nothing.
    if (!st.skipping) {
        st.skipping = 1;
        st.skipdepth = st.ifdepth;
    } else if (st.ifdepth == st.skipdepth) {
        st.skipping = 0;
        st.skipdepth = 0;
    }
    return kq_zov_linenext;
}

kq_ezovlinestep kq_zov_enddef(const char *line, int number)
{
    kq_tzovcompilestate &st = state();
    if (kq_zov_compilecheckinstruction(line, 0) != 0)
        return kq_zov_fatal("Error: 'enddef', invalid argument", line, number);
    if (st.ifdepth == 0)
        return kq_zov_fatal("Error: enddef without ifdef / ifndef", line, number);
    // The depth is compared before it is lowered, while it still names the condition being closed.
    if (st.skipping && st.ifdepth == st.skipdepth) {
        st.skipping = 0;
        st.skipdepth = 0;
    }
    st.ifdepth--;
    return kq_zov_linenext;
}

} // namespace

// Gives 1 or 0 for the truth of the comparison and -1 for an operator that is not in the table.
int kq_zov_compileifdefcompare(const char *a, const char *op, const char *b)
{
    struct row {
        const char *op;
        int kind; // 0 texts equal, 1 texts differ, 2 on the values
    };
    static constexpr row rows[] = {{"==", 0}, {"!=", 1}, {"<>", 1}, {"<", 2},  {"<=", 2}, {">", 2},  {">=", 2},
                                   {"||", 2}, {"!|", 2}, {"&&", 2}, {"!&", 2}, {"^^", 2}, {"!^", 2}};
    for (const row &r : rows) {
        if (std::strcmp(op, r.op) != 0)
            continue;
        if (r.kind != 2) {
            // Texts are compared in any case but not as numbers, so 1 and 01 are unequal here.
            bool equal = kq_str_cmpcase(a, b) == 0;
            return (r.kind == 0) == equal ? 1 : 0;
        }
        int x = kq_str_dectoint(a);
        int y = kq_str_dectoint(b);
        // Each operator gets a key of its own: "<" is 60 * 2 = 120, "<=" is 121, and "!|" is 124 +
        // 256 = 380. The table has already refused every other spelling, so no stray text can hit
        // a key.
        switch (op[0] == '!' ? op[1] + 256 : op[0] * 2 + (op[1] == '=' ? 1 : 0)) {
        case '<' * 2:
            return x < y;
        case '<' * 2 + 1:
            return x <= y;
        case '>' * 2:
            return x > y;
        case '>' * 2 + 1:
            return x >= y;
        case '|' * 2:
            return (x | y) != 0;
        case '|' + 256:
            return (x | y) == 0;
        // This works on bits: 1 && 2 gives 0 because 1 & 2 is 0, while 3 && 2 gives 1.
        case '&' * 2:
            return (x & y) != 0;
        case '&' + 256:
            return (x & y) == 0;
        case '^' * 2:
            return x != y;
        default: // "!^"
            return x == y;
        }
    }
    return -1;
}

kq_ezovlinestep kq_zov_compilelinedirective(kq_tzov *cls, char *line, char *word, int number)
{
    kq_tzovcompilestate &st = state();
    kq_zov_getfield(word, line, 0);
    // Only word is replaced, not the line, so a directive can also be reached through a define.
    kq_zov_compilecheckalldefine(cls, word);

    // Inside a string block the conditional words are plain text and must not change the depths.
    if (st.stringblockdepth == 0) {
        if (kq_zov_isword(word, "ifdef")) {
            // In skipped text an ifdef is only counted and its arguments go unchecked, but its
            // enddef still finds a partner.
            if (st.skipping) {
                st.ifdepth++;
                return kq_zov_linenext;
            }
            return kq_zov_ifdef(cls, line, number);
        }
        if (kq_zov_isword(word, "ifndef"))
            return kq_zov_ifndef(line, number);
        if (kq_zov_isword(word, "elsedef"))
            return kq_zov_elsedef(line, number);
        if (kq_zov_isword(word, "enddef"))
            return kq_zov_enddef(line, number);
    }
    // This comes after the conditionals, which must be seen to end the skip, and before
    // stringblock, so that a skipped block does not open one.
    if (st.skipping)
        return kq_zov_linenext;

    if (kq_zov_isword(word, "stringblock")) {
        if (kq_zov_compilecheckinstruction(line, 1) != 0)
            return kq_zov_fatal("Error: 'stringblock', invalid argument", line, number);
        // Only the outermost stringblock opens a label: "stringblock help" becomes "labeldatabyte
        // help". A nested one raises the depth and is kept as text.
        if (st.stringblockdepth++ == 0) {
            char name[kq_zov_linesize];
            kq_zov_getfield(name, line, 1);
            char out[kq_zov_linesize];
            kq_str_copy(out, "labeldatabyte ");
            kq_str_append(out, name); // cut at 511 characters
            std::memcpy(line, out, std::strlen(out) + 1);
            kq_zov_getfield(word, line, 0);
            return kq_zov_linecompile;
        }
        kq_zov_makedatastring(line);
    } else if (kq_zov_isword(word, "endstringblock")) {
        if (kq_zov_compilecheckinstruction(line, 0) != 0)
            return kq_zov_fatal("Error: 'endstringblock', invalid argument", line, number);
        if (st.stringblockdepth == 0)
            return kq_zov_fatal("Error: 'endstringblock', used without stringblock", line, number);
        // The endstringblock that brings the depth to 0 produces no line; an inner one belongs to
        // the text and is quoted.
        if (--st.stringblockdepth == 0)
            return kq_zov_linenext;
        kq_zov_makedatastring(line);
    } else if (st.stringblockdepth > 0) {
        kq_zov_makedatastring(line);
    } else {
        // Outside a string block an empty line is dropped, while inside one it becomes an empty
        // datastring.
        return word[0] != 0 ? kq_zov_linecompile : kq_zov_linenext;
    }
    // The line now starts with another word, so word is read again to match it.
    kq_zov_getfield(word, line, 0);
    return kq_zov_linecompile;
}

int kq_zov_compileinsertbuiltindefines()
{
    struct builtin {
        const char *name;
        const char *value;
    };
    static constexpr builtin builtins[] = {
        {"sizeof::var", "8"},      {"sizeof::int8", "1"},      {"sizeof::uint8", "1"},   {"sizeof::int16", "2"},
        {"sizeof::uint16", "2"},   {"sizeof::int32", "4"},     {"sizeof::uint32", "4"},  {"sizeof::int64", "8"},
        {"sizeof::uint64", "8"},   {"sizeof::float32", "4"},   {"sizeof::float64", "8"}, {"sizeof::int", "4"},
        {"sizeof::float", "4"},    {"sizeof::long", "8"},      {"sizeof::void", "8"},    {"sizeof::string", "512"},
        {"sizeof::unicode", "1024"}, {"bool", "int"},          {"false", "0"},           {"true", "1"},
        {"null", "0"},
    };
    // The first entry stands for the whole set: once it is defined, a further call adds nothing
    // and gives 0.
    if (kq_zov_isdefine("sizeof::var"))
        return 0;
    kq_tzovcompilestate &st = state();
    if (st.definenames == nullptr)
        st.definenames = kq_stringarray_new();
    if (st.definevalues == nullptr)
        st.definevalues = kq_xarray_newarray(kq_zov_linesize);
    for (const builtin &b : builtins) {
        kq_stringarray_insertstring(st.definenames, b.name);
        // Name and value are appended in the same step, so that both tables keep the same index
        // for a define.
        auto *cell = static_cast<char *>(kq_xarray_insertcellend(st.definevalues));
        kq_zov_copysymbol(cell, b.value);
    }
    return static_cast<int>(sizeof builtins / sizeof builtins[0]);
}

int kq_zov_compilecheckopenblocks(const char *line, int number)
{
    kq_tzovcompilestate &st = state();
    int errors = 0;
    // A kind of block is reported once, however many of it are open: three open for loops count as
    // one error.
    auto report = [&](bool open, const char *message) {
        if (!open)
            return;
        kq_zov_printerror(message, line, number);
        st.nberror++;
        errors++;
    };
    auto freestack = [](int32_t &count, int32_t *&cells) {
        kq_array_free(&count, reinterpret_cast<void **>(&cells));
        cells = nullptr;
        count = 0;
    };
    // The pointer is taken by reference, so the compile state itself is cleared and cannot keep a
    // freed table.
    auto freecells = [](kq_txarray *&xa) {
        if (xa != nullptr)
            kq_xarray_free(xa);
        xa = nullptr;
    };
    report(st.nbbrace > 0, "Error: '{' used without '}'");
    freestack(st.nbbrace, st.braces);
    // -1 means that no function is open.
    if (st.function != -1) {
        report(true, "Error: 'function' used without 'endfunction'");
        freecells(st.locals);
    }
    report(st.nbifthen > 0, "Error: 'if_then' used without 'endif'");
    freestack(st.nbifthen, st.ifthens);
    report(st.selects != nullptr, "Error: 'select' used without 'endselect'");
    freecells(st.selects);
    report(st.nbfor > 0, "Error: 'for' used without 'next'");
    freestack(st.nbfor, st.fors);
    report(st.nbwhile > 0, "Error: 'while' used without 'wend'");
    freestack(st.nbwhile, st.whiles);
    report(st.nbdo > 0, "Error: 'do' used without 'loopwhile'");
    freestack(st.nbdo, st.dos);
    // An empty group table is no error, but it is freed all the same.
    report(st.groups != nullptr && kq_xarray_getnbcell(st.groups) > 0, "Error: 'group' used without 'endgroup'");
    freecells(st.groups);
    report(st.inenum != 0, "Error: 'enum' used without 'endenum'");
    return errors;
}

const char *kq_zov_compilekeywordname(int row)
{
    return row >= 0 && row < kq_zov_nbkeywordrow ? ptr_tzovcompiler[row].name : nullptr;
}

int kq_zov_compilekeywordid(int row)
{
    return row >= 0 && row < kq_zov_nbkeywordrow ? ptr_tzovcompiler[row].id : -1;
}

kq_tstringarray *kq_zov_compilebuildkeywordnames()
{
    kq_tzovcompilestate &st = state();
    if (st.keywordnames != nullptr)
        kq_stringarray_free(st.keywordnames);
    st.keywordnames = kq_stringarray_new();
    // Rows are inserted in table order, so the index of a name is its row, which
    // kq_zov_compilekeywordname and kq_zov_compilekeywordid accept.
    kq_stringarray_usehashlist(st.keywordnames, 1);
    for (int row = 0; row < kq_zov_nbkeywordrow; row++)
        kq_stringarray_insertstring(st.keywordnames, kq_zov_compilekeywordname(row));
    return st.keywordnames;
}

int kq_zov_compilefindkeyword(const char *word)
{
    kq_tzovcompilestate &st = state();
    // Before the table is built, or after it is freed, every word counts as unknown.
    if (st.keywordnames == nullptr || word == nullptr || word[0] == 0)
        return -1;
    return kq_zov_findnamecase(st.keywordnames, word);
}

void kq_zov_compilefreekeywordnames()
{
    kq_tzovcompilestate &st = state();
    if (st.keywordnames != nullptr)
        kq_stringarray_free(st.keywordnames);
    // Clearing the pointer keeps a later build from freeing the table a second time.
    st.keywordnames = nullptr;
}
