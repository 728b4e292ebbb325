// The executable compiler's trees made from templates: the template
// package, the line protocol, the Debian, installer, bundle, Android
// project and makefile steps, and Generate's order of the steps.
#include "kq_tolvenarexec.h"

#include <cstring>
#include <initializer_list>

#include "kq_bitmap.h"
#include "kq_driver.h"
#include "kq_field.h"
#include "kq_file.h"
#include "kq_filevirtual.h"
#include "kq_megalib.h"
#include "kq_str.h"
#include "kq_sys.h"
#include "kq_texteditor.h"
#include "kq_tolvenar.h"
#include "kq_zovconvert.h"
#include "kq_zovline.h"

namespace {

// Empty means that no password was set; the getter then answers the default one.
char kq_tolvenar_templatepassword[64];

constexpr int kq_tolvenar_templatecrypttype = 1;
// The line the option values are written from, and the one the makefiles'
// source lists go before.
constexpr int kq_tolvenar_execfirstline = 2;
constexpr int kq_tolvenar_execsourceline = 6;

// Holds borrowed pointers only: both texts must outlive the kq_tolvenar_execsetlines call they are
// passed to.
struct kq_ttolvenarexecpair {
    const char *key;
    const char *value;
};

} // namespace

const char *kq_tolvenar_gettemplatepassword()
{
    return kq_tolvenar_templatepassword[0] != 0 ? kq_tolvenar_templatepassword : kq_tolvenar_defaulttemplatepassword;
}

void kq_tolvenar_settemplatepassword(const char *password)
{
    // Emptied first because strncat appends to what is there. It copies at most 63 characters and
    // adds the terminator, so a longer password is cut. Null or an empty text brings the default
    // back.
    kq_tolvenar_templatepassword[0] = 0;
    if (password != nullptr)
        std::strncat(kq_tolvenar_templatepassword, password, sizeof kq_tolvenar_templatepassword - 1);
}

// Since out is emptied before the parts are read, out must not be one of the parts.
bool kq_tolvenar_execjoin(char *out, std::initializer_list<const char *> parts)
{
    size_t n = 0;
    out[0] = 0;
    for (const char *p : parts) {
        const size_t m = std::strlen(p);
        // The total may reach 511 characters, which leaves the last of the 512 bytes for the
        // terminator. At 512 the whole result is dropped, so a caller gets either the full path or
        // an empty one, not a cut path that names another file.
        if (n + m >= static_cast<size_t>(kq_tolvenar_execnamesize)) {
            out[0] = 0;
            return false;
        }
        // Copying m + 1 bytes takes the terminator along, so out is a complete string after each
        // part and the next part overwrites that terminator.
        std::memcpy(out + n, p, m + 1);
        n += m;
    }
    return true;
}

bool kq_tolvenar_execstartuppath(char *out, const char *relative)
{
    const char *startup = kq_tolvenar_getstartupdirectory();
    const size_t n = std::strlen(startup);
    // The test of n keeps startup[n - 1] from reading before an empty string. Either kind of slash
    // counts as a separator: "/opt/app" gets a "/" added, while "/opt/app/" does not.
    const bool separated = n > 0 && (startup[n - 1] == '/' || startup[n - 1] == '\\');
    return kq_tolvenar_execjoin(out, {startup, separated ? "" : "/", relative});
}

const char *kq_tolvenar_execvalue(kq_tfield *field, const char *key)
{
    // The index is asked first, so a missing key is not looked up by name. The result is never
    // null, which lets callers test value[0] or pass it to strlen directly.
    const char *value = kq_field_getkeyindex(field, key) >= 0 ? kq_field_getnamedkeyvalue(field, key) : nullptr;
    return value != nullptr ? value : "";
}

void kq_tolvenar_execicons(const char *icon, const kq_ttolvenarexecicon *icons, int n)
{
    for (int i = 0; i < n; i++) {
        // Afresh for each size: every scaling starts from the picture itself.
        kq_tbitmap *b = kq_bitmap_loadall(icon);
        if (b == nullptr) {
            kq_tolvenar_execmessage(kq_tolvenar_execnoicon);
            // Leaving at the first failure shows the request once instead of once for each size.
            // Icons saved in earlier rounds stay.
            return;
        }
        kq_bitmap_changesize(b, icons[i].size, icons[i].size);
        kq_megalib_pngsavebitmap(b, icons[i].path);
        kq_bitmap_free(b);
    }
}

