#ifndef KQ_OBJECTCHUNCK_H
#define KQ_OBJECTCHUNCK_H

// Child readers shared by the chunks of the level objects (lights, paths,
// graphs): values and strings are taken only as far as the open read chunk
// holds them, since chunk reads are not bounded by the chunk's end.

#include <cstdint>

// Stored string forms: 512 raw bytes, the older packed form (uint16 L,
// uint16 P, level 3), the current packed form (uint16 L, int32 P, level 6).
constexpr int kq_objectchunck_formraw = 0;
constexpr int kq_objectchunck_formolder = 1;
constexpr int kq_objectchunck_formpacked = 2;

// The form a writer of that version stored its strings in.
int kq_objectchunck_stringform(int version);
// Bytes of the innermost open read chunk after the file position; 0 past
// its end or with none open.
int kq_objectchunck_left(int file);
// The string at the file position into a 512-byte buffer, terminated; when
// the form reaches past the open chunk's end nothing is read, the buffer is
// emptied and the result is false.
bool kq_objectchunck_readstring(int file, int form, char *destination);
// Up to n values of the open chunk, no more than it holds; the count read
// (the others stay as they were).
int kq_objectchunck_readints(int file, int32_t *values, int n);
int kq_objectchunck_readfloats(int file, float *values, int n);
// The child of the tag inside the open chunk, its values read as above:
// the close offset of the child, or -1 when absent.
int kq_objectchunck_readchildints(int file, int end, const char *tag, int32_t *values, int n);
int kq_objectchunck_readchildfloats(int file, int end, const char *tag, float *values, int n);

// Writers of a child chunk holding n values.
void kq_objectchunck_writechildints(int file, const char *tag, const int32_t *values, int n);
void kq_objectchunck_writechildfloats(int file, const char *tag, const float *values, int n);
// A child holding the string in the current packed form.
void kq_objectchunck_writechildstring(int file, const char *tag, const char *text);

#endif
