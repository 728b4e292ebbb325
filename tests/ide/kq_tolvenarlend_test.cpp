// What the folders above the application lend it: the named slots of the
// import list and the base editor's lifecycle, each doing nothing unset.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kq_base_bind.h"
#include "kq_camera_bind.h"
#include "kq_cursor_bind.h"
#include "kq_driver.h"
#include "kq_field.h"
#include "kq_geom_bind.h"
#include "kq_hashtable_bind.h"
#include "kq_input_bind.h"
#include "kq_list_bind.h"
#include "kq_math_bind.h"
#include "kq_memsecure_bind.h"
#include "kq_sys.h"
#include "kq_testhooks.h"
#include "kq_tolvenar.h"
#include "kq_tolvenar_local.h"

namespace {

// Shared by all the fakes and emptied by the test before each check, so an entry that ran nothing
// leaves it empty.
std::vector<std::string> calls;

// Each n makes a function of its own, so the recorded number tells which fake the entry reached.
// The answer 1 differs from the 0 of an unset entry.
template <int n>
int fakeginstall()
{
    calls.push_back("ginstall " + std::to_string(n));
    return 1;
}

// Finds a module's place by comparing addresses, so the test holds no fixed positions. A function
// that is not in the list gives -1, which the caller must refuse before adding to it.
int entryindex(kq_tpluginfunction f)
{
    int count = 0;
    const kq_tpluginfunction *list = kq_tolvenar_getimportcallbacks(&count);
    for (int i = 0; i < count; i++)
        if (list[i] == f)
            return i;
    return -1;
}

// Gives install functions the list's element type, so that they can be compared with its entries.
// The result is for comparing; a call needs the real type back.
template <typename F>
kq_tpluginfunction entry(F f)
{
    return reinterpret_cast<kq_tpluginfunction>(f);
}

// Casts the entry back to a function without arguments that returns int, the form the fakes have.
// The index is not checked against count, so the caller must pass one inside the list.
int runentry(int index)
{
    int count = 0;
    const kq_tpluginfunction *list = kq_tolvenar_getimportcallbacks(&count);
    return reinterpret_cast<int (*)()>(list[index])();
}

// Each upper module's slot follows the module before it in the list.
struct kq_ttestslot {
    const char *name;
    // Null when the slot directly follows the slot of the row above in this table.
    kq_tpluginfunction before;
    kq_ttolvenarginstall fake;
};
// The order matters twice: a null row counts on the row above having just been found, and the
// number of each fake must equal its row, which the test works out from the row's address.
const kq_ttestslot slots[] = {
    {"baseed", entry(kq_base_ginstall), fakeginstall<0>},
    {"converter3d", entry(kq_camera_ginstall), fakeginstall<1>},
    {"dialog", entry(kq_cursor_ginstall), fakeginstall<2>},
    {"grapheditor", entry(kq_geom_ginstall), fakeginstall<3>},
    {"groundgenerator", nullptr, fakeginstall<4>}, // after grapheditor
    {"help", entry(kq_hashtable_ginstall), fakeginstall<5>},
    {"importer3d", nullptr, fakeginstall<6>}, // after help
    {"interface", entry(kq_input_ginstall), fakeginstall<7>},
    {"localizer", entry(kq_list_ginstall), fakeginstall<8>},
    {"bvale", entry(kq_math_ginstall), fakeginstall<9>},
    {"menu", entry(kq_memsecure_ginstall), fakeginstall<10>},
};

// Runs each slot through unset, lent and taken back, always through the import list itself, so
// both the lookup by name and the place in the list are checked.
TEST(kq_tolvenarlend, each_upper_module_answers_the_import_from_its_place_once_lent)
{
    // Place of the last slot checked. The -1 would fail the check below if the first row had no
    // module before it.
    int previous = -1;
    for (const kq_ttestslot &s : slots) {
        calls.clear();
        // Unset: the entry answers no class and runs nothing.
        int before = s.before != nullptr ? entryindex(s.before) : previous;
        ASSERT_GE(before, 0) << s.name;
        const int at = before + 1;
        EXPECT_EQ(runentry(at), 0) << s.name;
        EXPECT_TRUE(calls.empty()) << s.name;
        // Lending under the name in capitals and taking back under the small one shows that the
        // lookup ignores case: "baseed" is lent as "BASEED".
        std::string upper = s.name;
        for (char &c : upper)
            c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
        EXPECT_EQ(kq_tolvenar_lendimport(upper.c_str(), s.fake), 0) << s.name;
        EXPECT_EQ(runentry(at), 1) << s.name;
        // The row number comes from the distance to the table's start: "dialog" is row 2, so
        // exactly one "ginstall 2" must be recorded.
        EXPECT_EQ(calls, std::vector<std::string>{"ginstall " + std::to_string(&s - slots)}) << s.name;
        EXPECT_EQ(kq_tolvenar_lendimport(s.name, nullptr), 0);
        EXPECT_EQ(runentry(at), 0) << s.name;
        previous = at;
    }
    // No slot of that name: nothing is lent.
    calls.clear();
    // "baseed2" begins with a slot's name, so a match on the first letters alone would show up
    // here.
    for (const char *name : {"tolvenar", "bitmap", "", "baseed2"})
        EXPECT_EQ(kq_tolvenar_lendimport(name, fakeginstall<99>), -1) << name;
    EXPECT_EQ(kq_tolvenar_lendimport(nullptr, fakeginstall<99>), -1);
    // Leaves every slot unset for the tests that follow in this process.
    for (const kq_ttestslot &s : slots)
        EXPECT_EQ(kq_tolvenar_lendimport(s.name, nullptr), 0);
    EXPECT_TRUE(calls.empty());
}

// The editor's and the terrain generator's lifecycles as the application's
// start and shut-down run them.
std::vector<std::string> editorcalls;
int editorinstall()
{
    // After the options, before the toolkit.
    editorcalls.push_back("install " + std::to_string(kq_field_getkeyindex(kq_sys_getfield(), "render_mode")));
    return 0;
}
// The options must already be gone when this runs; the text recorded tells which way round it was.
int editoruninstall()
{
    editorcalls.push_back(kq_sys_getfield() == nullptr ? "uninstall without options" : "uninstall");
    return 0;
}
// Runs while the options still exist, unlike the uninstall.
int editorexit()
{
    editorcalls.push_back(kq_sys_getfield() != nullptr ? "exit" : "exit without options");
    return 0;
}
void groundinstall()
{
    editorcalls.push_back("ground install");
}
void grounduninstall()
{
    editorcalls.push_back(kq_sys_getfield() == nullptr ? "ground uninstall without options" : "ground uninstall");
}
// Four different values, so that two swapped margins would be noticed.
void editormargins(int *top, int *bottom, int *left, int *right)
{
    *top = 1, *bottom = 2, *left = 3, *right = 4;
}

// Goes through a whole start, main and shut-down twice, once with everything lent and once with
// nothing, and compares the recorded calls as one list, so their order counts as well as their
// presence.
TEST(kq_tolvenarlend, the_start_and_shut_down_run_the_lent_editor_and_nothing_unset)
{
    kq_ttolvenareditorlend lend{};
    lend.install = editorinstall;
    lend.uninstall = editoruninstall;
    lend.exit = editorexit;
    lend.getmargins = editormargins;
    struct {
        const kq_ttolvenareditorlend *lend;
        std::vector<std::string> calls;
    } const cases[] = {
        {&lend,
         {"install 12", "ground install", "exit", "ground uninstall without options", "uninstall without options"}},
        {nullptr, {}},
    };
    for (const auto &c : cases) {
        kq_ttestcapture capture;
        kq_testhooks hooks(capture);
        kq_tolvenar_seteditorlend(c.lend);
        // The terrain generator after the editor at the start, before it at the end.
        if (c.lend != nullptr)
            kq_tolvenar_setgroundgeneratorlend(groundinstall, grounduninstall);
        else
            kq_tolvenar_setgroundgeneratorlend(nullptr, nullptr);
        editorcalls.clear();
        // The driver comes first: it is started and made the current one before the install, and
        // stopped only after the uninstall.
        kq_driver_setexternplugin(kq_driver_start("console", 4 * 1024 * 1024, nullptr));
        ASSERT_EQ(kq_tolvenar_install(0), 1);
        // Filled with 9 so that the unset case proves the margins are written as 0 and not just
        // left alone.
        int m[4] = {9, 9, 9, 9};
        kq_tolvenar_geteditormargins(&m[0], &m[1], &m[2], &m[3]);
        const std::vector<int> margins = c.lend != nullptr ? std::vector<int>{1, 2, 3, 4} : std::vector<int>(4, 0);
        EXPECT_EQ(std::vector<int>(m, m + 4), margins);
        // The "exit" entry belongs between the two installs and the two uninstalls.
        kq_tolvenar_main();
        kq_tolvenar_uninstall();
        kq_driver_stop(kq_driver_getexternplugin());
        EXPECT_EQ(editorcalls, c.calls);
    }
    kq_tolvenar_seteditorlend(nullptr);
}

} // namespace
