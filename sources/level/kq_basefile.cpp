// Levels: the BASE chunk inside the world file's USER chunk, written in the
// current layout and read in every older one.
#include <cstdint>
#include <cstring>
#include <vector>

#include "kq_actor.h"
#include "kq_array.h"
#include "kq_base.h"
#include "kq_base_local.h"
#include "kq_bitmap.h"
#include "kq_consolprint.h"
#include "kq_crunch.h"
#include "kq_eventbox.h"
#include "kq_field.h"
#include "kq_fieldchunck.h"
#include "kq_file.h"
#include "kq_filechunck.h"
#include "kq_light.h"
#include "kq_mem.h"
#include "kq_objectchunck.h"
#include "kq_model.h"
#include "kq_path.h"
#include "kq_scratchbuffer.h"
#include "kq_pathfind.h"
#include "kq_skin.h"
#include "kq_str.h"
#include "kq_sys.h"
#include "kq_version.h"
#include "kq_world3d.h"
#include "kq_xarray.h"

using namespace kq_baselocal;

namespace {

constexpr char msgnotfound[] = "kq_base_loadchunck() error: [BASE] not found!";
constexpr char msgobsolete[] = "kq_base_loadchunck() warning: obsolete version found, resave file!";
constexpr char msgnewer[] = "kq_base_loadchunck() warning: newer version found.";
constexpr char msgnomodel[] = "kq_base_loadchunk() warning: [MDEL] not found!";
constexpr char msgnoname[] = "kq_base_loadchunk() error: [NAME] not found in [MDEL]!";
constexpr char msgnogani[] = "kq_base_loadchunk() error: [GANI] not found in [MDEL]!";
constexpr char msgbadcount[] = "kq_base_loadchunck() warning: bad count in list, list left empty!";
constexpr char msgshortlist[] = "kq_base_loadchunck() warning: fewer entries than counted in list!";
constexpr char msgbadbundle[] = "kq_base_loadchunck() warning: damaged bundle dropped!";
constexpr char msgbadpackage[] = "kq_base_loadchunck() warning: damaged script package dropped!";

const char *const progress[] = {"Loading base...",           "Loading base models...",   "Loading base actors...",
                                "Loading base lights...",    "Loading base shadows...",  "Loading base bundles...",
                                "Loading base bitmaps...",   "Loading base paths...",    "Loading base pathfinds...",
                                "Loading base eventboxes...", "Loading base Zov classes..."};
// These values index the progress texts above, so both have to keep the same order.
enum : int {
    stepbase,
    stepmodels,
    stepactors,
    steplights,
    stepshadows,
    stepbundles,
    stepbitmaps,
    steppaths,
    steppathfinds,
    stepeventboxes,
    stepzov
};

// Versions from which a layout changed.
constexpr int versionnovers = 256;
constexpr int versioninlinemodel = 5974;   // up to: models, items inline
constexpr int versionmodelflag = 5632;     // up to: bit 3 of FLAG is bit 2
constexpr int versiongani = 257;           // above: GANI required
constexpr int versionganiname = 2051;      // up to: 256-byte group names
constexpr int versioninlinelight = 6481;   // up to: lights inline
constexpr int versionlightflag = 4612;     // up to: the older light flags
constexpr int versionzlim = 6227;          // below: ZLIM for DLOD
constexpr int versionbvld = 5639;          // up to: BVLD bitmaps
constexpr int versionbundlename = 8530;    // below: older packed strings
constexpr int ganinamesize = 256;
// The render value of a shadow whose entry has no REND chunk.
constexpr int shadowrender = 2;
// A bundle with a crunch method above this, or below 0, is treated as damaged.
constexpr int bundlemethodmax = 6;
constexpr int valuebytes = 4;
// The size in bytes of the slice that actor lists are read in. 0 turns reading from memory off,
// and the actors are then read chunk by chunk from the file.
int kq_heldslice = kq_base_heldreadsize;

void warn(const char *text)
{
    kq_winbox_printcolorconsol(text, kq_winbox_warningcolor);
}

// ---- writing ----

void writetexts(int file, const char *tag, const char *first, const char *second)
{
    kq_filechunck_openwrite(file, tag);
    kq_filechunck_writepackedstring(file, first);
    kq_filechunck_writepackedstring(file, second);
    kq_filechunck_close(file);
}

// Starts a list: its chunk stays open, the count comes first and the entries follow as children.
// The caller closes it, and must write as many entries as it announced.
void openlist(int file, const char *tag, int count)
{
    kq_filechunck_openwrite(file, tag);
    kq_filechunck_writeint32(file, count);
}

// A missing array is written as an empty list with count 0, so the tag is present in either case
// and the count agrees with the loop.
template <typename T, typename W> void writelist(int file, const char *tag, int count, T **cells, W &&write)
{
    openlist(file, tag, cells != nullptr ? count : 0);
    for (int i = 0; cells != nullptr && i < count; i++)
        write(cells[i], file);
    kq_filechunck_close(file);
}

// Decides which actors go into the file. writeactors asks it once to count and again to write, so
// both passes agree.
bool goodmodel(kq_tbase *level, const kq_tactor *actor)
{
    return actor != nullptr && valid(level->nbmodel, level->model, actor->modelindex);
}

// Counts before it writes, because the count stands in front of the entries: of 5 actors with one
// lacking a valid model, the file gets the count 4 and 4 entries. Position and angle are the first
// ones, so a level saved while running keeps its starting places.
void writeactors(kq_tbase *level, int file)
{
    int count = 0;
    for (int i = 0; level->actor != nullptr && i < level->nbactor; i++)
        count += goodmodel(level, level->actor[i]) ? 1 : 0;
    openlist(file, "ACTR", count);
    for (int i = 0; level->actor != nullptr && i < level->nbactor; i++) {
        const kq_tactor *a = level->actor[i];
        if (!goodmodel(level, a))
            continue;
        // An actor has no chunk of its own: its parts lie directly in the list, one actor after
        // the other. readactor asks for them in this same order, so a change here needs the same
        // change there.
        kq_objectchunck_writechildstring(file, "NAME", a->name);
        kq_objectchunck_writechildstring(file, "CLAS", a->classname);
        kq_objectchunck_writechildints(file, "MDEL", &a->modelindex, 1);
        kq_objectchunck_writechildfloats(file, "POS_", a->firstpos, 3);
        kq_objectchunck_writechildints(file, "ANG_", a->firstang, 3);
        kq_objectchunck_writechildfloats(file, "BSIZ", a->boundingsize, 4);
        kq_field_savechunck(a->field, file);
    }
    kq_filechunck_close(file);
}

void writeshadows(kq_tbase *level, int file)
{
    openlist(file, "SHAD", level->shadow != nullptr ? level->nbshadow : 0);
    for (int i = 0; level->shadow != nullptr && i < level->nbshadow; i++) {
        const kq_tbaseshadow &s = level->shadow[i];
        kq_objectchunck_writechildstring(file, "SECT", s.sectorname);
        kq_objectchunck_writechildstring(file, "SOBJ", s.objectname);
        kq_objectchunck_writechildstring(file, "MATE", s.materialname);
        kq_objectchunck_writechildints(file, "REND", &s.render, 1);
        const float pos[3] = {s.posx, s.posy, s.posz};
        kq_objectchunck_writechildfloats(file, "SPOS", pos, 3);
        const int32_t ang[3] = {s.angx, s.angy, s.angz};
        kq_objectchunck_writechildints(file, "SANG", ang, 3);
        // Alpha comes first in COLO; readshadows takes the four values apart in the same order.
        const int32_t color[4] = {s.alpha, s.red, s.green, s.blue};
        kq_objectchunck_writechildints(file, "COLO", color, 4);
        kq_objectchunck_writechildfloats(file, "DLOD", &s.distance, 1);
    }
    kq_filechunck_close(file);
}

void writebundles(kq_tbase *level, int file)
{
    int count = kq_base_getnbbundle(level);
    openlist(file, "BUND", count);
    for (int i = 0; i < count; i++) {
        auto *b = static_cast<kq_tbasebundle *>(kq_xarray_getcell(level->bundle, i, 0));
        // Packing comes before SIZE and CRUN are written, because those two must describe the
        // bytes that go into DATA below.
        if (b->crunch != kq_crunch_typestore)
            kq_base_crunchbundle(level, i, kq_sys_getpack());
        writetexts(file, "NAME", b->name, b->type);
        kq_objectchunck_writechildints(file, "SIZE", &b->size, 1);
        const int32_t crunch[2] = {b->crunch, b->packedsize};
        kq_objectchunck_writechildints(file, "CRUN", crunch, 2);
        kq_filechunck_openwrite(file, "DATA");
        // A stored bundle has no packed size of its own, so its plain size is used; readbundle
        // makes the same choice. DATA is written even if it stays empty.
        int n = b->crunch != kq_crunch_typestore ? b->packedsize : b->size;
        if (b->data != nullptr && n > 0)
            kq_filechunck_write(file, b->data, n);
        kq_filechunck_close(file);
        kq_field_savechunck(b->field, file);
    }
    kq_filechunck_close(file);
}

void writeeventboxes(kq_tbase *level, int file)
{
    int count = kq_base_getnbeventbox(level);
    openlist(file, "EVTB", count);
    for (int i = 0; i < count; i++)
        kq_eventbox_savechunck(kq_base_getindexedeventbox(level, i), file);
    kq_filechunck_close(file);
}

// ---- reading ----

// The search position inside the innermost open chunk: it moves past each
// chunk found and stays where it was for an absent one.
struct kq_tbasecursor {
    // pos counts from the start of the open chunk's payload, so it is 4 right behind a list's
    // count.
    int file;
    int end;
    int pos;

