#ifndef KQ_CRUNCH_H
#define KQ_CRUNCH_H

// The engine's lossless compressor. Levels 0 to 6 are byte coders reached
// through kq_crunch_pack and kq_crunch_unpack; 7 to 13 are picture levels
// with entry points of their own, for which the dispatchers do nothing.
// A stream holds neither its level nor its unpacked length: the container
// keeps both. Sources and destinations of the unpackers are cursors left
// behind what was read and written. Main thread only: the Huffman coders
// use the one global bit stream and all levels the scratch buffers.

#include <cstdint>

enum kq_tcrunchlevel : int {
    kq_crunch_typestore = 0,
    kq_crunch_typerle = 1,
    kq_crunch_typerlehuffman = 2,
    kq_crunch_typelzss = 3,
    kq_crunch_typehuffman = 4,
    kq_crunch_typelzsshuffman = 5,
    kq_crunch_typemultiple = 6,
    kq_crunch_typekqtc = 7,
    kq_crunch_typevideo = 8,
    kq_crunch_typevideolzsshuffman = 9,
    kq_crunch_typevideoalphabin = 10,
    kq_crunch_typevideoalphabinlzsshuffman = 11,
    kq_crunch_typevideoalphaprog = 12,
    kq_crunch_typevideoalphaproglzsshuffman = 13,
    kq_crunch_nbtype = 14
};

// Huffman tree: leaves 0 to 255 are the byte values, inner nodes follow
// from 256 in the order of their creation.
constexpr int kq_crunch_nbleaf = 256;
constexpr int kq_crunch_nbnode = 2 * kq_crunch_nbleaf;
// Codes follow the tree depth, up to 255 bits: kept as bits, never in a word.
constexpr int kq_crunch_codewords = kq_crunch_nbleaf / 32;

struct kq_tcrunchnode {
    int32_t symbol;    // byte value of a leaf, -1 for an inner node
    int32_t frequency;
    int32_t codelength;
    uint32_t code[kq_crunch_codewords]; // most significant bit of code[0] first
    int32_t child0;    // reached with bit 0
    int32_t child1;    // reached with bit 1
    kq_tcrunchnode *first;
    kq_tcrunchnode *second;
    kq_tcrunchnode *parent;
    kq_tcrunchnode *previous; // work list of the tree building
    kq_tcrunchnode *next;
};

struct kq_tcrunchtree {
    int32_t nbnode;
    kq_tcrunchnode *node; // kq_crunch_nbnode nodes
};

// Output size every packing operation may need for size input bytes.
int kq_crunch_getsize(int size);

// bufferdst holds kq_crunch_getsize(*size) bytes; buffercmp is not read;
// levels 3 and 5 pack from buffersrc + startsrc with the bytes in front as
// history. *size: in the input length, out the stream length. Levels
// outside 0 to 6 write nothing and leave *size.
void kq_crunch_pack(uint8_t *buffersrc, uint8_t *buffercmp, uint8_t *bufferdst, int startsrc, int *size,
                    int numcrunch);
// size is the unpacked length; the destination holds size bytes. Trusts
// the stream: data read from a file goes through kq_crunch_unpackbounded.
void kq_crunch_unpack(uint8_t **buffersrc, uint8_t **bufferdst, int size, int numcrunch);

// The same for a source that ends at srcend, with history valid bytes in
// front of the destination. Reads nothing at or past srcend and writes
// exactly size bytes; a damaged or truncated stream stops the decoding and
// the rest of the destination is zero-filled. Returns 0, or -1 for a
// damaged stream or a level outside 0 to 6 (then nothing moves).
int kq_crunch_unpackbounded(uint8_t **buffersrc, const uint8_t *srcend, uint8_t **bufferdst, int size,
                            int numcrunch, int history = 0);

void kq_crunch_pack1(uint8_t *buffersrc, uint8_t *bufferdst, int *size);
void kq_crunch_pack2(uint8_t *buffersrc, uint8_t *bufferdst, int *size);
void kq_crunch_pack3(uint8_t *buffersrc, uint8_t *bufferdst, int startsrc, int *size);
void kq_crunch_pack4(uint8_t *buffersrc, uint8_t *bufferdst, int *size);
void kq_crunch_pack5(uint8_t *buffersrc, uint8_t *bufferdst, int startsrc, int *size);
void kq_crunch_pack6(uint8_t *buffersrc, uint8_t *bufferdst, int startsrc, int *size);
// The older Huffman form (frequency table instead of the tree); no engine
// caller writes it, every Huffman reader still reads it.
void kq_crunch_pack4v1(uint8_t *buffersrc, uint8_t *bufferdst, int *size);
// Builds the inner nodes over the 256 leaves from their frequencies and
// returns the root index (510).
int kq_crunch_pack4_buildtree(kq_tcrunchtree *tree);

void kq_crunch_unpack1(uint8_t **buffersrc, uint8_t **bufferdst, int n);
void kq_crunch_unpack2(uint8_t **buffersrc, uint8_t **bufferdst, int n);
// Current level-2 form, the source cursor behind the size and the marker.
void kq_crunch_unpack2v2(uint8_t **buffersrc, uint8_t **bufferdst, int n);
void kq_crunch_unpack3(uint8_t **buffersrc, uint8_t **bufferdst, int n);
void kq_crunch_unpack4(uint8_t **buffersrc, uint8_t **bufferdst, int n);
void kq_crunch_unpack4v1(uint8_t **buffersrc, uint8_t **bufferdst, int n);
void kq_crunch_unpack5(uint8_t **buffersrc, uint8_t **bufferdst, int n);
void kq_crunch_unpack5v1(uint8_t **buffersrc, uint8_t **bufferdst, int n);
void kq_crunch_unpack6(uint8_t **buffersrc, uint8_t **bufferdst, int n);

#endif