kq_tfilevirtual *kq_tolvenar_execmounttemplates()
{
    char path[kq_tolvenar_execnamesize];
    kq_tfilevirtual *templates = nullptr;
    // A path that does not fit ends like a package that does not mount: the result is null and the
    // request is shown. The steps do not stop on null, and exectemplate falls back to a new
    // document when its template does not load.
    if (kq_tolvenar_execstartuppath(path, kq_tolvenar_exectemplatepackage))
        templates =
            kq_filevirtual_insert(path, 0, kq_tolvenar_gettemplatepassword(), kq_tolvenar_templatecrypttype);
    if (templates == nullptr)
        kq_tolvenar_execmessage(kq_tolvenar_execnotemplates);
    return templates;
}

void kq_tolvenar_execunmounttemplates(kq_tfilevirtual *templates)
{
    kq_filevirtual_delete(templates);
}

namespace {

// "word(\"a\",\"b\")" with every '"' of b doubled; a b too long is cut at a
// whole character, so the line always ends its quotes.
void kq_tolvenar_execdirective(char *line, const char *word, const char *a, const char *b)
{
    // The highest index in line, 511, is kept for the terminator.
    constexpr size_t room = kq_tolvenar_execnamesize - 1;
    size_t n = 0;
    // Appends text to line while there is room for it and the closing tail. It shares n with the
    // code below, so successive calls continue where the last one stopped.
    auto put = [&](const char *text, bool doubled) {
        constexpr size_t tail = 2; // the closing '"' and ')'
        for (const char *c = text; *c != 0; c++) {
            // A doubled quote counts as two characters and is written whole or not at all. Half a
            // pair would read as the end of the quoted text.
            const size_t need = *c == '"' && doubled ? 2 : 1;
            // With the tail of 2, n stops at 509 at most. The closing quote then lands at 509, the
            // bracket at 510 and the terminator at 511, the last byte of the buffer.
            if (n + need + tail > room)
                return;
            for (size_t k = 0; k < need; k++)
                line[n++] = *c;
        }
    };
    put(word, false);
    put("(\"", false);
    put(a, true);
    put("\",\"", false);
    // The value 5" wide with the key $version$ gives [replace]("$version$","5"" wide").
    put(b, true);
    line[n++] = '"';
    line[n++] = ')';
    line[n] = 0;
}

// Writes one replace line per pair, from line first on. The position alone decides which template
// line is overwritten, so the order of the pairs must match the order of the lines in the
// template.
void kq_tolvenar_execsetlines(kq_twbtexteditor *doc, int first, std::initializer_list<kq_ttolvenarexecpair> pairs)
{
    char line[kq_tolvenar_execnamesize];
    int index = first;
    for (const kq_ttolvenarexecpair &p : pairs) {
        // Past the template's last line nothing is written.
        if (index < kq_winbox_texteditorgetnbline(doc)) {
            kq_tolvenar_execreplaceline(line, p.key, p.value);
            kq_winbox_texteditorsetline(doc, line, 0, -1, index);
        }
        // Advances even when the line was not written, so a pair's line depends only on its place
        // in the list.
        index++;
    }
}

// One list line per non-empty source: the list of its extension (after its
// last "."), the item its file name up to the first ".".
void kq_tolvenar_execsources(kq_twbtexteditor *doc, kq_twbtexteditor *sources)
{
    char list[kq_tolvenar_execnamesize];
    char item[kq_tolvenar_execnamesize];
    char line[kq_tolvenar_execnamesize];
    int k = 0;
    for (int i = 0; i < kq_winbox_texteditorgetnbline(sources); i++) {
        // Reset for each line, so a call that sets nothing is seen as null and not as the previous
        // source.
        char *source = nullptr;
        kq_winbox_texteditorgetline(sources, &source, nullptr, nullptr, i);
        // Blank lines are passed over without advancing k, so the inserted list lines follow each
        // other without gaps.
        if (source == nullptr || source[0] == 0)
            continue;
        // For "sources/draw.x.cpp" the list is "cppsource", from the last dot, and the item is
        // "draw", from the first. Two files that differ only after the first dot therefore give
        // the same item name.
        kq_str_getfileextension(list, source);
        kq_str_append(list, "source");
        kq_str_getfilename(item, source);
        if (char *dot = std::strchr(item, '.'); dot != nullptr)
            *dot = 0;
        kq_tolvenar_execlistline(line, list, item);
        kq_winbox_texteditorinsertline(doc, line, 0, -1, kq_tolvenar_execsourceline + k);
        k++;
    }
}

bool kq_tolvenar_execislinux(int32_t bit)
{
    return bit == kq_tolvenar_execlinuxcell || bit == kq_tolvenar_execlinuxppc || bit == kq_tolvenar_execlinuxx64 ||
           bit == kq_tolvenar_execlinuxx86;
}

bool kq_tolvenar_execiswindows(int32_t bit)
{
    return bit == kq_tolvenar_execwindowsx64 || bit == kq_tolvenar_execwindowsx86;
}

// A target chosen with the flag of its template field on.
bool kq_tolvenar_execwith(const kq_ttolvenarexec *exec, int32_t bit, const char *flag)
{
    const kq_ttolvenarexectarget *t = kq_tolvenar_exectarget(bit);
    // The order of the tests matters: t is null for a bit that is no single target, and must be
    // checked before t->options is read.
    return t != nullptr && (exec->targets & bit) != 0 && kq_tolvenar_execflag(exec->field[t->options], flag) != 0;
}

// Each package of the multi-architecture tree counts this executable once.
int kq_tolvenar_execdebcount(const kq_ttolvenarexec *exec)
{
    int n = 0;
    for (const kq_ttolvenarexectarget &t : kq_tolvenar_exectargets)
        n += kq_tolvenar_execislinux(t.bit) && kq_tolvenar_execwith(exec, t.bit, "Createdeb") ? 1 : 0;
    return n;
}

} // namespace