    bool open(const char *tag)
    {
        return kq_filechunck_openread(file, end, tag, pos) >= 0;
    }
    void close()
    {
        // Closing returns the position behind the chunk, whether or not its payload was read to
        // the end. A reader that stops early therefore does not upset the next search.
        pos = kq_filechunck_close(file);
    }
    // Finds a child that a module reads itself: the search position it was
    // found from, the cursor then past it; -1 when absent.
    int child(const char *tag)
    {
        // The chunk is opened and closed only to learn where it ends. The module gets the position
        // from before and finds the chunk again by itself.
        int from = pos;
        if (!open(tag))
            return -1;
        close();
        return from;
    }
};

// Bytes not yet read in the open chunk. Counts from the file are held against it before anything
// is allocated or looped over.
int remaining(int file)
{
    return kq_objectchunck_left(file);
}

// Only as many values as the payload holds; true when the chunk was found.
bool readvalues(kq_tbasecursor &c, const char *tag, int32_t *values, int n)
{
    if (!c.open(tag))
        return false;
    // With a short or absent chunk the rest of the values keep what the caller put there, so
    // callers set their defaults before the call.
    kq_objectchunck_readints(c.file, values, n);
    c.close();
    return true;
}

bool readvalues(kq_tbasecursor &c, const char *tag, float *values, int n)
{
    if (!c.open(tag))
        return false;
    kq_objectchunck_readfloats(c.file, values, n);
    c.close();
    return true;
}

// One string of the writer's form, read only when it lies inside the open
// chunk; otherwise the destination reads empty.
void readtext(int file, int version, char *destination)
{
    kq_objectchunck_readstring(file, kq_objectchunck_stringform(version), destination);
}

// The texts of one chunk cut to size; false when the chunk is absent.
bool readtexts(kq_tbasecursor &c, int version, const char *tag, char *first, int size, char *second = nullptr)
{
    if (!c.open(tag))
        return false;
    // Texts are read at full length into this buffer and cut afterwards, because the destinations
    // are smaller. Both destinations must hold size characters.
    char text[kq_filechunck_stringsize];
    readtext(c.file, version, text);
    kq_str_copysize(first, text, size);
    if (second != nullptr) {
        readtext(c.file, version, text);
        kq_str_copysize(second, text, size);
    }
    c.close();
    return true;
}

// A property sheet (FIEL or KINF) at the cursor; an empty chunk gives none.
bool readfield(kq_tbasecursor &c, kq_tfield **field)
{
    // Taken before the search, since kq_field_loadchunck looks for the sheet itself from here. The
    // older tag KINF is tried only when there is no FIEL.
    int from = c.pos;
    if (!c.open("FIEL") && !c.open("KINF"))
        return false;
    bool empty = kq_filechunck_getpayloadsize(c.file) <= 0;
    c.close();
    if (!empty)
        *field = kq_field_loadchunck(c.file, c.end, from);
    return true;
}

// Bytes of the open list held in memory, read a slice at a time: its
// children are found and read there as the cursor's chunk opens would find
// and read them in the file. What reaches past the held bytes fails, and
// is read again with more of them held.
struct kq_tbaseheld {
    int file;
    int end;
    // All the 64-bit positions in this struct are offsets in the file. bytes[0] is the byte at
    // base, and limit is the offset behind the last one held.
    int64_t liststart;
    int64_t listend;
    uint8_t *bytes = nullptr; // the file from base on
    int64_t capacity = 0;
    int64_t base = 0;
    int64_t limit = 0;
    // Held up to the list's end and the header after it, or to the file's
    // end: no search reaches past the held bytes.
    bool complete = false;
    // Counts as the file cursor's pos does, from the start of the list's payload, so readactor can
    // copy it from one to the other.
    int pos = 0;
    // Set once a search or child runs past the held bytes, and it stays set until readactor clears
    // it for the next try. What was read up to then must be thrown away.
    bool failed = false;
    int64_t start = 0; // the open child
    int64_t stop = 0;

