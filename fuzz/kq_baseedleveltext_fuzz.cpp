// A level description text applied to a small level holding one object of
// every kind, then the level written as text again.
#include "kq_base.h"
#include "kq_baseedleveltext.h"
#include "kq_bitmap.h"
#include "kq_eventbox.h"
#include "kq_fuzz.h"
#include "kq_path.h"
#include "kq_pathfind.h"
#include "kq_texteditor.h"

// Feeds arbitrary text to the level text reader, with short known names (m, a, l and so on) that
// the input can easily hit. The path, pathfind and event box are made on their own, then inserted,
// and only the level is freed at the end.
int kq_baseedleveltext_fuzzone(const uint8_t *data, size_t size)
{
    kq_fuzz_setup(kq_fuzz_heapfromenv());
    kq_tbase *level = kq_base_new();
    kq_base_insertmodel(level, "m");
    kq_base_insertactor(level, "a", 0, 0, 0, 0, 0, 0, 0);
    kq_base_insertlight(level, "l");
    kq_base_insertshadow(level, "s", "o");
    kq_base_insertbitmap(level, kq_bitmap_create("b", 8, 8, 16));
    kq_tpath *path = kq_path_new();
    kq_path_setname(path, "p");
    kq_path_insertkey(path, 0);
    kq_path_insertkey(path, 1);
    kq_base_insertpath(level, path);
    kq_tpathfind *pathfind = kq_pathfind_new();
    kq_pathfind_setname(pathfind, "g");
    // Two nodes must exist before 0 and 1 can be linked.
    kq_pathfind_insertnode(pathfind);
    kq_pathfind_insertnode(pathfind);
    kq_pathfind_linknode(pathfind, 0, 1, 8.0f);
    kq_base_insertpathfind(level, pathfind);
    kq_teventbox *box = kq_eventbox_new();
    kq_eventbox_setname(box, "e");
    kq_base_inserteventbox(level, box);
    kq_base_insertbundle(level, "d");
    // The input has no closing zero, so its size is passed along.
    kq_twbtexteditor *text =
        kq_winbox_texteditorcreatefrombuffer(reinterpret_cast<const char *>(data), static_cast<int>(size));
    kq_baseed_levelfromtext(level, text);
    kq_winbox_texteditorfree(text);
    // The written text is dropped at once; only the writing itself is exercised.
    kq_winbox_texteditorfree(kq_baseed_leveltotext(level));
    kq_base_free(level);
    kq_fuzz_finish();
    return 0;
}
