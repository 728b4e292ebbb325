// Display modes, the current mode and the frame buffer.
#include "kq_screen.h"

#include <algorithm>

#include "kq_array.h"
#include "kq_bitmap.h"
#include "kq_drawmode.h"
#include "kq_driver.h"
#include "kq_dsp.h"
#include "kq_font.h"
#include "kq_mem.h"
#include "kq_mouse.h"
#include "kq_profile.h"
#include "kq_str.h"

// Holds the list of display modes, a copy of the selected one and the 16-bit frame buffer, all in
// one global record. Setting a mode lets the driver prepare, searches the list if no index is
// settled, copies the mode found and then has the driver switch to it. The size, depth and buffer
// getters read that copy, so changes to it do not reach the list. The frame buffer is allocated at
// once or marked as owed and made by the first getter that needs it. Tables of these functions are
// handed to the driver and the mouse at load, and the font gets its drawing function the same way.
kq_tscreenbase ptr_tscreenbase;

namespace {

// Buffer sizes use two bytes a pixel whatever bitpixel says: 640 x 480 gives 614400 bytes for a
// 32-bit mode too.
constexpr int kq_screen_bytesperpixel = static_cast<int>(sizeof(uint16_t));
constexpr const char *kq_screen_source = "kq_screen";

// The pointer leads into the mode array, which insertmode may move; do not hold it across an
// insertion.
kq_tscreenmode *kq_screen_getmode(int index)
{
    if (index < 0 || index >= ptr_tscreenbase.nbmode)
        return nullptr;
    return &ptr_tscreenbase.modes[index];
}

// The mode's bytes in 32 bits; a size that does not fit gives 0.
int kq_screen_bytesof(const kq_tscreenmode &m)
{
    if (m.sizex <= 0 || m.sizey <= 0)
        return 0;
    // Widened before multiplying, so 32768 x 32768 x 2 = 2147483648 is seen as too large instead
    // of wrapping.
    int64_t n = int64_t(m.sizex) * m.sizey * kq_screen_bytesperpixel;
    return n > INT32_MAX ? 0 : static_cast<int>(n);
}

// A bad index gives the field's zero value, 0 or a null pointer, which a caller cannot tell from a
// stored zero.
template <typename T> T kq_screen_modefield(int index, T kq_tscreenmode::*field)
{
    const kq_tscreenmode *m = kq_screen_getmode(index);
    return m != nullptr ? m->*field : T{};
}

// On an equal distance a later mode replaces the best so far only for
// these pairs of depths (best, later); every other tie keeps the earlier.
struct kq_tscreentie {
    int best;
    int later;
};
// 16 never stands as best here, so once a 16-bit mode leads no tie displaces it; 24 gives way to
// each of the other three. Equal modes listed as 32, 15, 16 end on 16. A depth in no pair, such as
// 8, neither replaces nor is replaced.
constexpr kq_tscreentie kq_screen_tiebreak[] = {{15, 16}, {32, 15}, {32, 16}, {24, 15}, {24, 16}, {24, 32}};

bool kq_screen_tiereplaces(int best, int later)
{
    for (const kq_tscreentie &t : kq_screen_tiebreak)
        if (t.best == best && t.later == later)
            return true;
    return false;
}

int64_t kq_screen_distance(const kq_tscreenmode &m, int sx, int sy)
{
    // Squared distance is enough for comparing. From 800 x 600 to 640 x 480 it is 160 * 160 + 120
    // * 120 = 40000.
    int64_t dx = int64_t(sx) - m.sizex;
    int64_t dy = int64_t(sy) - m.sizey;
    return dx * dx + dy * dy;
}

// The closest mode of the name, among those not larger than sx by sy when
// fits is set; -1 when none qualifies.
int kq_screen_closest(int sx, int sy, const char *name, bool fits)
{
    int best = -1;
    int64_t bestdistance = 0;
    for (int i = 0; i < ptr_tscreenbase.nbmode; i++) {
        const kq_tscreenmode &m = ptr_tscreenbase.modes[i];
        if (kq_str_cmpcase(m.drivername, name) != 0 || (fits && (m.sizex > sx || m.sizey > sy)))
            continue;
        int64_t d = kq_screen_distance(m, sx, sy);
        // The first qualifying mode is taken whatever its distance; after that only a shorter
        // distance or a winning tie changes the choice, so list order matters.
        if (best < 0 || d < bestdistance ||
            (d == bestdistance && kq_screen_tiereplaces(ptr_tscreenbase.modes[best].bitpixel, m.bitpixel))) {
            best = i;
            bestdistance = d;
        }
    }
    return best;
}

// Tries an exact match, then the closest mode that fits, then the closest of any size. For 1000 x
// 700 with 640 x 480 and 1024 x 768 listed it picks 640 x 480, though the larger one is nearer.
// The requested depth counts only in the exact pass.
int kq_screen_search(int sx, int sy, int bits, const char *name)
{
    bool named = false;
    for (int i = 0; i < ptr_tscreenbase.nbmode; i++) {
        const kq_tscreenmode &m = ptr_tscreenbase.modes[i];
        if (kq_str_cmpcase(m.drivername, name) != 0)
            continue;
        named = true;
        if (m.sizex == sx && m.sizey == sy && m.bitpixel == bits)
            return i;
    }
    // No mode carries the name, so the first mode in the list is used, whatever its driver. The
    // list must not be empty, which setmode checks beforehand.
    if (!named)
        return 0;
    int best = kq_screen_closest(sx, sy, name, true);
    return best >= 0 ? best : kq_screen_closest(sx, sy, name, false);
}

// A zeroed buffer of the current mode's size.
void kq_screen_newbuffer()
{
    // The size is read from the current mode at this moment, so an owed buffer fits the mode in
    // force when it is made, not the one in force when it was promised. A size of 0 leaves the
    // buffer pointer as it was.
    int size = kq_screen_getsize();
    if (size > 0)
        ptr_tscreenbase.buffer =
            static_cast<uint16_t *>(kq_mem_clearallocdebug(size, kq_screen_source, __LINE__));
}

// The owed buffer, made now; buffer1 and buffer2 name it unless they were
// set since.
void kq_screen_paybuffer()
{
    if (!ptr_tscreenbase.bufferowed)
        return;
    // The debt is dropped even if no buffer results, so a failed or empty allocation is not tried
    // again on the next read.
    ptr_tscreenbase.bufferowed = false;
    if (ptr_tscreenbase.buffer != nullptr)
        return;
    kq_screen_newbuffer();
    kq_tscreenmode &m = ptr_tscreenbase.currentmode;
    if (m.buffer1 == nullptr)
        m.buffer1 = ptr_tscreenbase.buffer;
    if (m.buffer2 == nullptr)
        m.buffer2 = ptr_tscreenbase.buffer;
}

} // namespace

