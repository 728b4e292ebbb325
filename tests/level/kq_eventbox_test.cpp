/*
 * Checks the event box through its file format and its accessors. Boxes are saved and loaded
 * again, and files of older, newer, short or damaged content are put together from raw chunk bytes
 * and given to the loader. Both ways pass through real files on disk, with the captured console
 * showing whether the loader complained. The remaining tests cover the link between size and
 * radius, copying and reference counting, and calls on a null box. A loaded or copied box belongs
 * to the test, which has to free it.
 */
#include <gtest/gtest.h>

#include "kq_testfixtures.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "kq_eventbox.h"
#include "kq_field.h"
#include "kq_fieldchunck.h"
#include "kq_file.h"
#include "kq_filechunck.h"
#include "kq_version.h"

namespace {

using bytes = std::string;
using kq_chunkbytes::chunk;
using kq_chunkbytes::f32;
using kq_chunkbytes::le16;
using kq_chunkbytes::le32;

// Compared with the whole console, so the wording must match to the letter and no other line may
// be printed.
constexpr char notfound[] = "kq_eventbox_loadchunck() error: [EVTB] not found!";
constexpr char newer[] = "kq_eventbox_loadchunck() warning: newer version found.";

bytes ints3(int a, int b, int c)
{
    return le32(a) + le32(b) + le32(c);
}

class EventBox : public kq_chunkfilecapturetest {
protected:
    kq_teventbox *full()
    {
        // The values differ from field to field so that two mixed up in the file are noticed, and
        // the flags use the top bit to show that all 32 bits survive.
        kq_teventbox *b = kq_eventbox_new();
        kq_eventbox_setname(b, "gate");
        b->flags = 0x80000005u;
        kq_eventbox_setfirstpos(b, 1.5f, -2.0f, 3.25f);
        // Has to follow the first position, because setting that one moves the current position
        // too. The 9s then tell the two apart after a load.
        kq_eventbox_setpos(b, 9.0f, 9.0f, 9.0f);
        kq_eventbox_settype(b, 1);
        kq_eventbox_setcollisionid(b, 6);
        kq_eventbox_setsize(b, 4.0f, 5.0f, 6.0f);
        // Written directly and after the size: setting the size works out a radius of its own, and
        // the radius setter would overwrite the three sizes.
        b->radius = 2.5f;
        kq_eventbox_setang(b, 100, -200, 8191);
        b->currentsector = 7;
        kq_tfield *f = kq_field_new();
        kq_field_insertkey(f, "speed", "12", "");
        kq_eventbox_setfield(b, f);
        return b;
    }
    bytes savebytes(kq_teventbox *b)
    {
        // Mode 0 opens for writing here and mode 1, in loadbytes(), for reading. The box stays
        // with the caller, and null is accepted.
        int file = -1;
        kq_file_open("c.bin", &file, 0);
        kq_eventbox_savechunck(b, file);
        kq_file_close(file);
        return readall("c.bin");
    }
    kq_teventbox *loadbytes(const bytes &b)
    {
        writeall("l.bin", b);
        int file = -1;
        kq_file_open("l.bin", &file, 1);
        // The loader is told how many bytes it may read, here the whole file. The result can be
        // null, and otherwise the caller frees it.
        kq_teventbox *box = kq_eventbox_loadchunck(file, static_cast<int>(b.size()), 0);
        kq_file_close(file);
        return box;
    }
    void expectsame(kq_teventbox *a, kq_teventbox *b)
    {
        // Position and current sector are left out since a file does not keep them. Floats are
        // compared exactly, as saving must not round them.
        EXPECT_STREQ(a->name, b->name);
        EXPECT_EQ(a->flags, b->flags);
        EXPECT_EQ(a->firstposx, b->firstposx);
        EXPECT_EQ(a->firstposy, b->firstposy);
        EXPECT_EQ(a->firstposz, b->firstposz);
        EXPECT_EQ(a->type, b->type);
        EXPECT_EQ(a->collisionid, b->collisionid);
        EXPECT_EQ(a->sizex, b->sizex);
        EXPECT_EQ(a->sizey, b->sizey);
        EXPECT_EQ(a->sizez, b->sizez);
        EXPECT_EQ(a->radius, b->radius);
        EXPECT_EQ(a->angx, b->angx);
        EXPECT_EQ(a->angy, b->angy);
        EXPECT_EQ(a->angz, b->angz);
        // A failed assertion leaves this helper only, not the test that called it. The key looked
        // for is the one full() puts in, so the helper suits boxes that come from there.
        ASSERT_NE(b->field, nullptr);
        EXPECT_EQ(kq_field_getnbkey(b->field), 1);
        EXPECT_STREQ(kq_field_getnamedkeyvalue(b->field, "speed"), "12");
    }
    void expectloaded(kq_teventbox *b)
    {
        // full() set the position to 9 and the sector to 7, so these values show that a load
        // starts both afresh.
        EXPECT_EQ(b->posx, 0.0f);
        EXPECT_EQ(b->posy, 0.0f);
        EXPECT_EQ(b->posz, 0.0f);
        EXPECT_EQ(b->currentsector, -1);
    }
};

TEST_F(EventBox, a_full_box_saves_its_children_in_order_and_loads_equal)
{
    kq_teventbox *b = full();
    const bytes file = savebytes(b);
    ASSERT_EQ(file.substr(0, 4), "EVTB");
    struct child {
        const char *tag;
        int payload; // -1: packed name, -2: FIEL
    };
    const child order[] = {{"VERS", 4}, {"NAME", -1}, {"FLAG", 4}, {"POS_", 12}, {"TYPE", 4},
                           {"CLID", 4}, {"SIZE", 12}, {"RADS", 4}, {"ANGL", 12}, {"FIEL", -2}};
    // Skips the tag and length of EVTB itself. Each child's length includes its own 8 bytes of
    // header, so VERS at 8 with a length of 12 puts NAME at 20.
    size_t at = 8;
    for (const child &c : order) {
        ASSERT_LE(at + 8, file.size()) << c.tag;
        EXPECT_EQ(file.substr(at, 4), c.tag);
        int length;
        std::memcpy(&length, file.data() + at + 4, 4);
        if (c.payload >= 0) {
            EXPECT_EQ(length, 8 + c.payload) << c.tag;
        }
        if (c.payload == -1) {
            // Just two bytes are copied into the int, so it must start at 0, and the check relies
            // on a little-endian machine.
            int l = 0;
            std::memcpy(&l, file.data() + at + 8, 2);
            EXPECT_EQ(l, 5); // "gate" with its terminator
        }
        at += static_cast<size_t>(length);
    }
    // Ending exactly at the file's end proves that no further child follows the sheet.
    EXPECT_EQ(at, file.size());
    // The version's value starts at 16, after the 8 bytes of the EVTB header and the 8 of the VERS
    // header.
    EXPECT_EQ(file.substr(16, 4), le32(12548));
    kq_teventbox *l = loadbytes(file);
    ASSERT_NE(l, nullptr);
    expectsame(b, l);
    expectloaded(l);
    EXPECT_TRUE(capture.console.empty());
    kq_eventbox_free(l);

    // The same round trip through the functions that take a file name and open the file
    // themselves.
    ASSERT_EQ(kq_eventbox_save(b, "a.evb"), 0);
    l = kq_eventbox_load("a.evb");
    ASSERT_NE(l, nullptr);
    expectsame(b, l);
    expectloaded(l);
    kq_eventbox_free(l);
    kq_eventbox_free(b);
}

TEST_F(EventBox, a_null_box_writes_a_bare_evtb_that_loads_as_an_empty_box)
{
    const bytes file = savebytes(nullptr);
    // The length is passed along because the text holds zero bytes, at which a plain string would
    // end. The 8 in it is the header's own size.
    EXPECT_EQ(file, bytes("EVTB\x08\0\0\0", 8));
    kq_teventbox *l = loadbytes(file);
    ASSERT_NE(l, nullptr);
    // The loader starts from zeroed values and not from the defaults of a new box, which is named
    // No_name and has a radius above 0.
    EXPECT_STREQ(l->name, "");
    EXPECT_EQ(l->currentsector, -1);
    EXPECT_EQ(l->flags, 0u);
    EXPECT_EQ(l->radius, 0.0f);
    EXPECT_EQ(l->field, nullptr);
    kq_eventbox_free(l);
    // Saving a null box by name counts as a success but leaves a size of 0, unlike the chunk
    // writer with its 8 bytes.
    EXPECT_EQ(kq_eventbox_save(nullptr, "n.evb"), 0);
    EXPECT_EQ(kq_file_getsize("n.evb"), 0);
}

TEST_F(EventBox, a_long_name_keeps_511_characters_through_a_file)
{
    kq_teventbox *b = kq_eventbox_new();
    const std::string name(600, 'q');
    kq_eventbox_setname(b, name.c_str());
    // The name is cut when it is set, leaving 511 characters and a terminator in 512 bytes, and
    // the file must not shorten it further.
    EXPECT_EQ(std::string(b->name), name.substr(0, 511));
    ASSERT_EQ(kq_eventbox_save(b, "long.evb"), 0);
    kq_teventbox *l = kq_eventbox_load("long.evb");
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(std::string(l->name), name.substr(0, 511));
    kq_eventbox_free(l);
    kq_eventbox_free(b);
}

TEST_F(EventBox, a_missing_file_loads_null_silently_and_an_unopenable_save_fails)
{
    EXPECT_EQ(kq_eventbox_load("none.evb"), nullptr);
    EXPECT_TRUE(capture.console.empty());
    kq_teventbox *b = kq_eventbox_new();
    // The directory does not exist, so the file cannot be opened for writing.
    EXPECT_EQ(kq_eventbox_save(b, "nodir/x.evb"), -1);
    kq_eventbox_free(b);
}

bytes named(int version, const bytes &name, const bytes &rest)
{
    // The version stands before the name because it decides how the name's bytes are read.
    return chunk("EVTB", chunk("VERS", le32(version)) + chunk("NAME", name) + rest);
}

TEST_F(EventBox, names_and_angles_follow_the_writer_version)
{
    // The oldest form is a plain field of 512 bytes: 3 letters and 509 zeros. The two later forms
    // hold the length with terminator, here 4, then the packed size and the packed bytes, and
    // differ in the packed size taking 2 bytes or 4.
    const bytes fixed = "old" + bytes(509, '\0');
    const bytes v21 = le16(4) + le16(static_cast<int>(kq_chunkbytes::packed(bytes("v21", 4), 3).size())) +
                      kq_chunkbytes::packed(bytes("v21", 4), 3);
    const bytes cur = le16(4) + le32(static_cast<int>(kq_chunkbytes::packed(bytes("cur", 4), 6).size())) +
                      kq_chunkbytes::packed(bytes("cur", 4), 6);
    const bytes angl = chunk("ANGL", ints3(1, 2, 3));
    struct row {
        int version;
        const bytes *name;
        const char *expect;
        int angx;
    };
    // The rows sit in pairs on both sides of each change: angles are read from 5714 on, packed
    // names from 6227 on, and the wider packed size from 8530 on.
    const row rows[] = {{5713, &fixed, "old", 0}, {5714, &fixed, "old", 1}, {6226, &fixed, "old", 1},
                        {6227, &v21, "v21", 1},   {8529, &v21, "v21", 1},   {8530, &cur, "cur", 1}};
    for (const row &r : rows) {
        kq_teventbox *l = loadbytes(named(r.version, *r.name, angl));
        ASSERT_NE(l, nullptr) << r.version;
        EXPECT_STREQ(l->name, r.expect) << r.version;
        EXPECT_EQ(l->angx, r.angx) << r.version;
        // The chunk holds 1, 2, 3, so the last angle is 3 when the angles are read and 0 when they
        // are skipped.
        EXPECT_EQ(l->angz, r.angx * 3) << r.version;
        kq_eventbox_free(l);
    }
    // Without a version chunk the file is read like the oldest one: fixed name, angles ignored.
    kq_teventbox *l = loadbytes(chunk("EVTB", chunk("NAME", fixed) + angl));
    ASSERT_NE(l, nullptr);
    EXPECT_STREQ(l->name, "old");
    EXPECT_EQ(l->angx, 0);
    kq_eventbox_free(l);
    EXPECT_TRUE(capture.console.empty());
}

TEST_F(EventBox, a_newer_or_missing_chunk_is_reported_and_gives_null)
{
    // One above 12548, the version the writer stores, is enough to be turned down.
    EXPECT_EQ(loadbytes(chunk("EVTB", chunk("VERS", le32(12549)))), nullptr);
    EXPECT_EQ(capture.console, std::vector<std::string>{newer});
    capture.console.clear();
    EXPECT_EQ(loadbytes(chunk("EVTX", "")), nullptr);
    EXPECT_EQ(capture.console, std::vector<std::string>{notfound});
}

TEST_F(EventBox, the_sheet_is_searched_after_the_last_child_read_and_an_empty_one_is_none)
{
    kq_tfield *f = kq_field_new();
    kq_field_insertkey(f, "late", "1", "");
    int file = -1;
    kq_file_open("f.bin", &file, 0);
    kq_field_savechunck(f, file);
    kq_file_close(file);
    const bytes fiel = readall("f.bin");
    kq_field_free(f);
    kq_field_insertkey(f = kq_field_new(), "early", "1", "");
    kq_file_open("f.bin", &file, 0);
    kq_field_savechunck(f, file);
    kq_file_close(file);
    const bytes early = readall("f.bin");
    kq_field_free(f);

    // One sheet stands before FLAG and one after it. Reading FLAG moves the search past the early
    // sheet, so the late one is found, while a search from the start of the box would stop at the
    // early one.
    kq_teventbox *l = loadbytes(chunk("EVTB", chunk("VERS", le32(12548)) + early + chunk("FLAG", le32(1)) + fiel));
    ASSERT_NE(l, nullptr);
    ASSERT_NE(l->field, nullptr);
    EXPECT_EQ(kq_field_getkeyindex(l->field, "late"), 0);
    kq_eventbox_free(l);

    l = loadbytes(chunk("EVTB", chunk("VERS", le32(12548)) + chunk("FIEL", "")));
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->field, nullptr);
    kq_eventbox_free(l);
}

