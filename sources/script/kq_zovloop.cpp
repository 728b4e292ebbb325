// The loops (do/loopwhile, while/wend, for/next), continue and break, and
// the case, default and endselect statements of a selection: each one a
// stack of open blocks, generated labels and lines queued on the
// macro-instruction stack.

#include <cstdio>
#include <cstring>
#include <string>

#include "kq_array.h"
#include "kq_xarray.h"
#include "kq_zovcompile.h"
#include "kq_zovsymbol.h"

namespace {

constexpr int kq_zov_linesize = 512;
// A for owns four numbers from its base f: f is the step, f+1 the test, f+2 the exit and f+3 the
// continue point.
constexpr int kq_zov_forlabels = 4;
// For a while and a do alike, base+1 is the exit and base+2 the continue point.
constexpr int kq_zov_whilelabels = 3;
constexpr int kq_zov_dolabels = 3;

kq_tzovcompilestate &state()
{
    return ptr_tzovcontainer.compile;
}

std::string field(kq_tzov *cls, const char *line, int k)
{
    char out[kq_zov_linesize];
    kq_zov_compilestatementfield(cls, line, k, out);
    return out;
}

// The '@' marks a label as generated: kq_zov_optimizelabels looks for that character to decide
// which names to drop, so the spelling here and in jump() must keep it.
std::string label(int n)
{
    return "label label@" + std::to_string(n);
}

std::string jump(int n)
{
    return "goto const::label@" + std::to_string(n);
}

// N comes from the caller's array, so a line added to a list needs no count changed. The pointers
// handed on are good only while that array lives.
template <size_t N> void queue(const std::string (&lines)[N])
{
    const char *texts[N];
    for (size_t i = 0; i < N; i++)
        texts[i] = lines[i].c_str();
    kq_zov_compilequeue(texts, static_cast<int>(N));
}

// Opens a block by appending its base label to the stack of its kind. Returns 0 when no cell could
// be added; callers then stop before taking labels or queueing lines.
int pushbase(int32_t &count, int32_t *&cells, int base)
{
    auto *cell = static_cast<int32_t *>(
        kq_array_insertcellend(&count, reinterpret_cast<void **>(&cells), static_cast<int>(sizeof(int32_t))));
    if (cell == nullptr)
        return 0;
    *cell = base;
    return 1;
}

// Closes the innermost block of one kind. The emptied array is released at once, so topbase() has
// to cope with a null array as well as a zero count.
void popbase(int32_t &count, int32_t *&cells)
{
    kq_array_deletecellend(&count, reinterpret_cast<void **>(&cells), static_cast<int>(sizeof(int32_t)));
    if (count == 0)
        kq_zov_compilefreearray(count, cells);
}

// Base label of the innermost open block, or -1 for none. Label 0 is a valid base, the first of a
// compile, so callers must test for a negative value and not for zero.
int topbase(int32_t count, const int32_t *cells)
{
    return count > 0 && cells != nullptr ? cells[count - 1] : -1;
}

// "(cond)" of a condition line: its fields joined.
std::string condition(kq_tzov *cls, const char *line, int n)
{
    char all[kq_zov_linesize];
    kq_zov_compilejoinfields(cls, line, 1, n, all);
    return std::string("if(") + all + ")";
}

// The innermost open loop's target: continue or break offsets for a for,
// a while and a do.
int looptarget(const char *keyword, const int (&offset)[3], char *line, int lineno)
{
    if (kq_zov_compilecheckinstruction(line, 0) != 0)
        return kq_zov_compilerefuse(keyword, "invalid argument", line, lineno);
    kq_tzovcompilestate &st = state();
    // The order for, while, do is the order of the offset tables in continue and break; the three
    // must change together.
    const int bases[] = {topbase(st.nbfor, st.fors), topbase(st.nbwhile, st.whiles), topbase(st.nbdo, st.dos)};
    // Later blocks get higher label numbers, so the highest base is the innermost loop across the
    // three stacks. With a for at 0 and a while at 4 inside it the bases are 0, 4 and -1: the
    // while wins, continue goes to 4+2=6 and break to 4+1=5.
    int best = -1;
    for (int k = 0; k < 3; k++)
        if (bases[k] >= 0 && (best < 0 || bases[k] > bases[best]))
            best = k;
    if (best < 0)
        return kq_zov_compilerefuse(keyword, "without 'for', 'while' or 'do' loop", line, lineno);
    kq_zov_compilepushmacroinstruction(jump(bases[best] + offset[best]).c_str());
    return 1;
}

// The innermost open selection, or null when the array is missing or empty. The pointer leads into
// the array's own cell, so it must not be used once that cell is deleted.
kq_tzovselect *topselect()
{
    kq_tzovcompilestate &st = state();
    int n = st.selects != nullptr ? kq_xarray_getnbcell(st.selects) : 0;
    return n > 0 ? static_cast<kq_tzovselect *>(kq_xarray_getcell(st.selects, n - 1, 0)) : nullptr;
}

// The expression pass expands every for and case line with parentheses
// and reports the ones it refuses: such a line reaches its row only to be
// counted.
bool refusedform(const char *line)
{
    return std::strpbrk(line, "()") != nullptr;
}

// Float and long have their own selector; a type that is neither of them falls through to $d127.
const char *selector(const kq_tzovselect &s)
{
    return s.type == kq_zov_typefloat ? "$f127" : s.type == kq_zov_typelong ? "$a127" : "$d127";
}

} // namespace

