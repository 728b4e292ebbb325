#include "kq_zovsource.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "kq_file.h"
#include "kq_mem.h"
#include "kq_plugin.h"
#include "kq_str.h"
#include "kq_winbox.h"
#include "kq_zov.h"
#include "kq_zovcomment.h"
#include "kq_zovcompile.h"
#include "kq_zovfield.h"
#include "kq_zovheader.h"
#include "kq_zovline.h"
#include "kq_zovsymbol.h"

namespace {

constexpr int kq_zov_linesize = 512;
constexpr int kq_zov_linemax = kq_zov_linesize - 1;
constexpr int kq_zov_red = 0xF800;

// One line of 16-bit units from fetch (1 a unit, 0 the end, -1 a read
// error); raw drops carriage returns and 0 units only.
template <typename Fetch> int kq_zov_unitline(Fetch fetch, uint16_t *out, bool raw, kq_ezovcomment rules)
{
    kq_tzovfieldout<uint16_t> o{out, 0};
    o.clear();
    kq_tzovcommentstate<uint16_t> st{};
    for (int consumed = 0; consumed < kq_zov_linemax; consumed++) {
        uint16_t c = 0;
        int got = fetch(c);
        if (got < 0) {
            o.clear();
            return -1;
        }
        if (got == 0 || c == '\n')
            break;
        if (!raw)
            kq_zov_commentstepunit(st, o, c, rules);
        else if (c != '\r' && c != 0)
            o.put(c == '\t' ? uint16_t(' ') : c);
    }
    return 0;
}

int kq_zov_unicodefileline(int handle, int size, uint16_t *out, int *position, bool raw)
{
    if (!out)
        return -1;
    out[0] = 0;
    if (!position || *position < 0 || *position + 2 > size)
        return -1;
    kq_file_seek(handle, *position, 0);
    if (kq_file_error != 0)
        return -1;
    int pos = *position;
    auto fetch = [&](uint16_t &c) {
        if (pos + 2 > size)
            return 0;
        int got = kq_file_read(handle, &c, 2);
        pos += 2;
        return kq_file_error != 0 || got != 2 ? -1 : 1;
    };
    int r = kq_zov_unitline(fetch, out, raw, kq_zov_commentnohash);
    *position = pos;
    return r;
}

int kq_zov_unicodebufferline(const void *buffer, int size, uint16_t *out, int *position, bool raw)
{
    if (!out)
        return -1;
    out[0] = 0;
    if (!buffer || !position || *position < 0)
        return -1;
    int unit = *position / 2;
    int nbunit = size / 2;
    if (unit >= nbunit)
        return -1;
    auto fetch = [&](uint16_t &c) {
        if (unit >= nbunit)
            return 0;
        std::memcpy(&c, static_cast<const char *>(buffer) + 2 * unit, 2);
        unit++;
        return 1;
    };
    int r = kq_zov_unitline(fetch, out, raw, kq_zov_commentsemi);
    *position = 2 * unit;
    return r;
}

kq_tzovcompilestate &state()
{
    return ptr_tzovcontainer.compile;
}

void kq_zov_copyline(char *out, const char *text)
{
    int n = 0;
    while (text != nullptr && n < kq_zov_linemax && text[n] != 0) {
        out[n] = text[n];
        n++;
    }
    out[n] = 0;
}

// The first colon outside quotes and comments that has no colon beside it,
// -1 when there is none. Comments: ";", "//", "/*" to "*/".
int kq_zov_findsplitcolon(const char *line)
{
    if (std::strchr(line, ':') == nullptr)
        return -1;
    char quote = 0;
    bool comment = false;
    char prev = 0;
    for (int i = 0; i < kq_zov_linemax && line[i] != 0; i++) {
        char c = line[i];
        char before = prev;
        prev = c;
        if (quote == 0 && (c == '"' || c == '\'')) {
            quote = c;
            continue;
        }
        if (quote != 0 && c != quote)
            continue;
        if (quote != 0) {
            quote = 0;
            continue;
        }
        if (comment) {
            if (c == '/' && before == '*') {
                comment = false;
                prev = 0;
            }
            continue;
        }
        if (c == ';' || (before == '/' && (c == '/' || c == '*'))) {
            comment = true;
            continue;
        }
        if (c == ':' && line[i + 1] != ':' && (i == 0 || line[i - 1] != ':'))
            return i;
    }
    return -1;
}

// The files being loaded, outermost first, to refuse an include cycle.
struct kq_tzovincludechain {
    int depth;
    char names[kq_zov_includemax][kq_zov_linesize];
};
kq_tzovincludechain kq_zov_includes;

void kq_zov_printquoted(const char *label, const char *name, const char *tail, int colour)
{
    char text[3 * kq_zov_linesize];
    std::snprintf(text, sizeof text, "%s\"%s\"%s", label, name, tail);
    if (colour != 0)
        kq_winbox_printcolorconsol(text, colour);
    else
        kq_winbox_printconsol(text);
}

// Refuses a name already in the chain (any case) or one too deep: a red
// message and one compile error.
bool kq_zov_enterinclude(const char *name)
{
    kq_tzovincludechain &ch = kq_zov_includes;
    for (int i = 0; i < ch.depth; i++) {
        if (kq_str_cmpcase(ch.names[i], name) == 0) {
            kq_zov_printquoted("Error, include cycle:", name, "", kq_zov_red);
            state().nberror++;
            return false;
        }
    }
    if (ch.depth >= kq_zov_includemax) {
        kq_zov_printquoted("Error, include nesting too deep:", name, "", kq_zov_red);
        state().nberror++;
        return false;
    }
    kq_zov_copyline(ch.names[ch.depth++], name);
    return true;
}

int kq_zov_runimportcallbacks(const char *imported)
{
    char found[kq_zov_linesize];
    kq_tpluginfunction function = nullptr;
    int answer = 0;
    int n = kq_plugin_callbackgetnbfunction();
    kq_tplugincallback *entry = kq_plugin_callbackgetindexedfunction(0, found, &function);
    for (int i = 0; i < n && entry != nullptr; i++) {
        const char *cbname = kq_plugin_callbackgetname(entry);
        if (cbname != nullptr && kq_str_cmpcase(cbname, kq_zov_importcbname) == 0) {
            kq_plugin_callbacksetvoidparameter(0, nullptr);
            kq_plugin_callbacksetvoidparameter(1, const_cast<char *>(imported));
            kq_plugin_callbacksetintparameter(2, 0);
            answer |= kq_plugin_callbackrunintfunction(entry);
        }
        entry = kq_plugin_callbackgetnextfunction(entry, found, &function);
    }
    return answer;
}

void kq_zov_loadimport(const char *imported)
{
    if (kq_zov_importheaders(imported, kq_zov_runimportcallbacks) != 0)
        return;
    // No module answered: the precompiled header of the name ("a.b" in
    // "a/b.zhz"), plain or packed.
    char path[kq_zov_linesize + 8];
    std::snprintf(path, sizeof path, "%s.zhz", imported);
    for (char *p = path; *p != 0; p++)
        if (*p == '.' && std::strcmp(p, ".zhz") != 0)
            *p = '/';
    if (std::strlen(path) < kq_zov_linesize &&
        (kq_zov_loadprecompiledheader(path) != 0 || kq_zov_loadcompressedprecompiledheader(path) != 0))
        return;
    kq_winbox_printcolorconsol("Warning, import module not found:", kq_zov_red);
    kq_winbox_printcolorconsol(imported, kq_zov_red);
}

// The bytes of the file being loaded, read whole at each open: the lines
// are cut from memory instead of one file read per byte.
struct kq_tzovsourcebytes {
    char *bytes = nullptr;
    int got = 0; // bytes delivered; a line reaching past them is a read error
    bool open = false;

