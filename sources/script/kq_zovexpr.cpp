// The symbol and expression scanner and the expression pass: a line with
// parentheses or an assignment becomes plain instruction lines computing
// into numbered temporaries, pushed on the macro-instruction stack.

#include <cstdio>
#include <cstring>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "kq_array.h"
#include "kq_driver.h"
#include "kq_str.h"
#include "kq_stringarray.h"
#include "kq_xarray.h"
#include "kq_zovcompile.h"
#include "kq_zovline.h"
#include "kq_zovsymbol.h"

namespace {

// Symbols, expressions and built lines all live in buffers of this size, and kq_zov_linemax keeps
// the last byte for the NUL. kq_tzovtext drops the characters past 511 without an error, while the
// scan position still moves on over them.
constexpr int kq_zov_linesize = 512;
constexpr int kq_zov_linemax = kq_zov_linesize - 1;
constexpr int kq_zov_maxitem = 512;      // symbols and expressions looked at per text
constexpr int kq_zov_maxdepth = 256;     // nested groups rewritten
constexpr int kq_zov_bodytemporary = 64; // parameters and locals start here
constexpr int kq_zov_selector = 127;     // the select's selector and the flag

kq_tzovcompilestate &state()
{
    return ptr_tzovcontainer.compile;
}

// The colon, dot and at sign count as word characters, so const::label@5 and 1.5 are each one
// symbol. Operators do not, so += reads as the two symbols + and =, which process relies on to
// recognise a compound assignment.
bool isword(unsigned char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '.' || c == '_' ||
           c == '$' || c == '@' || c == ':' || c == '"' || c == '\'';
}

// Bounded writer of a 512-byte output.
struct kq_tzovtext {
    char *s;
    int n;
    void put(char c)
    {
        if (n < kq_zov_linemax)
            s[n++] = c;
        s[n] = 0;
    }
    void add(const char *t)
    {
        while (*t != 0)
            put(*t++);
    }
    void clear()
    {
        n = 0;
        s[0] = 0;
    }
};

enum kq_ezovscan { kq_zov_scansymbol, kq_zov_scanend, kq_zov_scanbad };

// The symbol at pos into out; pos moves past it. An unclosed string counts
// one compile error.
kq_ezovscan nextsymbol(const char *line, int &pos, char *out)
{
    kq_tzovtext o{out, 0};
    o.clear();
    for (;;) {
        auto c = static_cast<unsigned char>(line[pos]);
        if (c == 0)
            return kq_zov_scanend;
        if (c == ' ') {
            while (line[pos] == ' ')
                pos++;
            continue;
        }
        // A semicolon or a comment start ends the line only here, between symbols. Inside quotes
        // the loop further down copies both as plain text.
        if (c == ';' || (c == '/' && (line[pos + 1] == '/' || line[pos + 1] == '*')))
            return kq_zov_scanend;
        break;
    }
    auto c = static_cast<unsigned char>(line[pos]);
    if (!isword(c)) {
        o.put(static_cast<char>(c));
        pos++;
        return kq_zov_scansymbol;
    }
    for (;;) {
        c = static_cast<unsigned char>(line[pos]);
        // A quoted part continues the word around it, so a"b c"d is one symbol. Only the quote
        // character that opened the part closes it, which lets the other kind stand inside.
        if (c == '"' || c == '\'') {
            o.put(static_cast<char>(c));
            pos++;
            while (line[pos] != 0 && static_cast<unsigned char>(line[pos]) != c)
                o.put(line[pos++]);
            if (line[pos] == 0) {
                state().nberror++;
                return kq_zov_scanbad;
            }
            o.put(line[pos++]);
            continue;
        }
        if (!isword(c))
            return kq_zov_scansymbol;
        o.put(static_cast<char>(c));
        pos++;
    }
}

// The expression at the scan position; groups and call forms are joined
// without separators. An unclosed group counts one compile error.
kq_ezovscan nextexpression(const char *line, int &pos, char *out)
{
    kq_tzovtext o{out, 0};
    o.clear();
    char sym[kq_zov_linesize];
    kq_ezovscan r = nextsymbol(line, pos, sym);
    if (r != kq_zov_scansymbol)
        return r;
    // Runs after the opening bracket has been read and returns at its match, adding neither to the
    // output. Only brackets of the same kind move depth; others are copied as they come. With call
    // set, each comma at depth 1 becomes a boundary between bracketed arguments, while deeper
    // commas wait for the pass over that argument: f(a,g(b,c)) becomes f{(a),(g(b,c))}.
    auto group = [&](char open, char close, bool call) {
        int depth = 1;
        for (;;) {
            kq_ezovscan s = nextsymbol(line, pos, sym);
            if (s != kq_zov_scansymbol) {
                // An unclosed string inside counts here once more.
                state().nberror++;
                return kq_zov_scanbad;
            }
            if (sym[0] == open && sym[1] == 0) {
                depth++;
            } else if (sym[0] == close && sym[1] == 0) {
                if (--depth == 0)
                    return kq_zov_scansymbol;
            } else if (call && depth == 1 && sym[0] == ',' && sym[1] == 0) {
                o.add("),(");
                continue;
            }
            o.add(sym);
        }
    };
    if ((sym[0] == '(' || sym[0] == '{') && sym[1] == 0)
        return group(sym[0], sym[0] == '(' ? ')' : '}', false);
    o.add(sym);
    if (!isword(static_cast<unsigned char>(sym[0])))
        return kq_zov_scansymbol;
    // Looks one symbol ahead with a copy of the position, so that a word not followed by a
    // parenthesis leaves that next symbol for the following call.
    int look = pos;
    char next[kq_zov_linesize];
    if (nextsymbol(line, look, next) != kq_zov_scansymbol || std::strcmp(next, "(") != 0) {
        return kq_zov_scansymbol;
    }
    pos = look;
    o.add("{(");
    if (group('(', ')', true) != kq_zov_scansymbol)
        return kq_zov_scanbad;
    o.add(")}");
    return kq_zov_scansymbol;
}

using kq_tzovitems = std::vector<std::string>;

// Every expression of text, up to the first that fails or the cap.
kq_tzovitems expressions(const char *text)
{
    kq_tzovitems r;
    int pos = 0;
    char e[kq_zov_linesize];
    while (static_cast<int>(r.size()) < kq_zov_maxitem && nextexpression(text, pos, e) == kq_zov_scansymbol)
        r.emplace_back(e);
    return r;
}

std::string symbolat(const char *text, int n)
{
    char s[kq_zov_linesize];
    // A position past the last symbol gives an empty string. The cast only fits the public
    // signature; the scanner reads the line and does not write to it.
    return kq_zov_lexicalgetsymbol(s, const_cast<char *>(text), n) == 0 ? std::string(s) : std::string();
}

bool equalcase(const char *a, const char *b)
{
    return kq_str_cmpcase(a, b) == 0;
}

// ---- the rewriting of one line ----

struct kq_tzovlexline {
    const char *source = ""; // the line as read, for messages
    bool refused = false;    // the temporaries ran out: nothing more is built
};
// Shared by every level of the recursion: once refused is set, the nested process and callrewrite
// calls stop building. kq_zov_lexical sets it up before its process call and clears it afterwards.
kq_tzovlexline lex;

void emit(int *count, char **lines, const std::string &text)
{
    auto *cell = static_cast<char *>(kq_array_insertcellend(count, reinterpret_cast<void **>(lines), kq_zov_linesize));
    if (cell != nullptr)
        kq_zov_copysymbol(cell, text.c_str());
}

const char *prefix(int kind)
{
    return kind == kq_zov_typefloat ? "$f" : kind == kq_zov_typelong ? "$a" : "$d";
}

std::string reg(int kind, int n)
{
    return prefix(kind) + std::to_string(n);
}

// A single < or > between operands is a shift, not a comparison: b<2 gives sal. Comparisons appear
// as whole arguments and are caught through kq_zov_comparisons.
constexpr struct {
    char c;
    const char *op;
} kq_zov_operatorrows[] = {{'+', "add"}, {'-', "sub"}, {'*', "mul"}, {'/', "div"}, {'%', "mod"},
                           {'&', "and"}, {'|', "or"},  {'^', "xor"}, {'<', "sal"}, {'>', "sar"}};

const char *operatorof(const std::string &text)
{
    if (text.size() != 1)
        return nullptr;
    for (const auto &row : kq_zov_operatorrows)
        if (row.c == text[0])
            return row.op;
    return nullptr;
}

// process passes these through as they are. Without the list, <= would split into < and =, and the
// second item would make it look like an assignment.
constexpr const char *kq_zov_comparisons[] = {"==", "!=", "<>", "<", "<=", ">", ">=",
                                              "||", "!|", "&&", "!&", "^^", "!^"};

int process(kq_tzov *cls, char *out, const char *expr, int kind, int *count, char **lines, int depth);

// Returns the text itself when it is a single word, or else the register that holds the computed
// value. The lines computing it are added before the caller adds the line that uses it.
std::string operand(kq_tzov *cls, const std::string &text, int kind, int *count, char **lines, int depth)
{
    char out[kq_zov_linesize];
    process(cls, out, text.c_str(), kind, count, lines, depth + 1);
    return out;
}

// A new temporary, refused once it would reach the registers of locals
// (inside a body) or the selector.
bool taketemporary(int &t)
{
    kq_tzovcompilestate &st = state();
    t = st.temporary;
    // Inside a function body temporaries run from 1 to 63, elsewhere from 1 to 126. A number is
    // not given back while the line is being built, so each group or call in it uses up one more.
    int limit = st.function != -1 ? kq_zov_bodytemporary : kq_zov_selector;
    if (t >= limit || t < 1) {
        if (!lex.refused) {
            kq_zov_printerror("Error: 'expression', too many temporaries", lex.source, st.linecounter);
            st.nberror++;
        }
        lex.refused = true;
        return false;
    }
    st.temporary++;
    return true;
}

// Builds a call from items, where items[0] is the name and items[1] the bracketed arguments. t is
// the temporary process took for this call, so 1 to t - 1 belong to the expression around it.
// Arguments are computed first, because their lines must come before the saves and the call
// itself.
void callrewrite(kq_tzov *cls, char *out, const char *expr, const kq_tzovitems &items, int t, int *count,
                 char **lines, int depth)
{
    kq_tzovcompilestate &st = state();
    const std::string &name = items[0];
    std::string call = name + " ";
    std::string list = items.size() > 1 ? items[1] : std::string(expr);
    kq_tzovitems args = expressions(list.c_str());
    int taken = 0;
    for (size_t j = 0; j < args.size() && !lex.refused; j++) {
        if (args[j] == ",")
            continue;
        // The parameter's declared type decides the registers its argument is computed in; an
        // unknown one counts as int. Commas are items too, so taken counts the parameters apart
        // from j.
        int pk = kq_zov_getfunctionparamtype(cls, name.c_str(), taken);
        taken++;
        std::string arg = operand(cls, args[j], pk < 0 ? kq_zov_typeint : pk, count, lines, depth);
        if (j > 0)
            call += ",";
        call += arg;
    }
    if (lex.refused)
        return;
    // The call type and the result type are looked up through this copy, while the emitted call
    // keeps the name as it was written.
    char resolved[kq_zov_linesize];
    kq_zov_copysymbol(resolved, name.c_str());
    kq_zov_compilecheckdefine(cls, resolved);
    int calltype = kq_zov_getfunctioncalltype(cls, resolved);
    // Only call types 0 and 1 get the surrounding temporaries saved, and the pops mirror the
    // pushes. With t = 3 the lines are pushreg 1, pushreg 2, the call, popreg 2, popreg 1.
    // Register 0 is not among them, so the result is still there to be copied.
    bool save = (calltype == 0 || calltype == 1) && t > 1;
    if (save)
        for (int k = 1; k < t; k++)
            emit(count, lines, "pushreg " + std::to_string(k));
    emit(count, lines, call);
    if (save)
        for (int k = t - 1; k >= 1; k--)
            emit(count, lines, "popreg " + std::to_string(k));
    int result = kq_zov_getfunctiontype(cls, resolved);
    if (result < 0)
        return;
    // The last temporary taken is reused for the result: an argument's value in it has been
    // consumed by the call. With t = 2 and one argument in 3, st.temporary is 4 and the result
    // goes to 3. It is never below t, so it cannot overwrite a register just restored.
    int d = st.temporary - 1;
    emit(count, lines, "mov " + reg(result, d) + "," + reg(result, 0));
    kq_zov_copysymbol(out, reg(result, d).c_str());
}

// Leaves in out the text that stands for the value of expr, and adds to lines whatever must run
// first. The return value is always 0, so callers go by out, lex.refused and the error count.
int process(kq_tzov *cls, char *out, const char *expr, int kind, int *count, char **lines, int depth)
{
    kq_zov_copysymbol(out, expr);
    if (lex.refused)
        return 0;
    kq_tzovcompilestate &st = state();
    if (depth > kq_zov_maxdepth) {
        st.nberror++;
        return 0;
    }
    kq_tzovitems items = expressions(expr);
    if (items.size() < 2) {
        // A lone item that differs from the text has lost parentheses or spaces, or is a joined
        // call, and is read again: (a) becomes a, and f(x) becomes f{(x)}, which then splits into
        // two items.
        if (items.size() == 1 && items[0] != expr)
            return process(cls, out, items[0].c_str(), kind, count, lines, depth + 1);
        return 0;
    }
    for (const char *c : kq_zov_comparisons)
        if (std::strcmp(expr, c) == 0)
            return 0;
    int t = 0;
    if (!taketemporary(t))
        return 0;
    kq_zov_copysymbol(out, reg(kind, t).c_str());
    // The brace is the mark nextexpression puts after the name of a call.
    if (symbolat(expr, 1) == "{") {
        callrewrite(cls, out, expr, items, t, count, lines, depth);
        return 0;
    }

    size_t start = 0;
    int form = 0; // 1 assignment, 2 compound assignment
    // For a=b the value starts at item 2. For a+=b the items are a, +, = and b, so it starts at
    // item 3 and the operator stays in items[1].
    if (items[1] == "=") {
        start = 2;
        form = 1;
    } else if (items.size() > 2 && items[2] == "=") {
        start = 3;
        form = 2;
    }

    size_t i = start;
    bool complete = true;
    // Loads the first operand into temporary t and settles the register kind for the rest. A
    // leading minus becomes a neg after the load: a=-b gives mov $d1,b then neg $d1 when both are
    // int.
    auto first = [&]() -> bool {
        if (i >= items.size())
            return false;
        std::string a = operand(cls, items[i], kind, count, lines, depth);
        bool minus = a == "-";
        if (minus) {
            if (++i >= items.size()) {
                st.nberror++;
                return false;
            }
            a = operand(cls, items[i], kind, count, lines, depth);
        }
        i++;
        if (lex.refused)
            return false;
        int type = kq_zov_gettype(cls, a.c_str());
        if (type < 0) {
            if (a[0] >= '0' && a[0] <= '9') {
                type = a.find('.') != std::string::npos ? kq_zov_typefloat : kq_zov_typeint;
            } else {
                kq_zov_printerror("Error: Using invalid type", a.c_str(), st.linecounter);
                st.nberror++;
                return false;
            }
        }
        // The kind only widens: int takes the type of the operand, and long gives way to float.
        // The number t stays but its prefix may change, say from $d1 to $f1, so out has to be
        // written again before the load.
        if (kind == kq_zov_typeint)
            kind = type;
        else if (kind == kq_zov_typelong && type == kq_zov_typefloat)
            kind = kq_zov_typefloat;
        kq_zov_copysymbol(out, reg(kind, t).c_str());
        emit(count, lines, "mov " + reg(kind, t) + "," + a);
        if (minus)
            emit(count, lines, "neg " + reg(kind, t));
        return true;
    };
    if (first()) {
        // Operators apply strictly from left to right, without precedence: a=2+3*4 loads 2, adds 3
        // and multiplies by 4, giving 20. Parentheses change the order, since a group is computed
        // into a temporary of its own: a=2+(3*4) gives 14.
        while (i < items.size() && i < static_cast<size_t>(kq_zov_maxitem) && !lex.refused) {
            std::string o = operand(cls, items[i], kind, count, lines, depth);
            const char *op = operatorof(o);
            if (op == nullptr) {
                st.nberror++;
                i++;
                continue;
            }
            // An operator with nothing after it ends the build, and the closing assignment is then
            // not emitted.
            if (i + 1 >= items.size()) {
                complete = false;
                break;
            }
            std::string b = operand(cls, items[i + 1], kind, count, lines, depth);
            emit(count, lines, std::string(op) + " " + reg(kind, t) + "," + b);
            i += 2;
        }
    }
    if (!complete || lex.refused)
        return 0;
    if (form == 1) {
        emit(count, lines, "mov " + items[0] + "," + reg(kind, t));
    } else if (form == 2) {
        // The operator works directly on the target: a+=b loads b into $d1 and then emits add
        // a,$d1.
        const char *op = operatorof(items[1]);
        if (op != nullptr)
            emit(count, lines, std::string(op) + " " + items[0] + "," + reg(kind, t));
    }
    return 0;
}

// ---- peephole ----

std::string field(kq_tzov *cls, const char *line, int k, bool resolve)
{
    char f[kq_zov_linesize];
    if (kq_zov_getfield(f, line, k) < 0)
        return std::string();
    if (resolve)
        kq_zov_compilecheckalldefine(cls, f);
    return f;
}

bool isforwardable(const std::string &op)
{
    constexpr const char *ops[] = {"mov", "or", "and", "xor", "add", "sub", "mul", "div", "mod", "sal", "sar"};
    for (const char *o : ops)
        if (equalcase(op.c_str(), o))
            return true;
    return false;
}

// The constant b with not, neg or sqrt applied; an integer beyond 32 bits
// keeps all 64 (its mov into an int takes the low word, as before).
std::string fold(const std::string &op, const std::string &b)
{
    char text[64];
    long wide = kq_str_dectolong(b.c_str());
    // Values within 32 bits go through the int routines, the others through the long ones. The
    // negations subtract from an unsigned zero because negating the smallest signed value would
    // overflow.
    bool narrow = wide >= INT32_MIN && wide <= INT32_MAX;
    if (equalcase(op.c_str(), "not")) {
        if (narrow)
            kq_str_inttodec(text, ~kq_str_dectoint(b.c_str()));
        else
            kq_str_longtodec(text, ~wide);
    } else if (equalcase(op.c_str(), "neg")) {
        if (b.find('.') != std::string::npos)
            kq_str_floattodec(text, -kq_str_dectofloat(b.c_str()));
        else if (narrow)
            kq_str_inttodec(text, static_cast<int>(0u - static_cast<uint32_t>(kq_str_dectoint(b.c_str()))));
        else
            kq_str_longtodec(text, static_cast<long>(uint64_t{0} - static_cast<uint64_t>(wide)));
    } else {
        kq_str_floattodec(text, kq_driver_sqrt(kq_str_dectofloat(b.c_str())));
    }
    return text;
}

// True for $d, $f or $a followed by a number from 16 to 63. Temporaries 1 to 15 do not qualify, so
// a copy into them is left in place.
bool isscratch(const std::string &a)
{
    if (a.size() < 3 || a[0] != '$' || (a[1] != 'd' && a[1] != 'f' && a[1] != 'a') || a.size() > 12)
        return false;
    int v = 0;
    for (size_t k = 2; k < a.size(); k++) {
        if (a[k] < '0' || a[k] > '9')
            return false;
        v = v * 10 + (a[k] - '0');
    }
    return v >= 16 && v <= 63;
}

// Shortens the built lines by joining a mov with the line after it. Each rewrite removes one line,
// so the loop ends, and it restarts from the top because a joined line may now fit the one before
// it. For a=-5 the three lines become mov $d1,-5 and mov a,$d1, then mov a,-5.
void peephole(kq_tzov *cls, int *count, char **lines)
{
    auto at = [&](int i) { return *lines + static_cast<size_t>(i) * kq_zov_linesize; };
    auto remove = [&](int i) { kq_array_deletecell(count, reinterpret_cast<void **>(lines), kq_zov_linesize, i); };
    int i = 0;
    while (i < *count) {
        const char *line = at(i);
        if (!equalcase(field(cls, line, 0, true).c_str(), "mov")) {
            i++;
            continue;
        }
        std::string a = field(cls, line, 1, true);
        std::string b = field(cls, line, 2, true);
        // Comparisons use the resolved fields, but the rewritten line takes this unresolved
        // source, so a define's name stays as written.
        std::string braw = field(cls, line, 2, false);
        if (i + 1 < *count) {
            const char *next = at(i + 1);
            std::string op = field(cls, next, 0, true);
            if (!a.empty() && isforwardable(op) && field(cls, next, 2, true) == a) {
                // The next line reads the register just loaded, so it can take the source
                // directly: mov $d1,b and mov a,$d1 become mov a,b. Dropping the load is right
                // only as long as no later line reads that register, so keep this in mind before
                // letting process read a temporary twice.
                std::string merged = field(cls, next, 0, false) + " " + field(cls, next, 1, false) + "," + braw;
                kq_zov_copysymbol(at(i), merged.c_str());
                remove(i + 1);
                i = 0;
                continue;
            }
            bool unary = equalcase(op.c_str(), "not") || equalcase(op.c_str(), "neg") || equalcase(op.c_str(), "sqrt");
            if (unary && !b.empty() && ((b[0] >= '0' && b[0] <= '9') || b[0] == '-')) {
                std::string folded = "mov " + field(cls, line, 1, false) + "," + fold(op, b);
                kq_zov_copysymbol(at(i), folded.c_str());
                remove(i + 1);
                i = 0;
                continue;
            }
        } else if ((b == "$d0" || b == "$f0" || b == "$a0") && isscratch(a)) {
            // Reached only for the last line. A copy of register 0 into a scratch register has no
            // line left to read it, so the call before it can stand alone.
            remove(i);
            i = 0;
            continue;
        }
        i++;
    }
}

// Pushes from the last line to the first, so that the first one ends on top of the stack and comes
// off first.
void pushlines(int count, char *lines)
{
    for (int i = count - 1; i >= 0; i--)
        kq_zov_compilepushmacroinstruction(lines + static_cast<size_t>(i) * kq_zov_linesize);
}

int reportform(const char *message, const char *line)
{
    kq_zov_printerror(message, line, state().linecounter);
    return 0;
}

// The argument list of a keyword's parenthesised form, or false.
bool formlist(const char *line, kq_tzovitems &list)
{
    // Unwraps in three steps. case(3) is first joined to case{(3)}, then split into the keyword
    // and its bracketed list, and the list is split into arguments. Commas stay in the result, so
    // arguments sit at the even positions.
    kq_tzovitems top = expressions(line);
    if (top.empty())
        return false;
    kq_tzovitems inner = expressions(top[0].c_str());
    if (inner.size() < 2)
        return false;
    list = expressions(inner[1].c_str());
    return true;
}

// Turns for(i,0,<,10,1) into plain lines. With n = 0 they come off the stack as i=0, a goto to
// label 1, label 0, i+=1, label 1, if(i,<,10), else, a goto to label 2, and endif. The first goto
// skips the step on entry. The return value -1 tells the caller that the line is dealt with.
int lexicalfor(const char *line)
{
    kq_tzovcompilestate &st = state();
    kq_tzovitems e;
    if (!formlist(line, e) || e.size() < 9 || e.size() > 10)
        return reportform("Error: 'for', invalid argument", line);
    // Label n is the step, n + 1 the test and n + 2 the exit. The exit label is not placed here; n
    // is kept in st.fors, and four numbers are reserved so that later labels cannot collide with
    // these.
    int n = st.nbgeneratedlabel;
    auto label = [](int k) { return std::to_string(k); };
    const std::string pushed[] = {"endif",
                                  "goto const::label@" + label(n + 2),
                                  "else",
                                  "if(" + e[0] + "," + e[4] + "," + e[6] + ")",
                                  "label label@" + label(n + 1),
                                  e[0] + "+=" + e[8],
                                  "label label@" + label(n),
                                  "goto const::label@" + label(n + 1),
                                  e[0] + "=" + e[2]};
    for (const std::string &p : pushed)
        kq_zov_compilepushmacroinstruction(p.c_str());
    auto *cell = static_cast<int32_t *>(
        kq_array_insertcellend(&st.nbfor, reinterpret_cast<void **>(&st.fors), static_cast<int>(sizeof(int32_t))));
    if (cell != nullptr)
        *cell = n;
    st.nbgeneratedlabel += 4;
    return -1;
}

int lexicalcase(const char *line)
{
    kq_tzovcompilestate &st = state();
    kq_tzovitems e;
    if (!formlist(line, e) || e.size() != 1)
        return reportform("Error: 'case', invalid argument", line);
    int n = st.selects != nullptr ? kq_xarray_getnbcell(st.selects) : 0;
    if (n == 0)
        return reportform("Error: 'case', without select", line);
    // The last cell is the innermost open select. A casestate of -1 means its default has been
    // seen, after which a case is refused.
    auto *cell = static_cast<kq_tzovselect *>(kq_xarray_getcell(st.selects, n - 1, 0));
    if (cell == nullptr || cell->casestate == -1)
        return reportform("Error: 'case', used after default", line);
    std::string test = "if(" + reg(cell->type, kq_zov_selector) + ",==," + e[0] + ")";
    cell->casestate++;
    // The order is reversed by the stack: first comes the goto that takes the preceding branch to
    // the end of the select, then its endif, then the new test, such as if($d127,==,3) for an int
    // selector.
    kq_zov_compilepushmacroinstruction(test.c_str());
    kq_zov_compilepushmacroinstruction("endif");
    kq_zov_compilepushmacroinstruction(("goto const::label@" + std::to_string(cell->endlabel)).c_str());
    return -1;
}

// Accepts elseif and elseif2 to elseif8 in either case; elseif1 and elseif9 are not keywords.
bool iselseif(const char *word)
{
    if (equalcase(word, "elseif"))
        return true;
    char name[32];
    for (int k = 2; k <= 8; k++) {
        std::snprintf(name, sizeof name, "elseif%d", k);
        if (equalcase(word, name))
            return true;
    }
    return false;
}

} // namespace