int kq_zov_compiledo(kq_tzov *, char *line, int lineno)
{
    if (kq_zov_compilecheckinstruction(line, 0) != 0)
        return kq_zov_compilerefuse("do", "invalid argument", line, lineno);
    kq_tzovcompilestate &st = state();
    // The base is read before the labels are taken, so that the block owns d, d+1 and d+2.
    int d = st.nbgeneratedlabel;
    if (pushbase(st.nbdo, st.dos, d) == 0)
        return 0;
    kq_zov_compiletakelabels(kq_zov_dolabels);
    kq_zov_compilepushmacroinstruction(label(d).c_str());
    return 1;
}

int kq_zov_compileloopwhile(kq_tzov *cls, char *line, int lineno)
{
    int n = kq_zov_compileconditionfields(line);
    if (n < 0)
        return kq_zov_compilerefuse("loopwhile", "invalid argument", line, lineno);
    kq_tzovcompilestate &st = state();
    int d = topbase(st.nbdo, st.dos);
    if (d < 0)
        return kq_zov_compilerefuse("loopwhile", "without 'do'", line, lineno);
    // The mask leaves out the do stack, whose top is the very block being closed. On a refusal the
    // base stays on its stack and the do remains open.
    if (kq_zov_compilechecknesting("loopwhile", d, kq_zov_nestif | kq_zov_nestfor | kq_zov_nestwhile, line,
                                   lineno) == 0)
        return 0;
    // With d = 0 this gives label@2, the if, a goto to label@0, endif and label@1. The continue
    // point stands before the condition, so continue still tests it, while break lands behind
    // everything.
    const std::string next[] = {label(d + 2), condition(cls, line, n), jump(d), "endif", label(d + 1)};
    queue(next);
    popbase(st.nbdo, st.dos);
    return 1;
}

int kq_zov_compilewhile(kq_tzov *cls, char *line, int lineno)
{
    int n = kq_zov_compileconditionfields(line);
    if (n < 0)
        return kq_zov_compilerefuse("while", "invalid argument", line, lineno);
    kq_tzovcompilestate &st = state();
    int w = st.nbgeneratedlabel;
    if (pushbase(st.nbwhile, st.whiles, w) == 0)
        return 0;
    kq_zov_compiletakelabels(kq_zov_whilelabels);
    // The jump sits in the else branch: a condition that holds runs on into the body, and one that
    // fails leaves through w+1. This way the condition never has to be negated.
    const std::string next[] = {condition(cls, line, n), "else", jump(w + 1), "endif"};
    queue(next);
    return 1;
}

int kq_zov_compilewend(kq_tzov *, char *line, int lineno)
{
    if (kq_zov_compilecheckinstruction(line, 0) != 0)
        return kq_zov_compilerefuse("wend", "invalid argument", line, lineno);
    kq_tzovcompilestate &st = state();
    int w = topbase(st.nbwhile, st.whiles);
    if (w < 0)
        return kq_zov_compilerefuse("wend", "without while", line, lineno);
    if (kq_zov_compilechecknesting("wend", w, kq_zov_nestif | kq_zov_nestfor | kq_zov_nestdo, line, lineno) == 0)
        return 0;
    // Label w+2 stands before the jump to w, so a continue takes the same way back as the end of
    // the body. Label w+1 follows the jump and receives both the failed condition and break.
    const std::string next[] = {label(w + 2), jump(w), label(w + 1)};
    queue(next);
    popbase(st.nbwhile, st.whiles);
    return 1;
}

// Fields are variable, start value, comparison, limit and step. With base 10 the order is mov,
// goto 11, label 10 with the add, label 11 with the test, and a goto 12 when the test holds. The
// first round thus skips the add, and the test runs before the body, which may not run at all.
int kq_zov_compilefor(kq_tzov *cls, char *line, int lineno)
{
    if (refusedform(line))
        return 0;
    if (kq_zov_compilecheckinstruction(line, 5) != 0)
        return kq_zov_compilerefuse("for", "invalid argument", line, lineno);
    kq_tzovcompilestate &st = state();
    int f = st.nbgeneratedlabel;
    if (pushbase(st.nbfor, st.fors, f) == 0)
        return 0;
    kq_zov_compiletakelabels(kq_zov_forlabels);
    std::string var = field(cls, line, 1);
    // The blank form's comparison is the exit test.
    const std::string next[] = {"mov " + var + "," + field(cls, line, 2),
                                jump(f + 1),
                                label(f),
                                "add " + var + "," + field(cls, line, 5),
                                label(f + 1),
                                "if " + var + "," + field(cls, line, 3) + "," + field(cls, line, 4),
                                jump(f + 2),
                                "endif"};
    queue(next);
    return 1;
}

