#ifndef KQ_BENCHZOV_H
#define KQ_BENCHZOV_H

// Script programs for the interpreter benchmarks, laid out as the compiler
// lays out a class.

#include <cstring>
#include <vector>

#include "kq_zov.h"
#include "kq_zovexec.h"

namespace kq_benchzov {

inline kq_tzovoperand num(int v, int code = kq_zov_codeint)
{
    kq_tzovoperand op{};
    op.kind = code;
    op.i = v;
    op.f = static_cast<float>(v);
    op.l = v;
    return op;
}

inline int row(const char *name)
{
    for (int r = 0; r < kq_zov_nbinstructionrow; r++)
        if (std::strcmp(ptr_tzovcompiler[r].name, name) == 0)
            return r;
    return 0;
}

struct instruction {
    int id;
    std::vector<kq_tzovoperand> operands;
};

// The instructions and one operand block for them; cls points at both.
inline void layout(const std::vector<instruction> &program, kq_tzov &cls, std::vector<kq_tzovinstruction> &code,
                   std::vector<kq_tzovoperand> &block)
{
    for (const auto &ins : program)
        for (kq_tzovoperand op : ins.operands)
            block.push_back(op);
    size_t p = 0;
    for (const auto &ins : program) {
        kq_tzovinstruction i{};
        i.id = ins.id;
        i.handler = ptr_tzovcompiler[ins.id].execute;
        i.nboperand = static_cast<int>(ins.operands.size());
        i.operand = i.nboperand > 0 ? block.data() + p : nullptr;
        p += ins.operands.size();
        code.push_back(i);
    }
    cls.instructions = code.data();
    cls.nbinstruction = static_cast<int>(code.size());
}

} // namespace kq_benchzov

#endif
