#ifndef KQ_TEXTEDITORSCRIPT_H
#define KQ_TEXTEDITORSCRIPT_H

// What the text editor compiles, links and runs its document with. The
// record stands alone so that lending it pulls nothing of the editor into a
// program that only runs scripts.

// The script module's compile, pack, load, run and release, lent when the
// program loads; without it every compile fails and no class is loaded.
struct kq_tzov;
struct kq_twbtexteditorscript {
    int (*clearerrorfound)();
    int (*includezov)(const char *name);
    int (*compilezov)(const char *path);
    int (*getnberrorfound)();
    int (*packzoz)(const char *destination, const char *source);
    int (*packzoc)(const char *destination, const char *source);
    kq_tzov *(*load)(const char *name);
    int (*getlabeladress)(kq_tzov *cls, const char *name);
    int (*execute)(kq_tzov *cls, int address, int d0, float f0, void *a0);
    int (*freelink)(kq_tzov *cls);
};
// Null puts back the editor's own, which has no compiler.
void kq_winbox_texteditorsetscript(const kq_twbtexteditorscript *script);
const kq_twbtexteditorscript *kq_winbox_texteditorgetscript();

#endif
