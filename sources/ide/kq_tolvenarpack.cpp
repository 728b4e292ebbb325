// The pack tool: any file packed into a ".pak" (crunched, optionally
// enciphered, its path stored inside), or a ".pak" unpacked, through the
// toolkit's standard dialogs.
#include "kq_tolvenartools.h"

#include "kq_file.h"
#include "kq_packfile.h"
#include "kq_str.h"
#include "kq_winbox.h"
#include "kq_winboxfileselect.h"
#include "kq_winboxselect.h"

namespace {

// The texts differ in a single digit, so sorting them as text keeps the level order; "Crunch level
// 10" would sort before "Crunch level 2".
constexpr const char *kq_tolvenar_crunchlevels[kq_tolvenar_nbcrunchlevel] = {
    "Crunch level 0", "Crunch level 1", "Crunch level 2", "Crunch level 3",
    "Crunch level 4", "Crunch level 5", "Crunch level 6"};

int kq_tolvenar_selectcrunchlevel()
{
    for (const char *level : kq_tolvenar_crunchlevels)
        kq_winbox_addselect(0, level, 0);
    return kq_winbox_select("Select crunch level", nullptr, nullptr, -1, -1, kq_winbox_selectsort);
}

void kq_tolvenar_pack(const char *source, const char *target)
{
    const int level = kq_tolvenar_selectcrunchlevel();
    // Nothing has been typed yet, so this exit has no password to wipe.
    if (level < 0)
        return;
    char password[kq_winbox_textmax];
    kq_tolvenar_askpassword(password);
    const int type = kq_tolvenar_selectcrypttype();
    // A negative type skips the packing without returning, so the password is still wiped below.
    if (type >= 0) {
        kq_packfile_crunchfile(target, source, level, password, type);
        // Only the public key opens the pack again.
        kq_tolvenar_showpublickey(password, type);
    }
    kq_tolvenar_wipe(password, sizeof password);
}

} // namespace

// The source's extension alone decides the direction: "pak" unpacks, anything else packs. Returns
// 0 in every case, including a cancelled dialog.
int kq_tolvenar_packfile()
{
    // Starts empty, so a dialog that leaves it untouched is caught by the test below.
    char source[kq_winbox_pathsize] = {};
    kq_winbox_fileselect("Select file to pack", "*,pak", source, -1, -1);
    // An empty or unreadable source ends here, before a target is asked for.
    if (source[0] == 0 || kq_file_getsize(source) <= 0)
        return 0;
    char target[kq_winbox_pathsize] = {};
    kq_winbox_fileselect("Select target file", "pak,*", target, -1, -1);
    if (target[0] == 0)
        return 0;
    char extension[kq_str_size];
    kq_str_getfileextension(extension, source);
    // Nonzero means the extension differs from "pak".
    if (kq_str_cmpcase(extension, "pak") != 0) {
        kq_tolvenar_pack(source, target);
        return 0;
    }
    char password[kq_winbox_textmax];
    kq_tolvenar_askpassword(password);
    kq_packfile_decrunchfile(target, source, password);
    kq_tolvenar_wipe(password, sizeof password);
    return 0;
}
