// Particles: the PEMI chunk of an emitter.
#include "kq_particle.h"

#include <cstring>
#include <initializer_list>

#include "kq_consolprint.h"
#include "kq_file.h"
#include "kq_filechunck.h"
#include "kq_mem.h"
#include "kq_stream.h"
#include "kq_streamchunck.h"
#include "kq_version.h"

namespace {

constexpr char kq_particle_source[] = "kq_particlefile";
constexpr char kq_particle_newer[] = "kq_particle_emitterloadchunck() warning: newer version found.";

// The raw payload at its longest: 58 four-byte values and three names.
constexpr int kq_particle_rawsize = 58 * 4 + 3 * kq_particle_namesize;

// The stored values in their file order; the actor name only above
// version 8288.
template <typename V> void eachvalue(kq_tparticleemitter *e, int version, V &&v)
{
    // The visitor gets the values by reference, so this single walk serves saving and loading, and
    // the two orders cannot drift apart. Adding, removing or moving a line changes the file
    // layout. The model, material and bitmap pointers, the user id, the flags and the timers are
    // not part of it, so they are still zero in a freshly loaded emitter.
    v.i(e->locktocamera);
    v.f(e->cameraheight);
    // Listing the addresses fixes the file order here, whatever the order of the members in the
    // struct.
    for (int32_t *p : {&e->collision, &e->gravity, &e->randomdirection, &e->randomang, &e->randomscale,
                       &e->randomvector, &e->randomrotation, &e->lockangx, &e->lockangy, &e->lockangz,
                       &e->lifecount})
        v.i(*p);
    v.f(e->maxspeed);
    if (version > kq_particle_versionnoactorname)
        v.s(e->actorname);
    v.s(e->modelname);
    v.s(e->materialname);
    v.i(e->render);
    for (float *p : {&e->mapx, &e->mapy, &e->sizemap, &e->size})
        v.f(*p);
    v.i(e->period);
    for (float &b : e->boxsize)
        v.f(b);
    v.i(e->life);
    v.i(e->pause);
    for (float &x : e->vector)
        v.f(x);
    for (float &x : e->rotation)
        v.f(x);
    for (int32_t &c : e->globalcolor)
        v.i(c);
    v.i(e->colortime);
    v.i(e->alphatime);
    for (int32_t &c : e->startcolor)
        v.i(c);
    for (int32_t &c : e->endcolor)
        v.i(c);
    for (float *p : {&e->startscale, &e->endscale, &e->gravityspeed, &e->gravityfactor, &e->gravityground})
        v.f(*p);
    v.i(e->nbparticle);
    v.f(e->distancemax);
    for (float &x : e->pos)
        v.f(x);
    v.i(e->sector);
    for (float &x : e->ang)
        v.f(x);
}

struct streamwriter {
    kq_tstream *stream;
    // Takes a reference although it changes nothing, because eachvalue() calls writer and readers
    // alike.
    void i(int32_t &x) { kq_stream_writeint(stream, x); }
    void f(float &x) { kq_stream_writefloat(stream, x); }
    void s(char *x) { kq_stream_writestring(stream, x); }
};

struct streamreader {
    kq_tstream *stream;
    void i(int32_t &x) { x = kq_stream_readint(stream); }
    void f(float &x) { x = kq_stream_readfloat(stream); }
    void s(char *x) { kq_stream_readstring(stream, x); }
};

// Little-endian values of a payload read whole: whatever lies past its end
// stays 0.
struct rawreader {
    const uint8_t *p;
    // Carries over from one value to the next, since eachvalue() uses one visitor object for the
    // whole walk.
    int at = 0;
    void take(void *to, int n)
    {
        // There is no length test here: the walk may take at most kq_particle_rawsize bytes, which
        // is what readraw() allocates, so a further raw value needs that constant raised too.
        // Copying bytes also copes with values that are not aligned.
        std::memcpy(to, p + at, static_cast<size_t>(n));
        at += n;
    }
    void i(int32_t &x) { take(&x, 4); }
    void f(float &x) { take(&x, 4); }
    void s(char *x)
    {
        take(x, kq_particle_namesize);
        // A stored name may fill its whole field without a terminator, so the last byte is given
        // up for one.
        x[kq_particle_namesize - 1] = 0;
    }
};

void readraw(int file, int version, kq_tparticleemitter *e)
{
    auto *buffer = static_cast<uint8_t *>(kq_mem_clearallocdebug(kq_particle_rawsize, kq_particle_source, __LINE__));
    if (buffer == nullptr)
        return;
    int n = kq_filechunck_getpayloadsize(file);
    // A negative size counts as empty and an oversized payload is cut to the buffer. With 56
    // bytes, the first 14 values, up to maxspeed, are filled; the names after them come out empty
    // and the other values 0.
    n = n < 0 ? 0 : (n > kq_particle_rawsize ? kq_particle_rawsize : n);
    if (n > 0)
        kq_filechunck_read(file, buffer, n);
    eachvalue(e, version, rawreader{buffer});
    kq_mem_deallocdebug(buffer, kq_particle_source, __LINE__);
}

void readstream(int file, int end, kq_tparticleemitter *e)
{
    kq_tstream *stream = kq_stream_loadchunck(file, end, 0);
    kq_stream_start(stream);
    eachvalue(e, kq_tolvenar_getversion(), streamreader{stream});
    kq_stream_free(stream);
}

// The second tag is tried only when the first fails. After true the caller has one chunk to close,
// after false none.
bool openeither(int file, int end, const char *tag, const char *other, int offset)
{
    return kq_filechunck_openread(file, end, tag, offset) >= 0 || kq_filechunck_openread(file, end, other, offset) >= 0;
}

} // namespace

