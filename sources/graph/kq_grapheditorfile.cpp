// Graph documents on file: the GRPH chunk, ".grp" files, the editor's file
// commands and the HTML page of the events.
#include <cstring>
#include <string>

#include "kq_array.h"
#include "kq_bitmap.h"
#include "kq_consolprint.h"
#include "kq_field.h"
#include "kq_fieldchunck.h"
#include "kq_file.h"
#include "kq_filechunck.h"
#include "kq_grapheditor.h"
#include "kq_mem.h"
#include "kq_objectchunck.h"
#include "kq_path.h"
#include "kq_str.h"
#include "kq_sys.h"
#include "kq_texteditor.h"
#include "kq_version.h"
#include "kq_winboxfileselect.h"
#include "kq_world3d.h"
#include "kq_xarray.h"

namespace {

constexpr char kq_grapheditor_notfound[] = "kq_grapheditor_loadchunck() error: [GRPH] not found!";
constexpr char kq_grapheditor_newer[] = "kq_grapheditor_loadchunck() warning: newer version found.";
constexpr char kq_grapheditor_damagedcount[] = "kq_grapheditor_loadchunck() warning: damaged count.";
constexpr char kq_grapheditor_extension[] = "grp";
// Every element of a list takes at least one child header.
constexpr int kq_grapheditor_leastelement = kq_filechunck_headersize;

void report(const char *text)
{
    kq_winbox_printcolorconsol(text, kq_bitmap_pixelconvert24to16(128, 0, 0));
}

void writeints(int file, const char *tag, const int32_t *values, int n)
{
    kq_objectchunck_writechildints(file, tag, values, n);
}

void writeint(int file, const char *tag, int32_t value)
{
    writeints(file, tag, &value, 1);
}

void writestring(int file, const char *tag, const char *text)
{
    kq_objectchunck_writechildstring(file, tag, text);
}

// The colour's four values and the bitmap index go into one child of five ints; the readers of
// BACK and SHAD split them in the same order.
void writecolorbitmap(int file, const char *tag, const int32_t *color, int32_t bitmap)
{
    int32_t v[5] = {color[0], color[1], color[2], color[3], bitmap};
    writeints(file, tag, v, 5);
}

kq_tgrapheditorevent *eventat(kq_tgrapheditor *g, int i)
{
    return static_cast<kq_tgrapheditorevent *>(kq_xarray_getcell(g->events, i, 0));
}

// ---- reading ----

struct reader {
    // The reader works on the chunk currently open in the file. A successful open() makes the
    // child the current chunk, and it must be closed before the next sibling is looked for,
    // because offsets count from the start of the open chunk's payload.
    int file;
    int size;
    // Storage form of names and types, set once VERS has been read.
    int stringform;
    // Event names have a form of their own, since it differs from the others in files of the raw
    // form.
    int eventnameform;
    // Nesting level of this document, handed on to the field loader, as a field can itself hold a
    // graph document.
    int depth;

    // The first child of the tag from offset in the open chunk, opened;
    // the offset past it in *next.
    bool open(const char *tag, int offset, int *next) const
    {
        // Must be asked before the open, after which the current chunk is the child.
        int parentstart = kq_filechunck_getcurrentstart(file);
        if (kq_filechunck_openread(file, size, tag, offset) < 0)
            return false;
        // The child's end relative to the parent's payload: a parent starting at 100 and a child
        // ending at 160 give 60 less one header.
        if (next != nullptr)
            *next = kq_filechunck_getcurrentend(file) - parentstart - kq_filechunck_headersize;
        return true;
    }

    int payload() const
    {
        int n = kq_filechunck_getcurrentend(file) - kq_filechunck_getcurrentstart(file) - kq_filechunck_headersize;
        // A chunk whose bounds leave less than a header reads as empty instead of giving a
        // negative length.
        return n > 0 ? n : 0;
    }

    // Up to n ints of the child into values, the running offset moved
    // past it; absent, nothing changes.
    void ints(const char *tag, int *offset, int32_t *values, int n) const
    {
        int next = 0;
        // With the child absent the offset stays, so the next tag is looked for from the same
        // place and the caller's preset values stand.
        if (!open(tag, *offset, &next))
            return;
        kq_objectchunck_readints(file, values, n);
        kq_filechunck_close(file);
        *offset = next;
    }

