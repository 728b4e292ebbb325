// The executable compiler's settings: the record with its 19 option
// fields, and the ".xcm" file that keeps them.
#include "kq_tolvenarexec.h"

#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <cstring>

#include "kq_consolprint.h"
#include "kq_filevirtual.h"
#include "kq_packfile.h"
#include "kq_sys.h"
#include "kq_tolvenar.h"
#include "kq_fieldwindow.h"
#include "kq_keyboard.h"
#include "kq_mouse.h"
#include "kq_texteditorview.h"
#include "kq_winbox.h"
#include "kq_winboxdialog.h"
#include "kq_winboxfield.h"
#include "kq_winboxfileselect.h"
#include "kq_winboxwindow.h"
#include "kq_zovline.h"
#include "kq_zovtools.h"
#include "kq_field.h"
#include "kq_file.h"
#include "kq_filechunck.h"
#include "kq_mem.h"
#include "kq_str.h"
#include "kq_stream.h"
#include "kq_streamchunck.h"
#include "kq_texteditor.h"
#include "kq_version.h"

namespace {

// Holds the settings of a program to be packaged, lets the user edit them in a window, and builds
// the package file or a new project's directories from them. kq_tolvenar_executablecompiler makes
// the record and the window, whose inputs write straight into the record, and kq_tolvenar_execrun
// turns each click into a call on that record. Writing and reading share one fixed order of
// values, and reading walks the data twice, first to check it and then to apply it. The package is
// built between an open and a close call: start script, splash picture, then the lines of the file
// list.
struct kq_ttolvenarexeckey {
    const char *name;
    const char *control;
    const char *value;
};

constexpr const char *kq_tolvenar_execseparator = "--------- 0 ---------";
constexpr const char *kq_tolvenar_execbool = "bool";

// The processor keys between "FPU" and "Optimization", per target kind.
const kq_ttolvenarexeckey kq_tolvenar_execx86keys[] = {
    {"MMX", "bool", "0"}, {"3DNOW", "bool", "0"}, {"SSE", "bool", "0"}};
const kq_ttolvenarexeckey kq_tolvenar_execmackeys[] = {{"MMX", "bool", "0"}, {"SSE", "bool", "0"}};
// One of the defaults is on, the G3, so an untouched record names a single processor.
const kq_ttolvenarexeckey kq_tolvenar_execppckeys[] = {
    {"Altivec (VMX)", "bool", "0"}, {"G3", "bool", "1"}, {"G4", "bool", "0"}, {"G5", "bool", "0"}};
const kq_ttolvenarexeckey kq_tolvenar_execcellkeys[] = {{"Altivec", "bool", "0"}, {"SPE", "bool", "0"}};
// Used for both the Android and the iOS options, so a change here reaches both.
const kq_ttolvenarexeckey kq_tolvenar_execarmkeys[] = {
    {"Thumb mode", "bool", "0"}, {"NEON", "bool", "0"}, {"ARMv6", "bool", "0"}, {"ARMv7", "bool", "1"}};

// Placeholders of the examples a user replaces.
constexpr const char *kq_tolvenar_execpackagename = "com.example.product";

const kq_ttolvenarexeckey kq_tolvenar_execmacosx2keys[] = {
    {"Createapp", "bool", "0"},
    {"Packagename", "string", kq_tolvenar_execpackagename},
    {"Icon", "string", "resources/bitmaps/icon.icns"},
    {kq_tolvenar_execseparator, "separator", ""},
    {"Createmakefile", "bool", "0"},
    {"Tolvenarkqinclude", "string", "../../../../include"},
    {"Openglinclude", "string", "/disk_c/sdk/opengl/include"},
    {"Npapiinclude", "string", "/sdk/netscape/include"},
    {"Sysroot", "string", "/Developer/SDKs/MacOSX10.6.sdk"}};
const kq_ttolvenarexeckey kq_tolvenar_execandroid2keys[] = {
    {"Url0", "string", "http://www.example.com/download/resource.dsc"},
    {"Url1", "string", "http://mirror.example.com/download/resource.dsc"},
    {"Progressbarpage", "string", "resources/bitmaps/progressbarpage.bvf"},
    {"Progressbar", "string", "resources/bitmaps/progressbar.bvf"},
    {"Targetfilevirtual", "string", "resources/bin/product_1_00_android.dsc"}};
// kq_tolvenar_exectargets pairs Android with this third field rather than with the second one.
const kq_ttolvenarexeckey kq_tolvenar_execandroid3keys[] = {
    {"Packagename", "string", kq_tolvenar_execpackagename},
    {"Versioncode", "string", "1"},
    {"Version", "string", "1.00"},
    {"Icon", "string", "resources/bitmaps/icon.tga"},
    {kq_tolvenar_execseparator, "separator", ""},
    {"Createmakefile", "bool", "0"},
    {"Tolvenarkqinclude", "string", "../../../../include"},
    {"Ndkpath", "string", "/disk_c/sdk/android"},
    {"Jniinclude", "string", "/disk_c/sdk/java/include"}};
const kq_ttolvenarexeckey kq_tolvenar_execios2keys[] = {
    {"Packagename", "string", kq_tolvenar_execpackagename},
    {"Version", "string", "1.00"},
    {"Icon", "string", "resources/bitmaps/icon.tga"},
    {kq_tolvenar_execseparator, "separator", ""},
    {"Createmakefile", "bool", "0"},
    {"Tolvenarkqinclude", "string", "../../../../include"},
    {"Sysroot", "string", "/Developer/Platforms/iPhoneOS.platform/Developer/SDKs/iPhoneOS4.2.sdk"},
    {"emulatorsysroot", "string",
     "/Developer/Platforms/iPhoneSimulator.platform/Developer/SDKs/iPhoneSimulator4.2.sdk"}};

// The array's length is taken from its type, so the tables need no end marker.
template <int n>
void kq_tolvenar_execinsertkeys(kq_tfield *field, const kq_ttolvenarexeckey (&keys)[n])
{
    // The tables list name, control, value, while kq_field_insertkey takes the value before the
    // control.
    for (const kq_ttolvenarexeckey &k : keys)
        kq_field_insertkey(field, k.name, k.value, k.control);
}

// Builds the first options field of a target: two common keys, the processor's own, and the
// optimization last. The x86 table of three keys thus makes a field of six, the ppc table one of
// seven.
template <int n>
kq_tfield *kq_tolvenar_execprocessorfield(const char *title, const kq_ttolvenarexeckey (&keys)[n])
{
    kq_tfield *field = kq_field_new();
    kq_field_setname(field, title);
    kq_field_insertkey(field, "Createexecutable", "1", kq_tolvenar_execbool);
    kq_field_insertkey(field, "FPU", "1", kq_tolvenar_execbool);
    kq_tolvenar_execinsertkeys(field, keys);
    // The control limits the value to 0 to 100 and the default stands in the middle.
    kq_field_insertkey(field, "Optimization", "50", "int1limit(0,100)");
    return field;
}

// "Linux x86 options 2" and its three siblings; product is "x86", ...
kq_tfield *kq_tolvenar_execlinux2field(const char *title, const char *product)
{
    // With product "x86" the menu name becomes "Product x86", so each target starts with a name of
    // its own.
    char menuname[64];
    kq_str_copy(menuname, "Product ");
    kq_str_append(menuname, product);
    const kq_ttolvenarexeckey keys[] = {{"Createdeb", "bool", "0"},
                                        {"Version", "string", "1.00"},
                                        {"Maintainer", "string", "Example Games - http://www.example.com"},
                                        {"Description", "string", "Product description."},
                                        {"Categories", "string", "Game;"},
                                        {"Menuname", "string", menuname},
                                        {"Icon", "string", "resources/bitmaps/icon.tga"},
                                        {"Licensefile", "string", "license.txt"},
                                        {kq_tolvenar_execseparator, "separator", ""},
                                        {"Createmakefile", "bool", "0"},
                                        {"Tolvenarkqinclude", "string", "../../../../include"},
                                        {"Openglinclude", "string", "/disk_c/sdk/opengl/include"},
                                        {"Npapiinclude", "string", "/disk_c/sdk/netscape/include"}};
    kq_tfield *field = kq_field_new();
    kq_field_setname(field, title);
    kq_tolvenar_execinsertkeys(field, keys);
    return field;
}

// Has the same shape as the Linux field, but with the keys for a Windows installer script, a
// publisher and an .ico picture.
kq_tfield *kq_tolvenar_execwindows2field(const char *title, const char *product)
{
    char menuname[64];
    kq_str_copy(menuname, "Product ");
    kq_str_append(menuname, product);
    const kq_ttolvenarexeckey keys[] = {{"Createiss", "bool", "0"},
                                        {"Version", "string", "1.00"},
                                        {"Publisher", "string", "Company"},
                                        {"Appurl", "string", "http://www.example.com"},
                                        {"Menuname", "string", menuname},
                                        {"Icon", "string", "resources/bitmaps/icon.ico"},
                                        {"Licensefile", "string", "license.txt"},
                                        {kq_tolvenar_execseparator, "separator", ""},
                                        {"Createmakefile", "bool", "0"},
                                        {"Tolvenarkqinclude", "string", "../../../../include"},
                                        {"Openglinclude", "string", "/sdk/opengl/include"},
                                        {"Npapiinclude", "string", "/sdk/netscape/include"}};
    kq_tfield *field = kq_field_new();
    kq_field_setname(field, title);
    kq_tolvenar_execinsertkeys(field, keys);
    return field;
}

template <int n>
kq_tfield *kq_tolvenar_execplainfield(const char *title, const kq_ttolvenarexeckey (&keys)[n])
{
    kq_tfield *field = kq_field_new();
    kq_field_setname(field, title);
    kq_tolvenar_execinsertkeys(field, keys);
    return field;
}

// ---- the stream's reader: every count and length checked first ----

struct kq_ttolvenarexecreader {
    const uint8_t *data;
    int size;
    // Bytes already read; size - pos is what is left, and each check below compares with that
    // instead of adding to pos, which a huge length could overflow.
    int pos;
    // Once false it stays false: each later read then gives 0 or an empty text, so a caller may
    // read several values and test once at the end.
    bool ok;

