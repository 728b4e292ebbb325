#ifndef KQ_TESTBINDHEADER_H
#define KQ_TESTBINDHEADER_H

// The binding tests' shared pieces: the names a module's table must list,
// and a fresh compile that imports one bound module, so that its packed
// header's declarations can be read from the compile state.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "kq_file.h"
#include "kq_plugin.h"
#include "kq_scratchbuffer.h"
#include "kq_testzovcompile.h"
#include "kq_texteditor.h"
#include "kq_zovcompile.h"
#include "kq_zovsource.h"

// Names of one registration kind: 'i' int, 'p' pointer, 'f' float, 'l' long.
struct Group {
    char kind;
    const char *words;
};

struct Expected {
    std::string name;
    int result;
};

// "<module>_<word>" for every word of the groups, in order, with its kind.
inline std::vector<Expected> kq_testbind_expected(const char *module, const std::vector<Group> &groups)
{
    std::vector<Expected> r;
    for (const Group &g : groups) {
        std::istringstream words(g.words);
        std::string w;
        int result = g.kind == 'p'   ? kq_zov_resultvoid
                     : g.kind == 'f' ? kq_zov_resultfloat
                     : g.kind == 'l' ? kq_zov_resultlong
                                     : kq_zov_resultint;
        while (words >> w)
            r.push_back({std::string(module) + "_" + w, result});
    }
    return r;
}

class kq_testbindheader : public kq_testzovcompile {
protected:
    void SetUp() override
    {
        kq_testzovcompile::SetUp();
        kq_scratchbuffer_install();
        kq_plugin_install();
    }
    void TearDown() override
    {
        kq_plugin_uninstall();
        kq_scratchbuffer_uninstall();
        kq_testzovcompile::TearDown();
    }
    // Compiles "import tolvenarkq.<name>" with ginstall answering imports;
    // phase 0 must leave no memory file behind.
    static kq_tzovcompilestate &importheader(const char *name, int (*ginstall)())
    {
        kq_plugin_callbackinsert("kq_zov_importcb", reinterpret_cast<kq_tpluginfunction>(ginstall), 1);
        std::string text = std::string("import tolvenarkq.") + name + "\nmov $d1,1\n";
        kq_filememory_directinstall("m.zov", text.data(), static_cast<int>(text.size()));
        int files = ptr_tfileglobal.nbmemory;
        kq_twbtexteditor *doc = kq_zov_loadzov("m.zov", nullptr);
        EXPECT_NE(doc, nullptr);
        EXPECT_EQ(ptr_tfileglobal.nbmemory, files) << "phase 0 leaves no memory file";
        if (doc != nullptr) {
            EXPECT_EQ(kq_zov_precompile(doc), 1);
            kq_winbox_texteditorfree(doc);
        }
        ptr_tzovcontainer.compile.document = nullptr;
        return ptr_tzovcontainer.compile;
    }
};

#endif