    // Frees the slice buffer, so the struct must not be copied: two copies would free the same
    // bytes.
    ~kq_tbaseheld()
    {
        kq_mem_dealloc(bytes);
    }
    // Holds size bytes from the file position at on (fewer at the list's
    // end), keeping those already held; false when they cannot be held.
    bool hold(int64_t at, int64_t size)
    {
        // One header more than the list is held, so that a search can see what follows the last
        // child.
        int64_t last = listend + kq_filechunck_headersize;
        if (size > last - at)
            size = last - at;
        if (size <= 0 || at < liststart)
            return false;
        // Example: with bytes 0 to 1500 held, a call for 4096 bytes from 1000 on keeps 500, moves
        // them to the front and reads the other 3596 from offset 1500.
        int64_t keep = at >= base && at < limit ? limit - at : 0;
        if (size > capacity) {
            auto *more = static_cast<uint8_t *>(kq_mem_alloc(static_cast<unsigned>(size)));
            // The old buffer is let go only after the new one exists and has the kept bytes, so a
            // failed allocation leaves the held state as it was.
            if (more == nullptr)
                return false;
            if (keep > 0)
                std::memcpy(more, bytes + (at - base), static_cast<size_t>(keep));
            kq_mem_dealloc(bytes);
            bytes = more;
            capacity = size;
        } else if (keep > 0) {
            // Old and new place can overlap within one buffer, which memmove allows and memcpy
            // does not.
            std::memmove(bytes, bytes + (at - base), static_cast<size_t>(keep));
        }
        base = at;
        // Seeks each time and does not rely on the file's position, which a sheet read through the
        // chunk opens may have moved.
        kq_file_seek(file, static_cast<int>(at + keep), 0);
        int want = static_cast<int>(size - keep);
        int got = want > 0 ? kq_file_read(file, bytes + keep, want) : 0;
        limit = at + keep + (got > 0 ? got : 0);
        // Fewer bytes than asked for means the end of the file. From then on a child that is not
        // found is really absent and not just out of reach.
        complete = got < want || limit >= last;
        return true;
    }
    // A child found is held whole, or the read fails.
    bool open(const char *tag)
    {
        // A search that ran out of bytes, or a child reaching beyond limit, counts as a failure
        // only because more bytes could settle it. With complete set, an unfinished search means
        // the tag is absent.
        int r = kq_filechunck_findheld(bytes, base, limit, liststart, listend, end, tag, pos, &start, &stop);
        failed = failed || (r < 0 && !complete) || (r == 1 && stop > limit);
        return r == 1 && !failed;
    }
    void close()
    {
        // Turns the file offset behind the child back into a position in the list's payload: a
        // child ending 40 bytes into the payload gives pos 40.
        int64_t next = stop - liststart - kq_filechunck_headersize;
        pos = next > 0 ? static_cast<int>(next) : 0;
    }
    // Valid only for offsets from base to limit. open ensures this for the whole child it has
    // found.
    const uint8_t *at(int64_t p) const
    {
        return bytes + (p - base);
    }
};

// The template readactor asks this of both cursors. The file cursor can reach the whole file, so
// it has nothing to give up on.
bool gaveup(const kq_tbasecursor &)
{
    return false;
}

bool gaveup(const kq_tbaseheld &c)
{
    return c.failed;
}

// kq_objectchunck_readstring of the packed form from p inside the open
// child into a kq_filechunck_stringsize buffer; where the next text starts.
int64_t readtext(kq_tbaseheld &c, int64_t p, char *destination)
{
    // Empty from the start, so each early return below leaves a valid string.
    destination[0] = 0;
    int64_t left = c.stop - p > 0 ? c.stop - p : 0;
    // A text starts with 6 bytes: 2 for the unpacked length, low byte first, and 4 for the packed
    // size. The packed bytes follow.
    if (left < 6)
        return p;
    int length = c.at(p)[0] | (c.at(p)[1] << 8);
    int32_t packed = 0;
    std::memcpy(&packed, c.at(p + 2), sizeof packed);
    // A packed size that does not fit in the child leaves the text empty and the position
    // unchanged.
    if (packed < 0 || 6 + int64_t(packed) > left)
        return p;
    auto *src = const_cast<uint8_t *>(c.at(p + 6));
    // Short texts are unpacked in place and closed behind their last character. With length 5 and
    // 7 packed bytes the 0 goes to index 5 and the next text starts 13 bytes further on.
    if (length <= kq_filechunck_stringsize) {
        auto *dst = reinterpret_cast<uint8_t *>(destination);
        kq_crunch_unpackbounded(&src, src + packed, &dst, length, kq_crunch_typemultiple);
        destination[length < kq_filechunck_stringsize - 1 ? length : kq_filechunck_stringsize - 1] = 0;
    } else {
        // The length has 16 bits and can be up to 65535, more than the destination holds. Such a
        // text is unpacked aside and only its beginning is copied. Without scratch memory it stays
        // empty, but the position still moves past it.
        auto *whole = static_cast<uint8_t *>(kq_scratchbuffer_alloc(length));
        uint8_t *dst = whole;
        if (whole != nullptr) {
            kq_crunch_unpackbounded(&src, src + packed, &dst, length, kq_crunch_typemultiple);
            std::memcpy(destination, whole, kq_filechunck_stringsize - 1);
        }
        kq_scratchbuffer_dealloc(whole);
    }
    destination[kq_filechunck_stringsize - 1] = 0;
    return p + 6 + packed;
}

// The version is not used here, because readactors chooses held reading only for files whose
// strings have the packed form.
bool readtexts(kq_tbaseheld &c, int, const char *tag, char *first, int size, char *second = nullptr)
{
    if (!c.open(tag))
        return false;
    char text[kq_filechunck_stringsize];
    int64_t p = readtext(c, c.start + kq_filechunck_headersize, text);
    kq_str_copysize(first, text, size);
    if (second != nullptr) {
        readtext(c, p, text);
        kq_str_copysize(second, text, size);
    }
    c.close();
    return true;
}

template <typename T> bool readvalues(kq_tbaseheld &c, const char *tag, T *values, int n)
{
    if (!c.open(tag))
        return false;
    int64_t p = c.start + kq_filechunck_headersize;
    // Whole values only: a payload of 10 bytes gives 2, and the values after them keep their
    // defaults. memcpy is used because the held bytes need not be aligned.
    int64_t fit = (c.stop - p) / valuebytes;
    for (int i = 0; i < n && i < fit; i++)
        std::memcpy(&values[i], c.at(p + int64_t(i) * valuebytes), valuebytes);
    c.close();
    return true;
}

// A sheet read from the held bytes; one they cannot give is read by the
// chunk opens.
bool readfield(kq_tbaseheld &c, kq_tfield **field)
{
    int from = c.pos;
    // After a failed search for FIEL the older tag is not tried, since FIEL may still lie in the
    // bytes not yet held.
    if (!c.open("FIEL") && (c.failed || !c.open("KINF")))
        return false;
    int64_t start = c.start;
    int64_t stop = c.stop;
    c.close();
    // An empty sheet is passed over but still counts as found. from is the position before the
    // search, where the chunk opens must begin if the held bytes cannot give the sheet.
    if (stop - start - kq_filechunck_headersize > 0 &&
        !kq_field_loadheld(c.bytes, c.base, c.limit, c.end, start, stop, field))
        *field = kq_field_loadchunck(c.file, c.end, from);
    return true;
}

// The open list's count when its payload can hold that many chunks after
// it; else a warning and 0. The cursor starts behind the count.
int readcount(int file, int end, kq_tbasecursor *c)
{
    // Stays 0 when the payload is too short for a count, which then reads as an empty list.
    int32_t count = 0;
    int payload = kq_filechunck_getpayloadsize(file);
    if (payload >= valuebytes)
        kq_filechunck_readint32(file, &count);
    *c = {file, end, valuebytes};
    // Each entry needs at least one chunk header, so the payload limits the count. This keeps a
    // damaged count from driving large loops or reservations; the 64-bit product cannot overflow.
    // The list remains open after a bad count, and the caller closes it as usual.
    if (count < 0 || int64_t(count) * kq_filechunck_headersize > int64_t(payload) - valuebytes) {
        warn(msgbadcount);
        return 0;
    }
    return count;
}

// Reads the lists of one open BASE chunk into the level. Each list is searched from the start of
// the BASE payload, so their order in the file does not matter. A list that is opened must be
// closed before the next is looked for.
struct kq_tbasereader {
    kq_tbase *level;
    int file;
    int end;
    int version;
    // The actors read from a list, added to the level in one block: its
    // array grows once, not once for each actor.
    std::vector<kq_tactor *> pending{};

