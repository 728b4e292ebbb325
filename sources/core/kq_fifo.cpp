/*
 * Runs a ring of 64-bit cells that hands back ints, floats, longs and pointers in the order they
 * went in. Typed entry points share two templates, one writing at the write index and one reading
 * at the read index, and both indexes wrap at the cell count. One cell stays free, so that equal
 * indexes mean empty. Values carry no type tag, so pops must follow the types and order of the
 * pushes. The record is reference-counted through its parent header.
 */
#include "kq_fifo.h"

#include <cstdint>
#include <cstring>

#include "kq_mem.h"
#include "kq_sys.h"

namespace {

int usedcells(const kq_tfifo *fifo)
{
    // The difference goes negative once write has wrapped and read has not: with 8 cells, write 2
    // and read 6 give -4, then 4 used.
    int used = fifo->write - fifo->read;
    return used >= 0 ? used : used + fifo->nbcell;
}

int nextindex(const kq_tfifo *fifo, int index)
{
    return index + 1 < fifo->nbcell ? index + 1 : 0;
}

// Every cell is pointer-wide, so a long or a pointer keeps all its bits; an
// int or a float fills the low bytes of a cleared cell.
template <typename T> int push(kq_tfifo *fifo, T value, const char *message, int line)
{
    if (fifo == nullptr)
        return 0;
    // Fullness is tested in debug mode alone, so a caller needs a free cell before pushing. The
    // line comes from the typed wrapper, which makes the report point there.
    if (kq_sys_getdebugmode() != 0 && kq_fifo_getnbfreecell(fifo) <= 0)
        kq_sys_interrupt(message, __FILE__, line);
    uint64_t cell = 0;
    std::memcpy(&cell, &value, sizeof value);
    fifo->cells[fifo->write] = cell;
    fifo->write = nextindex(fifo, fifo->write);
    // This is the next write index, not a success flag: it is 0 after a wrap as well as for a null
    // ring.
    return fifo->write;
}

template <typename T> T pop(kq_tfifo *fifo, const char *message, int line)
{
    if (fifo == nullptr)
        return T(0);
    // As with push, emptiness is tested in debug mode alone; the ring must hold a value.
    if (kq_sys_getdebugmode() != 0 && usedcells(fifo) == 0)
        kq_sys_interrupt(message, __FILE__, line);
    T value;
    // Copies raw bits without conversion, so a float popped as an int gives its bit pattern.
    std::memcpy(&value, &fifo->cells[fifo->read], sizeof value);
    fifo->read = nextindex(fifo, fifo->read);
    return value;
}

} // namespace

// Null for fewer than one cell or more cells than one block can hold: a ring
// without its cells would be written through a null pointer.
kq_tfifo *kq_fifo_new(int n)
{
    const int64_t bytes = kq_mem_getcellbytes(n, static_cast<int64_t>(sizeof(uint64_t)));
    if (n < 1 || bytes < 0)
        return nullptr;
    auto *fifo = static_cast<kq_tfifo *>(kq_mem_clearallocdebug(sizeof(kq_tfifo), __FILE__, __LINE__));
    if (fifo == nullptr)
        return nullptr;
    // The cleared record already has read and write at 0, an empty ring; the cells need no
    // clearing because push writes a whole cell.
    fifo->nbcell = n;
    fifo->cells = static_cast<uint64_t *>(kq_mem_allocdebug(static_cast<unsigned>(bytes), __FILE__, __LINE__));
    if (fifo->cells == nullptr) {
        kq_mem_deallocdebug(fifo, __FILE__, __LINE__);
        return nullptr;
    }
    return fifo;
}

int kq_fifo_free(kq_tfifo *fifo)
{
    if (fifo == nullptr)
        return 0;
    int left = kq_parentclass_release(&fifo->parent);
    if (left >= 0)
        return left;
    // The parent is told while the record still exists, since its callback is stored inside it.
    kq_parentclass_notify(&fifo->parent);
    kq_mem_deallocdebug(fifo->cells, __FILE__, __LINE__);
    kq_mem_deallocdebug(fifo, __FILE__, __LINE__);
    return 0;
}

void *kq_fifo_getparentclass(kq_tfifo *fifo)
{
    return fifo != nullptr ? kq_parentclass_getparentclass(&fifo->parent) : nullptr;
}

kq_tfifo *kq_fifo_setparentclass(kq_tfifo *fifo, void *value, kq_tparentcallback callback)
{
    if (fifo != nullptr)
        kq_parentclass_setparentclass(&fifo->parent, value, callback);
    return fifo;
}

kq_tfifo *kq_fifo_addref(kq_tfifo *fifo)
{
    if (fifo != nullptr)
        kq_parentclass_addref(&fifo->parent);
    return fifo;
}

int kq_fifo_getref(kq_tfifo *fifo)
{
    return fifo != nullptr ? kq_parentclass_getref(&fifo->parent) : 0;
}

int kq_fifo_getnbcell(kq_tfifo *fifo)
{
    return fifo != nullptr ? fifo->nbcell : 0;
}

int kq_fifo_getnbusedcell(kq_tfifo *fifo)
{
    return fifo != nullptr ? usedcells(fifo) : 0;
}

int kq_fifo_getnbfreecell(kq_tfifo *fifo)
{
    // The spare cell is taken off here: 8 cells with 4 used leave 3 free, and a ring of one cell
    // can hold nothing.
    return fifo != nullptr ? fifo->nbcell - 1 - usedcells(fifo) : 0;
}

int kq_fifo_pushint(kq_tfifo *fifo, int value)
{
    return push(fifo, value, "kq_fifo_pushint() error!", __LINE__);
}

int kq_fifo_pushfloat(kq_tfifo *fifo, float value)
{
    return push(fifo, value, "kq_fifo_pushfloat() error!", __LINE__);
}

int kq_fifo_pushlong(kq_tfifo *fifo, long value)
{
    return push(fifo, value, "kq_fifo_pushlong() error!", __LINE__);
}

int kq_fifo_pushvoid(kq_tfifo *fifo, void *value)
{
    return push(fifo, value, "kq_fifo_pushvoid() error!", __LINE__);
}

int kq_fifo_popint(kq_tfifo *fifo)
{
    return pop<int>(fifo, "kq_fifo_popint() error!", __LINE__);
}

float kq_fifo_popfloat(kq_tfifo *fifo)
{
    return pop<float>(fifo, "kq_fifo_popfloat() error!", __LINE__);
}

long kq_fifo_poplong(kq_tfifo *fifo)
{
    return pop<long>(fifo, "kq_fifo_poplong() error!", __LINE__);
}

void *kq_fifo_popvoid(kq_tfifo *fifo)
{
    return pop<void *>(fifo, "kq_fifo_popvoid() error!", __LINE__);
}
