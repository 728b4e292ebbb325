/*
 * Defines the shared view record, constant-initialised before any dynamic initialiser runs.
 */
#include "kq_view3d.h"

constinit kq_teng3dview ptr_teng3dview{};
