#ifndef KQ_MODEL_LOCAL_H
#define KQ_MODEL_LOCAL_H

// Shared by the model's units.

#include "kq_model.h"

namespace kq_modellocal {

constexpr const char *source = "kq_model";

// Every group's index array, then the table; the count becomes 0.
void freegroups(kq_tmodel *model);

} // namespace kq_modellocal

#endif
