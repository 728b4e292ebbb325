#include "kq_videostream_bind.h"

#include <cstdint>

#include "kq_bindrow.h"
#include "kq_videostream.h"

namespace {

constexpr char kq_videostream_sourcename[] = "sources/bindings/kq_videostream_bind";

// One row: bit i of checked refuses a null argument i (the call then gives 0).
template <auto F, unsigned checked, int line = 0> kq_tzovbinding kq_gvideostream(const char *name)
{
    return kq_bind_row<kq_videostream_sourcename, F, checked, 0, 0, line>(name);
}

constexpr unsigned kq_gvideostream_handle = 0x1;

constexpr const char *kq_videostream_ginstallwords[] = {"nothing", "void"};

// The player's flags, for scripts that build players.
constexpr kq_tbindconstant kq_videostream_constants[] = {
    {"kq_videostreamplayerflag_loop", 0x1},      {"kq_videostreamplayerflag_display", 0x2},
    {"kq_videostreamplayerflag_audio", 0x4},     {"kq_videostreamplayerflag_zoom", 0x8},
    {"kq_videostreamplayerflag_noskip", 0x10},   {"kq_videostreamplayerflag_waitskip", 0x20},
    {"kq_videostreamplayerflag_texturedisplay", 0x40},
};

} // namespace

extern const uint8_t kq_videostream_zhz[] __attribute__((weak));
extern const int kq_videostream_zhzsize __attribute__((weak));

