#include "kq_stream_bind.h"

#include "kq_stream.h"
#include "kq_zov.h"

namespace {

constexpr char kq_stream_scriptsource[] = "sources/bindings/kq_stream_bind";

// Scripts see an int result.
int kq_stream_setparentclassint(kq_tstream *stream, void *value, kq_tparentcallback callback)
{
    kq_stream_setparentclass(stream, value, callback);
    return 0;
}

// Argument 0, the stream, is reported when null unless the mask says not.
template <auto F, unsigned checked = 1> constexpr auto kq_gstream = kq_zov_thunk<kq_stream_scriptsource, F, checked>;

const kq_tzovbinding kq_stream_binding[] = {
    kq_zov_bind("kq_stream_ginstall", kq_stream_ginstall),
    kq_zov_bind("kq_stream_install", kq_gstream<kq_stream_install, 0>),
    kq_zov_bind("kq_stream_uninstall", kq_gstream<kq_stream_uninstall, 0>),
    kq_zov_bind("kq_stream_setparentclass", kq_gstream<kq_stream_setparentclassint>),
    kq_zov_bind("kq_stream_save", kq_gstream<kq_stream_save>),
    kq_zov_bind("kq_stream_savechunck", kq_gstream<kq_stream_savechunck>),
    kq_zov_bind("kq_stream_free", kq_gstream<kq_stream_free>),
    kq_zov_bind("kq_stream_addref", kq_gstream<kq_stream_addref>),
    kq_zov_bind("kq_stream_getref", kq_gstream<kq_stream_getref>),
    kq_zov_bind("kq_stream_purge", kq_gstream<kq_stream_purge>),
    kq_zov_bind("kq_stream_purgeall", kq_gstream<kq_stream_purgeall, 0>),
    kq_zov_bind("kq_stream_setname", kq_gstream<kq_stream_setname>),
    kq_zov_bind("kq_stream_setxarray", kq_gstream<kq_stream_setxarray>),
    kq_zov_bind("kq_stream_deleteall", kq_gstream<kq_stream_deleteall>),
    kq_zov_bind("kq_stream_appendstream", kq_gstream<kq_stream_appendstream, 3>),
    kq_zov_bind("kq_stream_getsize", kq_gstream<kq_stream_getsize>),
    kq_zov_bind("kq_stream_setsize", kq_gstream<kq_stream_setsize>),
    kq_zov_bind("kq_stream_start", kq_gstream<kq_stream_start>),
    kq_zov_bind("kq_stream_stop", kq_gstream<kq_stream_stop>),
    kq_zov_bind("kq_stream_getpos", kq_gstream<kq_stream_getpos>),
    kq_zov_bind("kq_stream_setpos", kq_gstream<kq_stream_setpos>),
    kq_zov_bind("kq_stream_startbitstream", kq_gstream<kq_stream_startbitstream>),
    kq_zov_bind("kq_stream_stopbitstream", kq_gstream<kq_stream_stopbitstream>),
    kq_zov_bind("kq_stream_readchunck", kq_gstream<kq_stream_readchunck>),
    kq_zov_bind("kq_stream_readbitstream", kq_gstream<kq_stream_readbitstream>),
    kq_zov_bind("kq_stream_readint8", kq_gstream<kq_stream_readint8>),
    kq_zov_bind("kq_stream_readuint8", kq_gstream<kq_stream_readuint8>),
    kq_zov_bind("kq_stream_readint16", kq_gstream<kq_stream_readint16>),
    kq_zov_bind("kq_stream_readuint16", kq_gstream<kq_stream_readuint16>),
    kq_zov_bind("kq_stream_readint", kq_gstream<kq_stream_readint>),
    kq_zov_bind("kq_stream_readstring", kq_gstream<kq_stream_readstring>),
    kq_zov_bind("kq_stream_readunicode", kq_gstream<kq_stream_readunicode>),
    kq_zov_bind("kq_stream_writebitstream", kq_gstream<kq_stream_writebitstream>),
    kq_zov_bind("kq_stream_writechunck", kq_gstream<kq_stream_writechunck>),
    kq_zov_bind("kq_stream_writeint8", kq_gstream<kq_stream_writeint8>),
    kq_zov_bind("kq_stream_writeint16", kq_gstream<kq_stream_writeint16>),
    kq_zov_bind("kq_stream_writeint", kq_gstream<kq_stream_writeint>),
    kq_zov_bind("kq_stream_writefloat16", kq_gstream<kq_stream_writefloat16>),
    kq_zov_bind("kq_stream_writefloat", kq_gstream<kq_stream_writefloat>),
    kq_zov_bind("kq_stream_writelong", kq_gstream<kq_stream_writelong>),
    kq_zov_bind("kq_stream_writevoid", kq_gstream<kq_stream_writevoid>),
    kq_zov_bind("kq_stream_writestring", kq_gstream<kq_stream_writestring>),
    kq_zov_bind("kq_stream_writeunicode", kq_gstream<kq_stream_writeunicode>),
    kq_zov_bind("kq_stream_crunch", kq_gstream<kq_stream_crunch>),
    kq_zov_bind("kq_stream_decrunch", kq_gstream<kq_stream_decrunch>),
    kq_zov_bind("kq_stream_crypt", kq_gstream<kq_stream_crypt>),
    kq_zov_bind("kq_stream_decrypt", kq_gstream<kq_stream_decrypt>),
    kq_zov_bind("kq_stream_getparentclass", kq_gstream<kq_stream_getparentclass>),
    kq_zov_bind("kq_stream_new", kq_gstream<kq_stream_new, 0>),
    kq_zov_bind("kq_stream_load", kq_gstream<kq_stream_load, 0>),
    kq_zov_bind("kq_stream_loadchunck", kq_gstream<kq_stream_loadchunck, 0>),
    kq_zov_bind("kq_stream_copy", kq_gstream<kq_stream_copy>),
    kq_zov_bind("kq_stream_getname", kq_gstream<kq_stream_getname>),
    kq_zov_bind("kq_stream_getxarray", kq_gstream<kq_stream_getxarray>),
    kq_zov_bind("kq_stream_getbuffer", kq_gstream<kq_stream_getbuffer>),
    kq_zov_bind("kq_stream_readvoid", kq_gstream<kq_stream_readvoid>),
    kq_zov_bind("kq_stream_readbuffer", kq_gstream<kq_stream_readbuffer>),
    kq_zov_bind("kq_stream_writebuffer", kq_gstream<kq_stream_writebuffer>),
    kq_zov_bind("kq_stream_readfloat16", kq_gstream<kq_stream_readfloat16>),
    kq_zov_bind("kq_stream_readfloat", kq_gstream<kq_stream_readfloat>),
    kq_zov_bind("kq_stream_readlong", kq_gstream<kq_stream_readlong>),
};
constexpr int kq_stream_nbbinding = static_cast<int>(sizeof kq_stream_binding / sizeof kq_stream_binding[0]);
static_assert(kq_stream_nbbinding == 61);

} // namespace

int kq_stream_ginstall()
{
    return kq_zov_importmodule("tolvenarkq.kq_stream", kq_stream_binding, kq_stream_nbbinding);
}

const kq_tzovbinding *kq_stream_getbinding(int *count)
{
    if (count != nullptr)
        *count = kq_stream_nbbinding;
    return kq_stream_binding;
}
