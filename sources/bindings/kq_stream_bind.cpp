/*
 * Makes the stream operations callable from scripts. Each operation is wrapped at compile time in
 * a thunk, and its row in one constant table pairs the script name with that thunk and a
 * declaration drawn from the same function. The import callback hands the whole table to
 * kq_bind_import under the module name, together with the packed script header if one is linked
 * in. The accessor gives the same table to C++ callers, and works whether or not the import has
 * run, because the table is constant.
 */
#include "kq_stream_bind.h"

#include <cstdint>

#include "kq_stream.h"
#include "kq_streamchunck.h"
#include "kq_bindrow.h"
#include "kq_zov.h"

namespace {

// A named array, because a string literal can't be a template argument while an array with static
// storage can.
constexpr char kq_stream_scriptsource[] = "sources/bindings/kq_stream_bind";

// Scripts see an int result.
int kq_stream_setparentclassint(kq_tstream *stream, void *value, kq_tparentcallback callback)
{
    // Nothing from this call is passed on, so the 0 tells a script nothing about success. The
    // table registers this wrapper under the plain kq_stream_setparentclass name.
    kq_stream_setparentclass(stream, value, callback);
    return 0;
}

// Argument 0, the stream, is reported when null unless the mask says not,
// with the row's line.
template <auto F, unsigned checked, int line>
constexpr auto kq_gstream = kq_zov_thunk<kq_stream_scriptsource, F, checked, line>;

// A row: the thunk of F and its declaration.
template <auto F, int line, unsigned checked = 1> constexpr kq_tzovbinding kq_gstreamrow(const char *name)
{
    // F and the mask go to both the declaration and the thunk, so the two can't disagree. The name
    // comes separately, which lets a wrapper stand under another function's name.
    return kq_zov_bindsigned<F, checked>(name, kq_gstream<F, checked, line>);
}

// The install row is bound directly, without a thunk, so its declaration is spelled out by hand:
// an int result and no arguments.
constexpr const char *kq_stream_ginstallwords[] = {"int"};

// The mask has one bit per argument: the default 1 covers argument 0, 3 (binary 11) also covers
// argument 1 of kq_stream_appendstream, and 0 leaves argument 0 unchecked, as for install, new and
// load. __LINE__ has to be written in the row itself; inside kq_gstreamrow it would give the same
// line for every row.
const kq_tzovbinding kq_stream_binding[] = {
    kq_zov_bindwords("kq_stream_ginstall", kq_stream_ginstall, kq_stream_ginstallwords),
    kq_gstreamrow<kq_stream_install, __LINE__, 0>("kq_stream_install"),
    kq_gstreamrow<kq_stream_uninstall, __LINE__, 0>("kq_stream_uninstall"),
    kq_gstreamrow<kq_stream_setparentclassint, __LINE__>("kq_stream_setparentclass"),
    kq_gstreamrow<kq_stream_save, __LINE__>("kq_stream_save"),
    kq_gstreamrow<kq_stream_savechunck, __LINE__>("kq_stream_savechunck"),
    kq_gstreamrow<kq_stream_free, __LINE__>("kq_stream_free"),
    kq_gstreamrow<kq_stream_addref, __LINE__>("kq_stream_addref"),
    kq_gstreamrow<kq_stream_getref, __LINE__>("kq_stream_getref"),
    kq_gstreamrow<kq_stream_purge, __LINE__>("kq_stream_purge"),
    kq_gstreamrow<kq_stream_purgeall, __LINE__, 0>("kq_stream_purgeall"),
    kq_gstreamrow<kq_stream_setname, __LINE__>("kq_stream_setname"),
    kq_gstreamrow<kq_stream_setxarray, __LINE__>("kq_stream_setxarray"),
    kq_gstreamrow<kq_stream_deleteall, __LINE__>("kq_stream_deleteall"),
    kq_gstreamrow<kq_stream_appendstream, __LINE__, 3>("kq_stream_appendstream"),
    kq_gstreamrow<kq_stream_getsize, __LINE__>("kq_stream_getsize"),
    kq_gstreamrow<kq_stream_setsize, __LINE__>("kq_stream_setsize"),
    kq_gstreamrow<kq_stream_start, __LINE__>("kq_stream_start"),
    kq_gstreamrow<kq_stream_stop, __LINE__>("kq_stream_stop"),
    kq_gstreamrow<kq_stream_getpos, __LINE__>("kq_stream_getpos"),
    kq_gstreamrow<kq_stream_setpos, __LINE__>("kq_stream_setpos"),
    kq_gstreamrow<kq_stream_startbitstream, __LINE__>("kq_stream_startbitstream"),
    kq_gstreamrow<kq_stream_stopbitstream, __LINE__>("kq_stream_stopbitstream"),
    kq_gstreamrow<kq_stream_readchunck, __LINE__>("kq_stream_readchunck"),
    kq_gstreamrow<kq_stream_readbitstream, __LINE__>("kq_stream_readbitstream"),
    kq_gstreamrow<kq_stream_readint8, __LINE__>("kq_stream_readint8"),
    kq_gstreamrow<kq_stream_readuint8, __LINE__>("kq_stream_readuint8"),
    kq_gstreamrow<kq_stream_readint16, __LINE__>("kq_stream_readint16"),
    kq_gstreamrow<kq_stream_readuint16, __LINE__>("kq_stream_readuint16"),
    kq_gstreamrow<kq_stream_readint, __LINE__>("kq_stream_readint"),
    kq_gstreamrow<kq_stream_readstring, __LINE__>("kq_stream_readstring"),
    kq_gstreamrow<kq_stream_readunicode, __LINE__>("kq_stream_readunicode"),
    kq_gstreamrow<kq_stream_writebitstream, __LINE__>("kq_stream_writebitstream"),
    kq_gstreamrow<kq_stream_writechunck, __LINE__>("kq_stream_writechunck"),
    kq_gstreamrow<kq_stream_writeint8, __LINE__>("kq_stream_writeint8"),
    kq_gstreamrow<kq_stream_writeint16, __LINE__>("kq_stream_writeint16"),
    kq_gstreamrow<kq_stream_writeint, __LINE__>("kq_stream_writeint"),
    kq_gstreamrow<kq_stream_writefloat16, __LINE__>("kq_stream_writefloat16"),
    kq_gstreamrow<kq_stream_writefloat, __LINE__>("kq_stream_writefloat"),
    kq_gstreamrow<kq_stream_writelong, __LINE__>("kq_stream_writelong"),
    kq_gstreamrow<kq_stream_writevoid, __LINE__>("kq_stream_writevoid"),
    kq_gstreamrow<kq_stream_writestring, __LINE__>("kq_stream_writestring"),
    kq_gstreamrow<kq_stream_writeunicode, __LINE__>("kq_stream_writeunicode"),
    kq_gstreamrow<kq_stream_crunch, __LINE__>("kq_stream_crunch"),
    kq_gstreamrow<kq_stream_decrunch, __LINE__>("kq_stream_decrunch"),
    kq_gstreamrow<kq_stream_crypt, __LINE__>("kq_stream_crypt"),
    kq_gstreamrow<kq_stream_decrypt, __LINE__>("kq_stream_decrypt"),
    kq_gstreamrow<kq_stream_getparentclass, __LINE__>("kq_stream_getparentclass"),
    kq_gstreamrow<kq_stream_new, __LINE__, 0>("kq_stream_new"),
    kq_gstreamrow<kq_stream_load, __LINE__, 0>("kq_stream_load"),
    kq_gstreamrow<kq_stream_loadchunck, __LINE__, 0>("kq_stream_loadchunck"),
    kq_gstreamrow<kq_stream_copy, __LINE__>("kq_stream_copy"),
    kq_gstreamrow<kq_stream_getname, __LINE__>("kq_stream_getname"),
    kq_gstreamrow<kq_stream_getxarray, __LINE__>("kq_stream_getxarray"),
    kq_gstreamrow<kq_stream_getbuffer, __LINE__>("kq_stream_getbuffer"),
    kq_gstreamrow<kq_stream_readvoid, __LINE__>("kq_stream_readvoid"),
    kq_gstreamrow<kq_stream_readbuffer, __LINE__>("kq_stream_readbuffer"),
    kq_gstreamrow<kq_stream_writebuffer, __LINE__>("kq_stream_writebuffer"),
    kq_gstreamrow<kq_stream_readfloat16, __LINE__>("kq_stream_readfloat16"),
    kq_gstreamrow<kq_stream_readfloat, __LINE__>("kq_stream_readfloat"),
    kq_gstreamrow<kq_stream_readlong, __LINE__>("kq_stream_readlong"),
};
constexpr int kq_stream_nbbinding = static_cast<int>(sizeof kq_stream_binding / sizeof kq_stream_binding[0]);
// A row added or lost by accident stops the build here. A wanted change must update this number,
// and the count quoted in the header with it.
static_assert(kq_stream_nbbinding == 61);

} // namespace

// The packed script header the build generates from the table.
extern const uint8_t kq_stream_zhz[] __attribute__((weak));
// Weak: if no object file defines these two symbols, the link still succeeds and their addresses
// are null.
extern const int kq_stream_zhzsize __attribute__((weak));

int kq_stream_ginstall()
{
    // The size goes by address, not by value, since reading an undefined weak int would go through
    // a null address.
    return kq_bind_import("tolvenarkq.kq_stream", kq_stream_binding, kq_stream_nbbinding, kq_stream_zhz,
                          &kq_stream_zhzsize);
}

const kq_tzovbinding *kq_stream_getbinding(int *count)
{
    // Null is accepted from callers that want only the table.
    if (count != nullptr)
        *count = kq_stream_nbbinding;
    // Static storage: the pointer stays valid for the whole run and must not be freed.
    return kq_stream_binding;
}