int kq_zov_compilenext(kq_tzov *, char *line, int lineno)
{
    if (kq_zov_compilecheckinstruction(line, 0) != 0)
        return kq_zov_compilerefuse("next", "invalid argument", line, lineno);
    kq_tzovcompilestate &st = state();
    int f = topbase(st.nbfor, st.fors);
    if (f < 0)
        return kq_zov_compilerefuse("next", "without for", line, lineno);
    if (kq_zov_compilechecknesting("next", f, kq_zov_nestif | kq_zov_nestwhile | kq_zov_nestdo, line, lineno) == 0)
        return 0;
    // With base 10 this gives label 13, goto 10 and label 12: continue reaches the step through
    // 13, and both the exit test and break come out at 12.
    const std::string next[] = {label(f + 3), jump(f), label(f + 2)};
    queue(next);
    popbase(st.nbfor, st.fors);
    return 1;
}

int kq_zov_compilecontinue(kq_tzov *, char *line, int lineno)
{
    // Continue points for a for, a while and a do, as offsets from the base.
    constexpr int offset[] = {3, 2, 2};
    return looptarget("continue", offset, line, lineno);
}

int kq_zov_compilebreak(kq_tzov *, char *line, int lineno)
{
    // Exit labels in the same order: a for keeps its exit at base+2 because base+1 is its test.
    constexpr int offset[] = {2, 1, 1};
    return looptarget("break", offset, line, lineno);
}

int kq_zov_compilecase(kq_tzov *cls, char *line, int lineno)
{
    if (refusedform(line))
        return 0;
    if (kq_zov_compilecheckinstruction(line, 1) != 0)
        return kq_zov_compilerefuse("case", "invalid argument", line, lineno);
    kq_tzovselect *s = topselect();
    if (s == nullptr)
        return kq_zov_compilerefuse("case", "without select", line, lineno);
    // casestate is 0 before the first case, counts the cases after that, and becomes -1 once
    // default is seen, which therefore has to come last.
    if (s->casestate == -1)
        return kq_zov_compilerefuse("case", "used after default", line, lineno);
    s->casestate++;
    // Ends the block before it and opens the next, so a case never falls through. With end label
    // 7, a long selector and value 3: goto const::label@7, endif, if($a127,==,3). The first case
    // emits the same endif and so relies on an if already being open.
    const std::string next[] = {jump(s->endlabel), "endif",
                                std::string("if(") + selector(*s) + ",==," + field(cls, line, 1) + ")"};
    queue(next);
    return 1;
}

int kq_zov_compiledefault(kq_tzov *, char *line, int lineno)
{
    if (kq_zov_compilecheckinstruction(line, 0) != 0)
        return kq_zov_compilerefuse("default", "invalid argument", line, lineno);
    kq_tzovselect *s = topselect();
    if (s == nullptr)
        return kq_zov_compilerefuse("default", "without select", line, lineno);
    if (s->casestate == -1)
        return kq_zov_compilerefuse("default", "allready used", line, lineno);
    // At least one case must come first; the test for -1 above has already turned away a second
    // default.
    if (s->casestate == 0)
        return kq_zov_compilerefuse("default", "used without case", line, lineno);
    s->casestate = -1;
    // The condition that always holds gives the default body an if of its own, so endselect closes
    // it with the same endif as a case.
    const std::string next[] = {jump(s->endlabel), "endif", "if(1,==,1)"};
    queue(next);
    return 1;
}

int kq_zov_compileendselect(kq_tzov *, char *line, int lineno)
{
    if (kq_zov_compilecheckinstruction(line, 0) != 0)
        return kq_zov_compilerefuse("endselect", "invalid argument", line, lineno);
    kq_tzovselect *s = topselect();
    if (s == nullptr)
        return kq_zov_compilerefuse("endselect", "used without select", line, lineno);
    if (s->casestate == 0)
        return kq_zov_compilerefuse("endselect", "used without case", line, lineno);
    // Uses s before its cell is deleted below. The endif closes the last case or the default, and
    // the label behind it is where the finished cases jump to.
    const std::string next[] = {"endif", label(s->endlabel)};
    queue(next);
    kq_tzovcompilestate &st = state();
    kq_xarray_deletecellend(st.selects);
    // An emptied array goes and its pointer is cleared, which topselect() reads as no open
    // selection.
    if (kq_xarray_getnbcell(st.selects) == 0) {
        kq_xarray_free(st.selects);
        st.selects = nullptr;
    }
    return 1;
}
