/*
 * Checks the C++ classes laid over the toolkit's plain records. An object is reached from its
 * record by getparentclass, which gives the same object on a later call, and it is released
 * through the parent callback when the record goes. Several tests replace that callback by one
 * that notes the address in released and then deletes the object, so a release can be counted as
 * well as seen. Other tests hold a method against the plain operation of the same name, by screen
 * checksum or by returned value.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "kq_bitmap.h"
#include "kq_bitmap.hpp"
#include "kq_field.h"
#include "kq_field.hpp"
#include "kq_scratchbuffer.h"
#include "kq_testfixtures.h"
#include "kq_testwinbox.h"
#include "kq_winbox.hpp"

namespace {

// Objects the parent callbacks released, by address.
std::vector<void *> released;

// Notes the address and then does the deletion itself, since it takes the place of the callback
// that would have done it. Comparing released with a list of one address proves both which object
// went and that it went once.
void countbitmap(void *object)
{
    released.push_back(object);
    kq_bitmap::deleteclass(object);
}

void countfield(void *object)
{
    released.push_back(object);
    kq_field::deleteclass(object);
}

// Keeps one displayed window for the tests and a baseline of live blocks that excludes it.
// TearDown therefore has to kill the window before the base class finishes.
class kq_winboxhpp : public kq_winboxtest {
protected:
    void SetUp() override
    {
        kq_winboxtest::SetUp();
        // The list is global and outlives a test, so addresses from the test before would still be
        // in it.
        released.clear();
        // The skins unpacked at a first display stay with the toolkit.
        for (int k = 0; k < 2; k++) {
            // Round 0 makes and displays a window just to have the skins unpacked. Round 1 kills
            // it, counts the blocks with the skins included, and then makes the window the tests
            // use, which is therefore not part of blocks.
            if (k == 1) {
                kq_winbox_windowkill(w);
                kq_scratchbuffer_purge();
                blocks = liveblocks();
            }
            kq_tbitmap *b = kq_winbox_windowcreatebitmap("Object", 60, 30, nullptr, kq_winbox_getcolor1(),
                                                         kq_winbox_getcolor2(), kq_winbox_getcolor3());
            w = kq_winbox_windowcreate("Object", b, nullptr, kq_wbwindow_flagnone, 40, 30);
            ASSERT_NE(w, nullptr);
            kq_winbox_windowdisplay(w);
        }
    }
    void TearDown() override
    {
        // Objects made on the window's bitmap go with it.
        kq_winbox_windowkill(w);
        kq_winboxtest::TearDown();
    }
    kq_twbwindow *w = nullptr;
};

TEST_F(kq_winboxhpp, the_four_blits_draw_nothing_for_a_null_object_and_the_record_otherwise)
{
    kq_tbitmap *record = kq_bitmap_create("Blit", 8, 8, 32);
    // The object refers to this very record and holds no copy, so a blit through object and a
    // plain call on record have the same pixels to draw.
    kq_bitmap *object = kq_bitmap::getparentclass(record);
    using blit = std::function<void(kq_bitmap *)>;
    // The object is left as a parameter, so that one loop can run the same blit with null and with
    // a real object.
    const blit blits[] = {
        [&](kq_bitmap *o) { kq_winbox::windowdrawbitmap(w, 2, 3, o, 0, 255, 255, 255, 255); },
        [&](kq_bitmap *o) { kq_winbox::windowdrawbitmapblock(w, 2, 3, 0, 0, 8, 8, o, 0, 255, 255, 255, 255); },
        [&](kq_bitmap *o) { kq_winbox::windowdrawbitmapzoom(w, 2, 3, 16, 16, 0, 0, 8, 8, o, 0, 255, 255, 255, 255); },
        [&](kq_bitmap *o) {
            kq_winbox::windowdrawbitmaprotozoom(w, 2, 3, 16, 16, 0, 0, 8, 8, 0, o, 0, 255, 255, 255, 255);
        },
    };
    // The parameter is ignored; it gives both tables one type and lets index i pick matching
    // calls.
    const blit plain[] = {
        [&](kq_bitmap *) { kq_winbox_windowdrawbitmap(w, 2, 3, record, 0, 255, 255, 255, 255); },
        [&](kq_bitmap *) { kq_winbox_windowdrawbitmapblock(w, 2, 3, 0, 0, 8, 8, record, 0, 255, 255, 255, 255); },
        [&](kq_bitmap *) {
            kq_winbox_windowdrawbitmapzoom(w, 2, 3, 16, 16, 0, 0, 8, 8, record, 0, 255, 255, 255, 255);
        },
        [&](kq_bitmap *) {
            kq_winbox_windowdrawbitmaprotozoom(w, 2, 3, 16, 16, 0, 0, 8, 8, 0, record, 0, 255, 255, 255, 255);
        },
    };
    for (size_t i = 0; i < 4; i++) {
        // Displaying puts the window back without the bitmap. Without the second display below,
        // the plain blit would land on top of the object's drawing and the equal checksums would
        // prove nothing.
        kq_winbox_windowdisplay(w);
        const uint32_t shown = screencrc();
        blits[i](nullptr);
        EXPECT_EQ(screencrc(), shown) << i;
        blits[i](object);
        const uint32_t drawn = screencrc();
        EXPECT_NE(drawn, shown) << i << ": the object drawn";
        kq_winbox_windowdisplay(w);
        plain[i](nullptr);
        EXPECT_EQ(drawn, screencrc()) << i << ": the object's record drawn";
    }
    // The object goes along with its record and has no free of its own.
    kq_bitmap_free(record);
}

TEST_F(kq_winboxhpp, createicon_is_null_while_the_toolkit_is_not_installed_and_new_otherwise)
{
    kq_tbitmap *logo = ptr_twinbox.logo;
    // createicon takes a null logo as the sign that nothing is installed. The check that follows
    // is an EXPECT, which does not leave the function, so the logo is put back even when the check
    // fails.
    ptr_twinbox.logo = nullptr;
    EXPECT_EQ(kq_winbox::createicon(0), nullptr);
    ptr_twinbox.logo = logo;
    kq_bitmap *icon = kq_winbox::createicon(0);
    ASSERT_NE(icon, nullptr);
    kq_tbitmap *record = icon->getbaseclass();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(kq_bitmap_getparentclass(record), icon);
    // The same object is set again with a different callback, so that freeing the record is noted
    // in released.
    kq_bitmap_setparentclass(record, icon, countbitmap);
    kq_bitmap_free(record);
    EXPECT_EQ(released, std::vector<void *>{icon});
}

TEST_F(kq_winboxhpp, windowgetbitmap_gives_the_client_bitmap_one_object)
{
    kq_bitmap *a = kq_winbox::windowgetbitmap(w);
    kq_bitmap *b = kq_winbox::windowgetbitmap(w);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->getbaseclass(), kq_winbox_windowgetbitmap(w));
    EXPECT_EQ(kq_winbox::windowgetbitmap(nullptr), nullptr);
    // Released with the window's bitmap.
    kq_tbitmap *record = a->getbaseclass();
    kq_bitmap_setparentclass(record, a, countbitmap);
    kq_winbox_windowkill(w);
    // The window is already gone; the null keeps TearDown from killing the same one a second time.
    w = nullptr;
    EXPECT_EQ(released, std::vector<void *>{a});
}

TEST_F(kq_winboxhpp, windowcreatebitmap_wraps_its_new_record_and_dies_with_it)
{
    kq_bitmap *b = kq_winbox::windowcreatebitmap("Made", 10, 10, nullptr, 0, 0, 0);
    ASSERT_NE(b, nullptr);
    kq_tbitmap *record = b->getbaseclass();
    EXPECT_EQ(kq_bitmap_getparentclass(record), b);
    // A second record from the plain operation gives the expected size, so the test need not
    // assume that the arguments are the bitmap's size in pixels. Its release is not counted, as it
    // never gets the counting callback.
    kq_tbitmap *same = kq_winbox_windowcreatebitmap("Made", 10, 10, nullptr, 0, 0, 0);
    EXPECT_EQ(kq_bitmap_getsizex(record), kq_bitmap_getsizex(same));
    EXPECT_EQ(kq_bitmap_getsizey(record), kq_bitmap_getsizey(same));
    kq_bitmap_free(same);
    kq_bitmap_setparentclass(record, b, countbitmap);
    kq_bitmap_free(record);
    EXPECT_EQ(released, std::vector<void *>{b});
}

TEST_F(kq_winboxhpp, a_bitmap_record_has_one_object_released_once_with_it)
{
    kq_tbitmap *record = kq_bitmap_create("Once", 4, 4, 32);
    kq_bitmap *a = kq_bitmap::getparentclass(record);
    kq_bitmap *b = kq_bitmap::getparentclass(record);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->getbaseclass(), record);
    EXPECT_EQ(kq_bitmap::getparentclass(nullptr), nullptr);
    kq_bitmap_setparentclass(record, a, countbitmap);
    kq_bitmap_free(record);
    EXPECT_EQ(released, std::vector<void *>{a});
}

TEST_F(kq_winboxhpp, a_field_record_keeps_its_object_and_releases_it_once)
{
    kq_tfield *record = kq_field_new();
    EXPECT_EQ(kq_field::getparentclass(nullptr), nullptr);
    kq_field *a = kq_field::getparentclass(record);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(kq_field::getparentclass(record), a);
    EXPECT_EQ(a->getbaseclass(), record);
    EXPECT_EQ(kq_field_getparentclass(record), a);
    // The count is 1 with two holders, so two frees are needed: the first lowers it to 0 and the
    // second releases the object.
    a->addref();
    EXPECT_EQ(a->getref(), 1);
    EXPECT_EQ(a->setparentclass(a, countfield), record);
    a->free();
    EXPECT_TRUE(released.empty()) << "one holder left";
    a->free();
    EXPECT_EQ(released, std::vector<void *>{a});
}

TEST_F(kq_winboxhpp, the_field_editor_gives_the_edited_records_own_object)
{
    // Not installed: the field comes back unchanged, without a dialog.
    kq_tbitmap *logo = ptr_twinbox.logo;
    ptr_twinbox.logo = nullptr;
    kq_tfield *record = kq_field_new();
    kq_field *a = kq_field::getparentclass(record);
    EXPECT_EQ(kq_winbox::field(a, "Field", nullptr, -1, -1), a);
    EXPECT_EQ(kq_winbox::field(nullptr, "Field", nullptr, -1, -1), nullptr);
    ptr_twinbox.logo = logo;
    kq_field_free(record);
}

// Forwarding: each method gives what its operation gives.
TEST_F(kq_winboxhpp, a_table_of_methods_equals_the_plain_operations)
{
    // Static because the checkbox is given its address and lives until TearDown kills the window,
    // after this function has returned.
    static int value = 0;
    kq_twbtexteditor *doc = kq_winbox_texteditornew();
    // Both lines go in with -1, -1 and end up in the order of the calls, so index 1 below is the
    // line second with colour 2.
    kq_winbox_texteditorinsertline(doc, "first", 1, -1, -1);
    kq_winbox_texteditorinsertline(doc, "second", 2, -1, -1);
    kq_winbox_windowcreatecheckboxressource(w, "Check", "Check", 4, 4, 0, 1, &value, 0);
    // Both columns are evaluated while the array is built, so the document, the checkbox and the
    // window must be ready before this point; the loop afterwards just compares numbers.
    struct {
        const char *what;
        int method, plain;
    } const cases[] = {
        {"getcolor0", kq_winbox::getcolor0(), kq_winbox_getcolor0()},
        {"getcolor1", kq_winbox::getcolor1(), kq_winbox_getcolor1()},
        {"getcolor2", kq_winbox::getcolor2(), kq_winbox_getcolor2()},
        {"getcolor3", kq_winbox::getcolor3(), kq_winbox_getcolor3()},
        {"getcolor4", kq_winbox::getcolor4(), kq_winbox_getcolor4()},
        {"getfontsizex", kq_winbox::getfontsizex(1), kq_winbox_getfontsizex(1)},
        {"getfontsizey", kq_winbox::getfontsizey(2), kq_winbox_getfontsizey(2)},
        {"getfonttype", kq_winbox::getfonttype(2), kq_winbox_getfonttype(2)},
        {"getfontcellsize", kq_winbox::getfontcellsize(2, 'W'), kq_winbox_getfontcellsize(2, 'W')},
        {"getfonttextsize", kq_winbox::getfonttextsize(2, "Wide"), kq_winbox_getfonttextsize(2, "Wide")},
        {"getnamedfont", kq_winbox::getnamedfont(kq_winbox_getfontname(1)),
         kq_winbox_getnamedfont(kq_winbox_getfontname(1))},
        {"getconsolnbline", kq_winbox::getconsolnbline(), kq_winbox_getconsolnbline()},
        {"windowgetposx", kq_winbox::windowgetposx(w), kq_winbox_windowgetposx(w)},
        {"windowgetposy", kq_winbox::windowgetposy(w), kq_winbox_windowgetposy(w)},
        {"windowgetsizex", kq_winbox::windowgetsizex(w), kq_winbox_windowgetsizex(w)},
        {"windowgetsizey", kq_winbox::windowgetsizey(w), kq_winbox_windowgetsizey(w)},
        {"windowgetheadsizey", kq_winbox::windowgetheadsizey(w), kq_winbox_windowgetheadsizey(w)},
        {"windowgetposxressource", kq_winbox::windowgetposxressource(w, "Check"),
         kq_winbox_windowgetposxressource(w, "Check")},
        {"windowgetsizeyressource", kq_winbox::windowgetsizeyressource(w, "Check"),
         kq_winbox_windowgetsizeyressource(w, "Check")},
        {"texteditorgetnbline", kq_winbox::texteditorgetnbline(doc), 2},
        {"texteditorgetcrc", kq_winbox::texteditorgetcrc(doc), kq_winbox_texteditorgetcrc(doc)},
        {"texteditorcmp", kq_winbox::texteditorcmp(doc, doc), kq_winbox_texteditorcmp(doc, doc)},
        {"getsyntaxcolorfont", kq_winbox::getsyntaxcolorfont("a \"b", 3), kq_winbox_getsyntaxcolorfont("a \"b", 3)},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.method, c.plain) << c.what;
    // Compared apart from the table, whose columns hold ints and would compare nothing but
    // numbers.
    EXPECT_STREQ(kq_winbox::getfontname(1), kq_winbox_getfontname(1));
    char *text = nullptr;
    int colour = 0, picture = 0;
    kq_winbox::texteditorgetline(doc, &text, &colour, &picture, 1);
    EXPECT_STREQ(text, "second");
    EXPECT_EQ(colour, 2);
    // The copy is a document of its own: it compares equal, which is the answer 0, and has to be
    // freed separately from doc.
    kq_twbtexteditor *copy = kq_winbox::texteditorcopy(doc);
    EXPECT_EQ(kq_winbox_texteditorcmp(copy, doc), 0);
    kq_winbox::texteditorfree(copy);
    kq_winbox::texteditorfree(doc);
}

} // namespace
