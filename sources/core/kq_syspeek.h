#ifndef KQ_SYSPEEK_H
#define KQ_SYSPEEK_H

#include <cstring>

// The typed reads and writes of kq_sys_get* and kq_sys_set*, inline for
// the interpreter's decoded peeks and pokes: a null address reads 0 and
// takes no write; the offset is added to the address as it is.
template <typename T> inline T kq_sys_peek(const void *address, int offset)
{
    T v{};
    if (address)
        std::memcpy(&v, static_cast<const unsigned char *>(address) + offset, sizeof v);
    return v;
}

template <typename T> inline void *kq_sys_poke(void *address, int offset, T v)
{
    if (address)
        std::memcpy(static_cast<unsigned char *>(address) + offset, &v, sizeof v);
    return address;
}

#endif