    void string(const char *tag, int *offset, char *buffer, int form) const
    {
        int next = 0;
        if (!open(tag, *offset, &next))
            return;
        kq_objectchunck_readstring(file, form, buffer);
        kq_filechunck_close(file);
        *offset = next;
    }

    // The FIEL child: found and skipped first, then read by the field
    // loader from the same offset.
    kq_tfield *field(int *offset) const
    {
        int next = 0;
        if (!open("FIEL", *offset, &next))
            return nullptr;
        // An empty FIEL stands for no field. The offset moves past it all the same, or the next
        // element would take it for its own.
        bool empty = payload() == 0;
        kq_filechunck_close(file);
        // The loader opens the chunk again by itself, so it needs the old offset; that is moved on
        // only afterwards.
        kq_tfield *f = empty ? nullptr : kq_field_loadchunckdepth(file, size, *offset, depth);
        *offset = next;
        return f;
    }

    // The count of the open list chunk; one its payload cannot hold is
    // refused with a warning and reads as 0.
    int count() const
    {
        int32_t n = 0;
        // The count is the first int of the list's payload, so this has to run while the list
        // chunk is the current one.
        kq_objectchunck_readints(file, &n, 1);
        if (n <= 0)
            return 0;
        // The 4 bytes of the count are taken off before comparing, and the product is made in 64
        // bits so that a huge count cannot wrap. A payload of 4 bytes and three headers allows a
        // count of 3 and refuses 4.
        if (int64_t(n) * kq_grapheditor_leastelement > payload() - 4) {
            report(kq_grapheditor_damagedcount);
            return 0;
        }
        return n;
    }
};

// The cleared cells of the open list chunk's count (none for 0 or a count
// it cannot hold); the count in *n.
template <typename T> T *readtable(const reader &r, int32_t *n)
{
    int count = r.count();
    void *cells = nullptr;
    *n = 0;
    if (count > 0)
        kq_array_createdebug(n, &cells, static_cast<int>(sizeof(T)), count, __FILE__, __LINE__);
    // Count and table have to agree: loops over the list run on the stored count, so a failed
    // allocation must leave 0.
    if (cells == nullptr)
        *n = 0;
    return static_cast<T *>(cells);
}

void readrefs(const reader &r, kq_tgrapheditor *g)
{
    // Without the chunk the cleared document keeps its null table and count of 0.
    if (!r.open("REFR", 0, nullptr))
        return;
    g->refs = readtable<kq_tgrapheditorref>(r, &g->nbref);
    // Offsets start at 4 to pass the list's count.
    int offset = 4;
    for (int i = 0; i < g->nbref; i++) {
        kq_tgrapheditorref &e = g->refs[i];
        // The children of successive elements lie in one flat row with nothing between the
        // elements. The one running offset assigns them, so they must be read in the order
        // kq_grapheditor_savechunck writes them.
        r.string("TYPE", &offset, e.type, r.stringform);
        r.ints("COLO", &offset, e.color, 4);
        r.ints("BITM", &offset, &e.bitmap, 1);
        e.field = r.field(&offset);
    }
    kq_filechunck_close(r.file);
}

void readlinks(const reader &r, kq_tgrapheditornode &node)
{
    // Expects the node's LINK chunk already opened by readnodes, which also closes it; the offset
    // here counts inside LINK and is separate from the node list's.
    node.link = readtable<kq_tgrapheditorlink>(r, &node.nblink);
    int offset = 4;
    for (int k = 0; k < node.nblink; k++) {
        kq_tgrapheditorlink &l = node.link[k];
        r.string("NAME", &offset, l.name, r.stringform);
        r.string("TYPE", &offset, l.type, r.stringform);
        r.ints("COLO", &offset, l.color, 4);
        l.field = r.field(&offset);
        // The target is a plain node index, stored without a check; kq_grapheditordisplay looks it
        // up and skips one that gives no node.
        r.ints("TARG", &offset, &l.target, 1);
    }
}

void readnodes(const reader &r, kq_tgrapheditor *g)
{
    if (!r.open("NODE", 0, nullptr))
        return;
    g->nodes = readtable<kq_tgrapheditornode>(r, &g->nbnode);
    int offset = 4;
    for (int i = 0; i < g->nbnode; i++) {
        kq_tgrapheditornode &e = g->nodes[i];
        r.string("NAME", &offset, e.name, r.stringform);
        r.string("TYPE", &offset, e.type, r.stringform);
        r.ints("POSI", &offset, e.pos, 2);
        r.ints("COLO", &offset, e.color, 4);
        r.ints("BITM", &offset, &e.bitmap, 1);
        e.field = r.field(&offset);
        int next = 0;
        if (r.open("LINK", offset, &next)) {
            readlinks(r, e);
            kq_filechunck_close(r.file);
            // Steps over the whole LINK chunk, so the next NAME found is the next node's and not a
            // link's.
            offset = next;
        }
    }
    kq_filechunck_close(r.file);
}

void readbitmaps(const reader &r, kq_tgrapheditor *g)
{
    if (!r.open("BITM", 0, nullptr))
        return;
    int n = r.count();
    void *cells = nullptr;
    // Unlike readtable, the array is created for a count of 0 as well.
    kq_array_createdebug(&g->nbbitmap, &cells, static_cast<int>(sizeof(kq_tbitmap *)), n, __FILE__, __LINE__);
    g->bitmaps = static_cast<kq_tbitmap **>(cells);
    if (g->bitmaps == nullptr)
        g->nbbitmap = 0;
    int offset = 4;
    for (int i = 0; i < g->nbbitmap; i++) {
        int next = 0;
        if (!r.open("BVLD", offset, &next))
            continue;
        // The writer leaves an empty BVLD for an empty cell. It becomes a null cell here, so the
        // bitmap indices held by nodes, events and references still point at the same pictures.
        bool empty = r.payload() == 0;
        kq_filechunck_close(r.file);
        kq_tbitmap *b = empty ? nullptr : kq_bitmap_loadchunck(r.file, r.size, offset);
        // Level 0 is raw pixels: bitmaps are kept unpacked in memory and packed again on saving.
        if (b != nullptr)
            kq_bitmap_crunch(b, 0);
        g->bitmaps[i] = b;
        offset = next;
    }
    kq_filechunck_close(r.file);
}

void readevents(const reader &r, kq_tgrapheditor *g)
{
    // Made before looking for the chunk, so a document without EVEN still has an array to insert
    // into.
    g->events = kq_xarray_newarray(static_cast<int>(sizeof(kq_tgrapheditorevent)));
    if (!r.open("EVEN", 0, nullptr))
        return;
    int n = r.count();
    if (n > 0 && g->events != nullptr)
        kq_xarray_insertblockdebug(g->events, 0, n, __FILE__, __LINE__);
    int offset = 4;
    // The loop runs on the array's own count rather than on n, so it touches just the cells that
    // were really inserted.
    for (int i = 0; i < kq_grapheditor_getnbevent(g); i++) {
        kq_tgrapheditorevent &e = *eventat(g, i);
        r.string("NAME", &offset, e.name, r.eventnameform);
        // One child holds x, y, width and height; the zeros stand when it is absent.
        int32_t psiz[4] = {0, 0, 0, 0};
        r.ints("PSIZ", &offset, psiz, 4);
        e.pos[0] = psiz[0];
        e.pos[1] = psiz[1];
        e.size[0] = psiz[2];
        e.size[1] = psiz[3];
        // Four colour values, then the bitmap index, as writecolorbitmap packs them.
        int32_t shad[5] = {0, 0, 0, 0, 0};
        r.ints("SHAD", &offset, shad, 5);
        std::memcpy(e.color, shad, sizeof e.color);
        e.bitmap = shad[4];
        e.field = r.field(&offset);
    }
    kq_filechunck_close(r.file);
}

void readpaths(const reader &r, kq_tgrapheditor *g)
{
    if (!r.open("PATH", 0, nullptr))
        return;
    int n = r.count();
    // Unlike the events, the array is made only for a count above 0, so paths stays null in a
    // document that has none.
    if (n > 0) {
        g->paths = kq_xarray_newarray(static_cast<int>(sizeof(kq_tpath *)));
        if (g->paths != nullptr)
            kq_xarray_insertblockdebug(g->paths, 0, n, __FILE__, __LINE__);
    }
    int offset = 4;
    for (int i = 0; i < kq_grapheditor_getnbpath(g); i++) {
        int next = 0;
        if (!r.open("PT3D", offset, &next))
            continue;
        // An empty PT3D keeps its place as a null cell, so the paths after it keep their indices;
        // users of the list must expect null.
        bool empty = r.payload() == 0;
        kq_filechunck_close(r.file);
        if (!empty)
            kq_xarray_setcellvoid(g->paths, i, 0, kq_path_loadchunck(r.file, r.size, offset));
        offset = next;
    }
    kq_filechunck_close(r.file);
}

} // namespace

