// The conditional statements: if, elseif, else and endif lowered into
// conditional jumps and generated labels by lines queued on the
// macro-instruction stack, one comparison at a time.

#include <cstdio>
#include <cstring>
#include <string>

#include "kq_array.h"
#include "kq_str.h"
#include "kq_stringarray.h"
#include "kq_zovcompile.h"
#include "kq_zovline.h"
#include "kq_zovsymbol.h"

namespace {

constexpr int kq_zov_linesize = 512;
// Eight comparisons take 8 * 3 fields and 7 connectors, 31 in all. Raising this also needs further
// KQ_ZOV_COMPARISONS expansions, because compilecondition builds the statement name from the
// count.
constexpr int kq_zov_maxcomparison = 8;

// The statements here share this one compile state, which carries the open blocks and the label
// counter from one source line to the next.
kq_tzovcompilestate &state()
{
    return ptr_tzovcontainer.compile;
}

// A comparator, the one-comparison statements' suffix and the jump taken
// when the comparison fails.
struct kq_tzovcomparator {
    const char *symbol;
    const char *suffix;
    // The jump tests the opposite of symbol: for "==" it is "ifnotequ", so control falls into the
    // branch when the comparison holds and leaves it otherwise.
    const char *jump;
};
// The position of a row matters, since the KQ_ZOV_THEN expansions name rows by number. A row
// inserted in the middle would silently give the later statements the wrong jump, so new rows
// belong at the end.
constexpr kq_tzovcomparator kq_zov_comparators[] = {
    {"==", "equ", "ifnotequ"},   {"!=", "notequ", "ifequ"}, {"<>", "notequ", "ifequ"},     {"<", "low", "ifgreatequ"},
    {"<=", "lowequ", "ifgreat"}, {">", "great", "iflowequ"}, {">=", "greatequ", "iflow"},  {"||", "or", "ifnotor"},
    {"!|", "notor", "ifor"},     {"&&", "and", "ifnotand"}, {"!&", "notand", "ifand"},     {"^^", "xor", "ifnotxor"},
    {"!^", "notxor", "ifxor"}};

const kq_tzovcomparator *findcomparator(const char *symbol)
{
    for (const kq_tzovcomparator &c : kq_zov_comparators)
        if (kq_str_cmpcase(c.symbol, symbol) == 0)
            return &c;
    return nullptr;
}

// Field k as the compiler should see it, after kq_zov_compilecheckalldefine has gone over it,
// returned as a copy the caller can join into new lines.
std::string field(kq_tzov *cls, const char *line, int k)
{
    char out[kq_zov_linesize];
    kq_zov_compilestatementfield(cls, line, k, out);
    return out;
}

std::string number(int n)
{
    return std::to_string(n);
}

// An open if is a pair of label numbers: cell 0 is where a failed comparison goes, cell 1 is the
// end of the whole statement. With three open, the innermost starts at cell 4. Adding or deleting
// an entry may move the array, so the pointer must not be used afterwards.
int32_t *topentry()
{
    kq_tzovcompilestate &st = state();
    return st.nbifthen > 0 && st.ifthens != nullptr ? st.ifthens + 2 * (st.nbifthen - 1) : nullptr;
}

// Tells whether the label is already defined in the class, which is how endif learns that an else
// has placed it.
bool labelknown(kq_tzov *cls, int n)
{
    std::string name = "label@" + number(n);
    return cls != nullptr && cls->labelnames != nullptr &&
           kq_stringarray_getstringindexcase(cls->labelnames, name.c_str()) >= 0;
}

// The pointers borrow from the caller's strings, so they hold only while this call runs.
template <size_t N> void queue(const std::string (&lines)[N])
{
    const char *texts[N];
    for (size_t i = 0; i < N; i++)
        texts[i] = lines[i].c_str();
    kq_zov_compilequeue(texts, static_cast<int>(N));
}

// "if" and "elseif": one comparison becomes its "_then" statement, more
// become the statement named with their count.
int compilecondition(kq_tzov *cls, char *line, int lineno, const char *keyword, bool chained)
{
    // n is 3, 7, 11 and so on up to 31, or -1 for any other shape, so the divisions below come out
    // even.
    int n = kq_zov_compileconditionfields(line);
    if (n < 0)
        return kq_zov_compilerefuse(keyword, "invalid argument", line, lineno);
    if (chained && topentry() == nullptr)
        return kq_zov_compilerefuse(keyword, "without if", line, lineno);
    if (n == 3) {
        const kq_tzovcomparator *c = findcomparator(field(cls, line, 2).c_str());
        if (c == nullptr)
            return kq_zov_compilerefuse(keyword, "invalid comparator.", line, lineno);
        // With the fields a, == and b, "if" becomes "ifequ_then a,b". The comparator moves into
        // the statement name, so the next step has two fields left to read.
        const std::string next[] = {std::string(keyword) + c->suffix + "_then " + field(cls, line, 1) + "," +
                                    field(cls, line, 3)};
        queue(next);
        return 1;
    }
    char all[kq_zov_linesize];
    kq_zov_compilejoinfields(cls, line, 1, n, all);
    // Each comparison has three fields and each connector one, so 7 fields give (7 + 1) / 4 = 2
    // and the line becomes "if2(...)" with the same fields.
    const std::string next[] = {std::string(keyword) + number((n + 1) / 4) + "(" + all + ")"};
    queue(next);
    return 1;
}

// "if<n>" and "elseif<n>": every comparison into the flag, left to right,
// each connector applied to the result so far.
template <int N, bool Chained> int compilecomparisons(kq_tzov *cls, char *line, int lineno)
{
    char keyword[16];
    std::snprintf(keyword, sizeof keyword, "%s%d", Chained ? "elseif" : "if", N);
    if (kq_zov_compilecheckinstruction(line, 4 * N - 1) != 0)
        return kq_zov_compilerefuse(keyword, "invalid argument", line, lineno);
    if (Chained && topentry() == nullptr)
        return kq_zov_compilerefuse(keyword, "without if", line, lineno);
    if (Chained) {
        char all[kq_zov_linesize];
        kq_zov_compilejoinfields(cls, line, 1, 4 * N - 1, all);
        const std::string next[] = {"if" + number(N) + "(" + all + ")", "$d127=1", "else", "$d127=0", "endif",
                                    "elseif($d127,==,1)"};
        queue(next);
        return 1;
    }
    // Five lines per comparison and one closing test: 11 lines for N = 2. The inner ifs are each
    // closed by their own endif, so only the last line leaves an entry open, and the endif in the
    // source closes that one.
    std::string lines[5 * N + 1];
    for (int k = 1; k <= N; k++) {
        // Comparison k sits in fields 4k-3 to 4k-1, with the connector before it in field 4(k-1).
        // For k = 2 these are fields 5, 6 and 7, and connector 4.
        std::string test = "if(" + field(cls, line, 4 * k - 3) + "," + field(cls, line, 4 * k - 2) + "," +
                           field(cls, line, 4 * k - 1) + ")";
        std::string *at = lines + 5 * (k - 1);
        at[0] = test;
        if (k == 1) {
            // The first comparison sets $d127 outright, so no earlier value leaks in. Whatever a
            // script kept in $d127 is overwritten.
            at[1] = "$d127=1";
            at[3] = "$d127=0";
        } else {
            // The connector serves as an instruction on the flag, with 1 or 0 as its second
            // operand. Nothing is skipped early: each comparison runs even when the result is
            // already settled, and no connector binds tighter than another.
            std::string connector = field(cls, line, 4 * (k - 1));
            at[1] = connector + " $d127,1";
            at[3] = connector + " $d127,0";
        }
        at[2] = "else";
        at[4] = "endif";
    }
    lines[5 * N] = "if($d127,!=,0)";
    queue(lines);
    return 1;
}

// The "_then" statements: the jump over the branch and a new entry.
template <int C, bool Chained> int compilethen(kq_tzov *cls, char *line, int lineno)
{
    const kq_tzovcomparator &c = kq_zov_comparators[C];
    std::string keyword = std::string(Chained ? "elseif" : "if") + c.suffix + "_then";
    if (kq_zov_compilecheckinstruction(line, 2) != 0)
        return kq_zov_compilerefuse(keyword.c_str(), "invalid argument", line, lineno);
    int32_t *top = topentry();
    if (Chained && top == nullptr)
        return kq_zov_compilerefuse(keyword.c_str(), "without if", line, lineno);
    kq_tzovcompilestate &st = state();
    // The number is only read here. It is taken once the entry exists, so a failed insertion uses
    // up no label and queues no line.
    int n = st.nbgeneratedlabel;
    const std::string next[] = {std::string(c.jump) + " " + field(cls, line, 1) + "," + field(cls, line, 2) +
                                ",const::label@" + number(n)};
    if (Chained) {
        top[0] = n;
        kq_zov_compiletakelabels(1);
    } else {
        auto *cell = static_cast<int32_t *>(
            kq_array_insertcellend(&st.nbifthen, reinterpret_cast<void **>(&st.ifthens), 2 * sizeof(int32_t)));
        if (cell == nullptr)
            return 0;
        // With the counter at 10, the entry becomes 10 and 11, the queued jump aims at label@10,
        // and the next statement starts from 12.
        cell[0] = n;
        cell[1] = n + 1;
        kq_zov_compiletakelabels(2);
    }
    queue(next);
    return 1;
}

} // namespace

