/*
 * Runs the editor's level commands through their script rows: arguments go into slots, call runs a
 * row by name, and the outcome gives an error count and a raw result. Loading accepts a null
 * level, while the rows that save or change one must refuse it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "kq_base.h"
#include "kq_baseed.h"
#include "kq_baseedbindrows.h"
#include "kq_file.h"

namespace {

using kq_baseedbasebind = kq_baseedbindrows;

TEST_F(kq_baseedbasebind, loadbase_takes_a_null_level_and_savebase_refuses_one)
{
    const std::string file = (std::filesystem::temp_directory_path() / "kq_baseed_bind_level.bse").string();
    kq_tbase *fixture = kq_base_new();
    kq_base_setname(fixture, "Bound");
    ASSERT_EQ(kq_base_save(fixture, file.c_str()), 0);
    kq_base_free(fixture);
    slots({nullptr, const_cast<char *>(file.c_str())});
    const kq_tbindoutcome loaded = call("kq_baseed_loadbase");
    EXPECT_EQ(loaded.errors, 0);
    // The row returns the level's address as a plain number, so it is cast back to a pointer.
    auto *level = reinterpret_cast<kq_tbase *>(loaded.result);
    ASSERT_NE(level, nullptr);
    EXPECT_STREQ(kq_base_getname(level), "Bound");
    EXPECT_EQ(std::string(kq_baseed_getbasefilename()), file);
    // Taken before the refused calls, so that an unchanged size and no backup show that none of
    // them wrote.
    const long size = kq_file_getsize(file.c_str());
    for (const char *name : {"kq_baseed_savebase", "kq_baseed_saveasbase", "kq_baseed_setbasename",
                             "kq_baseed_editbasefield", "kq_baseed_insertworld3d", "kq_baseed_mergebase"}) {
        slots({nullptr, const_cast<char *>(file.c_str())});
        const kq_tbindoutcome o = call(name);
        EXPECT_EQ(o.errors, 1) << name;
        EXPECT_EQ(o.result, 0) << name;
    }
    EXPECT_EQ(kq_file_getsize(file.c_str()), size);
    EXPECT_FALSE(std::filesystem::exists(file + ".bak")) << "nothing saved";
    // The level given back is the script's: closing it forgets the name.
    slots({level});
    EXPECT_EQ(call("kq_baseed_closebase").errors, 0);
    EXPECT_STREQ(kq_baseed_getbasefilename(), "");
    std::filesystem::remove(file);
}

} // namespace