// Writes the document as nested chunks. Inside a list the order of the children is fixed, because
// the readers walk it with one offset; the chunks directly under GRPH may change places, as the
// loader looks for each from the start.
int kq_grapheditor_savechunck(kq_tgrapheditor *graph, int file)
{
    kq_filechunck_openwrite(file, "GRPH");
    // No document gives an empty GRPH; the loader finds no VERS in it and answers null.
    if (graph == nullptr)
        return kq_filechunck_close(file);
    kq_tgrapheditor *g = graph;
    writeint(file, "VERS", kq_tolvenar_getversion());
    writestring(file, "NAME", g->name);
    kq_field_savechunck(g->field, file);
    writeint(file, "FLAG", g->flags);
    writecolorbitmap(file, "BACK", g->backgroundcolor, g->backgroundbitmap);
    kq_world3d_savechunck(g->world3d, file, nullptr);
    kq_filechunck_openwrite(file, "REFR");
    // Each list begins with its count in 4 bytes, which is why the readers' offsets start at 4.
    kq_filechunck_writeint32(file, g->nbref);
    for (int i = 0; i < g->nbref; i++) {
        const kq_tgrapheditorref &e = g->refs[i];
        writestring(file, "TYPE", e.type);
        writeints(file, "COLO", e.color, 4);
        writeint(file, "BITM", e.bitmap);
        // Called whether or not there is a field; the reader goes by one FIEL an element and takes
        // an empty one as none.
        kq_field_savechunck(e.field, file);
    }
    kq_filechunck_close(file);
    kq_filechunck_openwrite(file, "NODE");
    kq_filechunck_writeint32(file, g->nbnode);
    for (int i = 0; i < g->nbnode; i++) {
        const kq_tgrapheditornode &e = g->nodes[i];
        writestring(file, "NAME", e.name);
        writestring(file, "TYPE", e.type);
        writeints(file, "POSI", e.pos, 2);
        writeints(file, "COLO", e.color, 4);
        writeint(file, "BITM", e.bitmap);
        kq_field_savechunck(e.field, file);
        // The links form a list inside the node's row of children, with a count of their own, and
        // come last in the node.
        kq_filechunck_openwrite(file, "LINK");
        kq_filechunck_writeint32(file, e.nblink);
        for (int k = 0; k < e.nblink; k++) {
            const kq_tgrapheditorlink &l = e.link[k];
            writestring(file, "NAME", l.name);
            writestring(file, "TYPE", l.type);
            writeints(file, "COLO", l.color, 4);
            kq_field_savechunck(l.field, file);
            writeint(file, "TARG", l.target);
        }
        kq_filechunck_close(file);
    }
    kq_filechunck_close(file);
    kq_filechunck_openwrite(file, "BITM");
    kq_filechunck_writeint32(file, g->nbbitmap);
    for (int i = 0; i < g->nbbitmap; i++) {
        kq_tbitmap *b = g->bitmaps[i];
        // An empty cell keeps its place for the reader.
        if (b == nullptr) {
            kq_filechunck_openwrite(file, "BVLD");
            kq_filechunck_close(file);
            continue;
        }
        // Raw pixels are packed at the settings' level and stay packed.
        if (kq_bitmap_getcrunch(b) == 0)
            kq_bitmap_crunch(b, kq_sys_getpack());
        kq_bitmap_savechunck(b, file);
    }
    kq_filechunck_close(file);
    kq_filechunck_openwrite(file, "EVEN");
    kq_filechunck_writeint32(file, kq_grapheditor_getnbevent(g));
    for (int i = 0; i < kq_grapheditor_getnbevent(g); i++) {
        const kq_tgrapheditorevent &e = *eventat(g, i);
        writestring(file, "NAME", e.name);
        int32_t psiz[4] = {e.pos[0], e.pos[1], e.size[0], e.size[1]};
        writeints(file, "PSIZ", psiz, 4);
        writecolorbitmap(file, "SHAD", e.color, e.bitmap);
        kq_field_savechunck(e.field, file);
    }
    kq_filechunck_close(file);
    kq_filechunck_openwrite(file, "PATH");
    kq_filechunck_writeint32(file, kq_grapheditor_getnbpath(g));
    for (int i = 0; i < kq_grapheditor_getnbpath(g); i++) {
        kq_tpath *p = kq_grapheditor_getindexedpath(g, i);
        if (p != nullptr) {
            kq_path_savechunck(p, file);
            continue;
        }
        // An empty chunk stands in for a path that is null, so that the count and the later
        // indices stay true on reading.
        kq_filechunck_openwrite(file, "PT3D");
        kq_filechunck_close(file);
    }
    kq_filechunck_close(file);
    return kq_filechunck_close(file);
}

