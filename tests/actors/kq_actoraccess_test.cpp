/*
 * Checks the calls that read and write one actor: its model binding, custom matrix, positions,
 * angles and flags, and what they do with a null actor. The first fixture builds a level record by
 * hand and binds the actor to its first model. A second one adds console capture and makes that
 * level the installed one, so that kq_actor_install can meet a model index outside the table. The
 * last goes through a real save, one changed byte and a load, then runs frames. Both of these
 * count warnings on the captured console, so it is cleared between steps.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kq_actor.h"
#include "kq_base.h"
#include "kq_consolprint.h"
#include "kq_field.h"
#include "kq_model.h"
#include "kq_skin.h"
#include "kq_sys.h"
#include "kq_testlevelframe.h"
#include "kq_testzovclass.h"
#include "kq_testconsole.h"

namespace {

// Compared as a whole line with the captured console, so a change in the wording of the warning
// fails both tests that look for it.
constexpr char badmodel[] = "kq_actor_install() warning: invalid model index.";

// Counts whole lines equal to the given one; a line that merely contains the text does not count.
int count(const std::vector<std::string> &lines, const std::string &line)
{
    int n = 0;
    for (const std::string &l : lines)
        n += l == line ? 1 : 0;
    return n;
}

// A level record of three models, "door", "walker" and "Walker" (only the
// first walker has a skin), and one actor bound to the door.
class kq_actoraccesstest : public ::testing::Test {
protected:
    // The table and its count are filled before the actor is bound, because binding looks the
    // index up in the level. The level borrows the fixture's own array, so nothing in it is freed
    // through the level.
    void SetUp() override
    {
        const char *names[3] = {"door", "walker", "Walker"};
        for (int i = 0; i < 3; i++) {
            models[i] = kq_model_new();
            kq_model_setname(models[i], names[i]);
        }
        // Index 1 alone gets a skin, so a test can tell a bound model with a skin from a bound one
        // without: getskin gives a pointer for index 1 and null for index 2.
        models[1]->skin = kq_skin_new();
        level.nbmodel = 3;
        level.model = models;
        actor = kq_actor_new();
        kq_actor_setmodelindex(&level, actor, 0);
    }
    void TearDown() override
    {
        // Deleting the matrix needs a live actor, so it comes first. The models go last because
        // the actor still points at one of them.
        kq_actor_deletecustommatrix(actor);
        kq_actor_free(actor);
        for (kq_tmodel *m : models)
            kq_model_free(m, nullptr);
    }
    kq_tmodel *models[3] = {};
    kq_tbase level = {};
    kq_tactor *actor = nullptr;
};

TEST_F(kq_actoraccesstest, setnamedmodel_binds_the_first_model_of_the_name_in_any_case)
{
    struct row {
        const char *name;
        int index; // bound afterwards
    };
    // Both "WALKER" and "Walker" give 1, although index 2 is spelled exactly "Walker": the first
    // match in table order wins over a better match in case. "walker " and "doorx" show that the
    // whole name has to match, not just its beginning.
    const row rows[] = {{"WALKER", 1}, {"Walker", 1}, {"door", 0}, {"unknown", 0}, {"", 0}, {"walker ", 0},
                        {"doorx", 0}};
    for (const row &r : rows) {
        // Back to the door before each row, so a name that matches nothing reads as index 0.
        kq_actor_setmodelindex(&level, actor, 0);
        kq_actor_setnamedmodel(&level, actor, r.name);
        EXPECT_EQ(kq_actor_getmodelindex(actor), r.index) << r.name;
        EXPECT_EQ(kq_actor_getmodel(actor), models[r.index]) << r.name;
    }
    // Leaves the actor on index 1, which differs from the door's 0. The failed calls below would
    // show up if one of them rebound the actor or reset it.
    kq_actor_setnamedmodel(&level, actor, "walker");
    EXPECT_STREQ(kq_actor_getmodelname(&level, actor), "walker");
    EXPECT_EQ(kq_actor_getskin(actor), models[1]->skin);
    kq_actor_setnamedmodel(&level, actor, "nothing");
    EXPECT_EQ(kq_actor_getmodel(actor), models[1]) << "an unknown name keeps the old model";
    // A null name, a null level and a null actor are tried in turn, and the one check after them
    // covers the three calls: the index is still 1.
    kq_actor_setnamedmodel(&level, actor, nullptr);
    kq_actor_setnamedmodel(nullptr, actor, "door");
    kq_actor_setnamedmodel(&level, nullptr, "door");
    EXPECT_EQ(kq_actor_getmodelindex(actor), 1);
    // A table with a hole: the names behind it are still found.
    kq_tmodel *door = models[0];
    // The search has to step over a null entry, neither reading its name nor ending there.
    models[0] = nullptr;
    kq_actor_setnamedmodel(&level, actor, "Walker");
    EXPECT_EQ(kq_actor_getmodelindex(actor), 1);
    // Put back so that TearDown frees the door; with the hole left in the array the model would be
    // lost.
    models[0] = door;
}

TEST_F(kq_actoraccesstest, setmodelindex_keeps_the_actor_for_an_index_past_the_table)
{
    // 3 equals the number of models and is the first index past the table, 4 lies further out, -1
    // is below it and 0x7fffffff is the largest int.
    for (int bad : {3, 4, -1, 0x7fffffff}) {
        // A good index first, so that each bad one has a binding to leave alone.
        kq_actor_setmodelindex(&level, actor, 2);
        kq_actor_setmodelindex(&level, actor, bad);
        EXPECT_EQ(kq_actor_getmodelindex(actor), 2) << bad;
        EXPECT_EQ(kq_actor_getmodel(actor), models[2]) << bad;
        EXPECT_STREQ(kq_actor_getmodelname(&level, actor), "Walker");
        // Null here comes from the model, which is bound but has no skin.
        EXPECT_EQ(kq_actor_getskin(actor), nullptr);
    }
}

TEST_F(kq_actoraccesstest, one_custom_matrix_an_identity_until_deleted)
{
    EXPECT_EQ(kq_actor_getcustommatrix(actor), nullptr);
    kq_tmatrix *m = kq_actor_insertcustommatrix(actor);
    ASSERT_NE(m, nullptr);
    // Nine cells with ones at 0, 4 and 8, the diagonal of a 3 by 3 matrix.
    EXPECT_EQ(std::vector<float>(m->cell, m->cell + 9), std::vector<float>({1, 0, 0, 0, 1, 0, 0, 0, 1}));
    // Marks a cell that is 0 in an identity. A second insert that reset the matrix, or made
    // another, would lose the 5.
    m->cell[1] = 5.0f;
    EXPECT_EQ(kq_actor_insertcustommatrix(actor), m) << "the existing one, as it is";
    EXPECT_EQ(m->cell[1], 5.0f);
    EXPECT_EQ(kq_actor_getcustommatrix(actor), m);
    // Deleting answers nonzero when there was a matrix and 0 when there was none, as the second
    // call shows.
    EXPECT_NE(kq_actor_deletecustommatrix(actor), 0);
    EXPECT_EQ(kq_actor_getcustommatrix(actor), nullptr);
    EXPECT_EQ(kq_actor_deletecustommatrix(actor), 0);
    // After a delete the insert starts over from the identity, so the 5 written above must not
    // come back. TearDown deletes this matrix.
    kq_tmatrix *fresh = kq_actor_insertcustommatrix(actor);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(std::vector<float>(fresh->cell, fresh->cell + 9), std::vector<float>({1, 0, 0, 0, 1, 0, 0, 0, 1}));
}

TEST_F(kq_actoraccesstest, positions_and_angles_follow_their_first_ones_and_add_without_wrapping)
{
    // The collision position and the collided flag are set beforehand to values that moving the
    // actor would not produce, so that setpos and move can be seen to leave both alone.
    kq_actor_setcolpos(actor, 9.0f, 9.0f, 9.0f);
    actor->flags = kq_actor_flagcollided;
    kq_actor_setfirstpos(actor, 1.0f, 2.0f, 3.0f);
    kq_actor_setpos(actor, 4.0f, 5.0f, 6.0f);
    // Move adds to the current position: 4 + 0.5, 5 - 1 and 6 + 2 give 4.5, 4 and 8. The first
    // position stays at 1, 2, 3.
    kq_actor_move(actor, 0.5f, -1.0f, 2.0f);
    float x, y, z;
    kq_actor_getpos(actor, &x, &y, &z);
    EXPECT_EQ(std::vector<float>({x, y, z}), std::vector<float>({4.5f, 4.0f, 8.0f}));
    kq_actor_getcolpos(actor, &x, &y, &z);
    EXPECT_EQ(std::vector<float>({x, y, z}), std::vector<float>({9.0f, 9.0f, 9.0f})) << "no collision run";
    EXPECT_EQ(actor->flags, kq_actor_flagcollided);
    kq_actor_getfirstpos(actor, &x, &y, &z);
    EXPECT_EQ(std::vector<float>({x, y, z}), std::vector<float>({1.0f, 2.0f, 3.0f}));

    // No setang follows, so the sums below also prove that setting the first angles sets the
    // current ones.
    kq_actor_setfirstang(actor, 8000, 0, -10);
    // The sums are 8000 + 500 = 8500, 0 - 8192 = -8192 and -10 - 8190 = -8200. A full turn is 8192
    // units, yet none of the three is brought back into one turn.
    kq_actor_addang(actor, 500, -8192, -8190);
    int i, j, k;
    kq_actor_getang(actor, &i, &j, &k);
    EXPECT_EQ(std::vector<int>({i, j, k}), std::vector<int>({8500, -8192, -8200}));
    kq_actor_getfirstang(actor, &i, &j, &k);
    EXPECT_EQ(std::vector<int>({i, j, k}), std::vector<int>({8000, 0, -10}));
    // The head has its own three angles, apart from the body's.
    kq_actor_setheadang(actor, 1, 2, 3);
    kq_actor_getheadang(actor, &i, &j, &k);
    EXPECT_EQ(std::vector<int>({i, j, k}), std::vector<int>({1, 2, 3}));
}

TEST_F(kq_actoraccesstest, isanimpaused_answers_the_bit_and_never_changes_it)
{
    kq_actor_pauseanim(actor);
    // Taken while the pause bit is set. Asking twice and comparing the whole word catches a query
    // that toggles or clears the bit as it reads it.
    const uint32_t flags = actor->flags;
    EXPECT_EQ(kq_actor_isanimpaused(actor), 1);
    EXPECT_EQ(kq_actor_isanimpaused(actor), 1);
    EXPECT_EQ(actor->flags, flags);
    kq_actor_resumeanim(actor);
    EXPECT_EQ(kq_actor_isanimpaused(actor), 0);
    EXPECT_EQ(kq_actor_isanimpaused(actor), 0);
    // Resuming clears the pause bit and leaves the other flags as they were.
    EXPECT_EQ(actor->flags, flags & ~kq_actor_flagpauseanim);
}

// Every accessor given a null actor: getters answer 0 or null, the triple
// getters write zeros (colpos and the cylinder nothing), setters do nothing.
TEST_F(kq_actoraccesstest, a_null_actor_answers_zero_or_null_in_every_row)
{
    using getint = int (*)(kq_tactor *);
    // Deletecustommatrix and resetpos act on the actor rather than read it, but they share the
    // signature and also answer 0 when there is nothing to act on.
    for (getint get : {getint(kq_actor_getref), kq_actor_getmodelindex, kq_actor_getcurrentsector,
                       kq_actor_getrendersequence, kq_actor_getcolcylinderid, kq_actor_getsoundstate,
                       kq_actor_getdisplaystate, kq_actor_isblendanim, kq_actor_iscollision2d,
                       kq_actor_iscollision3d, kq_actor_iscollisionactor, kq_actor_isshadowenabled,
                       kq_actor_getlastcollision, kq_actor_isvisible, kq_actor_isanimpaused,
                       kq_actor_getnbmessage, kq_actor_deletecustommatrix, kq_actor_resetpos})
        EXPECT_EQ(get(nullptr), 0);
    using getfloat = float (*)(kq_tactor *);
    for (getfloat get : {kq_actor_getloddistance, kq_actor_getcameradistance})
        EXPECT_EQ(get(nullptr), 0.0f);
    EXPECT_EQ(kq_actor_getname(nullptr), nullptr);
    EXPECT_EQ(kq_actor_getclassname(nullptr), nullptr);
    EXPECT_EQ(kq_actor_getfield(nullptr), nullptr);
    EXPECT_EQ(kq_actor_getuserpointer(nullptr), nullptr);
    EXPECT_EQ(kq_actor_getclass(nullptr), nullptr);
    EXPECT_EQ(kq_actor_getphysic(nullptr), nullptr);
    EXPECT_EQ(kq_actor_getptrautomat(nullptr), nullptr);
    EXPECT_EQ(kq_actor_getmodel(nullptr), nullptr);
    EXPECT_EQ(kq_actor_getskin(nullptr), nullptr);
    // A good level is passed, so the null answer can come only from the missing actor.
    EXPECT_EQ(kq_actor_getmodelname(&level, nullptr), nullptr);
    EXPECT_EQ(kq_actor_getcustommatrix(nullptr), nullptr);
    EXPECT_EQ(kq_actor_insertcustommatrix(nullptr), nullptr);
    EXPECT_EQ(kq_actor_getparentclass(nullptr), nullptr);
    EXPECT_EQ(kq_actor_setparentclass(nullptr, &level, nullptr), nullptr);

    using getf3 = void (*)(kq_tactor *, float *, float *, float *);
    for (getf3 get : {getf3(kq_actor_getfirstpos), kq_actor_getpos, kq_actor_getcolnorm, kq_actor_getcol3dnorm}) {
        // Preset to 5 so that a getter which returned without writing would be noticed; the caller
        // gets zeros, not its old values.
        float v[3] = {5, 5, 5};
        get(nullptr, &v[0], &v[1], &v[2]);
        EXPECT_EQ(std::vector<float>(v, v + 3), std::vector<float>({0, 0, 0}));
    }
    using geti3 = void (*)(kq_tactor *, int *, int *, int *);
    for (geti3 get : {geti3(kq_actor_getfirstang), kq_actor_getang, kq_actor_getheadang}) {
        int v[3] = {5, 5, 5};
        get(nullptr, &v[0], &v[1], &v[2]);
        EXPECT_EQ(std::vector<int>(v, v + 3), std::vector<int>({0, 0, 0}));
    }
    float b[4] = {5, 5, 5, 5};
    kq_actor_getboundingsize(nullptr, &b[0], &b[1], &b[2], &b[3]);
    EXPECT_EQ(std::vector<float>(b, b + 4), std::vector<float>({0, 0, 0, 0}));
    // Here the 5s have to survive. The cylinder getter writes two values at most, so the third
    // cell watches getcolpos alone.
    float c[3] = {5, 5, 5};
    kq_actor_getcolpos(nullptr, &c[0], &c[1], &c[2]);
    kq_actor_getcolcylinder(nullptr, &c[0], &c[1]);
    EXPECT_EQ(std::vector<float>(c, c + 3), std::vector<float>({5, 5, 5})) << "written nothing";

    // The setters only have to come back.
    kq_actor_setname(nullptr, "x");
    kq_actor_setclassname(nullptr, "x");
    kq_actor_setfield(nullptr, nullptr);
    kq_actor_setuserpointer(nullptr, &level);
    kq_actor_setclass(nullptr, nullptr);
    // The level and the index are good here, as are the level and the name in the next call, so
    // the null actor alone must stop them.
    kq_actor_setmodelindex(&level, nullptr, 1);
    kq_actor_setnamedmodel(&level, nullptr, "door");
    kq_actor_setloddistance(nullptr, 1.0f);
    kq_actor_setrendersequence(nullptr, 1);
    kq_actor_setcolcylinder(nullptr, 1.0f, 1.0f);
    kq_actor_setcolcylinderid(nullptr, 1);
    kq_actor_setboundingsize(nullptr, 1, 1, 1, 1);
    kq_actor_setcolpos(nullptr, 1, 1, 1);
    kq_actor_setcolnorm(nullptr, 1, 1, 1);
    kq_actor_setfirstpos(nullptr, 1, 1, 1);
    kq_actor_setpos(nullptr, 1, 1, 1);
    kq_actor_move(nullptr, 1, 1, 1);
    kq_actor_setfirstang(nullptr, 1, 1, 1);
    kq_actor_setang(nullptr, 1, 1, 1);
    kq_actor_addang(nullptr, 1, 1, 1);
    kq_actor_setheadang(nullptr, 1, 1, 1);
    using setter = void (*)(kq_tactor *);
    for (setter set : {kq_actor_setdisplayon, kq_actor_setdisplayoff, kq_actor_enableblendanim,
                       kq_actor_disableblendanim, kq_actor_forcecollision, kq_actor_enablecollision2d,
                       kq_actor_disablecollision2d, kq_actor_enablecollision3d, kq_actor_disablecollision3d,
                       kq_actor_enablecollisionactor, kq_actor_disablecollisionactor, kq_actor_enableshadow,
                       kq_actor_disableshadow, kq_actor_pauseanim, kq_actor_resumeanim})
        set(nullptr);
}

// ---- an actor whose model index lies outside the table ----

class kq_actorlostmodeltest : public kq_actoraccesstest {
protected:
    // The base SetUp goes first because it fills the level that is then published.
    // kq_actor_install is given no level, so the model table has to reach it through the installed
    // one.
    void SetUp() override
    {
        kq_actoraccesstest::SetUp();
        hooks = std::make_unique<kq_testhooks>(capture);
        ptr_tglobalbase.installedlevel = &level;
    }
    void TearDown() override
    {
        // The global is cleared while the level still exists; otherwise later code would find a
        // pointer into a destroyed fixture.
        ptr_tglobalbase.installedlevel = nullptr;
        hooks.reset();
        kq_actoraccesstest::TearDown();
    }
    // Declared before the hooks that write into it, so it outlives them even if TearDown is not
    // reached.
    kq_ttestcapture capture;
    std::unique_ptr<kq_testhooks> hooks;
};

TEST_F(kq_actorlostmodeltest, install_warns_once_and_plays_the_actor_as_having_no_model)
{
    // The door gets a real cylinder so that the zeros expected in the loop mean nothing was taken
    // from it, and the 40 at the end means it was.
    kq_model_setcolcylinder(models[0], 40.0f, 10.0f);
    lentconsole console;
    // Far past a table of three, exactly at its count, and below zero.
    for (int index : {7, 3, -1}) {
        // Binding the door first leaves a non-null model pointer in the actor. The index is then
        // written straight into the field, since the setter refuses a bad one. The install
        // therefore has to clear the pointer itself, not just find it null.
        kq_actor_setmodelindex(&level, actor, 0);
        actor->modelindex = index;
        // Sixteen bits set beforehand show that the install replaces the flags: what is left is
        // display and blendanim, not those two added to the old ones.
        actor->flags = 0xffff;
        kq_actor_setfield(actor, kq_field_new());
        // Gives the install an animation key to deal with while there is no model to look in.
        kq_field_insertkey(actor->field, "firstanim", "walk", "");
        kq_actor_install(actor);
        EXPECT_EQ(capture.console, std::vector<std::string>({badmodel})) << index;
        EXPECT_EQ(console.colourof(badmodel), kq_winbox_warningcolor);
        // Emptied in each round, because the comparison above expects exactly one line.
        capture.console.clear();
        EXPECT_EQ(kq_actor_getmodel(actor), nullptr) << index;
        EXPECT_EQ(kq_actor_getmodelindex(actor), index) << "kept for the next check";
        EXPECT_EQ(kq_actor_getmodelname(&level, actor), nullptr);
        EXPECT_EQ(kq_actor_getskin(actor), nullptr);
        EXPECT_EQ(kq_actor_getnbanim(actor), 0);
        EXPECT_EQ(kq_actor_setnextanim(actor, 3), 0);
        EXPECT_EQ(actor->flags, kq_actor_flagdisplay | kq_actor_flagblendanim);
        EXPECT_EQ(actor->colcylinderheight, 0.0f);
        EXPECT_EQ(actor->colcylinderradius, 0.0f);
        EXPECT_EQ(actor->loddistance, 0.0f) << "no cylinder, no range";
        EXPECT_EQ(actor->colcylinderid, 1);
        kq_actor_uninstall(actor);
        // The field belongs to this round. The pointer is set to null after the free so that
        // neither the next install nor the final one follows it.
        kq_field_free(actor->field);
        actor->field = nullptr;
    }
    // The same actor recovers once its index is good: no warning, and the cylinder height of 40
    // comes from the door.
    kq_actor_setmodelindex(&level, actor, 0);
    kq_actor_install(actor);
    EXPECT_TRUE(capture.console.empty()) << "a good index installs quietly";
    EXPECT_EQ(actor->colcylinderheight, 40.0f);
}

// ---- a level file naming a model past its table ----

class kq_actorlostmodelfiletest : public kq_testlevelframe {
protected:
    void TearDown() override
    {
        // Still installed only when a failed assertion ended the test early. It has to be
        // uninstalled before the base class takes the level down.
        if (kq_base_getinstalledbase() != nullptr)
            kq_base_uninstall(kq_base_getinstalledbase());
        capture.console.clear();
        kq_testlevelframe::TearDown();
    }
    // The first actor's MDEL child, model 1 as written, becomes 7.
    static bool repoint(std::string &file)
    {
        // Both lengths are given because the bytes contain zeros, and a plain literal would end at
        // the first one. The pattern is 12 bytes: four letters, then 12 and 1 as little-endian
        // 32-bit numbers.
        const std::string child = std::string("MDEL", 4) + std::string("\x0c\0\0\0\x01\0\0\0", 8);
        const size_t at = file.find(child);
        // With no match the caller's assertion stops the test, so it cannot go on with an
        // unchanged file.
        if (at == std::string::npos)
            return false;
        // Offset 8 skips the four letters and the first number and lands on the low byte of the
        // index. The three bytes above it are already 0, so the number reads 7 and the file keeps
        // its length.
        file[at + 8] = 7;
        return true;
    }
};

TEST_F(kq_actorlostmodelfiletest, an_actor_naming_model_7_of_2_loads_installs_with_the_warning_and_runs_frames)
{
    ASSERT_EQ(kq_base_insertmodel(level, "door"), 0);
    ASSERT_EQ(kq_base_insertmodel(level, "guard"), 1);
    // Both actors are saved with model 1. Just the first is changed in the file, so "kept" shows
    // what a normal actor does under the same load and frames.
    ASSERT_EQ(kq_base_insertactor(level, "lost", 1, 0, 0, 0, 0, 0, 0), 0);
    ASSERT_EQ(kq_base_insertactor(level, "kept", 1, 0, 0, 0, 0, 0, 0), 1);
    const std::string name = kq_testzov_tmp("lost.bse");
    // Saved unpacked, because repoint searches the raw bytes.
    kq_sys_setpack(0);
    ASSERT_EQ(kq_base_save(level, name.c_str()), 0);
    kq_base_free(level);
    // Cleared so that an assertion failing before the load does not leave TearDown with a freed
    // level.
    level = nullptr;
    std::string bytes;
    {
        // The block closes the file before it is opened again for writing. Binary mode keeps the
        // bytes from being translated on the way in and out.
        std::ifstream in(name, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    ASSERT_TRUE(repoint(bytes));
    {
        std::ofstream out(name, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    level = kq_base_load(name.c_str());
    // Removed before the assertions, so a failed load leaves no file behind.
    std::remove(name.c_str());
    ASSERT_NE(level, nullptr);
    ASSERT_EQ(level->nbmodel, 2);
    ASSERT_EQ(level->nbactor, 2);
    kq_tactor *lost = level->actor[0];
    kq_tactor *kept = level->actor[1];
    // Loading accepts the bad index: it keeps the 7 and leaves the model null. The warning is left
    // to the install.
    EXPECT_EQ(lost->modelindex, 7);
    EXPECT_EQ(lost->model, nullptr);
    EXPECT_EQ(kept->model, level->model[1]);
    // Drops whatever was printed so far, so that the count after the install covers the install
    // alone.
    capture.console.clear();

    kq_base_install(level);
    ASSERT_EQ(kq_base_getinstalledbase(), level);
    EXPECT_EQ(count(capture.console, badmodel), 1);
    capture.console.clear();
    for (int frame = 1; frame <= 3; frame++) {
        kq_base_manage(level);
        // Each frame adds 16 to the clock of the actor with a model: 16, 32, 48.
        EXPECT_EQ(kept->animcount, 16 * frame) << "the frame runs";
        EXPECT_EQ(lost->animcount, 0) << "no clock without a model";
        EXPECT_EQ(kq_actor_isvisible(lost), 0);
    }
    // The queue works for it as for any other.
    ASSERT_NE(kq_actor_pushmessage(lost, kq_basemessage_wait, 0, 1), nullptr);
    // Uninstalling empties the message queue, also for the actor without a model, and does not
    // repeat the warning.
    EXPECT_EQ(kq_base_uninstall(level), 0);
    EXPECT_EQ(kq_actor_getnbmessage(lost), 0);
    EXPECT_EQ(count(capture.console, badmodel), 0);
    capture.console.clear();
}

} // namespace