TEST_F(EventBox, short_children_leave_their_missing_values_zero)
{
    // POS_ holds two of its three floats and ANGL one of its three integers, and these whole
    // values are kept. FLAG has one byte of four, and that part of a value is dropped, giving 0
    // and not 1.
    kq_teventbox *l = loadbytes(chunk("EVTB", chunk("VERS", le32(12548)) + chunk("POS_", f32(2.0f) + f32(3.0f)) +
                                                  chunk("ANGL", le32(5)) + chunk("FLAG", "\x01")));
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->firstposx, 2.0f);
    EXPECT_EQ(l->firstposy, 3.0f);
    EXPECT_EQ(l->firstposz, 0.0f);
    EXPECT_EQ(l->angx, 5);
    EXPECT_EQ(l->angy, 0);
    EXPECT_EQ(l->flags, 0u);
    kq_eventbox_free(l);
}

TEST_F(EventBox, size_and_radius_keep_each_other_in_step)
{
    kq_teventbox *b = kq_eventbox_new();
    EXPECT_STREQ(b->name, "No_name");
    // The same radius as a box of 100 by 100 by 100 would get, since 3 * 100 * 100 = 30000.
    EXPECT_EQ(b->radius, std::sqrt(30000.0f));
    EXPECT_EQ(b->currentsector, -1);
    EXPECT_EQ(kq_eventbox_getcurrentsector(b), -1);
    b->currentsector = 4;
    EXPECT_EQ(kq_eventbox_getcurrentsector(b), 4);
    float x, y, z;
    kq_eventbox_setsize(b, -1.0f, 2.0f, 3.0f);
    kq_eventbox_getsize(b, &x, &y, &z);
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(y, 2.0f);
    EXPECT_EQ(z, 3.0f);
    // The negative side counts as 0, which leaves 0 + 4 + 9 = 13 under the root. A side that is
    // not a number is treated the same way below, leaving a radius of 1.
    EXPECT_EQ(kq_eventbox_getradius(b), std::sqrt(13.0f));
    kq_eventbox_setsize(b, NAN, 1.0f, NAN);
    EXPECT_EQ(b->sizex, 0.0f);
    EXPECT_EQ(b->radius, 1.0f);
    kq_eventbox_setradius(b, -5.0f);
    EXPECT_EQ(b->radius, 0.0f);
    EXPECT_EQ(b->sizex + b->sizey + b->sizez, 0.0f);
    kq_eventbox_setradius(b, 3.0f);
    // A radius is spread evenly over the sides: three times the square of sqrt(3) is 9, the square
    // of the radius.
    EXPECT_EQ(b->sizex, std::sqrt(3.0f));
    EXPECT_EQ(b->sizez, std::sqrt(3.0f));
    kq_eventbox_setradius(b, NAN);
    EXPECT_EQ(b->radius, 0.0f);
    // The link goes one way: moving the box leaves its first position at 0, while setting the
    // first position moves the box along.
    kq_eventbox_setpos(b, 1, 2, 3);
    kq_eventbox_getfirstpos(b, &x, &y, &z);
    EXPECT_EQ(x, 0.0f);
    kq_eventbox_setfirstpos(b, 4, 5, 6);
    kq_eventbox_getpos(b, &x, &y, &z);
    EXPECT_EQ(z, 6.0f);
    kq_eventbox_free(b);
}

