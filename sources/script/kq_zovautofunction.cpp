// Calls by name: templates expanded onto the macro-instruction stack and
// declared functions compiled to one call instruction; the template
// statement and the three explicit call statements.

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kq_array.h"
#include "kq_mem.h"
#include "kq_str.h"
#include "kq_stringarray.h"
#include "kq_texteditor.h"
#include "kq_winbox.h"
#include "kq_zovcompile.h"
#include "kq_zovline.h"
#include "kq_zovsource.h"
#include "kq_zovsymbol.h"

namespace {

// Turns a call written by name into compiled code, and compiles the explicit call statements. A
// template call pushes its stored body, arguments substituted, onto the macro-instruction stack; a
// declared function becomes one call instruction whose operands are the name followed by the
// arguments. Templates are looked up before functions, so a template hides a function of the same
// name. Template bodies are gathered from the source beforehand and kept in the shared compile
// state, where the template array and its name list must stay in step by index.
constexpr int kq_zov_linesize = 512;
constexpr int kq_zov_idcallfunction = 4;
constexpr int kq_zov_idcallzovfunction = 5;
constexpr int kq_zov_idcallcfunction = 77;
constexpr int kq_zov_maxreplace = 512;

kq_tzovcompilestate &state()
{
    return ptr_tzovcontainer.compile;
}

bool equalcase(const char *a, const char *b)
{
    return kq_str_cmpcase(a, b) == 0;
}

int find(kq_tstringarray *t, const char *name)
{
    return t != nullptr ? kq_zov_findnamecase(t, name) : -1;
}

// Strips a leading "const::" in place, in any case: "Const::x" becomes "x" and a bare "const::"
// becomes the empty string. Shorter text is left alone, so the seven-byte copy stays inside the
// string.
void dropconst(char *s)
{
    if (std::strlen(s) >= 7) {
        char head[8];
        std::memcpy(head, s, 7);
        head[7] = 0;
        if (equalcase(head, "const::"))
            std::memmove(s, s + 7, std::strlen(s + 7) + 1);
    }
}

// Template expansions counted since the last kq_zov_compileresetexpansions. It only grows between
// resets, so the limit applies to the total number of expansions and not to their nesting depth.
int expansions = 0;

// The array is held untyped because the kq_array calls take a void pointer. Fetch it again after
// an insertion, which may replace the pointer.
kq_tzovtemplate *templates()
{
    return static_cast<kq_tzovtemplate *>(state().templates);
}

// A new instruction of id with n cleared operands; its index.
int addinstruction(kq_tzov *cls, int id, int n)
{
    kq_tzovcompilestate &st = state();
    // Read before the insertion, so it is the index the new instruction receives.
    int address = cls->nbinstruction;
    kq_tzovinstruction *ins = kq_zov_compilenewinstruction(cls);
    if (ins == nullptr)
        return -1;
    // Leaves operand null when n is 0; callstatement relies on that to know there is no earlier
    // operand array to copy.
    std::memset(ins, 0, sizeof *ins);
    ins->line = st.linecounter;
    ins->docline = st.sourceline;
    ins->id = id;
    ins->nboperand = n;
    if (n > 0)
        ins->operand = kq_zov_compilenewoperands(cls, n);
    // The symbol table is created with the first instruction, so setoperand, which inserts into
    // it, must come after addinstruction for a new class.
    if (cls->symbols == nullptr) {
        cls->symbols = kq_stringarray_new();
        kq_stringarray_usehashlist(cls->symbols, 1);
    }
    return address;
}

// Operand k of instruction address from text (defines resolved, "const::"
// dropped): a member access is cut at its point and its member kept.
void setoperand(kq_tzov *cls, int address, int k, char *text)
{
    kq_tzovoperand &op = cls->instructions[address].operand[k];
    op.membertype = 0;
    op.memberoffset = 0;
    // A leading digit keeps the point of a literal such as 1.5 from being taken for a member
    // access; text starting with "string::" is exempt for the same reason.
    bool number = text[0] >= '0' && text[0] <= '9';
    char head[9];
    std::snprintf(head, sizeof head, "%s", text);
    if (!number && !equalcase(head, "string::")) {
        // Cuts the caller's buffer: "pos.x" is stored as symbol "pos" with member "x", and the
        // buffer then holds just "pos". Callers that need the text again must pass a copy.
        char *dot = std::strchr(text, '.');
        if (dot != nullptr) {
            *dot = 0;
            kq_zov_compilesetmember(op, dot + 1);
        }
    }
    op.symbol = kq_stringarray_insertstring(cls->symbols, text);
    // Tags the symbol with the instruction and the operand slot that used it.
    kq_stringarray_setuservalue(cls->symbols, op.symbol, address);
    kq_stringarray_setuserid(cls->symbols, op.symbol, k);
}

bool isoutput(const char *word)
{
    constexpr const char *words[] = {"rint", "rfloat", "rlong", "rvoid"};
    for (const char *w : words)
        if (equalcase(word, w))
            return true;
    return false;
}

bool iswordchar(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

// formal stands at text + at (any case): anywhere when it holds "$", else
// only as a whole word.
bool formalat(const char *text, int at, const char *formal, int length)
{
    // The terminator test stops the comparison at the end of the line, so text[at + length] below
    // is at worst the terminator itself.
    for (int i = 0; i < length; i++)
        if (text[at + i] == 0 || lower(text[at + i]) != lower(formal[i]))
            return false;
    if (std::strchr(formal, '$') != nullptr)
        return true;
    // With formal "x", the x of "max" or "x1" is left alone, while "x+1" and "p.x" match, since a
    // point is not a word character.
    return (at == 0 || !iswordchar(text[at - 1])) && !iswordchar(text[at + length]);
}

struct kq_tzovformal {
    char formal[kq_zov_linesize];
    char actual[kq_zov_linesize];
    int length;
    int count; // replacements made in this line
};

// Every formal parameter replaced in one pass from left to right: the scan
// resumes after the inserted text, so an argument holding its own formal
// name (p.x for x) is inserted once, and the parameters cannot replace
// each other's arguments (t b,a for t,a,b). The longest formal standing at
// a place wins; each stops after kq_zov_maxreplace replacements.
void substitute(char *text, kq_tzovformal *formals, int nbformal)
{
    char out[kq_zov_linesize];
    int n = 0;
    for (int p = 0; p < nbformal; p++)
        formals[p].count = 0;
    // Output is capped at 511 characters plus the terminator; whatever a long expansion would add
    // beyond that is dropped. Word boundaries are judged on the untouched input, never on text
    // already inserted.
    for (int at = 0; text[at] != 0 && n < kq_zov_linesize - 1;) {
        kq_tzovformal *found = nullptr;
        // With formals "$a" and "$ab", the text "$ab" takes the second one. On equal length the
        // earlier parameter wins, because the comparison is strict.
        for (int p = 0; p < nbformal; p++) {
            kq_tzovformal &f = formals[p];
            if (f.length > 0 && f.count < kq_zov_maxreplace && (found == nullptr || f.length > found->length) &&
                formalat(text, at, f.formal, f.length))
                found = &f;
        }
        if (found == nullptr) {
            out[n++] = text[at++];
            continue;
        }
        found->count++;
        for (const char *a = found->actual; *a != 0 && n < kq_zov_linesize - 1; a++)
            out[n++] = *a;
        // Skips the formal in the input only. With x standing for p.x, "set x" gives "set p.x" and
        // scanning goes on after the original x.
        at += found->length;
    }
    out[n] = 0;
    std::memcpy(text, out, static_cast<size_t>(n) + 1);
}

int expandtemplate(kq_tzov *, char *line, int lineno, int index)
{
    kq_tzovcompilestate &st = state();
    // The name list can hold a name whose template has been freed, so the index is checked against
    // the array before use.
    if (index >= st.nbtemplate)
        return kq_zov_compilefail("Error: Syntax error", line, lineno);
    const kq_tzovtemplate &t = templates()[index];
    if (kq_zov_compilegetnbparaminstruction(line) != t.nbparam)
        return kq_zov_compilerefuse("autofunction_name", "template argument error", line, lineno);
    // A template that calls itself would expand without end.
    if (++expansions > kq_zov_maxexpansion || st.nbmacro + t.nbline > kq_zov_maxmacro)
        return kq_zov_compilerefuse("template", "expansion without end", line, lineno);
    // The formals and actuals of the call, taken once for every line.
    int nbformal = t.nbparam > 0 ? t.nbparam : 0;
    auto *formals = static_cast<kq_tzovformal *>(
        kq_mem_clearalloc(static_cast<int>(sizeof(kq_tzovformal)) * (nbformal > 0 ? nbformal : 1)));
    if (formals == nullptr)
        return kq_zov_compilerefuse("template", "out of memory", line, lineno);
    // In the header "template add,x,y" field 1 is the name, so formal p is field p + 1, while
    // actual p is field p of the call. A field that cannot be read leaves length 0, which
    // substitute skips.
    for (int p = 1; p <= nbformal; p++) {
        kq_tzovformal &f = formals[p - 1];
        if (kq_zov_getfield(f.formal, t.header, p + 1) < 0 || kq_zov_getfield(f.actual, line, p) < 0)
            f.formal[0] = 0;
        f.length = static_cast<int>(std::strlen(f.formal));
    }
    char text[kq_zov_linesize];
    for (int i = t.nbline - 1; i >= 1; i--) {
        kq_zov_copysymbol(text, t.lines[i]);
        substitute(text, formals, nbformal);
        kq_zov_compilepushmacroinstruction(text);
    }
    kq_mem_dealloc(formals);
    return 1;
}

// One row per calltype; kq_zov_compileautofunction indexes the table with it, so the row order
// matters.
struct kq_tzovcallform {
    int id;
    int extra; // operands before the arguments
};
constexpr kq_tzovcallform kq_zov_callforms[] = {
    {kq_zov_idcallfunction, 1}, {kq_zov_idcallzovfunction, 2}, {kq_zov_idcallcfunction, 1}};

// Messages of the explicit call statements.
struct kq_tzovcallstatement {
    const char *keyword;
    int id;
    // Fewest operands accepted, with the function name counted among them.
    int fewest;
    const char *undefined; // followed by the field when it ends with a blank
    // This flag alone decides whether the offending field is appended to the message; the trailing
    // blank is not tested.
    bool withfield;
    const char *blank;
    const char *comma;
    const char *empty;
};
constexpr kq_tzovcallstatement kq_zov_callstatements[] = {
    {"callfunction", kq_zov_idcallfunction, 1, "Error: 'callfunction' argument undefined: ", true,
     "Error: 'callfunction', ' ' not found", "Error: 'callfunction', ',' not found",
     "Error: 'callfunction', fonction does not exist"},
    {"callzovfunction", kq_zov_idcallzovfunction, 2, "Error: 'callfunction' argument undefined: ", true,
     "Error: 'callzovfunction', ' ' not found", "Error: 'callzovfunction', ',' not found",
     "Error: 'callzovfunction', fonction does not exist"},
    {"callcfunction", kq_zov_idcallcfunction, 1, "Error: 'callcfunction', function not found.", false,
     "Error: 'callcfunction', ' ' not found", "Error: 'callcfunction', ',' not found",
     "Error: 'callcfunction', fonction_name not found"},
};

// Compiles one explicit call. The number of operands is not known in advance, so the instruction
// starts with none and its operand array is replaced by one a cell longer for each field read.
int callstatement(kq_tzov *cls, char *line, int lineno, const kq_tzovcallstatement &s)
{
    if (cls == nullptr)
        return 0;
    int address = addinstruction(cls, s.id, 0);
    if (address < 0)
        return 0;
    char field[kq_zov_linesize];
    int n = 0;
    for (int i = 1; i <= kq_zov_maxparam; i++) {
        int code = kq_zov_getfield(field, line, i);
        if (code < 0)
            break;
        // The define check may rewrite field in place. The reference check runs only when no
        // define applied, and -1 from it means the name is unknown.
        if (kq_zov_compilecheckalldefine(cls, field) == 0 && kq_zov_compilecheckreference(cls, field, 1) == -1) {
            if (!s.withfield)
                return kq_zov_compilefail(s.undefined, line, lineno);
            std::string message = std::string(s.undefined) + field;
            return kq_zov_compilefail(message.c_str(), line, lineno);
        }
        dropconst(field);
        // The code returned with a field carries the separator before it: a blank must precede the
        // first field and a comma each later one.
        int sep = code & kq_zov_fieldsepmask;
        if (i == 1 && sep != kq_zov_fieldsepblank)
            return kq_zov_compilefail(s.blank, line, lineno);
        if (i > 1 && sep != kq_zov_fieldsepcomma)
            return kq_zov_compilefail(s.comma, line, lineno);
        // Taken before the instruction is read: the pool may move.
        bool pooled = kq_zov_compileisoperandpool(cls);
        // On the third field n is 2: three cells are obtained, two are copied, and setoperand
        // fills cell 2. An old array from the pool must not be freed singly.
        auto *grown = kq_zov_compilenewoperands(cls, n + 1);
        if (grown == nullptr)
            return 0;
        kq_tzovinstruction &ins = cls->instructions[address];
        if (ins.operand != nullptr) {
            std::memcpy(grown, ins.operand, sizeof(kq_tzovoperand) * static_cast<size_t>(n));
            if (!pooled)
                kq_mem_dealloc(ins.operand);
        }
        ins.operand = grown;
        ins.nboperand = ++n;
        setoperand(cls, address, n - 1, field);
    }
    if (n < s.fewest)
        return kq_zov_compilefail(s.empty, line, lineno);
    state().lastkeyword = s.id;
    return 1;
}

} // namespace

void kq_zov_compileresetexpansions()
{
    expansions = 0;
}

// Releases each template's lines, line array and header before the array that holds them. The name
// list is not touched, which is why users of an index compare it with nbtemplate.
void kq_zov_compilefreetemplates()
{
    kq_tzovcompilestate &st = state();
    kq_tzovtemplate *t = templates();
    for (int i = 0; i < st.nbtemplate && t != nullptr; i++) {
        for (int k = 0; k < t[i].nbline; k++)
            kq_mem_dealloc(t[i].lines[k]);
        kq_array_free(&t[i].nbline, reinterpret_cast<void **>(&t[i].lines));
        if (t[i].header != nullptr)
            kq_mem_dealloc(t[i].header);
    }
    kq_array_free(&st.nbtemplate, &st.templates);
    st.templates = nullptr;
    st.nbtemplate = 0;
}

// Appends an owned copy of text, so the caller may reuse its buffer. Returns the index of the
// line, or -1 when the array cannot grow.
int kq_zov_compiletemplateaddline(kq_tzovtemplate &t, const char *text)
{
    auto **cell = static_cast<char **>(
        kq_array_insertcellend(&t.nbline, reinterpret_cast<void **>(&t.lines), static_cast<int>(sizeof(char *))));
    if (cell == nullptr)
        return -1;
    *cell = static_cast<char *>(kq_mem_copyalloc(text, static_cast<int>(std::strlen(text)) + 1));
    return t.nbline - 1;
}

int kq_zov_compileautofunction(kq_tzov *cls, char *line, int lineno)
{
    kq_tzovcompilestate &st = state();
    if (cls == nullptr || line == nullptr)
        return 0;
    char name[kq_zov_linesize];
    kq_zov_getfield(name, line, 0);
    kq_zov_compilecheckalldefine(cls, name);
    int t = find(st.templatenames, name);
    if (t >= 0)
        return expandtemplate(cls, line, lineno, t);
    int index = find(st.functionnames, name);
    if (index < 0 || index >= st.nbfunction || st.functions == nullptr)
        return kq_zov_compilefail("Error: Syntax error", line, lineno);
    const kq_tzovfunction f = st.functions[index];
    int n = f.nbparam;
    if (kq_zov_compilecheckinstruction(line, n) != 0)
        return kq_zov_compilerefuse("autofunction_name", "invalid argument", line, lineno);
    // Guards the lookup in kq_zov_callforms, which has rows for 0, 1 and 2.
    if (f.calltype < 0 || f.calltype > 2)
        return kq_zov_compilefail("Error: Syntax error", line, lineno);

    char field[kq_zov_linesize];
    char word[kq_zov_linesize];
    // Output parameters are copied back by "get" lines pushed onto the macro stack, to be compiled
    // after the call instruction. The type words are read from the declaration at fields 3, 5, 7
    // and so on.
    if (f.calltype != 2)
        for (int j = 1; j <= n; j++) {
            if (kq_zov_getfield(word, f.line, 2 * j + 1) < 0 || !isoutput(word))
                continue;
            if (kq_zov_getfield(field, line, j) < 0)
                continue;
            // The number is the negated operand index of the argument. Argument 2 is operand 2
            // when one operand precedes the arguments (calltype 0), giving -2, and operand 3 when
            // two do (calltype 1), giving -3.
            std::string get = "get " + std::string(field) + "," + std::to_string(f.calltype == 0 ? -j : -(j + 1));
            kq_zov_compilepushmacroinstruction(get.c_str());
        }

    const kq_tzovcallform &form = kq_zov_callforms[f.calltype];
    int address = addinstruction(cls, form.id, n + form.extra);
    if (address < 0)
        return 0;
    dropconst(name);
    // Calltype 1 stores the name in both leading operands. Each gets a fresh copy because
    // setoperand may cut its text at a point.
    for (int k = 0; k < form.extra; k++)
        setoperand(cls, address, k, std::strcpy(word, name));
    int result = 1;
    // A bad argument is reported and the loop goes on, so one pass shows every faulty argument of
    // the line; result remembers the failure.
    for (int k = 1; k <= n && kq_zov_getfield(field, line, k) >= 0; k++) {
        char written[kq_zov_linesize];
        // Keeps the argument as the script wrote it for the message, since resolving a define
        // rewrites field.
        kq_zov_copysymbol(written, field);
        kq_zov_compilecheckdefine(cls, field);
        int ref = kq_zov_compilecheckreference(cls, field, 1);
        // References from kq_zov_refusertype upward encode a user type index, which must equal the
        // declared one. A declared index of -1 accepts any type.
        if (ref == kq_zov_refunknown) {
            std::string message = std::string("Error: Argument undefined: ") + written;
            kq_zov_printerror(message.c_str(), line, lineno);
            result = 0;
        } else if (ref >= kq_zov_refusertype && f.params != nullptr && k - 1 < f.nbparam &&
                   f.params[k - 1].typeindex != -1 && f.params[k - 1].typeindex != ref - kq_zov_refusertype) {
            kq_zov_printerror("Error: Argument type instruction does not match.", line, lineno);
            result = 0;
        }
        kq_zov_compilecheckalldefine(cls, field);
        dropconst(field);
        setoperand(cls, address, form.extra + k - 1, field);
    }
    st.lastkeyword = form.id;
    return result;
}

int kq_zov_compilecallfunction(kq_tzov *cls, char *line, int lineno)
{
    return callstatement(cls, line, lineno, kq_zov_callstatements[0]);
}

int kq_zov_compilecallzovfunction(kq_tzov *cls, char *line, int lineno)
{
    return callstatement(cls, line, lineno, kq_zov_callstatements[1]);
}

int kq_zov_compilecallcfunction(kq_tzov *cls, char *line, int lineno)
{
    return callstatement(cls, line, lineno, kq_zov_callstatements[2]);
}

int kq_zov_compiletemplate(kq_tzov *cls, char *line, int lineno)
{
    kq_tzovcompilestate &st = state();
    // The count includes the template name, so a template without parameters has to be written
    // "template name,nothing" to reach the required two.
    int nb = kq_zov_compilegetnbparaminstruction(line);
    if (nb < 2)
        return kq_zov_compilerefuse("template", "invalid argument", line, lineno);
    char name[kq_zov_linesize];
    char written[kq_zov_linesize];
    char word[kq_zov_linesize];
    kq_zov_getfield(written, line, 1);
    kq_zov_copysymbol(name, written);
    kq_zov_compilecheckdefine(cls, name);
    kq_zov_getfield(word, line, 2);
    kq_zov_compilecheckdefine(cls, word);

    // A name defined again takes the new body.
    int index = find(st.templatenames, name);
    if (index < 0 || index >= st.nbtemplate) {
        // The array cell and the name are appended together, so a name's index in the list also
        // finds its template.
        if (kq_array_insertcellend(&st.nbtemplate, &st.templates, static_cast<int>(sizeof(kq_tzovtemplate))) == nullptr)
            return 0;
        index = st.nbtemplate - 1;
        kq_stringarray_insertstring(kq_zov_compilehashtable(st.templatenames), name);
    } else {
        // Redefinition frees the old body and header but keeps the cell and the name, so the index
        // stays the same.
        kq_tzovtemplate &old = templates()[index];
        for (int k = 0; k < old.nbline; k++)
            kq_mem_dealloc(old.lines[k]);
        kq_array_free(&old.nbline, reinterpret_cast<void **>(&old.lines));
        kq_mem_dealloc(old.header);
    }
    kq_tzovtemplate &t = templates()[index];
    std::memset(&t, 0, sizeof t);
    // The whole header line is kept because expandtemplate reads the formal names from it at each
    // call.
    t.header = static_cast<char *>(kq_mem_copyalloc(line, static_cast<int>(std::strlen(line)) + 1));
    // "template add,x,y" has three parameters, giving two formals; the word "nothing" in second
    // place gives none.
    t.nbparam = equalcase(word, "nothing") ? 0 : nb - 1;
    std::string first = std::string("template ") + written;
    char marker[kq_zov_linesize];
    kq_zov_copysymbol(marker, first.c_str());
    kq_zov_compiletemplateaddline(t, marker);

    char header[kq_zov_linesize];
    kq_zov_copysymbol(header, line);
    char text[kq_zov_linesize];
    // Counts open "template" lines. Inner definitions are stored as plain text with their own
    // "endtemplate" and are not compiled here, so no template is inserted while t refers into the
    // array.
    int depth = 1;
    for (;;) {
        int e = kq_zov_compilehassource() != 0 ? kq_zov_compilereadvirtualline(st.document, text, &st.position) : -1;
        if (e == -1)
            return kq_zov_compilerefuse("template", "'endtemplate' instruction missing", header, st.linecounter);
        // Only a read result of 0 adds the line to the kept source and advances both line
        // counters.
        if (e == 0) {
            kq_zov_compileappendsource(cls, text);
            st.linecounter++;
            st.sourceline++;
        }
        // Defines are resolved in word alone, to recognise the keywords. The line itself is stored
        // as written, so its defines are resolved when the expanded line is compiled.
        kq_zov_getfield(word, text, 0);
        kq_zov_compilecheckalldefine(cls, word);
        if (equalcase(word, "template")) {
            depth++;
        } else if (equalcase(word, "endtemplate")) {
            if (kq_zov_compilecheckinstruction(text, 0) != 0)
                return kq_zov_compilerefuse("endtemplate", "invalid argument", text, st.linecounter);
            // The matching "endtemplate" returns before the line is stored, so it never becomes
            // part of the body.
            if (--depth == 0)
                return 1;
        }
        kq_zov_compiletemplateaddline(t, text);
    }
}