void kq_zov_compilestatementfield(kq_tzov *cls, const char *line, int k, char *out)
{
    kq_zov_getfield(out, line, k);
    kq_zov_compilecheckalldefine(cls, out);
}

// Both ends are included, so first = 1 and last = 3 give "a,==,b". out is written after the last
// field has been read.
void kq_zov_compilejoinfields(kq_tzov *cls, const char *line, int first, int last, char *out)
{
    std::string all;
    char f[kq_zov_linesize];
    for (int k = first; k <= last; k++) {
        kq_zov_compilestatementfield(cls, line, k, f);
        if (k > first)
            all += ",";
        all += f;
    }
    kq_zov_copysymbol(out, all.c_str());
}

int kq_zov_compileconditionfields(const char *line)
{
    int n = kq_zov_compilegetnbparaminstruction(line);
    // Accepts 3, 7, 11 up to 31. Five fields fail, since (5 + 1) % 4 is 2: a connector without a
    // full comparison after it.
    if (n < 3 || n > 4 * kq_zov_maxcomparison - 1 || (n + 1) % 4 != 0)
        return -1;
    return kq_zov_compilecheckinstruction(line, n) == 0 ? n : -1;
}

// A queued line may itself queue lines when it compiles. These land above the ones still waiting,
// so a nested rewrite is finished before the next line of the outer one starts.
void kq_zov_compilequeue(const char *const *lines, int n)
{
    // The top of the stack compiles first.
    for (int i = n - 1; i >= 0; i--)
        kq_zov_compilepushmacroinstruction(lines[i]);
}