// Returns 1 when a mode was added, 0 when an identical one exists or the cell could not be made.
// Buffers and driver id count in the comparison, so two modes of equal size and depth can stand
// side by side.
int kq_screen_insertmode(int sizex, int sizey, int bitpixel, int driverid, uint16_t *buffer1,
                         uint16_t *buffer2, const char *drivername)
{
    const char *name = drivername != nullptr ? drivername : "";
    for (int i = 0; i < ptr_tscreenbase.nbmode; i++) {
        const kq_tscreenmode &m = ptr_tscreenbase.modes[i];
        if (m.sizex == sizex && m.sizey == sizey && m.bitpixel == bitpixel && m.driverid == driverid &&
            m.buffer1 == buffer1 && m.buffer2 == buffer2 && kq_str_cmpcase(m.drivername, name) == 0)
            return 0;
    }
    void *cells = ptr_tscreenbase.modes;
    auto *m = static_cast<kq_tscreenmode *>(kq_array_insertcelldebug(
        &ptr_tscreenbase.nbmode, &cells, sizeof(kq_tscreenmode), ptr_tscreenbase.nbmode, kq_screen_source, __LINE__));
    // The array may have moved while growing, so its address is stored back before the result is
    // tested.
    ptr_tscreenbase.modes = static_cast<kq_tscreenmode *>(cells);
    if (m == nullptr)
        return 0;
    m->sizex = sizex;
    m->sizey = sizey;
    m->bitpixel = bitpixel;
    m->driverid = driverid;
    m->buffer1 = buffer1;
    m->buffer2 = buffer2;
    kq_str_copy(m->drivername, name);
    return 1;
}

