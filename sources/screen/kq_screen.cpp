// Display modes, the current mode and the frame buffer.
#include "kq_screen.h"

#include "kq_array.h"
#include "kq_dsp.h"
#include "kq_mem.h"
#include "kq_str.h"

kq_tscreenbase ptr_tscreenbase;

namespace {

constexpr int kq_screen_bytesperpixel = static_cast<int>(sizeof(uint16_t));
constexpr const char *kq_screen_source = "kq_screen";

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
    int64_t n = int64_t(m.sizex) * m.sizey * kq_screen_bytesperpixel;
    return n > INT32_MAX ? 0 : static_cast<int>(n);
}

template <typename T> T kq_screen_modefield(int index, T kq_tscreenmode::*field)
{
    const kq_tscreenmode *m = kq_screen_getmode(index);
    return m != nullptr ? m->*field : T{};
}

} // namespace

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
    ptr_tscreenbase.currentmode.bitpixel = value;
    return 0;
}

uint16_t *kq_screen_getbuffer1()
{
    return ptr_tscreenbase.currentmode.buffer1;
}

uint16_t *kq_screen_getbuffer2()
{
    return ptr_tscreenbase.currentmode.buffer2;
}

int kq_screen_setbuffer1(uint16_t *buffer)
{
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
    return ptr_tscreenbase.buffer;
}

int kq_screen_setbuffer(uint16_t *buffer)
{
    ptr_tscreenbase.buffer = buffer;
    return 0;
}

int kq_screen_allocbuffer()
{
    kq_screen_deallocbuffer();
    int size = kq_screen_getsize();
    if (size > 0)
        ptr_tscreenbase.buffer =
            static_cast<uint16_t *>(kq_mem_clearallocdebug(size, kq_screen_source, __LINE__));
    return 0;
}

int kq_screen_deallocbuffer()
{
    if (ptr_tscreenbase.buffer != nullptr)
        kq_mem_deallocdebug(ptr_tscreenbase.buffer, kq_screen_source, __LINE__);
    ptr_tscreenbase.buffer = nullptr;
    return 0;
}

int kq_screen_clear()
{
    if (ptr_tscreenbase.buffer != nullptr)
        kq_dsp_fill(ptr_tscreenbase.buffer, 0, kq_screen_getsize());
    return 0;
}
