// The shipped forms of class files: packed (zoz), packed and enciphered
// with the class pass phrase (zoc), and linked (zox, one class file after
// another). Every player holds the pass phrase: zoc hides the class from a
// casual look, it does not protect it.

#include <cstdio>

#include "kq_file.h"
#include "kq_mem.h"
#include "kq_packfile.h"
#include "kq_sys.h"
#include "kq_winbox.h"
#include "kq_zov.h"
#include "kq_zovtools.h"

namespace {

constexpr int kq_zov_toolline = 3 * kq_file_namesize;
constexpr int kq_zov_debugpack = 2; // the level of debug builds: quick to pack
constexpr int kq_zov_linkblock = 65536;
constexpr int kq_zov_ciphernone = 0;
constexpr int kq_zov_cipherclass = 2;

void kq_zov_printtool(const char *word, const char *first, const char *joint, const char *second)
{
    char line[kq_zov_toolline];
    std::snprintf(line, sizeof line, "%s:\"%s\" %s \"%s\"...", word, first != nullptr ? first : "", joint,
                  second != nullptr ? second : "");
    kq_winbox_print(line);
}

int kq_zov_pack(const char *destination, const char *source, const char *key, int cipher)
{
    int size = kq_file_getsize(source);
    if (size <= 0)
        return -1;
    void *buffer = kq_mem_alloc(size);
    if (buffer == nullptr)
        return -1;
    int file = -1;
    kq_file_open(source, &file, 1);
    kq_file_read(file, buffer, size);
    kq_file_close(file);
    kq_zov_printtool("Packing", source, "to", destination);
    int level = kq_sys_getdebugmode() != 0 ? kq_zov_debugpack : kq_sys_getpack();
    kq_packfile_save(destination, source, buffer, level, size, key, cipher);
    kq_mem_dealloc(buffer);
    return 0;
}

} // namespace

int kq_zov_packzoz(const char *destination, const char *source)
{
    return kq_zov_pack(destination, source, "", kq_zov_ciphernone);
}

int kq_zov_packzoc(const char *destination, const char *source)
{
    return kq_zov_pack(destination, source, kq_zov_getclasspassphrase(), kq_zov_cipherclass);
}

void kq_zov_linkzox(const char *destination, const char *source)
{
    kq_zov_printtool("Linking", destination, "with", source);
    int size = kq_file_getsize(source);
    if (size <= 0) {
        kq_winbox_print("Warning, file not found!");
        return;
    }
    void *buffer = kq_mem_alloc(kq_zov_linkblock);
    if (buffer == nullptr)
        return;
    int out = -1;
    int in = -1;
    kq_file_open(destination, &out, 0);
    kq_file_seek(out, 0, 2);
    kq_file_open(source, &in, 1);
    for (int i = 0; i < size / kq_zov_linkblock; i++) {
        kq_file_read(in, buffer, kq_zov_linkblock);
        kq_file_write(out, buffer, kq_zov_linkblock);
    }
    int rest = size % kq_zov_linkblock;
    kq_file_read(in, buffer, rest);
    kq_file_write(out, buffer, rest);
    kq_file_close(in);
    kq_file_close(out);
    kq_mem_dealloc(buffer);
}