// Empties the list only. The current mode is a copy and stays readable, as does its stored index.
int kq_screen_freemode()
{
    void *cells = ptr_tscreenbase.modes;
    kq_array_freedebug(&ptr_tscreenbase.nbmode, &cells, kq_screen_source, __LINE__);
    ptr_tscreenbase.nbmode = 0;
    ptr_tscreenbase.modes = nullptr;
    return 0;
}

int kq_screen_getnbmode()
{
    return ptr_tscreenbase.nbmode;
}

int kq_screen_getmodesizex(int index)
{
    return kq_screen_modefield(index, &kq_tscreenmode::sizex);
}

int kq_screen_getmodesizey(int index)
{
    return kq_screen_modefield(index, &kq_tscreenmode::sizey);
}

int kq_screen_getmodebitpixel(int index)
{
    return kq_screen_modefield(index, &kq_tscreenmode::bitpixel);
}

int kq_screen_getmodedriverid(int index)
{
    return kq_screen_modefield(index, &kq_tscreenmode::driverid);
}

int kq_screen_getmodesize(int index)
{
    const kq_tscreenmode *m = kq_screen_getmode(index);
    return m != nullptr ? kq_screen_bytesof(*m) : 0;
}

uint16_t *kq_screen_getmodebuffer1(int index)
{
    return kq_screen_modefield(index, &kq_tscreenmode::buffer1);
}

uint16_t *kq_screen_getmodebuffer2(int index)
{
    return kq_screen_modefield(index, &kq_tscreenmode::buffer2);
}

const char *kq_screen_getmodedrivername(int index)
{
    const kq_tscreenmode *m = kq_screen_getmode(index);
    return m != nullptr ? m->drivername : nullptr;
}

// Each path returns 0, so the result does not tell whether a mode was set; an empty list leaves
// everything unchanged.
int kq_screen_setmode(int sizex, int sizey, int bitpixel, int index, const char *drivername)
{
    if (ptr_tscreenbase.nbmode <= 0)
        return 0;
    // -1 means search by size, depth and name; an index outside the list is treated the same way.
    if (index < -1 || index >= ptr_tscreenbase.nbmode)
        index = -1;
    // A copy: the name may live in the very records this call rewrites.
    char name[kq_screen_namesize];
    kq_str_copy(name, drivername != nullptr && drivername[0] != 0 ? drivername : ptr_tscreenbase.modes[0].drivername);
    // A window mode may need the desktop's size, which the driver asks only now.
    index = kq_driver_screenprepare(index, name);
    // The search has to follow the driver's preparation, because that step can change the list
    // being searched.
    if (index == -1)
        index = kq_screen_search(sizex, sizey, bitpixel, name);
    // The driver still reads the mode being left through the stored index.
    ptr_tscreenbase.currentmode = ptr_tscreenbase.modes[index];
    // During this call the size getters already describe the new mode while
    // kq_screen_getcurrentmode still gives the old index. Storing the index earlier would hide the
    // mode being left from the driver.
    kq_driver_screensetmode(index);
    ptr_tscreenbase.currentmodeindex = index;
    kq_mouse_resetclipping();
    return 0;
}

int kq_screen_getcurrentmode()
{
    return ptr_tscreenbase.currentmodeindex;
}

int kq_screen_getsizex()
{
    return ptr_tscreenbase.currentmode.sizex;
}

int kq_screen_getsizey()
{
    return ptr_tscreenbase.currentmode.sizey;
}

int kq_screen_getbitpixel()
{
    return ptr_tscreenbase.currentmode.bitpixel;
}

int kq_screen_getdriverid()
{
    return ptr_tscreenbase.currentmode.driverid;
}

int kq_screen_getsize()
{
    return kq_screen_bytesof(ptr_tscreenbase.currentmode);
}

const char *kq_screen_getdrivername()
{
    return ptr_tscreenbase.currentmode.drivername;
}

int kq_screen_setbitpixel(int value)
{
    // Changes the copy only; the list entry keeps its depth, and the next setmode overwrites this
    // value.
    ptr_tscreenbase.currentmode.bitpixel = value;
    return 0;
}

uint16_t *kq_screen_getbuffer1()
{
    // Pays an owed buffer first, since until then buffer1 may still be null.
    kq_screen_paybuffer();
    return ptr_tscreenbase.currentmode.buffer1;
}

uint16_t *kq_screen_getbuffer2()
{
    kq_screen_paybuffer();
    return ptr_tscreenbase.currentmode.buffer2;
}

