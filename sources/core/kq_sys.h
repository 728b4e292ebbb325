#ifndef KQ_SYS_H
#define KQ_SYS_H

#include <cstdint>

// Reflected CRC-32 table of the polynomial 0xEDB88320. The engine's CRC
// steps use it with no inversion at either end.
extern const uint32_t kq_sys_crctable[256];

#endif
