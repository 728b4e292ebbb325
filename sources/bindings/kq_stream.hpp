#ifndef KQ_STREAM_HPP
#define KQ_STREAM_HPP

// The byte stream as an object: one object per record, holding only the
// record pointer, the record's parent with deleteclass as the callback.
// free() pools the record with its pair, so the object lives on until the
// frame purge destroys the record, and a recycled record comes back with
// the same object.

#include <cstdint>

#include "kq_parentclass.hpp"
#include "kq_stream.h"
#include "kq_stream_bind.h"
#include "kq_streamchunck.h"
#include "kq_xarray.hpp"

class kq_stream {
public:
    using record = kq_tstream;
    static constexpr const char *source = "kq_stream_hpp";

    // Does nothing: an object from cleared memory holds null.
    kq_stream() {}
    explicit kq_stream(kq_tstream *record) : stream(record)
    {
        kq_stream_setparentclass(record, this, kq_stream::deleteclass);
    }
    // Neither frees nor detaches the record.
    ~kq_stream() {}

    kq_tstream *getbaseclass() { return stream; }
    static kq_stream *getparentclass(kq_tstream *record) { return wrapper::getparentclass(record); }
    static void deleteclass(void *object) { wrapper::deleteclass(object); }

    // ---- factories ----

    // A pooled stream, with its object, or a new one. A pooled record that
    // another owner's pair holds stays pooled for that owner (the purge
    // tells it); the next one is taken instead.
    static kq_stream *newstream()
    {
        kq_tstream *record = kq_stream_new();
        if (kq_stream *object = getparentclass(record); object != nullptr)
            return object;
        kq_stream *object = kq_stream_getparentclass(record) != nullptr ? newstream() : nullptr;
        kq_stream_free(record); // back on the pool where it was
        return object;
    }
    // The bytes in a stream of newstream (the name is not copied), as
    // kq_stream_copy makes it; null for null.
    kq_stream *copy()
    {
        if (stream == nullptr)
            return nullptr;
        kq_stream *object = newstream();
        if (object != nullptr)
            kq_stream_appendstream(object->stream, stream);
        return object;
    }
    static kq_stream *load(const char *name) { return wrapper::bind(kq_stream_load(name)); }
    static kq_stream *loadchunck(int file, int end, int start)
    {
        return wrapper::bind(kq_stream_loadchunck(file, end, start));
    }

    // ---- module state ----

    static void install() { kq_stream_install(); }
    static void uninstall() { kq_stream_uninstall(); }
    static void purgeall() { kq_stream_purgeall(); }
    static int ginstall() { return kq_stream_ginstall(); }

    // ---- life ----

    kq_tstream *setparentclass(void *value, kq_tparentcallback callback)
    {
        return kq_stream_setparentclass(stream, value, callback);
    }
    int addref() { return kq_stream_addref(stream); }
    int getref() { return kq_stream_getref(stream); }
    // Pools the record; this object stays until the purge releases it.
    void free() { kq_stream_free(stream); }
    void purge() { kq_stream_purge(stream); }

    // ---- attributes and raw access ----

    const char *getname() { return kq_stream_getname(stream); }
    void setname(const char *text) { kq_stream_setname(stream, text); }
    int getsize() { return kq_stream_getsize(stream); }
    void setsize(int n) { kq_stream_setsize(stream, n); }
    int getpos() { return kq_stream_getpos(stream); }
    void setpos(int pos) { kq_stream_setpos(stream, pos); }
    void start() { kq_stream_start(stream); }
    void stop() { kq_stream_stop(stream); }
    void *getbuffer() { return kq_stream_getbuffer(stream); }
    void *writebuffer(int n) { return kq_stream_writebuffer(stream, n); }
    void *readbuffer(int n) { return kq_stream_readbuffer(stream, n); }
    // The byte container's object; null without a container.
    kq_xarray *getxarray() { return kq_xarray::getparentclass(kq_stream_getxarray(stream)); }
    // The previous container is not freed; null takes the container away.
    void setxarray(kq_xarray *container) { kq_stream_setxarray(stream, kq_parentwrapper<kq_xarray>::base(container)); }
    void deleteall() { kq_stream_deleteall(stream); }
    void appendstream(kq_stream *other) { kq_stream_appendstream(stream, wrapper::base(other)); }

    // ---- typed writes ----

    void writeint8(int value) { kq_stream_writeint8(stream, value); }
    void writeint16(int value) { kq_stream_writeint16(stream, value); }
    void writeint(int value) { kq_stream_writeint(stream, value); }
    void writelong(long value) { kq_stream_writelong(stream, value); }
    void writevoid(const void *value) { kq_stream_writevoid(stream, value); }
    void writefloat(float value) { kq_stream_writefloat(stream, value); }
    void writefloat16(float value) { kq_stream_writefloat16(stream, value); }
    void writestring(const char *text) { kq_stream_writestring(stream, text); }
    void writeunicode(const uint16_t *text) { kq_stream_writeunicode(stream, text); }
    void writechunck(const char *tag) { kq_stream_writechunck(stream, tag); }
    void writebitstream(int count, int value) { kq_stream_writebitstream(stream, count, value); }

    // ---- typed reads ----

    int readint8() { return kq_stream_readint8(stream); }
    int readuint8() { return kq_stream_readuint8(stream); }
    int readint16() { return kq_stream_readint16(stream); }
    int readuint16() { return kq_stream_readuint16(stream); }
    int readint() { return kq_stream_readint(stream); }
    long readlong() { return kq_stream_readlong(stream); }
    void *readvoid() { return kq_stream_readvoid(stream); }
    float readfloat() { return kq_stream_readfloat(stream); }
    float readfloat16() { return kq_stream_readfloat16(stream); }
    int readstring(char *buffer) { return kq_stream_readstring(stream, buffer); }
    int readunicode(uint16_t *buffer) { return kq_stream_readunicode(stream, buffer); }
    int readchunck(const char *tag) { return kq_stream_readchunck(stream, tag); }
    int readbitstream(int count) { return kq_stream_readbitstream(stream, count); }
    void startbitstream() { kq_stream_startbitstream(stream); }
    void stopbitstream() { kq_stream_stopbitstream(stream); }

    // ---- whole-content transforms and storage ----

    void crunch(int level) { kq_stream_crunch(stream, level); }
    int decrunch() { return kq_stream_decrunch(stream); }
    void crypt(int type, const char *password) { kq_stream_crypt(stream, type, password); }
    void decrypt(int type, const char *password) { kq_stream_decrypt(stream, type, password); }
    void savechunck(int file) { kq_stream_savechunck(stream, file); }
    void save(const char *name) { kq_stream_save(stream, name); }

private:
    using wrapper = kq_parentwrapper<kq_stream>;
    kq_tstream *stream;
};

static_assert(sizeof(kq_stream) == sizeof(kq_tstream *));

#endif