    void addpending()
    {
        // The pending actors belong to the reader until they are in the level's array. If the
        // array cannot grow they are freed here, and the level keeps the actors it already had.
        int n = static_cast<int>(pending.size());
        auto **cells = n > 0 ? static_cast<kq_tactor **>(kq_array_insertblocknzdebug(
                                   &level->nbactor, asarray(&level->actor), sizeof(kq_tactor *), level->nbactor, n,
                                   source, __LINE__))
                             : nullptr;
        for (int i = 0; i < n; i++)
            if (cells != nullptr)
                cells[i] = pending[static_cast<size_t>(i)];
            else
                kq_actor_free(pending[static_cast<size_t>(i)]);
        // Emptied because readactors uses it a second time for the older ITEM list.
        pending.clear();
    }

    // Opens a list of the BASE payload, else the older tags in order; its
    // count and the cursor behind it, or -1 when absent.
    int openlist(kq_tbasecursor *c, const char *tag, const char *older = nullptr, const char *oldest = nullptr)
    {
        // The first tag found wins. On -1 nothing has been opened, while a count of 0 still leaves
        // a list to close.
        const char *tags[] = {tag, older, oldest};
        for (const char *t : tags)
            if (t != nullptr && kq_filechunck_openread(file, end, t, 0) >= 0)
                return readcount(file, end, c);
        return -1;
    }

    // Module-read children of a list; read(from) gives false when refused.
    template <typename R> void readchildren(const char *list, const char *tag, const char *missing, R &&read)
    {
        kq_tbasecursor c{};
        int count = openlist(&c, list);
        if (count < 0) {
            if (missing != nullptr)
                warn(missing);
            return;
        }
        // The cursor is already past the child when read is called, so a refused child costs only
        // itself and the result of read is not needed. A missing child ends the list.
        for (int i = 0; i < count; i++) {
            int from = c.child(tag);
            if (from < 0) {
                warn(missing != nullptr ? missing : msgshortlist);
                break;
            }
            read(from);
        }
        kq_filechunck_close(file);
    }

    // The open list and BASE are closed for the world reader.
    int hardstop(const char *text, int opened)
    {
        // opened is the number of chunks open at the caller: 2 inside the model list, which are
        // the list and BASE. Callers must return at once and close nothing themselves.
        for (int i = 0; i < opened; i++)
            kq_filechunck_close(file);
        warn(text);
        kq_consolprint_show(-1, -1);
        return -1;
    }

