/*
 * Builds particle emitter files byte by byte or through the library's writer, loads them back and
 * compares every stored value. A numbered fixture of 61 values serves the older layouts: one
 * helper lays it out as a raw payload, another as a stream, and a shared check looks for each
 * number in its field. The emitters that come from the library's writer are compared with a full
 * in-memory record or with bytes worked out by hand. Files go through names on disk, so each load
 * covers opening, chunk search and decoding. The last cases feed short, foreign and damaged input.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kq_driver.h"
#include "kq_file.h"
#include "kq_filechunck.h"
#include "kq_particle.h"
#include "kq_stream.h"
#include "kq_streamchunck.h"
#include "kq_testfixtures.h"
#include "kq_version.h"

namespace {

using bytes = std::string;
using kq_chunkbytes::chunk;
using kq_chunkbytes::f32;
using kq_chunkbytes::le32;

// The loader prints this text once when VERS is above 12548, the number the writer stores; the
// other refusals checked here leave the console empty.
constexpr char newer[] = "kq_particle_emitterloadchunck() warning: newer version found.";

// The kinds of the 61 stored values in file order: i int, f float, s name.
constexpr char kinds[] = "if" "iiiiiiiiiii" "f" "sss" "i" "ffff" "i" "fff" "ii" "ffffff" "iii" "ii" "iiiiiiii" "fffff" "i"
                         "f" "fff" "i" "fff";
// A string literal's sizeof counts its closing NUL, hence the minus one. A letter lost from the
// groups above would shift every later number, so the count is held at compile time.
static_assert(sizeof kinds - 1 == 61);

// Most significant byte first, the order of the stream form; the raw payload and the chunk headers
// use le32 instead. 600 is 0x258 and gives the bytes 00 00 02 58.
bytes be32(uint32_t v)
{
    return bytes{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                 static_cast<char>(v)};
}

// The float's bit pattern goes out like an integer: 10.0f is 0x41200000 and gives 41 20 00 00.
bytes bef32(float v)
{
    uint32_t u;
    std::memcpy(&u, &v, 4);
    return be32(u);
}

// Value k (1-based order) of the numbered fixture: k for an int, k + 0.5
// for a float; the names "actor", "model", "material".
const char *names[] = {"actor", "model", "material"};

// The numbered values as a raw payload (little-endian, 512-byte names) of
// a writer of that version.
bytes rawpayload(int version)
{
    // Values 15 to 17 are the names, hence the index k - 15. A version up to
    // kq_particle_versionnoactorname leaves value 15 out altogether, so "model" starts at byte 56
    // instead of 568. The numbers are not closed up: the value after the names is still 18, and
    // one check can serve both layouts.
    bytes out;
    for (int k = 1; k <= 61; k++) {
        const char kind = kinds[k - 1];
        if (kind == 'i')
            out += le32(k);
        else if (kind == 'f')
            out += f32(static_cast<float>(k) + 0.5f);
        else if (k > 15 || version > kq_particle_versionnoactorname)
            out += bytes(names[k - 15]).append(kq_particle_namesize - std::strlen(names[k - 15]), '\0');
    }
    return out;
}

// The same values in the stream's form.
void streamvalues(kq_tstream *s)
{
    // All three names are written here, each at its own length; the padding to 512 bytes belongs
    // to the raw layout alone.
    for (int k = 1; k <= 61; k++) {
        const char kind = kinds[k - 1];
        if (kind == 'i')
            kq_stream_writeint(s, k);
        else if (kind == 'f')
            kq_stream_writefloat(s, static_cast<float>(k) + 0.5f);
        else
            kq_stream_writestring(s, names[k - 15]);
    }
}

// The numbered values landed in their fields.
void expectnumbered(kq_tparticleemitter *e, bool actorname)
{
    // ASSERT leaves only this function, so a caller goes on after a null emitter and hands that
    // null to the free call.
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->locktocamera, 1);
    EXPECT_EQ(e->cameraheight, 2.5f);
    EXPECT_EQ(e->collision, 3);
    // Each expected number is the field's place in the file: lifecount is value 13, maxspeed value
    // 14 and so 14.5.
    EXPECT_EQ(e->lifecount, 13);
    EXPECT_EQ(e->maxspeed, 14.5f);
    // A layout without the actor name must leave the field empty and still put the next two names
    // in their own fields.
    EXPECT_STREQ(e->actorname, actorname ? "actor" : "");
    EXPECT_STREQ(e->modelname, "model");
    EXPECT_STREQ(e->materialname, "material");
    EXPECT_EQ(e->render, 18);
    EXPECT_EQ(e->mapx, 19.5f);
    EXPECT_EQ(e->size, 22.5f);
    EXPECT_EQ(e->period, 23);
    // The last element of an array is checked because it also proves the ones before it were
    // consumed: boxsize takes values 24 to 26.
    EXPECT_EQ(e->boxsize[2], 26.5f);
    EXPECT_EQ(e->life, 27);
    EXPECT_EQ(e->pause, 28);
    EXPECT_EQ(e->rotation[2], 34.5f);
    EXPECT_EQ(e->globalcolor[2], 37);
    EXPECT_EQ(e->colortime, 38);
    EXPECT_EQ(e->alphatime, 39);
    EXPECT_EQ(e->startcolor[0], 40);
    EXPECT_EQ(e->endcolor[3], 47);
    EXPECT_EQ(e->startscale, 48.5f);
    EXPECT_EQ(e->gravityground, 52.5f);
    EXPECT_EQ(e->nbparticle, 53);
    EXPECT_EQ(e->distancemax, 54.5f);
    EXPECT_EQ(e->pos[0], 55.5f);
    EXPECT_EQ(e->sector, 58);
    EXPECT_EQ(e->ang[2], 61.5f);
    // Nothing unstored comes from a file.
    EXPECT_EQ(e->flags, 0u);
    EXPECT_EQ(e->periodtimer + e->lifetimer + e->userid + e->material, 0);
}

// An emitter with every field apart from its default.
kq_tparticleemitter *full()
{
    // The pointers let one loop give each field its own number, so two fields swapped between
    // writer and reader show up. The integers become 3, 6, 9 and so on up to 60 for sector.
    kq_tparticleemitter *e = kq_particle_emitternew();
    int32_t *ints[] = {&e->locktocamera, &e->collision, &e->gravity,      &e->randomdirection, &e->randomang,
                       &e->randomscale,  &e->randomvector, &e->randomrotation, &e->lockangx,    &e->lockangy,
                       &e->lockangz,     &e->lifecount, &e->render,       &e->period,          &e->life,
                       &e->pause,        &e->colortime, &e->alphatime,    &e->nbparticle,      &e->sector};
    int n = 1;
    for (int32_t *p : ints)
        *p = n++ * 3;
    // The counter runs on from the 20 integers, so cameraheight gets 21 * -1.25 = -26.25 and
    // distancemax 32 * -1.25 = -40.
    float *floats[] = {&e->cameraheight, &e->maxspeed,     &e->mapx,         &e->mapy,         &e->sizemap,
                       &e->size,         &e->startscale,   &e->endscale,     &e->gravityspeed, &e->gravityfactor,
                       &e->gravityground, &e->distancemax};
    for (float *p : floats)
        *p = static_cast<float>(n++) * -1.25f;
    for (int a = 0; a < 3; a++) {
        // Fractions with no exact binary form, tiny values and large ones: a conversion through
        // text or a rounding on the way would change their bits.
        e->boxsize[a] = 0.1f * static_cast<float>(a + 1);
        e->vector[a] = -0.3f * static_cast<float>(a + 1);
        e->rotation[a] = 1e-7f * static_cast<float>(a + 1);
        e->pos[a] = 1e6f + static_cast<float>(a);
        e->ang[a] = 8191.5f - static_cast<float>(a);
        e->globalcolor[a] = 100 + a;
    }
    for (int c = 0; c < 4; c++) {
        // Gives -2, -1, 0 and 1, so negative colours have to survive the file unclamped, as do the
        // 1000 to 1003 of the end colour.
        e->startcolor[c] = c - 2;
        e->endcolor[c] = 1000 + c;
    }
    kq_particle_emittersetactorname(e, "torch");
    kq_particle_emittersetmodelname(e, "spark");
    kq_particle_emittersetmaterialname(e, "flame.png");
    e->flags = 0x3;
    // The emitter's own address is just a value other than null. It refers to no real actor, model
    // or bitmap; these fields are set so that a load bringing them back would be noticed.
    e->actor = reinterpret_cast<kq_tactor *>(e);
    e->model = reinterpret_cast<kq_tmodel *>(e);
    e->bitmap = reinterpret_cast<kq_tbitmap *>(e);
    e->material = 9;
    e->periodtimer = 77;
    e->lifetimer = 88;
    e->userid = 5;
    e->userpointer = e;
    return e;
}

// Adds two ways to get a hand-made file in front of the loader; the console capture and the file
// reading and writing come from the base class.
class ParticleFile : public kq_chunkfilecapturetest {
protected:
    // Each call reuses the name "in.ptc". The result may be null, and otherwise belongs to the
    // caller.
    kq_tparticleemitter *loadbytes(const bytes &in)
    {
        writeall("in.ptc", in);
        return kq_particle_emitterload("in.ptc");
    }
    // A PEMI of the version whose EMIT is a STRM of the numbered values.
    void writestreamfile(const char *name, int version)
    {
        // Starts below zero so that an open that leaves it alone is caught by the check. The last
        // argument of the open is 0 for writing and 1 for reading.
        int file = -1;
        kq_file_open(name, &file, 0);
        ASSERT_GE(file, 0);
        kq_filechunck_openwrite(file, "PEMI");
        kq_filechunck_writechildint(file, "VERS", version);
        // EMIT stays open while the stream adds its own STRM chunk inside it. The two closes below
        // then end EMIT first and PEMI second, since a parent's size has to cover its children.
        kq_filechunck_openwrite(file, "EMIT");
        kq_tstream *s = kq_stream_new();
        streamvalues(s);
        kq_stream_savechunck(s, file);
        kq_stream_free(s);
        kq_filechunck_close(file);
        kq_filechunck_close(file);
        kq_file_close(file);
    }
};

TEST_F(ParticleFile, a_default_emitter_writes_vers_then_emit_with_its_247_stream_bytes)
{
    kq_tparticleemitter *e = kq_particle_emitternew();
    ASSERT_EQ(kq_particle_emittersave(e, "d.ptc"), 0);
    kq_particle_emitterfree(e);
    const bytes file = readall("d.ptc");
    // The header checks below read up to byte 36, and substr throws when it starts past the end.
    ASSERT_GE(file.size(), 40u);
    EXPECT_EQ(file.substr(0, 4), "PEMI");
    // A chunk's size counts its own 8-byte header. PEMI covers the whole file, EMIT starts after 8
    // + 12 bytes and so holds the file size less 20, and STRM starts at 28.
    EXPECT_EQ(file.substr(4, 4), le32(static_cast<int>(file.size())));
    EXPECT_EQ(file.substr(8, 12), chunk("VERS", le32(12548)));
    EXPECT_EQ(file.substr(20, 4), "EMIT");
    EXPECT_EQ(file.substr(24, 4), le32(static_cast<int>(file.size()) - 20));
    EXPECT_EQ(file.substr(28, 4), "STRM");
    EXPECT_EQ(file.substr(32, 4), le32(static_cast<int>(file.size()) - 28)); // the only child
    // An empty name takes five bytes: the length 1, which counts the NUL, then the NUL itself.
    const bytes name = be32(1) + bytes(1, '\0');
    bytes want = be32(0) + bef32(0);
    for (int v : {0, 1, 0, 1, 1, 0, 1, 1, 1, 0, 600})
        want += be32(v);
    want += bef32(10) + name + name + name + be32(25);
    for (float v : {0.0f, 0.0f, 255.0f, 50.0f})
        want += bef32(v);
    want += be32(100) + bef32(10) + bef32(10) + bef32(10) + be32(0) + be32(0);
    for (int i = 0; i < 6; i++)
        want += bef32(0);
    for (int v : {255, 255, 255, 0, 0, 255, 255, 255, 255, 255, 255, 255, 255})
        want += be32(v);
    for (float v : {1.0f, 1.0f, 0.1f, -0.0001f, 0.0f})
        want += bef32(v);
    want += be32(10) + bef32(4096) + bef32(0) + bef32(0) + bef32(0) + be32(0) + bef32(0) + bef32(0) + bef32(0);
    // 58 numbers of 4 bytes make 232, and three empty names of 5 bytes make 15, together 247.
    ASSERT_EQ(want.size(), 247u);
    // At pack level 0 the stream's bytes stand in the file as they are.
    EXPECT_EQ(file.substr(file.size() - 247), want);
    // Reads the same bytes again through the chunk reader, which has to step over VERS to find
    // EMIT. Each of the two chunks opened needs its own close before the file is closed.
    int h = -1;
    kq_file_open("d.ptc", &h, 1);
    ASSERT_GE(kq_filechunck_openread(h, static_cast<int>(file.size()), "PEMI", 0), 0);
    ASSERT_GE(kq_filechunck_openread(h, static_cast<int>(file.size()), "EMIT", 0), 0);
    kq_tstream *s = kq_stream_loadchunck(h, static_cast<int>(file.size()), 0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(bytes(static_cast<char *>(kq_stream_getbuffer(s)), 247), want);
    kq_stream_free(s);
    kq_filechunck_close(h);
    kq_filechunck_close(h);
    kq_file_close(h);
}

TEST_F(ParticleFile, a_round_trip_keeps_every_stored_field_bit_for_bit_and_zeroes_the_rest)
{
    kq_tparticleemitter *e = full();
    ASSERT_EQ(kq_particle_emittersave(e, "f.ptc"), 0);
    // The copy is taken after the save and then stripped of what the file does not carry, which
    // leaves the exact record a load should give.
    kq_tparticleemitter *want = kq_particle_emittercopy(e);
    want->flags = 0;
    want->actor = nullptr;
    want->model = nullptr;
    want->bitmap = nullptr;
    want->material = 0;
    want->periodtimer = 0;
    want->lifetimer = 0;
    want->userid = 0;
    want->userpointer = nullptr;
    kq_tparticleemitter *r = kq_particle_emitterload("f.ptc");
    ASSERT_NE(r, nullptr);
    // Compares the whole record, including the bytes behind each name's NUL, so the loader must
    // leave those equal too. The two direct checks after it rule out that both sides are merely
    // blank.
    EXPECT_EQ(std::memcmp(r, want, sizeof(kq_tparticleemitter)), 0);
    EXPECT_STREQ(r->materialname, "flame.png");
    EXPECT_EQ(r->endcolor[3], 1003);
    kq_particle_emitterfree(r);
    kq_particle_emitterfree(want);
    kq_particle_emitterfree(e);
    EXPECT_TRUE(capture.console.empty());
}

// Old writers' layouts, built here value by value.
TEST_F(ParticleFile, each_writer_version_is_read_in_its_own_layout)
{
    struct {
        const char *outer, *inner;
        int version;
        bool actorname;
    } const cases[] = {
        {"PEMI", "EMIT", kq_particle_versionraw, true},
        {"PEMI", "EMIT", kq_particle_versionnoactorname + 1, true},
        {"PEMI", "EMIT", kq_particle_versionnoactorname, false},
        {"PEMI", "EMIT", 0, false},
        {"PTCL", "TRAN", kq_particle_versionraw, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.version);
        // Version 0 stands for a file with no VERS chunk at all, which is read as the layout
        // without an actor name.
        const bytes vers = c.version != 0 ? chunk("VERS", le32(c.version)) : bytes();
        kq_tparticleemitter *e = loadbytes(chunk(c.outer, vers + chunk(c.inner, rawpayload(c.version))));
        expectnumbered(e, c.actorname);
        kq_particle_emitterfree(e);
    }
    // One above the last raw version is the first number whose EMIT is read as a stream.
    writestreamfile("s.ptc", kq_particle_versionraw + 1);
    kq_tparticleemitter *e = kq_particle_emitterload("s.ptc");
    expectnumbered(e, true);
    kq_particle_emitterfree(e);
    // The message is built only when the check fails, so front() is not reached on an empty list.
    EXPECT_TRUE(capture.console.empty()) << capture.console.front();
}

TEST_F(ParticleFile, a_file_without_emit_gives_the_zero_record_and_a_newer_one_nothing)
{
    // Without EMIT the result is a record of zeros and not a default emitter: its lifecount is 0,
    // where a new one has 600.
    kq_tparticleemitter *e = loadbytes(chunk("PEMI", chunk("VERS", le32(12548))));
    ASSERT_NE(e, nullptr);
    const kq_tparticleemitter zero{};
    EXPECT_EQ(std::memcmp(e, &zero, sizeof zero), 0);
    kq_particle_emitterfree(e);
    EXPECT_TRUE(capture.console.empty());
    EXPECT_EQ(loadbytes(chunk("PEMI", chunk("VERS", le32(12549)) + chunk("EMIT", rawpayload(8529)))), nullptr);
    EXPECT_EQ(capture.console, std::vector<std::string>{newer});
    capture.console.clear();
    EXPECT_EQ(loadbytes(chunk("PEMX", "")), nullptr);
    EXPECT_EQ(kq_particle_emitterload("missing.ptc"), nullptr);
    writeall("empty.ptc", "");
    EXPECT_EQ(kq_particle_emitterload("empty.ptc"), nullptr);
    EXPECT_TRUE(capture.console.empty());
}

TEST_F(ParticleFile, a_short_raw_emit_leaves_the_rest_zero_and_reads_nothing_past_itself)
{
    // 14 values of 4 bytes keep everything up to maxspeed. The junk chunk follows directly, so a
    // reader that ran past EMIT would pick up an actor name other than "".
    const bytes cut = rawpayload(8529).substr(0, 14 * 4);
    const bytes junk = chunk("JUNK", bytes(2000, '\x7f'));
    kq_tparticleemitter *e = loadbytes(chunk("PEMI", chunk("VERS", le32(8529)) + chunk("EMIT", cut) + junk));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->lifecount, 13);
    EXPECT_EQ(e->maxspeed, 14.5f);
    EXPECT_STREQ(e->actorname, "");
    EXPECT_EQ(e->render + e->period + e->nbparticle + e->sector, 0);
    EXPECT_EQ(e->distancemax, 0.0f);
    kq_particle_emitterfree(e);
    // A name with no NUL in its 512 bytes ends at byte 511.
    bytes payload = rawpayload(8529);
    // Overwrites value 15, which starts at byte 56, without any NUL. The last byte must give way
    // to the terminator, and the model name must still be read from byte 568.
    payload.replace(14 * 4, kq_particle_namesize, bytes(kq_particle_namesize, 'a'));
    e = loadbytes(chunk("PEMI", chunk("VERS", le32(8529)) + chunk("EMIT", payload)));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(std::string(e->actorname), std::string(511, 'a'));
    EXPECT_STREQ(e->modelname, "model");
    kq_particle_emitterfree(e);
}

TEST_F(ParticleFile, inside_an_open_parent_the_writer_closes_only_its_own_chunks)
{
    kq_tparticleemitter *e = full();
    int file = -1;
    kq_file_open("p.bin", &file, 0);
    ASSERT_GE(file, 0);
    kq_filechunck_openwrite(file, "PARE");
    kq_filechunck_writeint32(file, 11);
    const int pemi = kq_particle_emittersavechunck(e, file);
    kq_filechunck_writeint32(file, 22);
    const int parent = kq_filechunck_close(file);
    kq_file_close(file);
    // The parent holds its header, the int 11, the whole PEMI chunk and the int 22. Had the
    // emitter writer closed one chunk too many, the second int would fall outside this size.
    EXPECT_EQ(parent, 8 + 4 + pemi + 4);
    const bytes stored = readall("p.bin");
    ASSERT_EQ(static_cast<int>(stored.size()), parent);
    EXPECT_EQ(stored.substr(12, 4), "PEMI");
    EXPECT_EQ(stored.substr(16, 4), le32(pemi));
    kq_file_open("p.bin", &file, 1);
    ASSERT_GE(kq_filechunck_openread(file, parent, "PARE", 0), 0);
    // The 4 steps over the int 11 that stands before PEMI inside the parent.
    kq_tparticleemitter *r = kq_particle_emitterloadchunck(file, parent, 4);
    kq_filechunck_close(file);
    kq_file_close(file);
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r->actorname, "torch");
    EXPECT_EQ(r->sector, e->sector);
    kq_particle_emitterfree(r);
    // A null emitter is a bare PEMI header.
    kq_file_open("n.bin", &file, 0);
    EXPECT_EQ(kq_particle_emittersavechunck(nullptr, file), 8);
    kq_file_close(file);
    EXPECT_EQ(readall("n.bin"), chunk("PEMI", ""));
    kq_particle_emitterfree(e);
}

TEST_F(ParticleFile, a_failed_save_keeps_the_old_file)
{
    kq_tparticleemitter *e = kq_particle_emitternew();
    ASSERT_EQ(kq_particle_emittersave(e, "kept.ptc"), 0);
    const bytes before = readall("kept.ptc");
    kq_tparticleemitter *f = full();
    // The limit is in force for this one save and set back straight after it. The emitter saved
    // here differs from the stored one, so even a partly replaced file would fail the comparison.
    kq_driver_setwritelimit(2);
    EXPECT_EQ(kq_particle_emittersave(f, "kept.ptc"), -1);
    kq_driver_setwritelimit(-1);
    EXPECT_EQ(readall("kept.ptc"), before);
    EXPECT_EQ(kq_particle_emittersave(nullptr, "kept.ptc"), -1);
    EXPECT_EQ(readall("kept.ptc"), before);
    kq_particle_emitterfree(f);
    kq_particle_emitterfree(e);
}

TEST_F(ParticleFile, truncated_and_flipped_files_of_both_layouts_never_harm)
{
    kq_tparticleemitter *e = full();
    kq_particle_emittersave(e, "a.ptc");
    kq_particle_emitterfree(e);
    const bytes raw = chunk("PEMI", chunk("VERS", le32(8529)) + chunk("EMIT", rawpayload(8529)));
    for (const bytes &file : {readall("a.ptc"), raw}) {
        // Results are not compared: a cut file may give an emitter or null, and the free call
        // takes either. The test holds as long as every load returns.
        for (size_t n = 0; n < file.size(); n += 3)
            kq_particle_emitterfree(loadbytes(file.substr(0, n)));
        for (size_t at = 0; at < file.size(); at += 2) {
            bytes in = file;
            // One bit changes for each even offset. At offset 4, the low byte of PEMI's size, bit
            // 4 changes the size by 16; at offset 6 bit 6 adds 4194304, far past the end of the
            // file.
            in[at] = static_cast<char>(in[at] ^ (1 << (at % 8)));
            kq_particle_emitterfree(loadbytes(in));
        }
    }
    // A changed version number can print warnings, which are expected here and dropped before the
    // fixture ends.
    capture.console.clear();
}

} // namespace