    void load(const char *name, int size)
    {
        release();
        int handle = -1;
        kq_file_open(name, &handle, 1);
        if (handle < 0)
            return;
        open = true;
        if (size > 0)
            bytes = static_cast<char *>(kq_mem_alloc(size));
        if (bytes != nullptr) {
            int n = kq_file_read(handle, bytes, size);
            got = kq_file_error != 0 || n < 0 ? 0 : n;
        }
        kq_file_close(handle);
    }
    void release()
    {
        if (bytes != nullptr)
            kq_mem_dealloc(bytes);
        bytes = nullptr;
        got = 0;
        open = false;
    }
};

// kq_zov_readrawline over the bytes: tabs become blanks, carriage returns
// and NUL bytes are dropped, a line stops after a line feed or 511 bytes.
// The length of the line, or -1 (out empty) at the end or where the line
// reaches past the bytes delivered.
int kq_zov_cutline(const kq_tzovsourcebytes &src, int size, char *out, int *position)
{
    out[0] = 0;
    if (*position < 0 || *position >= size)
        return -1;
    int pos = *position;
    int span = size - pos < kq_zov_linemax ? size - pos : kq_zov_linemax;
    int readable = src.got - pos < span ? src.got - pos : span;
    if (readable < 0)
        readable = 0;
    const char *at = src.bytes + pos;
    const void *feed = readable > 0 ? std::memchr(at, '\n', static_cast<size_t>(readable)) : nullptr;
    if (feed == nullptr && readable < span) {
        *position = pos + readable + 1;
        return -1;
    }
    int length = feed != nullptr ? static_cast<int>(static_cast<const char *>(feed) - at) : readable;
    // Tabs, carriage returns and NUL bytes all lie at or below '\r': a line
    // without any is copied whole.
    bool plain = true;
    for (int i = 0; i < length; i++)
        plain &= static_cast<unsigned char>(at[i]) > '\r';
    int n = 0;
    if (plain) {
        std::memcpy(out, at, static_cast<size_t>(length));
        n = length;
    } else {
        for (int i = 0; i < length; i++) {
            char c = at[i];
            if (c != '\r' && c != 0)
                out[n++] = c == '\t' ? ' ' : c;
        }
    }
    out[n] = 0;
    *position = pos + length + (feed != nullptr ? 1 : 0);
    return n;
}

int kq_zov_rawbufferline(const kq_tzovsourcebytes &src, int size, char *out, int *position)
{
    return kq_zov_cutline(src, size, out, position) >= 0 ? 0 : -1;
}

// The lines of a document, appended block by block.
struct kq_tzovdocumentsink {
    kq_twbtexteditor *doc;
    int next = 0;

