// The keyword table: one row per instruction, statement and directive, each
// with its compile function and, for the instructions, the handler the
// reference pass copies into the code.

#include <cstddef>

#include "kq_zovcompile.h"
#include "kq_zovexec.h"
#include "kq_zovsymbol.h"

namespace {

#define KQ_ZOV_ROWNAME(kind, fn, name) name,
constexpr const char *kq_zov_rownames[] = {KQ_ZOV_KEYWORDS(KQ_ZOV_ROWNAME)};
#undef KQ_ZOV_ROWNAME
// The name array takes its length from the keyword list, so this stops the build when a row is
// added to or removed from the list without the row count following.
static_assert(sizeof kq_zov_rownames / sizeof kq_zov_rownames[0] == kq_zov_nbkeywordrow);

#define KQ_ZOV_HANDLER(handler, name) handler,
// Row 0 has no handler, and the instruction rows follow from row 1, so a keyword row below
// kq_zov_nbinstructionrow can index this array directly.
constexpr kq_tzovhandler kq_zov_rowhandlers[kq_zov_nbinstructionrow] = {nullptr, KQ_ZOV_INSTRUCTIONS(KQ_ZOV_HANDLER)};
#undef KQ_ZOV_HANDLER
#define KQ_ZOV_HANDLERNAME(handler, name) name,
// Names built beside the handlers from the same list and with the same shift by one, "rem"
// standing in row 0. They exist for the order check below. If the list were shorter than the
// bound, the tail would be null pointers, and reading one there is no constant expression, so the
// build would stop.
constexpr const char *kq_zov_handlernames[kq_zov_nbinstructionrow] = {"rem", KQ_ZOV_INSTRUCTIONS(KQ_ZOV_HANDLERNAME)};
#undef KQ_ZOV_HANDLERNAME

// The walk ends at the first difference or at the end of a, and the last comparison decides. "if"
// against "if2" stops with 0 against '2' and gives false. Neither string is read past its
// terminator, because a shorter b differs from a at b's terminator.
constexpr bool kq_zov_samename(const char *a, const char *b)
{
    while (*a != 0 && *a == *b) {
        a++;
        b++;
    }
    return *a == *b;
}

// Linear search over the keyword rows. An unknown name gives -1, and of two rows with the same
// name only the first can be found.
constexpr int kq_zov_rowof(const char *name)
{
    for (int r = 0; r < kq_zov_nbkeywordrow; r++)
        if (kq_zov_samename(kq_zov_rownames[r], name))
            return r;
    return -1;
}

// The interpreter's rows and the compiler's must name the same instructions.
constexpr bool kq_zov_handlersinorder()
{
    // Only the instruction rows are compared, position by position. The handler is picked by row
    // number in kq_zov_row, so two swapped rows would give an instruction the handler of its
    // neighbour without this check.
    for (int r = 0; r < kq_zov_nbinstructionrow; r++)
        if (!kq_zov_samename(kq_zov_handlernames[r], kq_zov_rownames[r]))
            return false;
    return true;
}
static_assert(kq_zov_handlersinorder());

// Row 78 gets id 80, row 79 gets 78 and row 80 gets 79; other rows use their own number. The three
// ids are the same three numbers rearranged, so no two rows share one. The test goes by position:
// a row inserted before 78 would move other keywords into this range.
constexpr int32_t kq_zov_rowid(int row)
{
    // resetlinecounter, group and endgroup keep the ids of older class files.
    constexpr int32_t moved[] = {80, 78, 79};
    return row >= 78 && row <= 80 ? moved[row - 78] : row;
}

// Being consteval, it must finish while compiling. A name that is not in the table gives row -1,
// which passes the comparison and indexes the handlers out of bounds, so the mistake becomes a
// build error. The handler is looked up by row, not by the id, since the two differ for the moved
// rows.
consteval kq_tzovkeyword kq_zov_row(const char *name, kq_tzovcompilefunction compile)
{
    int row = kq_zov_rowof(name);
    return {name, kq_zov_rowid(row), compile, row < kq_zov_nbinstructionrow ? kq_zov_rowhandlers[row] : nullptr};
}

// The statements whose compile functions read the line without changing it.
template <int (*F)(kq_tzov *, const char *, int)> int kq_zov_constline(kq_tzov *cls, char *line, int lineno)
{
    // The table holds functions taking char *, and a function taking const char * has another
    // type. Each F makes its own small function with the table's type, which passes the line on
    // unchanged.
    return F(cls, line, lineno);
}

// Field order of the records the class files and the interpreter share.
template <typename... T> constexpr bool kq_zov_ascending(T... offsets)
{
    // Equal neighbours fail as well as falling ones, so 0, 8, 8 is refused. Order is all it tests:
    // a new field put between two listed ones goes unnoticed until it is added to the list.
    size_t v[] = {offsets...};
    for (size_t i = 1; i < sizeof...(T); i++)
        if (v[i] <= v[i - 1])
            return false;
    return true;
}
static_assert(kq_zov_ascending(offsetof(kq_tzov, flags), offsetof(kq_tzov, parentvalue),
                               offsetof(kq_tzov, parentcallback), offsetof(kq_tzov, ref), offsetof(kq_tzov, name),
                               offsetof(kq_tzov, imports), offsetof(kq_tzov, variables), offsetof(kq_tzov, labels),
                               offsetof(kq_tzov, labelnames), offsetof(kq_tzov, instructions),
                               offsetof(kq_tzov, operandblock), offsetof(kq_tzov, symbols),
                               offsetof(kq_tzov, strings), offsetof(kq_tzov, stringnames),
                               offsetof(kq_tzov, stringdata), offsetof(kq_tzov, data), offsetof(kq_tzov, datanames),
                               offsetof(kq_tzov, datacells), offsetof(kq_tzov, bytes), offsetof(kq_tzov, bytenames),
                               offsetof(kq_tzov, bytedata), offsetof(kq_tzov, source)));
static_assert(kq_zov_ascending(offsetof(kq_tzovinstruction, line), offsetof(kq_tzovinstruction, docline),
                               offsetof(kq_tzovinstruction, handler), offsetof(kq_tzovinstruction, id),
                               offsetof(kq_tzovinstruction, nboperand), offsetof(kq_tzovinstruction, operand)));
static_assert(kq_zov_ascending(offsetof(kq_tzovoperand, symbol), offsetof(kq_tzovoperand, kind),
                               offsetof(kq_tzovoperand, i), offsetof(kq_tzovoperand, f), offsetof(kq_tzovoperand, l),
                               offsetof(kq_tzovoperand, membertype), offsetof(kq_tzovoperand, memberoffset)));
// A long must be as wide as a pointer, and one variable cell must take 8 bytes. Platforms with
// 64-bit pointers and a 32-bit long, such as 64-bit Windows, are stopped here.
static_assert(sizeof(long) == sizeof(void *) && sizeof(kq_uzovvar) == 8);
static_assert(kq_zov_ascending(offsetof(kq_tzovcontainer, compiling), offsetof(kq_tzovcontainer, debugstate),
                               offsetof(kq_tzovcontainer, nbexecuted), offsetof(kq_tzovcontainer, classes),
                               offsetof(kq_tzovcontainer, linkgroups), offsetof(kq_tzovcontainer, variables),
                               offsetof(kq_tzovcontainer, variablenames), offsetof(kq_tzovcontainer, pluginargument),
                               offsetof(kq_tzovcontainer, stackcapacity), offsetof(kq_tzovcontainer, stackdata),
                               offsetof(kq_tzovcontainer, compile)));
static_assert(kq_zov_ascending(
    offsetof(kq_tzovcompilestate, document), offsetof(kq_tzovcompilestate, position),
    offsetof(kq_tzovcompilestate, linecounter), offsetof(kq_tzovcompilestate, lastkeyword),
    offsetof(kq_tzovcompilestate, sourceline), offsetof(kq_tzovcompilestate, skipping),
    offsetof(kq_tzovcompilestate, skipdepth), offsetof(kq_tzovcompilestate, ifdepth),
    offsetof(kq_tzovcompilestate, stringblockdepth), offsetof(kq_tzovcompilestate, nbdefinestart),
    offsetof(kq_tzovcompilestate, definenames), offsetof(kq_tzovcompilestate, definevalues),
    offsetof(kq_tzovcompilestate, nbconststart), offsetof(kq_tzovcompilestate, constnames),
    offsetof(kq_tzovcompilestate, inenum), offsetof(kq_tzovcompilestate, enumvalue),
    offsetof(kq_tzovcompilestate, macros), offsetof(kq_tzovcompilestate, nbtemplatestart),
    offsetof(kq_tzovcompilestate, templates), offsetof(kq_tzovcompilestate, templatenames),
    offsetof(kq_tzovcompilestate, nbfunctionstart), offsetof(kq_tzovcompilestate, functions),
    offsetof(kq_tzovcompilestate, functionnames), offsetof(kq_tzovcompilestate, function),
    offsetof(kq_tzovcompilestate, functionflags), offsetof(kq_tzovcompilestate, locals),
    offsetof(kq_tzovcompilestate, nextint), offsetof(kq_tzovcompilestate, nextfloat),
    offsetof(kq_tzovcompilestate, nextlong), offsetof(kq_tzovcompilestate, nbstringlocal),
    offsetof(kq_tzovcompilestate, temporary), offsetof(kq_tzovcompilestate, nberror),
    offsetof(kq_tzovcompilestate, nbgeneratedlabel), offsetof(kq_tzovcompilestate, braces),
    offsetof(kq_tzovcompilestate, fors), offsetof(kq_tzovcompilestate, ifthens),
    offsetof(kq_tzovcompilestate, selects), offsetof(kq_tzovcompilestate, whiles),
    offsetof(kq_tzovcompilestate, dos), offsetof(kq_tzovcompilestate, groups),
    offsetof(kq_tzovcompilestate, nbtypestart), offsetof(kq_tzovcompilestate, types),
    offsetof(kq_tzovcompilestate, typenames), offsetof(kq_tzovcompilestate, sizenames),
    offsetof(kq_tzovcompilestate, membernames), offsetof(kq_tzovcompilestate, currenttype),
    offsetof(kq_tzovcompilestate, nbclasstypestart), offsetof(kq_tzovcompilestate, classtypenames),
    offsetof(kq_tzovcompilestate, classtypevalues), offsetof(kq_tzovcompilestate, nbuseclassstart),
    offsetof(kq_tzovcompilestate, useclassnames), offsetof(kq_tzovcompilestate, keywordnames)));

} // namespace