    // Ok, or -1 after a hard error.
    int readmodels();
    int readinlinemodel(kq_tbasecursor &c, kq_tmodel *model);
    void readactors();
    template <typename C> bool readactor(C &c, bool bounded, int namesversion);
    bool readactor(kq_tbasecursor &c, kq_tbaseheld *held, bool bounded, int namesversion);
    void readlights();
    void readshadows();
    void readbundles();
    bool readbundle(kq_tbasecursor &c);
    void readbitmaps();
    void readeventboxes();
    void readpackage();
};

int kq_tbasereader::readmodels()
{
    // Newer files leave each model to the model module. In older ones the parts of a model lie
    // directly in the list and are taken apart by readinlinemodel.
    if (version > versioninlinemodel) {
        readchildren("MDEL", "MDEL", msgnomodel,
                     [&](int from) { return kq_model_loadchunck(level, file, end, from) != nullptr; });
        return 0;
    }
    kq_tbasecursor c{};
    int count = openlist(&c, "MDEL");
    if (count < 0) {
        warn(msgnomodel);
        return 0;
    }
    for (int i = 0; i < count; i++) {
        kq_tmodel *model = kq_model_new();
        // The model joins the level before it is read, so after a hard error it already belongs to
        // the level and needs no cleanup here.
        if (model == nullptr || append(&level->nbmodel, &level->model, model) < 0) {
            kq_model_free(model, level->world);
            break;
        }
        // Returns without closing, because hardstop has closed both the list and BASE.
        if (readinlinemodel(c, model) < 0)
            return -1;
    }
    kq_filechunck_close(file);
    return 0;
}

int kq_tbasereader::readinlinemodel(kq_tbasecursor &c, kq_tmodel *model)
{
    if (!readtexts(c, version, "NAME", model->name, kq_model_namesize))
        return hardstop(msgnoname, 2);
    // FLAG holds the light type in bit 0 and the model's flags above it. Example up to version
    // 5632: 0x9 has 0x8 turned into 0x4, giving 0x5, so the light type is 1 and the flags are 0x5
    // >> 1 = 2. Above that version it is 0x2 that becomes 0x4, so 0x3 ends as 0x5 too.
    int32_t flags = 0;
    readvalues(c, "FLAG", &flags, 1);
    auto bits = static_cast<uint32_t>(flags);
    if (version <= versionmodelflag && (bits & 0x8) != 0)
        bits = (bits & ~0x8u) | 0x4u;
    if (version > versionmodelflag && (bits & 0x2) != 0)
        bits = (bits & ~0x2u) | 0x4u;
    // Bit 0x2 has no meaning left after the conversion; in the oldest files it is dropped without
    // being carried over.
    bits &= ~0x2u;
    kq_model_setdynamiclighttype(model, static_cast<int>(bits & 1));
    model->flags = bits >> 1;
    float cylinder[2] = {0.0f, 0.0f};
    // The setter takes the two values in the reverse of their order in the file.
    if (readvalues(c, "CYLD", cylinder, 2))
        kq_model_setcolcylinder(model, cylinder[1], cylinder[0]);
    // As with sheets, the position before the search is kept, and the chunk is closed again so
    // that the skin module can open it itself.
    int from = c.pos;
    if (c.open("SKIN") || c.open("WMDL")) {
        c.close();
        model->skin = kq_skin_loadchunck(level->world, file, end, from);
    }
    if (!c.open("GANI")) {
        if (version > versiongani)
            return hardstop(msgnogani, 2);
    } else {
        int32_t groups = 0;
        kq_filechunck_readint32(file, &groups);
        // Each group takes at least its count.
        if (groups < 0 || int64_t(groups) * valuebytes > remaining(file)) {
            warn(msgbadcount);
            groups = 0;
        }
        for (int g = 0; g < groups; g++) {
            char name[kq_filechunck_stringsize] = {};
            if (version <= versionganiname) {
                if (remaining(file) < ganinamesize)
                    break;
                kq_filechunck_read(file, name, ganinamesize);
                name[ganinamesize - 1] = 0;
            } else {
                readtext(file, version, name);
            }
            int32_t n = 0;
            // The group is added only after its count has been checked against the bytes left. A
            // bad count ends the reading and keeps the groups read so far.
            if (kq_filechunck_readint32(file, &n) == 0 || n < 0 || int64_t(n) * valuebytes > remaining(file))
                break;
            auto *group = static_cast<kq_tmodelgroupanim *>(kq_array_insertcellenddebug(
                &model->nbgroupanim, asarray(&model->groupanim), sizeof(kq_tmodelgroupanim), source, __LINE__));
            if (group == nullptr)
                break;
            kq_str_copysize(group->name, name, kq_model_namesize);
            for (int k = 0; k < n; k++) {
                auto *anim = static_cast<int32_t *>(
                    kq_array_insertcellenddebug(&group->nbanim, asarray(&group->anim), sizeof(int32_t), source,
                                                __LINE__));
                if (anim == nullptr)
                    break;
                kq_filechunck_readint32(file, anim);
            }
        }
        // A break above can leave part of GANI unread; closing still puts the cursor behind the
        // chunk, where the sheet is looked for.
        c.close();
    }
    readfield(c, &model->field);
    return 0;
}

// The actor at the cursor; false when none is there, or when a held
// cursor gives up (then nothing is kept).
template <typename C> bool kq_tbasereader::readactor(C &c, bool bounded, int namesversion)
{
    kq_tactor *a = kq_actor_new();
    if (a == nullptr)
        return false;
    // found is joined with |= and not ||, so that each chunk is read even when an earlier one was
    // there. One chunk is enough for an actor; none at all means the list has ended early.
    bool found = readtexts(c, namesversion, "NAME", a->name, kq_actor_namesize);
    found |= readtexts(c, namesversion, "CLAS", a->classname, kq_actor_namesize);
    int32_t model = 0;
    found |= readvalues(c, "MDEL", &model, 1);
    float pos[3] = {0.0f, 0.0f, 0.0f};
    found |= readvalues(c, "POS_", pos, 3);
    int32_t ang[3] = {0, 0, 0};
    found |= readvalues(c, "ANG_", ang, 3);
    if (bounded)
        found |= readvalues(c, "BSIZ", a->boundingsize, 4);
    found |= readfield(c, &a->field);
    // A held cursor that ran out may have filled only part of the actor. It is freed before it
    // reaches pending, so the next try starts clean and no actor is added twice.
    if (gaveup(c) || !found) {
        kq_actor_free(a);
        return false;
    }
    pending.push_back(a);
    a->modelindex = model;
    // The setters run only for an actor that is kept, and after the chunks have been read, so
    // absent chunks give model 0, position 0 and angle 0.
    kq_actor_setmodelindex(level, a, model);
    kq_actor_setfirstpos(a, pos[0], pos[1], pos[2]);
    kq_actor_setfirstang(a, ang[0], ang[1], ang[2]);
    return true;
}

bool kq_tbasereader::readactor(kq_tbasecursor &c, kq_tbaseheld *held, bool bounded, int namesversion)
{
    // The largest slice tried is 2 to the 28th bytes, 256 MiB. An actor that needs more is read
    // through the file cursor.
    constexpr int64_t most = int64_t(1) << 28;
    // The cursor's position turned into a file offset. It stays the same for all tries at this
    // actor, since c.pos moves only after a success.
    int64_t at = held != nullptr ? held->liststart + kq_filechunck_headersize + c.pos : 0;
    // A slice is held from the actor on once less than an eighth of one is
    // left: the bytes kept are moved to its front, and a sheet larger than
    // that is read again with twice the bytes.
    bool holding = held != nullptr && (held->complete || held->limit - at >= kq_heldslice / 8 ||
                                       held->hold(at, kq_heldslice));
    // Example with a slice of 65536: a new one is held once fewer than 8192 bytes are left. If the
    // actor does not fit, it is tried again with 131072, then 262144, and so on.
    for (int64_t size = kq_heldslice; holding;) {
        held->pos = c.pos;
        held->failed = false;
        bool read = readactor(*held, bounded, namesversion);
        if (!held->failed) {
            c.pos = held->pos;
            return read;
        }
        // Nothing is kept of a failed read: again with twice the bytes.
        size *= 2;
        holding = size <= most && held->hold(at, size);
    }
    // Reached without a held list, or when no larger slice could be held. c.pos still points at
    // the actor, so the file cursor reads it from its beginning.
    return readactor(c, bounded, namesversion);
}

void kq_tbasereader::readactors()
{
    kq_tbasecursor c{};
    int count = openlist(&c, "ACTR", "CHRT", "CTUR");
    if (count >= 0) {
        // The list is read a slice at a time and its actors taken apart in
        // memory.
        kq_tbaseheld held{file, end, kq_filechunck_getcurrentstart(file), kq_filechunck_getcurrentend(file)};
        // The held text reader knows only the packed form; files with another string form go
        // through the file cursor.
        bool holding = kq_heldslice > 0 && kq_objectchunck_stringform(version) == kq_objectchunck_formpacked;
        // The count is bounded by the payload in readcount, so this reservation cannot exceed what
        // the file could contain.
        pending.reserve(static_cast<size_t>(count));
        for (int i = 0; i < count; i++)
            if (!readactor(c, holding ? &held : nullptr, true, version)) {
                warn(msgshortlist);
                break;
            }
        // Also runs after a list that ended early, so the actors read before the gap are kept.
        addpending();
        kq_filechunck_close(file);
    }
    // Up to version 5974 there is a second list of items. They become actors as well, but have no
    // BSIZ, and their names are read with the string form of version 0.
    if (version > versioninlinemodel)
        return;
    count = openlist(&c, "ITEM");
    if (count < 0)
        return;
    for (int i = 0; i < count; i++)
        if (!readactor(c, false, 0)) {
            warn(msgshortlist);
            break;
        }
    addpending();
    kq_filechunck_close(file);
}

void kq_tbasereader::readlights()
{
    if (version > versioninlinelight) {
        readchildren("LIGH", "LIGH", nullptr, [&](int from) {
            kq_tlight *light = kq_light_loadchunck(file, end, from);
            // A light the level cannot take is freed here, because nobody else holds it.
            if (light != nullptr && append(&level->nblight, &level->light, light) < 0)
                kq_light_free(light);
            return light != nullptr;
        });
        return;
    }
    kq_tbasecursor c{};
    int count = openlist(&c, "LIGH");
    if (count < 0)
        return;
    for (int i = 0; i < count; i++) {
        kq_tlight *light = kq_light_new();
        if (light == nullptr)
            break;
        bool found = readtexts(c, version, "NAME", light->name, kq_light_namesize);
        int32_t flags = 0;
        if (readvalues(c, "FLAG", &flags, 1)) {
            found = true;
            auto bits = static_cast<uint32_t>(flags);
            // Bits 2 to 4 move up by one, bit 0 stays and the others are dropped: 0x15 becomes
            // 0x28 | 0x01 = 0x29.
            if (version <= versionlightflag)
                bits = ((bits & 0x1Cu) << 1) | (bits & 1u);
            light->flags = bits;
        }
        float pos[3] = {0.0f, 0.0f, 0.0f};
        if (readvalues(c, "POS_", pos, 3)) {
            found = true;
            kq_light_setfirstpos(light, pos[0], pos[1], pos[2]);
        }
        found |= readvalues(c, "RADS", &light->radius, 1);
        // Starts from the new light's own colour, so an absent or short COLO leaves those channels
        // at their defaults.
        int32_t color[3] = {light->red, light->green, light->blue};
        found |= readvalues(c, "COLO", color, 3);
        light->red = color[0];
        light->green = color[1];
        light->blue = color[2];
        found |= readfield(c, &light->field);
        // An entry without a single known chunk means the count was too high. The light is freed
        // and the lights before it stay.
        if (!found || append(&level->nblight, &level->light, light) < 0) {
            kq_light_free(light);
            warn(msgshortlist);
            break;
        }
    }
    kq_filechunck_close(file);
}

void kq_tbasereader::readshadows()
{
    kq_tbasecursor c{};
    int count = openlist(&c, "SHAD");
    if (count < 0)
        return;
    // Only the tag of the distance differs between the versions; the value is read the same way.
    const char *distance = version < versionzlim ? "ZLIM" : "DLOD";
    for (int i = 0; i < count; i++) {
        kq_tbaseshadow s{};
        s.render = shadowrender;
        bool found = readtexts(c, version, "SECT", s.sectorname, kq_base_namesize);
        found |= readtexts(c, version, "SOBJ", s.objectname, kq_base_namesize);
        found |= readtexts(c, version, "MATE", s.materialname, kq_base_namesize);
        found |= readvalues(c, "REND", &s.render, 1);
        float pos[3] = {0.0f, 0.0f, 0.0f};
        found |= readvalues(c, "SPOS", pos, 3);
        int32_t ang[3] = {0, 0, 0};
        found |= readvalues(c, "SANG", ang, 3);
        int32_t color[4] = {0, 0, 0, 0};
        found |= readvalues(c, "COLO", color, 4);
        found |= readvalues(c, distance, &s.distance, 1);
        // The cell is created only when at least one chunk was found, so a short list leaves no
        // blank shadow at its end.
        auto *cell = found ? static_cast<kq_tbaseshadow *>(kq_array_insertcellenddebug(
                                 &level->nbshadow, asarray(&level->shadow), sizeof(kq_tbaseshadow), source, __LINE__))
                           : nullptr;
        if (cell == nullptr) {
            warn(msgshortlist);
            break;
        }
        s.posx = pos[0];
        s.posy = pos[1];
        s.posz = pos[2];
        s.angx = ang[0];
        s.angy = ang[1];
        s.angz = ang[2];
        s.alpha = color[0];
        s.red = color[1];
        s.green = color[2];
        s.blue = color[3];
        *cell = s;
    }
    kq_filechunck_close(file);
}

// False when the entry is absent; a damaged one is dropped with a warning
// and the list goes on.
bool kq_tbasereader::readbundle(kq_tbasecursor &c)
{
    // Collected in a local first: until it is copied into a cell, its data and sheet belong to
    // this function, which has to free them on failure.
    kq_tbasebundle b{};
    int names = version < versionbundlename ? kq_filechunck_versionpackedstring : version;
    bool found = readtexts(c, names, "NAME", b.name, kq_base_bundlenamesize, b.type);
    found |= readvalues(c, "SIZE", &b.size, 1);
    int32_t crunch[2] = {0, 0};
    found |= readvalues(c, "CRUN", crunch, 2);
    b.crunch = crunch[0];
    // For a stored bundle the second value of CRUN is ignored and the plain size gives the number
    // of bytes in DATA.
    b.packedsize = b.crunch != kq_crunch_typestore ? crunch[1] : b.size;
    bool good = b.size >= 0 && b.packedsize >= 0 && b.crunch >= 0 && b.crunch <= bundlemethodmax;
    if (c.open("DATA")) {
        found = true;
        // The payload must hold all the announced bytes before memory of that size is requested. A
        // bundle already found bad is not read at all, only stepped over.
        good = good && kq_filechunck_getpayloadsize(file) >= b.packedsize;
        if (good && b.packedsize > 0) {
            b.data = static_cast<uint8_t *>(
                kq_mem_allocdebug(static_cast<unsigned>(b.packedsize), source, __LINE__));
            good = b.data != nullptr && kq_filechunck_read(file, b.data, b.packedsize) == b.packedsize;
        }
        c.close();
    } else {
        // Without DATA a bundle is good only if it announces no bytes.
        good = good && b.packedsize == 0;
    }
    // The sheet is read even for a damaged bundle, so that the cursor stands at the next entry
    // when the list goes on.
    found |= readfield(c, &b.field);
    if (!found)
        return false;
    auto *cell = good ? static_cast<kq_tbasebundle *>(kq_xarray_insertcellenddebug(level->bundle, source, __LINE__))
                      : nullptr;
    // Covers both a damaged bundle and a cell that could not be added. The answer is still true,
    // as the entry was there and the next can be read.
    if (cell == nullptr) {
        if (b.data != nullptr)
            kq_mem_deallocdebug(b.data, source, __LINE__);
        if (b.field != nullptr)
            kq_field_free(b.field);
        warn(msgbadbundle);
        return true;
    }
    *cell = b;
    return true;
}

void kq_tbasereader::readbundles()
{
    kq_tbasecursor c{};
    int count = openlist(&c, "BUND");
    if (count < 0)
        return;
    if (count > 0 && level->bundle == nullptr)
        level->bundle = kq_xarray_newarraydebug(sizeof(kq_tbasebundle), source, __LINE__);
    for (int i = 0; i < count && level->bundle != nullptr; i++)
        if (!readbundle(c)) {
            warn(msgshortlist);
            break;
        }
    // If every bundle was dropped, the array goes too, and the level looks the same as one loaded
    // without bundles.
    if (level->bundle != nullptr && kq_xarray_getnbcell(level->bundle) == 0) {
        kq_xarray_freedebug(level->bundle, source, __LINE__);
        level->bundle = nullptr;
    }
    kq_filechunck_close(file);
}

void kq_tbasereader::readbitmaps()
{
    // The level frees its bitmaps through the world, which lets go only of
    // materials holding a picture.
    auto keep = [&](kq_tmaterial3d *material) {
        if (material == nullptr)
            return false;
        // The material enters the level's array before the world gets it. If either test fails, it
        // can be freed here without the world knowing of it.
        if (kq_material3d_getbitmap(material) == nullptr ||
            append(&level->nbbitmap, &level->bitmap, material) < 0) {
            kq_material3d_free(material);
            return false;
        }
        kq_world3d_insertmaterial3d(level->world, material);
        return true;
    };
    if (version > versionbvld) {
        readchildren("BITM", "MATE", nullptr,
                     [&](int from) { return keep(kq_material3d_loadchunck(file, end, from)); });
        return;
    }
    // Old files hold bare bitmaps. Each is wrapped in a new material, and from there keep treats
    // old and new files alike.
    readchildren("BITM", "BVLD", nullptr, [&](int from) {
        kq_tbitmap *bitmap = kq_bitmap_loadchunck(file, end, from);
        if (bitmap == nullptr)
            return false;
        kq_tmaterial3d *material = kq_material3d_new();
        if (material == nullptr) {
            kq_bitmap_free(bitmap);
            return false;
        }
        kq_material3d_setbitmap(material, bitmap);
        return keep(material);
    });
}

void kq_tbasereader::readeventboxes()
{
    kq_tbasecursor c{};
    int count = openlist(&c, "EVTB");
    if (count < 0)
        return;
    if (level->eventbox == nullptr)
        level->eventbox = kq_xarray_newarraydebug(sizeof(kq_teventbox *), source, __LINE__);
    for (int i = 0; i < count && level->eventbox != nullptr; i++) {
        int from = c.child("EVTB");
        if (from < 0) {
            warn(msgshortlist);
            break;
        }
        kq_teventbox *box = kq_eventbox_loadchunck(file, end, from);
        // A box that cannot be read is passed over and the list goes on, since the cursor is
        // already behind it. One the level refuses is freed.
        if (box != nullptr && kq_base_inserteventbox(level, box) < 0)
            kq_eventbox_free(box);
    }
    kq_filechunck_close(file);
}

void kq_tbasereader::readpackage()
{
    if (kq_filechunck_openread(file, end, "ZOVX", 0) < 0)
        return;
    int32_t size = 0;
    kq_filechunck_readint32(file, &size);
    // A size beyond the chunk's bytes is treated as no package, so nothing is allocated for it.
    if (size < 0 || size > remaining(file)) {
        warn(msgbadpackage);
        size = 0;
    }
    if (size > 0)
        level->zoz = static_cast<uint8_t *>(kq_mem_allocdebug(static_cast<unsigned>(size), source, __LINE__));
    // zozsize is set only after a complete read. The level therefore has either both bytes and
    // size or neither, which is what kq_base_savechunck tests before it writes.
    if (level->zoz != nullptr && kq_filechunck_read(file, level->zoz, size) == size)
        level->zozsize = size;
    else if (level->zoz != nullptr) {
        kq_mem_deallocdebug(level->zoz, source, __LINE__);
        level->zoz = nullptr;
    }
    kq_filechunck_close(file);
}

} // namespace

