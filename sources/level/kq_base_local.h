#ifndef KQ_BASE_LOCAL_H
#define KQ_BASE_LOCAL_H

// Shared by the level's units.

#include "kq_base.h"

namespace kq_baselocal {

constexpr const char *source = "kq_base";

// Whole-level edits of a running level are reported, then carried out.
void reportinstalled(kq_tbase *level, int line);

template <typename T> void **asarray(T **cells)
{
    return reinterpret_cast<void **>(cells);
}

// At most size - 1 characters of a text (null reads empty), terminated.
inline void cutcopy(char *to, const char *from, int size)
{
    int i = 0;
    for (; from != nullptr && i < size - 1 && from[i] != 0; i++)
        to[i] = from[i];
    to[i] = 0;
}

inline bool valid(int count, const void *cells, int index)
{
    return cells != nullptr && index >= 0 && index < count;
}

} // namespace kq_baselocal

#endif