// Shared by the whole file, so a test has to reset it before it counts.
int callbacks = 0;
void notified(void *)
{
    callbacks++;
}

TEST_F(EventBox, copy_owns_its_sheet_and_frees_count_references)
{
    kq_teventbox *b = full();
    int owner = 0;
    kq_eventbox_setparentclass(b, &owner, notified);
    // A new box has a count of 0, so this one reference means that two frees are needed before the
    // box is gone.
    kq_eventbox_addref(b);
    kq_teventbox *c = kq_eventbox_copy(b);
    // The copy starts with no references, parent or callback, so freeing it once ends it without
    // telling the original's owner.
    EXPECT_EQ(kq_eventbox_getref(c), 0);
    EXPECT_EQ(kq_eventbox_getparentclass(c), nullptr);
    EXPECT_EQ(c->parentcallback, nullptr);
    EXPECT_NE(c->field, b->field);
    expectsame(b, c);
    // Unlike a load from a file, a copy takes over the current position and sector.
    EXPECT_EQ(c->posx, 9.0f);
    EXPECT_EQ(c->currentsector, 7);
    kq_eventbox_free(c);
    callbacks = 0;
    kq_eventbox_free(b);
    // The first free only takes back the reference, so the box can still be read on the next line.
    // The second one ends it and calls the owner once.
    EXPECT_EQ(callbacks, 0);
    EXPECT_EQ(kq_eventbox_getref(b), 0);
    kq_eventbox_free(b);
    EXPECT_EQ(callbacks, 1);
}

