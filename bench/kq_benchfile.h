#ifndef KQ_BENCHFILE_H
#define KQ_BENCHFILE_H

// A fresh heap for the file benchmarks: scratch buffers, streams, the
// read-ahead window given and an options field holding the system pack
// level; all of it taken down again, the heap last.

#include <cstdio>
#include <string>
#include <vector>

#include "kq_field.h"
#include "kq_file.h"
#include "kq_lowmem.h"
#include "kq_scratchbuffer.h"
#include "kq_stream.h"
#include "kq_sys.h"

struct kq_benchfilesession {
    kq_tfield *options = nullptr;
    kq_benchfilesession(unsigned heapbytes, int packlevel, int cachesize)
    {
        kq_sys_setdebugmode(0);
        kq_lowmem_init(heapbytes);
        kq_scratchbuffer_install();
        kq_stream_install();
        kq_file_setcachesize(cachesize);
        options = kq_field_new();
        kq_sys_setfield(options);
        kq_field_insertkey(options, "tolvenar_pack", "0", "int1limit(0,13)");
        kq_sys_setpack(packlevel);
    }
    ~kq_benchfilesession()
    {
        kq_file_setcachesize(0);
        kq_sys_setfield(nullptr);
        kq_field_free(options);
        kq_stream_uninstall();
        kq_scratchbuffer_uninstall();
        kq_lowmem_reset();
    }
    kq_benchfilesession(const kq_benchfilesession &) = delete;
    kq_benchfilesession &operator=(const kq_benchfilesession &) = delete;
};

// The file's first buffer.size() bytes with fread: how many came.
inline size_t kq_benchfile_fread(const std::string &path, std::vector<char> &buffer)
{
    std::FILE *f = std::fopen(path.c_str(), "rb");
    const size_t got = f != nullptr ? std::fread(buffer.data(), 1, buffer.size(), f) : 0;
    if (f != nullptr)
        std::fclose(f);
    return got;
}

#endif