    // Reads four bytes with the highest first: 00 00 01 02 gives 258. A short rest fails without
    // moving pos.
    int32_t integer()
    {
        if (!ok || size - pos < 4) {
            ok = false;
            return 0;
        }
        const uint8_t *p = data + pos;
        pos += 4;
        // Each byte is widened to unsigned before the shift, since a top byte of 128 or more would
        // not fit a signed int.
        return static_cast<int32_t>(static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
                                    static_cast<uint32_t>(p[2]) << 8 | p[3]);
    }

    // out: kq_tolvenar_execnamesize bytes, always terminated.
    void string(char *out)
    {
        // Terminated before anything can fail, so the caller has a valid text even when the length
        // is bad.
        out[0] = 0;
        const int32_t n = integer();
        if (!ok || n < 0 || n > size - pos) {
            ok = false;
            return;
        }
        int i = 0;
        // Stops at the buffer's end or at a zero byte inside the data. The position still moves by
        // the full stored length, so a cut text does not shift what follows.
        while (i < n && i < kq_tolvenar_execnamesize - 1 && data[pos + i] != 0) {
            out[i] = static_cast<char>(data[pos + i]);
            i++;
        }
        out[i] = 0;
        pos += n;
    }

    // A count that the rest of the stream can hold, each item at least
    // minimum bytes long.
    int32_t count(int minimum)
    {
        // With 40 bytes left and items of at least 12 bytes, a count of 3 passes and 4 fails. A
        // damaged count is thus refused before any loop runs on it.
        const int32_t n = integer();
        if (!ok || n < 0 || n > (size - pos) / minimum)
            ok = false;
        return ok ? n : 0;
    }
};

// Tells which option fields a file of the given version contains. The later "options 2" fields are
// absent from older files, and reading them anyway would take the next field's bytes for theirs.
bool kq_tolvenar_execfieldstored(int index, int version)
{
    switch (index) {
    case kq_tolvenar_execfieldlinuxx86b:
    case kq_tolvenar_execfieldlinuxx64b:
    case kq_tolvenar_execfieldlinuxppcb:
    case kq_tolvenar_execfieldlinuxcellb:
        return version > kq_tolvenar_execlinux2;
    case kq_tolvenar_execfieldwindowsx86b:
    case kq_tolvenar_execfieldwindowsx64b:
        return version > kq_tolvenar_execwindows2;
    case kq_tolvenar_execfieldmacosxb:
        return version > kq_tolvenar_execmacosx2;
    default:
        return true;
    }
}

// One list of lines; refilled when doc is not null.
void kq_tolvenar_execreadlines(kq_ttolvenarexecreader &in, kq_twbtexteditor *doc)
{
    // Each line takes at least the four bytes of its length, hence the minimum of 4.
    const int32_t n = in.count(4);
    char line[kq_tolvenar_execnamesize];
    for (int32_t i = 0; i < n && in.ok; i++) {
        in.string(line);
        if (doc != nullptr && in.ok)
            kq_winbox_texteditorappendline(doc, line);
    }
}

// Walks the settings after the version; changes exec only when it is not
// null, so a first pass proves the stream whole before a second applies it.
bool kq_tolvenar_execreadbody(kq_ttolvenarexecreader &in, int version, kq_ttolvenarexec *exec)
{
    char text[kq_tolvenar_execnamesize];
    // In the checking pass these stay null and the texts go to a scratch buffer; in the applying
    // pass they name the record's own buffers.
    char *strings[] = {nullptr, nullptr, nullptr, nullptr};
    if (exec != nullptr) {
        strings[0] = exec->name;
        strings[1] = exec->initfile;
        strings[2] = exec->splashfile;
        strings[3] = exec->packagefile;
    }
    // The targets stand between the first text and the other three, so the name is read alone and
    // the loop below starts at 1. The order must match kq_tolvenar_execwrite.
    in.string(exec != nullptr ? strings[0] : text);
    const int32_t targets = in.integer();
    if (exec != nullptr)
        exec->targets = targets;
    for (int i = 1; i < 4; i++)
        in.string(exec != nullptr ? strings[i] : text);
    if (exec != nullptr) {
        // Both lists are emptied whatever the version, so a file from before the source list
        // leaves that list empty instead of keeping the earlier lines.
        kq_winbox_texteditordeleteallline(exec->filelist);
        kq_winbox_texteditordeleteallline(exec->sourcelist);
    }
    kq_tolvenar_execreadlines(in, exec != nullptr ? exec->filelist : nullptr);
    if (version > kq_tolvenar_execsourcelist)
        kq_tolvenar_execreadlines(in, exec != nullptr ? exec->sourcelist : nullptr);
    char name[kq_tolvenar_execnamesize];
    char value[kq_tolvenar_execnamesize];
    char control[kq_tolvenar_execnamesize];
    for (int f = 0; f < kq_tolvenar_nbexecfield && in.ok; f++) {
        // A field the file does not have is passed over, and the record keeps the keys it holds.
        if (!kq_tolvenar_execfieldstored(f, version))
            continue;
        // A key is three texts, each with a length of four bytes, so it takes at least 12.
        const int32_t n = in.count(12);
        for (int32_t k = 0; k < n && in.ok; k++) {
            in.string(name);
            in.string(value);
            in.string(control);
            if (exec == nullptr || !in.ok)
                continue;
            // The file is merged into the field by name: a known key gets the stored control and
            // value, an unknown one is added, and a key the file lacks keeps what it had. If a
            // name comes twice, the later entry wins.
            kq_tfield *field = exec->field[f];
            const int index = kq_field_getkeyindex(field, name);
            if (index < 0) {
                kq_field_insertkey(field, name, value, control);
            } else {
                kq_field_setindexedkeycontrol(field, index, control);
                kq_field_setindexedkeyvalue(field, index, value);
            }
        }
    }
    return in.ok;
}

// The count goes first and a line without text is written as an empty one, so the number of texts
// always agrees with the count.
void kq_tolvenar_execwritelines(kq_tstream *stream, kq_twbtexteditor *doc)
{
    const int n = kq_winbox_texteditorgetnbline(doc);
    kq_stream_writeint(stream, n);
    for (int i = 0; i < n; i++) {
        char *text = nullptr;
        kq_winbox_texteditorgetline(doc, &text, nullptr, nullptr, i);
        kq_stream_writestring(stream, text != nullptr ? text : "");
    }
}

} // namespace

