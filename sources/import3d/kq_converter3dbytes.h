#ifndef KQ_CONVERTER3DBYTES_H
#define KQ_CONVERTER3DBYTES_H

// What the binary writers share: a file built in memory, whose chunk sizes
// are patched in place once known, then saved through a temporary file.

#include <cstddef>
#include <cstdint>
#include <vector>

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

// The name of a scene material's picture; "" without one.
const char *kq_converter3d_picturename(kq_tscn3d *scene, int material);

#endif