// Counts from 0: symbol 2 of a += b is =. It returns -1 when the line has fewer symbols. A
// negative n is no error and gives an empty symbol with 0.
int kq_zov_lexicalgetsymbol(char *out, char *line, int n)
{
    if (out == nullptr)
        return -1;
    out[0] = 0;
    if (n < 0)
        return 0;
    if (line == nullptr)
        return -1;
    int pos = 0;
    for (int k = 0;; k++) {
        kq_ezovscan r = nextsymbol(line, pos, out);
        if (r != kq_zov_scansymbol) {
            // After an unclosed string, out keeps the part that was read, although the result is
            // still -1.
            if (r == kq_zov_scanend)
                out[0] = 0;
            return -1;
        }
        if (k == n)
            return 0;
    }
}

// Like the symbol version, but a group or a call counts as one: in f(x)+y, expression 0 is f{(x)}
// and expression 2 is y.
int kq_zov_lexicalgetexpression(char *out, char *line, int n)
{
    if (out == nullptr)
        return -1;
    out[0] = 0;
    if (n < 0)
        return 0;
    if (line == nullptr)
        return -1;
    int pos = 0;
    for (int k = 0;; k++) {
        if (nextexpression(line, pos, out) != kq_zov_scansymbol)
            return -1;
        if (k == n)
            return 0;
    }
}