void kq_tolvenar_execdefaultfields(kq_ttolvenarexec *exec)
{
    // Old fields are freed before the new ones are stored, so the function also serves to reset a
    // record in use. On a record fresh from kq_tolvenar_execnew the slots are still null.
    for (kq_tfield *&f : exec->field) {
        kq_field_free(f);
        f = nullptr;
    }
    kq_tfield **f = exec->field;
    // The title becomes the field's name, and kq_tolvenar_execeditfields uses that name as the
    // title of the field's window.
    f[kq_tolvenar_execfieldlinuxx86] = kq_tolvenar_execprocessorfield("Linux x86 options", kq_tolvenar_execx86keys);
    f[kq_tolvenar_execfieldlinuxx86b] = kq_tolvenar_execlinux2field("Linux x86 options 2", "x86");
    f[kq_tolvenar_execfieldlinuxx64] = kq_tolvenar_execprocessorfield("Linux x64 options", kq_tolvenar_execx86keys);
    f[kq_tolvenar_execfieldlinuxx64b] = kq_tolvenar_execlinux2field("Linux x64 options 2", "x64");
    f[kq_tolvenar_execfieldlinuxppc] = kq_tolvenar_execprocessorfield("Linux ppc options", kq_tolvenar_execppckeys);
    f[kq_tolvenar_execfieldlinuxppcb] = kq_tolvenar_execlinux2field("Linux ppc options 2", "ppc");
    f[kq_tolvenar_execfieldwindowsx86] =
        kq_tolvenar_execprocessorfield("Windows x86 options", kq_tolvenar_execx86keys);
    f[kq_tolvenar_execfieldwindowsx86b] = kq_tolvenar_execwindows2field("Windows x86 options 2", "x86");
    f[kq_tolvenar_execfieldwindowsx64] =
        kq_tolvenar_execprocessorfield("Windows x64 options", kq_tolvenar_execx86keys);
    f[kq_tolvenar_execfieldwindowsx64b] = kq_tolvenar_execwindows2field("Windows x64 options 2", "x64");
    f[kq_tolvenar_execfieldmacosx] = kq_tolvenar_execprocessorfield("MacOsX options", kq_tolvenar_execmackeys);
    f[kq_tolvenar_execfieldmacosxb] = kq_tolvenar_execplainfield("MacOsX options 2", kq_tolvenar_execmacosx2keys);
    f[kq_tolvenar_execfieldandroid] = kq_tolvenar_execprocessorfield("Android options", kq_tolvenar_execarmkeys);
    f[kq_tolvenar_execfieldandroidb] =
        kq_tolvenar_execplainfield("Android options 2", kq_tolvenar_execandroid2keys);
    f[kq_tolvenar_execfieldandroidc] =
        kq_tolvenar_execplainfield("Android options 3", kq_tolvenar_execandroid3keys);
    f[kq_tolvenar_execfieldios] = kq_tolvenar_execprocessorfield("iOS options", kq_tolvenar_execarmkeys);
    f[kq_tolvenar_execfieldiosb] = kq_tolvenar_execplainfield("iOS options 2", kq_tolvenar_execios2keys);
    f[kq_tolvenar_execfieldlinuxcell] =
        kq_tolvenar_execprocessorfield("Linux cell options", kq_tolvenar_execcellkeys);
    f[kq_tolvenar_execfieldlinuxcellb] = kq_tolvenar_execlinux2field("Linux cell options 2", "cell");
}

kq_ttolvenarexec *kq_tolvenar_execnew()
{
    // The record comes zeroed, so its texts are empty, no target is chosen and the field slots are
    // null, as kq_tolvenar_execdefaultfields expects.
    auto *exec = static_cast<kq_ttolvenarexec *>(kq_mem_clearalloc(static_cast<int>(sizeof(kq_ttolvenarexec))));
    exec->filelist = kq_winbox_texteditornew();
    // The two sample lines show the two forms that kq_tolvenar_execpackline understands.
    kq_winbox_texteditorappendline(exec->filelist, "file(\"source\",\"target\")");
    kq_winbox_texteditorappendline(exec->filelist, "dir(\"source\",\"target\",0,0)");
    exec->sourcelist = kq_winbox_texteditornew();
    kq_winbox_texteditorappendline(exec->sourcelist, "main.c");
    kq_tolvenar_execdefaultfields(exec);
    return exec;
}

// The record owns its two documents and its fields, so they go with it. The documents must already
// be released from their windows, as kq_tolvenar_executablecompiler does.
void kq_tolvenar_execfree(kq_ttolvenarexec *exec)
{
    if (exec == nullptr)
        return;
    kq_winbox_texteditorfree(exec->filelist);
    kq_winbox_texteditorfree(exec->sourcelist);
    for (kq_tfield *f : exec->field)
        kq_field_free(f);
    kq_mem_dealloc(exec);
}

