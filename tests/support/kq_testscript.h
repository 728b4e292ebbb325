#ifndef KQ_TESTSCRIPT_H
#define KQ_TESTSCRIPT_H

// Scripts of the binding tests, read from tests/bindings/scripts.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kq_testzov.h"

// Reads a script of plain instruction lines into the interpreter's records,
// as the compiler will once it compiles calls: "dim name,type" (int, float,
// long, or string: a long holding a 512-byte buffer), "label name", and
// instructions whose word is a keyword or a bound function. Operands are
// registers, variables, numbers (a dot makes a float, a value beyond 32
// bits a long), labels (an int operand "@name" gives their address), the
// modules' constants and quoted texts (a string variable of their own).
// Script lines are the file's lines.
class kq_testscript {
public:
    explicit kq_testscript(const char *file);
    ~kq_testscript();
    // Phase 1 of every module's import into the class, then a run from "main".
    int run();
    kq_tzovvariable &named(const std::string &name) { return zov->var(variables.at(name)); }
    const char *text(const std::string &name) { return static_cast<const char *>(named(name).value.p); }
    kq_tzovvariable &reg(int r, int type) { return zov->reg(r, type); }
    int label(const std::string &name) const { return labels.at(name); }
    kq_tzov *cls = nullptr;

private:
    static std::string trim(const std::string &s);
    static std::vector<std::string> fields(const std::string &s);
    static char *keep(const std::string &s);
    int dim(const std::string &name, const std::string &type);
    kq_ttestoperand operand(const std::string &f);
    std::unique_ptr<kq_testzov> zov;
    std::map<std::string, int> variables;
    std::map<std::string, int> labels;
    std::vector<char *> texts;
    std::vector<int> selfs;
};

#endif
