#ifndef KQ_TESTZOVCLASS_H
#define KQ_TESTZOVCLASS_H

// Classes in the form the compiler leaves them before the reference pass
// (operand texts only, kinds unset), and ZOVX chunks written from a class
// record with the chunk writers, for the linker, loader and release tests.

#include <string>
#include <vector>

#include "kq_testfixtures.h"
#include "kq_testhooks.h"
#include "kq_zov.h"
#include "kq_zovcompile.h"

struct kq_ttestzovinstruction {
    int id;
    std::vector<std::string> operands;
};

struct kq_ttestzovvariable {
    std::string name;
    int type;
    long value; // a float variable stores value as a float
};

struct kq_ttestzovclass {
    std::string name;
    std::vector<kq_ttestzovinstruction> code;
    std::vector<std::pair<std::string, int>> labels; // name, address
    std::vector<std::pair<std::string, std::string>> strings;
    std::vector<std::pair<std::string, std::vector<int>>> data;
    std::vector<std::pair<std::string, std::string>> bytes;
    std::vector<kq_ttestzovvariable> variables;
    std::vector<std::string> imports;
};

// The class joins the class list (the registers made first when there are
// none) and, when group is true, a link group of its own.
kq_tzov *kq_testzov_build(const kq_ttestzovclass &form, bool group = true);

// Writes cls as a ZOVX chunk of writer version into the open file; the
// child skip (a tag) is left out. Names by version: 512 bytes up to 6226,
// the older packed form up to 8529, the packed form above. The current
// version without a skip is kq_zov_savechunck's chunk.
void kq_testzov_writeclass(int file, const kq_tzov *cls, int version, const char *skip = nullptr);
// Every class in the list (or only cls) into the disk file path.
void kq_testzov_save(const char *path, const std::vector<kq_tzov *> &classes, int version = 12548,
                     const char *skip = nullptr);

// A path in the test's temporary directory.
std::string kq_testzov_tmp(const char *name);

// A test of linked and loaded classes: the console captured, every class
// left released before the heap is checked.
class kq_testzovclasses : public kq_heaptest {
protected:
    void SetUp() override
    {
        kq_heaptest::SetUp();
        hooks = new kq_testhooks(capture);
    }
    void TearDown() override
    {
        while (kq_zov_getnbclass() > 0)
            kq_zov_free(kq_zov_getindexedclass(kq_zov_getnbclass() - 1));
        delete hooks;
        kq_heaptest::TearDown();
    }
    bool printed(const std::string &line) const
    {
        for (const std::string &l : capture.console)
            if (l == line)
                return true;
        return false;
    }
    kq_ttestcapture capture;
    kq_testhooks *hooks = nullptr;
};

#endif