void kq_tolvenar_execreplaceline(char *line, const char *key, const char *value)
{
    kq_tolvenar_execdirective(line, "[replace]", key, value);
}

void kq_tolvenar_execlistline(char *line, const char *list, const char *item)
{
    kq_tolvenar_execdirective(line, "[list]", list, item);
}

void kq_tolvenar_execappid(char *out)
{
    int date = 0;
    int time = 0;
    kq_driver_getdate(&date, &time);
    // The bytes are taken from the lowest up, so k = 0 feeds bits 0 to 7 and k = 3 feeds bits 24
    // to 31.
    const uint32_t word = static_cast<uint32_t>(time);
    char c[4][12];
    int crc = 0;
    for (int k = 0; k < 4; k++) {
        // The register is carried from round to round: c[0] depends on one byte and c[3] on all
        // four.
        crc = kq_sys_getcrc(crc, static_cast<int>((word >> (8 * k)) & 255u));
        static constexpr char digits[] = "0123456789abcdef";
        // Highest digit first: the shift runs from 28 down to 0, so a register of 0x2a gives
        // "0000002a" with its leading zeros kept. The cast makes the shift one of an unsigned
        // value.
        for (int d = 0; d < 8; d++)
            c[k][d] = digits[(static_cast<uint32_t>(crc) >> (28 - 4 * d)) & 15u];
        c[k][8] = 0;
    }
    // 8-4-4-4-12: the first register, the second and third halved, the fourth.
    char *p = out;
    auto put = [&](const char *text, int n) {
        std::memcpy(p, text, static_cast<size_t>(n));
        p += n;
    };
    put(c[0], 8);
    put("-", 1);
    put(c[1], 4);
    put("-", 1);
    put(c[1] + 4, 4);
    put("-", 1);
    put(c[2], 4);
    put("-", 1);
    put(c[2] + 4, 4);
    // No dash before this one: the second half of c[2] and the eight digits of c[3] form the last
    // group of 12. With 32 digits, four dashes and the terminator, out needs 37 bytes.
    put(c[3], 8);
    *p = 0;
}