// Returns success without queueing or writing anything, so the line leaves no trace in the class.
int kq_zov_compilerem(kq_tzov *, char *, int)
{
    return 1;
}

int kq_zov_compilesyntaxerror(kq_tzov *, char *line, int lineno)
{
    kq_zov_printerror("Error: Syntax error", line, lineno);
    return 0;
}

// The row is a constexpr local, so the name is searched once while compiling and the running
// function passes a plain number. What it passes is the row, not the id kq_zov_rowid may put in
// its place.
#define KQ_ZOV_DEFINECOMPILE_instruction(fn, name)                                                                    \
    int fn(kq_tzov *cls, char *line, int lineno)                                                                     \
    {                                                                                                                \
        constexpr int row = kq_zov_rowof(name);                                                                      \
        return kq_zov_compileinstructionrow(cls, line, row, lineno);                                                 \
    }
// Such a keyword is known to the table, yet each line that uses it is refused as a syntax error.
#define KQ_ZOV_DEFINECOMPILE_later(fn, name)                                                                          \
    int fn(kq_tzov *cls, char *line, int lineno)                                                                     \
    {                                                                                                                \
        return kq_zov_compilesyntaxerror(cls, line, lineno);                                                         \
    }
// These three kinds expand to nothing here, so their functions need a definition elsewhere or the
// program does not link.
#define KQ_ZOV_DEFINECOMPILE_built(fn, name)
#define KQ_ZOV_DEFINECOMPILE_own(fn, name)
#define KQ_ZOV_DEFINECOMPILE_constline(fn, name)
#define KQ_ZOV_DEFINECOMPILE(kind, fn, name) KQ_ZOV_DEFINECOMPILE_##kind(fn, name)
// The definitions stand outside the unnamed namespace so that other sources can link to them. The
// same list is expanded again for the table below, which keeps an entry's index equal to its row
// number.
KQ_ZOV_KEYWORDS(KQ_ZOV_DEFINECOMPILE)
#undef KQ_ZOV_DEFINECOMPILE

#define KQ_ZOV_ENTRY_instruction(fn) fn
#define KQ_ZOV_ENTRY_later(fn) fn
#define KQ_ZOV_ENTRY_built(fn) fn
#define KQ_ZOV_ENTRY_own(fn) fn
#define KQ_ZOV_ENTRY_constline(fn) kq_zov_constline<fn>
#define KQ_ZOV_ENTRY(kind, fn, name) kq_zov_row(name, KQ_ZOV_ENTRY_##kind(fn)),
kq_tzovkeyword ptr_tzovcompiler[kq_zov_nbkeywordrow] = {KQ_ZOV_KEYWORDS(KQ_ZOV_ENTRY)};
#undef KQ_ZOV_ENTRY
