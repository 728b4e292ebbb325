/*
 * Checks the script side of the dialogue module in four steps: which class names its answer takes,
 * which result types its rows carry, how a fresh compile declares them, and what a compiled script
 * gets done through them. The registry, row and header tests lean on the same row table and the
 * same kq_dialog_ginstall entry, so one more int function moves both 47 and 44. The last test
 * builds a level, writes a localized table and a dialogue file, and then reads the script's
 * variables by name.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kq_actor.h"
#include "kq_base.h"
#include "kq_bindrow.h"
#include "kq_dialog.h"
#include "kq_dialog_bind.h"
#include "kq_field.h"
#include "kq_file.h"
#include "kq_localizer.h"
#include "kq_plugin.h"
#include "kq_testbindheader.h"
#include "kq_testbindscript.h"
#include "kq_testfixtures.h"
#include "kq_testscript.h"
#include "kq_tolvenar_local.h"

namespace {

using kq_dialog_registry = kq_plugin_registry;

TEST_F(kq_dialog_registry, answers_its_class_tolvenarkq_and_all_in_any_case_and_nothing_else)
{
    kq_testbind_checkanswers("kq_dialog", kq_dialog_ginstall, 47, {"tolvenarkq.kq_dial", "tolvenarkq.kq_dialogs", ""});
}

TEST_F(kq_dialog_registry, the_module_lends_its_answer_to_the_import_lists_slot)
{
    // The slot must hold the module's own function, compared by address. The import below is
    // spelled in mixed case and still has to reach the 47 functions.
    EXPECT_EQ(kq_tolvenar_importlent[kq_tolvenar_slotdialog], kq_dialog_ginstall);
    setimport("TolvenarKq.Kq_Dialog", 1);
    kq_plugin_callbacksetvoidparameter(0, nullptr);
    EXPECT_EQ(kq_tolvenar_importslot<kq_tolvenar_slotdialog>(), 1);
    EXPECT_EQ(kq_plugin_callbackgetnbfunction(), 47);
}

// The three groups add up to 44 + 2 + 1 = 47, the row count, so a row of another result kind would
// leave one group short. Names are gathered in table order, so the comparison also fixes the order
// of the two pointer rows.
TEST(kq_dialog_rows, forty_four_int_two_pointer_and_one_float_function)
{
    int n = 0;
    const kq_tzovbinding *table = kq_dialog_getbinding(&n);
    ASSERT_EQ(n, 47);
    std::vector<std::string> pointers, floats;
    int ints = 0;
    for (int i = 0; i < n; i++) {
        if (table[i].result == kq_zov_resultvoid)
            pointers.push_back(table[i].name);
        else if (table[i].result == kq_zov_resultfloat)
            floats.push_back(table[i].name);
        else if (table[i].result == kq_zov_resultint)
            ints++;
    }
    EXPECT_EQ(ints, 44);
    EXPECT_EQ(pointers, std::vector<std::string>({"kq_dialog_getactorname", "kq_dialog_getactor"}));
    EXPECT_EQ(floats, std::vector<std::string>({"kq_dialog_getradius"}));
}

using kq_dialog_header = kq_testbindheader;

TEST_F(kq_dialog_header, a_fresh_compile_declares_every_function)
{
    int n = 0;
    const kq_tzovbinding *table = kq_dialog_getbinding(&n);
    kq_tzovcompilestate &st = importheader("kq_dialog", kq_dialog_ginstall);
    kq_testbind_checkheader(st, cls(), *kq_dialog_getheader(), table, n, {}, nullptr, 0, {"kq_tzov", "kq_tactor"},
                            nullptr, nullptr);
    const char *const lines[] = {
        "declareexternfunction int,kq_dialog_insertaction,int,type,int,actora,int,valuea,int,actorb,int,valueb,int,"
        "flag",
        "declareexternfunction float,kq_dialog_getradius,int,numactor",
        "declareexternfunction nothing,kq_dialog_setactor,int,numactor,kq_tactor,ptr_tactor",
    };
    EXPECT_EQ(kq_testbind_checklines(st, lines, "kq_dialog"), 3);
    kq_filememory_uninstall("m.zov");
}

class kq_dialog_script : public kq_testbindscript {
protected:
    void TearDown() override
    {
        kq_dialog_uninstall();
        kq_localizer_uninstall();
        // The installed level is cleared before it is freed, so the global never points at freed
        // memory. level is still null when a test ends before creating one.
        ptr_tglobalbase.installedlevel = nullptr;
        if (level != nullptr)
            kq_base_free(level);
        kq_testbindscript::TearDown();
    }
    kq_tbase *level = nullptr;
};

// The player at the origin facing -z, "npc" 100 units ahead facing it.
TEST_F(kq_dialog_script, a_script_loads_a_table_and_a_dialogue_and_starts_the_ready_actors_line)
{
    level = kq_base_new();
    kq_base_insertmodel(level, "m");
    kq_base_insertactor(level, "player", 0, 0.0f, 0.0f, 0.0f, 0, 0, 0);
    kq_base_insertactor(level, "npc", 0, 0.0f, 0.0f, 0.0f, 0, 0, 0);
    kq_tactor *npc = kq_base_getindexedactor(level, 1);
    kq_actor_setpos(npc, 0.0f, 0.0f, -100.0f);
    kq_actor_setang(npc, 0, 4096, 0);
    for (kq_tactor *a : {kq_base_getindexedactor(level, 0), npc})
        if (kq_actor_getfield(a) == nullptr)
            kq_actor_setfield(a, kq_field_new());
    ptr_tglobalbase.installedlevel = level;
    const char16_t table[] = u"\xfeffgreet(\"\",\"Hello\",1500)\nbye(\"\",\"Bye\",700)\n";
    // sizeof counts the closing null char16_t; its two bytes are taken off so that they do not
    // become part of the file.
    writeall("t.txt", std::string(reinterpret_cast<const char *>(table), sizeof table - 2));
    // "bye" is the second row of the table, so its id is 1, which is the subtitle expected once
    // the line has started.
    writeall("d.txt", "dialog_start\n"
                      "insertactor(player,flagnone)\n"
                      "insertactor(npc,flagenabled)\n"
                      "insertkey(npc,bye,0,keyflagenabled)\n"
                      "dialog_stop\n");
    kq_testscript s("dialog_script.zov");
    ASSERT_NE(s.cls, nullptr);
    s.run();
    EXPECT_EQ(s.named("nbactor").value.i, 2);
    EXPECT_EQ(s.named("radius").value.f, 200.0f);
    EXPECT_EQ(s.named("ready").value.i, 1);
    EXPECT_EQ(s.named("running").value.i, 1);
    EXPECT_EQ(s.named("subtitle").value.i, 1) << "the line of \"bye\"";
    EXPECT_TRUE(reports().empty());
}

} // namespace