// Adds 4096 bytes to the total and then divides, dropping the remainder. Two packages of 1000000
// bytes give 2004096 / 1024 = 1957, and n = 0 gives 4.
int64_t kq_tolvenar_execinstalledsize(int n, int64_t size)
{
    // 64 bits: four packages of executables past 512 MiB overflow 32.
    return (static_cast<int64_t>(n) * size + 4096) / 1024;
}

// The caller owns the result and normally hands it to execprocess, which frees it. An unknown
// target or a name that does not fit gives a new document with no values written.
kq_twbtexteditor *kq_tolvenar_exectemplate(const kq_ttolvenarexec *exec, int step, int32_t bit)
{
    const kq_ttolvenarexectarget *t = kq_tolvenar_exectarget(bit);
    char name[kq_tolvenar_execnamesize];
    if (t == nullptr ||
        !kq_tolvenar_execjoin(name, {t->stem, step == kq_tolvenar_execstepmakefile ? "_makefile.etx" : "_project.etx"}))
        return kq_winbox_texteditornew();
    // The name carries no directory, so the callers mount the template package before they come
    // here.
    kq_twbtexteditor *doc = kq_winbox_texteditorload(name);
    if (doc == nullptr)
        doc = kq_winbox_texteditornew();
    kq_tfield *f = exec->field[t->options];
    auto v = [&](const char *key) { return kq_tolvenar_execvalue(f, key); };
    const char *n = exec->name;
    constexpr int first = kq_tolvenar_execfirstline;
    switch (step) {
    case kq_tolvenar_execstepdeb: {
        char exe[kq_tolvenar_execnamesize];
        // The output of the desktop step, looked for in the current directory. It has to be there
        // already for its size to be counted, which is why Generate makes the executable before
        // the Debian tree.
        kq_tolvenar_execjoin(exe, {n, t->suffix});
        char size[kq_tolvenar_execnamesize];
        // Narrowed to int only after the division: in KiB, even four executables of the largest
        // int size stay far inside the range of int.
        kq_str_inttodec(size, static_cast<int>(kq_tolvenar_execinstalledsize(kq_tolvenar_execdebcount(exec),
                                                                                kq_file_getsize(exe))));
        kq_tolvenar_execsetlines(doc, first,
                                 {{"$executablename$", n},
                                  {"$version$", v("Version")},
                                  {"$categories$", v("Categories")},
                                  {"$installedsize$", size},
                                  {"$maintainer$", v("Maintainer")},
                                  {"$description$", v("Description")}});
        break;
    }
    case kq_tolvenar_execstepiss: {
        char appid[40];
        kq_tolvenar_execappid(appid);
        kq_tolvenar_execsetlines(doc, first,
                                 {{"$executablename$", n},
                                  {"$version$", v("Version")},
                                  {"$appid$", appid},
                                  {"$publisher$", v("Publisher")},
                                  {"$appurl$", v("Appurl")}});
        // Without the other Windows installer its part of the script goes.
        if (bit == kq_tolvenar_execwindowsx64 && !kq_tolvenar_execwith(exec, kq_tolvenar_execwindowsx86, "Createiss"))
            kq_tolvenar_execsetlines(doc, 7, {{"$filesexecutable32$", ""}, {"$iconsexecutable32$", ""}});
        // The mirror case: an x86 script made without the x64 one has the 64-bit lines blanked.
        // When both installers are wanted, neither pair is overwritten and the template's own
        // lines stand.
        if (bit == kq_tolvenar_execwindowsx86 && !kq_tolvenar_execwith(exec, kq_tolvenar_execwindowsx64, "Createiss"))
            kq_tolvenar_execsetlines(doc, 9, {{"$filesexecutable64$", ""}, {"$iconsexecutable64$", ""}});
        break;
    }
    case kq_tolvenar_execstepapp:
        kq_tolvenar_execsetlines(doc, first, {{"$executablename$", n}, {"$packagename$", v("Packagename")}});
        break;
    case kq_tolvenar_execstepandroid: {
        char jar[kq_tolvenar_execnamesize];
        kq_tolvenar_execstartuppath(jar, "../lib/arm_android_gcc/halverdev.jar");
        // The parts of the dotted name as the line reader's fields.
        char dotted[kq_tolvenar_execnamesize];
        // Worked on in a copy, so the option's own text keeps its dots. "com.example.demo" becomes
        // "com,example,demo" and gives the parts "com", "example" and "demo".
        kq_str_copy(dotted, v("Packagename"));
        for (char *c = dotted; *c != 0; c++)
            if (*c == '.')
                *c = ',';
        // A name with fewer than three parts leaves the remaining ones empty, so "example.demo"
        // has an empty third part. Parts after the third are not used.
        char part[3][kq_tolvenar_execnamesize];
        for (int i = 0; i < 3; i++)
            if (kq_zov_getfield(part[i], dotted, i) < 0)
                part[i][0] = 0;
        kq_tolvenar_execsetlines(doc, first,
                                 {{"$executablename$", n},
                                  {"$versioncode$", v("Versioncode")},
                                  {"$version$", v("Version")},
                                  {"$halverdevjar$", jar},
                                  {"$packagename0$", part[0]},
                                  {"$packagename1$", part[1]},
                                  {"$packagename2$", part[2]}});
        break;
    }
    case kq_tolvenar_execstepios:
        kq_tolvenar_execsetlines(doc, first,
                                 {{"$executablename$", n}, {"$packagename$", v("Packagename")}, {"$version$", v("Version")}});
        break;
    case kq_tolvenar_execstepmakefile:
        if (bit == kq_tolvenar_execandroid)
            kq_tolvenar_execsetlines(doc, first,
                                     {{"$executablename$", n},
                                      {"$tolvenarkqinclude$", v("Tolvenarkqinclude")},
                                      {"$ndkpath$", v("Ndkpath")},
                                      {"$jniinclude$", v("Jniinclude")}});
        else if (bit == kq_tolvenar_execios)
            kq_tolvenar_execsetlines(doc, first,
                                     {{"$executablename$", n},
                                      {"$tolvenarkqinclude$", v("Tolvenarkqinclude")},
                                      {"$sysroot$", v("Sysroot")},
                                      {"$emulatorsysroot$", v("emulatorsysroot")}});
        else
            kq_tolvenar_execsetlines(doc, first,
                                     {{"$executablename$", n},
                                      {"$tolvenarkqinclude$", v("Tolvenarkqinclude")},
                                      {"$openglinclude$", v("Openglinclude")},
                                      {"$npapiinclude$", v("Npapiinclude")}});
        // Written before the sources go in, so it moves down behind them.
        if (bit == kq_tolvenar_execmacosx)
            kq_tolvenar_execsetlines(doc, kq_tolvenar_execsourceline, {{"$sysroot$", v("Sysroot")}});
        kq_tolvenar_execsources(doc, exec->sourcelist);
        break;
    // An unknown step leaves the loaded template as it is.
    default:
        break;
    }
    return doc;
}