TEST_F(EventBox, a_null_box_answers_defaults_and_writes_out_pointers)
{
    // The variables start at 1 so that an output left unwritten shows up in the sum.
    float x = 1, y = 1, z = 1;
    int a = 1, b = 1, c = 1;
    kq_eventbox_getpos(nullptr, &x, &y, &z);
    EXPECT_EQ(x + y + z, 0.0f);
    x = y = z = 1;
    kq_eventbox_getfirstpos(nullptr, &x, &y, &z);
    EXPECT_EQ(x + y + z, 0.0f);
    x = y = z = 1;
    kq_eventbox_getsize(nullptr, &x, &y, &z);
    EXPECT_EQ(x + y + z, 0.0f);
    kq_eventbox_getang(nullptr, &a, &b, &c);
    EXPECT_EQ(a + b + c, 0);
    EXPECT_EQ(kq_eventbox_getcurrentsector(nullptr), -1);
    EXPECT_EQ(kq_eventbox_getname(nullptr), nullptr);
    EXPECT_EQ(kq_eventbox_getfield(nullptr), nullptr);
    EXPECT_EQ(kq_eventbox_getparentclass(nullptr), nullptr);
    EXPECT_EQ(kq_eventbox_getref(nullptr), 0);
    EXPECT_EQ(kq_eventbox_isenabled(nullptr), 0);
    EXPECT_EQ(kq_eventbox_gettype(nullptr), 0);
    EXPECT_EQ(kq_eventbox_getcollisionid(nullptr), 0);
    EXPECT_EQ(kq_eventbox_getradius(nullptr), 0.0f);
    EXPECT_EQ(kq_eventbox_copy(nullptr), nullptr);
    EXPECT_EQ(kq_eventbox_enable(nullptr), nullptr);
    // There is no result to check for these calls: the test passes if they return.
    kq_eventbox_setname(nullptr, "x");
    kq_eventbox_setsize(nullptr, 1, 1, 1);
    kq_eventbox_setradius(nullptr, 1);
    kq_eventbox_free(nullptr);
}

TEST_F(EventBox, truncated_and_flipped_files_never_harm)
{
    kq_teventbox *b = full();
    kq_eventbox_save(b, "a.evb");
    kq_eventbox_free(b);
    const bytes file = readall("a.evb");
    auto check = [](const bytes &in) {
        writeall("in.evb", in);
        // The load may give null for a damaged file, which the free accepts. Nothing is expected
        // of the result, since coming through without a crash is the test.
        kq_eventbox_free(kq_eventbox_load("in.evb"));
    };
    for (size_t n = 0; n < file.size(); n += 3)
        check(file.substr(0, n));
    for (size_t at = 0; at < file.size(); at += 2) {
        bytes in = file;
        // The bit moves with the place: at 10 it is bit 2, so 0x04 is flipped. As the places are
        // even, bits 0, 2, 4 and 6 take turns.
        in[at] = static_cast<char>(in[at] ^ (1 << (at % 8)));
        check(in);
    }
}

} // namespace
