// Savegame sections: the input is the memory-card stream of a level of two
// trigger boxes and three actors (the first with an automat holding two
// weapons, the last with one holding none and driven by a player), loaded
// into it from the start.
#include <cstring>
#include <initializer_list>

#include "kq_actor.h"
#include "kq_automat.h"
#include "kq_base.h"
#include "kq_eventbox.h"
#include "kq_fuzz.h"
#include "kq_stream.h"

int kq_basememorycard_fuzzone(const uint8_t *data, size_t size)
{
    kq_fuzz_setup(kq_fuzz_heapfromenv());
    kq_tbase *level = kq_base_new();
    for (const char *name : {"m0", "m1", "m2"})
        kq_base_insertmodel(level, name);
    for (int i = 0; i < 2; i++)
        kq_base_inserteventbox(level, kq_eventbox_new());
    for (int i = 0; i < 3; i++)
        kq_base_insertactor(level, "actor", 0, 0.0f, 0.0f, 0.0f, 0, 0, 0);
    // Automats are made and released with the level installed.
    ptr_tglobalbase.installedlevel = level;
    kq_tautomat *armed = kq_actor_createautomat(kq_base_getindexedactor(level, 0));
    kq_automat_insertweapon(armed, "gun");
    kq_automat_insertweapon(armed, "bow");
    kq_actor_createplayer(kq_base_getindexedactor(level, 2));
    kq_tstream *card = kq_stream_new();
    const int n = size > static_cast<size_t>(INT32_MAX) ? INT32_MAX : static_cast<int>(size);
    if (n > 0)
        std::memcpy(kq_stream_writebuffer(card, n), data, static_cast<size_t>(n));
    kq_base_setmemorycardstream(card);
    kq_base_memorycardload(level);
    kq_base_setmemorycardstream(nullptr);
    kq_stream_free(card);
    for (int i = 0; i < 3; i++)
        kq_automat_free(kq_actor_getptrautomat(kq_base_getindexedactor(level, i)));
    ptr_tglobalbase.installedlevel = nullptr;
    kq_base_free(level);
    kq_fuzz_finish();
    return 0;
}
