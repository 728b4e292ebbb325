// Writes the seed corpus: one valid file per format and target, made by
// the engine's own savers (hand-made where the engine only reads the
// format), into <dir>/<target>/. Usage: kq_fuzzseed <corpus dir>.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kq_actor.h"
#include "kq_automat.h"
#include "kq_animatedsprite.h"
#include "kq_array.h"
#include "kq_base.h"
#include "kq_baseedbasic.h"
#include "kq_baseedasset.h"
#include "kq_baseedleveltext.h"
#include "kq_baseedprojectfield.h"
#include "kq_baseedprojectfile.h"
#include "kq_groundgenerator.h"
#include "kq_tolvenarexec.h"
#include "kq_fastcol3d.h"
#include "kq_geom.h"
#include "kq_geombuild.h"
#include "kq_obj3d.h"
#include "kq_scn3d.h"
#include "kq_bitmap.h"
#include "kq_crunch.h"
#include "kq_crunchpicture.h"
#include "kq_field.h"
#include "kq_fieldchunck.h"
#include "kq_file.h"
#include "kq_filechunck.h"
#include "kq_filememorycard.h"
#include "kq_filevirtual.h"
#include "kq_material3d.h"
#include "kq_mem.h"
#include "kq_megalib.h"
#include "kq_model.h"
#include "kq_packfile.h"
#include "kq_scratchbuffer.h"
#include "kq_skin.h"
#include "kq_sound.h"
#include "kq_stream.h"
#include "kq_streamchunck.h"
#include "kq_eventbox.h"
#include "kq_light.h"
#include "kq_particle.h"
#include "kq_grapheditor.h"
#include "kq_converter3d.h"
#include "../tests/support/kq_test3ds.h"
#include "kq_importer3d.h"
#include "kq_dialog.h"
#include "kq_localizer.h"
#include "kq_path.h"
#include "kq_pathfind.h"
#include "kq_player.h"
#include "kq_world3d.h"
#include "kq_octree.h"
#include "kq_stringarray.h"
#include "kq_stringarraychunck.h"
#include "kq_sys.h"
#include "kq_texteditor.h"
#include "kq_tolvenar.h"
#include "kq_videostream.h"
#include "kq_wbeditor.h"
#include "kq_weapon.h"
#include "kq_xarray.h"
#include "kq_world3d.h"
#include "kq_zov.h"
#include "kq_zovheader.h"
#include "kq_zovtools.h"

namespace fs = std::filesystem;

