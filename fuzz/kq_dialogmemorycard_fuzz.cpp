// Saved dialogue state: the input is the memory-card stream read as the
// DLOG record of two actors of 3 and 4 keys and five actions, then a manage
// step runs on what it restored.
#include <climits>
#include <cstring>

#include "kq_base.h"
#include "kq_dialog.h"
#include "kq_fuzz.h"
#include "kq_stream.h"

int kq_dialogmemorycard_fuzzone(const uint8_t *data, size_t size)
{
    kq_fuzz_setup(kq_fuzz_heapfromenv());
    kq_dialog_install();
    for (int a = 0; a < 2; a++) {
        kq_dialog_insertactor(a == 0 ? "a" : "b", kq_dialog_flagenabled);
        for (int k = 0; k < 3 + a; k++)
            kq_dialog_insertkey(a, k, k % 2, kq_dialog_keyflagenabled);
    }
    for (int i = 0; i < 5; i++)
        kq_dialog_insertaction(i, i % 3 - 1, i, 1, i, kq_dialog_actionflagenabled);
    kq_tstream *card = kq_stream_new();
    const int n = size > static_cast<size_t>(INT32_MAX) ? INT32_MAX : static_cast<int>(size);
    if (n > 0)
        std::memcpy(kq_stream_writebuffer(card, n), data, static_cast<size_t>(n));
    kq_stream_setpos(card, 0);
    kq_base_setmemorycardstream(card);
    kq_dialog_memorycardload();
    kq_dialog_manage();
    for (int a = 0; a < 2; a++)
        kq_dialog_checkcurrentkey(a);
    kq_base_setmemorycardstream(nullptr);
    kq_stream_free(card);
    kq_dialog_uninstall();
    kq_fuzz_finish();
    return 0;
}