int kq_screen_setbuffer1(uint16_t *buffer)
{
    // May be called while a buffer is owed: a non-null pointer set here is kept when the debt is
    // paid.
    ptr_tscreenbase.currentmode.buffer1 = buffer;
    return 0;
}

int kq_screen_setbuffer2(uint16_t *buffer)
{
    ptr_tscreenbase.currentmode.buffer2 = buffer;
    return 0;
}

uint16_t *kq_screen_getbuffer()
{
    kq_screen_paybuffer();
    return ptr_tscreenbase.buffer;
}

int kq_screen_setbuffer(uint16_t *buffer)
{
    // Cancels a pending allocation so that it cannot stand in for the pointer given here. The
    // former buffer is not released, and the new one is what kq_screen_deallocbuffer will later
    // hand to kq_mem_deallocdebug.
    ptr_tscreenbase.bufferowed = false;
    ptr_tscreenbase.buffer = buffer;
    return 0;
}

int kq_screen_allocbuffer()
{
    // The old buffer goes first, because the new allocation overwrites its only pointer in this
    // record. Unlike the owed path, this one leaves buffer1 and buffer2 alone.
    kq_screen_deallocbuffer();
    kq_screen_newbuffer();
    return 0;
}

int kq_screen_allocbufferonuse()
{
    kq_screen_deallocbuffer();
    kq_tscreenmode &m = ptr_tscreenbase.currentmode;
    // Both are cleared so that paying the debt points them at the new buffer; an old value would
    // count as set by the caller and be kept.
    m.buffer1 = m.buffer2 = nullptr;
    ptr_tscreenbase.bufferowed = true;
    return 0;
}

int kq_screen_deallocbuffer()
{
    // Also withdraws an owed buffer; otherwise the next getter would allocate one after the
    // release.
    ptr_tscreenbase.bufferowed = false;
    if (ptr_tscreenbase.buffer != nullptr)
        kq_mem_deallocdebug(ptr_tscreenbase.buffer, kq_screen_source, __LINE__);
    ptr_tscreenbase.buffer = nullptr;
    return 0;
}

int kq_screen_clear()
{
    // An owed buffer is cleared when it is made.
    if (ptr_tscreenbase.buffer != nullptr)
        kq_dsp_fill(ptr_tscreenbase.buffer, 0, kq_screen_getsize());
    return 0;
}

int kq_screen_flush()
{
    // The old measurements are cleared before the flush element opens, so the flush time belongs
    // to the new set. The element begins before the lock and ends after the unlock, keeping its
    // own two marks outside the locked stretch.
    kq_profile_clear();
    kq_profile_beginelementtime(kq_profile_elementflush);
    // The present is not the frame's own work: nothing is recorded inside it.
    kq_profile_lock();
    kq_driver_screenflush2d();
    kq_profile_unlock();
    kq_profile_endelementtime(kq_profile_elementflush);
    return 0;
}

int kq_screen_capturebitmap(int x, int y, kq_tbitmap *bitmap)
{
    const kq_tscreenmode &screen = ptr_tscreenbase.currentmode;
    // The buffer getter is tested last, so a rejected bitmap or position does not cause an owed
    // buffer to be allocated.
    if (bitmap == nullptr || bitmap->bitpixel != 16 || x >= screen.sizex || y >= screen.sizey ||
        kq_screen_getbuffer() == nullptr)
        return 0;
    // The copy writes plain 16-bit pixels, so a crunched picture is unpacked first; if it stays
    // crunched the next test gives up.
    if (bitmap->crunch != 0)
        kq_bitmap_crunch(bitmap, 0);
    if (bitmap->picture == nullptr || bitmap->crunch != 0)
        return 0;
    // Left and top clipping move the start inside the bitmap; the screen's
    // right and bottom edges end the copy.
    int64_t fromx = x < 0 ? -int64_t(x) : 0;
    int64_t fromy = y < 0 ? -int64_t(y) : 0;
    int64_t sx = x < 0 ? 0 : x;
    int64_t sy = y < 0 ? 0 : y;
    // A 32-wide bitmap at x = -5 on a 640-wide screen skips 5 columns and copies 27; at x = 630 it
    // copies min(32, 10) = 10. At x = -40 the width is -8 and nothing is copied.
    int64_t w = std::min<int64_t>(int64_t(bitmap->sizex) - fromx, screen.sizex - sx);
    int64_t h = std::min<int64_t>(int64_t(bitmap->sizey) - fromy, screen.sizey - sy);
    if (w <= 0 || h <= 0)
        return 0;
    // Rows in both buffers follow each other without padding, so the width in pixels is also the
    // step from row to row.
    const uint16_t *source = ptr_tscreenbase.buffer + sy * screen.sizex + sx;
    auto *target = reinterpret_cast<uint16_t *>(bitmap->picture) + fromy * bitmap->sizex + fromx;
    for (int64_t row = 0; row < h; row++)
        kq_dsp_move(source + row * screen.sizex, target + row * bitmap->sizex,
                    static_cast<int>(w * kq_screen_bytesperpixel));
    return 0;
}

