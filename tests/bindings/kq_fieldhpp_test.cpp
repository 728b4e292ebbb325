/*
 * Checks that the kq_field class gives the same results as the plain kq_field_ functions, and that
 * objects and records are created, shared and released together. An object and its record find
 * each other through getbaseclass and kq_field_getparentclass, so a sub-field read from a key
 * comes back as an object. The main test runs one list of steps on a plain record and on an
 * object, and compares the returned text and the saved bytes after each step. Leaks show up as a
 * difference in live heap blocks between SetUp and TearDown. The last test covers the edit buffer
 * of the field's window.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "kq_bitmap.h"
#include "kq_field.h"
#include "kq_field.hpp"
#include "kq_fieldchunck.h"
#include "kq_fieldtexteditor.h"
#include "kq_fieldwindow.h"
#include "kq_file.h"
#include "kq_lowmem.h"
#include "kq_mem.h"
#include "kq_scratchbuffer.h"
#include "kq_stream.h"
#include "kq_testfixtures.h"
#include "kq_testhooks.h"
#include "kq_testwinbox.h"
#include "kq_texteditor.h"
#include "kq_winbox.h"
#include "kq_winboxwindow.h"
#include "kq_xarray.hpp"

namespace {

// Counts the runs of foreign, the delete callback given to a sub-field whose parent is not a
// kq_field. SetUp sets it back to 0 for each test.
int foreigncalls = 0;
void foreign(void *)
{
    foreigncalls++;
}

// Files in a fresh directory; every block from the heap, so that liveblocks
// counts objects and records.
class kq_fieldhpp : public kq_chunkfiletest {
protected:
    int baseline = 0;
    void SetUp() override
    {
        // The base set-up runs first and the free list is switched off before the count, so that
        // baseline holds the blocks which exist anyway and later blocks are measured in the same
        // way.
        kq_chunkfiletest::SetUp();
        kq_mem_nofreelist();
        foreigncalls = 0;
        baseline = liveblocks();
    }
    void TearDown() override
    {
        // Streams and scratch buffers may still keep heap blocks for reuse. They are emptied
        // before the count so that only objects and records left behind can make it differ, and
        // the free list comes back only after the count.
        kq_stream_purgeall();
        kq_scratchbuffer_purge();
        EXPECT_EQ(liveblocks(), baseline) << "every object and record released";
        kq_mem_usefreelist();
        kq_chunkfiletest::TearDown();
    }
    static int open(const char *name, int mode)
    {
        // The handle starts at -1, so an open that fails without writing it returns a value that
        // cannot be taken for a real handle.
        int h = -1;
        kq_file_open(name, &h, mode);
        return h;
    }
};

// The field's FIEL chunk as the file holds it: every key, id, colour and
// sub-field.
std::string stored(kq_tfield *field, const char *name)
{
    int h = -1;
    // The old file is removed first, so the text read back comes from this save alone and two
    // calls with the same name can be compared.
    kq_file_kill(name);
    kq_file_open(name, &h, 0);
    kq_field_savechunck(field, h);
    kq_file_close(h);
    return readall(name);
}

// Goes through each way to get an object: load, loadchunck, copy and newfield. Failing calls must
// give null and leave no block behind; successful ones must give an object whose record points
// back to it.
TEST_F(kq_fieldhpp, factories_give_a_new_object_or_null)
{
    kq_ttestcapture capture;
    kq_testhooks hooks(capture);
    EXPECT_EQ(kq_field::load("missing.fld"), nullptr);
    EXPECT_EQ(kq_field::loadchunck(-1, 100, 0), nullptr);
    // The comparison is with the whole console, so it also shows that loading a missing file
    // prints nothing: the one line comes from loadchunck with handle -1.
    EXPECT_EQ(capture.console, std::vector<std::string>{"kq_field_loadchunck() error: [FIEL] not found!"});
    // An object may stand around a null record. Its copy is null, and the block count after it
    // shows that nothing was allocated on the way.
    kq_field none(nullptr);
    EXPECT_EQ(none.copy(), nullptr);
    EXPECT_EQ(liveblocks(), baseline);

    kq_field *f = kq_field::newfield();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(kq_field_getparentclass(f->getbaseclass()), f);
    f->setname("options");
    f->insertkey("a", "7", "int1limit(0,9)");
    // The extra reference lets the copy be told from its source: the copy starts at 0 while f
    // stays at 1. It also means that f needs two calls of free at the end.
    f->addref();
    kq_field *c = f->copy();
    ASSERT_NE(c, nullptr);
    ASSERT_NE(c, f);
    EXPECT_NE(c->getbaseclass(), f->getbaseclass());
    EXPECT_EQ(c->getref(), 0);
    EXPECT_EQ(f->getref(), 1);
    EXPECT_STREQ(c->getname(), "") << "the name is not copied";
    EXPECT_EQ(c->getnamedkeyint("a", -1), 7);
    EXPECT_EQ(kq_field_getparentclass(c->getbaseclass()), c);

    EXPECT_EQ(f->save("f.fld"), kq_field_save(f->getbaseclass(), "g.fld"));
    EXPECT_EQ(readall("f.fld"), readall("g.fld"));
    kq_field *back = kq_field::load("f.fld");
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(kq_field_getparentclass(back->getbaseclass()), back);
    EXPECT_STREQ(back->getname(), "options");
    // The same file is read a second time through an open handle, with the file size as the
    // length. Comparing the saved chunks covers every key at once instead of a few getters.
    int h = open("f.fld", 1);
    kq_field *chunk = kq_field::loadchunck(h, kq_file_getsize("f.fld"), 0);
    kq_file_close(h);
    ASSERT_NE(chunk, nullptr);
    EXPECT_EQ(stored(chunk->getbaseclass(), "c.fld"), stored(f->getbaseclass(), "d.fld"));
    // f is listed twice because of its addref: the first free takes the count from 1 to 0 and the
    // second one releases it. With f listed once, TearDown would find blocks left over.
    for (kq_field *o : {c, f, f, back, chunk})
        o->free();
}

// A key stores the plain record of its sub-field, while the class getters return the object around
// that record. The test covers a record with an object, one without, one owned by something else,
// and keys that do not exist.
TEST_F(kq_fieldhpp, key_fields_cross_as_their_records_objects)
{
    kq_field *f = kq_field::newfield();
    kq_field *sub = kq_field::newfield();
    f->insertkey("a", "", "");
    f->insertkey("b", "", "");
    // The key takes over sub, which is not freed here: f->free at the end releases it together
    // with its object.
    f->setindexedkeyfield(0, sub);
    EXPECT_EQ(kq_field_getindexedkeyfield(f->getbaseclass(), 0), sub->getbaseclass());
    EXPECT_EQ(f->getindexedkeyfield(0), sub);
    // The key was inserted as "a", so finding it as "A" shows that key names are matched without
    // regard to case.
    EXPECT_EQ(f->getnamedkeyfield("A"), sub);
    const int withobjects = liveblocks();

    // A sub-field without an object gets one, once.
    kq_tfield *bare = kq_field_new();
    // Passing a null object has to clear the key to a null record. The plain getter is used for
    // the check because the object getter would also answer null for a record it cannot wrap.
    f->setnamedkeyfield("b", nullptr);
    EXPECT_EQ(kq_field_getindexedkeyfield(f->getbaseclass(), 1), nullptr);
    kq_field_setindexedkeyfield(f->getbaseclass(), 1, bare);
    kq_field *made = f->getnamedkeyfield("b");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(f->getindexedkeyfield(1), made);
    // Two blocks more than at the earlier count: bare itself and the object made by the first
    // read. The second read returned the same object, so it added none.
    EXPECT_EQ(liveblocks(), withobjects + 2) << "the record and one object";

    // Another owner's sub-field is not an object.
    int token = 0;
    kq_tfield *held = kq_field_new();
    // The parent is now the address of an int. Returning it as a kq_field would make the caller
    // use that int as an object, so both getters must give null and leave the parent as it is.
    kq_field_setparentclass(held, &token, foreign);
    // Setting a key's sub-field does not release the one it held. The record of made drops out of
    // key 1 here but stays valid, and the test puts it back before the end.
    kq_field_setindexedkeyfield(f->getbaseclass(), 1, held);
    EXPECT_EQ(f->getindexedkeyfield(1), nullptr);
    EXPECT_EQ(f->getnamedkeyfield("b"), nullptr);
    EXPECT_EQ(kq_field_getparentclass(held), &token);
    EXPECT_EQ(f->getindexedkeyfield(9), nullptr);
    EXPECT_EQ(f->getnamedkeyfield("none"), nullptr);

    // The owner is taken off before the free, so foreign has nothing to be called for and
    // foreigncalls stays 0.
    kq_field_setparentclass(held, nullptr, nullptr);
    kq_field_free(held);
    // Key 1 was last given held, which has just been freed. It must hold another record before
    // f->free goes through its sub-fields, and putting made back also gets that one released.
    f->setindexedkeyfield(1, made);
    f->free(); // releases both sub-fields and their objects
    EXPECT_EQ(foreigncalls, 0);
}

// The same calls on a plain field and on an object give the same results
// and the same stored field.
TEST_F(kq_fieldhpp, a_table_of_methods_equals_the_plain_operations)
{
    EXPECT_EQ(kq_field::ginstall(), kq_field_ginstall()) << "outside an import: no answer";
    using plainstep = std::function<std::string(kq_tfield *)>;
    using methodstep = std::function<std::string(kq_field *)>;
    // Building a std::string from a null pointer is undefined, so null becomes the text (null). A
    // getter that answers null can then be compared like any other.
    auto text = [](const char *t) { return t != nullptr ? std::string(t) : std::string("(null)"); };
    auto num = [](long v) { return std::to_string(v); };
    // One operation in its two forms, each returning its results joined as text. The lambdas take
    // auto *f, so the same shape serves a record in plain and an object in method.
    struct step {
        const char *what;
        plainstep plain;
        methodstep method;
    };
    // The steps share one record and one object and run in this order. Later ones count on the
    // keys, names and values left by earlier ones, so a step cannot be moved or removed without
    // looking at those after it.
    const std::vector<step> steps = {
        {"insertkey",
         [&](auto *f) {
             std::string r = num(kq_field_insertkey(f, "size", "150", "int1limit(0,100)"));
             r += num(kq_field_insertkey(f, "list", "B", "list(a,b)"));
             r += num(kq_field_insertkey(f, "tint", "1,2,3,4", "color"));
             // Inserting at index 1 puts pos between size and list, so the order becomes size,
             // pos, list, tint. The indexed steps below rely on it, for instance when they read
             // the colour at index 3.
             r += num(kq_field_insertindexedkey(f, 1, "pos", "1,2", "int2"));
             // Index 9 lies past the four keys. The answer joins the text, so the record and the
             // object must refuse it with the same number.
             return r + num(kq_field_insertindexedkey(f, 9, "bad", "", ""));
         },
         [&](auto *f) {
             std::string r = num(f->insertkey("size", "150", "int1limit(0,100)"));
             r += num(f->insertkey("list", "B", "list(a,b)"));
             r += num(f->insertkey("tint", "1,2,3,4", "color"));
             r += num(f->insertindexedkey(1, "pos", "1,2", "int2"));
             return r + num(f->insertindexedkey(9, "bad", "", ""));
         }},
        {"indexed getters",
         [&](auto *f) {
             // The channels are weighted 1, 3, 5 and 7 so that a mix-up changes the sum. Colour
             // 1,2,3,4 gives 1 + 6 + 15 + 28 = 50; with the middle two swapped it would be 1 + 9 +
             // 10 + 28 = 48.
             int c[4];
             kq_field_getindexedkeycolor(f, 3, &c[0], &c[1], &c[2], &c[3]);
             return text(kq_field_getindexedkeyname(f, 1)) + text(kq_field_getindexedkeyvalue(f, 0)) +
                    text(kq_field_getindexedkeycontrol(f, 2)) + num(kq_field_getindexedkeyint(f, 1, 1)) +
                    num((long)(kq_field_getindexedkeyfloat(f, 1, 0) * 10)) + num(kq_field_getindexedkeyid(f, 0)) +
                    num(c[0] + c[1] * 3 + c[2] * 5 + c[3] * 7) + text(kq_field_getindexedkeyname(f, 9)) +
                    num(kq_field_getnbkey(f));
         },
         [&](auto *f) {
             int c[4];
             f->getindexedkeycolor(3, &c[0], &c[1], &c[2], &c[3]);
             return text(f->getindexedkeyname(1)) + text(f->getindexedkeyvalue(0)) + text(f->getindexedkeycontrol(2)) +
                    num(f->getindexedkeyint(1, 1)) + num((long)(f->getindexedkeyfloat(1, 0) * 10)) +
                    num(f->getindexedkeyid(0)) + num(c[0] + c[1] * 3 + c[2] * 5 + c[3] * 7) +
                    text(f->getindexedkeyname(9)) + num(f->getnbkey());
         }},
        {"indexed setters",
         [&](auto *f) {
             // Only the case of the name changes, so the named steps that follow still reach this
             // key as "size".
             kq_field_setindexedkeyname(f, 0, "Size");
             kq_field_setindexedkeyvalue(f, 2, "a");
             kq_field_setindexedkeycontrol(f, 0, "int1limit(0,50)");
             kq_field_setindexedkeyint(f, 1, -4);
             kq_field_setindexedkeyfloat(f, 3, 2.5f);
             kq_field_setindexedkeyid(f, 2, 77);
             // 300 and -5 lie outside the 0 to 255 of a colour channel. The setters return no
             // text, so it is the saved chunk that shows whether both forms treat such values
             // alike.
             kq_field_setindexedkeycolor(f, 3, 300, -5, 16, 255);
             kq_field_setindexedkeyint(f, 9, 1);
             return std::string();
         },
         [&](auto *f) {
             f->setindexedkeyname(0, "Size");
             f->setindexedkeyvalue(2, "a");
             f->setindexedkeycontrol(0, "int1limit(0,50)");
             f->setindexedkeyint(1, -4);
             f->setindexedkeyfloat(3, 2.5f);
             f->setindexedkeyid(2, 77);
             f->setindexedkeycolor(3, 300, -5, 16, 255);
             f->setindexedkeyint(9, 1);
             return std::string();
         }},
        {"named getters",
         [&](auto *f) {
             int c[4];
             kq_field_getnamedkeycolor(f, "TINT", &c[0], &c[1], &c[2], &c[3]);
             return num(kq_field_getkeyindex(f, "LIST")) + text(kq_field_getnamedkeyvalue(f, "size")) +
                    text(kq_field_getnamedkeycontrol(f, "pos")) + num(kq_field_getnamedkeyint(f, "pos", 0)) +
                    num((long)(kq_field_getnamedkeyfloat(f, "size", -1) * 10)) +
                    num(kq_field_getnamedkeyid(f, "list")) + num(c[0] + c[1] * 3 + c[2] * 5 + c[3] * 7) +
                    text(kq_field_getnamedkeyvalue(f, "none")) + num(kq_field_getkeyindex(f, "none"));
         },
         [&](auto *f) {
             int c[4];
             f->getnamedkeycolor("TINT", &c[0], &c[1], &c[2], &c[3]);
             return num(f->getkeyindex("LIST")) + text(f->getnamedkeyvalue("size")) +
                    text(f->getnamedkeycontrol("pos")) + num(f->getnamedkeyint("pos", 0)) +
                    num((long)(f->getnamedkeyfloat("size", -1) * 10)) + num(f->getnamedkeyid("list")) +
                    num(c[0] + c[1] * 3 + c[2] * 5 + c[3] * 7) + text(f->getnamedkeyvalue("none")) +
                    num(f->getkeyindex("none"));
         }},
        {"named setters",
         [&](auto *f) {
             // Three numbers go to a key declared with two, and the control that follows limits
             // both to 0 to 5, which 9 and 8 exceed. The wrapper must leave both cases to the same
             // rules.
             kq_field_setnamedkeyvalue(f, "pos", "9,8,7");
             kq_field_setnamedkeycontrol(f, "pos", "int2limit(0,5,0,5)");
             kq_field_setnamedkeyint(f, "size", 33);
             kq_field_setnamedkeyfloat(f, "tint", 1.5f);
             kq_field_setnamedkeyid(f, "tint", -1);
             kq_field_setnamedkeycolor(f, "tint", 1, 2, 3, 4);
             // From here on the key is called choice, the name by which the order step moves it.
             // The line after it writes to a name that no key has, which must leave both fields
             // equal.
             kq_field_setnamedkeyname(f, "list", "choice");
             kq_field_setnamedkeyvalue(f, "none", "x");
             return std::string();
         },
         [&](auto *f) {
             f->setnamedkeyvalue("pos", "9,8,7");
             f->setnamedkeycontrol("pos", "int2limit(0,5,0,5)");
             f->setnamedkeyint("size", 33);
             f->setnamedkeyfloat("tint", 1.5f);
             f->setnamedkeyid("tint", -1);
             f->setnamedkeycolor("tint", 1, 2, 3, 4);
             f->setnamedkeyname("list", "choice");
             f->setnamedkeyvalue("none", "x");
             return std::string();
         }},
        {"order",
         [&](auto *f) {
             kq_field_moveindexedkeyup(f, 2);
             kq_field_moveindexedkeydown(f, 0);
             // Position 99 is past the last key. Whatever place the plain function settles on, the
             // method has to reach the same one: the names at both ends are returned and the saved
             // chunk holds the full order.
             kq_field_moveindexedkeytopos(f, 0, 99);
             kq_field_movenamedkeyup(f, "tint");
             kq_field_movenamedkeydown(f, "choice");
             kq_field_movenamedkeytopos(f, "size", 0);
             kq_field_renamekey(f, 1, "renamed", "5", "bool");
             return text(kq_field_getindexedkeyname(f, 0)) + text(kq_field_getindexedkeyname(f, 3));
         },
         [&](auto *f) {
             f->moveindexedkeyup(2);
             f->moveindexedkeydown(0);
             f->moveindexedkeytopos(0, 99);
             f->movenamedkeyup("tint");
             f->movenamedkeydown("choice");
             f->movenamedkeytopos("size", 0);
             f->renamekey(1, "renamed", "5", "bool");
             return text(f->getindexedkeyname(0)) + text(f->getindexedkeyname(3));
         }},
        {"declare and read",
         [&](auto *f) {
             char out[512];
             kq_field_startheader(f);
             kq_field_forcegetnamedkeyvalue(f, "size", -1, "3", "int1limit(0,5)", out);
             std::string r = out;
             r += num(kq_field_forcegetnamedkeyint(f, "new", 1, "4,6", "int2"));
             r += num((long)(kq_field_forcegetnamedkeyfloat(f, "f", -1, "0.5", "float1") * 100));
             kq_field_insertheader(f);
             kq_field_forcegetkeyvalue(f, "tool", -1, "a.zov", "string", out);
             // The same key is asked for twice on purpose. The number of keys returned next shows
             // whether the second call reused the key or added another, and both forms must agree.
             kq_field_forcegetkeyvalue(f, "tool", -1, "a.zov", "string", out);
             return r + out + num(kq_field_getnbkey(f));
         },
         [&](auto *f) {
             char out[512];
             f->startheader();
             f->forcegetnamedkeyvalue("size", -1, "3", "int1limit(0,5)", out);
             std::string r = out;
             r += num(f->forcegetnamedkeyint("new", 1, "4,6", "int2"));
             r += num((long)(f->forcegetnamedkeyfloat("f", -1, "0.5", "float1") * 100));
             f->insertheader();
             f->forcegetkeyvalue("tool", -1, "a.zov", "string", out);
             f->forcegetkeyvalue("tool", -1, "a.zov", "string", out);
             return r + out + num(f->getnbkey());
         }},
        {"normalisation",
         [&](auto *f) {
             // The text is copied straight into the record, past the setters, so that a value
             // breaking its control is really there when kq_field_controlkey runs. Keys 1 and 2
             // are left to kq_field_controlallkey.
             std::strcpy(f->key[0].value, "999");
             kq_field_controlkey(f, 0);
             std::strcpy(f->key[1].value, "-1");
             std::strcpy(f->key[2].value, "7");
             kq_field_controlallkey(f);
             return std::string();
         },
         [&](auto *f) {
             // The class has no method for such a raw write, so the step goes through the record,
             // and only the control calls use the object.
             std::strcpy(f->getbaseclass()->key[0].value, "999");
             f->controlkey(0);
             std::strcpy(f->getbaseclass()->key[1].value, "-1");
             std::strcpy(f->getbaseclass()->key[2].value, "7");
             f->controlallkey();
             return std::string();
         }},
        {"text form",
         [&](auto *f) {
             kq_twbtexteditor *doc = kq_field_exporttotexteditor(f);
             std::string r = num(kq_winbox_texteditorgetnbline(doc)) + "," + num(kq_winbox_texteditorgetcrc(doc));
             // The exported text still holds the key deleted here, so the import has something to
             // bring back. The document belongs to the caller and is freed at the end of the step.
             kq_field_deletekey(f, 0);
             r += num(kq_field_importfromtexteditor(f, doc));
             r += num(kq_field_getnbkey(f));
             kq_winbox_texteditorfree(doc);
             return r;
         },
         [&](auto *f) {
             kq_twbtexteditor *doc = f->exporttotexteditor();
             std::string r = num(kq_winbox_texteditorgetnbline(doc)) + "," + num(kq_winbox_texteditorgetcrc(doc));
             f->deletekey(0);
             r += num(f->importfromtexteditor(doc));
             r += num(f->getnbkey());
             kq_winbox_texteditorfree(doc);
             return r;
         }},
        {"documents",
         [&](auto *f) {
             // This document is not freed here, since the field takes it over. It goes with the
             // field's contents, which the block count in TearDown confirms.
             kq_twbtexteditor *doc = kq_winbox_texteditornew();
             std::string r = num(kq_field_settexteditor(f, doc) == doc);
             r += num(kq_field_gettexteditor(f) == doc);
             kq_field_setname(f, "named");
             return r + kq_field_getname(f);
         },
         [&](auto *f) {
             kq_twbtexteditor *doc = kq_winbox_texteditornew();
             std::string r = num(f->settexteditor(doc) == doc);
             r += num(f->gettexteditor() == doc);
             f->setname("named");
             return r + f->getname();
         }},
        {"refs",
         [&](auto *f) {
             // The free in this step only takes back the reference added here. The field is
             // therefore still alive for the size call, in whichever order the two calls of the
             // sum are evaluated.
             kq_field_addref(f);
             std::string r = num(kq_field_getref(f));
             return r + num(kq_field_free(f)) + num(kq_field_windowcalculatesizey(f));
         },
         [&](auto *f) {
             f->addref();
             std::string r = num(f->getref());
             return r + num(f->free()) + num(f->windowcalculatesizey());
         }},
    };

    kq_tfield *plain = kq_field_new();
    kq_field *object = kq_field::newfield();
    for (const auto &s : steps) {
        EXPECT_EQ(s.method(object), s.plain(plain)) << s.what;
        // Many steps return an empty text, so comparing the results alone would prove nothing for
        // them. The saved chunk is compared after every step, which also names the first step
        // where the two fields part.
        EXPECT_EQ(stored(object->getbaseclass(), "o.fld"), stored(plain, "p.fld")) << s.what;
    }
    int ho = open("o.fld", 0);
    int hp = open("p.fld", 0);
    EXPECT_EQ(object->savechunck(ho), kq_field_savechunck(plain, hp));
    kq_file_close(ho);
    kq_file_close(hp);
    EXPECT_EQ(readall("o.fld"), readall("p.fld"));
    kq_field_deleteall(plain);
    object->deleteall();
    EXPECT_EQ(object->getnbkey(), 0);
    // deleteall drops the attached document as well as the keys, so the getter is back to null.
    EXPECT_EQ(object->gettexteditor(), nullptr);
    // No extra reference is left, so this free gives -1 and releases the field; a free that only
    // lowers the count gives 0 or more.
    EXPECT_EQ(kq_field_free(plain), -1);
    EXPECT_EQ(object->free(), -1);
}

// The editor window's buffer crosses as a container object.
class kq_fieldhppwindow : public kq_winboxtest {};

TEST_F(kq_fieldhppwindow, the_edit_buffer_is_a_container_object_the_caller_frees)
{
    kq_tbitmap *b = kq_winbox_windowcreatebitmap("Pane", kq_field_windowsizex, 200, nullptr, 0, 0, 0);
    kq_twbwindow *w = kq_winbox_windowcreate("Pane", b, nullptr, kq_wbwindow_flagnone, 0, 0);
    ASSERT_NE(w, nullptr);
    kq_field *f = kq_field::newfield();
    f->insertkey("on", "1", "bool");
    f->insertkey("n", "5", "int1limit(0,9)");
    // Without a window there is nothing to build for, and the answer is null instead of an empty
    // buffer.
    EXPECT_EQ(f->windowcreate(nullptr, 4), nullptr);
    kq_xarray *buffer = f->windowcreate(w, 4);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(kq_xarray_getparentclass(buffer->getbaseclass()), buffer);
    // The buffer has one cell per key, here on and n. This link between cells and keys is what
    // windowcheckvalidity depends on.
    EXPECT_EQ(buffer->getnbcell(), 2);
    EXPECT_EQ(buffer->getsize(), kq_field_windowcellsize);
    EXPECT_EQ(f->windowcheckvalidity(buffer), 1);
    EXPECT_EQ(f->windowcheckvalidity(nullptr), 0);
    EXPECT_EQ(f->windowmanage(w, buffer), kq_field_windowmanage(f->getbaseclass(), w, buffer->getbaseclass()));
    EXPECT_EQ(f->windowmanage(w, nullptr), kq_field_windowmanage(f->getbaseclass(), w, nullptr));
    EXPECT_EQ(f->windowcalculatesizey(), 10 + 14);
    f->insertkey("late", "", "string");
    // The field now has three keys and the buffer still two cells, so it no longer fits. After
    // keys are added, a caller has to free the old buffer and ask for a new one.
    EXPECT_EQ(f->windowcheckvalidity(buffer), 0);
    // The buffer is the caller's and is freed separately from the field. Its free gives 0, unlike
    // the -1 of a field that is released.
    EXPECT_EQ(buffer->free(), 0);
    EXPECT_EQ(f->free(), -1);
    kq_winbox_windowkill(w);
    kq_scratchbuffer_purge();
}

} // namespace
