#ifndef KQ_CONVERTER3DBYTES_H
#define KQ_CONVERTER3DBYTES_H

// What the binary converters share: a file built in memory, whose chunk
// sizes are patched in place once known, then saved through a temporary
// file; the growing arrays of a reader document.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "kq_memsecure.h"

struct kq_tscn3d;

struct kq_tconverter3dbytes {
    std::vector<uint8_t> bytes;
    void put(const void *data, int n);
    void le32(int32_t v);
    void be32(uint32_t v);
    void be16(int v);
    void lef(float v);
    void bef(float v);
    // The characters and their NUL.
    void text(const char *s);
    void patchle32(size_t at, int32_t v);
    void patchbe32(size_t at, uint32_t v);
    // A failed write keeps the old file and prints
    // "<function>() warning: cannot write <path>.".
    void save(const char *path, const char *function) const;
};

// A growing array of the current allocation pool, its cells zeroed when
// appended; freed with the pool.
template <typename T> struct kq_tconverter3dtable {
    T *cell = nullptr;
    int count = 0, room = 0;
    T &push()
    {
        if (count == room) {
            room = room < 16 ? 16 : room * 2;
            const unsigned size = static_cast<unsigned>(room * sizeof(T));
            cell = static_cast<T *>(cell == nullptr ? kq_memsecure_alloc(size) : kq_memsecure_realloc(cell, size));
        }
        cell[count] = T{};
        return cell[count++];
    }
};

// The name of a scene material's picture; "" without one.
const char *kq_converter3d_picturename(kq_tscn3d *scene, int material);

#endif