namespace {

// Text aimed at the screen reaches the frame buffer through this; lent when
// the program loads.
[[maybe_unused]] const bool kq_screen_fontlent = (kq_font_setscreenblit(kq_screen_drawbitmapblock), true);

} // namespace

namespace {

static_assert(kq_driver_screenidconsole == kq_screendriver_console &&
                  kq_driver_screenidopengl1 == kq_screendriver_opengl1 &&
                  kq_driver_screenidopengl2 == kq_screendriver_opengl2,
              "the driver tells the modes apart by these ids");
static_assert(kq_driver_screennamesize == kq_screen_namesize, "the driver keeps copies of the modes' names");

// The entries are matched by position, and many share one signature, so a swapped pair would still
// compile; keep the order of the struct's fields. The lambda changes only the stored index and
// leaves the current mode's copy alone.
const kq_tdriverscreenlend kq_screen_driverlend = {
    kq_screen_getdriverid,   kq_screen_getsizex,    kq_screen_getsizey,    kq_screen_getbuffer, kq_screen_allocbuffer,
    kq_screen_deallocbuffer, kq_screen_setbuffer1, kq_screen_setbuffer2, kq_screen_freemode,
    kq_screen_insertmode, kq_screen_setmode, kq_screen_getcurrentmode,
    [](int index) { ptr_tscreenbase.currentmodeindex = index; },
    kq_screen_getnbmode, kq_screen_getmodesizex, kq_screen_getmodesizey, kq_screen_getmodebitpixel,
    kq_screen_getmodedriverid, kq_screen_getmodebuffer1, kq_screen_getmodebuffer2, kq_screen_getmodedrivername,
    kq_screen_allocbufferonuse,
};

// The mouse cursor's picture is drawn at full alpha and colour.
constexpr int kq_screen_cursorfactor = 255;

// Also matched by position. The capture is made 16 bits deep because kq_screen_capturebitmap
// refuses other depths.
const kq_tmousecursorlend kq_screen_cursorlend = {
    [](kq_tbitmap *picture) { kq_bitmap_crunch(picture, kq_bitmap_crunchraw); },
    [](const kq_tbitmap *picture) { return kq_bitmap_create("Capture", picture->sizex, picture->sizey, 16); },
    [](kq_tbitmap *capture) { kq_bitmap_free(capture); },
    [](int x, int y, kq_tbitmap *capture) { kq_screen_capturebitmap(x, y, capture); },
    [](int x, int y, kq_tbitmap *picture, int mode) {
        kq_screen_drawbitmap(x, y, picture, mode, kq_screen_cursorfactor, kq_screen_cursorfactor,
                             kq_screen_cursorfactor, kq_screen_cursorfactor);
    },
    [](int x, int y, kq_tbitmap *capture) {
        // The capture goes back in copy mode, whereas the cursor's picture is drawn in the mode
        // the mouse asks for.
        kq_screen_drawbitmap(x, y, capture, kq_drawmode_copy, kq_screen_cursorfactor, kq_screen_cursorfactor,
                             kq_screen_cursorfactor, kq_screen_cursorfactor);
    },
    kq_screen_getpixel,
    kq_screen_setpixel16,
    kq_screen_flush,
};

// The mouse cursor draws on the frame buffer through this.
[[maybe_unused]] const bool kq_screen_cursorlent = (kq_mouse_setcursorlend(&kq_screen_cursorlend), true);

// The driver reads the frame buffer and the current mode through this view.
[[maybe_unused]] const bool kq_screen_lent = (kq_driver_setscreenlend(&kq_screen_driverlend), true);

} // namespace
