#include "kq_render.h"

namespace {

// The caller's slot; the workers' slots follow it in the pool's order.
constinit kq_trenderslot kq_render_slots[kq_render_slotmax]{};

} // namespace

constinit thread_local kq_trenderslot *kq_render_currentslot = &kq_render_slots[0];