// Takes over doc: the caller must not use or free it afterwards.
void kq_tolvenar_execprocess(kq_twbtexteditor *doc)
{
    // A template that changes directory leaves the next steps where they were.
    char directory[kq_tolvenar_execnamesize] = {};
    // The buffer starts zeroed, so when no directory is delivered it stays empty and the restoring
    // below is skipped.
    kq_file_getcurrentdirectory(directory);
    kq_zov_templatecompiler(doc);
    kq_winbox_texteditorfree(doc);
    if (directory[0] != 0)
        kq_file_setcurrentdirectory(directory);
}

namespace {

void kq_tolvenar_execrunstep(const kq_ttolvenarexec *exec, int step, int32_t bit)
{
    kq_tolvenar_execprocess(kq_tolvenar_exectemplate(exec, step, bit));
}

// A licence or icon copied to target, after the request when it is missing.
void kq_tolvenar_execcopyrequired(const char *source, const char *target, const char *missing)
{
    // The request only informs: the step goes on afterwards, and the copy is still tried. An empty
    // target, left by a path that did not fit, skips the copy.
    if (kq_file_getsize(source) <= 0)
        kq_tolvenar_execmessage(missing);
    if (target[0] != 0)
        kq_file_copy(source, target);
}

} // namespace

void kq_tolvenar_execdeb(const kq_ttolvenarexec *exec, int32_t bit)
{
    const kq_ttolvenarexectarget *t = kq_tolvenar_exectarget(bit);
    // Refused before the mount, so this early return has nothing to unmount.
    if (t == nullptr || !kq_tolvenar_execislinux(bit))
        return;
    kq_tfilevirtual *templates = kq_tolvenar_execmounttemplates();
    // The template runs first, as it makes the tree; the executable, the licence and the icon are
    // then put into it.
    kq_tolvenar_execrunstep(exec, kq_tolvenar_execstepdeb, bit);
    kq_tfield *f = exec->field[t->options];
    const char *n = exec->name;
    char source[kq_tolvenar_execnamesize];
    char target[kq_tolvenar_execnamesize];
    const char *tree = "projects/multiarch_linux_deb/";
    // For "demo" the copy goes to "projects/multiarch_linux_deb/demo/opt/demo/demo" plus the
    // target's suffix. The suffix keeps the executables of several Linux targets apart in the one
    // tree.
    if (kq_tolvenar_execjoin(source, {n, t->suffix}) &&
        kq_tolvenar_execjoin(target, {tree, n, "/opt/", n, "/", n, t->suffix}))
        kq_file_copy(source, target);
    // This path and the icon's bear no suffix, so all Linux targets of one executable write the
    // same two files, each from its own options.
    kq_tolvenar_execjoin(target, {tree, n, "/opt/", n, "/license.txt"});
    kq_tolvenar_execcopyrequired(kq_tolvenar_execvalue(f, "Licensefile"), target, kq_tolvenar_execnolicense);
    kq_ttolvenarexecicon icon{64, {}};
    kq_tolvenar_execjoin(icon.path, {tree, n, "/usr/share/pixmaps/", n, ".png"});
    kq_tolvenar_execicons(kq_tolvenar_execvalue(f, "Icon"), &icon, 1);
    kq_tolvenar_execunmounttemplates(templates);
}