kq_tgrapheditor *kq_grapheditor_loadchunckdepth(int file, int size, int offset, int depth)
{
    // Documents can sit in fields of documents, so a file could nest them without end; past the
    // limit the inner one reads as null.
    if (depth > kq_field_maxdepth)
        return nullptr;
    // The string forms are provisional: VERS holds an int and is read before the first string, and
    // the forms are set from it below.
    reader r{file, size, kq_objectchunck_formraw, kq_objectchunck_formolder, depth};
    if (!r.open("GRPH", offset, nullptr)) {
        report(kq_grapheditor_notfound);
        return nullptr;
    }
    int32_t version = 0;
    int at = 0;
    // From here on, early returns close GRPH first, so the caller finds its own chunk current
    // again.
    if (!r.open("VERS", 0, nullptr)) {
        kq_filechunck_close(file);
        return nullptr;
    }
    kq_objectchunck_readints(file, &version, 1);
    kq_filechunck_close(file);
    // A document of a newer version is refused whole, not read in part.
    if (version > kq_tolvenar_getversion()) {
        kq_filechunck_close(file);
        report(kq_grapheditor_newer);
        return nullptr;
    }
    r.stringform = kq_objectchunck_stringform(version);
    // Just the raw form is replaced, by the older one; with the other forms event names are read
    // like the rest.
    r.eventnameform = r.stringform == kq_objectchunck_formraw ? kq_objectchunck_formolder : r.stringform;
    // Cleared memory is what makes absent chunks harmless: their counts stay 0 and their pointers
    // null.
    auto *g = static_cast<kq_tgrapheditor *>(kq_mem_clearallocdebug(static_cast<int>(sizeof(kq_tgrapheditor)),
                                                                      __FILE__, __LINE__));
    if (g == nullptr) {
        kq_filechunck_close(file);
        return nullptr;
    }
    r.string("NAME", &at, g->name, r.stringform);
    // Back to 0 before the next child, so these are found in whatever order they were written.
    at = 0;
    r.ints("FLAG", &at, &g->flags, 1);
    at = 0;
    g->field = r.field(&at);
    at = 0;
    int32_t back[5] = {0, 0, 0, 0, 0};
    r.ints("BACK", &at, back, 5);
    std::memcpy(g->backgroundcolor, back, sizeof g->backgroundcolor);
    g->backgroundbitmap = back[4];
    // Opened just to see that there is a world; it is closed again because the world's loader
    // opens the chunk itself.
    if (r.open("WRLD", 0, nullptr)) {
        kq_filechunck_close(file);
        g->world3d = kq_world3d_loadchunck(file, size, 0, nullptr);
    }
    // The lists may be read in any order: nodes and events refer to bitmaps and other nodes by
    // number, not by pointer.
    readrefs(r, g);
    readnodes(r, g);
    readbitmaps(r, g);
    readevents(r, g);
    readpaths(r, g);
    kq_filechunck_close(file);
    return g;
}