// Returns the first of n consecutive numbers. The counter only grows here, and the nesting check
// relies on it: a larger number means a block opened later.
int kq_zov_compiletakelabels(int n)
{
    kq_tzovcompilestate &st = state();
    int first = st.nbgeneratedlabel;
    st.nbgeneratedlabel += n;
    return first;
}

// Returns 1 when no block of the requested kinds was opened after base. kinds lets a closing
// statement leave out its own kind, whose innermost entry is the one being closed.
int kq_zov_compilechecknesting(const char *keyword, int base, int kinds, const char *line, int lineno)
{
    kq_tzovcompilestate &st = state();
    // count and cells are references into the compile state, so the call that frees an array acts
    // on the state's own fields.
    struct kq_tzovblock {
        int kind;
        int32_t &count;
        int32_t *&cells;
        int stride;
        const char *opener;
        const char *closer;
    };
    kq_tzovblock blocks[] = {{kq_zov_nestif, st.nbifthen, st.ifthens, 2, "if", "endif"},
                             {kq_zov_nestfor, st.nbfor, st.fors, 1, "for", "next"},
                             {kq_zov_nestwhile, st.nbwhile, st.whiles, 1, "while", "wend"},
                             {kq_zov_nestdo, st.nbdo, st.dos, 1, "do", "loopwhile"}};
    for (kq_tzovblock &b : blocks) {
        if ((kinds & b.kind) == 0 || b.count <= 0 || b.cells == nullptr)
            continue;
        // Only the innermost block of a kind is tested, as it has the highest number. With base
        // 10, a loop entry of 8 was opened outside and may stay open, while 12 was opened inside
        // and should have been closed.
        if (b.cells[b.stride * (b.count - 1)] <= base)
            continue;
        char what[kq_zov_linesize];
        std::snprintf(what, sizeof what, "'%s' used without '%s'", b.opener, b.closer);
        // Drops all open blocks of that kind, not just the innermost, and reports the first kind
        // found in the order of the table.
        kq_zov_compilefreearray(b.count, b.cells);
        return kq_zov_compilerefuse(keyword, what, line, lineno);
    }
    return 1;
}

int kq_zov_compileif(kq_tzov *cls, char *line, int lineno)
{
    return compilecondition(cls, line, lineno, "if", false);
}

int kq_zov_compileelseif(kq_tzov *cls, char *line, int lineno)
{
    return compilecondition(cls, line, lineno, "elseif", true);
}