void kq_tolvenar_execiss(const kq_ttolvenarexec *exec, int32_t bit)
{
    const kq_ttolvenarexectarget *t = kq_tolvenar_exectarget(bit);
    if (t == nullptr || !kq_tolvenar_execiswindows(bit))
        return;
    kq_tfilevirtual *templates = kq_tolvenar_execmounttemplates();
    kq_tolvenar_execrunstep(exec, kq_tolvenar_execstepiss, bit);
    kq_tfield *f = exec->field[t->options];
    char target[kq_tolvenar_execnamesize];
    const char *tree = "projects/multiarch_windows_iss/";
    // The executable's name is part of both file names because the directory is shared: scripts of
    // different executables lie side by side in it. The two Windows targets of one executable use
    // the same two names.
    kq_tolvenar_execjoin(target, {tree, "license_", exec->name, ".txt"});
    kq_tolvenar_execcopyrequired(kq_tolvenar_execvalue(f, "Licensefile"), target, kq_tolvenar_execnolicense);
    kq_tolvenar_execjoin(target, {tree, exec->name, ".ico"});
    kq_tolvenar_execcopyrequired(kq_tolvenar_execvalue(f, "Icon"), target, kq_tolvenar_execnoicon);
    kq_tolvenar_execunmounttemplates(templates);
}

