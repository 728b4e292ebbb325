/*
 * Runs a line-based template language over a text document, which is copied as the source, emptied
 * and then filled with the result. The main loop in runall numbers the counters of each source
 * line, takes its first field and either calls the matching row of the directive table or hands
 * the line to textline. Directives store replacement pairs, templates, compiled classes and lists
 * in one run state; text lines of an open section use them to produce output. Handlers steer the
 * loop through the current line index, to which the loop adds one after each line, so a handler
 * leaves it on the last line it has consumed.
 */
#include <climits>
#include <cstdint>
#include <cstring>
#include <new>

#include "kq_driver.h"
#include "kq_file.h"
#include "kq_mem.h"
#include "kq_str.h"
#include "kq_stream.h"
#include "kq_sys.h"
#include "kq_texteditor.h"
#include "kq_winbox.h"
#include "kq_xarray.h"
#include "kq_zov.h"
#include "kq_zovcall.h"
#include "kq_zovcompile.h"
#include "kq_zovconvert.h"
#include "kq_zovline.h"

namespace {

constexpr char kq_zovtemplate_prefix[] = "kq_zov_templatecompiler() ";
constexpr int kq_zovtemplate_maxpair = 512;
constexpr int kq_zovtemplate_stringprefix = 8; // "string::"

struct kq_tzovinclude {
    char name[kq_str_size];
    int start;
    int end; // first line after the included lines
};

// Everything one run shares between its directives. runall creates it zeroed, owns all it points
// to except output, which is the caller's document, and frees it at the end.
struct kq_tzovtemplaterun {
    kq_twbtexteditor *source;
    kq_twbtexteditor *output;
    // Current source line, counted from 0. Block handlers leave it on their end line, because the
    // loop steps on by one afterwards.
    int index;
    // Text lines are dropped while this is false; directives do not depend on it to be dispatched.
    bool section;
    bool comment;
    bool safe; // directives that touch the disk or run programs ignored
    // The number the next $counter$ receives.
    int counter;
    // Empty when the output has no file; saveoutput then writes nothing.
    char outputname[kq_str_size];
    // Parallel to values: cell k of one belongs to cell k of the other, so both must grow and be
    // cleared together. The same holds for wordkeys and wordvalues.
    kq_txarray *keys;
    kq_txarray *values;
    kq_txarray *wordkeys;
    kq_txarray *wordvalues;
    kq_txarray *ignores;
    kq_txarray *classes;   // kq_tzov *
    kq_txarray *templates; // kq_twbtexteditor *, named after the template
    kq_tstream *lists;     // pairs of strings: list name, value
    int depth;             // directories below the start directory
    int nbinclude;
    kq_tzovinclude includes[kq_zovtemplate_maxinclude];
};

bool same(const char *a, const char *b)
{
    return kq_str_cmpcase(a, b) == 0;
}

bool field(char *out, const char *line, int n)
{
    return kq_zov_getfield(out, line, n) != -1;
}

// The result stays null when the call delivers no text, so callers put "" in its place. They also
// copy it before changing anything.
char *linetext(kq_twbtexteditor *doc, int index)
{
    char *text = nullptr;
    kq_winbox_texteditorgetline(doc, &text, nullptr, nullptr, index);
    return text;
}

void append(kq_twbtexteditor *doc, const char *text)
{
    kq_winbox_texteditorinsertline(doc, text, 0, -1, -1);
}

// The directive's error line: its text, the index and ".".
void report(const char *directive, const char *text, int index, const char *name = nullptr)
{
    char line[kq_str_size] = {};
    kq_str_append(line, kq_zovtemplate_prefix);
    kq_str_append(line, directive);
    kq_str_append(line, " error: ");
    kq_str_append(line, text);
    // With a name the line reads "[include] error: file not found: a.txt, line: 7." after the
    // prefix. Without one, text has to end in "line: " itself, since only the index follows.
    if (name != nullptr) {
        kq_str_append(line, name);
        kq_str_append(line, ", line: ");
    }
    kq_str_appenddec(line, index);
    kq_str_append(line, ".");
    kq_winbox_printconsol(line);
}

void reportmissing(const char *directive, const char *end, int index)
{
    char text[kq_str_size] = "missing ";
    kq_str_append(text, end);
    kq_str_append(text, ", line: ");
    report(directive, text, index);
}

// ASCII only. Callers pass unsigned bytes, so a byte above 127 ends a word.
bool isword(int c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

int lower(int c)
{
    return c >= 'A' && c <= 'Z' ? c + 32 : c;
}

// Needs no length check on s: key has no terminator within its first m characters, so the end of s
// is a mismatch and stops the comparison.
bool matchat(const char *s, const char *key, int m)
{
    for (int k = 0; k < m; k++)
        if (lower(static_cast<unsigned char>(s[k])) != lower(static_cast<unsigned char>(key[k])))
            return false;
    return true;
}

// Every occurrence of key (any case) becomes value; each search goes on
// after the inserted value, so a value holding its key ends. Cut at 511.
void replaceall(char *s, const char *key, const char *value, bool wordonly)
{
    const int m = static_cast<int>(std::strlen(key));
    // An empty key would match everywhere, and with an empty value the position would never
    // advance.
    if (m == 0)
        return;
    const int v = static_cast<int>(std::strlen(value));
    int pos = 0;
    int n = static_cast<int>(std::strlen(s));
    while (pos + m <= n) {
        // For whole words both neighbours are tested; position 0 has no left one, and the
        // terminator on the right is no word character. With key "int", "print int" is left alone
        // at position 2, where "r" precedes, and replaced at position 6.
        if (!matchat(s + pos, key, m) ||
            (wordonly && ((pos > 0 && isword(static_cast<unsigned char>(s[pos - 1]))) ||
                          isword(static_cast<unsigned char>(s[pos + m]))))) {
            pos++;
            continue;
        }
        // The tail is saved first because the value is written over it.
        char rest[kq_str_size];
        kq_str_copy(rest, s + pos + m);
        s[pos] = 0;
        kq_str_append(s, value);
        kq_str_append(s, rest);
        // Goes past the inserted text. Key "a" with value "aa" turns "aba" into "aabaa" and stops,
        // instead of finding its own insertions.
        pos += v;
        // Measured again rather than computed, because the appends may have cut the text.
        n = static_cast<int>(std::strlen(s));
    }
}

// Counters first numbered, then the counter advanced after each one.
void replacecounter(kq_tzovtemplaterun &r, char *s)
{
    static constexpr char key[] = "$counter$";
    const int m = static_cast<int>(sizeof key - 1);
    int pos = 0;
    while (s[pos] != 0) {
        if (!matchat(s + pos, key, m)) {
            pos++;
            continue;
        }
        // With the counter at 7, "a$counter$b$counter$" becomes "a7b8" and the counter is left at
        // 9.
        char rest[kq_str_size];
        kq_str_copy(rest, s + pos + m);
        s[pos] = 0;
        kq_str_appenddec(s, r.counter);
        // The counter wraps as the engine's int arithmetic does.
        r.counter = static_cast<int>(static_cast<uint32_t>(r.counter) + 1u);
        // Taken before the tail is put back, so the search goes on right after the digits.
        pos = static_cast<int>(std::strlen(s));
        kq_str_append(s, rest);
    }
}

const char *cell(kq_txarray *xa, int k)
{
    return static_cast<const char *>(kq_xarray_getcell(xa, k, 0));
}

// The replacement pairs (steps 1 and 2), then counters and tabs.
void expandpairs(kq_tzovtemplaterun &r, char *s)
{
    const struct {
        kq_txarray *keys;
        kq_txarray *values;
        bool wordonly;
    } lists[] = {{r.keys, r.values, false}, {r.wordkeys, r.wordvalues, true}};
    // Pairs are applied in the order they were added, the plain ones before the whole-word ones,
    // and each sees what earlier ones inserted: A to B followed by B to C turns A into C.
    for (const auto &l : lists) {
        int n = kq_xarray_getnbcell(l.keys);
        for (int k = 0; k < n; k++)
            replaceall(s, cell(l.keys, k), cell(l.values, k), l.wordonly);
    }
}

// Counters and tabs come after the pairs so that a $counter$ or $tab$ brought in by a replacement
// value is resolved too.
void expand(kq_tzovtemplaterun &r, char *s)
{
    expandpairs(r, s);
    replacecounter(r, s);
    replaceall(s, "$tab$", "\t", false);
}

// Field n of line, expanded.
void expandedfield(kq_tzovtemplaterun &r, char *out, const char *line, int n)
{
    // The line is split before expansion, so a replacement value that contains a comma stays
    // within its field.
    field(out, line, n);
    expand(r, out);
}

void addtext(kq_txarray *xa, const char *text)
{
    if (void *c = kq_xarray_insertcellend(xa); c != nullptr)
        kq_str_copy(static_cast<char *>(c), text);
}

void addpointer(kq_txarray *xa, void *p)
{
    // The cell receives the bytes of the pointer itself, not what it points to; pointer() reads
    // them back the same way.
    if (void *c = kq_xarray_insertcellend(xa); c != nullptr)
        std::memcpy(c, &p, sizeof p);
}

// k must be an existing index, since the cell address is used without a test.
void *pointer(kq_txarray *xa, int k)
{
    void *p = nullptr;
    std::memcpy(&p, kq_xarray_getcell(xa, k, 0), sizeof p);
    return p;
}

int find(kq_txarray *xa, const char *text)
{
    int n = kq_xarray_getnbcell(xa);
    for (int k = 0; k < n; k++)
        if (same(cell(xa, k), text))
            return k;
    return -1;
}

// Absolute, with a volume prefix or with a ".." component; an empty path
// is the directory itself.
bool isunsafe(const char *path)
{
    return path[0] != 0 && !kq_str_issafepath(path);
}

// True means the path was reported and the caller must skip its operation.
bool refuse(kq_tzovtemplaterun &r, const char *directive, const char *path)
{
    if (!isunsafe(path))
        return false;
    report(directive, "unsafe path refused: ", r.index, path);
    return true;
}

// The depth below the start directory that path leads to, -1 when it
// leaves it.
int changeddepth(int depth, const char *path)
{
    if (path[0] == '/' || path[0] == '\\' || std::strchr(path, ':') != nullptr)
        return -1;
    // Walks the path component by component, with both slashes as separators; empty components and
    // "." leave the depth alone. From depth 1, "../b/c" goes through 0 and 1 to 2.
    const char *p = path;
    while (*p != 0) {
        const char *end = p;
        while (*end != 0 && *end != '/' && *end != '\\')
            end++;
        const int n = static_cast<int>(end - p);
        if (n == 2 && p[0] == '.' && p[1] == '.')
            depth--;
        else if (n > 0 && !(n == 1 && p[0] == '.'))
            depth++;
        // Tested after every component, not only at the end: "../a" from depth 0 would come back
        // to 0 but has left the start directory on the way.
        if (depth < 0)
            return -1;
        p = *end != 0 ? end + 1 : end;
    }
    return depth;
}

// The arrays hold bare pointers, so the objects are freed before the cells are dropped. The arrays
// themselves stay usable for the next section.
void freeclasses(kq_tzovtemplaterun &r)
{
    for (int k = 0; k < kq_xarray_getnbcell(r.classes); k++)
        kq_zov_free(static_cast<kq_tzov *>(pointer(r.classes, k)));
    kq_xarray_deleteall(r.classes);
    for (int k = 0; k < kq_xarray_getnbcell(r.templates); k++)
        kq_winbox_texteditorfree(static_cast<kq_twbtexteditor *>(pointer(r.templates, k)));
    kq_xarray_deleteall(r.templates);
}

void saveoutput(kq_tzovtemplaterun &r)
{
    if (r.outputname[0] != 0)
        kq_winbox_texteditorsavetxt(r.output, r.outputname);
}

// The source lines after the current one up to the line whose field 0 is
// end: its index, or -1 when the source ends first.
int findend(kq_tzovtemplaterun &r, const char *end)
{
    char word[kq_str_size];
    int n = kq_winbox_texteditorgetnbline(r.source);
    // Nesting is not counted: the first line with the end word closes the block. The lines are
    // compared as written, without expansion.
    for (int k = r.index + 1; k < n; k++) {
        const char *text = linetext(r.source, k);
        if (text != nullptr && field(word, text, 0) && same(word, end))
            return k;
    }
    return -1;
}

// The lines up to end, expanded, in a new document; null after reporting
// a missing end.
kq_twbtexteditor *collect(kq_tzovtemplaterun &r, const char *directive, const char *end, bool expanded)
{
    int last = findend(r, end);
    if (last < 0) {
        reportmissing(directive, end, kq_winbox_texteditorgetnbline(r.source));
        // Setting the index to the line count ends the main loop, so the lines of an unclosed
        // block are not handled as text.
        r.index = kq_winbox_texteditorgetnbline(r.source);
        return nullptr;
    }
    // The caller owns the document: it frees it or hands it to the run's templates.
    kq_twbtexteditor *doc = kq_winbox_texteditornew();
    char text[kq_str_size];
    for (int k = r.index + 1; k < last; k++) {
        const char *t = linetext(r.source, k);
        kq_str_copy(text, t != nullptr ? t : "");
        if (expanded)
            expand(r, text);
        append(doc, text);
    }
    // On the end line, not after it; the loop's own step then skips it, and its stray-end handler
    // does not run.
    r.index = last;
    return doc;
}

// ---- directives ----

typedef void (*kq_tzovdirective)(kq_tzovtemplaterun &r, const char *line);

// A second start is reported, but the section simply stays open.
void dotemplatecompiler(kq_tzovtemplaterun &r, const char *)
{
    if (r.section)
        reportmissing("[precompiler]", "[endprecompiler]", r.index);
    r.section = true;
}

// Pairs, ignored words, classes and templates last for one section. The counter, the lists and the
// directory depth carry over to the next.
void doendtemplatecompiler(kq_tzovtemplaterun &r, const char *)
{
    if (!r.section)
        reportmissing("[endprecompiler]", "[precompiler]", r.index);
    // The name is forgotten once saved: the save at the end would write
    // the emptied document over it.
    saveoutput(r);
    r.outputname[0] = 0;
    kq_winbox_texteditordeleteallline(r.output);
    freeclasses(r);
    for (kq_txarray *xa : {r.keys, r.values, r.wordkeys, r.wordvalues, r.ignores})
        kq_xarray_deleteall(xa);
    r.section = false;
}

// One body for the directives that take a single path. The operation and the directive's name are
// template arguments, so that each instance has the plain signature the directive table needs.
template <void (*operation)(const char *), const char *name> void dopath(kq_tzovtemplaterun &r, const char *line)
{
    char path[kq_str_size];
    expandedfield(r, path, line, 1);
    if (!refuse(r, name, path))
        operation(path);
}

// Named arrays because a string literal cannot be a template argument. The directive table uses
// the same arrays, which keeps the word and the reported name identical.
constexpr char kq_zovtemplate_createdir[] = "[createdir]";
constexpr char kq_zovtemplate_deletedir[] = "[deletedir]";
constexpr char kq_zovtemplate_deletefile[] = "[deletefile]";

void dochangedir(kq_tzovtemplaterun &r, const char *line)
{
    char path[kq_str_size];
    expandedfield(r, path, line, 1);
    // Worked out from the text of the path before anything changes; r.depth takes it over only
    // once the change is seen to have happened.
    int depth = changeddepth(r.depth, path);
    if (depth < 0) {
        report("[changedir]", "unsafe path refused: ", r.index, path);
        return;
    }
    char before[kq_str_size] = {};
    char after[kq_str_size] = {};
    kq_file_getcurrentdirectory(before);
    kq_file_setcurrentdirectory(path);
    kq_file_getcurrentdirectory(after);
    // The comparison stands in for a success result: a change that failed leaves the directory,
    // and so the recorded depth, as it was. A path such as "." gives equal names as well, and its
    // depth is the old one anyway.
    if (std::strcmp(before, after) != 0)
        r.depth = depth;
}

void docopyfile(kq_tzovtemplaterun &r, const char *line)
{
    char source[kq_str_size];
    char target[kq_str_size];
    expandedfield(r, source, line, 1);
    expandedfield(r, target, line, 2);
    if (!refuse(r, "[copyfile]", target))
        kq_file_copy(source, target);
}

// Running programs is what the directive is for: through the shell.
void dorun(kq_tzovtemplaterun &r, const char *line)
{
    char program[kq_str_size];
    char arguments[kq_str_size];
    expandedfield(r, program, line, 1);
    expandedfield(r, arguments, line, 2);
    kq_driver_run(program, arguments);
}

void dooutput(kq_tzovtemplaterun &r, const char *line)
{
    char name[kq_str_size];
    expandedfield(r, name, line, 1);
    if (refuse(r, "[output]", name))
        return;
    // Lines gathered so far go to the previous name before the output is emptied. Without a
    // previous name they are discarded. The new name is written at the next [output], at the
    // section's end or at the end of the run.
    saveoutput(r);
    kq_winbox_texteditordeleteallline(r.output);
    kq_str_copy(r.outputname, name);
}

// The directive needs a row of its own, otherwise its line would be passed on as text.
void donothing(kq_tzovtemplaterun &, const char *) {}

// Block comments do not nest: a second start is reported, and one end closes them all.
void doblockcomment(kq_tzovtemplaterun &r, const char *)
{
    if (r.comment)
        reportmissing("[blockcomment]", "[endblockcomment]", r.index);
    r.comment = true;
}

void doendblockcomment(kq_tzovtemplaterun &r, const char *)
{
    if (!r.comment)
        reportmissing("[endblockcomment]", "[blockcomment]", r.index);
    r.comment = false;
}

void doinclude(kq_tzovtemplaterun &r, const char *line)
{
    char name[kq_str_size];
    expandedfield(r, name, line, 1);
    // Only includes still open are on the stack, so the same file may be included again once its
    // earlier lines are done. Names are compared exactly, after expansion.
    for (int k = 0; k < r.nbinclude; k++)
        if (std::strcmp(r.includes[k].name, name) == 0) {
            report("[include]", "include cycle: ", r.index, name);
            return;
        }
    // The stack is a fixed array; the push below relies on this test.
    if (r.nbinclude >= kq_zovtemplate_maxinclude) {
        report("[include]", "include nesting too deep: ", r.index, name);
        return;
    }
    kq_twbtexteditor *doc = kq_winbox_texteditorloadtxt(name);
    if (doc == nullptr) {
        report("[include]", "file not found: ", r.index, name);
        return;
    }
    int n = kq_winbox_texteditorgetnbline(doc);
    for (int k = 0; k < n; k++) {
        const char *t = linetext(doc, k);
        // The lines go in right after the directive, in file order, so the loop's next step lands
        // on the first of them.
        kq_winbox_texteditorinsertline(r.source, t != nullptr ? t : "", 0, -1, r.index + 1 + k);
    }
    kq_winbox_texteditorfree(doc);
    // The enclosing includes grow by the inserted lines.
    for (int k = 0; k < r.nbinclude; k++)
        if (r.includes[k].end != INT_MAX)
            r.includes[k].end += n;
    // Pushed after the adjustment above, since its end already counts the inserted lines.
    kq_tzovinclude &in = r.includes[r.nbinclude++];
    kq_str_copy(in.name, name);
    in.start = r.index + 1;
    in.end = r.index + 1 + n;
}

void dogoto(kq_tzovtemplaterun &r, const char *line)
{
    char number[kq_str_size];
    expandedfield(r, number, line, 1);
    int n = kq_str_dectoint(number);
    // Zero or a step back would handle the same lines again without end.
    if (n <= 0) {
        report("[goto]", "argument error, line: ", r.index);
        return;
    }
    // Past the end stops the run; long arithmetic keeps huge steps defined.
    const long next = long{r.index} + n - 1;
    const int count = kq_winbox_texteditorgetnbline(r.source);
    r.index = next >= count ? count : static_cast<int>(next);
}

void doinsertline(kq_tzovtemplaterun &r, const char *line)
{
    char number[kq_str_size];
    char text[kq_str_size];
    expandedfield(r, number, line, 1);
    expandedfield(r, text, line, 2);
    const int count = kq_winbox_texteditorgetnbline(r.output);
    // The number counts from the end of the output: 0 appends, and -1 with 5 lines gives 4,
    // inserting before the last line. Positions outside the output are ignored.
    const long at = long{count} + kq_str_dectoint(number);
    if (at == count)
        append(r.output, text);
    else if (at >= 0 && at < count)
        kq_winbox_texteditorinsertline(r.output, text, 0, -1, static_cast<int>(at));
}

void dodeleteline(kq_tzovtemplaterun &r, const char *line)
{
    char number[kq_str_size];
    expandedfield(r, number, line, 1);
    const int count = kq_winbox_texteditorgetnbline(r.output);
    // Counted from the end as in doinsertline, but here -1 is the last line and 0 deletes nothing,
    // as no line stands there.
    const long at = long{count} + kq_str_dectoint(number);
    if (at >= 0 && at < count)
        kq_winbox_texteditordeleteline(r.output, static_cast<int>(at));
}

void doignore(kq_tzovtemplaterun &r, const char *line)
{
    char word[kq_str_size];
    expandedfield(r, word, line, 1);
    addtext(r.ignores, word);
}

void setpair(kq_txarray *keys, kq_txarray *values, const char *key, const char *value)
{
    int k = find(keys, key);
    if (k >= 0) {
        // A key defined again keeps its place, so the order in which pairs are applied does not
        // change.
        kq_str_copy(static_cast<char *>(kq_xarray_getcell(values, k, 0)), value);
        return;
    }
    addtext(keys, key);
    addtext(values, value);
}

void doreplace(kq_tzovtemplaterun &r, const char *line)
{
    char key[kq_str_size];
    char value[kq_str_size];
    // The key is read as written: expanded, a key defined before would turn into its own value and
    // could not be redefined.
    field(key, line, 1);
    field(value, line, 2);
    // The value is resolved now, with the pairs known so far. After A is set to 1, a value "A x"
    // is stored as "1 x" and no longer follows later changes of A.
    expandpairs(r, value);
    setpair(r.keys, r.values, key, value);
}

// Unlike doreplace, the value is stored as written.
void doreplacewordonly(kq_tzovtemplaterun &r, const char *line)
{
    char key[kq_str_size];
    char value[kq_str_size];
    field(key, line, 1);
    field(value, line, 2);
    setpair(r.wordkeys, r.wordvalues, key, value);
}

void dotemplate(kq_tzovtemplaterun &r, const char *line)
{
    char name[kq_str_size];
    if (!field(name, line, 1) || name[0] == 0) {
        report("[template]", "argument error, line: ", r.index);
        return;
    }
    // Kept unexpanded, because the parameters are only known at each use. A $counter$ in the body
    // therefore gets a new number every time the template is used.
    kq_twbtexteditor *doc = collect(r, "[template]", "[endtemplate]", false);
    if (doc == nullptr)
        return;
    // The document's name is what runtemplate looks for; the list owns the document from here on
    // until freeclasses.
    kq_winbox_texteditorsetname(doc, name);
    addpointer(r.templates, doc);
}

void dozov(kq_tzovtemplaterun &r, const char *)
{
    kq_twbtexteditor *doc = collect(r, "[zov]", "[endzov]", true);
    if (doc == nullptr)
        return;
    char file[kq_str_size] = {};
    // kq_zov_compile takes a file name, so the collected lines pass through a temporary file,
    // which is given up as soon as the compile returns.
    kq_sys_getfiletmp(file);
    kq_filememory_directcreate(file);
    kq_winbox_texteditorsavetxt(doc, file);
    kq_winbox_texteditorfree(doc);
    kq_tzov *cls = kq_zov_compile(file);
    kq_filememory_uninstall(file);
    // The class is kept for runclass until freeclasses; a compile that yields null adds nothing.
    if (cls != nullptr)
        addpointer(r.classes, cls);
}

struct kq_tzovtarget {
    const char *word;
    int type;
};
constexpr kq_tzovtarget kq_zovtemplate_targets[] = {
    {"none", kq_zov_languagenone},   {"zov", kq_zov_languagezov},
    {"c", kq_zov_languagec},         {"ckq", kq_zov_languageckq},
    {"cpp", kq_zov_languagecpp},     {"java", kq_zov_languagejava},
    {"javascript", kq_zov_languagejavascript}, {"csharp", kq_zov_languagecsharp},
    {"python", kq_zov_languagepython},
};

void dozovconvert(kq_tzovtemplaterun &r, const char *line)
{
    char word[kq_str_size];
    char flag[kq_str_size];
    field(word, line, 1);
    field(flag, line, 2);
    kq_twbtexteditor *doc = collect(r, "[zovconvert]", "[endzovconvert]", true);
    if (doc == nullptr)
        return;
    // A word that is not in the table converts nothing, and the collected lines are still output
    // as they are.
    for (const kq_tzovtarget &t : kq_zovtemplate_targets)
        if (same(word, t.word)) {
            kq_zov_convert(doc, t.type, kq_str_dectoint(flag));
            break;
        }
    int n = kq_winbox_texteditorgetnbline(doc);
    for (int k = 0; k < n; k++) {
        const char *t = linetext(doc, k);
        append(r.output, t != nullptr ? t : "");
    }
    kq_winbox_texteditorfree(doc);
}

// Sets the number the next $counter$ gets: after [counter] 10 it is 10, then 11.
void docounter(kq_tzovtemplaterun &r, const char *line)
{
    char number[kq_str_size];
    field(number, line, 1);
    r.counter = kq_str_dectoint(number);
}

// All lists share one stream; dolooplist picks the values of its own name out of it.
void dolist(kq_tzovtemplaterun &r, const char *line)
{
    char name[kq_str_size];
    char value[kq_str_size];
    expandedfield(r, name, line, 1);
    expandedfield(r, value, line, 2);
    kq_stream_writestring(r.lists, name);
    kq_stream_writestring(r.lists, value);
}

// key by value: everywhere when the key holds "$", else as a whole word.
void substitute(char *text, const char *key, const char *value)
{
    replaceall(text, key, value, std::strchr(key, '$') == nullptr);
}

void dolooplist(kq_tzovtemplaterun &r, const char *line)
{
    char name[kq_str_size];
    char key[kq_str_size];
    field(name, line, 1);
    field(key, line, 2);
    int last = findend(r, "[endlooplist]");
    if (last < 0) {
        reportmissing("[looplist]", "[endlooplist]", kq_winbox_texteditorgetnbline(r.source));
        r.index = kq_winbox_texteditorgetnbline(r.source);
        return;
    }
    char entry[kq_stream_namesize];
    char value[kq_stream_namesize];
    char text[kq_str_size];
    // Each loop reads the stream from its start, so a list can be used by several loops.
    kq_stream_setpos(r.lists, 0);
    while (kq_stream_getpos(r.lists) < kq_stream_getsize(r.lists)) {
        if (kq_stream_readstring(r.lists, entry) == 0 || kq_stream_readstring(r.lists, value) == 0)
            break;
        // Tested only after both strings are read; skipping earlier would take a value for the
        // next name.
        if (!same(entry, name))
            continue;
        // The whole body is repeated for each value: values a and b with the lines "x $v$" and "y"
        // give "x a", "y", "x b", "y" for the key $v$. Directives in the body are output as text,
        // not run, and a list without entries outputs nothing.
        for (int k = r.index + 1; k < last; k++) {
            const char *t = linetext(r.source, k);
            kq_str_copy(text, t != nullptr ? t : "");
            // The key goes first, so the replacement pairs also apply to the inserted value.
            substitute(text, key, value);
            expand(r, text);
            append(r.output, text);
        }
    }
    r.index = last;
}

// Handlers of blocks step over their own end line, so the loop meets an end word only where no
// block was opened.
template <const char *directive, const char *end> void dostray(kq_tzovtemplaterun &r, const char *)
{
    reportmissing(directive, end, r.index);
}

constexpr char kq_zovtemplate_endtemplate[] = "[endtemplate]";
constexpr char kq_zovtemplate_template[] = "[template]";
constexpr char kq_zovtemplate_endzov[] = "[endzov]";
constexpr char kq_zovtemplate_zov[] = "[zov]";
constexpr char kq_zovtemplate_endzovconvert[] = "[endzovconvert]";
constexpr char kq_zovtemplate_zovconvert[] = "[zovconvert]";
constexpr char kq_zovtemplate_endlooplist[] = "[endlooplist]";
constexpr char kq_zovtemplate_looplist[] = "[looplist]";

struct kq_tzovdirectiverow {
    const char *word;
    kq_tzovdirective run;
    bool outside; // touches the disk or runs programs
};

// Searched from the top in any case, for the first field of each source line. A new directive that
// reaches the disk or starts a program must have true in its last column, or the restricted run
// would execute it.
constexpr kq_tzovdirectiverow kq_zovtemplate_directives[] = {
    {"[templatecompiler]", dotemplatecompiler, false},
    {"[endtemplatecompiler]", doendtemplatecompiler, false},
    {kq_zovtemplate_createdir, dopath<kq_file_createdirectory, kq_zovtemplate_createdir>, true},
    {kq_zovtemplate_deletedir, dopath<kq_file_deletedirectory, kq_zovtemplate_deletedir>, true},
    {"[changedir]", dochangedir, true},
    {"[copyfile]", docopyfile, true},
    {kq_zovtemplate_deletefile, dopath<kq_file_kill, kq_zovtemplate_deletefile>, true},
    {"[run]", dorun, true},
    {"[output]", dooutput, true},
    {"[comment]", donothing, false},
    {"[blockcomment]", doblockcomment, false},
    {"[endblockcomment]", doendblockcomment, false},
    {"[include]", doinclude, true},
    {"[goto]", dogoto, false},
    {"[insertline]", doinsertline, false},
    {"[deleteline]", dodeleteline, false},
    {"[ignore]", doignore, false},
    {"[replace]", doreplace, false},
    {"[replacewordonly]", doreplacewordonly, false},
    {kq_zovtemplate_template, dotemplate, false},
    {kq_zovtemplate_endtemplate, dostray<kq_zovtemplate_endtemplate, kq_zovtemplate_template>, false},
    {kq_zovtemplate_zov, dozov, true},
    {kq_zovtemplate_endzov, dostray<kq_zovtemplate_endzov, kq_zovtemplate_zov>, false},
    {kq_zovtemplate_zovconvert, dozovconvert, false},
    {kq_zovtemplate_endzovconvert, dostray<kq_zovtemplate_endzovconvert, kq_zovtemplate_zovconvert>, false},
    {"[counter]", docounter, false},
    {"[list]", dolist, false},
    {kq_zovtemplate_looplist, dolooplist, false},
    {kq_zovtemplate_endlooplist, dostray<kq_zovtemplate_endlooplist, kq_zovtemplate_looplist>, false},
};

// ---- text lines ----

bool runclass(kq_tzovtemplaterun &r, const char *word)
{
    for (int k = 0; k < kq_xarray_getnbcell(r.classes); k++) {
        kq_tzov *cls = static_cast<kq_tzov *>(pointer(r.classes, k));
        const char *name = kq_zov_getclassname(cls);
        if (name == nullptr || !same(name, word))
            continue;
        // A class without this label cannot handle lines, and the search goes on with the next
        // class.
        int address = kq_zov_getlabeladress(cls, "templatecompiler");
        if (address < 0)
            continue;
        // The script receives the line index, the source and the output, pushed in this order;
        // scripts depend on it.
        kq_zov_pushint(r.index);
        kq_zov_pushvoid(r.source);
        kq_zov_pushvoid(r.output);
        kq_zov_execute(cls, address, 0, 0.0f, nullptr);
        // Past the end stops the run, and the step to the next line stays defined.
        const int next = kq_zov_getvariabledresult();
        const int count = kq_winbox_texteditorgetnbline(r.source);
        r.index = next >= count ? count : next;
        return true;
    }
    return false;
}

void dropstring(char *s)
{
    const size_t n = std::strlen(s);
    // A shorter text cannot hold the prefix, and the copy below would read past its end.
    if (n < static_cast<size_t>(kq_zovtemplate_stringprefix))
        return;
    char head[kq_zovtemplate_stringprefix + 1];
    std::memcpy(head, s, kq_zovtemplate_stringprefix);
    head[kq_zovtemplate_stringprefix] = 0;
    // The ranges overlap, hence memmove, and the count includes the terminator: "string::ab" moves
    // 3 bytes.
    if (same(head, "string::"))
        std::memmove(s, s + kq_zovtemplate_stringprefix, n - kq_zovtemplate_stringprefix + 1);
}

bool runtemplate(kq_tzovtemplaterun &r, const char *word, const char *line)
{
    for (int k = 0; k < kq_xarray_getnbcell(r.templates); k++) {
        kq_twbtexteditor *doc = static_cast<kq_twbtexteditor *>(pointer(r.templates, k));
        if (!same(kq_winbox_texteditorgetname(doc), word))
            continue;
        char key[kq_str_size];
        char value[kq_str_size];
        char text[kq_str_size];
        int n = kq_winbox_texteditorgetnbline(doc);
        for (int i = 0; i < n; i++) {
            const char *t = linetext(doc, i);
            kq_str_copy(text, t != nullptr ? t : "");
            for (int p = 0; p < kq_zovtemplate_maxpair; p++) {
                // The call's fields are key and value in turn: 1 and 2, then 3 and 4. The first
                // pair with a missing half ends the list.
                if (!field(key, line, 2 * p + 1) || !field(value, line, 2 * p + 2))
                    break;
                dropstring(key);
                dropstring(value);
                // The call's own pairs go before the general ones, so a value passed in is
                // expanded as well.
                substitute(text, key, value);
            }
            expand(r, text);
            append(r.output, text);
        }
        // A template without lines still counts as a match: the call outputs nothing and is not
        // treated as plain text.
        return true;
    }
    return false;
}

// Changes line in place, so it must be a kq_str_size buffer.
void textline(kq_tzovtemplaterun &r, const char *word, char *line)
{
    if (!r.section || r.comment)
        return;
    // Ignored words win over classes and templates of the same name, and classes win over
    // templates.
    if (find(r.ignores, word) >= 0)
        return;
    if (runclass(r, word) || runtemplate(r, word, line))
        return;
    expand(r, line);
    append(r.output, line);
}

// The includes whose lines the index has left.
void leaveincludes(kq_tzovtemplaterun &r)
{
    // Works from the innermost include outwards, since one step may leave several at once. The
    // root entry reaches to INT_MAX and stays.
    while (r.nbinclude > 0) {
        const kq_tzovinclude &in = r.includes[r.nbinclude - 1];
        if (r.index >= in.start && r.index < in.end)
            break;
        r.nbinclude--;
    }
}

void runall(kq_twbtexteditor *document, bool safe)
{
    if (document == nullptr)
        return;
    // The include stack makes the state too large for the stack of a script's call.
    void *block = kq_mem_clearallocdebug(static_cast<int>(sizeof(kq_tzovtemplaterun)), __FILE__, __LINE__);
    if (block == nullptr)
        return;
    // The braces zero every member, which the counter, the flags and the empty output name rely
    // on.
    kq_tzovtemplaterun &r = *new (block) kq_tzovtemplaterun{};
    // The copy has to be taken before the document is emptied below, because the document itself
    // serves as the output.
    r.source = kq_winbox_texteditorcopy(document);
    r.output = document;
    r.safe = safe;
    kq_winbox_texteditordeleteallline(document);
    for (kq_txarray **xa : {&r.keys, &r.values, &r.wordkeys, &r.wordvalues, &r.ignores})
        *xa = kq_xarray_newarray(kq_str_size);
    r.classes = kq_xarray_newarray(static_cast<int>(sizeof(void *)));
    r.templates = kq_xarray_newarray(static_cast<int>(sizeof(void *)));
    // The run's own hold on the stream module: its pool goes with the run
    // unless someone else holds it too.
    kq_stream_install();
    r.lists = kq_stream_new();
    // A named document is the root of the includes: it may not include itself.
    if (const char *name = kq_winbox_texteditorgetname(document); name != nullptr && name[0] != 0) {
        kq_str_copy(r.includes[0].name, name);
        r.includes[0].start = 0;
        r.includes[0].end = INT_MAX;
        r.nbinclude = 1;
    }
    char line[kq_str_size];
    char word[kq_str_size];
    // The line count is read anew each time, as includes insert lines during the run.
    for (r.index = 0; r.source != nullptr && r.index >= 0 && r.index < kq_winbox_texteditorgetnbline(r.source);
         r.index++) {
        leaveincludes(r);
        const char *t = linetext(r.source, r.index);
        kq_str_copy(line, t != nullptr ? t : "");
        // Done before the line is split, so directive arguments are numbered too: a $counter$ in a
        // [replace] value is fixed when the pair is defined. Each visited line advances the
        // counter, even one whose text is then dropped.
        if (std::strchr(line, '$') != nullptr)
            replacecounter(r, line);
        field(word, line, 0);
        const kq_tzovdirectiverow *row = nullptr;
        for (const kq_tzovdirectiverow &d : kq_zovtemplate_directives)
            if (same(word, d.word)) {
                row = &d;
                break;
            }
        if (row == nullptr)
            textline(r, word, line);
        else if (!(r.safe && row->outside))
            row->run(r, line);
    }
    const int end = r.source != nullptr ? kq_winbox_texteditorgetnbline(r.source) : 0;
    if (r.section)
        reportmissing("[precompiler]", "[endprecompiler]", end);
    if (r.comment)
        reportmissing("[blockcomment]", "[endblockcomment]", end);
    // The stream goes before the hold on its module is released.
    kq_stream_free(r.lists);
    kq_stream_uninstall();
    // Has to precede the freeing of the arrays, which hold the only pointers to these objects.
    freeclasses(r);
    for (kq_txarray *xa : {r.keys, r.values, r.wordkeys, r.wordvalues, r.ignores, r.classes, r.templates})
        kq_xarray_free(xa);
    kq_winbox_texteditorfree(r.source);
    // Writes lines still waiting under the last [output] name. It reads the run state, so it comes
    // before the state is released.
    saveoutput(r);
    kq_mem_deallocdebug(&r, __FILE__, __LINE__);
}

} // namespace

// Runs every directive, including those that write files or start programs. The document is
// replaced by the output; null does nothing.
void kq_zov_templatecompiler(kq_twbtexteditor *document)
{
    runall(document, false);
}

// The same run without the rows marked outside, so files, directories, programs, includes and
// [zov] blocks are not processed.
void kq_zov_templatecompilersafe(kq_twbtexteditor *document)
{
    runall(document, true);
}