// ---- files ----

int kq_base_save(kq_tbase *level, const char *name)
{
    if (level == nullptr)
        return 0;
    reportinstalled(level, __LINE__);
    // The world calls kq_base_savechunck with itself and the file only, so the level must be
    // attached to it before the save starts.
    kq_world3d_setuserptr(level->world, level);
    return kq_world3d_save(level->world, name, kq_base_savechunck);
}

int kq_base_savechunck(kq_tworld3d *world, int file)
{
    auto *level = static_cast<kq_tbase *>(kq_world3d_getuserptr(world));
    if (level == nullptr)
        return 0;
    // A running level keeps every actor it plays with: the check would
    // delete some, so only the file leaves them out.
    if (!refuseinstalled(level, __LINE__))
        kq_base_check(level);
    kq_filechunck_openwrite(file, "BASE");
    // The version decides how every list is read back, so a change to a layout below needs a new
    // version and a case for the old one in the reader.
    kq_filechunck_writechildint(file, "VERS", kq_tolvenar_getversion());
    kq_objectchunck_writechildstring(file, "NAME", level->name);
    kq_field_savechunck(level->field, file);
    writelist(file, "MDEL", level->nbmodel, level->model, kq_model_savechunck);
    writeactors(level, file);
    writelist(file, "LIGH", level->nblight, level->light, kq_light_savechunck);
    writeshadows(level, file);
    writebundles(level, file);
    writelist(file, "BITM", level->nbbitmap, level->bitmap, kq_material3d_savechunck);
    writelist(file, "PT3D", level->nbpath, level->path, kq_path_savechunck);
    writelist(file, "PATH", level->nbpathfind, level->pathfind, kq_pathfind_savechunck);
    writeeventboxes(level, file);
    if (level->zozsize > 0 && level->zoz != nullptr) {
        kq_filechunck_openwrite(file, "ZOVX");
        kq_filechunck_writeint32(file, level->zozsize);
        kq_filechunck_write(file, level->zoz, level->zozsize);
        kq_filechunck_close(file);
    }
    return kq_filechunck_close(file);
}