void kq_tolvenar_execapp(const kq_ttolvenarexec *exec)
{
    kq_tfilevirtual *templates = kq_tolvenar_execmounttemplates();
    kq_tolvenar_execrunstep(exec, kq_tolvenar_execstepapp, kq_tolvenar_execmacosx);
    // The executable's name with its suffix serves twice, as the bundle's name and as the file
    // inside it: "demo" is copied from "demo_macosx86" to
    // "demo_macosx86.app/Contents/MacOs/demo_macosx86".
    char exe[kq_tolvenar_execnamesize];
    char target[kq_tolvenar_execnamesize];
    if (kq_tolvenar_execjoin(exe, {exec->name, "_macosx86"}) &&
        kq_tolvenar_execjoin(target, {exe, ".app/Contents/MacOs/", exe}))
        kq_file_copy(exe, target);
    kq_tolvenar_execjoin(target, {exe, ".app/Contents/Resources/icon.icns"});
    kq_tolvenar_execcopyrequired(kq_tolvenar_execvalue(exec->field[kq_tolvenar_execfieldmacosxb], "Icon"), target,
                                 kq_tolvenar_execnoicon);
    kq_tolvenar_execunmounttemplates(templates);
}

void kq_tolvenar_execandroidproject(const kq_ttolvenarexec *exec)
{
    kq_tfilevirtual *templates = kq_tolvenar_execmounttemplates();
    kq_tolvenar_execrunstep(exec, kq_tolvenar_execstepandroid, kq_tolvenar_execandroid);
    kq_tolvenar_execunmounttemplates(templates);
}

void kq_tolvenar_execmakefile(const kq_ttolvenarexec *exec, int32_t bit)
{
    if (kq_tolvenar_exectarget(bit) == nullptr)
        return;
    kq_tfilevirtual *templates = kq_tolvenar_execmounttemplates();
    kq_tolvenar_execrunstep(exec, kq_tolvenar_execstepmakefile, bit);
    // Run here directly and not through execandroidproject, which would mount the template package
    // a second time while it is still mounted.
    if (bit == kq_tolvenar_execandroid)
        kq_tolvenar_execrunstep(exec, kq_tolvenar_execstepandroid, bit);
    kq_tolvenar_execunmounttemplates(templates);
}

int kq_tolvenar_execgenerate(kq_ttolvenarexec *exec)
{
    // Checked before anything is written, because the steps build file and directory names from
    // it. A separator or ".." in it would lead the outputs elsewhere.
    if (!kq_tolvenar_execnameok(exec->name)) {
        kq_tolvenar_execmessage(kq_tolvenar_execbadname);
        return -1;
    }
    for (const kq_ttolvenarexectarget &t : kq_tolvenar_exectargets) {
        if ((exec->targets & t.bit) == 0)
            continue;
        const bool executable = kq_tolvenar_execflag(exec->field[t.field], "Createexecutable") != 0;
        const bool makefile = kq_tolvenar_execflag(exec->field[t.options], "Createmakefile") != 0;
        kq_tfield *options = exec->field[t.options];
        if (t.bit == kq_tolvenar_execandroid) {
            // The project is made for either choice and before the executable step, which puts its
            // image and icons under the same project directory.
            if (executable || makefile)
                kq_tolvenar_execandroidproject(exec);
            if (executable)
                kq_tolvenar_execandroidexecutable(exec);
        } else if (t.bit == kq_tolvenar_execios) {
            if (executable)
                kq_tolvenar_execiosexecutable(exec);
        } else {
            // Comes before the packaging steps, since the Debian tree and the bundle copy the
            // finished executable. With this flag off they work with whatever executable of that
            // name is already there.
            if (executable)
                kq_tolvenar_execdesktop(exec, t);
            if (kq_tolvenar_execislinux(t.bit) && kq_tolvenar_execflag(options, "Createdeb") != 0)
                kq_tolvenar_execdeb(exec, t.bit);
            if (kq_tolvenar_execiswindows(t.bit) && kq_tolvenar_execflag(options, "Createiss") != 0)
                kq_tolvenar_execiss(exec, t.bit);
            if (t.bit == kq_tolvenar_execmacosx && kq_tolvenar_execflag(options, "Createapp") != 0)
                kq_tolvenar_execapp(exec);
        }
        if (makefile)
            kq_tolvenar_execmakefile(exec, t.bit);
    }
    // Also reached when a step showed a request, for example for a missing icon: -1 stands only
    // for the refused name.
    return 0;
}