// Turns a key's value into 0 or 1: "1" and "50" give 1, while "0", a word or a missing key gives
// 0.
int kq_tolvenar_execflag(kq_tfield *field, const char *key)
{
    // The index is looked up first, so a key that the field lacks is told apart before its value
    // is asked for.
    const char *value = kq_field_getkeyindex(field, key) >= 0 ? kq_field_getnamedkeyvalue(field, key) : nullptr;
    if (value == nullptr)
        return 0;
    while (*value == ' ' || *value == '\t')
        value++;
    return std::strtol(value, nullptr, 10) != 0 ? 1 : 0;
}

kq_tstream *kq_tolvenar_execwrite(const kq_ttolvenarexec *exec)
{
    kq_tstream *stream = kq_stream_new();
    // The current version is written whatever the record was loaded from, so all fields and the
    // source list have to follow. The caller frees the stream.
    kq_stream_writeint(stream, kq_tolvenar_version);
    kq_stream_writestring(stream, exec->name);
    kq_stream_writeint(stream, exec->targets);
    kq_stream_writestring(stream, exec->initfile);
    kq_stream_writestring(stream, exec->splashfile);
    kq_stream_writestring(stream, exec->packagefile);
    kq_tolvenar_execwritelines(stream, exec->filelist);
    kq_tolvenar_execwritelines(stream, exec->sourcelist);
    for (kq_tfield *field : exec->field) {
        const int n = kq_field_getnbkey(field);
        kq_stream_writeint(stream, n);
        for (int k = 0; k < n; k++) {
            // Name, value, control: the order in which kq_tolvenar_execreadbody takes them back.
            kq_stream_writestring(stream, kq_field_getindexedkeyname(field, k));
            kq_stream_writestring(stream, kq_field_getindexedkeyvalue(field, k));
            kq_stream_writestring(stream, kq_field_getindexedkeycontrol(field, k));
        }
    }
    kq_stream_start(stream);
    return stream;
}

// Returns 0 when the settings are applied, 1 for a version it does not read, and -1 with a console
// warning for damaged data. In the last two cases the record is left as it was.
int kq_tolvenar_execread(kq_ttolvenarexec *exec, kq_tstream *stream)
{
    kq_ttolvenarexecreader in{static_cast<const uint8_t *>(kq_stream_getbuffer(stream)), kq_stream_getsize(stream),
                              0, true};
    // Without a buffer the size is forced to 0, so the first read fails and the stream counts as
    // damaged.
    if (in.data == nullptr)
        in.size = 0;
    const int32_t version = in.integer();
    // The lower bound itself is refused and the current version is accepted.
    if (in.ok && (version <= kq_tolvenar_execoldest || version > kq_tolvenar_version))
        return 1;
    // A copy of the reader, placed just after the version, does the checking pass. The original
    // stays at that spot and serves the second pass, which then meets nothing that can fail.
    kq_ttolvenarexecreader proof = in;
    if (!in.ok || !kq_tolvenar_execreadbody(proof, version, nullptr)) {
        kq_winbox_printcolorconsol("kq_tolvenar_execread() warning: damaged settings file.", kq_winbox_warningcolor);
        return -1;
    }
    // Applies the same bytes that were just checked, so the result needs no test.
    kq_tolvenar_execreadbody(in, version, exec);
    return 0;
}

int kq_tolvenar_execsave(kq_ttolvenarexec *exec, const char *path)
{
    kq_tstream *stream = kq_tolvenar_execwrite(exec);
    // Packed before it is written; kq_tolvenar_execload unpacks with kq_stream_decrunch before it
    // reads the version.
    kq_stream_crunch(stream, kq_tolvenar_execpack);
    // The backup has to come before the save, which replaces the file at that path.
    kq_file_backup(path);
    const int saved = kq_filechunck_savefile(path, stream, kq_stream_savechunck);
    kq_stream_free(stream);
    return saved;
}

int kq_tolvenar_execload(kq_ttolvenarexec *exec, const char *path)
{
    kq_tstream *stream = kq_stream_load(path);
    if (stream == nullptr)
        return -1;
    kq_str_copy(exec->settingsfile, path);
    int read = -1;
    // Data that does not unpack is never parsed, and the result stays -1.
    if (kq_stream_decrunch(stream) == 0)
        read = kq_tolvenar_execread(exec, stream);
    kq_stream_free(stream);
    return read;
}

void kq_tolvenar_execmessage(const char *text)
{
    kq_winbox_request(text, -1, -1);
}

namespace {

// The start script into the builder under "init.<ext>"; a source is
// compiled with the debug mode off and added enciphered.
void kq_tolvenar_execaddinit(const char *initfile)
{
    char extension[kq_tolvenar_execnamesize] = {};
    kq_str_getfileextension(extension, initfile);
    if (kq_str_cmpcase(extension, "zov") == 0) {
        // The debug mode belongs to the whole program, so it is kept here and put back once the
        // script has been compiled and packed.
        const int debug = kq_sys_getdebugmode();
        kq_sys_setdebugmode(0);
        // Clears the errors of earlier compilations, as the count read below must be this script's
        // own.
        kq_zov_clearerrorfound();
        kq_zov_includezov(initfile);
        kq_zov_compilezov("init.zox");
        // A source that does not compile leaves the package without a start
        // script rather than with the "init.zoc" of an earlier build.
        const bool compiled = kq_zov_getnberrorfound() == 0;
        if (compiled) {
            kq_zov_packzoz("init.zoz", "init.zox");
            kq_zov_packzoc("init.zoc", "init.zox");
        }
        // The intermediate file goes whether or not the script compiled; the packed forms were
        // made from it above.
        kq_file_kill("init.zox");
        kq_sys_setdebugmode(debug);
        if (compiled)
            kq_filevirtual_createaddfile("init.zoc", "init.zoc");
        return;
    }
    // stored + 5 skips "init." and leaves the extension. A file that is already compiled is added
    // unchanged under the matching name, and one with any other extension is not added.
    for (const char *stored : {"init.zox", "init.zoz", "init.zoc"})
        if (kq_str_cmpcase(extension, stored + 5) == 0)
            kq_filevirtual_createaddfile(initfile, stored);
}

} // namespace

void kq_tolvenar_execaddsplash(const char *splashfile)
{
    // The packed picture passes through a temporary file held in memory. It must stay there until
    // it has been added to the package, so it is uninstalled last.
    char temporary[kq_tolvenar_execnamesize];
    kq_sys_getfiletmp(temporary);
    kq_filememory_directcreate(temporary);
    kq_packfile_crunchfile(temporary, splashfile, 0, kq_tolvenar_defaultsplashphrase, 2);
    kq_filevirtual_createaddfile(temporary, "splashscreen.pak");
    kq_filememory_uninstall(temporary);
}