// Does not reset st.temporary or lex, so numbering goes on from the current temporary.
// kq_zov_lexical prepares both before it calls process itself.
int kq_zov_lexicalprocess(kq_tzov *cls, char *out, char *expr, int kind, int *count, char **lines)
{
    if (out == nullptr || expr == nullptr || count == nullptr || lines == nullptr)
        return 0;
    return process(cls, out, expr, kind, count, lines, 0);
}

// Returns 1 when instruction lines were pushed and 0 when the line is left as it is, which
// includes a for or case with a bad form. -1 means there is nothing more to do with it: it was
// empty, was rewritten as a for or case, or ran out of temporaries.
int kq_zov_lexical(kq_tzov *cls, char *line)
{
    if (line == nullptr || line[0] == 0)
        return -1;
    kq_tzovcompilestate &st = state();
    kq_zov_precompileclasstype(line);
    // Without brackets, "=" or quotes the scan below marks nothing and
    // counts no error: the line is no expression.
    if (std::strpbrk(line, "()=\"'") == nullptr)
        return 0;

    int marks = 0;
    int pos = 0;
    char sym[kq_zov_linesize];
    for (int k = 0; k < kq_zov_maxitem && nextsymbol(line, pos, sym) == kq_zov_scansymbol; k++) {
        // Parentheses count anywhere, but = only as symbol 1 or 2, the places it takes in a=b and
        // a+=b.
        if ((sym[0] == '(' || sym[0] == ')') && sym[1] == 0)
            marks++;
        else if (sym[0] == '=' && sym[1] == 0 && (k == 1 || k == 2))
            marks++;
    }
    if (marks == 0)
        return 0;

    int count = 0;
    char *lines = nullptr;
    char word[kq_zov_linesize];
    kq_zov_getfield(word, line, 0);
    if (iselseif(word)) {
        if (st.nbifthen > 0 && st.ifthens != nullptr) {
            // st.ifthens holds two labels for each open if, and the last pair is the innermost:
            // where a failed test goes, then the end of the chain. The goto ends the previous
            // branch, and the label must precede the lines that compute the new condition, or a
            // failed test would skip them. It is left out when the class already has that label.
            int f = st.ifthens[2 * (st.nbifthen - 1)];
            int e = st.ifthens[2 * (st.nbifthen - 1) + 1];
            std::string name = "label@" + std::to_string(f);
            if (cls == nullptr || cls->labelnames == nullptr ||
                kq_zov_findnamecase(cls->labelnames, name.c_str()) < 0) {
                emit(&count, &lines, "goto const::label@" + std::to_string(e));
                emit(&count, &lines, "label " + name);
            }
        }
    } else if (equalcase(word, "while")) {
        // Placed before the lines of the condition, so that jumping back to it computes the
        // condition again. The label number is read here but not advanced.
        emit(&count, &lines, "label label@" + std::to_string(st.nbgeneratedlabel));
    } else if (equalcase(word, "for")) {
        return lexicalfor(line);
    } else if (equalcase(word, "case")) {
        return lexicalcase(line);
    }

    // In an assignment the first symbol is the target, so its type sets the starting kind.
    // Keywords and other names without a type start as int, which the first operand can still
    // widen.
    int kind = kq_zov_gettype(cls, symbolat(line, 0).c_str());
    if (kind < 0)
        kind = kq_zov_typeint;
    // Starts at 1 because register 0 carries the results of calls.
    st.temporary = 1;
    lex = kq_tzovlexline{line, false};
    char out[kq_zov_linesize];
    process(cls, out, line, kind, &count, &lines, 0);
    bool refused = lex.refused;
    lex = kq_tzovlexline{};
    // A refused line may be half built, so none of its lines are pushed.
    if (refused) {
        kq_array_free(&count, reinterpret_cast<void **>(&lines));
        return -1;
    }
    if (count == 0)
        return 0;
    peephole(cls, &count, &lines);
    pushlines(count, lines);
    kq_array_free(&count, reinterpret_cast<void **>(&lines));
    return 1;
}
