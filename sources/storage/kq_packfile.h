#ifndef KQ_PACKFILE_H
#define KQ_PACKFILE_H

// Pack files: one buffer crunched at a level 0 to 6, then enciphered with a
// cipher type, stored with a name in a "PAKF" chunk tree (VERS, PACK,
// CRYP, NAME, DSIZ, DATA). The older headerless layout is still read. The
// cipher seed is set to the start seed (0) before each buffer. Main thread
// only.

constexpr int kq_packfile_headerlessname = 16; // name bytes of the old layout

// size bytes of buffersrc crunched with pack (clamped to 0 to 6) and
// enciphered with password and crypttype; filename is the stored name.
void kq_packfile_save(const char *filetarget, const char *filename, const void *buffersrc, int pack, int size,
                      const char *password, int crypttype);
// The whole file filesrc saved under its own name; nothing for an empty one.
void kq_packfile_crunchfile(const char *filedst, const char *filesrc, int pack, const char *password,
                            int crypttype);
// Every output may be null; the wanted ones are cleared first. filename:
// a 512-byte buffer.
void kq_packfile_getinfo(const char *filesrc, char *filename, int *crunch, int *crypttype, int *size);
// password: the pass phrase for cipher types 1 and 3, its public key for 2
// and 4. bufferdst receives a new tracked block of size bytes that the
// caller frees; null and 0 on every failure. filename (512 bytes) may be null.
void kq_packfile_load(const char *filesrc, char *filename, void **bufferdst, int *size, const char *password);
// The unpacked bytes of filesrc, read where they are when it is a memory
// file stored as it is and not enciphered (*owned null: valid while the
// memory file is neither written nor removed); otherwise the load's new
// block, also in *owned, which the caller frees. Null and *size 0 on every
// failure, with the load's messages.
const void *kq_packfile_view(const char *filesrc, void **owned, int *size, const char *password);
// The text loaders' reading: the file, or the unpacked copy of a pack file
// (a memory file of the same name while it is read, found before the disk
// file), opened for reading and handed to read with its size; nothing for a
// missing or empty file or one that cannot be opened.
void kq_packfile_readfile(const char *name, void (*read)(int handle, int size));
// Loads filesrc and writes the bytes to filedst, or to the stored name when
// filedst is empty; a stored name that is absolute, has a volume or a ".."
// is refused with a console line. A failed load leaves the target alone.
void kq_packfile_decrunchfile(const char *filedst, const char *filesrc, const char *password);

#endif