namespace {

using bytes = std::vector<uint8_t>;

// Root folder of the seeds. main makes it absolute before it changes into a scratch folder,
// because seed() still joins its output paths onto it long after the working directory has moved.
fs::path corpus;

// Reads the whole file byte for byte. Short names such as "seed.stm" resolve against the scratch
// folder main has entered, and a file that can't be opened gives an empty vector, since the
// iterator of a failed stream equals the end iterator at once.
bytes readfile(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    return bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Files b as <corpus>/<target>/seed-<name>, making the folder if it is not there. The file is
// truncated on opening, so two calls with the same target and name leave just the later bytes:
// names have to differ within one target, even between functions that feed the same one.
void seed(const char *target, const char *name, const bytes &b)
{
    fs::create_directories(corpus / target);
    std::ofstream out(corpus / target / (std::string("seed-") + name), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(b.data()), static_cast<std::streamsize>(b.size()));
}

// Repeatable filler that packs well: runs of seven equal letters between 'a' and 'k', repeating
// after 77 bytes. With seed 3 the first seven bytes are (0 + 3) % 11 + 'a' = 'd', the next seven
// 'e'. No random source is used, so the same arguments give the same bytes on each run.
bytes pattern(int n, int seed)
{
    bytes b;
    for (int i = 0; i < n; i++)
        b.push_back(static_cast<uint8_t>((i / 7 + seed) % 11 + 'a'));
    return b;
}

// Appends v with its lowest byte first, whatever the byte order of the host: 12548 is 0x3104 and
// goes out as 04 31 00 00.
void put32(bytes &b, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// The counterpart of put32 with the highest byte first, as the IFF family wants its sizes: 4 goes
// out as 00 00 00 04.
void put32be(bytes &b, uint32_t v)
{
    for (int i = 3; i >= 0; i--)
        b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Packs src and returns the bare stream. Neither the method nor the unpacked size is in the
// result, so callers that need them write them in front themselves.
bytes crunch(int level, const bytes &src)
{
    // The packer is given a writable copy, so the caller's bytes stay as they are.
    bytes in = src;
    bytes out(static_cast<size_t>(kq_crunch_getsize(static_cast<int>(src.size()))));
    int n = static_cast<int>(src.size());
    // n goes in as the source length and comes back as the packed length. The output buffer was
    // sized by kq_crunch_getsize for that source and is cut to n afterwards.
    kq_crunch_pack(in.data(), nullptr, out.data(), 0, &n, level);
    out.resize(static_cast<size_t>(n));
    return out;
}

void streams()
{
    // The pack level is a global setting of the engine, not an argument of the stream saver, so it
    // is set before each save and put back to 0 after the loop for the seeds that follow.
    for (int pack : {0, 5}) {
        kq_sys_setpack(pack);
        kq_tstream *s = kq_stream_new();
        kq_stream_setname(s, "seed stream");
        kq_stream_writeint(s, 12345);
        kq_stream_writestring(s, "a stored text");
        bytes b = pattern(300, pack);
        // kq_stream_writebuffer hands back a place inside the stream for that many bytes, and the
        // copy fills it. The length asked for and the length copied must stay the same.
        std::memcpy(kq_stream_writebuffer(s, static_cast<int>(b.size())), b.data(), b.size());
        if (pack != 0)
            kq_stream_crunch(s, 3);
        kq_stream_save(s, "seed.stm");
        kq_stream_free(s);
        seed("kq_stream_fuzz", pack == 0 ? "stored" : "packed", readfile("seed.stm"));
    }
    kq_sys_setpack(0);
}

void fields()
{
    // Two seeds come from this one field: its saved file, and a text with one line per key. The
    // values cover a ranged type, a string with quotes inside, a float and a nested field.
    kq_tfield *f = kq_field_new();
    kq_field_insertkey(f, "level", "3", "int1limit(0,13)");
    kq_field_insertkey(f, "name", "a \"quoted\" value", "string");
    kq_field_insertkey(f, "scale", "1.5", "float1");
    kq_tfield *sub = kq_field_new();
    kq_field_insertkey(sub, "inner", "7", "int1");
    kq_field_insertkey(f, "child", "", "field");
    // The "child" key is inserted first so that there is a key of that name to attach to. From
    // here on sub is left to f: the function frees f alone.
    kq_field_setnamedkeyfield(f, "child", sub);
    kq_field_save(f, "seed.fie");
    seed("kq_field_fuzz", "field", readfile("seed.fie"));
    std::string text;
    char line[kq_file_namesize];
    // Builds the text form from the field's own key lines, so the seed follows whatever syntax the
    // engine writes. The line buffer holds kq_file_namesize characters, which bounds the length of
    // the keys and values used above.
    for (int i = 0; i < f->nbkey; i++) {
        kq_field_getkeyline(f, i, line);
        text += line;
        text += '\n';
    }
    text += "# a comment\n";
    seed("kq_fieldtext_fuzz", "text", bytes(text.begin(), text.end()));
    kq_field_free(f);
}

// Plain, packed at 3 and 6, with colours and a bitmap; a field holding one.
// Script headers: every chunk with one entry, the oldest layout read, and
// the same header packed.
bytes zovheader(int version)
{
    bytes b;
    // Start offsets of the chunks still open, innermost last. chunk() pushes and end() pops, so
    // the two must pair up exactly, and the size of an outer chunk can be filled in after its
    // children have been written.
    std::vector<size_t> open;
    auto i32 = [&](uint32_t v) {
        for (int k = 0; k < 4; k++)
            b.push_back(static_cast<uint8_t>(v >> (8 * k)));
    };
    // The stored length counts the closing zero: "x" is written as length 2, then 'x' and 0.
    auto str = [&](const std::string &s) {
        i32(static_cast<uint32_t>(s.size() + 1));
        b.insert(b.end(), s.begin(), s.end());
        b.push_back(0);
    };
    // Writes the tag and a zero as placeholder for the size, which end() fills in once the
    // contents are known.
    auto chunk = [&](const char *tag) {
        open.push_back(b.size());
        b.insert(b.end(), tag, tag + 4);
        i32(0);
    };
    // The size is measured from the tag, so it includes the eight bytes of tag and size. VERS with
    // its single int comes out as 12. The four bytes at offset at + 4 replace the placeholder,
    // lowest byte first.
    auto end = [&] {
        size_t at = open.back();
        open.pop_back();
        uint32_t n = static_cast<uint32_t>(b.size() - at);
        for (int k = 0; k < 4; k++)
            b[at + 4 + k] = static_cast<uint8_t>(n >> (8 * k));
    };
    chunk("ZPCH");
    // The comma operator runs its operands from left to right, so each of these lines lays down
    // its bytes in the order it reads. Passing the same calls as function arguments would not
    // guarantee that.
    chunk("VERS"), i32(static_cast<uint32_t>(version)), end();
    chunk("DEFI"), i32(1), str("WIDTH"), str("640"), end();
    chunk("TMPL"), i32(1), str("t"), str("template t,a"), i32(1), i32(1), str("template t"), end();
    chunk("CONS"), i32(1), str("c"), i32(0), end();
    chunk("TYPE"), i32(1), str("pos"), i32(5);
    // The two version tests add members older layouts have. For 5969 both hold, so the TYPE entry
    // gets an extra int here and the extra string "old" after "x". For 12548 neither does.
    if (version < 5973)
        i32(0);
    i32(1), str("x");
    if (version < 5970)
        str("old");
    i32(2), i32(4), i32(0), end();
    chunk("FUNC"), i32(1), i32(2), str("f"), str("declareexternfunction int,f,pos,p"), i32(1), i32(3), i32(0), end();
    chunk("CLST"), i32(1), str("kq_str"), str("kq_tstr"), end();
    chunk("CLSL"), i32(1), str("s"), i32(0), end();
    // Closes ZPCH, the first chunk opened, so its size covers all the others.
    end();
    return b;
}

void zovheaders()
{
    // The same contents go out in the newer layout, in the old one and inside a pack file, which
    // gives the target a start in each of its reading paths.
    seed("kq_zovheader_fuzz", "plain", zovheader(12548));
    seed("kq_zovheader_fuzz", "old", zovheader(5969));
    bytes b = zovheader(12548);
    kq_packfile_save("seed.zhz", "../data/seed.zph", b.data(), 6, static_cast<int>(b.size()), "", 0);
    seed("kq_zovheader_fuzz", "packed", readfile("seed.zhz"));
}

// A project's stored header and object code as its build leaves them: a
// header of one define and a compiled class, then the class alone.
bytes memoryfile(const char *name)
{
    // Fetches a file the engine keeps in memory. The bytes are copied out before the file is
    // uninstalled, because the pointer refers to the installed file's own buffer. If no buffer
    // comes back, the result is empty.
    void *data = nullptr;
    int size = 0;
    kq_filememory_getbuffer(name, &data, &size);
    const auto *u = static_cast<const uint8_t *>(data);
    bytes b = u != nullptr ? bytes(u, u + size) : bytes{};
    kq_filememory_uninstall(name);
    return b;
}

void basicbuilds()
{
    const std::string header = "define HV,7\n", cls = "class z\nlabel zmain\n  end 0\n";
    // The source is put in place as a memory file under the name the include call asks for. The
    // result file is created in memory as well before the precompile step writes to it, and the
    // source is taken away once it has been used.
    kq_filememory_directinstall("seed.zoh", header.data(), static_cast<int>(header.size()));
    kq_zov_includezov("seed.zoh");
    kq_filememory_directcreate("seed.zph");
    kq_zov_precompilezph("seed.zph");
    kq_filememory_uninstall("seed.zoh");
    const bytes h = memoryfile("seed.zph");
    // The class goes through the same steps as the header: install the source, include it, create
    // the target, compile, uninstall, collect.
    kq_filememory_directinstall("seed.zov", cls.data(), static_cast<int>(cls.size()));
    kq_zov_includezov("seed.zov");
    kq_filememory_directcreate("seed.zox");
    kq_zov_compilezov("seed.zox");
    kq_filememory_uninstall("seed.zov");
    const bytes code = memoryfile("seed.zox");
    // The input starts with the header's length in four bytes, lowest first, then the header if
    // there is one, then the object code. The "code" seed has a length of 0 and goes straight on
    // to the code.
    for (int withheader = 0; withheader < 2; withheader++) {
        bytes b;
        const uint32_t n = withheader != 0 ? static_cast<uint32_t>(h.size()) : 0;
        for (int k = 0; k < 4; k++)
            b.push_back(static_cast<uint8_t>(n >> (8 * k)));
        if (withheader != 0)
            b.insert(b.end(), h.begin(), h.end());
        b.insert(b.end(), code.begin(), code.end());
        seed("kq_baseedbuild_fuzz", withheader != 0 ? "header" : "code", b);
    }
}

// Stored and packed at 6: a field, a small header, a class with its text
// and object code and one without a document.
void projectfiles()
{
    for (int pack : {0, 6}) {
        kq_sys_setpack(pack);
        // The project is one global record. It is cleared before use and again after the free, so
        // the second pass starts without pointers left from the first.
        ptr_tbaseedproject = {};
        kq_tfield *field = kq_field_new();
        kq_field_insertkey(field, "level0", "a.bse,helper.scn", "string");
        kq_field_insertkey(field, "autoloadconfig", "1", "bool");
        ptr_tbaseedproject.projectfield = field;
        const bytes header = pattern(200, pack);
        // The project gets heap copies of the header and the object code, since
        // kq_baseedprojectfile_free releases the project later while these vectors release their
        // own memory.
        ptr_tbaseedproject.precompiledheader = kq_mem_copyalloc(header.data(), static_cast<int>(header.size()));
        ptr_tbaseedproject.precompiledheadersize = static_cast<int32_t>(header.size());
        const char text[] = "class a\nlabel main\n  end 0";
        const int n = kq_baseed_insertbasic();
        // The length leaves out the literal's closing zero, so the document holds just the three
        // lines of text.
        kq_twbtexteditor *doc = kq_winbox_texteditorcreatefrombuffer(text, static_cast<int>(sizeof text - 1));
        kq_winbox_texteditorsetname(doc, "a.zov");
        // A newly inserted class is already asked for a document here. That one is freed before
        // its slot is overwritten, as nothing would refer to it afterwards.
        kq_winbox_texteditorfree(kq_baseed_getindexedbasic(n));
        kq_baseed_setindexedbasic(n, doc);
        kq_baseed_basicsetlevel(n, "a.bse");
        kq_baseed_basicsetzoxname(n, "a.zox");
        kq_baseed_basicsetpos(n, 2, 1);
        const bytes code = pattern(64, 3);
        kq_baseed_basicsetobject(n, static_cast<int>(code.size()), kq_mem_copyalloc(code.data(), static_cast<int>(code.size())));
        // The second class has its document freed and the slot set to null, so the saver has to
        // write a class without text. Freeing without clearing would leave it a dangling pointer.
        const int none = kq_baseed_insertbasic();
        kq_winbox_texteditorfree(kq_baseed_getindexedbasic(none));
        ptr_tbaseedproject.basic[none].document = nullptr;
        kq_baseed_saveproject("seed.prj");
        seed("kq_baseedprojectfile_fuzz", pack == 0 ? "stored" : "packed", readfile("seed.prj"));
        kq_baseedprojectfile_free();
        ptr_tbaseedproject = {};
    }
    kq_sys_setpack(0);
}

void texteditors()
{
    const int levels[] = {0, 3, 6};
    const char *names[] = {"plain", "packed3", "packed6"};
    for (int k = 0; k < 3; k++) {
        // 25 is the exact length of the text: 10 characters and a newline, a tab with 8 characters
        // and a newline, an empty line's newline, and "end". If the text changes, the number has
        // to change with it.
        kq_twbtexteditor *doc = kq_winbox_texteditorcreatefrombuffer("int a = 1;\n\tprint(a)\n\nend", 25);
        kq_winbox_texteditorsetname(doc, "seed.zov");
        kq_tbitmap *b = kq_bitmap_create("icon", 4, 4, 16);
        kq_winbox_texteditorinsertbitmap(doc, b);
        kq_winbox_texteditorsetline(doc, "picture", 0x1234, 0, 2);
        kq_winbox_texteditorcrunch(doc, levels[k]);
        kq_winbox_texteditorsave(doc, "seed.etx");
        seed("kq_texteditor_fuzz", names[k], readfile("seed.etx"));
        // The unpacked document also gives a second seed for the field target. The field receives
        // a copy, because the field and the document are each freed on their own below.
        if (k == 0) {
            kq_tfield *f = kq_field_new();
            kq_field_insertkey(f, "level", "3", "int1limit(0,13)");
            kq_field_settexteditor(f, kq_winbox_texteditorcopy(doc));
            kq_field_save(f, "seed.fie");
            seed("kq_field_fuzz", "document", readfile("seed.fie"));
            kq_field_free(f);
        }
        kq_winbox_texteditorfree(doc);
    }
}

void stringarrays()
{
    // "alpha" is inserted twice, which shows the table a duplicate. Value and id are set through
    // the index the insert returns, so the string at index 1 gets 10 and 101.
    kq_tstringarray *t = kq_stringarray_new();
    kq_stringarray_setname(t, "seed table");
    for (const char *s : {"alpha", "beta", "gamma", "alpha", "delta"}) {
        int i = kq_stringarray_insertstring(t, s);
        kq_stringarray_setuservalue(t, i, i * 10);
        kq_stringarray_setuserid(t, i, i + 100);
    }
    kq_stringarray_save(t, "seed.sar");
    seed("kq_stringarray_fuzz", "hashed", readfile("seed.sar"));
    // The same table is saved once more after its hash list is switched off. The strings, values
    // and ids are unchanged, so the two seeds differ in how the table is organised.
    kq_stringarray_usehashlist(t, 0);
    kq_stringarray_save(t, "seed.sar");
    seed("kq_stringarray_fuzz", "plain", readfile("seed.sar"));
    kq_stringarray_free(t);
}

void packfiles()
{
    // Each save goes to the same "seed.pak" and is read back before the next one replaces it. The
    // variants change the pack level, the phrase and the last argument.
    bytes b = pattern(400, 1);
    kq_packfile_save("seed.pak", "seed/name.txt", b.data(), 5, static_cast<int>(b.size()), nullptr, 0);
    bytes plain = readfile("seed.pak");
    seed("kq_packfile_fuzz", "plain", plain);
    kq_packfile_save("seed.pak", "seed/name.txt", b.data(), 6, static_cast<int>(b.size()), "fuzz phrase", 1);
    seed("kq_packfile_fuzz", "phrase", readfile("seed.pak"));
    // Level 0 stores the bytes as they are, and the size of 64 takes just the start of the
    // 400-byte pattern.
    kq_packfile_save("seed.pak", "seed/name.txt", b.data(), 0, 64, "fuzz phrase", 3);
    seed("kq_packfile_fuzz", "stored", readfile("seed.pak"));
    // A small file announcing 1.9 GB unpacked: the DSIZ's second int.
    kq_packfile_save("seed.pak", "seed/name.txt", b.data(), 6, static_cast<int>(b.size()), nullptr, 0);
    bytes huge = readfile("seed.pak");
    // A match at i has its tag at i, the chunk size at i + 4, the first int at i + 8 and the
    // second at i + 12. The last byte touched is therefore i + 15, which is what the i + 16 bound
    // allows for, and a file shorter than 16 bytes skips the loop.
    for (size_t i = 0; i + 16 <= huge.size(); i++)
        if (std::memcmp(huge.data() + i, "DSIZ", 4) == 0) {
            bytes size;
            // 1900000000 is 0x713FB300 and is written as 00 B3 3F 71. It stays below 2147483647,
            // so a reader that takes it as a signed int sees a large positive size and not a
            // negative one.
            put32(size, 1900000000u);
            std::memcpy(huge.data() + i + 12, size.data(), 4);
        }
    seed("kq_packfile_fuzz", "hugesize", huge);
}

void memorycards()
{
    // One slot name serves both levels. The saved slot is read back from the home folder before
    // the second pass replaces it.
    bytes b = pattern(500, 2);
    for (int level : {0, 5}) {
        kq_file_memorycardsave("seedslot", b.data(), static_cast<int>(b.size()), level);
        // HOME has to be set, as a string can't be made from a null pointer. main points it at a
        // folder inside the scratch folder, which also keeps the slot files out of the user's real
        // home.
        std::string home = std::getenv("HOME");
        seed("kq_filememorycard_fuzz", level == 0 ? "stored" : "packed", readfile(home + "/seedslot.sav"));
    }
}

// Writes one file through the chunk writers and one through their plain-file counterparts. The
// order of the calls is the file format, so values can't be moved around without changing what a
// reader meets.
void chunkfile()
{
    char temporary[kq_file_namesize];
    int h = -1;
    // The save goes to a temporary file: opensave returns its handle and name, and closesave needs
    // both to bring the contents to the final name. The file can be read back by that name after
    // closesave.
    kq_file_opensave("seed.chk", &h, temporary);
    // The first pass leaves its TEST chunk open and opens NEST inside it, and the second pass
    // writes a whole TEST in there. Three chunks are open when the loop ends, which the three
    // closes below settle from the inside out.
    for (int depth = 0; depth < 2; depth++) {
        kq_filechunck_openwrite(h, "TEST");
        kq_filechunck_openwrite(h, "VALS");
        // The pairs include values that a signed type of that width can't hold: 200 is above 127
        // and 60000 above 32767. The 32-bit pair is beyond the 16-bit range on both sides.
        kq_filechunck_writeint8(h, -5);
        kq_filechunck_writeint8(h, 200);
        kq_filechunck_writeint16(h, -300);
        kq_filechunck_writeint16(h, 60000);
        kq_filechunck_writeint32(h, -70000);
        kq_filechunck_writeint32(h, 70000);
        kq_filechunck_writeint64(h, 1 << 30);
        kq_filechunck_writeint64(h, 3);
        kq_filechunck_writeint(h, 42);
        kq_filechunck_writelong(h, -2);
        kq_filechunck_writevoid(h, temporary);
        kq_filechunck_writefloat32(h, 1.25f);
        kq_filechunck_writefloat(h, -0.5f);
        kq_filechunck_writefloat64(h, 3.0f);
        // The array has the full fixed size, and the initialiser fills the rest with zeros, so no
        // stray stack bytes end up in the file.
        char fixed[kq_filechunck_stringsize] = "a fixed string";
        kq_filechunck_writestring(h, fixed);
        kq_filechunck_writecpu(h, "sixteen bytes...", 16);
        kq_filechunck_close(h);
        bytes b = pattern(600, depth);
        kq_filechunck_openwrite(h, "DATA");
        // DATA starts with the level and the unpacked size, and the packed data follows.
        kq_filechunck_writeint(h, 5);
        kq_filechunck_writeint(h, static_cast<int>(b.size()));
        kq_filechunck_writepackeddata(h, static_cast<int>(b.size()), b.data(), 5);
        kq_filechunck_close(h);
        // This stream is packed just to learn its length, which has to stand in front of the data.
        // kq_filechunck_writedata packs the same bytes again with the same method 2, so the
        // announced length is right as long as both calls pack alike.
        bytes stream = crunch(2, b);
        kq_filechunck_openwrite(h, "RAWD");
        kq_filechunck_writeint(h, 2);
        kq_filechunck_writeint(h, static_cast<int>(stream.size()));
        kq_filechunck_writeint(h, static_cast<int>(b.size()));
        kq_filechunck_writedata(h, static_cast<int>(b.size()), b.data(), 2);
        kq_filechunck_close(h);
        kq_filechunck_openwrite(h, "STRG");
        kq_filechunck_writepackedstring(h, "a packed string, packed string, packed");
        kq_filechunck_close(h);
        kq_filechunck_openwrite(h, "STRV");
        // STRV puts the version number in front of the string, unlike STRG above, so both forms of
        // a packed string are in the file.
        kq_filechunck_writeint(h, kq_tolvenar_getversion());
        kq_filechunck_writepackedstring(h, "the current form");
        kq_filechunck_close(h);
        if (depth == 0)
            kq_filechunck_openwrite(h, "NEST");
    }
    kq_filechunck_close(h); // inner TEST
    kq_filechunck_close(h); // NEST
    kq_filechunck_close(h); // outer TEST
    kq_file_closesave(h, "seed.chk", temporary);
    seed("kq_filechunck_fuzz", "nested", readfile("seed.chk"));
    // The plain-file forms: level, n, packed data, a packed string, P, n, a stream.
    kq_file_opensave("seed.pln", &h, temporary);
    bytes b = pattern(200, 3);
    // Without chunks a reader has nothing but the order to go by: each value here is placed just
    // before the data it describes.
    kq_file_writeint(h, 3);
    kq_file_writeint(h, static_cast<int>(b.size()));
    kq_file_writepackeddata(h, static_cast<int>(b.size()), b.data(), 3);
    kq_file_writepackedstring(h, "plain packed string");
    kq_file_writeint(h, static_cast<int>(crunch(3, b).size()));
    kq_file_writeint(h, static_cast<int>(b.size()));
    kq_file_writedata(h, static_cast<int>(b.size()), b.data(), 3);
    kq_file_closesave(h, "seed.pln", temporary);
    seed("kq_filechunck_fuzz", "plain", readfile("seed.pln"));
}

void images()
{
    // Each of these stream objects is a temporary that is destroyed at the end of its statement,
    // which flushes and closes the file. The image builder below can then read complete files from
    // disk.
    std::ofstream("one.txt", std::ios::binary) << "the first stored file";
    std::ofstream("two.bin", std::ios::binary) << std::string(300, 'x');
    kq_filevirtual_createopen("seed.img");
    // The entry name is separate from the source file: "one.txt" is stored under a folder path
    // here and once more, packed at level 5, as "one.pak". The image can be read after
    // createclose.
    kq_filevirtual_createaddfile("one.txt", "dir/one.txt");
    kq_filevirtual_createaddfile("two.bin", "two.bin");
    kq_filevirtual_createaddpackfile("one.txt", "one.pak", 5, "", 0);
    kq_filevirtual_createclose("", 0);
    seed("kq_filevirtual_fuzz", "image", readfile("seed.img"));
    std::ofstream("host.bin", std::ios::binary) << "a container in front of the image";
    // The host file is what gets read back, since attaching adds the image to it.
    kq_filevirtual_attach("seed.img", "host.bin");
    seed("kq_filevirtual_fuzz", "attached", readfile("host.bin"));
}

void xml()
{
    // The writer is fed one token at a time, so nesting is up to the caller: an attribute's name
    // comes before its value, both directly after their tag, and "inner" is ended before "a".
    kq_txml *x = kq_filechunck_xmlopen("seed.xml", kq_filechunck_xmlmodewrite);
    kq_filechunck_xmlwriteelement(x, kq_filechunck_xmltypecomment, "seed");
    kq_filechunck_xmlwriteelement(x, kq_filechunck_xmltypetag, "a");
    kq_filechunck_xmlwriteelement(x, kq_filechunck_xmltypeattribute, "b");
    kq_filechunck_xmlwriteelement(x, kq_filechunck_xmltypeattributevalue, "value of b");
    kq_filechunck_xmlwriteelement(x, kq_filechunck_xmltypetag, "inner");
    kq_filechunck_xmlwriteelement(x, kq_filechunck_xmltypetext, "some text");
    kq_filechunck_xmlwriteelement(x, kq_filechunck_xmltypeendtag, "inner");
    kq_filechunck_xmlwriteelement(x, kq_filechunck_xmltypecdata, "raw <bytes>");
    kq_filechunck_xmlwriteelement(x, kq_filechunck_xmltypeendtag, "a");
    kq_filechunck_xmlclose(x);
    seed("kq_filechunckxml_fuzz", "document", readfile("seed.xml"));
}

// The engine only reads these outside formats: written here by hand.
void iff()
{
    bytes form = {'F', 'O', 'R', 'M'};
    bytes body = {'A', 'I', 'F', 'F', 'C', 'O', 'M', 'M'};
    // COMM announces 3 bytes but 4 follow, because IFF pads odd data to an even length and does
    // not count the pad. The body then holds 4 + 12 + 12 = 28 bytes, and 28 is the size written
    // after FORM.
    put32be(body, 3);
    body.insert(body.end(), {1, 2, 3, 0});
    body.insert(body.end(), {'S', 'S', 'N', 'D'});
    put32be(body, 4);
    body.insert(body.end(), {9, 9, 9, 9});
    put32be(form, static_cast<uint32_t>(body.size()));
    form.insert(form.end(), body.begin(), body.end());
    seed("kq_filechunckiff_fuzz", "iff", form);
    bytes riff = {'R', 'I', 'F', 'F'};
    bytes rbody = {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '};
    // RIFF keeps its sizes lowest byte first, hence put32 here. The data chunk announces 5 bytes
    // and has the sixth as padding, which gives 4 + 10 + 14 = 28 bytes for the outer size.
    put32(rbody, 2);
    rbody.insert(rbody.end(), {1, 0});
    rbody.insert(rbody.end(), {'d', 'a', 't', 'a'});
    put32(rbody, 5);
    rbody.insert(rbody.end(), {1, 2, 3, 4, 5, 0});
    put32(riff, static_cast<uint32_t>(rbody.size()));
    riff.insert(riff.end(), rbody.begin(), rbody.end());
    seed("kq_filechunckiff_fuzz", "riff", riff);
}

// Each input is laid out as the method in one byte, the unpacked size in four, a zero byte and
// then the stream. The loop includes kq_crunch_typemultiple itself.
void crunches()
{
    bytes b = pattern(700, 4);
    for (int level = 0; level <= kq_crunch_typemultiple; level++) {
        bytes in = {static_cast<uint8_t>(level)};
        put32(in, static_cast<uint32_t>(b.size()));
        in.push_back(0);
        bytes stream = crunch(level, b);
        in.insert(in.end(), stream.begin(), stream.end());
        seed("kq_crunch_fuzz", ("level" + std::to_string(level)).c_str(), in);
    }
}

void frames()
{
    // 16 x 8 pixels: two blocks, the first a fill, the second a plain copy.
    bytes frame = {0x00, 0x11, 0x11, 0x22, 0x22};
    // The input starts with the level counted from kq_crunch_typevideo, the width, the height and
    // a 1. Even levels carry the frame bytes as they are, and odd ones a four-byte length of the
    // frame followed by its packed form.
    for (int level = kq_crunch_typevideo; level < kq_crunch_nbtype; level++) {
        bytes in = {static_cast<uint8_t>(level - kq_crunch_typevideo), 16, 8, 1};
        if (level % 2 == 0) {
            in.insert(in.end(), frame.begin(), frame.end());
        } else {
            put32(in, static_cast<uint32_t>(frame.size()));
            bytes stream = crunch(kq_crunch_typemultiple, frame);
            in.insert(in.end(), stream.begin(), stream.end());
        }
        seed("kq_crunchvideo_fuzz", ("level" + std::to_string(level)).c_str(), in);
    }
    // Level 7 of a 16 x 8 ramp, whole and with its prefix flipped.
    std::vector<uint16_t> ramp(16 * 8);
    // The product soon passes 16 bits and the cast keeps the low half: i = 31 gives 65503, and i =
    // 32 gives 67616, stored as 2080. The ramp therefore wraps several times over the 128 pixels.
    for (size_t i = 0; i < ramp.size(); i++)
        ramp[i] = static_cast<uint16_t>(i * 0x0841);
    bytes stream(static_cast<size_t>(kq_crunch_getsize(2 * 16 * 8)));
    // Goes in as the picture's size in bytes, two for each of the 128 pixels, and comes back as
    // the length of the packed stream.
    int length = 2 * 16 * 8;
    kq_crunch_pack7(ramp.data(), stream.data(), 16, 8, &length);
    stream.resize(static_cast<size_t>(length));
    bytes in = {0, 16, 8, 2};
    in.insert(in.end(), stream.begin(), stream.end());
    seed("kq_crunchvideo_fuzz", "level7", in);
    // in[0] to in[3] are the header written just above, so index 4 is the first byte of the
    // stream. The XOR inverts its eight bits and leaves the rest alone.
    in[4] ^= 0xFF;
    seed("kq_crunchvideo_fuzz", "level7-flipped", in);
}

// Pictures of each kind the loader meets: paletted, true colour, packed at
// the general levels and as frame streams (made by hand: the engine packs
// no frames yet).
void bitmaps()
{
    const struct {
        const char *name;
        int sizex, sizey, bits, type;
    } kinds[] = {{"paletted", 6, 5, 8, 0}, {"rgb", 5, 3, 24, 0}, {"argb", 4, 4, 32, 3}, {"argb4444", 8, 8, 12, 5},
                 {"rgb565", 7, 3, 16, 6}, {"rle", 9, 2, 15, 1}};
    for (const auto &k : kinds) {
        kq_tbitmap *b = kq_bitmap_create(k.name, k.sizex, k.sizey, k.bits);
        // Fills exactly the bytes the bitmap allocated. The depth serves as seed of the pattern,
        // so pictures of different depths get different contents.
        bytes p = pattern(b->size, k.bits);
        std::memcpy(b->picture, p.data(), p.size());
        kq_bitmap_setpalette(b, 1, 128, 1, 2, 3);
        // Packing replaces the contents after the pixels and the palette entry have been set. The
        // saver then writes the bitmap in whatever form it has at that moment.
        kq_bitmap_crunch(b, k.type);
        kq_bitmap_save(b, "seed.bvf");
        seed("kq_bitmap_fuzz", k.name, readfile("seed.bvf"));
        kq_bitmap_free(b);
    }
    bytes frame = {0x00, 0x11, 0x11, 0x22, 0x22};
    const int depth[] = {16, 16, 15, 15, 12, 12};
    // The depth table is indexed by the distance from kq_crunch_typevideo and has six entries, so
    // it must be extended if more frame types are added before kq_crunch_nbtype.
    for (int type = kq_crunch_typevideo; type < kq_crunch_nbtype; type++) {
        kq_tbitmap *b = kq_bitmap_create("frame", 16, 8, depth[type - kq_crunch_typevideo]);
        bytes stream = frame;
        if (type % 2 != 0) {
            stream.clear();
            put32(stream, static_cast<uint32_t>(frame.size()));
            bytes inner = crunch(kq_crunch_typemultiple, frame);
            stream.insert(stream.end(), inner.begin(), inner.end());
        }
        // The pixel buffer is exchanged for the stream by hand. Picture, size and crunch belong
        // together: the saver and the free work from them, so the stream is a heap copy and its
        // real length is stored in size.
        kq_mem_dealloc(b->picture);
        b->picture = static_cast<uint8_t *>(kq_mem_copyalloc(stream.data(), static_cast<int>(stream.size())));
        b->size = static_cast<int>(stream.size());
        b->crunch = type;
        kq_bitmap_save(b, "seed.bvf");
        seed("kq_bitmap_fuzz", ("frame" + std::to_string(type)).c_str(), readfile("seed.bvf"));
        kq_bitmap_free(b);
    }
    // Texture data behind the type-7 prefix, one per kqtc type.
    for (int selector = 0; selector < 12; selector++) {
        // Four of the twelve selectors start from a 32-bit picture with alpha, the others from a
        // 24-bit one.
        bool alpha = selector == 1 || selector == 4 || selector == 9 || selector == 11;
        kq_tbitmap *b = kq_bitmap_create("kqtc", 16, 8, alpha ? 32 : 24);
        bytes p = pattern(b->size, b->bitpixel);
        std::memcpy(b->picture, p.data(), p.size());
        // The selector is a global setting that the crunch on the next line uses, so it has to be
        // chosen first.
        kq_bitmap_setcrunchtc(selector);
        kq_bitmap_crunch(b, kq_bitmap_crunchkqtc);
        kq_bitmap_save(b, "seed.bvf");
        seed("kq_bitmap_fuzz", ("kqtc" + std::to_string(selector)).c_str(), readfile("seed.bvf"));
        kq_bitmap_free(b);
    }
}

// Sprites of the frame-codec, wavelet and raw modes, three frames each.
void sprites()
{
    const struct {
        const char *name;
        int sizex, sizey, bits, mode;
    } kinds[] = {{"mode1", 16, 8, 24, 1}, {"mode3", 8, 8, 32, 3}, {"mode5", 12, 10, 32, 5}, {"raw", 8, 8, 12, 0}};
    for (const auto &k : kinds) {
        kq_tanimatedsprite *s = kq_animatedsprite_new();
        kq_animatedsprite_setname(s, k.name);
        kq_animatedsprite_setfreq(s, 40);
        // The frames differ by steps of 64 in alpha and 30 in red, so the codecs see a picture
        // that changes from one frame to the next. The mask keeps alpha in a byte: x = 7 in the
        // first frame gives 280, stored as 24.
        for (int f = 0; f < 3; f++) {
            kq_tbitmap *b = kq_bitmap_create("frame", k.sizex, k.sizey, k.bits);
            for (int y = 0; y < k.sizey; y++)
                for (int x = 0; x < k.sizex; x++)
                    kq_bitmap_setpixel(b, x, y, (x * 40 + f * 64) & 255, x * 16 + f * 30, y * 24, (x + y) * 12);
            // The bitmap is handed over to the sprite and not freed here. The sprite is freed
            // after its file has been saved.
            kq_animatedsprite_insertbitmap(s, b, k.mode, 4);
        }
        kq_animatedsprite_save(s, "seed.spr");
        seed("kq_animatedsprite_fuzz", k.name, readfile("seed.spr"));
        kq_animatedsprite_free(s);
    }
}

// The outside picture files, behind the reader byte of the formats fuzzer
// (0 TGA, 1 BMP, 2 PCX, 3 IFF, 4 DDS, 5 .bvo): the engine's own TGA and
// .bvo files and hand-made ones of the formats it only reads.
bytes withreader(int reader, const bytes &file)
{
    // A vector of one byte, the reader number, that the file is appended to. The callers use the
    // numbers listed above.
    bytes in(1, static_cast<uint8_t>(reader));
    in.insert(in.end(), file.begin(), file.end());
    return in;
}

void put16(bytes &b, uint32_t v)
{
    // Keeps the low 16 bits of v, lowest byte first: 72 goes out as 48 00 in hex.
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}

void append(bytes &b, const bytes &more)
{
    b.insert(b.end(), more.begin(), more.end());
}

// Builds one chunk. The size field holds the real length of the data without the pad byte: the
// 9-byte colour map gets size 9 and takes 4 + 4 + 9 + 1 = 18 bytes. Calls can be nested, as for
// FORM, which wraps the chunks already built.
bytes ifftagged(const char *tag, const bytes &data)
{
    bytes c(tag, tag + 4);
    put32be(c, static_cast<uint32_t>(data.size()));
    append(c, data);
    if (data.size() % 2 != 0)
        c.push_back(0);
    return c;
}

void pictures()
{
    for (int bits : {8, 16, 24, 32}) {
        kq_tbitmap *b = kq_bitmap_create("tga", 7, 5, bits);
        bytes p = pattern(b->size, bits);
        std::memcpy(b->picture, p.data(), p.size());
        kq_bitmap_savetga(b, "seed.tga");
        seed("kq_bitmapformats_fuzz", ("tga" + std::to_string(bits)).c_str(), withreader(0, readfile("seed.tga")));
        // The 8-bit picture also gives two .bvo seeds. This has to happen while b is still
        // unpacked, because the crunch below changes it.
        if (bits == 8) {
            kq_bitmap_savebvo(b, "seed.bvo");
            seed("kq_bitmapformats_fuzz", "bvo", withreader(5, readfile("seed.bvo")));
            bytes fc = readfile("seed.bvo");
            // The second .bvo is made from the first: its leading 818 bytes are kept, byte 21 is
            // set to 'F', and the picture follows in the form kq_bitmap_crunch leaves for type 1.
            fc.resize(818);
            fc[21] = 'F';
            kq_bitmap_crunch(b, 1);
            append(fc, bytes(b->picture, b->picture + b->size));
            seed("kq_bitmapformats_fuzz", "bvofc", withreader(5, fc));
        }
        kq_bitmap_free(b);
    }
    // TGA type 10 at 24 bits, bottom-up: a run and literals.
    bytes rle = {0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 2, 0, 24, 0, 0x82, 1, 2, 3, 0x02};
    // The picture is 3 x 2. Packet 0x82 has its top bit set and repeats the pixel 1,2,3 three
    // times, then 0x02 announces three literal pixels, for which these nine bytes are the data.
    // Together that is six pixels.
    append(rle, pattern(9, 3));
    seed("kq_bitmapformats_fuzz", "tgarle", withreader(0, rle));
    for (int bits : {4, 8, 16, 24}) {
        const int w = 5, h = 3;
        // A BMP row is rounded up to a multiple of four bytes. Five pixels at 4 bits are 20 bits,
        // so one group of 32 and 4 bytes; at 24 bits they are 120, so four groups and 16 bytes.
        const int row = (w * bits + 31) / 32 * 4;
        // Up to 8 bits there is a palette of four bytes per colour: 64 bytes at 4 bits, 1024 at 8.
        // Deeper pictures have none.
        const int palette = bits <= 8 ? 4 << bits : 0;
        bytes f = {'B', 'M'};
        // 54 is the 14-byte file header plus the 40-byte info header. The 8-bit file comes to 54 +
        // 1024 + 3 * 8 = 1102 bytes, and its pixels start at 1078, the value written two lines
        // below.
        put32(f, static_cast<uint32_t>(54 + palette + row * h));
        put32(f, 0);
        put32(f, static_cast<uint32_t>(54 + palette));
        for (uint32_t v : {40u, uint32_t(w), uint32_t(h)})
            put32(f, v);
        put16(f, 1);
        put16(f, static_cast<uint32_t>(bits));
        // Six zero ints complete the 40-byte info header: the first says no compression, and the
        // rest may be 0 in such a file.
        for (int i = 0; i < 6; i++)
            put32(f, 0);
        append(f, pattern(palette + row * h, bits));
        seed("kq_bitmapformats_fuzz", ("bmp" + std::to_string(bits)).c_str(), withreader(1, f));
    }
    {
        bytes f = {10, 5, 1, 8};
        // The PCX window gives the first and last pixel of each axis, so 0,0 to 4,2 means a
        // picture of 5 x 3.
        for (uint32_t v : {0u, 0u, 4u, 2u, 72u, 72u})
            put16(f, v);
        // Pads up to the plane count at offset 65. One plane and 6 bytes per line follow, as lines
        // have an even length, and the header is then filled up to its fixed 128 bytes.
        f.resize(65, 0);
        f.push_back(1);
        put16(f, 6);
        f.resize(128, 0);
        // A byte with both top bits set is a run whose length is in the low six. The data gives 4
        // nines, one 3, a run of no bytes, one 'P', 6 ones and the literals 4 to 9: 18 bytes,
        // which is three lines of 6.
        append(f, {0xc4, 9, 3, 0xc0, 77, 'P', 0xc6, 1, 4, 5, 6, 7, 8, 9});
        // The byte 12 marks the 256-colour palette that closes the file. Readers look for it 769
        // bytes before the end, so nothing may be added after the palette.
        f.push_back(12);
        append(f, pattern(768, 5));
        seed("kq_bitmapformats_fuzz", "pcx", withreader(2, f));
    }
    for (int planes : {8, 24}) {
        bytes bmhd;
        // Width 4 and height 2 are two 16-bit fields, written here as one 32-bit number. The 12
        // bytes appended below bring BMHD to its 20, with the third of them choosing packed rows.
        put32be(bmhd, 4u << 16 | 2u);
        put32be(bmhd, 0);
        append(bmhd, {static_cast<uint8_t>(planes), 0, 1, 0, 0, 0, 1, 1, 0, 4, 0, 2});
        bytes body = {3, 1, 2, 3, 4, 128, 0xfe, 9, 0x7f};
        // In the packed rows, 3 announces four literal bytes, 128 does nothing, and 0xfe repeats
        // the 9 three times. The closing 0x7f announces 128 literals while these 20 bytes are what
        // follows, so the body ends inside a run.
        append(body, pattern(20, 1));
        bytes form = {'P', 'B', 'M', ' '};
        append(form, ifftagged("BMHD", bmhd));
        append(form, ifftagged("CMAP", pattern(9, 2)));
        append(form, ifftagged("BODY", body));
        seed("kq_bitmapformats_fuzz", ("iff" + std::to_string(planes)).c_str(), withreader(3, ifftagged("FORM", form)));
    }
    for (const char *code : {"DXT1", "DXT5"}) {
        bytes f = {'D', 'D', 'S', ' '};
        // Header size 124, no flags, then the height 6 before the width 9, which is the order in a
        // DDS header.
        for (uint32_t v : {124u, 0u, 6u, 9u})
            put32(f, v);
        // The pixel format block starts 76 bytes into the file. It has its own size of 32, then 4
        // for "a four-letter code follows", then the code. The pixel data starts at 128.
        f.resize(76, 0);
        put32(f, 32);
        put32(f, 4);
        append(f, bytes(code, code + 4));
        f.resize(128, 0);
        // Blocks cover 4 x 4 pixels, so 9 x 6 needs 3 across and 2 down. Six blocks take 48 bytes
        // in DXT1 and 96 in DXT5, and the code's last character tells the two apart.
        append(f, pattern(code[3] == '1' ? 6 * 8 : 6 * 16, 4));
        seed("kq_bitmapformats_fuzz", code, withreader(4, f));
    }
}

// GIF files of the engine's writer, one made interlaced by its flag.
void gifs()
{
    kq_tbitmap *b = kq_bitmap_create("gif", 23, 9, 8);
    // The product scatters the colour numbers over the byte range, which gives the GIF packer few
    // repeats to work with. The untouched "flat" picture further down is the opposite case.
    for (int i = 0; i < b->size; i++)
        b->picture[i] = static_cast<uint8_t>((i * 7919) >> 3);
    kq_bitmap_savegif(b, "seed.gif");
    bytes g = readfile("seed.gif");
    seed("kq_bitmapgif_fuzz", "noise", g);
    // 13 bytes of header and screen description and 768 of palette come first, so this is byte 9
    // of the image descriptor, its flag byte. Bit 64 means interlaced. The offset holds as long as
    // the writer puts the descriptor right behind a 256-colour palette.
    g[13 + 768 + 9] = 64;
    seed("kq_bitmapgif_fuzz", "interlaced", g);
    kq_bitmap_free(b);
    kq_tbitmap *flat = kq_bitmap_create("flat", 40, 30, 8);
    kq_bitmap_savegif(flat, "seed.gif");
    seed("kq_bitmapgif_fuzz", "flat", readfile("seed.gif"));
    kq_bitmap_free(flat);
}

// The DCT and wavelet streams of a small picture with alpha, one per type,
// behind the header of the stream fuzzer (sides less 1, type less 8, format).
void dctstreams()
{
    // Neither side is a multiple of 8, so the codecs meet blocks that are only partly covered by
    // the picture.
    const int sizex = 20, sizey = 18;
    kq_tbitmap *b = kq_bitmap_create("dct", sizex, sizey, 32);
    for (int y = 0; y < sizey; y++)
        for (int x = 0; x < sizex; x++)
            kq_bitmap_setpixel(b, x, y, x * 12, 255 - y * 9, (x * y * 37) & 255, 128);
    for (int type = 8; type <= 11; type++) {
        // Four header bytes, for type 8 for example 19, 17, 0 and 3. Storing the sides less 1 lets
        // one byte cover sides from 1 to 256.
        bytes in = {sizex - 1, sizey - 1, static_cast<uint8_t>(type - 8), static_cast<uint8_t>(type - 5)};
        // Types 8 and 9 go through the DCT functions, 10 and 11 through the wavelet ones. The
        // buffer has the size the matching function asks for, and the first n bytes, those the
        // encoder reports, go into the seed.
        bytes stream(type < 10 ? kq_bitmap_getdctsize(b, type) : kq_bitmap_getwaveletsize(b, type));
        int n = type < 10 ? kq_bitmap_converttodct(b, stream.data(), type)
                          : kq_bitmap_converttowavelet(b, stream.data(), type);
        in.insert(in.end(), stream.begin(), stream.begin() + n);
        seed("kq_bitmapdct_fuzz", ("type" + std::to_string(type)).c_str(), in);
    }
    kq_bitmap_free(b);
}

// One encoded picture per kqtc type, behind the fuzz entry's header.
void kqtcs()
{
    for (int type = 0; type <= kq_kqtc_vq4x4; type++) {
        // 9 x 6 does not divide into whole 4 x 4 blocks, which makes the encoders handle the right
        // and lower edges.
        kq_tbitmap *b = kq_bitmap_create("kqtc", 9, 6, 32);
        for (int y = 0; y < b->sizey; y++)
            for (int x = 0; x < b->sizex; x++)
                kq_bitmap_setpixel(b, x, y, 255 - 20 * x, 28 * x, 40 * y, (x * y * 37) & 255);
        // The header is the type, the two sides less 1, so 8 and 5, and a format number that runs
        // through 0 to 5 as the type grows.
        bytes in = {static_cast<uint8_t>(type), 8, 5, static_cast<uint8_t>(type % 6)};
        // The buffer is taken at the size reported for this type, and the whole of it goes into
        // the seed.
        bytes data(static_cast<size_t>(kq_bitmap_getkqtcsize(b, type)));
        kq_bitmap_converttokqtc(b, data.data(), type);
        in.insert(in.end(), data.begin(), data.end());
        seed("kq_bitmapkqtc_fuzz", ("type" + std::to_string(type)).c_str(), in);
        kq_bitmap_free(b);
    }
}

// PNG and JPEG files as the engine writes them: RGB, RGBA and an opaque
// picture with an alpha channel (written as RGB).
void megalibs()
{
    const struct {
        const char *name;
        int bits;
        bool opaque;
    } kinds[] = {{"rgb", 24, true}, {"argb", 32, false}, {"opaque", 32, true}};
    for (const auto &k : kinds) {
        kq_tbitmap *b = kq_bitmap_create(k.name, 16, 12, k.bits);
        // The first of the four colour values is alpha: constant at 255 for the opaque kinds, a
        // ramp from 0 to 240 across the picture for the other.
        for (int y = 0; y < b->sizey; y++)
            for (int x = 0; x < b->sizex; x++)
                kq_bitmap_setpixel(b, x, y, k.opaque ? 255 : x * 16, 255 - x * 15, y * 20,
                                   (x * y * 37 + k.bits) & 255);
        kq_megalib_pngsavebitmap(b, "seed.png");
        seed("kq_megalibpng_fuzz", k.name, readfile("seed.png"));
        // JPEG keeps no alpha: the opaque picture would repeat the other.
        if (k.bits == 24 || !k.opaque) {
            kq_megalib_jpegsavebitmap(b, "seed.jpg");
            seed("kq_megalibjpeg_fuzz", k.name, readfile("seed.jpg"));
        }
        kq_bitmap_free(b);
    }
}

// Sounds raw and in every coded form, mono and stereo, and as WAVE files.
void sounds()
{
    for (int method = 0; method <= kq_sound_crunchlast; method++)
        for (int stereo : {0, 1}) {
            // 37 samples is an odd count, so coded forms that work on groups of samples get an
            // incomplete last one.
            kq_tsound *s = kq_sound_create("seed", 11025, stereo, 37);
            // The remainders keep the first channel within -10000 to 9999 and the second within
            // -15000 to 14999, inside the 16-bit range.
            for (int i = 0; i < 37; i++)
                kq_sound_setsample(s, i, (i * 1733) % 20000 - 10000, (i * 911) % 30000 - 15000);
            kq_sound_crunch(s, method);
            kq_sound_save(s, "seed.snd");
            std::string name = "pack" + std::to_string(method) + (stereo != 0 ? "stereo" : "mono");
            seed("kq_sound_fuzz", name.c_str(), readfile("seed.snd"));
            // The WAVE file is written once for mono and once for stereo, in the pass for method
            // 0. Without this test each further method would write the same two seed names again.
            if (method == 0) {
                kq_sound_savewav(s, "seed.wav");
                seed("kq_sound_fuzz", (std::string("wave") + (stereo != 0 ? "stereo" : "mono")).c_str(),
                     readfile("seed.wav"));
            }
            kq_sound_free(s);
        }
}

// KQVD files of three frames at the levels the writer packs, with sound,
// and one of sound alone.
void videos()
{
    const struct {
        const char *name;
        int level;
        int fps;
    } kinds[] = {{"store", 0, 25}, {"multiple", 6, 25}, {"kqtc", 7, 25}, {"soundonly", 0, 0}};
    for (const auto &k : kinds) {
        kq_tvideostream *v = kq_videostream_new();
        v->sizex = 24;
        v->sizey = 16;
        v->framepersecond = k.fps;
        v->soundfrequency = 1200;
        v->maxsizeperframe = 96;
        v->videocrunch = k.level;
        // The frame size, the rates and the crunch level are put into the record before the file
        // is opened with it.
        kq_videostream_open(v, "seed.vid", 0);
        for (int f = 0; f < 3; f++) {
            // Picture and sound are fetched anew for each frame and may each be null, as when a
            // file carries sound alone. Each is filled only if it is there, and the write then
            // takes the frame as it stands.
            if (kq_tbitmap *b = kq_videostream_getbitmap(v); b != nullptr)
                for (int y = 0; y < b->sizey; y++)
                    for (int x = 0; x < b->sizex; x++)
                        kq_bitmap_setpixel(b, x, y, 255, x * 10 + f * 30, y * 15, (x ^ y) * 9);
            if (kq_tsound *s = kq_videostream_getsound(v); s != nullptr)
                for (int i = 0; i < kq_sound_getnbsample(s); i++)
                    kq_sound_setsample(s, i, (i * 1733 + f * 500) % 20000 - 10000, 0);
            kq_videostream_write(v);
        }
        kq_videostream_close(v);
        kq_videostream_free(v);
        seed("kq_videostream_fuzz", k.name, readfile("seed.vid"));
    }
}

// Octrees (OTRE): a tree over a grid of boxes with one exclude item, the
// raw layout of the older writers, and the empty chunk of a null tree.
struct seedboxes {
    // Centres of the 27 boxes, each reaching 1 to either side on the three axes. excursor records
    // that the exclude item has been given out, so a seedboxes object serves for building one
    // tree.
    float c[27][3];
    int excursor = 0;
};

void *seedinsert(float x, float y, float z, float *sx, float *sy, float *sz, float *radius, int32_t *index,
                 void *user, int mode)
{
    seedboxes &b = *static_cast<seedboxes *>(user);
    constexpr float e = 1.0f;
    // A null radius marks the question for exclude items. The first call answers with item 27, one
    // past the boxes, and the next returns null to end the list. This test must come first, since
    // the code below writes through radius.
    if (radius == nullptr) {
        if (b.excursor > 0)
            return nullptr;
        b.excursor = 1;
        *index = 27;
        return &b;
    }
    // Asks for the next box that fits wholly into a node. x, y, z are the node's centre, and sx,
    // sy, sz come in as its half sizes. The search starts at *index, or at 0 if that is negative,
    // and reports the box it found there.
    if (mode == kq_octree_callbackparamnode) {
        const float p[3] = {x, y, z};
        float *s[3] = {sx, sy, sz};
        for (int i = *index < 0 ? 0 : *index; i < 27; i++) {
            float d[3];
            bool in = true;
            for (int a = 0; a < 3; a++) {
                // How far the box reaches from the node's centre on this axis. In the root,
                // centred at 0 with half size 12, a box at 10 reaches 10 + 1 = 11 and fits, so the
                // root can take the whole grid.
                d[a] = std::fabs(b.c[i][a] - p[a]) + e;
                in = in && d[a] <= *s[a];
            }
            if (!in)
                continue;
            *index = i;
            // The half sizes are overwritten with the box's reach, so they are answers now and no
            // longer the node's limits. The radius is the diagonal of that reach.
            for (int a = 0; a < 3; a++)
                *s[a] = d[a];
            *radius = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
            return b.c[i];
        }
        return nullptr;
    }
    // The other modes ask about one given box. An index outside 0 to 26, such as that of the
    // exclude item, leaves the outputs untouched.
    if (*index < 0 || *index >= 27)
        return nullptr;
    const float *c = b.c[*index];
    *sx = mode == kq_octree_callbackparamposition ? c[0] : e;
    *sy = mode == kq_octree_callbackparamposition ? c[1] : e;
    *sz = mode == kq_octree_callbackparamposition ? c[2] : e;
    // Only the size question sets the radius: half the diagonal of a box of side 2, about 1.73.
    if (mode == kq_octree_callbackparamsize)
        *radius = std::sqrt(3 * e * e);
    return nullptr;
}

void eventboxes()
{
    kq_teventbox *b = kq_eventbox_new();
    kq_eventbox_setname(b, "gate");
    kq_eventbox_enable(b);
    kq_eventbox_setfirstpos(b, 1, 2, 3);
    kq_eventbox_setcollisionid(b, 3);
    kq_eventbox_setang(b, 100, 200, 300);
    // The field goes to the box through setfield and is not freed here. Just the box is freed,
    // after its file is saved.
    kq_tfield *f = kq_field_new();
    kq_field_insertkey(f, "speed", "12", "");
    kq_eventbox_setfield(b, f);
    kq_eventbox_save(b, "seed.evb");
    seed("kq_eventbox_fuzz", "box", readfile("seed.evb"));
    kq_eventbox_free(b);
}

// A light with halo, flare and sheet and a bare one, a path of three keys and a graph of
// three linked nodes with way rows and an octree, each as a file of one chunk.
void levelobjects()
{
    // Each object is built, saved, read back into a seed and freed before the next one starts, so
    // the blocks do not depend on each other. Fields given to an object are left to it.
    kq_tlight *l = kq_light_new();
    kq_light_setname(l, "lamp");
    kq_light_setfirstpos(l, 1, 2, 3);
    kq_light_setanimtype(l, kq_light_animfire);
    kq_light_sethalomaterialname(l, "halo");
    kq_light_sethaloradius(l, 8);
    kq_light_setlensflarematerialname(l, "flare");
    kq_light_setlensflareangle(l, 10, 20);
    kq_tfield *f = kq_field_new();
    kq_field_insertkey(f, "flicker", "1", "");
    kq_light_setfield(l, f);
    kq_light_save(l, "seed.lgh");
    seed("kq_light_fuzz", "light", readfile("seed.lgh"));
    kq_light_free(l);
    // A bare ambient light: no halo, flare or sheet, an empty FIEL.
    l = kq_light_new();
    kq_light_setambient(l);
    kq_light_save(l, "seed.lgh");
    seed("kq_light_fuzz", "light-bare", readfile("seed.lgh"));
    kq_light_free(l);
    kq_tpath *p = kq_path_new();
    kq_path_setname(p, "patrol");
    p->animationspeed = 1000;
    // The key array is made at its final size in one call, which also sets nbkey, the bound of the
    // loop below.
    kq_array_createdebug(&p->nbkey, reinterpret_cast<void **>(&p->key), sizeof(kq_tquatern), 3, "seed", 0);
    for (int k = 0; k < p->nbkey; k++)
        p->key[k] = {10.0f * k, 0, 5, 100.0f * k, 0, 0, 0};
    kq_path_save(p, "seed.pth");
    seed("kq_path_fuzz", "path", readfile("seed.pth"));
    kq_path_free(p);
    kq_tpathfind *g = kq_pathfind_new();
    g->flags = kq_pathfind_flagway;
    kq_array_createdebug(&g->nbnode, reinterpret_cast<void **>(&g->node), sizeof(kq_tpathfindnode), 3, "seed", 0);
    for (int i = 0; i < g->nbnode; i++) {
        kq_tpathfindnode &n = g->node[i];
        std::snprintf(n.name, sizeof n.name, "node%d", i);
        n.index = i;
        n.posx = 100.0f * i;
        n.radius = 20;
        kq_array_createdebug(&n.nblink, reinterpret_cast<void **>(&n.link), sizeof(kq_tpathfindlink), 1, "seed", 0);
        // One link per node, to the following one, closes a ring: 0 to 1, 1 to 2, 2 to 0.
        n.link[0] = {(i + 1) % 3, 10};
        kq_array_createdebug(&n.nbway, reinterpret_cast<void **>(&n.way), sizeof(kq_tpathfindway), 3, "seed", 0);
        // Row k of a node tells where to go next on the way to node k. It is -1 for the node
        // itself and otherwise the single neighbour: node 0 holds -1, 1, 1.
        for (int k = 0; k < 3; k++)
            n.way[k] = {k == i ? -1 : (i + 1) % 3, 10, 100.0f};
    }
    // The grid's items name ids beyond the nodes too: a loader must not follow them.
    seedboxes b;
    for (int i = 0; i < 27; i++)
        for (int a = 0; a < 3; a++)
            b.c[i][a] = static_cast<float>((a == 0 ? i % 3 : a == 1 ? i / 3 % 3 : i / 9) * 10 - 10);
    kq_toctree *t = kq_octree_new(0, 0, 0, 12, 12, 12, 1, seedinsert, &b);
    // The tree's record is copied into the graph and just the outer block is freed. The arrays
    // inside now belong to the graph, so kq_octree_free on t would pull them away from it.
    g->octree = *t;
    kq_mem_deallocdebug(t, "seed", 0);
    // The items' pointers still come from seedinsert and point into b, a local variable. This call
    // sets them anew through the graph's own callback, with g as its user value.
    kq_octree_updatepointer(&g->octree, kq_pathfind_updateoctreecallback, g);
    kq_filechunck_savefile("seed.pfd", g, kq_pathfind_savechunck);
    seed("kq_pathfind_fuzz", "graph", readfile("seed.pfd"));
    kq_pathfind_free(g);
    // A built ring of eight, then a row one short, a next past the nodes and
    // an octree item past them, as the saver writes them.
    g = kq_pathfind_new();
    // Eight nodes 100 apart in x, moved by 40 in y at every other one. All of them are inserted
    // before the links are made, as a link names its target by index.
    for (int i = 0; i < 8; i++) {
        kq_pathfind_insertnode(g);
        kq_pathfind_setnodepos(g, i, 100.0f * static_cast<float>(i), 40.0f * static_cast<float>(i % 2), 0);
        kq_pathfind_setnoderadius(g, i, 4);
    }
    for (int i = 0; i < 8; i++) {
        // Each neighbour pair is linked in both directions, so the way rows can lead round the
        // ring either way.
        kq_pathfind_linknode(g, i, (i + 1) % 8, 3);
        kq_pathfind_linknode(g, (i + 1) % 8, i, 3);
    }
    // The way rows are built from the links, so this has to come after the last link and before
    // the saves.
    kq_pathfind_buildway(g);
    kq_pathfind_save(g, "seed.pfd");
    seed("kq_pathfind_fuzz", "graph-built", readfile("seed.pfd"));
    // The graph has been saved intact above, so these changes go into the second seed alone: a
    // next node of 40 where there are eight, and a row with 7 entries where the others have 8.
    g->node[2].way[5].next = 40;
    g->node[3].nbway = 7;
    // Finds the first tree node that holds an item, changes that item's index to 30 and keeps its
    // pointer. The break leaves the other items as they were.
    for (int box = 0; box < kq_octree_getnbnode(&g->octree); box++)
        if (kq_octree_nodegetnbinclude(&g->octree, box) > 0) {
            int index = 0;
            void *pointer = nullptr;
            kq_octree_nodegetinclude(&g->octree, box, 0, &index, &pointer);
            kq_octree_nodesetinclude(&g->octree, box, 0, 30, pointer);
            break;
        }
    kq_pathfind_save(g, "seed.pfd");
    seed("kq_pathfind_fuzz", "graph-damaged", readfile("seed.pfd"));
    // The array still has eight cells, so its count is put back before the graph is freed.
    g->node[3].nbway = 8;
    kq_pathfind_free(g);
}

// Two linked sectors with occluders of both kinds, octrees and a user block.
void worlds()
{
    kq_tworld3d *w = kq_world3d_createemptyworld3d();
    // The second sector gets a copy of the first one's scene, so the two sectors do not share one
    // scene when the world is freed.
    kq_world3d_insertsector(w, kq_scn3d_copy(w->sector[0].scn3d));
    for (int i = 0; i < 2; i++) {
        kq_tworld3dsector &s = w->sector[i];
        // Appends one cell to the sector's portal list and returns it to be filled. The value 1 -
        // i names the other sector, so 0 leads to 1 and 1 leads to 0.
        auto *p = static_cast<kq_tworld3dportal *>(kq_array_insertcellenddebug(
            &s.nbportal, reinterpret_cast<void **>(&s.portal), sizeof(kq_tworld3dportal), "seed", __LINE__));
        *p = {0, 1 - i, 0};
    }
    kq_txarray *occluders = kq_xarray_newarray(sizeof(kq_tworld3doccluder));
    // The first number tells the two kinds apart, 0 for the sphere and 1 for the box. The numbers
    // after it are plain small values that differ from each other where the record has room for a
    // shape.
    const kq_tworld3doccluder sphere = {0, 1, 2, 3, 4, 4, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const kq_tworld3doccluder box = {1, 5, 6, 7, 3, 1, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    *static_cast<kq_tworld3doccluder *>(kq_xarray_insertcellend(occluders)) = sphere;
    *static_cast<kq_tworld3doccluder *>(kq_xarray_insertcellend(occluders)) = box;
    // The occluder array and the user block below are handed to the world, and nothing here frees
    // them. The world is freed once its file has been written.
    w->sector[0].occluder = occluders;
    void *user = kq_mem_clearallocdebug(10, "seed", __LINE__);
    kq_world3d_setuserdata(w, 10, user);
    kq_world3d_insertoctree(w);
    kq_world3d_save(w, "seed.wld", nullptr);
    seed("kq_world3d_fuzz", "world", readfile("seed.wld"));
    kq_world3d_free(w);
}

// Each method's stream as the level packs a bundle.
void bundles()
{
    bytes b = pattern(900, 2);
    // Starts at 1, as method 0 would leave the bundle unpacked, and the header byte stores method
    // - 1.
    for (int method = 1; method <= kq_crunch_typemultiple; method++) {
        kq_tbase level = {};
        kq_base_insertbundle(&level, "seed");
        // The level gets its own heap copy because it releases the bundle later, while b is used
        // again for the next method.
        auto *data = static_cast<uint8_t *>(kq_mem_copyallocdebug(b.data(), static_cast<int>(b.size()), "seed", 0));
        kq_base_setbundledata(&level, 0, data, static_cast<int>(b.size()));
        kq_base_crunchbundle(&level, 0, method);
        // The cell is read after the crunch, when data holds the packed form. size is written to
        // the header as the unpacked size, and packedsize is the number of bytes copied.
        auto *cell = static_cast<kq_tbasebundle *>(kq_xarray_getcell(level.bundle, 0, 0));
        bytes in = {static_cast<uint8_t>(method - 1)};
        put32(in, static_cast<uint32_t>(cell->size));
        in.insert(in.end(), cell->data, cell->data + cell->packedsize);
        seed("kq_basebundle_fuzz", ("method" + std::to_string(method)).c_str(), in);
        kq_base_freebundle(&level);
    }
}

// A small level of every list through the level's own saver.
void levels()
{
    // The level is filled through its own insert functions. The model comes before the actor,
    // which names its model by index 0.
    kq_tbase *level = kq_base_new();
    kq_base_setname(level, "seed");
    kq_base_insertmodel(level, "model");
    kq_base_insertactor(level, "actor", 0, 1, 2, 3, 10, 20, 30);
    kq_base_insertlight(level, "light");
    kq_base_insertshadow(level, "sector", "object");
    bytes b = pattern(300, 3);
    // The two passes give one bundle left at method 0 and one packed at method 3, so the level
    // file holds both forms.
    for (int method = 0; method < 2; method++) {
        int i = kq_base_insertbundle(level, "bundle");
        auto *data = static_cast<uint8_t *>(kq_mem_copyallocdebug(b.data(), static_cast<int>(b.size()), "seed", 0));
        kq_base_setbundledata(level, i, data, static_cast<int>(b.size()));
        kq_base_crunchbundle(level, i, 3 * method);
    }
    kq_base_inserteventbox(level, kq_eventbox_new());
    const char package[] = "package";
    // The size is 8, as sizeof counts the closing zero of "package".
    kq_base_setzoz(level, sizeof package,
                   static_cast<uint8_t *>(kq_mem_copyallocdebug(package, sizeof package, "seed", 0)));
    kq_base_save(level, "seed.bse");
    seed("kq_base_fuzz", "level", readfile("seed.bse"));
    kq_base_free(level);
}

// The savegame section of a level laid out as the fuzz target's: two
// trigger boxes and three actors, every value set.
void savegames()
{
    // Loading a section only makes sense against a level with the same lists, so the counts and
    // the order here have to match the level that the fuzz target builds.
    kq_tbase *level = kq_base_new();
    // Three models are inserted first because actor i is created with model index i.
    for (const char *name : {"m0", "m1", "m2"})
        kq_base_insertmodel(level, name);
    for (int i = 0; i < 2; i++) {
        kq_teventbox *b = kq_eventbox_new();
        kq_eventbox_setpos(b, 1.0f + i, 2.0f, 3.0f);
        // Just the first box is enabled, and further down just actor 1 has its collision turned
        // off, so both states of these switches occur in the section.
        if (i == 0)
            kq_eventbox_enable(b);
        kq_base_inserteventbox(level, b);
    }
    for (int i = 0; i < 3; i++) {
        kq_tactor *a = kq_base_getindexedactor(level, kq_base_insertactor(level, "actor", i, 0, 0, 0, 0, 0, 0));
        kq_actor_setpos(a, 10.0f * i, 5.0f, -2.5f);
        kq_actor_setang(a, 100 * i, 2048, 4096);
        kq_actor_setheadang(a, 0, 512 * i, 0);
        kq_actor_setcolcylinder(a, 64.0f, 16.0f);
        kq_actor_setdisplayon(a);
        if (i == 1)
            kq_actor_disablecollision3d(a);
    }
    // The level is named as the installed one while the automaton, the weapons and the player are
    // made and the section is written. It is cleared again before the level is freed, so the
    // global does not keep a dead pointer.
    ptr_tglobalbase.installedlevel = level;
    kq_tautomat *armed = kq_actor_createautomat(kq_base_getindexedactor(level, 0));
    kq_automat_setang(armed, 1, 2, 3);
    kq_automat_setstate(armed, kq_automat_staterun);
    kq_weapon_setnbproj(kq_automat_insertweapon(armed, "gun"), 5);
    kq_weapon_disable(kq_automat_insertweapon(armed, "bow"));
    kq_player_disable(kq_actor_createplayer(kq_base_getindexedactor(level, 2)));
    kq_tstream *card = kq_stream_new();
    // The save goes into whatever stream is set here. It is unset before the stream is freed, and
    // the bytes are copied into the seed before either happens.
    kq_base_setmemorycardstream(card);
    kq_base_memorycardsave(level);
    // The automata are freed one by one through their actors while the level still exists, as the
    // actors are the way to reach them.
    for (int i = 0; i < 3; i++)
        kq_automat_free(kq_actor_getptrautomat(kq_base_getindexedactor(level, i)));
    ptr_tglobalbase.installedlevel = nullptr;
    const auto *p = static_cast<const uint8_t *>(kq_stream_getbuffer(card));
    seed("kq_basememorycard_fuzz", "section", bytes(p, p + kq_stream_getsize(card)));
    kq_base_setmemorycardstream(nullptr);
    kq_stream_free(card);
    kq_base_free(level);
}

void octrees()
{
    seedboxes b;
    for (int i = 0; i < 27; i++) {
        // The index is split into three base-3 digits, one per axis, each mapped to -10, 0 or 10.
        // Box 14 has the digits 2, 1, 1 and sits at 10, 0, 0.
        b.c[i][0] = static_cast<float>(i % 3 * 10 - 10);
        b.c[i][1] = static_cast<float>(i / 3 % 3 * 10 - 10);
        b.c[i][2] = static_cast<float>(i / 9 * 10 - 10);
    }
    kq_toctree *t = kq_octree_new(0, 0, 0, 12, 12, 12, 1, seedinsert, &b);
    kq_octree_save(t, "seed.otr");
    seed("kq_octree_fuzz", "grid", readfile("seed.otr"));
    kq_octree_free(t);
    kq_octree_save(nullptr, "seed.otr");
    seed("kq_octree_fuzz", "null", readfile("seed.otr"));
    // Version 8528: node and exclude data raw in their chunks.
    bytes node;
    // The old layout is a node count, then for each node its number, seven floats, two counts and
    // the entries those counts announce.
    put32(node, 2);
    for (int n = 0; n < 2; n++) {
        put32(node, static_cast<uint32_t>(n));
        // 0x3f800000 is the float 1.0, so the seven floats are plain valid numbers.
        for (int f = 0; f < 7; f++)
            put32(node, 0x3f800000u);
        // Node 0 announces one entry in each list and writes 1 and then 5. Node 1 announces none
        // and one, and writes just 6. The condition on the entry below must follow the one used
        // for the count here.
        put32(node, n == 0 ? 1 : 0);
        put32(node, 1);
        if (n == 0)
            put32(node, 1);
        put32(node, static_cast<uint32_t>(n + 5));
    }
    bytes excl;
    put32(excl, 1);
    put32(excl, 9);
    bytes body;
    // Appends a child chunk to body. The size counts the 8 bytes of tag and size as well, so VERS
    // with one int is 12 long.
    auto child = [&body](const char *tag, const bytes &payload) {
        body.insert(body.end(), tag, tag + 4);
        put32(body, static_cast<uint32_t>(payload.size() + 8));
        body.insert(body.end(), payload.begin(), payload.end());
    };
    bytes v;
    put32(v, 8528);
    child("VERS", v);
    bytes l;
    put32(l, 2);
    child("LEVL", l);
    child("NODE", node);
    child("EXCL", excl);
    bytes raw = {'O', 'T', 'R', 'E'};
    // The outer size is written last, once body is complete, and includes its own 8-byte head.
    put32(raw, static_cast<uint32_t>(body.size() + 8));
    raw.insert(raw.end(), body.begin(), body.end());
    seed("kq_octree_fuzz", "raw8528", raw);
}

} // namespace

// A class file by hand (the engine reads the format before it writes it):
// one of each child, a label, a table of each kind and a variable.
void zovclass(int file, const char *name, const char *label = "start")
{
    auto child = [file](const char *tag, int v) { kq_filechunck_writechildint(file, tag, v); };
    // Writes a length that counts the closing zero, and then the text with that zero.
    auto text = [file](const char *t) {
        int n = static_cast<int>(std::strlen(t)) + 1;
        kq_filechunck_writeint32(file, n);
        kq_filechunck_write(file, t, n);
    };
    auto open = [file](const char *tag) { kq_filechunck_openwrite(file, tag); };
    auto close = [file] { kq_filechunck_close(file); };
    // The variable's full name is built from the class name, "seed::v" for class seed. The same
    // string is used as a symbol and in VARB, so the two always agree.
    std::string variable = std::string(name) + "::v";
    open("ZOVX");
    child("VERS", kq_tolvenar_getversion());
    open("CLAS");
    kq_filechunck_writepackedstring(file, name);
    close();
    kq_tstringarray *imports = kq_stringarray_new();
    kq_stringarray_insertstring(imports, "all");
    open("IMPO");
    kq_stringarray_savechunck(imports, file);
    close();
    kq_stringarray_free(imports);
    child("NSTK", 256);
    child("NSTD", 256);
    child("NLAB", 1);
    open("LABE");
    kq_filechunck_writeint32(file, 2);
    text(label);
    kq_filechunck_writeint32(file, 1);
    close();
    kq_tstringarray *symbols = kq_stringarray_new();
    kq_stringarray_usehashlist(symbols, 1);
    // The order matters: the operands below name their symbol by its position here. 0 is the
    // variable, 1 the constant "40", 2 the label, 3 "s" and 4 "0".
    const char *texts[] = {variable.c_str(), "40", label, "s", "0"};
    for (const char *t : texts)
        kq_stringarray_insertstring(symbols, t);
    // mov v,40; goto start; nop s; end 0: kind, int, float, long per operand.
    struct operand {
        int symbol, kind, i;
        float f;
        int l;
    };
    struct instruction {
        int id;
        std::vector<operand> operands;
    };
    // Each entry is an instruction number and its operands. The first has two, symbol 0 and symbol
    // 1, and the second carries its 40 in the int, float and long fields alike.
    const instruction code[] = {{20, {{0, 384, 0, 384.0f, 0}, {1, -1, 40, 40.0f, 40}}},
                                {2, {{2, -4, 2, 2.0f, 0}}},
                                {1, {{3, -8, 0, 0.0f, 0}}},
                                {11, {{4, -1, 0, 0.0f, 0}}}};
    // The count must equal the number of entries in code, as it is written apart from the list
    // itself.
    child("NKWD", 4);
    open("KYWD");
    int line = 1;
    for (const instruction &ins : code) {
        kq_filechunck_writeint32(file, line);
        kq_filechunck_writeint32(file, line++);
        kq_filechunck_writeint32(file, ins.id);
        kq_filechunck_writeint32(file, static_cast<int>(ins.operands.size()));
        for (const operand &op : ins.operands) {
            // An operand takes seven 32-bit values in the file: symbol, kind, int, float, long and
            // two zeros. The float needs its own call in the middle, which is why the loop is
            // split in two.
            for (int w : {op.symbol, op.kind, op.i})
                kq_filechunck_writeint32(file, w);
            kq_filechunck_writefloat32(file, op.f);
            for (int w : {op.l, 0, 0})
                kq_filechunck_writeint32(file, w);
        }
    }
    close();
    open("KYWT");
    kq_stringarray_savechunck(symbols, file);
    close();
    kq_stringarray_free(symbols);
    // Writes a table with one entry: a count chunk holding 1, then the table chunk with the
    // entry's name and the offset 0, its place in the data block that goes with the table.
    auto table = [&](const char *counttag, const char *tag, const char *entry) {
        child(counttag, 1);
        open(tag);
        text(entry);
        kq_filechunck_writeint32(file, 0);
        close();
    };
    // Writes a size chunk holding n, then the n bytes in a chunk of their own. The bytes go out as
    // they are, with no length or closing zero added.
    auto block = [&](const char *counttag, const char *tag, const void *bytes, int n) {
        child(counttag, n);
        open(tag);
        kq_filechunck_write(file, bytes, n);
        close();
    };
    table("NTBS", "TABS", "s");
    // Five bytes take the closing zero of "text" along. The byte table below uses 3 for "xyz",
    // which leaves it out.
    block("NDTS", "DATS", "text", 5);
    table("NTAB", "TABL", "d");
    // NDAT holds the number of ints that DATA carries, so another value there means another count
    // here.
    child("NDAT", 2);
    open("DATA");
    kq_filechunck_writeint32(file, 1);
    kq_filechunck_writeint32(file, -2);
    close();
    table("NTBB", "TABB", "b");
    block("NDTB", "DATB", "xyz", 3);
    child("NVAR", 1);
    open("VARB");
    text(variable.c_str());
    kq_filechunck_writeint32(file, 0);
    kq_filechunck_writeint32(file, -5);
    close();
    block("INFO", "INFO", "Zov", 3);
    // Closes ZOVX, opened at the start of the function. The handle stays open and belongs to the
    // caller, who may write another class after this one.
    close();
}

void zovclasses()
{
    int file = -1;
    // Any file of that name is removed first, so that nothing written before can be left in the
    // result.
    kq_file_kill("seed.zoo");
    kq_file_open("seed.zoo", &file, 0);
    zovclass(file, "seed");
    kq_file_close(file);
    bytes one = readfile("seed.zoo");
    seed("kq_zov_fuzz", "class", one);
    kq_file_kill("seed.zox");
    kq_file_open("seed.zox", &file, 0);
    // A linked file is simply several complete class chunks in a row, written through one open
    // handle.
    for (const char *name : {"first", "second", "third"})
        zovclass(file, name);
    kq_file_close(file);
    seed("kq_zov_fuzz", "linked", readfile("seed.zox"));
    // The packed seed is made from the bytes of the single class, already held in memory, and
    // keeps its file name as the stored name.
    kq_packfile_save("seed.zoz", "seed.zoo", one.data(), 2, static_cast<int>(one.size()), "", 0);
    seed("kq_zov_fuzz", "packed", readfile("seed.zoz"));
}

// A help archive: an image holding the packed class "help.zoz" with "main".
void helparchives()
{
    int file = -1;
    kq_file_kill("help.zox");
    kq_file_open("help.zox", &file, 0);
    // The label is "main" here and not the default "start", since that is what a help archive has
    // to offer.
    zovclass(file, "help", "main");
    kq_file_close(file);
    const bytes cls = readfile("help.zox");
    // The steps build on each other: the class file is closed and read, packed to "help.zoz" on
    // disk, and the image then takes that packed file in. The image can be read back after its own
    // close.
    kq_packfile_save("help.zoz", "help.zox", cls.data(), 6, static_cast<int>(cls.size()), "", 0);
    std::ofstream("page.txt", std::ios::binary) << "a page";
    kq_filevirtual_createopen("seed.hlp");
    kq_filevirtual_createaddfile("help.zoz", "help.zoz");
    kq_filevirtual_createaddfile("page.txt", "page.txt");
    kq_filevirtual_createclose("", 0);
    seed("kq_help_fuzz", "archive", readfile("seed.hlp"));
}

// Source text: the engine only reads it, so the seed is written out here.
void zovexpressions()
{
    const char text[] = "class seed\n"
                        "dim x,int\n"
                        "dim w,float\n"
                        "declarefunction float,f,int,v\n"
                        "declarefunction nothing,p,rint,a,int,b\n"
                        "classtype kq_bitmap,kq_tbitmap\n"
                        "useclass bmp,kq_bitmap\n"
                        "const k,int\n"
                        "template twice,n,$m\n"
                        "label lab$m\n"
                        "x = n * 2\n"
                        "endtemplate\n"
                        "x = (x+2)*f(x) ; comment\n"
                        "x += -3\n"
                        "w = casttofloat(x) / 2.5\n"
                        "p x,k\n"
                        "twice 4,a\n"
                        "for(x,0,<,10,1)\n"
                        "case(3)\n"
                        "bmp->free()\n"
                        "callfunction lab\n"
                        "end 0\n"
                        "function f,v\n"
                        "return v\n"
                        "endfunction\n"
                        "function p,a,b\n"
                        "a = b\n"
                        "endfunction\n";
    // The length leaves out the literal's closing zero, so the seed ends with the last newline of
    // the source.
    seed("kq_zovexpr_fuzz", "source", bytes(text, text + sizeof text - 1));
}

// A template of every directive that stays away from the disk, saved by
// the document's own text saver.
void zovtemplates()
{
    const char *const lines[] = {"[comment] a template",
                                 "[list] files,a.c",
                                 "[list] files,b.c",
                                 "[templatecompiler]",
                                 "[replace] $name$,demo",
                                 "[replacewordonly] NAME,demo",
                                 "[ignore] skipped",
                                 "[counter] 5",
                                 "target: $name$ NAME $counter$$tab$x",
                                 "skipped line",
                                 "[looplist] files,FILE",
                                 "compile FILE",
                                 "[endlooplist]",
                                 "[template] rule",
                                 "VALUE: VALUE.o",
                                 "[endtemplate]",
                                 "rule,VALUE,string::main",
                                 "[zovconvert] c,0",
                                 "dim x,int",
                                 "if(x,<>,1)",
                                 "x = x << 1",
                                 "endif",
                                 "[endzovconvert]",
                                 "[blockcomment]",
                                 "hidden",
                                 "[endblockcomment]",
                                 "[goto] 2",
                                 "jumped",
                                 "[insertline] -1,inserted",
                                 "[deleteline] -1",
                                 "[endtemplatecompiler]"};
    // The lines go in one after the other and are saved as plain text, so the file has the line
    // ends the engine itself writes. Their order counts, as several directives work on the lines
    // around them.
    kq_twbtexteditor *doc = kq_winbox_texteditornew();
    for (const char *l : lines)
        kq_winbox_texteditorinsertline(doc, l, 0, -1, -1);
    kq_winbox_texteditorsavetxt(doc, "seed.tpl");
    kq_winbox_texteditorfree(doc);
    seed("kq_zovtemplate_fuzz", "template", readfile("seed.tpl"));
}

void macroscripts()
{
    // The text mixes what a tokenizer has to keep apart: both kinds of line end, an empty line, a
    // space inside quotes, three comment styles and a hex number too large for 32 bits.
    const std::string text = "; a small command language\r\nmove 10,2.5,abc\n\n\tjump \"a b\",0x123456789A // why\n"
                             "call(one,two)\n/* a block */ end\n";
    seed("kq_macroscript_fuzz", "program", bytes(text.begin(), text.end()));
}

// A window of three controls, a quoted text among them, saved by the editor.
void wbeditors()
{
    kq_twbeditor e;
    // The record lives on the stack, so it is zeroed before the editor's own clear looks at any of
    // its pointers or counts.
    std::memset(&e, 0, sizeof e);
    kq_wbeditor_clear(&e);
    std::strcpy(e.windowname, "Seed \"window\"");
    std::strcpy(e.ptrwindowname, "w");
    std::strcpy(e.menuname, "m");
    std::strcpy(e.bitmapname, "b");
    e.flag = 5;
    const int types[] = {1, 13, 22};
    for (int t : types) {
        // The control is reached through e.ressource and its index each time. A pointer kept from
        // an earlier pass could be out of date, since appending may move the array.
        const int i = kq_wbeditor_append(&e, nullptr);
        e.ressource[i].type = t;
        e.ressource[i].posx = 4 * i;
        e.ressource[i].posy = -i;
        kq_wbeditor_tidy(&e.ressource[i]);
    }
    // Names are made unique once all the controls are in, so that each is compared with the full
    // list.
    kq_wbeditor_uniquenames(&e);
    kq_wbeditor_savefile(&e, "seed.rsc");
    seed("kq_wbeditor_fuzz", "window", readfile("seed.rsc"));
    // The record itself is a local variable, so the array of controls is the one thing to release.
    kq_mem_dealloc(e.ressource);
}
// Texture-cache files written by the cache's own writer: an opaque picture
// with every mip size, and one with alpha and every type at full size.
void txcs()
{
    // The directory, the mip switch and the type mask are global settings of the material module.
    // They have to be in place before each generate call, which takes just the picture and the
    // file name.
    kq_material3d_setcachedtexturedirectory("cache");
    kq_tbitmap *opaque = kq_bitmap_create("opaque", 8, 8, 24);
    for (int i = 0; i < opaque->size; i++)
        opaque->picture[i] = static_cast<uint8_t>(i * 37);
    kq_material3d_setcachedtexturedirectorymipmap(1);
    kq_material3d_generatetxc(opaque, "seed.txc");
    seed("kq_material3dcache_fuzz", "opaque", readfile("seed.txc"));
    kq_tbitmap *alpha = kq_bitmap_create("alpha", 8, 8, 32);
    for (int i = 0; i < alpha->size; i++)
        alpha->picture[i] = static_cast<uint8_t>(i * 53);
    // Turns on each stored type for the alpha picture. The mip switch is set to 0 right after, so
    // the second file holds many types at one size, where the first one holds the mip sizes.
    for (int t = 0; t < kq_material3d_nbstoredtype; t++)
        kq_material3d_setcachedtexturedirectorymask(t, 1);
    kq_material3d_setcachedtexturedirectorymipmap(0);
    kq_material3d_generatetxc(alpha, "seed.txc");
    seed("kq_material3dcache_fuzz", "alpha", readfile("seed.txc"));
    kq_material3d_setcachedtexturedirectory("");
    kq_material3d_setcachedtexturedirectorymipmap(1);
    kq_bitmap_free(opaque);
    kq_bitmap_free(alpha);
}

// Materials of the writer: one with a bitmap and every property, the
// same stored as an old version (normalised on loading), and the empty
// chunk of a null material.
void materials()
{
    kq_tmaterial3d *m = kq_material3d_new();
    kq_tbitmap *b = kq_bitmap_create("wall", 16, 16, 24);
    bytes p = pattern(b->size, 3);
    std::memcpy(b->picture, p.data(), p.size());
    // The bitmap belongs to the material from here on and is not freed separately.
    m->bitmap = b;
    kq_material3d_setanimationtypescroll(m);
    kq_material3d_setanimationspeed(m, 4000);
    kq_material3d_setanimationsize(m, 3, 5);
    kq_material3d_setfiltering(m, 0);
    kq_material3d_save(m, "seed.mat");
    bytes f = readfile("seed.mat");
    seed("kq_material3d_fuzz", "mate", f);
    // Looks for the version chunk: tag at at, size at at + 4, value at at + 8, so 12 bytes must
    // remain. The loop ends at the first match, which leaves any later bytes that happen to read
    // the same untouched.
    for (size_t at = 0; at + 12 <= f.size(); at++)
        if (std::memcmp(f.data() + at, "VERS", 4) == 0) {
            // The two low bytes of the value become 14 05, which is 0x0514 or 1300. The two high
            // bytes are left as the writer put them.
            f[at + 8] = 0x14; // 1300
            f[at + 9] = 0x05;
            break;
        }
    seed("kq_material3d_fuzz", "mate1300", f);
    kq_material3d_free(m);
    char temporary[kq_file_namesize];
    int file = -1;
    kq_file_opensave("seed.mat", &file, temporary);
    // A null material is written through the chunk function directly, into a file opened and
    // closed by hand, and gives the shortest file the reader accepts.
    kq_material3d_savechunck(nullptr, file);
    kq_file_closesave(file, "seed.mat", temporary);
    seed("kq_material3d_fuzz", "null", readfile("seed.mat"));
}

// A strip of four linked quads with a lock, sectors and user ids; the
// empty chunk of a null mesh.
void fastcols()
{
    kq_tfastcol3d *m = kq_fastcol3d_create();
    for (int i = 0; i < 4; i++) {
        const float x = static_cast<float>(i * 10);
        // Each quad runs from x to x + 10 and climbs from height 0 to 1. Neighbours therefore meet
        // at the same x and z while their heights there differ by 1.
        const float quad[12] = {x, 0, 0, x + 10, 1, 0, x + 10, 1, 10, x, 0, 10};
        kq_fastcol3d_addpolygon(m, 4, quad);
    }
    // The links are made after the last polygon, as they join faces that must all be present.
    kq_fastcol3d_makelink(m, 1);
    kq_fastcol3d_lockface(m, 3, 1, 1);
    for (int i = 0; i < m->nbface; i++) {
        // Integer halves put faces 0 and 1 in sector 0 and faces 2 and 3 in sector 1. The user ids
        // 100 to 103 differ for each face.
        kq_fastcol3d_setfacesector(m, i, i / 2);
        kq_fastcol3d_setfaceuserid(m, i, 100 + i);
    }
    kq_fastcol3d_save(m, "seed.fcl");
    seed("kq_fastcol3d_fuzz", "strip", readfile("seed.fcl"));
    kq_fastcol3d_free(m);
    kq_fastcol3d_save(nullptr, "seed.fcl");
    seed("kq_fastcol3d_fuzz", "null", readfile("seed.fcl"));
}

// Two objects, one the other's child, with keys, morph frames and their
// normals, camera keys and a material: at pack levels 0 and 6, and the
// animation file of it.
void scenes()
{
    kq_tscn3d *s = kq_scn3d_new();
    kq_scn3d_setname(s, "seed");
    for (int i = 0; i < 2; i++) {
        kq_scn3d_insertobj3d(s, i == 0 ? "base" : "arm", static_cast<float>(i), 0, 0);
        // The object is fetched by index after the insert. Pointers from before an insert may be
        // stale, which is why arm is looked up again after the loop.
        kq_tobj3d *o = kq_scn3d_getindexedobj3d(s, i);
        const float p[][3] = {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 1, 1}};
        for (const auto &q : p)
            kq_obj3d_insertpoint(o, q[0], q[1], q[2]);
        // Two triangles share the edge between points 0 and 2, so the mesh has an inner edge as
        // well as a border.
        kq_obj3d_insertface(o, 0, 1, 2);
        kq_obj3d_insertface(o, 0, 2, 3);
        kq_tquatern key{0, 1, 2, 0, 0, 0, 1};
        kq_obj3d_insertquaternanim(o, 0, &key);
        kq_obj3d_insertquaternanim(o, 1, &key);
    }
    kq_scn3d_linkobj3d(s, 1, 0);
    kq_tobj3d *arm = kq_scn3d_getindexedobj3d(s, 1);
    // The morph frames and the flag are set on the child alone, so the file has one object with
    // them and one without.
    arm->flags |= kq_obj3d_flagforcenormal;
    kq_obj3d_insertmorphanim(arm, 0);
    kq_obj3d_insertmorphanim(arm, 1);
    kq_scn3d_insertmaterial3d(s, kq_bitmap_create("brick", 8, 8, 24), 1);
    kq_array_createdebug(&s->nbcamera, reinterpret_cast<void **>(&s->camera), sizeof(kq_tquatern), 2, "seed",
                         __LINE__);
    s->cameraspeed = 0x10000;
    // The scene's longest animation is worked out from the keys, so this comes after they are all
    // inserted and before the first save.
    kq_scn3d_updatenbmaxanim(s);
    kq_scn3d_save(s, "seed.scn");
    seed("kq_scn3d_fuzz", "scene", readfile("seed.scn"));
    // The scene is saved again without any change. The pack level is global and goes back to 0
    // before the animation file is written.
    kq_sys_setpack(6);
    kq_scn3d_save(s, "seed.scn");
    seed("kq_scn3d_fuzz", "scene6", readfile("seed.scn"));
    kq_sys_setpack(0);
    kq_scn3d_exportanim(s, "seed.anm");
    seed("kq_scn3d_fuzz", "anm", readfile("seed.anm"));
    kq_scn3d_free(s);
}

// A skin of two levels whose neck is welded to the body on both, with two
// clips, and an empty skin.
void skins()
{
    kq_tworld3d *world = kq_world3d_new("seed");
    kq_tscn3d *s = kq_scn3d_new();
    for (const char *name : {"lvod0_body", "weld0_neck", "lvod1_body", "weld1_neck"}) {
        kq_scn3d_insertobj3d(s, name, 0, 0, 0);
        kq_tobj3d *o = kq_scn3d_getindexedobj3d(s, kq_scn3d_getnbobj3d(s) - 1);
        // The neck objects start at height 1 and the bodies at 0. A body's third point is 0,1,0
        // and so is the neck's first one, which gives the weld a common point on both levels.
        const float y = name[0] == 'w' ? 1.0f : 0.0f;
        kq_obj3d_insertpoint(o, 0, y, 0);
        kq_obj3d_insertpoint(o, 1, y, 0);
        kq_obj3d_insertpoint(o, 0, y + 1, 0);
        kq_obj3d_insertface(o, 0, 1, 2);
    }
    kq_scn3d_insertmaterial3d(s, kq_bitmap_create("skin", 8, 8, 24), 1);
    kq_tskin *k = kq_skin_new();
    // The scene is given to the skin and not freed here, unlike the clip scene a, which is still
    // ours after both inserts and is freed below.
    kq_skin_setscn3d(world, k, s);
    kq_skin_getscn3d(k, 0)->quaternspeed = 256;
    kq_tscn3d *a = kq_scn3d_new();
    // The clip's objects carry the part names without the level prefix, so one clip serves the
    // parts of both skin levels.
    for (const char *name : {"body", "neck"}) {
        kq_scn3d_insertobj3d(a, name, 0, 0, 0);
        kq_tobj3d *o = kq_scn3d_getindexedobj3d(a, kq_scn3d_getnbobj3d(a) - 1);
        for (int key = 0; key < 3; key++) {
            const kq_tquatern q{static_cast<float>(key), 0, 0, 0, 0, 0, 1};
            kq_obj3d_insertquaternanim(o, key, &q);
        }
    }
    kq_scn3d_updatenbmaxanim(a);
    // The same three keys are inserted under two names, which gives the skin two clips that can be
    // blended.
    kq_skin_insertanim(k, a, "walk");
    kq_skin_insertanim(k, a, "run");
    kq_skin_setanimblend(k, 1, 2);
    kq_skin_setanimblendanim(k, 1, 0);
    kq_scn3d_free(a);
    kq_skin_save(k, "seed.skn");
    seed("kq_skin_fuzz", "skin", readfile("seed.skn"));
    // The skin is freed with the world it was set up in, so the world has to outlive it and goes
    // last.
    kq_skin_free(world, k);
    kq_skin_save(nullptr, "seed.skn");
    seed("kq_skin_fuzz", "null", readfile("seed.skn"));
    kq_world3d_free(world);
}

// A model with a one-level skin of one clip, a group and a sheet, and a bare
// one (empty SKIN and FIEL).
void models()
{
    kq_tbase *level = kq_base_new();
    kq_tscn3d *s = kq_scn3d_new();
    kq_scn3d_insertobj3d(s, "lvod0_body", 0, 0, 0);
    kq_tobj3d *o = kq_scn3d_getindexedobj3d(s, 0);
    kq_obj3d_insertpoint(o, 0, 0, 0);
    kq_obj3d_insertpoint(o, 1, 0, 0);
    kq_obj3d_insertpoint(o, 0, 1, 0);
    kq_obj3d_insertface(o, 0, 1, 2);
    kq_scn3d_insertmaterial3d(s, kq_bitmap_create("skin", 8, 8, 24), 1);
    kq_tmodel *m = kq_model_new();
    kq_model_setname(m, "hero");
    kq_model_setcolcylinder(m, 180, 40);
    kq_model_setmass(m, 77);
    // The skin is tied to the level's world, and the frees below pass that same world along with
    // the model.
    m->skin = kq_skin_new();
    kq_skin_setscn3d(level->world, m->skin, s);
    kq_tscn3d *a = kq_scn3d_new();
    kq_scn3d_insertobj3d(a, "body", 0, 0, 0);
    for (int key = 0; key < 3; key++) {
        const kq_tquatern q{static_cast<float>(key), 0, 0, 0, 0, 0, 1};
        kq_obj3d_insertquaternanim(kq_scn3d_getindexedobj3d(a, 0), key, &q);
    }
    kq_scn3d_updatenbmaxanim(a);
    kq_skin_insertanim(m->skin, a, "walk");
    kq_scn3d_free(a);
    auto *g = static_cast<kq_tmodelgroupanim *>(kq_array_insertcellenddebug(
        &m->nbgroupanim, reinterpret_cast<void **>(&m->groupanim), sizeof(kq_tmodelgroupanim), "seed", __LINE__));
    // The group gets its name, and its list one entry with the value 0, the index of the clip
    // "walk" inserted above.
    std::strcpy(g->name, "walk");
    *static_cast<int32_t *>(
        kq_array_insertcellenddebug(&g->nbanim, reinterpret_cast<void **>(&g->anim), 4, "seed", __LINE__)) = 0;
    kq_tfield *f = kq_field_new();
    kq_field_insertkey(f, "speed", "12", "");
    kq_model_setfield(m, f);
    // The first pass writes the full model, frees it and puts a fresh one in its place, and the
    // second pass writes that bare one. It too is replaced at the end, so one unused model is left
    // for the free after the loop.
    for (const char *name : {"model", "bare"}) {
        kq_file_kill("seed.mdl");
        int file = -1;
        kq_file_open("seed.mdl", &file, 0);
        kq_model_savechunck(m, file);
        kq_file_close(file);
        seed("kq_model_fuzz", name, readfile("seed.mdl"));
        kq_model_free(m, level->world);
        m = kq_model_new();
        kq_model_setname(m, "bare");
    }
    kq_model_free(m, level->world);
    // A whole model file as its saver writes it: a skin of two levels, a
    // clip, a group and the flags set through their setters.
    m = kq_base_getindexedmodel(level, kq_base_insertmodel(level, "saved"));
    kq_tscn3d *lods = kq_scn3d_new();
    for (const char *name : {"lvod0_body", "lvod1_body"}) {
        kq_scn3d_insertobj3d(lods, name, 0, 0, 0);
        kq_tobj3d *p = kq_scn3d_getindexedobj3d(lods, kq_scn3d_getnbobj3d(lods) - 1);
        kq_obj3d_insertpoint(p, 0, -2, 0);
        kq_obj3d_insertpoint(p, 1, 0, 0);
        kq_obj3d_insertpoint(p, 0, 1, 1);
        kq_obj3d_insertface(p, 0, 1, 2);
    }
    kq_scn3d_insertmaterial3d(lods, kq_bitmap_create("skin", 8, 8, 24), 1);
    kq_model_insertskin(level, m, lods);
    kq_tscn3d *clip = kq_scn3d_new();
    kq_scn3d_insertobj3d(clip, "body", 0, 0, 0);
    for (int key = 0; key < 2; key++) {
        const kq_tquatern q{0, static_cast<float>(key), 0, 0, 0, 0, 1};
        kq_obj3d_insertquaternanim(kq_scn3d_getindexedobj3d(clip, 0), key, &q);
    }
    kq_scn3d_updatenbmaxanim(clip);
    kq_model_insertanim(m, clip, "run");
    // The group "Run" refers to clip 0, inserted the line before.
    kq_model_insertgroupanim(m, "Run", 0);
    kq_model_setflagdynamicgeom(m, 1);
    kq_model_setflagdynamiccollision(m, 1);
    kq_model_setdynamiclighttype(m, kq_modeldynamiclighttype_fulllight);
    kq_model_save(m, "seed.mdl");
    seed("kq_model_fuzz", "saved", readfile("seed.mdl"));
    kq_base_free(level);
}

// A scene of two static objects, a row of quads and a hexagon, saved as
// geometry in every build mode, and a null geometry.
void geoms()
{
    kq_tscn3d *s = kq_scn3d_new();
    for (int i = 0; i < 2; i++) {
        kq_scn3d_insertobj3d(s, "g", 0, 0, 0);
        kq_tobj3d *o = &s->obj3d[i];
        o->flags = kq_obj3d_flagstaticgeom;
        // Object 0 is a strip of 8 points, 3 quads and 12 corners. Object 1 is a single face with
        // 6 points and 6 corners.
        const int n = i == 0 ? 8 : 6;
        const int faces = i == 0 ? 3 : 1;
        kq_array_createdebug(&o->nbpoint, reinterpret_cast<void **>(&o->pointsrc3d), sizeof(kq_tvector3), n, "seed",
                             __LINE__);
        kq_array_createdebug(&o->nbpointface, reinterpret_cast<void **>(&o->pointface), sizeof(kq_tobj3dpointface),
                             i == 0 ? 12 : 6, "seed", __LINE__);
        kq_array_createdebug(&o->nbface, reinterpret_cast<void **>(&o->face), sizeof(kq_tobj3dface), faces, "seed",
                             __LINE__);
        for (int k = 0; k < n; k++) {
            const double a = k;
            // The strip's points form two rows of four: k = 5 gives 1,1. The other object's points
            // lie on the unit circle at 0 to 5 radians, which makes a convex six-cornered face
            // that is not quite regular.
            o->pointsrc3d[k] = {static_cast<float>(i == 0 ? k % 4 : std::cos(a)),
                                static_cast<float>(i == 0 ? k / 4 : std::sin(a)), 0.0f};
        }
        // The corners of the three quads, four numbers each. Neighbouring quads share two points,
        // such as 1 and 5, which is what lets the builder join them into strips.
        const int row[12] = {0, 1, 5, 4, 1, 2, 6, 5, 2, 3, 7, 6};
        for (int k = 0; k < o->nbpointface; k++) {
            o->pointface[k].point = i == 0 ? row[k] : k;
            o->pointface[k].u[0] = static_cast<float>(k);
        }
        for (int f = 0; f < faces; f++) {
            o->face[f].nbpoint = static_cast<uint16_t>(i == 0 ? 4 : 6);
            // The third quad has two texture channels and the second another render value. Faces
            // that differ in these can't all go into one batch, so the builder has to split them.
            o->face[f].nbchannel = static_cast<uint8_t>(f == 2 ? 2 : 1);
            // Quad f starts at corner f * 4. The hexagon has just f = 0 and starts at 0.
            o->face[f].firstpointface = f * 4;
            o->face[f].render[0] = static_cast<uint8_t>(f == 1 ? 19 : 12);
            o->face[f].render[1] = 12;
        }
        // Called once the arrays are complete, since it sets pointers inside the object from them.
        kq_obj3d_makepointer(o, s);
    }
    const char *names[] = {"", "triangle", "fan", "strip", "fanstrip"};
    // names is indexed by the mode itself, so its order has to follow the mode constants. One
    // scene serves all modes and is freed after the loop.
    for (int mode = kq_geom_modetriangle; mode <= kq_geom_modefanstrip; mode++) {
        kq_tgeom *g = kq_geom_new(s, mode);
        kq_geom_save(g, "seed.geo");
        seed("kq_geom_fuzz", names[mode], readfile("seed.geo"));
        kq_geom_free(g);
    }
    kq_scn3d_free(s);
    int file = -1;
    kq_file_kill("seed.geo");
    kq_file_open("seed.geo", &file, 0);
    kq_geom_savechunck(nullptr, file);
    kq_file_close(file);
    seed("kq_geom_fuzz", "null", readfile("seed.geo"));
}

// A terrain generator file from the saver: a small height picture, a
// ground picture and one model.
void groundgenerators()
{
    // The generator is a single global module: install comes first, then the setters, the save,
    // the free and the uninstall. The bitmaps and the scene handed to it are not freed here.
    kq_groundgenerator_install();
    kq_groundgenerator_setflag(0);
    kq_tbitmap *height = kq_bitmap_create("h", 16, 16, 24);
    // A single pixel differs from the rest, so the height picture has one bump on an otherwise
    // even ground.
    kq_bitmap_setpixel(height, 3, 4, 255, 200, 100, 50);
    kq_groundgenerator_setbitmapheight(height);
    kq_groundgenerator_setflag(kq_groundgenerator_flagworld);
    kq_groundgenerator_setbitmapground(kq_bitmap_create("g", 8, 8, 24));
    kq_groundgenerator_insertmodel();
    kq_tscn3d *s = kq_scn3d_new();
    kq_scn3d_insertobj3d(s, "tree", 0, 0, 0);
    kq_tobj3d *o = &s->obj3d[0];
    kq_obj3d_insertpoint(o, -1, 0, -1);
    kq_obj3d_insertpoint(o, 1, 0, 1);
    kq_obj3d_insertpoint(o, 0, 2, 0);
    kq_obj3d_insertface(o, 0, 1, 2);
    kq_groundgenerator_setmodelscn3d(0, s);
    kq_groundgenerator_save("seed.gnd");
    seed("kq_groundgenerator_fuzz", "generator", readfile("seed.gnd"));
    kq_groundgenerator_free();
    kq_groundgenerator_uninstall();
}

// An emitter from the writer, and one in the raw layout of version 8529:
// 58 little-endian values with three 512-byte names after the 14th.
void particles()
{
    kq_tparticleemitter *e = kq_particle_emitternew();
    kq_particle_emittersetactorname(e, "torch");
    kq_particle_emittersetmaterialname(e, "spark.png");
    kq_particle_emittersetlife(e, 1000);
    kq_particle_emittersetpause(e, 500);
    kq_particle_emittersave(e, "seed.ptc");
    seed("kq_particle_fuzz", "emitter", readfile("seed.ptc"));
    kq_particle_emitterfree(e);
    bytes emit;
    // Each value is its own position from 1 to 58, so a reader that is one field off can be told
    // by the numbers it returns. The three names come after value 14, each in a zero-filled block
    // of full size.
    for (int k = 1; k <= 58; k++) {
        put32(emit, static_cast<uint32_t>(k));
        if (k == 14)
            for (const char *name : {"torch", "spark", "spark.png"}) {
                bytes field(kq_particle_namesize, 0);
                std::memcpy(field.data(), name, std::strlen(name));
                emit.insert(emit.end(), field.begin(), field.end());
            }
    }
    bytes raw = {'P', 'E', 'M', 'I'};
    // The size adds the outer head of 8, the VERS chunk of 12, the head of EMIT of 8 and its data.
    // The data is 58 * 4 + 3 * 512 = 1768 bytes, so the number written is 1796.
    put32(raw, static_cast<uint32_t>(8 + 12 + 8 + emit.size()));
    raw.insert(raw.end(), {'V', 'E', 'R', 'S'});
    put32(raw, 12);
    put32(raw, kq_particle_versionraw);
    raw.insert(raw.end(), {'E', 'M', 'I', 'T'});
    put32(raw, static_cast<uint32_t>(8 + emit.size()));
    raw.insert(raw.end(), emit.begin(), emit.end());
    seed("kq_particle_fuzz", "raw", raw);
}

// A document's text as its file holds it.
bytes documentbytes(kq_twbtexteditor *doc)
{
    // Takes the document over: the text is copied out, then both the buffer and the document are
    // freed. Callers pass a document they have just made and must not use it again.
    char *buffer = nullptr;
    int size = 0;
    kq_winbox_texteditorconverttobuffer(doc, &buffer, &size);
    bytes b(buffer, buffer + size);
    kq_mem_dealloc(buffer);
    kq_winbox_texteditorfree(doc);
    return b;
}

// An ".xcm" stream before packing: the defaults with a file line and a key
// of the user's.
void execsettings()
{
    kq_ttolvenarexec *exec = kq_tolvenar_execnew();
    // The additions are made to the defaults that execnew sets up, so the stream holds the default
    // keys and lines as well as these two.
    kq_winbox_texteditorappendline(exec->filelist, "file(\"a.txt\",\"a.txt\")");
    kq_field_insertkey(exec->field[kq_tolvenar_execfieldios], "Mine", "1", "bool");
    kq_tstream *stream = kq_tolvenar_execwrite(exec);
    // The buffer belongs to the stream, so its bytes are copied into the seed before the stream is
    // freed.
    const auto *p = static_cast<const uint8_t *>(kq_stream_getbuffer(stream));
    seed("kq_tolvenarexec_fuzz", "defaults", bytes(p, p + kq_stream_getsize(stream)));
    kq_stream_free(stream);
    kq_tolvenar_execfree(exec);
}

// "project.cfg" of the default keys and a quoted user key.
void projectfields()
{
    kq_tfield *f = kq_field_new();
    kq_field_insertkey(f, "note", "say \"hi\", twice", "string");
    // kq_baseed_projectupdate works on the global project, so f is hung into it for that one call
    // to receive the default keys. It is taken out again at once, and f stays ours to free.
    ptr_tbaseedproject.projectfield = f;
    kq_baseed_projectupdate();
    ptr_tbaseedproject.projectfield = nullptr;
    seed("kq_baseedprojectfield_fuzz", "defaults", documentbytes(kq_baseed_projectfieldtotext(f)));
    kq_field_free(f);
}

// A file for the bundle dialog's Load: any bytes, zeros among them.
void bundlefiles()
{
    seed("kq_baseedbundle_fuzz", "ten", pattern(10, 3));
    // 300 zero bytes check that a bundle's length comes from the file and not from a closing zero.
    seed("kq_baseedbundle_fuzz", "zeros", bytes(300, 0));
}

// The option field a scene-assembly record of two materials and two objects
// writes beside its model.
void importfields()
{
    kq_timporter3d *r = kq_importer3d_new();
    kq_importer3d_scenesetname(r, "ship", "");
    for (const char *name : {"hull", "glass"}) {
        kq_importer3d_materialinsert(r, name);
        kq_importer3d_materialinsertchannel(r, nullptr, "maps/hull.tga", "gt", 255, 10, 20, 30);
    }
    for (const char *name : {"body", "mast"})
        kq_importer3d_objinsert(r, name, 0, 0, 0);
    kq_importer3d_scenesettargetfile(r, "out/ship.scn");
    // The field is brought up to date from the record after all the inserts. It still belongs to
    // the record afterwards, which is freed as a whole.
    kq_importer3d_updatefield(r);
    kq_field_save(kq_importer3d_getfield(r), "seed.fld");
    seed("kq_importer3d_fuzz", "field", readfile("seed.fld"));
    kq_importer3d_free(r);
}

// Copies up to the first zero byte and leaves that out. Data with zeros inside would be cut short
// here, which is why the binary seeds use sizeof instead.
bytes text(const char *s)
{
    return bytes(s, s + std::strlen(s));
}

// The converter's readers: what its writers make of a quad and a triangle,
// and a few small files in those layouts by hand.
void convertertexts()
{
    kq_tscn3d *scene = kq_scn3d_new();
    kq_scn3d_insertmaterial3d(scene, kq_bitmap_create("brick", 8, 8, 24), 0);
    kq_scn3d_insertobj3d(scene, "wall", 1, 0, 0);
    // One quad and one triangle. Point k gets x from its lowest bit and y from k / 2, so the order
    // is 0,0 then 1,0 then 0,1 then 1,1. The points are collected through the stream s until the
    // face is inserted.
    for (int n : {4, 3}) {
        kq_tstream *s = kq_scn3d_startinsertobj3dsimpleface(scene, n);
        for (int k = 0; k < n; k++)
            kq_scn3d_insertobj3dsimplepoint(scene, s, static_cast<float>(k & 1), static_cast<float>(k / 2), 0, 255,
                                            1, 2, 3, 64.0f * k, 32.0f);
        kq_scn3d_insertobj3dsimpleface(scene, s, 0, 3, 1, 0, 255, 1, 2, 3, 12, n == 3);
    }
    // The object's pointers are set up after the last face and before the exporters walk the
    // scene.
    kq_obj3d_makepointer(kq_scn3d_getindexedobj3d(scene, 0), scene);
    kq_converter3d_exportixo(scene, "seed.ixo");
    kq_converter3d_exportobj(scene, "seed.obj");
    kq_converter3d_exportdae(scene, "seed.dae");
    kq_converter3d_exportms3d(scene, "seed.ms3d");
    // With keys the MS3D file carries joints, joint comments and weights.
    for (int k = 0; k < 3; k++) {
        kq_tquatern q{static_cast<float>(k), 0, 0, 0, 0, 0, 1};
        kq_obj3d_insertquaternanim(kq_scn3d_getindexedobj3d(scene, 0), k, &q);
    }
    kq_scn3d_updatenbmaxanim(scene);
    // The same scene is exported a second time under another name. The first export must come
    // before the keys are added, or both MS3D files would carry joints.
    kq_converter3d_exportms3d(scene, "seedjoint.ms3d");
    kq_scn3d_free(scene);
    seed("kq_converter3dms3d_fuzz", "export", readfile("seed.ms3d"));
    seed("kq_converter3dms3d_fuzz", "joints", readfile("seedjoint.ms3d"));
    seed("kq_converter3dixo_fuzz", "export", readfile("seed.ixo"));
    seed("kq_converter3dixo_fuzz", "statements",
         text("ixo_start()\nscene()\nscene_snap(0)\nmaterial(\"m;x\")\nmaterial_animblock(1,512,2,2)\n"
              "object(\"a\"\"b\",1,2,3)\nvertex(0,0,0)\nvertex_weight(10,\"bone\")\n"
              "face(0,0,0,1,0,0,0,1,0,,,,\"m\")\nface_weight(1,\"b\",2,\"c\",3,\"d\")\n"
              "object_animangle(0,0,0,1,2,3)\nlight(\"l\",0,0,0,1,255,255,255)\n"
              "scene_insertcameratarget(0,0,0,1,1,1,0)\nixo_stop()\n"));
    seed("kq_converter3dobj_fuzz", "export", readfile("seed.obj"));
    // The quad's faces give point, texture and normal numbers counted from 1. The second face
    // leaves out the texture and counts back from the end of the lists with negative numbers.
    seed("kq_converter3dobj_fuzz", "normals",
         text("v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 1\nvn 0 0 1\ng quad\nusemtl red\n"
              "f 1/1/1 2/2/1 3/1/1 4/2/1\nf -1//1 -2//1 -3//1\n"));
    // The second line gives the numbers of points, faces and edges. Each face starts with how many
    // corners it has, so the quad begins with 4 and the triangle with 3.
    seed("kq_converter3doff_fuzz", "plain", text("OFF\n4 2 0\n0 0 0\n1 0 0\n1 1 0\n0 1 0\n4 0 1 2 3\n3 0 2 3\n"));
    seed("kq_converter3doff_fuzz", "stcn",
         text("STCNOFF\n3 1 0\n0 0 0 0 0 1 9 9 9 9 0 0\n1 0 0 0 0 1 9 9 9 9 1 0\n0 1 0 0 0 1 9 9 9 9 0 1\n"
              "3 0 1 2 255 0 0\n"));
    seed("kq_converter3ddae_fuzz", "export", readfile("seed.dae"));
    seed("kq_converter3ddae_fuzz", "primitives",
         text("<?xml version=\"1.0\"?>\n<COLLADA><asset><up_axis>Z_UP</up_axis></asset>\n"
              "<library_lights><light id=\"l\"><technique_common><point><color>1 0.5 0</color>"
              "<linear_attenuation>0.01</linear_attenuation></point></technique_common></light></library_lights>\n"
              "<library_geometries><geometry id=\"g\"><mesh>\n<source id=\"p\"><float_array count=\"12\">"
              "0 0 0 1 0 0 1 1 0 0 1 0</float_array><technique_common><accessor stride=\"3\"/></technique_common>"
              "</source>\n<source id=\"t\"><float_array count=\"4\">0 0 1 1</float_array><technique_common>"
              "<accessor stride=\"2\"/></technique_common></source>\n<vertices id=\"v\"><input "
              "semantic=\"POSITION\" source=\"#p\"/></vertices>\n<trifans><input semantic=\"VERTEX\" "
              "offset=\"0\"/><p>0 1 2 3</p></trifans>\n<tristrips><input semantic=\"VERTEX\" offset=\"0\"/>"
              "<p>0 1 2 3</p></tristrips>\n<polylist><input semantic=\"VERTEX\" offset=\"0\"/><input "
              "semantic=\"TEXCOORD\" source=\"#t\" offset=\"1\"/><vcount>4</vcount><p>0 0 1 1 2 0 3 1</p>"
              "</polylist>\n<polygons><input semantic=\"VERTEX\" offset=\"0\"/><p>0 1 2</p></polygons>\n"
              "</mesh></geometry></library_geometries>\n<library_visual_scenes><visual_scene id=\"s\">"
              "<node id=\"n\" name=\"a&amp;b\"><translate>1 2 3</translate><instance_geometry url=\"#g\"/>"
              "</node><node id=\"m\"><instance_light url=\"#l\"/></node></visual_scene>"
              "</library_visual_scenes>\n</COLLADA>\n"));
    // In this variant a line of its own states the number of dimensions, ahead of the usual
    // counts.
    seed("kq_converter3doff_fuzz", "dimension", text("nOFF\n3\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n"));
    // The engine writes no binary 3DS: the reader tests' writer lays out
    // each release's files.
    const auto in3ds = [](const std::string &s) { return bytes(s.begin(), s.end()); };
    seed("kq_converter3d3ds_fuzz", "release3", in3ds(kq_test3ds::boxfile(3)));
    seed("kq_converter3d3ds_fuzz", "release1", in3ds(kq_test3ds::boxfile(1)));
    seed("kq_converter3d3ds_fuzz", "project", in3ds(kq_test3ds::boxfile(2, 0xC23D)));
    using kq_test3ds::Key;
    const kq_test3ds::Chunk kf = kq_test3ds::kfdata(
        12, {kq_test3ds::objectnode("A", 0, 0xFFFF, {0, 0, 0}, {{0, {1, 2, 3}}, {8, {0, 0, 0}}},
                                    {{0, {0, 0, 0, 1}}, {6, {1.5f, 0, 1, 0}}}),
             kq_test3ds::objectnode("B", 1, 0, {1, 0, 0}, {{0, {0, 0, 1}}}, {{0, {0.5f, 1, 0, 0}}}),
             kq_test3ds::cameranode("C", 2, {{0, {1, 2, 3}}, {20, {3, 2, 1}}}, {{0, {90}}}),
             kq_test3ds::targetnode("C.Target", 3, {{0, {0, 0, 0}}})});
    // The key data is passed to the file builder by address, so kf has to live until the call is
    // done.
    seed("kq_converter3d3ds_fuzz", "keyframer",
         in3ds(kq_test3ds::file(3,
                                {kq_test3ds::box("A", 0, 0, 0, 1).chunk(), kq_test3ds::box("B", 3, 0, 0, 1).chunk(),
                                 kq_test3ds::camera("C", 1, 2, 3, 0, 0, 0)},
                                &kf)));
}

// The binary converters' readers: what their writers make of a quad with
// two keys.
void converterbinaries()
{
    // A single quad is enough to give both writers points, a face, a material and texture
    // coordinates to store.
    kq_tscn3d *scene = kq_scn3d_new();
    kq_scn3d_insertmaterial3d(scene, kq_bitmap_create("brick", 8, 8, 24), 0);
    kq_scn3d_insertobj3d(scene, "wall", 1, 2, 3);
    kq_tstream *s = kq_scn3d_startinsertobj3dsimpleface(scene, 4);
    for (int k = 0; k < 4; k++)
        kq_scn3d_insertobj3dsimplepoint(scene, s, static_cast<float>(k & 1), static_cast<float>(k / 2), 0, 255, 1,
                                        2, 3, 64.0f * k, 32.0f);
    kq_scn3d_insertobj3dsimpleface(scene, s, 0, 3, 1, 0, 255, 1, 2, 3, 12, 0);
    kq_tobj3d *o = kq_scn3d_getindexedobj3d(scene, 0);
    kq_obj3d_makepointer(o, scene);
    // The second rotation is 0.6 and 0.8, whose squares add up to 1, so it is a proper unit
    // quaternion that differs from the first key.
    const kq_tquatern keys[2] = {{0, 0, 0, 0, 0, 0, 1}, {1, 2, 3, 0, 0.6f, 0, 0.8f}};
    for (int k = 0; k < 2; k++)
        kq_obj3d_insertquaternanim(o, k, &keys[k]);
    kq_converter3d_exportb3d(scene, "seed.b3d");
    kq_converter3d_exportlwo(scene, "seed.lwo");
    kq_scn3d_free(scene);
    seed("kq_converter3db3d_fuzz", "export", readfile("seed.b3d"));
    const bytes lwo = readfile("seed.lwo");
    seed("kq_converter3dlwo_fuzz", "export", lwo);
    // The same chunks under the LXOB form type.
    bytes lxo = lwo;
    // The form type stands after "FORM" and the four-byte size, at offset 8. The length test makes
    // sure its four bytes are there, and a shorter export is filed unchanged.
    if (lxo.size() >= 12)
        std::memcpy(lxo.data() + 8, "LXOB", 4);
    seed("kq_converter3dlwo_fuzz", "lxob", lxo);
    // LWOB: a surface with its colour bytes and picture, a triangle on it.
    const char lwob[] = "FORM\0\0\0\x72LWOB"
                        "SRFS\0\0\0\6skin\0\0"
                        "PNTS\0\0\0\x24\0\0\0\0\0\0\0\0\0\0\0\0\x3f\x80\0\0\0\0\0\0\0\0\0\0"
                        "\0\0\0\0\x3f\x80\0\0\0\0\0\0"
                        "POLS\0\0\0\x0a\0\3\0\0\0\1\0\2\0\1"
                        "SURF\0\0\0\x1askin\0\0COLR\0\4\xff\x80\0\0TIMG\0\4t.t\0";
    // The sizes are worked out by hand and have to fit the contents: 4 for the type, then 14, 44,
    // 18 and 34 for the four chunks, 114 or 0x72 in all. sizeof is needed for the length because
    // the data is full of zeros.
    seed("kq_converter3dlwo_fuzz", "lwob", bytes(lwob, lwob + sizeof lwob - 1));
}

// A scene of every object form the level import reads, and some it skips.
void assetscenes()
{
    kq_tscn3d *s = kq_scn3d_new();
    const char *names[] = {"light_lamp",    "light_ambient", "actor-bob-Tree", "actor-x-None", "path-road-3",
                           "pathfind-nav-n1", "eventbox_door", "misc",          "path-far-70000"};
    float x = 0;
    // The loader tells the kinds of object apart by their names, so the boxes are alike. They move
    // on by 32 at a time while being 8 wide, which keeps their positions distinct.
    for (const char *name : names) {
        kq_scn3d_createbox(s, name, x, 10, -x, 8, 4, 2, 0, 0, 255, 200, 100, 50);
        x += 32;
    }
    kq_scn3d_save(s, "seed.scn");
    kq_scn3d_free(s);
    seed("kq_baseedasset_fuzz", "scene", readfile("seed.scn"));
}

// The text of a level with an object of every kind and a field in each
// kind that has one.
void leveltexts()
{
    kq_tbase *level = kq_base_new();
    // Makes a new field on each call, because each object takes the one it is given for itself.
    // Sharing one field would have it freed more than once. The keys cover quotes with a comma,
    // and an empty value.
    auto sheet = [] {
        kq_tfield *f = kq_field_new();
        kq_field_setname(f, "sheet");
        kq_field_insertkey(f, "k", "v \"q\", w", "string");
        kq_field_insertkey(f, "e", "", "");
        return f;
    };
    kq_base_insertmodel(level, "model");
    kq_model_setfield(kq_base_getindexedmodel(level, 0), sheet());
    // Quotes and a comma in the name make the writer protect them, as both also have a meaning in
    // the text it produces.
    kq_base_insertactor(level, "actor \"a\", b", 0, 1, 2, 3, 10, 20, 30);
    kq_actor_setfield(kq_base_getindexedactor(level, 0), sheet());
    kq_light_setfield(kq_base_getindexedlight(level, kq_base_insertlight(level, "light")), sheet());
    kq_base_insertshadow(level, "sector", "object");
    kq_base_insertbitmap(level, kq_bitmap_create("bitmap", 8, 8, 16));
    kq_tpath *path = kq_path_new();
    kq_path_setname(path, "path");
    for (int k = 0; k < 3; k++)
        kq_path_insertkey(path, k);
    kq_base_insertpath(level, path);
    kq_tpathfind *pathfind = kq_pathfind_new();
    kq_pathfind_setname(pathfind, "pathfind");
    kq_pathfind_insertnode(pathfind);
    kq_pathfind_insertnode(pathfind);
    // Both nodes are inserted before the link that joins them by index.
    kq_pathfind_linknode(pathfind, 0, 1, 8.0f);
    kq_base_insertpathfind(level, pathfind);
    kq_teventbox *box = kq_eventbox_new();
    kq_eventbox_setname(box, "eventbox");
    kq_eventbox_setfield(box, sheet());
    kq_base_inserteventbox(level, box);
    kq_base_setbundlefield(level, kq_base_insertbundle(level, "bundle"), sheet());
    seed("kq_baseedleveltext_fuzz", "level", documentbytes(kq_baseed_leveltotext(level)));
    kq_base_free(level);
}

// A localized text file of three entries (its pack copy too); a dialogue
// file of two actors, keys and actions against its ids (packed too); and
// the DLOG record of two actors of 3 and 4 keys and five actions as the
// module saves it.
void localizers()
{
    const std::u16string texts = u"\xfeff; greetings\nhello(\"v1.wav\",\"Hi, \"\"you\"\"\",1500)\r\n"
                                 u"\tbye ( '' , \"See you\" , 700 )\nabcdefghijklmnopqrst(\"\",\"\",)\n";
    // Takes the 16-bit characters as they lie in memory, so the byte order is that of the machine.
    // The mark 0xfeff at the start lets a reader tell which it is: FF FE first means the low byte
    // comes first.
    const bytes table(reinterpret_cast<const uint8_t *>(texts.data()),
                      reinterpret_cast<const uint8_t *>(texts.data() + texts.size()));
    seed("kq_localizer_fuzz", "table", table);
    // The same bytes are wrapped in a pack file, so the target also gets to the table through the
    // unpacking path.
    kq_packfile_save("seed.pak", "seed.txt", table.data(), 6, static_cast<int>(table.size()), "", 0);
    seed("kq_localizer_fuzz", "packed", readfile("seed.pak"));
    const std::string dialog = "dialog_start()\n"
                               "insertactor(\"guard\",\"flagenabled flagautomatsleep\")\n"
                               "insertactor('smith',flagnone)\n"
                               "insertkey(guard,greet,0,\"keyflagenabled keyflagonceonly\")\n"
                               "insertkey(guard,bye,1,keyflagenabled)\n"
                               "insertkey(smith,bye,0,\"keyflagenabled keyflagautoexecute\")\n"
                               "insertaction(actionsetgroupifkeyused,guard,0,guard,1,actionflagonceonly)\n"
                               "insertaction(actionenablekeyifgroupactived,guard,1,smith,0,actionflagnone)\n"
                               "insertaction(actiondisablekeyifkeyused,smith,0,guard,1,\"actionflagenabled actionflagused\")\n"
                               "dialog_stop()\n";
    seed("kq_dialog_fuzz", "dialog", bytes(dialog.begin(), dialog.end()));
    kq_packfile_save("seed.pak", "seed.dlg", dialog.data(), 6, static_cast<int>(dialog.size()), "", 0);
    seed("kq_dialog_fuzz", "packed", readfile("seed.pak"));
    kq_dialog_install();
    // Actor 0 gets three keys and actor 1 four, so a reader that mixes up the two lists ends up
    // with a wrong count. The group alternates between 0 and 1 from key to key.
    for (int a = 0; a < 2; a++) {
        kq_dialog_insertactor(a == 0 ? "a" : "b", kq_dialog_flagenabled);
        for (int k = 0; k < 3 + a; k++)
            kq_dialog_insertkey(a, k, k % 2, kq_dialog_keyflagenabled);
    }
    // The second argument runs through -1, 0, 1, -1, 0 for the five actions.
    for (int i = 0; i < 5; i++)
        kq_dialog_insertaction(i, i % 3 - 1, i, 1, i, kq_dialog_actionflagenabled);
    kq_dialog_setcurrentgroup(1, 1);
    kq_dialog_activate(0, -2);
    kq_tstream *card = kq_stream_new();
    // The record is written to the stream set here. The stream is unset before it is freed, and
    // the module is uninstalled once its state has been saved.
    kq_base_setmemorycardstream(card);
    kq_dialog_memorycardsave();
    const auto *p = static_cast<const uint8_t *>(kq_stream_getbuffer(card));
    seed("kq_dialogmemorycard_fuzz", "record", bytes(p, p + kq_stream_getsize(card)));
    kq_base_setmemorycardstream(nullptr);
    kq_stream_free(card);
    kq_dialog_uninstall();
}

// A graph document of two refs, three linked nodes with keys, a raw and a
// packed bitmap, two events, a path and a world; and one whose node count
// no list could hold.
void graphs()
{
    kq_tgrapheditor *g = kq_grapheditor_new();
    kq_grapheditor_setname(g, "screen");
    for (const char *t : {"button", "label"})
        kq_grapheditor_refsettype(kq_grapheditor_insertref(g), t);
    for (int i = 0; i < 3; i++) {
        kq_tgrapheditornode *n = kq_grapheditor_insertnode(g);
        kq_grapheditor_nodesetname(n, ("n" + std::to_string(i)).c_str());
        kq_grapheditor_nodesetpos(n, 10 * i, 20 * i);
        kq_tfield *f = kq_field_new();
        kq_field_insertkey(f, "key", std::to_string(i).c_str(), "");
        kq_grapheditor_nodesetfield(n, f);
    }
    // The links are made in a loop of their own, as node 0 links to node 1 and so needs the later
    // nodes to be there already.
    for (int i = 0; i < 3; i++)
        kq_grapheditor_nodeinsertlink(g, kq_grapheditor_getindexednode(g, i), (i + 1) % 3);
    kq_tbitmap *raw = kq_bitmap_create("raw", 4, 4, 16);
    kq_grapheditor_insertbitmap(g, raw);
    kq_tbitmap *packed = kq_bitmap_create("packed", 4, 4, 16);
    // Packed before it is handed over, so the document holds one raw and one packed bitmap. The
    // index 1 given below for the background is this packed one.
    kq_bitmap_crunch(packed, 6);
    kq_grapheditor_insertbitmap(g, packed);
    kq_grapheditor_setbackgroundbitmap(g, 1);
    for (const char *name : {"play", "quit"}) {
        kq_tgrapheditorevent *e = kq_grapheditor_insertevent(g);
        kq_grapheditor_eventsetname(e, name);
        kq_grapheditor_eventsetbitmap(g, e, 0);
        kq_tfield *f = kq_field_new();
        kq_field_insertkey(f, "action", name, "");
        kq_grapheditor_eventsetfield(e, f);
    }
    kq_tpath *p = kq_path_new();
    kq_path_setname(p, "walk");
    kq_path_insertkey(p, 0);
    kq_grapheditor_insertpath(g, p);
    kq_grapheditor_setworld3d(g, kq_world3d_new("world"));
    kq_grapheditor_save(g, "seed.grp");
    seed("kq_grapheditor_fuzz", "document", readfile("seed.grp"));
    kq_grapheditor_free(g);
    // GRPH { VERS 12548, NODE { 0x7fffffff } }.
    const bytes bomb = {'G', 'R', 'P', 'H', 40, 0, 0, 0, 'V', 'E', 'R', 'S', 12, 0, 0, 0, 0x04, 0x31, 0, 0,
                        'N', 'O', 'D', 'E', 12, 0, 0, 0, 0xff, 0xff, 0xff, 0x7f, 'E', 'V', 'E', 'N', 8, 0, 0, 0};
    // The outer size of 40 is its own 8 bytes plus 12, 12 and 8 for the children, so the chunks
    // are well formed and just the count is out of reach: 0x7fffffff is the largest 32-bit signed
    // int.
    seed("kq_grapheditor_fuzz", "count", bomb);
}

// An interface screen's graph: its type and design size, a button, a
// label and an invisible button with their keys, a bitmap and a path.
void screens()
{
    kq_tgrapheditor *g = kq_grapheditor_new();
    // The type and the design size are keys in the graph's own field, while each event carries its
    // control's keys in a field of its own.
    kq_tfield *gf = kq_field_new();
    kq_field_insertkey(gf, "interfacetype", "2d", "list(2d,3d)");
    kq_field_insertkey(gf, "interfacesize", "512,512", "int2");
    kq_grapheditor_setfield(g, gf);
    // The name "face" has to match the value of the "bitmap" key below, which is how an event
    // refers to its picture.
    kq_grapheditor_insertbitmap(g, kq_bitmap_create("face", 4, 4, 16));
    const char *const types[] = {"button", "label", "invisiblebutton"};
    for (int i = 0; i < 3; i++) {
        kq_tgrapheditorevent *e = kq_grapheditor_insertevent(g);
        kq_grapheditor_eventsetname(e, types[i]);
        // The controls start at 40, 190 and 340 and are 120 wide, so there are 30 between them and
        // the last ends at 460, within the 512 of the design size.
        kq_grapheditor_eventsetpos(e, 40 + 150 * i, 200);
        kq_grapheditor_eventsetsize(e, 120, 60);
        kq_grapheditor_eventsetcolor(e, 255, 200, 100, 50);
        kq_tfield *f = kq_field_new();
        kq_field_insertkey(f, "type", types[i], "");
        kq_field_insertkey(f, "enabled", "1", "bool");
        kq_field_insertkey(f, "hidden", "0", "bool");
        kq_field_insertkey(f, "bitmap", "face", "string");
        kq_field_insertkey(f, "render", "mh", "string");
        kq_field_insertkey(f, "text", "Play", "string");
        kq_field_insertkey(f, "textalign", "center", "");
        kq_grapheditor_eventsetfield(e, f);
    }
    kq_tpath *p = kq_path_new();
    kq_path_insertkey(p, 0);
    kq_path_setkey(p, 0, 100, 0, 50, 0, 0, 0);
    kq_grapheditor_insertpath(g, p);
    kq_grapheditor_save(g, "seed.grp");
    seed("kq_interface_fuzz", "screen", readfile("seed.grp"));
    kq_grapheditor_free(g);
}

// Sets up the scratch folder and the engine, runs each group of seeds and cleans up. The groups
// are independent apart from the files they reuse in the scratch folder, which each writes before
// it reads.
int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: kq_fuzzseed <corpus dir>\n");
        return 2;
    }
    // Must come before the change of working directory, or a relative argument would be taken from
    // the scratch folder.
    corpus = fs::absolute(argv[1]);
    // The process number in the name keeps two runs at the same time out of each other's files.
    fs::path work = fs::temp_directory_path() / ("kqfuzzseed." + std::to_string(getpid()));
    fs::create_directories(work / "home");
    fs::current_path(work);
    // Has to be set before memorycards() runs, which looks for the saved slots under this folder.
    setenv("HOME", (work / "home").c_str(), 1);
    kq_sys_setdebugmode(0);
    // The modules the groups rely on are installed here once. Modules used by a single group, such
    // as the dialog and the ground generator, are installed and uninstalled in that group.
    kq_scratchbuffer_install();
    kq_stream_install();
    kq_filevirtual_install();
    kq_tfield *options = kq_field_new();
    // The engine gets the address of this field, so the key inserted afterwards is part of its
    // options too.
    kq_sys_setfield(options);
    kq_field_insertkey(options, "tolvenar_pack", "0", "int1limit(0,13)");
    streams();
    fields();
    stringarrays();
    packfiles();
    memorycards();
    chunkfile();
    images();
    xml();
    iff();
    crunches();
    frames();
    bitmaps();
    sprites();
    pictures();
    gifs();
    dctstreams();
    kqtcs();
    megalibs();
    sounds();
    videos();
    texteditors();
    zovclasses();
    helparchives();
    zovheaders();
    basicbuilds();
    projectfiles();
    zovexpressions();
    macroscripts();
    zovtemplates();
    wbeditors();
    eventboxes();
    levelobjects();
    graphs();
    screens();
    localizers();
    particles();
    groundgenerators();
    bundles();
    levels();
    savegames();
    octrees();
    fastcols();
    geoms();
    materials();
    txcs();
    scenes();
    skins();
    models();
    worlds();
    projectfields();
    leveltexts();
    assetscenes();
    execsettings();
    bundlefiles();
    importfields();
    convertertexts();
    converterbinaries();
    // The engine lets go of the option field before it is freed, so it does not keep a pointer to
    // released memory.
    kq_sys_setfield(nullptr);
    kq_field_free(options);
    // Steps out of the scratch folder before deleting it, since some systems refuse to remove the
    // current directory. The corpus folder exists by now, made by the first call of seed().
    fs::current_path(corpus);
    fs::remove_all(work);
    return 0;
}