namespace {

// One line of the file list: file("source","target") or
// dir("source","target",first,count); other words are skipped.
void kq_tolvenar_execpackline(const char *line)
{
    char word[kq_tolvenar_execnamesize];
    char source[kq_tolvenar_execnamesize];
    char target[kq_tolvenar_execnamesize];
    // A line without a first word, such as an empty one, is passed over.
    if (kq_zov_getfield(word, line, 0) < 0)
        return;
    // Field 0 is the word before the bracket and the arguments count from 1: in
    // file("a.bvf","b.bvf") the source is "a.bvf" and the target "b.bvf".
    kq_zov_getfield(source, line, 1);
    kq_zov_getfield(target, line, 2);
    if (kq_str_cmpcase(word, "file") == 0) {
        kq_filevirtual_createaddfile(source, target);
    } else if (kq_str_cmpcase(word, "dir") == 0) {
        char number[kq_tolvenar_execnamesize];
        // A directory has two numbers more, in fields 3 and 4. They arrive as text and are
        // converted one after the other through the same buffer.
        kq_zov_getfield(number, line, 3);
        const int first = static_cast<int>(std::strtol(number, nullptr, 10));
        kq_zov_getfield(number, line, 4);
        const int count = static_cast<int>(std::strtol(number, nullptr, 10));
        kq_filevirtual_createadddirectory(source, target, first, count);
    }
}

} // namespace

// A null password stands for this platform's own.
const kq_ttolvenarexectarget kq_tolvenar_exectargets[kq_tolvenar_nbexectarget] = {
    {kq_tolvenar_execlinuxcell, kq_tolvenar_execfieldlinuxcell, kq_tolvenar_execfieldlinuxcellb, "linuxcell",
     "tolvenar_linuxcell", "_linuxcell", kq_tolvenar_linuxcellpackagepassword},
    {kq_tolvenar_execlinuxppc, kq_tolvenar_execfieldlinuxppc, kq_tolvenar_execfieldlinuxppcb, "linuxppc",
     "tolvenar_linuxppc", "_linuxppc", nullptr},
    {kq_tolvenar_execlinuxx64, kq_tolvenar_execfieldlinuxx64, kq_tolvenar_execfieldlinuxx64b, "linuxx64",
     "tolvenar_linuxx64", "_linuxx64", nullptr},
    {kq_tolvenar_execlinuxx86, kq_tolvenar_execfieldlinuxx86, kq_tolvenar_execfieldlinuxx86b, "linuxx86",
     "tolvenar_linuxx86", "_linuxx86", nullptr},
    {kq_tolvenar_execwindowsx64, kq_tolvenar_execfieldwindowsx64, kq_tolvenar_execfieldwindowsx64b, "windowsx64",
     "tolvenar_windowsx64.exe", "_windowsx64.exe", kq_tolvenar_windowspackagepassword},
    {kq_tolvenar_execwindowsx86, kq_tolvenar_execfieldwindowsx86, kq_tolvenar_execfieldwindowsx86b, "windowsx86",
     "tolvenar_windowsx86.exe", "_windowsx86.exe", kq_tolvenar_windowspackagepassword},
    {kq_tolvenar_execmacosx, kq_tolvenar_execfieldmacosx, kq_tolvenar_execfieldmacosxb, "macosx86",
     "tolvenar_macosx86", "_macosx86", kq_tolvenar_macosxpackagepassword},
    {kq_tolvenar_execandroid, kq_tolvenar_execfieldandroid, kq_tolvenar_execfieldandroidc, "android", nullptr, "",
     kq_tolvenar_androidpackagepassword},
    {kq_tolvenar_execios, kq_tolvenar_execfieldios, kq_tolvenar_execfieldiosb, "ios", nullptr, "",
     kq_tolvenar_iospackagepassword},
};

// Expects a single target bit; a value with several bits set equals no entry and gives null.
const kq_ttolvenarexectarget *kq_tolvenar_exectarget(int32_t bit)
{
    for (const kq_ttolvenarexectarget &t : kq_tolvenar_exectargets)
        if (t.bit == bit)
            return &t;
    return nullptr;
}

// The player copied to the output and the package attached through a work
// copy of a temporary name, so no file of the user's is overwritten.
void kq_tolvenar_execdesktop(const kq_ttolvenarexec *exec, const kq_ttolvenarexectarget &target)
{
    // The message does not end the work: without a package the player is still copied, with
    // nothing attached to it.
    if (kq_file_getsize(exec->packagefile) <= 0)
        kq_tolvenar_execmessage(kq_tolvenar_execnopackage);
    char work[kq_tolvenar_execnamesize];
    kq_sys_getfiletmp(work);
    kq_file_copy(exec->packagefile, work);
    const bool packaged = kq_file_getsize(work) > 0;
    // The work copy is encrypted and the package file itself stays as it was, so it can serve the
    // next target with another password.
    if (packaged)
        kq_filevirtual_encrypt(work, target.password != nullptr ? target.password : kq_tolvenar_getpackagepassword(),
                               kq_tolvenar_packagecrypttype);
    // Room for the suffixes beside a full name; the file layer refuses
    // what is then too long.
    char player[2 * kq_tolvenar_execnamesize];
    char output[2 * kq_tolvenar_execnamesize];
    // The path is cut to one name's size in a buffer of two, which leaves the second half for the
    // player's name. The target must therefore have a player name, which the Android and iOS
    // entries do not.
    kq_str_copysize(player, kq_tolvenar_getstartupdirectory(), kq_tolvenar_execnamesize);
    kq_str_append(player, target.player);
    kq_str_copysize(output, exec->name, kq_tolvenar_execnamesize);
    kq_str_append(output, target.suffix);
    // With no player file for this target no output is written; the work copy is removed all the
    // same.
    if (kq_file_getsize(player) > 0) {
        kq_file_copy(player, output);
        if (packaged)
            kq_filevirtual_attach(work, output);
    }
    kq_file_kill(work);
}

// The name becomes a directory and a file name, so anything that could lead to another place is
// refused: "..", slashes, backslashes and colons. An empty name passes and is handled by
// kq_tolvenar_execnewproject.
bool kq_tolvenar_execnameok(const char *name)
{
    if (std::strcmp(name, "..") == 0)
        return false;
    for (const char *c = name; *c != 0; c++)
        if (*c == '/' || *c == '\\' || *c == ':')
            return false;
    return true;
}

int kq_tolvenar_execgeneratedsk(kq_ttolvenarexec *exec)
{
    if (exec->packagefile[0] == 0) {
        kq_tolvenar_execmessage(kq_tolvenar_execnodsk);
        return -1;
    }
    // The old package is removed first, so that the new one holds nothing but what is added below.
    kq_file_kill(exec->packagefile);
    kq_filevirtual_createopen(exec->packagefile);
    if (exec->initfile[0] != 0)
        kq_tolvenar_execaddinit(exec->initfile);
    if (exec->splashfile[0] != 0)
        kq_tolvenar_execaddsplash(exec->splashfile);
    // The lines are packed from the first to the last, after the script and the picture. All
    // adding has to happen before the close call.
    for (int i = 0; i < kq_winbox_texteditorgetnbline(exec->filelist); i++) {
        char *line = nullptr;
        kq_winbox_texteditorgetline(exec->filelist, &line, nullptr, nullptr, i);
        if (line != nullptr)
            kq_tolvenar_execpackline(line);
    }
    kq_filevirtual_createclose("", 0);
    return 0;
}

void kq_tolvenar_execextractdsk(kq_ttolvenarexec *exec)
{
    kq_filevirtual_extract(exec->packagefile);
}

// ---- the new-project workspace ----