kq_tgrapheditor *kq_grapheditor_loadchunck(int file, int size, int offset)
{
    return kq_grapheditor_loadchunckdepth(file, size, offset, 0);
}

int kq_grapheditor_save(kq_tgrapheditor *graph, const char *filename)
{
    char temporary[kq_file_namesize];
    int file = -1;
    // Written beside the old file, which gives way only to a whole one.
    kq_file_opensave(filename, &file, temporary);
    if (file < 0)
        return -1;
    kq_grapheditor_savechunck(graph, file);
    return kq_file_closesave(file, filename, temporary);
}

kq_tgrapheditor *kq_grapheditor_load(const char *filename)
{
    // A missing or empty file ends here; the size also bounds the search for chunks.
    int size = kq_file_getsize(filename);
    if (size <= 0)
        return nullptr;
    int file = -1;
    kq_file_open(filename, &file, 1);
    if (file < 0)
        return nullptr;
    kq_tgrapheditor *g = kq_grapheditor_loadchunck(file, size, 0);
    kq_file_close(file);
    return g;
}

namespace {

// The file selector's answer; false when cancelled.
bool askpath(const char *title, char *path)
{
    // Emptied first, because an empty path after the dialog is what tells a cancel.
    kq_str_clear(path);
    kq_winbox_fileselect(title, kq_grapheditor_extension, path, -1, -1);
    return kq_str_cmpcase(path, "") != 0;
}

void saveas(kq_tgrapheditor *graph, int crunch)
{
    if (graph == nullptr)
        return;
    char path[kq_grapheditor_namesize];
    if (!askpath("Save graph", path))
        return;
    // Packs the bitmaps in memory before the save. kq_grapheditor_savechunck packs only those
    // still raw, so the level chosen here is the one that reaches the file.
    if (crunch != 0)
        for (int i = 0; i < graph->nbbitmap; i++)
            kq_bitmap_crunch(graph->bitmaps[i], crunch);
    // The backup has to come before the save, which puts the new document in the old file's place.
    kq_file_backup(path);
    kq_grapheditor_save(graph, path);
    // Remembered, so that the next plain save goes to this file without asking.
    kq_str_copysize(ptr_tglobalgrapheditor.filename, path, kq_grapheditor_namesize);
}

} // namespace

