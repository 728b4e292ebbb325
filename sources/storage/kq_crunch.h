#ifndef KQ_CRUNCH_H
#define KQ_CRUNCH_H

// The engine's lossless compressor. Levels 0 to 6 are byte coders reached
// through kq_crunch_pack and kq_crunch_unpack; 7 to 13 are picture levels
// with entry points of their own, for which the dispatchers do nothing.
// A stream holds neither its level nor its unpacked length: the container
// keeps both. Sources and destinations of the unpackers are cursors left
// behind what was read and written. Main thread only: all levels use the
// scratch buffers.

#include <cstddef>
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
};

struct kq_tcrunchtree {
    int32_t nbnode;
    kq_tcrunchnode *node; // kq_crunch_nbnode nodes
};

// Output size every packing operation may need for size input bytes.
int kq_crunch_getsize(int size);
// Most bytes a stream of packed bytes can unpack to at level 0 to 6 (0 for
// other levels): a stored unpacked size above it cannot be genuine, so a
// reader refuses it before allocating.
int64_t kq_crunch_getmaxunpacked(int64_t packed, int numcrunch);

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
// Shown each block the call above decodes: its stored bytes, their count,
// the unpacked size and the level (a bench lists what a load unpacks);
// null shows none.
using kq_tcrunchwatch = void (*)(const uint8_t *packed, size_t n, int size, int numcrunch);
void kq_crunch_setunpackwatch(kq_tcrunchwatch watch);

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

// ---- frame codec (levels 8, 10, 12) and its wrapped forms (9, 11, 13) ----

// A copy kind's displacement in pixels, from the block or quadrant being
// decoded to the window it copies: dx to the right, dy downwards.
struct kq_tcrunchvector {
    int32_t dx;
    int32_t dy;
};
constexpr int kq_crunch_nbvector = 256;

// The six constant vector tables of the copy kinds; 5 holds the vectors of 2.
extern const kq_tcrunchvector (&kq_crunch_motionvector1)[kq_crunch_nbvector];
extern const kq_tcrunchvector (&kq_crunch_motionvector2)[kq_crunch_nbvector];
extern const kq_tcrunchvector (&kq_crunch_motionvector3)[kq_crunch_nbvector];
extern const kq_tcrunchvector (&kq_crunch_motionvector4)[kq_crunch_nbvector];
extern const kq_tcrunchvector (&kq_crunch_motionvector5)[kq_crunch_nbvector];
extern const kq_tcrunchvector (&kq_crunch_motionvector6)[kq_crunch_nbvector];

// Most pixels a picture can have whose levels 8 to 13 stream is packed
// bytes long (0 for other levels): a stored size above it cannot be
// genuine, so a reader refuses it before allocating.
int64_t kq_crunch_getmaxvideopixels(int64_t packed, int numcrunch);

// Most bytes a frame stream of a sizex x sizey picture can hold: the first
// code byte, then per 8x8 block one code byte and 24 data bytes at most.
long kq_crunch_getvideosize(int sizex, int sizey);

// Decode one frame stream into the picture *destination points to (left
// advanced by sizex * sizey pixels) against reference (null reads as a
// picture of zeros; never written). length is only tested for > 0. The
// stream has no end mark: these read at most kq_crunch_getvideosize bytes
// and stop at the first block whose data would lie past that. Vectors
// leaving the picture are clamped into it.
void kq_crunch_unpack8(uint8_t **source, const uint16_t *reference, uint16_t **destination, int sizex, int sizey,
                       int length);
void kq_crunch_unpack10(uint8_t **source, const uint16_t *reference, uint16_t **destination, int sizex, int sizey,
                        int length);
void kq_crunch_unpack12(uint8_t **source, const uint16_t *reference, uint16_t **destination, int sizex, int sizey,
                        int length);
// The same for a stream ending at srcend, numcrunch 8, 10 or 12: nothing at
// or past srcend is read; blocks after the stream's end keep the contents
// of the destination, which still advances. Returns 0 when every block was
// decoded, -1 when the stream ended first, or when the level or a pointer is
// wrong (then nothing moves); length <= 0 moves nothing and returns 0.
int kq_crunch_unpackvideobounded(uint8_t **source, const uint8_t *srcend, const uint16_t *reference,
                                 uint16_t **destination, int sizex, int sizey, int length, int numcrunch);
// kq_crunch_unpackvideobounded through the plain pixel-by-pixel decoder,
// which the fast one matches pixel for pixel; tests compare the two.
int kq_crunch_unpackvideoplain(uint8_t **source, const uint8_t *srcend, const uint16_t *reference,
                               uint16_t **destination, int sizex, int sizey, int length, int numcrunch);

// Levels 9, 11, 13: a 32-bit little-endian inner size m, then a level-6
// stream of the m bytes of a level-8, -10 or -12 frame stream. The source
// is left behind the level-6 stream; an m the picture cannot need leaves it
// behind the size and decodes no block.
void kq_crunch_unpack9(uint8_t **source, const uint16_t *reference, uint16_t **destination, int sizex, int sizey,
                       int length);
void kq_crunch_unpack11(uint8_t **source, const uint16_t *reference, uint16_t **destination, int sizex, int sizey,
                        int length);
void kq_crunch_unpack13(uint8_t **source, const uint16_t *reference, uint16_t **destination, int sizex, int sizey,
                        int length);
// The same for a stream ending at srcend, numcrunch 9, 11 or 13: nothing at
// or past srcend is read. Returns 0 when every block was decoded, -1 when
// either stream ended first or was damaged (then no block is decoded from
// it), or when the level or a pointer is wrong (then nothing moves).
int kq_crunch_unpackwrappedbounded(uint8_t **source, const uint8_t *srcend, const uint16_t *reference,
                                   uint16_t **destination, int sizex, int sizey, int length, int numcrunch);

#endif