    void open()
    {
        if (doc == nullptr)
            doc = kq_winbox_texteditornew();
    }
    // Every new line is set right after: its slot is not cleared first.
    void reserve(int count, int)
    {
        next = kq_winbox_texteditorgetnbline(doc);
        kq_winbox_texteditorinsertblocknz(doc, next, count);
    }
    // The next line of the bytes at *at; line is room for it.
    void putfrom(const kq_tzovsourcebytes &src, int size, int *at, char *line)
    {
        kq_zov_cutline(src, size, line, at);
        kq_winbox_texteditorsetline(doc, line, 0, -1, next++);
    }
};

// A compile's own copy of its source: the lines one after another, each
// ended by a 0, instead of a document's 512-byte slot a line (which the
// debug heap would fill and clear whole for a few bytes of text).
struct kq_tzovsourcelines {
    char *text = nullptr;
    int used = 0;
    int capacity = 0;
    int *starts = nullptr;
    int nbline = 0;
    int room = 0;
    bool loaded = false;

    template <typename T> static bool grow(T *&block, int &size, int need)
    {
        if (need <= size)
            return true;
        int64_t n = static_cast<int64_t>(size) * 2 > need ? static_cast<int64_t>(size) * 2 : need;
        if (n * static_cast<int64_t>(sizeof(T)) > INT32_MAX)
            return false;
        void *p = kq_mem_realloc(block, static_cast<unsigned>(n * static_cast<int64_t>(sizeof(T))));
        if (p == nullptr)
            return false;
        block = static_cast<T *>(p);
        size = static_cast<int>(n);
        return true;
    }
    void open() { loaded = true; }
    // Room for count more lines of bytes text bytes at most.
    void reserve(int count, int bytes)
    {
        if (count > INT32_MAX - nbline || bytes > INT32_MAX - count - used)
            return;
        grow(starts, room, nbline + count);
        grow(text, capacity, used + bytes + count);
    }
    // Cut straight into the text while a longest line still fits, else
    // through line.
    void putfrom(const kq_tzovsourcebytes &src, int size, int *at, char *line)
    {
        if (nbline >= room) {
            kq_zov_cutline(src, size, line, at);
            return;
        }
        if (capacity - used > kq_zov_linemax) {
            int n = kq_zov_cutline(src, size, text + used, at);
            starts[nbline++] = used;
            used += (n > 0 ? n : 0) + 1;
            return;
        }
        int n = kq_zov_cutline(src, size, line, at);
        if (n < 0)
            n = 0;
        if (n >= capacity - used)
            return;
        std::memcpy(text + used, line, static_cast<size_t>(n) + 1);
        starts[nbline++] = used;
        used += n + 1;
    }
    void release()
    {
        if (text != nullptr)
            kq_mem_dealloc(text);
        if (starts != nullptr)
            kq_mem_dealloc(starts);
        *this = {};
    }
};
kq_tzovsourcelines kq_zov_lines;

template <typename Sink> bool kq_zov_loadsource(const char *name, Sink &sink);

template <typename Sink> void kq_zov_loadinclude(const char *included, Sink &sink)
{
    kq_zov_printquoted("Including:", included, "...", 0);
    if (kq_file_getsize(included) != 0) {
        kq_zov_loadsource(included, sink);
        return;
    }
    kq_winbox_printcolorconsol("Warning, include file not found!", kq_zov_red);
    kq_winbox_showconsol(-1, -1);
}

} // namespace