const char *const kq_tolvenar_execdirectories[kq_tolvenar_nbexecdirectory] = {
    "basic", "bitmaps", "grapheditor", "include", "levels", "lib", "locales", "projects", "resources",
    "resources/bin", "resources/docs", "resources/bitmaps", "resources/grapheditor", "resources/levels",
    "resources/locales", "resources/models", "resources/particles", "resources/sounds", "resources/textures",
    "resources/videos", "sounds", "sources", "textures", "videos", "tmp"};

namespace {

// The two calls of the host that closes its project and creates a new one. Both are null until
// kq_tolvenar_setprojectlend is called, and each is tested before use.
kq_ttolvenarprojectlend kq_tolvenar_projectlend;

} // namespace

// The calls are copied, so the caller's record need not outlive this function; null takes both
// back.
void kq_tolvenar_setprojectlend(const kq_ttolvenarprojectlend *lend)
{
    kq_tolvenar_projectlend = lend != nullptr ? *lend : kq_ttolvenarprojectlend{};
}

int kq_tolvenar_execnewproject(kq_ttolvenarexec *exec)
{
    // Checked before anything is closed or created, so a refused name leaves the open project
    // alone.
    if (!kq_tolvenar_execnameok(exec->name)) {
        kq_tolvenar_execmessage(kq_tolvenar_execbadname);
        return -1;
    }
    // The open project is closed while the current directory is still the one it was used with;
    // the steps below change it.
    if (kq_tolvenar_projectlend.close != nullptr)
        kq_tolvenar_projectlend.close();
    char projectfile[2 * kq_tolvenar_execnamesize];
    kq_str_copysize(projectfile, exec->name, kq_tolvenar_execnamesize);
    kq_str_append(projectfile, ".prj");
    // The workspaces' directory is given relative to the program's start, so that directory is
    // entered first.
    kq_file_setcurrentdirectory(kq_tolvenar_getstartupdirectory());
    // Made when missing, so the workspace never lands in the program's own
    // directory.
    kq_file_createdirectory(kq_tolvenar_execworkspaces);
    kq_file_setcurrentdirectory(kq_tolvenar_execworkspaces);
    // An empty name puts the directories straight into the workspaces' own directory, and the
    // project file is then called ".prj".
    if (exec->name[0] != 0) {
        kq_file_createdirectory(exec->name);
        kq_file_setcurrentdirectory(exec->name);
    }
    // The list names a parent before its children, "resources" before "resources/bin", so a plain
    // walk finds each parent in place.
    for (const char *d : kq_tolvenar_execdirectories)
        kq_file_createdirectory(d);
    // Runs while the new project is the current directory, so the bare file name, "demo.prj" for
    // the name "demo", lands inside it.
    if (kq_tolvenar_projectlend.create != nullptr)
        kq_tolvenar_projectlend.create(projectfile);
    kq_tolvenar_execmessage(kq_tolvenar_execnewprojectdone);
    return 0;
}

// ---- the window ----

void kq_tolvenar_execsetname(kq_ttolvenarexec *exec, const char *chosen)
{
    // Keeps the part after the last slash up to its first dot: "/games/My Tool.exe" gives "My
    // Tool", which the last loop turns into "my_tool".
    if (chosen != nullptr && chosen[0] != 0) {
        const char *base = chosen;
        for (const char *c = chosen; *c != 0; c++)
            if (*c == '/' || *c == '\\')
                base = c + 1;
        size_t n = 0;
        // The length is held one below the buffer's size, which leaves room for the zero byte.
        while (base[n] != 0 && base[n] != '.' && n < kq_tolvenar_execnamesize - 1)
            n++;
        std::memcpy(exec->name, base, n);
        exec->name[n] = 0;
    }
    // Also runs when nothing was chosen, so a name typed by hand is brought to the same form. It
    // changes blanks and the letters A to Z and leaves other bytes alone.
    for (char *c = exec->name; *c != 0; c++)
        *c = *c == ' ' ? '_' : (*c >= 'A' && *c <= 'Z' ? static_cast<char>(*c - 'A' + 'a') : *c);
}

void kq_tolvenar_execaddline(kq_twbtexteditor *doc, const char *line)
{
    const int n = kq_winbox_texteditorgetnbline(doc);
    char *last = nullptr;
    if (n > 0)
        kq_winbox_texteditorgetline(doc, &last, nullptr, nullptr, n - 1);
    if (n > 0 && (last == nullptr || last[0] == 0))
        kq_winbox_texteditorsetline(doc, line, 0, -1, n - 1);
    else
        kq_winbox_texteditorappendline(doc, line);
}

namespace {

// Both texts cut so that the line fits its 512 bytes.
void kq_tolvenar_execquoteline(char *line, const char *word, const char *source, const char *target,
                               const char *tail)
{
    // Two texts of 240 with the word, quotes, commas, brackets and the tail make at most 494
    // characters for a dir line, within the 511 that fit beside the zero byte.
    constexpr int part = 240;
    std::snprintf(line, kq_tolvenar_execnamesize, "%s(\"%.*s\",\"%.*s\"%s)", word, part, source, part, target, tail);
}

} // namespace

// Makes the target from the file's name without its path: the part before the first dot plus the
// last extension. "/data/a.b.tga" gives the target "a.tga", and a name without a dot is kept
// whole.
void kq_tolvenar_execfileline(const char *path, char *line)
{
    const char *base = path;
    for (const char *c = path; *c != 0; c++)
        if (*c == '/' || *c == '\\')
            base = c + 1;
    char target[kq_tolvenar_execnamesize];
    size_t stem = 0;
    // Stem and extension are each held to 250 characters, so together with the zero byte they fit
    // the buffer.
    while (base[stem] != 0 && base[stem] != '.' && stem < 250)
        stem++;
    std::memcpy(target, base, stem);
    target[stem] = 0;
    const char *last = std::strrchr(base, '.');
    if (last != nullptr)
        std::snprintf(target + stem, sizeof target - stem, "%.250s", last);
    kq_tolvenar_execquoteline(line, "file", path, target, "");
}

// The directory serves as both source and target, and the two numbers that
// kq_tolvenar_execpackline reads start at 0.
void kq_tolvenar_execdirline(const char *directory, char *line)
{
    kq_tolvenar_execquoteline(line, "dir", directory, directory, ",0,0");
}

namespace {

// The place in the list is the answer: 0 for the settings, 1 for the file list, 2 for the source
// list, and -1 for anything else.
int kq_tolvenar_execkind(const char *path)
{
    char extension[kq_tolvenar_execnamesize] = {};
    kq_str_getfileextension(extension, path);
    const char *const kinds[] = {"xcm", "fvt", "cod"};
    for (int i = 0; i < 3; i++)
        if (kq_str_cmpcase(extension, kinds[i]) == 0)
            return i;
    return -1;
}

void kq_tolvenar_execreplacedoc(kq_twbtexteditor *doc, const char *path)
{
    kq_twbtexteditor *loaded = kq_winbox_texteditorloadtxt(path);
    // The old lines are deleted after the new text has loaded, so a file that cannot be read
    // leaves the document unchanged.
    if (loaded == nullptr)
        return;
    kq_winbox_texteditordeleteallline(doc);
    // The lines are copied over and the loaded document is freed, so the record keeps the same
    // document that its editor box already uses.
    for (int i = 0; i < kq_winbox_texteditorgetnbline(loaded); i++) {
        char *t = nullptr;
        kq_winbox_texteditorgetline(loaded, &t, nullptr, nullptr, i);
        kq_winbox_texteditorappendline(doc, t != nullptr ? t : "");
    }
    kq_winbox_texteditorfree(loaded);
}

} // namespace