void kq_grapheditor_editorsaveas(kq_tgrapheditor *graph)
{
    saveas(graph, 0);
}

void kq_grapheditor_editorsaveascompressed(kq_tgrapheditor *graph)
{
    saveas(graph, kq_bitmap_crunchbest);
}

void kq_grapheditor_editorsave(kq_tgrapheditor *graph)
{
    if (graph == nullptr)
        return;
    const char *name = ptr_tglobalgrapheditor.filename;
    // With no name yet, or a file of size 0 under it, the user is asked for a path as in a first
    // save.
    if (name[0] == 0 || kq_file_getsize(name) == 0) {
        kq_grapheditor_editorsaveas(graph);
        return;
    }
    kq_file_backup(name);
    kq_grapheditor_save(graph, name);
}

kq_tgrapheditor *kq_grapheditor_editorload()
{
    char path[kq_grapheditor_namesize];
    if (!askpath("Load graph", path))
        return nullptr;
    // A later plain save goes back to the file chosen here.
    kq_str_copysize(ptr_tglobalgrapheditor.filename, path, kq_grapheditor_namesize);
    return kq_grapheditor_load(path);
}

// ---- HTML page ----

namespace {

constexpr int kq_grapheditor_linemost = kq_grapheditor_namesize - 1;

// A value inside an attribute's quotes: the characters that would end it
// or open a tag are written as entities.
std::string escaped(const char *text)
{
    std::string out;
    // Null reads as an empty text. The value a"b<c comes out as a&quot;b&lt;c.
    for (const char *p = text != nullptr ? text : ""; *p != 0; p++) {
        switch (*p) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += *p;
        }
    }
    return out;
}

// One buffer of the page: cut at 511 characters; the line feed only when
// asked and when it still fits.
void put(int file, std::string text, bool linefeed)
{
    if (text.size() > static_cast<size_t>(kq_grapheditor_linemost))
        text.resize(static_cast<size_t>(kq_grapheditor_linemost));
    // The line feed counts towards the limit: a text of 510 characters gets one and becomes 511, a
    // text of 511 goes out without.
    if (linefeed && text.size() < static_cast<size_t>(kq_grapheditor_linemost))
        text += '\n';
    kq_file_write(file, text.data(), static_cast<int>(text.size()));
}