#define KQ_ZOV_COMPARISONS(n)                                                                                        \
    int kq_zov_compileif##n(kq_tzov *cls, char *line, int lineno)                                                    \
    {                                                                                                                \
        return compilecomparisons<n, false>(cls, line, lineno);                                                      \
    }                                                                                                                \
    int kq_zov_compileelseif##n(kq_tzov *cls, char *line, int lineno)                                                \
    {                                                                                                                \
        return compilecomparisons<n, true>(cls, line, lineno);                                                       \
    }
// One expansion for each count from 2 up to kq_zov_maxcomparison, giving the if and the elseif
// form together.
KQ_ZOV_COMPARISONS(2)
KQ_ZOV_COMPARISONS(3)
KQ_ZOV_COMPARISONS(4)
KQ_ZOV_COMPARISONS(5)
KQ_ZOV_COMPARISONS(6)
KQ_ZOV_COMPARISONS(7)
KQ_ZOV_COMPARISONS(8)
#undef KQ_ZOV_COMPARISONS

// Indexes into the comparator table ("<>" shares the row of "!=").
#define KQ_ZOV_THEN(suffix, c)                                                                                       \
    int kq_zov_compileif##suffix##_then(kq_tzov *cls, char *line, int lineno)                                        \
    {                                                                                                                \
        return compilethen<c, false>(cls, line, lineno);                                                             \
    }                                                                                                                \
    int kq_zov_compileelseif##suffix##_then(kq_tzov *cls, char *line, int lineno)                                    \
    {                                                                                                                \
        return compilethen<c, true>(cls, line, lineno);                                                              \
    }
KQ_ZOV_THEN(equ, 0)
KQ_ZOV_THEN(notequ, 1)
KQ_ZOV_THEN(low, 3)
KQ_ZOV_THEN(lowequ, 4)
KQ_ZOV_THEN(great, 5)
KQ_ZOV_THEN(greatequ, 6)
KQ_ZOV_THEN(or, 7)
KQ_ZOV_THEN(notor, 8)
KQ_ZOV_THEN(and, 9)
KQ_ZOV_THEN(notand, 10)
KQ_ZOV_THEN(xor, 11)
KQ_ZOV_THEN(notxor, 12)
#undef KQ_ZOV_THEN

int kq_zov_compileelse(kq_tzov *, char *line, int lineno)
{
    if (kq_zov_compilecheckinstruction(line, 0) != 0)
        return kq_zov_compilerefuse("else", "invalid argument", line, lineno);
    const int32_t *top = topentry();
    if (top == nullptr)
        return kq_zov_compilerefuse("else", "without if", line, lineno);
    // The goto must come first: it ends the true branch by jumping over the else branch. The label
    // then marks where a failed comparison lands. For entry 10 and 11 this gives "goto
    // const::label@11" and "label label@10". The entry stays open for endif.
    const std::string next[] = {"goto const::label@" + number(top[1]), "label label@" + number(top[0])};
    queue(next);
    return 1;
}

int kq_zov_compileendif(kq_tzov *cls, char *line, int lineno)
{
    if (kq_zov_compilecheckinstruction(line, 0) != 0)
        return kq_zov_compilerefuse("endif", "invalid argument", line, lineno);
    const int32_t *top = topentry();
    if (top == nullptr)
        return kq_zov_compilerefuse("endif", "without if", line, lineno);
    // Copied out because the entry is deleted further down, after which top can no longer be read.
    int f = top[0];
    int e = top[1];
    if (kq_zov_compilechecknesting("endif", f, kq_zov_nestfor | kq_zov_nestwhile | kq_zov_nestdo, line, lineno) == 0)
        return 0;
    // After an else the first label is already in the class and only the end label is due. Without
    // one both are queued and mark the same spot, so a failed comparison simply continues after
    // the endif.
    bool fknown = labelknown(cls, f);
    bool eknown = labelknown(cls, e);
    // Pushed in reverse: the end label compiles first.
    if (!fknown)
        kq_zov_compilepushmacroinstruction(("label label@" + number(f)).c_str());
    if (!eknown)
        kq_zov_compilepushmacroinstruction(("label label@" + number(e)).c_str());
    kq_tzovcompilestate &st = state();
    // The entry goes away only after the nesting check has passed, so a refused endif leaves the
    // if open.
    kq_array_deletecellend(&st.nbifthen, reinterpret_cast<void **>(&st.ifthens), 2 * sizeof(int32_t));
    if (st.nbifthen == 0)
        kq_zov_compilefreearray(st.nbifthen, st.ifthens);
    return 1;
}