const kq_tzovbinding kq_videostream_binding[] = {
    kq_zov_bindwords("kq_videostream_ginstall", kq_videostream_ginstall, kq_videostream_ginstallwords),
    kq_gvideostream<kq_videostream_getparentclass, kq_gvideostream_handle, __LINE__>("kq_videostream_getparentclass"),
    kq_gvideostream<kq_videostream_setparentclass, kq_gvideostream_handle, __LINE__>("kq_videostream_setparentclass"),
    kq_gvideostream<kq_videostream_new, 0>("kq_videostream_new"),
    kq_gvideostream<kq_videostream_free, kq_gvideostream_handle, __LINE__>("kq_videostream_free"),
    kq_gvideostream<kq_bind_int<kq_videostream_addref>, kq_gvideostream_handle, __LINE__>("kq_videostream_addref"),
    kq_gvideostream<kq_videostream_getref, kq_gvideostream_handle, __LINE__>("kq_videostream_getref"),
    kq_gvideostream<kq_videostream_open, kq_gvideostream_handle, __LINE__>("kq_videostream_open"),
    kq_gvideostream<kq_videostream_close, kq_gvideostream_handle, __LINE__>("kq_videostream_close"),
    kq_gvideostream<kq_videostream_getname, kq_gvideostream_handle, __LINE__>("kq_videostream_getname"),
    kq_gvideostream<kq_videostream_getnbframe, kq_gvideostream_handle, __LINE__>("kq_videostream_getnbframe"),
    kq_gvideostream<kq_videostream_getframepersecond, kq_gvideostream_handle, __LINE__>("kq_videostream_getframepersecond"),
    kq_gvideostream<kq_videostream_getbitmap, kq_gvideostream_handle, __LINE__>("kq_videostream_getbitmap"),
    kq_gvideostream<kq_videostream_getsound, kq_gvideostream_handle, __LINE__>("kq_videostream_getsound"),
    kq_gvideostream<kq_videostream_getsizex, kq_gvideostream_handle, __LINE__>("kq_videostream_getsizex"),
    kq_gvideostream<kq_videostream_getsizey, kq_gvideostream_handle, __LINE__>("kq_videostream_getsizey"),
    kq_gvideostream<kq_videostream_getvideocrunch, kq_gvideostream_handle, __LINE__>("kq_videostream_getvideocrunch"),
    kq_gvideostream<kq_videostream_getquantization, kq_gvideostream_handle, __LINE__>("kq_videostream_getquantization"),
    kq_gvideostream<kq_videostream_getsoundfrequency, kq_gvideostream_handle, __LINE__>("kq_videostream_getsoundfrequency"),
    kq_gvideostream<kq_videostream_getsoundstereo, kq_gvideostream_handle, __LINE__>("kq_videostream_getsoundstereo"),
    kq_gvideostream<kq_videostream_getcurrentframe, kq_gvideostream_handle, __LINE__>("kq_videostream_getcurrentframe"),
    kq_gvideostream<kq_videostream_getvideopointer, kq_gvideostream_handle, __LINE__>("kq_videostream_getvideopointer"),
    kq_gvideostream<kq_videostream_getsoundpointer, kq_gvideostream_handle, __LINE__>("kq_videostream_getsoundpointer"),
    kq_gvideostream<kq_videostream_getsoundcrunch, kq_gvideostream_handle, __LINE__>("kq_videostream_getsoundcrunch"),
    kq_gvideostream<kq_videostream_getsampleperframe, kq_gvideostream_handle, __LINE__>("kq_videostream_getsampleperframe"),
    kq_gvideostream<kq_videostream_getfilemode, kq_gvideostream_handle, __LINE__>("kq_videostream_getfilemode"),
    kq_gvideostream<kq_videostream_getmaxsizeperframe, kq_gvideostream_handle, __LINE__>("kq_videostream_getmaxsizeperframe"),
    kq_gvideostream<kq_videostream_read, kq_gvideostream_handle, __LINE__>("kq_videostream_read"),
    kq_gvideostream<kq_videostream_setname, kq_gvideostream_handle, __LINE__>("kq_videostream_setname"),
    kq_gvideostream<kq_videostream_setsizex, kq_gvideostream_handle, __LINE__>("kq_videostream_setsizex"),
    kq_gvideostream<kq_videostream_setsizey, kq_gvideostream_handle, __LINE__>("kq_videostream_setsizey"),
    kq_gvideostream<kq_videostream_setvideocrunch, kq_gvideostream_handle, __LINE__>("kq_videostream_setvideocrunch"),
    kq_gvideostream<kq_videostream_setquantization, kq_gvideostream_handle, __LINE__>("kq_videostream_setquantization"),
    kq_gvideostream<kq_videostream_setmaxsizeperframe, kq_gvideostream_handle, __LINE__>("kq_videostream_setmaxsizeperframe"),
    kq_gvideostream<kq_videostream_setframepersecond, kq_gvideostream_handle, __LINE__>("kq_videostream_setframepersecond"),
    kq_gvideostream<kq_videostream_setsoundfrequency, kq_gvideostream_handle, __LINE__>("kq_videostream_setsoundfrequency"),
    kq_gvideostream<kq_videostream_setsoundstereo, kq_gvideostream_handle, __LINE__>("kq_videostream_setsoundstereo"),
    kq_gvideostream<kq_videostream_setbitmap, kq_gvideostream_handle, __LINE__>("kq_videostream_setbitmap"),
    kq_gvideostream<kq_videostream_setsound, kq_gvideostream_handle, __LINE__>("kq_videostream_setsound"),
    kq_gvideostream<kq_videostream_setcurrentframe, kq_gvideostream_handle, __LINE__>("kq_videostream_setcurrentframe"),
    kq_gvideostream<kq_videostream_setvideopointer, kq_gvideostream_handle, __LINE__>("kq_videostream_setvideopointer"),
    kq_gvideostream<kq_videostream_setsoundpointer, kq_gvideostream_handle, __LINE__>("kq_videostream_setsoundpointer"),
    kq_gvideostream<kq_videostream_setsoundcrunch, kq_gvideostream_handle, __LINE__>("kq_videostream_setsoundcrunch"),
    kq_gvideostream<kq_videostream_setsampleperframe, kq_gvideostream_handle, __LINE__>("kq_videostream_setsampleperframe"),
    kq_gvideostream<kq_videostream_setnbframe, kq_gvideostream_handle, __LINE__>("kq_videostream_setnbframe"),
    kq_gvideostream<kq_videostream_write, kq_gvideostream_handle, __LINE__>("kq_videostream_write"),
    kq_gvideostream<kq_videostream_newplayer, kq_gvideostream_handle, __LINE__>("kq_videostream_newplayer"),
    kq_gvideostream<kq_videostream_getplayervideostream, kq_gvideostream_handle, __LINE__>(
        "kq_videostream_getplayervideostream"),
    kq_gvideostream<kq_videostream_setplayeraudiostream, kq_gvideostream_handle, __LINE__>(
        "kq_videostream_setplayeraudiostream"),
    kq_gvideostream<kq_videostream_streamplayer, kq_gvideostream_handle, __LINE__>("kq_videostream_streamplayer"),
    kq_gvideostream<kq_videostream_getplayermaterial, kq_gvideostream_handle, __LINE__>(
        "kq_videostream_getplayermaterial"),
    kq_gvideostream<kq_videostream_setplayermaterial, kq_gvideostream_handle, __LINE__>(
        "kq_videostream_setplayermaterial"),
    kq_gvideostream<kq_videostream_runplayer, kq_gvideostream_handle, __LINE__>("kq_videostream_runplayer"),
    kq_gvideostream<kq_videostream_freeplayer, kq_gvideostream_handle, __LINE__>("kq_videostream_freeplayer"),
};
constexpr int kq_videostream_nbbinding =
    static_cast<int>(sizeof kq_videostream_binding / sizeof kq_videostream_binding[0]);
static_assert(kq_videostream_nbbinding == 54);

int kq_videostream_ginstall()
{
    return kq_bind_import("tolvenarkq.kq_videostream", kq_videostream_binding, kq_videostream_nbbinding,
                          kq_videostream_zhz, &kq_videostream_zhzsize);
}

const kq_tzovbinding *kq_videostream_getbinding(int *count)
{
    if (count != nullptr)
        *count = kq_videostream_nbbinding;
    return kq_videostream_binding;
}

const kq_tbindconstant *kq_videostream_getconstants(int *count)
{
    if (count != nullptr)
        *count = static_cast<int>(sizeof kq_videostream_constants / sizeof kq_videostream_constants[0]);
    return kq_videostream_constants;
}