int kq_tolvenar_execloadfile(kq_ttolvenarexec *exec, const char *path)
{
    const int kind = kq_tolvenar_execkind(path);
    if (kind < 0)
        return -1;
    // An unreadable version and a damaged file both become -1 for the caller.
    if (kind == 0)
        return kq_tolvenar_execload(exec, path) == 0 ? 0 : -1;
    kq_tolvenar_execreplacedoc(kind == 1 ? exec->filelist : exec->sourcelist, path);
    return 0;
}

int kq_tolvenar_execsavefile(kq_ttolvenarexec *exec, const char *path)
{
    const int kind = kq_tolvenar_execkind(path);
    if (kind < 0)
        return -1;
    if (kind == 0)
        return kq_tolvenar_execsave(exec, path);
    kq_winbox_texteditorsavetxt(kind == 1 ? exec->filelist : exec->sourcelist, path);
    return 0;
}

void kq_tolvenar_execeditfields(kq_ttolvenarexec *exec, int32_t bit)
{
    // Most targets have two fields and Android has three.
    int first = -1, count = 2;
    switch (bit) {
    case kq_tolvenar_execlinuxx86: first = kq_tolvenar_execfieldlinuxx86; break;
    case kq_tolvenar_execlinuxx64: first = kq_tolvenar_execfieldlinuxx64; break;
    case kq_tolvenar_execlinuxppc: first = kq_tolvenar_execfieldlinuxppc; break;
    case kq_tolvenar_execwindowsx86: first = kq_tolvenar_execfieldwindowsx86; break;
    case kq_tolvenar_execwindowsx64: first = kq_tolvenar_execfieldwindowsx64; break;
    case kq_tolvenar_execmacosx: first = kq_tolvenar_execfieldmacosx; break;
    case kq_tolvenar_execlinuxcell: first = kq_tolvenar_execfieldlinuxcell; break;
    case kq_tolvenar_execandroid: first = kq_tolvenar_execfieldandroid, count = 3; break;
    case kq_tolvenar_execios: first = kq_tolvenar_execfieldios; break;
    default: return;
    }
    // Relies on a target's fields standing next to each other in the record; a field index moved
    // elsewhere would open another target's options.
    for (int f = first; f < first + count; f++) {
        kq_tfield *field = exec->field[f];
        // Copied out because the field it comes from may be freed below, while the title is still
        // needed to name its successor.
        char title[kq_field_namesize];
        kq_str_copysize(title, kq_field_getname(field), kq_field_namesize);
        if (exec->expert != 0) {
            kq_tfield *edited = kq_winbox_field(field, title, nullptr, -1, -1);
            // The expert editor may answer with a different field. Null or the same pointer means
            // there is nothing to swap; otherwise the new field takes the old name, the old one is
            // freed and the slot is updated.
            if (edited != nullptr && edited != field) {
                kq_field_setname(edited, title);
                kq_field_free(field);
                exec->field[f] = edited;
            }
        } else {
            // Outside expert mode the field is edited in place and the record keeps its pointer.
            kq_field_window(field, title);
        }
    }
}

