#include "kq_sys.h"

namespace {

struct kq_tcrctable {
    uint32_t v[256];
};

constexpr kq_tcrctable kq_sys_makecrctable()
{
    kq_tcrctable t{};
    for (uint32_t i = 0; i < 256; i++) {
        uint32_t c = i;
        for (int k = 0; k < 8; k++)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t.v[i] = c;
    }
    return t;
}

constexpr kq_tcrctable kq_sys_crc = kq_sys_makecrctable();
static_assert(kq_sys_crc.v[1] == 0x77073096u && kq_sys_crc.v[255] == 0x2D02EF8Du);

} // namespace

const uint32_t kq_sys_crctable[256] = {
#define KQ_ROW(i) kq_sys_crc.v[i], kq_sys_crc.v[i + 1], kq_sys_crc.v[i + 2], kq_sys_crc.v[i + 3]
#define KQ_ROW16(i) KQ_ROW(i), KQ_ROW(i + 4), KQ_ROW(i + 8), KQ_ROW(i + 12)
    KQ_ROW16(0),   KQ_ROW16(16),  KQ_ROW16(32),  KQ_ROW16(48),
    KQ_ROW16(64),  KQ_ROW16(80),  KQ_ROW16(96),  KQ_ROW16(112),
    KQ_ROW16(128), KQ_ROW16(144), KQ_ROW16(160), KQ_ROW16(176),
    KQ_ROW16(192), KQ_ROW16(208), KQ_ROW16(224), KQ_ROW16(240),
#undef KQ_ROW16
#undef KQ_ROW
};

// The system record; cleared at load, so the debug mode is 0 until the
// system install sets it.
struct kq_tsys {
    uint32_t flags;
    int32_t debugmode;
};

static kq_tsys ptr_tsys;

int kq_sys_getdebugmode()
{
    return ptr_tsys.debugmode;
}

void kq_sys_setdebugmode(int level)
{
    ptr_tsys.debugmode = level;
}