std::string hexcolor(int r, int g, int b)
{
    char hex[kq_grapheditor_namesize];
    // Red, green and blue are packed into one number: 255, 128, 0 gives 16744448, hexadecimal
    // FF8000.
    kq_str_inttohex(hex, r * 65536 + g * 256 + b);
    size_t n = std::strlen(hex);
    // Only the last six digits are colour, so longer output is cut from the front; a shorter one
    // is passed on as it is.
    return n >= 6 ? std::string(hex + n - 6) : std::string(hex);
}

// The opening tag goes out in several pieces, since put() cuts each one at its limit: the style
// first, then one piece for each field key, then the closing bracket.
void putevent(int file, kq_tgrapheditor *g, kq_tgrapheditorevent &e)
{
    put(file, "", true);
    std::string tag = "      <div id=\"" + escaped(e.name) + "\" style=\"position:absolute; left:" +
                      std::to_string(e.pos[0]) + "px; top:" + std::to_string(e.pos[1]) +
                      "px; width:" + std::to_string(e.size[0]) + "px; height:" + std::to_string(e.size[1]) + "px;";
    // An event with an alpha below 32 gets no background colour; from 32 up the colour is written
    // without its alpha.
    if (e.color[0] >= 32)
        tag += " background-color:#" + hexcolor(e.color[1], e.color[2], e.color[3]) + ";";
    // The page refers to the picture by the bitmap's name with .jpg added; the image itself is not
    // written here.
    kq_tbitmap *b = kq_grapheditor_getindexedbitmap(g, e.bitmap);
    if (b != nullptr)
        tag += " background: url('" + escaped(kq_bitmap_getname(b)) + ".jpg') no-repeat;";
    // Ends the style value but not the tag, and no line feed follows, so the field's keys can be
    // added as attributes.
    tag += "\"";
    put(file, tag, false);
    for (int k = 0; k < kq_field_getnbkey(e.field); k++)
        put(file,
            std::string(" ") + kq_field_getindexedkeyname(e.field, k) + "=\"" +
                escaped(kq_field_getindexedkeyvalue(e.field, k)) + "\"",
            false);
    put(file, ">", true);
    kq_twbtexteditor *doc = kq_field_gettexteditor(e.field);
    for (int i = 0; i < kq_winbox_texteditorgetnbline(doc); i++) {
        char *text = nullptr;
        int color = 0;
        int bitmap = 0;
        kq_winbox_texteditorgetline(doc, &text, &color, &bitmap, i);
        // Lines are written as they stand, so markup in the event's text becomes part of the page.
        put(file, std::string("        ") + (text != nullptr ? text : ""), true);
    }
    put(file, "      </div>", true);
}

} // namespace

void kq_grapheditor_savehtm(kq_tgrapheditor *graph, const char *filename)
{
    if (graph == nullptr)
        return;
    char temporary[kq_file_namesize];
    int file = -1;
    // Goes through a temporary file like kq_grapheditor_save, so the old page stays until the new
    // one is closed.
    kq_file_opensave(filename, &file, temporary);
    if (file < 0)
        return;
    static const char *const head[] = {
        "<!DOCTYPE HTML>",
        "<html>",
        "",
        "  <head>",
        "    <meta http-equiv=\"Content-Type\" content=\"text/html;charset=utf-8\" />",
        "    <title>Grapheditor to html - Generated by Tolvenar Kq</title>",
        "    <link rel=\"stylesheet\" type=\"text/css\" href=\"style.css\"/>",
        "    <meta name=\"Generator\" content=\"Tolvenar Kq\"/>",
        "  </head>",
        "",
    };
    for (const char *line : head)
        put(file, line, true);
    int a = 0, r = 0, gr = 0, b = 0;
    kq_grapheditor_getbackgroundcolor(graph, &a, &r, &gr, &b);
    put(file, "  <body style=\"background-color:#" + hexcolor(r, gr, b) + "\">", true);
    // The relative position of this block makes it the origin for the absolute left and top that
    // putevent writes.
    put(file,
        "    <div id=\"maindiv\" style=\"width:960px; position:relative; text-align:center; "
        "background-color:#ffffff; margin:auto;\">",
        true);
    for (int i = 0; i < kq_grapheditor_getnbevent(graph); i++)
        putevent(file, graph, *eventat(graph, i));
    // Closes the elements in reverse order of opening: the main block, the body, the page.
    for (const char *line : {"", "    </div>", "  </body>", "", "</html>"})
        put(file, line, true);
    kq_file_closesave(file, filename, temporary);
}
