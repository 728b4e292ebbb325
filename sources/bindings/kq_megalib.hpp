#ifndef KQ_MEGALIB_HPP
#define KQ_MEGALIB_HPP

// The PNG, JPEG and zlib module as a class of static methods, each
// forwarding to the module function of the same name. Saves take a bitmap
// object (null saves nothing); loads give the new record's object, null
// and no object when nothing was read.

#include <cstdint>

#include "kq_bitmap.hpp"
#include "kq_megalib.h"

class kq_megalib {
public:
    static int install() { return kq_megalib_install(); }
    static int uninstall() { return kq_megalib_uninstall(); }
    static int pnginstall() { return kq_megalib_pnginstall(); }
    static int pnguninstall() { return kq_megalib_pnguninstall(); }
    static int jpeginstall() { return kq_megalib_jpeginstall(); }
    static int jpeguninstall() { return kq_megalib_jpeguninstall(); }
    static int zlibinstall() { return kq_megalib_zlibinstall(); }
    static int zlibuninstall() { return kq_megalib_zlibuninstall(); }
    static int tokamakinstall() { return kq_megalib_tokamakinstall(); }
    static int tokamakuninstall() { return kq_megalib_tokamakuninstall(); }

    static int zlibpack(const char *source, char *destination, int *size)
    {
        return kq_megalib_zlibpack(source, destination, size);
    }
    // The cursors move as the module's do; the size is not needed.
    static int zlibunpack(char **source, char **destination, int)
    {
        if (source == nullptr || destination == nullptr)
            return 0;
        auto *in = reinterpret_cast<uint8_t *>(*source);
        auto *out = reinterpret_cast<uint8_t *>(*destination);
        const int produced = kq_megalib_zlibunpack(&in, &out);
        *source = reinterpret_cast<char *>(in);
        *destination = reinterpret_cast<char *>(out);
        return produced;
    }

    static int pngsavechunckbitmap(kq_bitmap *bitmap, int file)
    {
        return kq_megalib_pngsavechunckbitmap(record(bitmap), file);
    }
    static int pngsavebitmap(kq_bitmap *bitmap, const char *name)
    {
        return kq_megalib_pngsavebitmap(record(bitmap), name);
    }
    static kq_bitmap *pngloadchunckbitmap(int file)
    {
        return kq_bitmap::getparentclass(kq_megalib_pngloadchunckbitmap(file));
    }
    static kq_bitmap *pngloadbitmap(const char *name)
    {
        return kq_bitmap::getparentclass(kq_megalib_pngloadbitmap(name));
    }

    static int jpegsavechunckbitmap(kq_bitmap *bitmap, int file)
    {
        return kq_megalib_jpegsavechunckbitmap(record(bitmap), file);
    }
    static int jpegsavebitmap(kq_bitmap *bitmap, const char *name)
    {
        return kq_megalib_jpegsavebitmap(record(bitmap), name);
    }
    static kq_bitmap *jpegloadchunckbitmap(int file)
    {
        return kq_bitmap::getparentclass(kq_megalib_jpegloadchunckbitmap(file));
    }
    static kq_bitmap *jpegloadbitmap(const char *name)
    {
        return kq_bitmap::getparentclass(kq_megalib_jpegloadbitmap(name));
    }

private:
    static kq_tbitmap *record(kq_bitmap *bitmap) { return bitmap != nullptr ? bitmap->getbaseclass() : nullptr; }
};

#endif
