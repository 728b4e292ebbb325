#ifndef KQ_SYS_H
#define KQ_SYS_H

#include <cstdint>

// Reflected CRC-32 table of the polynomial 0xEDB88320. The engine's CRC
// steps use it with no inversion at either end.
extern const uint32_t kq_sys_crctable[256];

// Debug level: 0 off, 1 verify touched heap headers and fill fresh and
// freed memory with 0x88, 2 verify every header on every heap call.
// Non-zero also makes fatal reports and script errors interactive.
int kq_sys_getdebugmode();
void kq_sys_setdebugmode(int level);

#endif