kq_tbase *kq_base_load(const char *name)
{
    // The world reads the file and calls kq_base_loadchunck for the level's part, which leaves the
    // level in the world's user pointer. A world that comes back without a level is freed here, as
    // the caller gets no other hold on it.
    kq_tworld3d *world = kq_world3d_load(name, kq_base_loadchunck);
    if (world == nullptr)
        return nullptr;
    auto *level = static_cast<kq_tbase *>(kq_world3d_getuserptr(world));
    if (level == nullptr)
        kq_world3d_free(world);
    return level;
}

void kq_base_setheldread(int bytes)
{
    // 0 and negative values both turn held reading off. The value is shared by all later loads.
    kq_heldslice = bytes > 0 ? bytes : 0;
}

int kq_base_loadchunck(kq_tworld3d *world, int file, int end, int start)
{
    kq_sys_setprogressbarsequence(1);
    kq_sys_launchprogressbar(progress[stepbase]);
    // BASE is tried first, then the older tag GAME. Either one stays open until the end of this
    // function or until hardstop closes it.
    if (kq_filechunck_openread(file, end, "BASE", start) < 0 && kq_filechunck_openread(file, end, "GAME", start) < 0) {
        warn(msgnotfound);
        return -1;
    }
    int32_t version = versionnovers;
    // A file without VERS is read as version 256, which selects the oldest layout in every list.
    if (kq_filechunck_readchildint(file, end, "VERS", &version) == 0) {
        version = versionnovers;
        warn(msgobsolete);
    }
    // A newer file is refused before anything is allocated, since its layouts are not known here.
    if (version > kq_tolvenar_getversion()) {
        kq_filechunck_close(file);
        warn(msgnewer);
        return -1;
    }
    auto *level = static_cast<kq_tbase *>(kq_mem_clearallocdebug(sizeof(kq_tbase), source, __LINE__));
    if (level == nullptr) {
        kq_filechunck_close(file);
        return -1;
    }
    level->world = world;
    // Attached before the lists are read, because kq_base_load gets the level back through this
    // pointer.
    kq_world3d_setuserptr(world, level);
    kq_tbasereader r{level, file, end, version};
    kq_tbasecursor top{file, end, 0};
    readtexts(top, version, "NAME", level->name, kq_base_namesize);
    // Reading the name moved the cursor past it. The sheet is searched from the start again, so it
    // is found whether it stands before or after the name.
    top.pos = 0;
    readfield(top, &level->field);
    kq_sys_launchprogressbar(progress[stepmodels]);
    // BASE is not closed on this path, because hardstop has done it already.
    if (r.readmodels() < 0)
        return -1;
    kq_sys_setprogressbarsequence(2);
    kq_sys_launchprogressbar(progress[stepactors]);
    // Comes after the models, since an actor's modelindex refers to the level's model array.
    r.readactors();
    kq_sys_launchprogressbar(progress[steplights]);
    r.readlights();
    kq_sys_launchprogressbar(progress[stepshadows]);
    r.readshadows();
    kq_sys_launchprogressbar(progress[stepbundles]);
    r.readbundles();
    kq_sys_launchprogressbar(progress[stepbitmaps]);
    r.readbitmaps();
    kq_sys_launchprogressbar(progress[steppaths]);
    r.readchildren("PT3D", "PT3D", nullptr, [&](int from) {
        kq_tpath *path = kq_path_loadchunck(file, end, from);
        // A path the level cannot take is freed at once; the path finds below follow the same
        // rule.
        if (path != nullptr && append(&level->nbpath, &level->path, path) < 0)
            kq_path_free(path);
        return path != nullptr;
    });
    kq_sys_launchprogressbar(progress[steppathfinds]);
    r.readchildren("PATH", "PATH", nullptr, [&](int from) {
        kq_tpathfind *pathfind = kq_pathfind_loadchunck(file, end, from);
        if (pathfind != nullptr && append(&level->nbpathfind, &level->pathfind, pathfind) < 0)
            kq_pathfind_free(pathfind);
        return pathfind != nullptr;
    });
    kq_sys_launchprogressbar(progress[stepeventboxes]);
    r.readeventboxes();
    kq_sys_launchprogressbar(progress[stepzov]);
    r.readpackage();
    kq_filechunck_close(file);
    kq_sys_purgeall();
    return 0;
}
