/*
 * Translates a script held in a text editor into C, C++, the engine's own C dialect, Java,
 * JavaScript, C# or Python, one line at a time. kq_zov_convert trims each line, rebuilds it from
 * its symbols and hands it to convertline, which picks the translation by the first word. Results
 * collect in a second editor and replace the document at the end. A kq_tzovconvert carries the
 * target, the block depth and the function declarations met so far from line to line, so a
 * function must be declared above its body to be translated.
 */
#include "kq_zovconvert.h"

#include <cstring>

#include "kq_str.h"
#include "kq_texteditor.h"
#include "kq_winbox.h"
#include "kq_xarray.h"
#include "kq_zov.h"
#include "kq_zovline.h"
#include "kq_zovsymbol.h"

namespace {

// Upper bound on the symbols rebuild takes from one line; what follows is dropped.
constexpr int kq_zovconvert_maxsymbol = 512;
constexpr int kq_zovconvert_maxparam = 512;

struct kq_tzovconvert {
    int type;
    // Number of blocks open around the current line. Statements that open a block raise it and
    // those that close one lower it; emit turns it into indentation.
    int level;
    kq_twbtexteditor *output;
    kq_txarray *declarations; // 512-byte rebuilt declarefunction lines
};

// A range test, so it depends on the order of the language constants. JavaScript counts as a brace
// target, and callers that need typed declarations have to exclude it themselves.
bool isbrace(int type)
{
    return type >= kq_zov_languagec && type <= kq_zov_languagecsharp;
}

// ASCII letters and digits only, whatever the locale. An underscore does not count.
bool isalnum7(int c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool same(const char *a, const char *b)
{
    return kq_str_cmpcase(a, b) == 0;
}

constexpr size_t kq_zovconvert_stringprefix = 8;

// Copies eight bytes without looking for the terminator, so the caller must make sure that the
// symbol is at least that long, as rebuild does.
bool prefixed(const char *symbol)
{
    char head[kq_zovconvert_stringprefix + 1];
    std::memcpy(head, symbol, kq_zovconvert_stringprefix);
    head[kq_zovconvert_stringprefix] = 0;
    return same(head, "string::");
}

// Works in place. The end is cut first, so n is the length left when the start is measured. "  ab
// " gives n = 4 and k = 2, and the move takes 3 bytes, the last being the terminator. A line of
// blanks becomes empty.
void trim(char *s)
{
    int n = static_cast<int>(std::strlen(s));
    while (n > 0 && (s[n - 1] == ' ' || s[n - 1] == '\t'))
        s[--n] = 0;
    int k = 0;
    while (s[k] == ' ' || s[k] == '\t')
        k++;
    if (k > 0)
        std::memmove(s, s + k, static_cast<size_t>(n - k + 1));
}

// The rewrite of one pass, applied outside quotes only.
enum kq_ezovrewrite { kq_zovrewrite_none, kq_zovrewrite_shift, kq_zovrewrite_member };

void appendrewritten(char *out, const char *symbol, kq_ezovrewrite rewrite)
{
    // The quote state starts anew with each call, so quoted text is protected only within one
    // symbol. A quote ends at the same character that opened it, so an apostrophe inside double
    // quotes changes nothing.
    char quote = 0;
    for (const char *p = symbol; *p != 0; p++) {
        if (quote != 0) {
            if (*p == quote)
                quote = 0;
            kq_str_appendchar(out, *p);
        } else if (*p == '"' || *p == '\'') {
            quote = *p;
            kq_str_appendchar(out, *p);
        } else if (rewrite == kq_zovrewrite_shift && *p == '<') {
            // Outside quotes a single "<" in a plain statement becomes a shift, as in a<b giving
            // a<<b. Lines where it is a comparison never get this pass, see isshiftexempt.
            kq_str_append(out, "<<");
        } else if (rewrite == kq_zovrewrite_shift && *p == '>') {
            kq_str_append(out, ">>");
        } else if (rewrite == kq_zovrewrite_member && p[0] == ':' && p[1] == ':') {
            kq_str_appendchar(out, '_');
            // Steps over the second colon, so a::b becomes a_b and not a_:b.
            p++;
        } else {
            kq_str_appendchar(out, *p);
        }
    }
}

// The line rebuilt from its symbols, without separators but one blank
// after the first symbol between two letters or digits; "string::" goes.
void rebuild(char *line, kq_ezovrewrite rewrite)
{
    char source[kq_str_size];
    char symbol[kq_str_size];
    // The line is both input and output, so the symbols are read from a copy before it is emptied.
    kq_str_copy(source, line);
    line[0] = 0;
    for (int k = 0; k < kq_zovconvert_maxsymbol; k++) {
        if (kq_zov_lexicalgetsymbol(symbol, source, k) != 0)
            break;
        // The scanner keeps the prefix on its operand: the prefix goes, and
        // a symbol of nothing else with it.
        const char *text = symbol;
        if (std::strlen(symbol) >= kq_zovconvert_stringprefix && prefixed(symbol))
            text += kq_zovconvert_stringprefix;
        if (text[0] == 0)
            continue;
        // Without this blank "dim x" would close up to "dimx", and convertline could no longer
        // recognise the first word.
        int n = static_cast<int>(std::strlen(line));
        if (k == 1 && n > 0 && isalnum7(static_cast<unsigned char>(line[n - 1])) &&
            isalnum7(static_cast<unsigned char>(text[0])))
            kq_str_appendchar(line, ' ');
        appendrewritten(line, text, rewrite);
    }
}

// Two blanks per level, so level 2 indents by four. A level of zero or below adds none.
void emit(kq_tzovconvert &cv, int level, const char *text)
{
    char out[kq_str_size] = {};
    for (int k = 0; k < level; k++)
        kq_str_append(out, "  ");
    kq_str_append(out, text);
    kq_winbox_texteditorinsertline(cv.output, out, 0, -1, -1);
}

// Writes a message to the console with a line index, counted from zero, and a full stop after it.
// The conversion goes on.
void report(const char *text, int index)
{
    char line[kq_str_size];
    kq_str_copy(line, text);
    kq_str_appenddec(line, index);
    kq_str_append(line, ".");
    kq_winbox_printconsol(line);
}

// Type names: the brace targets' and the engine's, for declarations (dim,
// function headers) and for prototypes.
struct kq_tzovtypename {
    const char *zov;
    const char *plain;
    const char *ckq;
    const char *protoplain;
    const char *protockq;
};
// The declaration forms end in a blank or a star so that a name can follow directly, while the
// prototype forms leave the blank to convertdeclaration. "void" stands for an untyped pointer and
// "nothing" for no value. appenddimtype refers to the "nothing" row by index 4, so the order must
// be kept.
constexpr kq_tzovtypename kq_zovconvert_types[] = {
    {"int", "int ", "kq_int ", "int", "kq_int"},
    {"float", "float ", "kq_float ", "float", "kq_float"},
    {"long", "long ", "kq_long ", "long", "kq_long"},
    {"void", "void *", "kq_void *", "void *", "kq_void *"},
    {"nothing", "void ", "kq_void ", "void", "kq_void"},
};

const kq_tzovtypename *findtype(const char *name)
{
    for (const kq_tzovtypename &t : kq_zovconvert_types)
        if (same(name, t.zov))
            return &t;
    return nullptr;
}

// A dim type: the four value types, else a pointer to the named type.
void appenddimtype(char *out, const char *name, int type)
{
    const kq_tzovtypename *t = findtype(name);
    // "nothing" is no type for a variable, so that row is passed over and the word is treated like
    // any other name. For C, int gives "int " and an unknown name foo gives "foo *".
    if (t != nullptr && t != &kq_zovconvert_types[4]) {
        kq_str_append(out, type == kq_zov_languageckq ? t->ckq : t->plain);
        return;
    }
    kq_str_append(out, name);
    kq_str_append(out, " *");
}

// A prototype type: c and cpp map nothing and void only.
void appendprototype(char *out, const char *name, int type)
{
    const kq_tzovtypename *t = findtype(name);
    if (type == kq_zov_languageckq && t != nullptr)
        kq_str_append(out, t->protockq);
    else if (type != kq_zov_languageckq && t != nullptr && (same(name, "nothing") || same(name, "void")))
        kq_str_append(out, t->protoplain);
    else
        kq_str_append(out, name);
}

// A function header type: unknown types write nothing.
void appendheadertype(char *out, const char *name, int type)
{
    if (const kq_tzovtypename *t = findtype(name); t != nullptr)
        kq_str_append(out, type == kq_zov_languageckq ? t->ckq : t->plain);
}

// False when the line has no field n, which the parameter loops use as their end condition.
bool field(char *out, const char *line, int n)
{
    return kq_zov_getfield(out, line, n) != -1;
}

// left operator right of word(left,operator,right); the list items 0, 2, 4
// and 6 of for.
void listitems(const char *line, char items[][kq_str_size], int count)
{
    char top[kq_str_size];
    char inner[kq_str_size];
    char list[kq_str_size];
    char source[kq_str_size];
    // Emptied first so that each item is at least an empty string before the scanner writes to it.
    // items must have room for count rows.
    for (int k = 0; k < count; k++)
        items[k][0] = 0;
    kq_str_copy(source, line);
    kq_zov_lexicalgetexpression(top, source, 0);
    kq_zov_lexicalgetexpression(inner, top, 1);
    kq_str_copy(list, inner);
    // The list is read at every second position because the separators take the odd ones.
    for (int k = 0; k < count; k++)
        kq_zov_lexicalgetexpression(items[k], list, 2 * k);
}

struct kq_tzovoperator {
    const char *zov;
    const char *target;
};
// Matched exactly and replaced; operators not listed, such as "==" or "<=", pass through
// unchanged.
constexpr kq_tzovoperator kq_zovconvert_operators[] = {{"<>", "!="}, {"&&", "&"}, {"||", "|"}, {"^^", "^"}};

// Joins the three items without blanks, so a, <> and b give a!=b. This counts on the line having
// skipped the shift pass, which would have doubled the angle brackets.
void condition(char *out, const char *line)
{
    char items[3][kq_str_size];
    listitems(line, items, 3);
    out[0] = 0;
    kq_str_append(out, items[0]);
    const char *op = items[1];
    for (const kq_tzovoperator &o : kq_zovconvert_operators)
        if (std::strcmp(items[1], o.zov) == 0)
            op = o.target;
    kq_str_append(out, op);
    kq_str_append(out, items[2]);
}

// prefix + condition + suffix.
void emitcondition(kq_tzovconvert &cv, int level, const char *prefix, const char *line, const char *suffix)
{
    char text[kq_str_size] = {};
    char cond[kq_str_size];
    condition(cond, line);
    kq_str_append(text, prefix);
    kq_str_append(text, cond);
    kq_str_append(text, suffix);
    emit(cv, level, text);
}

void convertimport(kq_tzovconvert &cv, const char *line)
{
    char name[kq_str_size];
    char text[kq_str_size] = {};
    field(name, line, 1);
    switch (cv.type) {
    case kq_zov_languagec:
    case kq_zov_languageckq:
    case kq_zov_languagecpp:
        // Dots become folders for the include targets: a.b turns into #include "a/b.h".
        for (char *p = name; *p != 0; p++)
            if (*p == '.')
                *p = '/';
        kq_str_append(text, "#include \"");
        kq_str_append(text, name);
        kq_str_append(text, ".h\"");
        break;
    case kq_zov_languagejava:
    case kq_zov_languagecsharp:
        kq_str_append(text, cv.type == kq_zov_languagejava ? "import " : "using ");
        kq_str_append(text, name);
        kq_str_append(text, ";");
        break;
    case kq_zov_languagepython:
        kq_str_append(text, "import ");
        kq_str_append(text, name);
        break;
    // Targets without a case, such as JavaScript, leave text empty, and the import vanishes from
    // the output.
    default:
        break;
    }
    if (text[0] != 0)
        emit(cv, cv.level, text);
}

void convertdim(kq_tzovconvert &cv, const char *line)
{
    // Python needs no declaration, so the line produces nothing.
    if (cv.type == kq_zov_languagepython)
        return;
    int n = kq_zov_compilegetnbparaminstruction(line);
    char type[kq_str_size];
    char name[kq_str_size];
    char text[kq_str_size] = {};
    // The type is the last field and the names come before it. "dim a,b,int" becomes "int a,b;" in
    // C and "var a,b;" in JavaScript.
    field(type, line, n);
    if (cv.type == kq_zov_languagejavascript)
        kq_str_append(text, "var ");
    else
        appenddimtype(text, type, cv.type);
    for (int k = 1; k < n; k++) {
        field(name, line, k);
        if (k > 1)
            kq_str_append(text, ",");
        kq_str_append(text, name);
    }
    kq_str_append(text, ";");
    emit(cv, cv.level, text);
}

void convertdeclaration(kq_tzovconvert &cv, const char *line)
{
    // Stored before the target is looked at, because targets without prototypes still need the
    // declaration when convertfunction writes the header.
    if (void *cell = kq_xarray_insertcellend(cv.declarations); cell != nullptr)
        kq_str_copy(static_cast<char *>(cell), line);
    if (cv.type != kq_zov_languagec && cv.type != kq_zov_languageckq && cv.type != kq_zov_languagecpp)
        return;
    char word[kq_str_size];
    char text[kq_str_size] = {};
    field(word, line, 1);
    appendprototype(text, word, cv.type);
    kq_str_append(text, " ");
    field(word, line, 2);
    kq_str_append(text, word);
    kq_str_append(text, "(");
    // Field 1 is the return type and field 2 the name. After them, parameter i has its type in
    // field 2i+3 and its name in 2i+4, so the second parameter uses 5 and 6. The first absent type
    // ends the list.
    for (int i = 0; i < kq_zovconvert_maxparam && field(word, line, 2 * i + 3); i++) {
        if (i > 0)
            kq_str_append(text, ",");
        appendprototype(text, word, cv.type);
        kq_str_append(text, " ");
        field(word, line, 2 * i + 4);
        kq_str_append(text, word);
    }
    kq_str_append(text, ");");
    // Prototypes are written at level 0, whatever block depth has been reached.
    emit(cv, 0, text);
}

// Searches the lines stored so far and returns the first with this name, or null. The line is lent
// from cv.declarations, not copied.
const char *finddeclaration(kq_tzovconvert &cv, const char *name)
{
    char word[kq_str_size];
    int n = kq_xarray_getnbcell(cv.declarations);
    for (int k = 0; k < n; k++) {
        const char *line = static_cast<const char *>(kq_xarray_getcell(cv.declarations, k, 0));
        if (field(word, line, 2) && same(word, name))
            return line;
    }
    return nullptr;
}

void convertfunction(kq_tzovconvert &cv, const char *line, int index)
{
    char name[kq_str_size];
    char word[kq_str_size];
    char text[kq_str_size] = {};
    field(name, line, 1);
    const char *declaration = finddeclaration(cv, name);
    // The return and parameter types come from the declaration alone, so without one the header is
    // not written and the line index is reported.
    if (declaration == nullptr) {
        report(kq_zovconvert_nodeclaration, index);
        return;
    }
    const bool typed = isbrace(cv.type) && cv.type != kq_zov_languagejavascript;
    if (cv.type == kq_zov_languagejavascript) {
        kq_str_append(text, "function ");
    } else if (cv.type == kq_zov_languagepython) {
        kq_str_append(text, "def ");
    } else {
        field(word, declaration, 1);
        appendheadertype(text, word, cv.type);
    }
    kq_str_append(text, name);
    kq_str_append(text, "(");
    field(word, declaration, 3);
    // "nothing" as the first parameter type means an empty list. C and the engine's dialect spell
    // that out, the other targets get plain "()".
    if (same(word, "nothing")) {
        if (cv.type == kq_zov_languagec)
            kq_str_append(text, "void");
        else if (cv.type == kq_zov_languageckq)
            kq_str_append(text, "kq_void");
    } else {
        // Types come from the declaration and names from the function line, so parameter j pairs
        // declaration field 2j+3 with line field j+2. For "int,foo,int,a,float,b" and "foo,a,b"
        // the C header is int foo(int a,float b).
        for (int j = 0; j < kq_zovconvert_maxparam; j++) {
            if (typed) {
                if (!field(word, declaration, 2 * j + 3))
                    break;
                if (j > 0)
                    kq_str_append(text, ",");
                appendheadertype(text, word, cv.type);
            }
            if (!field(word, line, j + 2))
                break;
            // Untyped targets add the comma after a further name has been found, so none is left
            // hanging at the end.
            if (!typed && j > 0)
                kq_str_append(text, ",");
            kq_str_append(text, word);
        }
    }
    kq_str_append(text, ")");
    if (cv.type == kq_zov_languagepython)
        kq_str_append(text, ":");
    emit(cv, cv.level, text);
    if (isbrace(cv.type))
        emit(cv, cv.level, "{");
    // Raised after the header and the brace, so that both stand at the outer level and the body
    // one step in.
    cv.level++;
}

void convertfor(kq_tzovconvert &cv, const char *line)
{
    char items[4][kq_str_size];
    char text[kq_str_size] = {};
    listitems(line, items, 4);
    const char *var = items[0];
    if (cv.type == kq_zov_languagepython) {
        const char *parts[] = {"for(", var, " in range(", items[1], ",", items[2], ")):"};
        for (const char *p : parts)
            kq_str_append(text, p);
        emit(cv, cv.level, text);
    } else {
        // The variable is written three times and the third item follows it directly, so that item
        // must bring its own operator. The items i, 0, <10 and 1 give for(i=0;i<10;i+=1).
        const char *parts[] = {"for(", var, "=", items[1], ";", var, items[2], ";", var, "+=", items[3], ")"};
        for (const char *p : parts)
            kq_str_append(text, p);
        emit(cv, cv.level, text);
        emit(cv, cv.level, "{");
    }
    cv.level++;
}

struct kq_tzovexporttarget {
    const char *name;
    int type;
};
constexpr kq_tzovexporttarget kq_zovconvert_exports[] = {
    {"c", kq_zov_languagec},           {"cpp", kq_zov_languagecpp},       {"java", kq_zov_languagejava},
    {"javascript", kq_zov_languagejavascript}, {"csharp", kq_zov_languagecsharp}, {"python", kq_zov_languagepython},
};

// The block after line i up to its end line, kept as written for its own
// target only; the index of the end line, or the line count.
int convertexport(kq_tzovconvert &cv, kq_twbtexteditor *doc, const char *line, int i)
{
    char word[kq_str_size];
    field(word, line, 1);
    // An unknown target name leaves -1. That equals no cv.type, as kq_zov_convert turns negative
    // types away, so the block is skipped.
    int target = -1;
    for (const kq_tzovexporttarget &t : kq_zovconvert_exports)
        if (same(word, t.name))
            target = t.type;
    int n = kq_winbox_texteditorgetnbline(doc);
    for (int k = i + 1; k < n; k++) {
        char *text = nullptr;
        kq_winbox_texteditorgetline(doc, &text, nullptr, nullptr, k);
        if (text == nullptr)
            continue;
        // Tested before the copy, so the end marker never reaches the output.
        if (kq_zov_getfield(word, text, 0) != -1 && same(word, "[endblockexport]"))
            return k;
        // The text comes straight from the document, neither trimmed nor rebuilt nor indented.
        if (target == cv.type)
            kq_winbox_texteditorinsertline(cv.output, text, 0, -1, -1);
    }
    // With no end line the rest of the document counts as the block. Returning the line count also
    // ends the caller's loop.
    report(kq_zovconvert_noendexport, n);
    return n;
}

// A line closing a block: "}" one level out for the brace targets.
void closeblock(kq_tzovconvert &cv)
{
    // The body sits at cv.level, so its closing brace belongs one step further out. Python has no
    // closing line and merely steps back.
    if (isbrace(cv.type))
        emit(cv, cv.level - 1, "}");
    cv.level--;
}

// The statement of one rebuilt line; returns the index of the last
// document line it used.
int convertline(kq_tzovconvert &cv, kq_twbtexteditor *doc, const char *line, const char *original, int i)
{
    char word[kq_str_size];
    field(word, line, 0);
    const bool python = cv.type == kq_zov_languagepython;
    // The level on entry, kept because several branches change cv.level. Text that belongs to the
    // block header itself uses level - 1 while inside the body.
    const int level = cv.level;
    if (same(word, "import")) {
        convertimport(cv, line);
    } else if (same(word, "dim")) {
        convertdim(cv, line);
    } else if (same(word, "if") || same(word, "while")) {
        const bool isif = same(word, "if");
        emitcondition(cv, level, isif ? "if(" : "while(", line, python ? "):" : ")");
        if (!python)
            emit(cv, level, "{");
        cv.level++;
    } else if (same(word, "elseif")) {
        // One body ends and another begins at the same depth, so cv.level stays as it is for
        // elseif and else.
        if (python) {
            emitcondition(cv, level - 1, "elif(", line, "):");
        } else {
            emit(cv, level - 1, "}");
            emitcondition(cv, level - 1, "else if(", line, ")");
            emit(cv, level - 1, "{");
        }
    } else if (same(word, "else")) {
        if (python) {
            emit(cv, level - 1, "else:");
        } else {
            emit(cv, level - 1, "}");
            emit(cv, level - 1, "else");
            emit(cv, level - 1, "{");
        }
    } else if (same(word, "endif") || same(word, "wend") || same(word, "next") || same(word, "endfunction")) {
        closeblock(cv);
    } else if (same(word, "do")) {
        // Python has no loop with its test at the end, so an endless loop is opened and the
        // matching loopwhile supplies the way out.
        emit(cv, level, python ? "while(True): #do" : "do");
        if (!python)
            emit(cv, level, "{");
        cv.level++;
    } else if (same(word, "loopwhile")) {
        if (python) {
            // Written at body level as the last statements of the loop: the condition repeats it,
            // anything else breaks out. The test thus runs after the body, as with do.
            emitcondition(cv, level, "if(", line, "): #loopwhile");
            emit(cv, level, "  continue");
            emit(cv, level, "else:");
            emit(cv, level, "  break");
        } else {
            emitcondition(cv, level - 1, "}while(", line, ");");
        }
        cv.level--;
    } else if (same(word, "for")) {
        convertfor(cv, line);
    } else if (same(word, "declarefunction")) {
        convertdeclaration(cv, line);
    } else if (same(word, "function")) {
        convertfunction(cv, line, i);
    } else if (same(word, "[indent]")) {
        cv.level++;
    } else if (same(word, "[unindent]")) {
        cv.level--;
    } else if (same(word, "[export]")) {
        // The field goes out for whichever target is active, indented but without a semicolon
        // added.
        field(word, line, 1);
        emit(cv, level, word);
    } else if (same(word, "[blockexport]")) {
        return convertexport(cv, doc, line, i);
    } else if (same(word, "[endblockexport]")) {
        // convertexport returns the index of its end line and the caller then steps past it, so an
        // end marker that arrives here has no open block.
        report(kq_zovconvert_noblockexport, i);
    } else if (word[0] != 0) {
        // Any other statement is kept as rebuilt, with a semicolon added.
        char text[kq_str_size];
        kq_str_copy(text, line);
        kq_str_append(text, ";");
        emit(cv, level, text);
    } else if (original[0] == 0) {
        kq_winbox_texteditorinsertline(cv.output, "", 0, -1, -1);
    }
    return i;
}

// In these statements "<" and ">" are comparisons and must stay single.
bool isshiftexempt(const char *word)
{
    for (const char *w : {"if", "elseif", "while", "loopwhile", "for"})
        if (same(word, w))
            return true;
    return false;
}

} // namespace

// Converts the document in place. The result is 0 on every path, so it does not tell whether
// anything was converted.
int kq_zov_convert(kq_twbtexteditor *document, int type, int flag)
{
    (void)flag;
    if (document == nullptr || type == kq_zov_languagezov)
        return 0;
    // The "none" target empties the document, while a number outside the known range leaves it
    // untouched.
    if (type == kq_zov_languagenone || type < 0 || type > kq_zov_languagepython) {
        if (type == kq_zov_languagenone)
            kq_winbox_texteditordeleteallline(document);
        return 0;
    }
    kq_tzovconvert cv{type, 0, kq_winbox_texteditornew(), kq_xarray_newarray(kq_str_size)};
    // Nothing has been changed in the document yet, so failing here leaves the script as it was.
    if (cv.output == nullptr || cv.declarations == nullptr) {
        kq_winbox_texteditorfree(cv.output);
        kq_xarray_free(cv.declarations);
        return 0;
    }
    char line[kq_str_size];
    char word[kq_str_size];
    // convertline may move i forward over an export block, so the index continues from what it
    // returns.
    for (int i = 0; i < kq_winbox_texteditorgetnbline(document); i++) {
        char *text = nullptr;
        kq_winbox_texteditorgetline(document, &text, nullptr, nullptr, i);
        kq_str_copy(line, text != nullptr ? text : "");
        trim(line);
        char original[kq_str_size];
        // Taken after trimming and before rebuilding, so that convertline can tell a blank line
        // from one whose symbols came to nothing.
        kq_str_copy(original, line);
        // This first pass only normalises the line, because the first word has to be readable
        // before the shift rewrite can be allowed or withheld.
        rebuild(line, kq_zovrewrite_none);
        field(word, line, 0);
        if (!isshiftexempt(word))
            rebuild(line, kq_zovrewrite_shift);
        // C++ keeps "::" as it is; the other targets get an underscore in its place.
        if (type != kq_zov_languagecpp)
            rebuild(line, kq_zovrewrite_member);
        i = convertline(cv, document, line, original, i);
    }
    // Cleared only once the last line is converted, since the loop above and convertexport read
    // from it until then.
    kq_winbox_texteditordeleteallline(document);
    int n = kq_winbox_texteditorgetnbline(cv.output);
    for (int k = 0; k < n; k++) {
        char *text = nullptr;
        kq_winbox_texteditorgetline(cv.output, &text, nullptr, nullptr, k);
        kq_winbox_texteditorinsertline(document, text != nullptr ? text : "", 0, -1, -1);
    }
    kq_winbox_texteditorfree(cv.output);
    kq_xarray_free(cv.declarations);
    return 0;
}