int kq_zov_unicodereadline(int handle, int size, kq_tunicode out, int *position)
{
    return kq_zov_unicodefileline(handle, size, out, position, false);
}

int kq_zov_unicodereadrawline(int handle, int size, kq_tunicode out, int *position)
{
    return kq_zov_unicodefileline(handle, size, out, position, true);
}

int kq_zov_unicodereadvirtualline(const void *buffer, int size, kq_tunicode out, int *position)
{
    return kq_zov_unicodebufferline(buffer, size, out, position, false);
}

int kq_zov_unicodereadvirtualrawline(const void *buffer, int size, kq_tunicode out, int *position)
{
    return kq_zov_unicodebufferline(buffer, size, out, position, true);
}

int kq_zov_unicodegetfield(kq_tunicode out, const kq_tunicode line, int n)
{
    return kq_zov_fieldget<false>(out, line, n);
}

namespace {

// The characters that can change the comment rules: quotes, comment
// starters, carriage returns and tabs.
struct kq_tzovspecialset {
    bool in[256] = {};
    constexpr kq_tzovspecialset()
    {
        for (const char *p = "\"';#/\r\t"; *p != 0; p++)
            in[static_cast<unsigned char>(*p)] = true;
    }
};
constexpr kq_tzovspecialset kq_zov_specialset;

// strcspn over that set, by table.
size_t kq_zov_plainspan(const char *text)
{
    size_t n = 0;
    while (text[n] != 0 && !kq_zov_specialset.in[static_cast<unsigned char>(text[n])])
        n++;
    return n;
}

} // namespace

namespace {

// text into out without its comments ("#" too).
void kq_zov_striptext(const char *text, char *out)
{
    // A line without quotes, comment starters, carriage returns or tabs
    // leaves the comment rules unchanged: copied as it is.
    size_t plain = kq_zov_plainspan(text);
    if (text[plain] == 0) {
        size_t n = plain < static_cast<size_t>(kq_zov_linemax) ? plain : static_cast<size_t>(kq_zov_linemax);
        std::memcpy(out, text, n);
        out[n] = 0;
        return;
    }
    kq_tzovfieldout<char> o{out, 0};
    kq_tzovcommentstate<char> st{};
    for (int i = 0; i < kq_zov_linemax && text[i] != 0; i++)
        kq_zov_commentstepunit(st, o, text[i], kq_zov_commentfull);
}

// Line index of doc, or of the compile's own lines when doc is null; null
// past the last line.
const char *kq_zov_sourcetext(kq_twbtexteditor *doc, int index)
{
    if (doc == nullptr)
        return index >= 0 && index < kq_zov_lines.nbline ? kq_zov_lines.text + kq_zov_lines.starts[index] : nullptr;
    if (index < 0 || index >= kq_winbox_texteditorgetnbline(doc))
        return nullptr;
    char *text = nullptr;
    kq_winbox_texteditorgetline(doc, &text, nullptr, nullptr, index);
    return text != nullptr ? text : "";
}

} // namespace

int kq_zov_readwbtexteditorline(kq_twbtexteditor *doc, char *out, int *line)
{
    if (!out)
        return -1;
    out[0] = 0;
    if (!doc || !line)
        return -1;
    const char *text = kq_zov_sourcetext(doc, *line);
    if (text == nullptr)
        return -1;
    (*line)++;
    kq_zov_striptext(text, out);
    return 0;
}