int kq_particle_emittersavechunck(kq_tparticleemitter *emitter, int file)
{
    kq_filechunck_openwrite(file, "PEMI");
    // A null emitter still produces a PEMI chunk, with neither VERS nor EMIT inside.
    if (emitter == nullptr)
        return kq_filechunck_close(file);
    kq_filechunck_writechildint(file, "VERS", kq_tolvenar_getversion());
    kq_filechunck_openwrite(file, "EMIT");
    kq_tstream *stream = kq_stream_new();
    // A recycled stream keeps its name: none of it belongs in the file.
    kq_stream_setname(stream, "");
    kq_stream_start(stream);
    eachvalue(emitter, kq_tolvenar_getversion(), streamwriter{stream});
    kq_stream_stop(stream);
    kq_stream_savechunck(stream, file);
    kq_stream_free(stream);
    // Chunks close from the inside out: EMIT here, then PEMI, whose close gives the result.
    kq_filechunck_close(file);
    return kq_filechunck_close(file);
}

// Returns null when no chunk opens, when its version is newer than the running one, or when the
// allocation fails. Otherwise the caller owns the emitter.
kq_tparticleemitter *kq_particle_emitterloadchunck(int file, int end, int offset)
{
    if (!openeither(file, end, "PEMI", "PTCL", offset))
        return nullptr;
    // Preset because the result of the read is not looked at: if nothing is stored, the version
    // counts as 0.
    int version = 0;
    kq_filechunck_readchildint(file, end, "VERS", &version);
    if (version > kq_tolvenar_getversion()) {
        kq_filechunck_close(file);
        kq_winbox_printcolorconsol(kq_particle_newer, kq_winbox_warningcolor);
        return nullptr;
    }
    auto *e = static_cast<kq_tparticleemitter *>(
        kq_mem_clearallocdebug(sizeof(kq_tparticleemitter), kq_particle_source, __LINE__));
    // The allocation is tested first, so a failure opens no inner chunk and only the outer one is
    // left to close. Without an EMIT or TRAN chunk the emitter is still returned, with all its
    // values 0.
    if (e != nullptr && openeither(file, end, "EMIT", "TRAN", 0)) {
        if (version > kq_particle_versionraw)
            readstream(file, end, e);
        else
            readraw(file, version, e);
        kq_filechunck_close(file);
    }
    kq_filechunck_close(file);
    return e;
}

int kq_particle_emittersave(kq_tparticleemitter *emitter, const char *filename)
{
    // The chunk writer is passed as the callback, so a standalone file gets the same PEMI chunk as
    // an embedded one.
    return kq_filechunck_savefile(filename, emitter, kq_particle_emittersavechunck);
}

kq_tparticleemitter *kq_particle_emitterload(const char *filename)
{
    return kq_filechunck_loadfile(filename, kq_particle_emitterloadchunck);
}