namespace {

struct kq_ttolvenarexecbutton {
    // The key by which kq_tolvenar_execrun asks for the button; it must stay equal to the text
    // used there, while the label may change freely.
    const char *name;
    const char *label;
    int x, y;
};

// The package button is called "Filevirtual button" because "Filevirtual" is already the name of
// the white box that shows the file list.
const kq_ttolvenarexecbutton kq_tolvenar_execbuttons[] = {
    {"Executable", " Executable  ", 241, 3},      {"Init class", " Init class  ", 241, 47},
    {"Splash screen", "Splash screen", 241, 60},  {"Filevirtual button", " Filevirtual ", 241, 77},
    {"Add file", "  Add file   ", 241, 96},       {"Add directory", "Add directory", 241, 109},
    {"Extract dsk", " Extract dsk ", 241, 122},   {"Generate dsk", "Generate dsk ", 241, 135},
    {"New project", " New project ", 241, 156},   {"Load", "    Load     ", 241, 169},
    {"Save", "    Save     ", 241, 182},          {"Save as", "   Save as   ", 241, 195},
    {"Generate", "  Generate   ", 241, 208}};

kq_twbwindow *kq_tolvenar_execwindow(kq_ttolvenarexec *exec)
{
    kq_tbitmap *b = kq_winbox_windowcreatebitmap(kq_tolvenar_exectitle, kq_tolvenar_execsizex, kq_tolvenar_execsizey,
                                                 nullptr, kq_winbox_getcolor1(), kq_winbox_getcolor2(),
                                                 kq_winbox_getcolor3());
    kq_twbwindow *w = kq_winbox_windowcreate(kq_tolvenar_exectitle, b, nullptr, kq_wbwindow_flagnone, -1, -1);
    if (w == nullptr) {
        // Without a window nobody takes the bitmap over, so it is freed before null is returned.
        if (b != nullptr)
            kq_bitmap_free(b);
        return nullptr;
    }
    // The inputs are given the record's own buffers, so what the user types is in the settings
    // without a copy step. The record must therefore outlive the window.
    kq_winbox_windowcreatecharinputressource(w, "Executable name", "", 1, 4, 58, exec->name, 0);
    kq_winbox_windowcreatelineressource(w, "Line1", "", 2, 16, 298, 0);
    // All target boxes share one integer and each has its own bit, so several targets can be
    // chosen together.
    for (const kq_ttolvenarexeccheck &c : kq_tolvenar_execchecks)
        kq_winbox_windowcreatecheckboxressource(w, c.name, c.name, c.x, c.y, c.bit, 0, &exec->targets, 0);
    kq_winbox_windowcreatecheckboxressource(w, "Expert mode", "Expert mode", 248, 36, 0, 1, &exec->expert, 0);
    kq_winbox_windowcreatelineressource(w, "Line2", "", 2, 43, 298, 0);
    kq_winbox_windowcreatecharinputressource(w, "Init file", "", 2, 48, 58, exec->initfile, 0);
    kq_winbox_windowcreatecharinputressource(w, "Splash file", "", 2, 61, 58, exec->splashfile, 0);
    kq_winbox_windowcreatelineressource(w, "Line3", "", 2, 73, 298, 0);
    kq_winbox_windowcreatecharinputressource(w, "Filevirtual file", "", 2, 78, 58, exec->packagefile, 0);
    kq_winbox_windowcreatetextressource(w, "Filevirtuallabel", "Filevirtual:", 2, 88, 0);
    kq_winbox_windowcreatewhiteboxressource(w, "Filevirtual", "", 2, 96, 232, 48, 0);
    kq_winbox_windowcreatetextressource(w, "Codelabel", "Code:", 2, 149, 0);
    kq_winbox_windowcreatewhiteboxressource(w, "Code", "", 2, 157, 232, 60, 0);
    for (const kq_ttolvenarexecbutton &k : kq_tolvenar_execbuttons)
        kq_winbox_windowcreatebuttonressource(w, k.name, k.label, nullptr, k.x, k.y, 0, 0, 0);
    return w;
}

bool kq_tolvenar_execclicked(kq_twbwindow *w, const char *name)
{
    return kq_winbox_windowtestressource(w, name) != 0;
}

void kq_tolvenar_execselect(const char *title, const char *filter, char *path)
{
    // Emptied before the dialog opens, so that callers can read an empty path as nothing chosen.
    path[0] = 0;
    kq_winbox_fileselect(title, filter, path, -1, -1);
}

// One document edited in its box until its editor answers or a button is
// pressed; the other is drawn once.
void kq_tolvenar_execeditbox(kq_twbwindow *w, const char *box, kq_twbtexteditor **doc, const char *other,
                             kq_twbtexteditor *otherdoc)
{
    // The other box is drawn before the loop because its document cannot change while this one is
    // being edited.
    kq_winbox_windowdisplaytexteditor(w, other, otherdoc);
    for (;;) {
        kq_winbox_windowdisplaytexteditor(w, box, *doc);
        kq_mouse_displaydynamic();
        const int result = kq_winbox_texteditormanage(doc);
        // A button pressed outside ends the editing too; the main loop then goes on and tests the
        // window again.
        if (result != -1 || kq_mouse_getleftbutton(0) != 0 || kq_mouse_getrightbutton(0) != 0)
            break;
    }
}

void kq_tolvenar_execsaveto(kq_ttolvenarexec *exec)
{
    // Asks for a name when there is none, or when the named file is missing or empty. An answer
    // left empty saves nothing.
    if (exec->settingsfile[0] == 0 || kq_file_getsize(exec->settingsfile) <= 0)
        kq_tolvenar_execselect("Save xcm", "xcm,fvt,cod", exec->settingsfile);
    if (exec->settingsfile[0] != 0)
        kq_tolvenar_execsavefile(exec, exec->settingsfile);
}

// Each round first acts on the clicks found by the window test at the end of the previous round,
// then draws the window and tests it again, until that test answers -1.
void kq_tolvenar_execrun(kq_ttolvenarexec *exec, kq_twbwindow *w)
{
    char path[kq_tolvenar_execnamesize];
    char line[kq_tolvenar_execnamesize];
    for (;;) {
        kq_keyboard_inkey();
        if (kq_tolvenar_execclicked(w, "Executable")) {
            kq_tolvenar_execselect("Select executable", "*", path);
            kq_tolvenar_execsetname(exec, path);
        }
        if (kq_tolvenar_execclicked(w, "New project"))
            kq_tolvenar_execnewproject(exec);
        for (const kq_ttolvenarexeccheck &c : kq_tolvenar_execchecks)
            if (kq_tolvenar_execclicked(w, c.name) && (exec->targets & c.bit) != 0)
                kq_tolvenar_execeditfields(exec, c.bit);
        if (kq_tolvenar_execclicked(w, "Init class"))
            kq_tolvenar_execselect("Select Zov class", "zov,zox,zoz,zoc", exec->initfile);
        if (kq_tolvenar_execclicked(w, "Splash screen"))
            kq_tolvenar_execselect("Load picture", "bvf", exec->splashfile);
        if (kq_tolvenar_execclicked(w, "Filevirtual"))
            kq_tolvenar_execeditbox(w, "Filevirtual", &exec->filelist, "Code", exec->sourcelist);
        if (kq_tolvenar_execclicked(w, "Filevirtual button"))
            kq_tolvenar_execselect("Select dsk", "dsk", exec->packagefile);
        if (kq_tolvenar_execclicked(w, "Add file")) {
            kq_tolvenar_execselect("Select file", "*", path);
            if (path[0] != 0) {
                kq_tolvenar_execfileline(path, line);
                kq_tolvenar_execaddline(exec->filelist, line);
            }
        }
        if (kq_tolvenar_execclicked(w, "Add directory")) {
            kq_tolvenar_execselect("Select directory", "*", path);
            // Overwrites the chosen path with the current directory, so what gets added is the
            // directory the program stands in after the dialog.
            kq_file_getcurrentdirectory(path);
            kq_tolvenar_execdirline(path, line);
            kq_tolvenar_execaddline(exec->filelist, line);
        }
        if (kq_tolvenar_execclicked(w, "Generate dsk"))
            kq_tolvenar_execgeneratedsk(exec);
        if (kq_tolvenar_execclicked(w, "Extract dsk"))
            kq_tolvenar_execextractdsk(exec);
        if (kq_tolvenar_execclicked(w, "Code"))
            kq_tolvenar_execeditbox(w, "Code", &exec->sourcelist, "Filevirtual", exec->filelist);
        if (kq_tolvenar_execclicked(w, "Load")) {
            kq_tolvenar_execselect("Load xcm", "xcm,fvt,cod", path);
            if (path[0] != 0)
                kq_tolvenar_execloadfile(exec, path);
        }
        if (kq_tolvenar_execclicked(w, "Save"))
            kq_tolvenar_execsaveto(exec);
        if (kq_tolvenar_execclicked(w, "Save as")) {
            // Clearing the stored name is what makes kq_tolvenar_execsaveto ask for a new one.
            exec->settingsfile[0] = 0;
            kq_tolvenar_execsaveto(exec);
        }
        if (kq_tolvenar_execclicked(w, "Generate"))
            kq_tolvenar_execgenerate(exec);
        kq_winbox_windowdisplay(w);
        // Drawn after the window, as the window's own picture would otherwise cover the two texts.
        kq_winbox_windowdisplaytexteditor(w, "Filevirtual", exec->filelist);
        kq_winbox_windowdisplaytexteditor(w, "Code", exec->sourcelist);
        int cx = 0, cy = 0;
        if (kq_winbox_windowtest(w, &cx, &cy) == -1)
            break;
    }
}

} // namespace

int kq_tolvenar_executablecompiler()
{
    kq_ttolvenarexec *exec = kq_tolvenar_execnew();
    kq_twbwindow *w = kq_tolvenar_execwindow(exec);
    // Without a window there is nothing to edit, and the new record is simply freed.
    if (w != nullptr) {
        kq_winbox_texteditorcreate("Filevirtual", &exec->filelist, 0, 0, 57, 8, kq_texteditor_flagbare,
                                   kq_wbwindow_flagnoheader);
        kq_winbox_texteditorcreate("Code", &exec->sourcelist, 0, 0, 57, 10, kq_texteditor_flagbare,
                                   kq_wbwindow_flagnoheader);
        kq_tolvenar_execrun(exec, w);
        // The documents are released while their window still exists, then the window goes, and
        // the record with the documents is freed last.
        kq_winbox_texteditorrelease(exec->filelist);
        kq_winbox_texteditorrelease(exec->sourcelist);
        kq_winbox_windowkill(w);
    }
    kq_tolvenar_execfree(exec);
    return 0;
}