int kq_zov_compilereadvirtualline(kq_twbtexteditor *doc, char *line, int *position)
{
    if (!line)
        return -1;
    line[0] = 0;
    kq_tzovcompilestate &st = state();
    int result = 1;
    if (kq_zov_compilepopmacroinstruction(line) != 0) {
        const char *text = position != nullptr ? kq_zov_sourcetext(doc, *position) : nullptr;
        if (text == nullptr)
            return -1;
        (*position)++;
        if (st.stringblockdepth > 0) {
            kq_zov_copyline(line, text);
            return 0;
        }
        kq_zov_striptext(text, line);
        result = 0;
    }

    int n = static_cast<int>(std::strlen(line));
    if (n > 0 && line[0] == ':' && line[1] != ':') {
        std::memmove(line, line + 1, static_cast<size_t>(n));
        n--;
    }
    if (n > 1 && line[n - 1] == ':' && line[n - 2] != ':')
        line[--n] = 0;

    int colon = kq_zov_findsplitcolon(line);
    if (colon >= 0) {
        line[colon] = 0;
        kq_zov_compilepushmacroinstruction(line + colon + 1);
    }
    return result;
}

namespace {

template <typename Sink> bool kq_zov_loadsource(const char *name, Sink &sink)
{
    if (!name || kq_file_getsize(name) == 0)
        return false;
    kq_tzovcompilestep step;
    // The outermost load opens the compile, so that the errors it counts
    // (an include cycle) are not reset by the first pass.
    if (kq_zov_includes.depth == 0)
        kq_zov_compilebegin();
    if (!kq_zov_enterinclude(name))
        return false;
    sink.open();

    kq_filememory_install(name);
    int size = kq_file_getsize(name);
    kq_tzovsourcebytes src;
    src.load(name, size);
    int pos = 0;
    char line[kq_zov_linesize];
    char word[kq_zov_linesize];
    char field[kq_zov_linesize];
    while (src.open) {
        // The lines up to the next import or include (or the end), appended
        // as one block instead of one growth per line.
        int from = pos;
        int count = 0;
        bool isimport = false;
        bool isinclude = false;
        bool ended = false;
        for (;;) {
            // The extent of the next line, found without building it: the
            // bytes up to a line feed, at most 511 of them.
            int span = size - pos < kq_zov_linemax ? size - pos : kq_zov_linemax;
            if (pos >= 0 && span > 0 && pos + span <= src.got) {
                const char *at = src.bytes + pos;
                const void *feed = std::memchr(at, '\n', static_cast<size_t>(span));
                int length = feed != nullptr ? static_cast<int>(static_cast<const char *>(feed) - at) : span;
                // Both words hold an "i": a line without one is neither.
                if (std::memchr(at, 'i', static_cast<size_t>(length)) == nullptr &&
                    std::memchr(at, 'I', static_cast<size_t>(length)) == nullptr) {
                    pos += feed != nullptr ? length + 1 : length;
                    count++;
                    continue;
                }
            }
            if (kq_zov_rawbufferline(src, size, line, &pos) != 0) {
                ended = true;
                break;
            }
            count++;
            if (std::strpbrk(line, "iI") == nullptr)
                continue;
            kq_zov_getfield(word, line, 0);
            isimport = kq_str_cmpcase(word, "import") == 0;
            isinclude = kq_str_cmpcase(word, "include") == 0;
            if (isimport || isinclude)
                break;
        }
        if (count > 0) {
            // No line is longer than the bytes it was cut from.
            sink.reserve(count, pos - from);
            int at = from;
            for (int k = 0; k < count; k++)
                sink.putfrom(src, size, &at, line);
        }
        if (ended)
            break;
        src.release();
        kq_zov_getfield(field, line, 1);
        if (isimport)
            kq_zov_loadimport(field);
        else
            kq_zov_loadinclude(field, sink);
        src.load(name, size);
    }
    src.release();
    kq_filememory_uninstall(name);
    kq_zov_includes.depth--;
    return true;
}

} // namespace

kq_twbtexteditor *kq_zov_loadzov(const char *name, kq_twbtexteditor *doc)
{
    kq_tzovdocumentsink sink{doc};
    return kq_zov_loadsource(name, sink) ? sink.doc : nullptr;
}

int kq_zov_compileloadsource(const char *name)
{
    kq_zov_lines.release();
    return kq_zov_loadsource(name, kq_zov_lines) ? 1 : 0;
}

int kq_zov_compilehassource()
{
    return ptr_tzovcontainer.compile.document != nullptr || kq_zov_lines.loaded ? 1 : 0;
}

int kq_zov_compilesourcenbline(kq_twbtexteditor *doc)
{
    return doc != nullptr ? kq_winbox_texteditorgetnbline(doc) : kq_zov_lines.nbline;
}

void kq_zov_compilefreesource()
{
    kq_zov_lines.release();
}
