#ifndef KQ_TESTSCRIPT_H
#define KQ_TESTSCRIPT_H

// Scripts of the binding tests, read from tests/bindings/scripts and
// compiled by the engine's compiler with every module's import answering.

#include <string>

#include "kq_zov.h"

// The class compiled from a script file (its own "class" line names it);
// variables, string variables and registers read back after a run.
class kq_testscript {
public:
    explicit kq_testscript(const char *file);
    ~kq_testscript();
    kq_testscript(const kq_testscript &) = delete;
    kq_testscript &operator=(const kq_testscript &) = delete;
    // A run from the label "main"; -1 when the script did not compile.
    int run();
    kq_tzovvariable &named(const std::string &name);
    const char *text(const std::string &name);
    kq_tzovvariable &reg(int r, int type);
    kq_tzov *cls = nullptr;
};

#endif
