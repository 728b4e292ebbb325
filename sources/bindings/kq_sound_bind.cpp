/*
 * Describes the sound module to the script engine: a table of script functions, a table of
 * constants and the header as text declarations. Most rows point straight at a kq_sound function,
 * and three go through small wrappers here that check a file first or drop a result. A row also
 * says which arguments must not be null, which are written back and what a refused call returns.
 * kq_sound_ginstall gives the function table to kq_bind_import, and the getters expose the tables
 * to other code. Script names, row order and argument positions have to agree with the kq_sound
 * functions by hand.
 */
#include "kq_sound_bind.h"

#include <cstdint>

#include "kq_bindrow.h"
#include "kq_file.h"
#include "kq_sound.h"

namespace {

// Used in two ways: as a template argument of every row made by kq_gsound, which needs a named
// array and not a literal, and as the source name in the errors the wrappers raise themselves.
constexpr char kq_sound_sourcename[] = "sources/bindings/kq_sound_bind";

// One row: bit i of checked refuses a null argument i (the call then gives
// failure), bit i of out writes argument i back.
template <auto F, unsigned checked = 0, unsigned out = 0, int failure = 0, int line = 0>
constexpr kq_tzovbinding kq_gsound(const char *name)
{
    // All settings after F have defaults, so a plain row names only its function. Since line comes
    // last, a row with a null check must spell out the masks and the failure value before it.
    // __LINE__ is written in the row, so that an error points at that row and not at this helper.
    return kq_bind_row<kq_sound_sourcename, F, checked, out, failure, line>(name);
}

// A file that is not there is the script's error, before the loader or the
// music stream opens anything (the playing music stays).
kq_tsound *kq_gsound_loadwav(const char *filename)
{
    // Size 0 stands for a file that is not there, so an empty file is refused in the same way.
    if (kq_file_getsize(filename) == 0) {
        // The error is raised here because the row for this wrapper has no null check and leaves
        // its line at 0; __LINE__ therefore names this spot and not the row.
        kq_zov_error(kq_sound_sourcename, __LINE__);
        // The script sees a null sound, so it has to test the result before using it as a handle.
        return nullptr;
    }
    // Reached only with a file of some size. Whatever the loader returns goes to the script as it
    // is, including a null if it makes no sound.
    return kq_sound_loadwav(filename);
}

int kq_gsound_initmusic(const char *filename, int volume, int panning)
{
    // The test has to come before kq_sound_initmusic: a wrong name then leaves the current music
    // alone instead of ending it for nothing.
    if (kq_file_getsize(filename) == 0) {
        // Reported under the same source name as in kq_gsound_loadwav, so the line is what tells
        // the two errors apart.
        kq_zov_error(kq_sound_sourcename, __LINE__);
        // Gives the script a value to tell a missing file from a started call, though the header
        // declares the function without a result.
        return -1;
    }
    // Volume and panning are passed on as the script gave them; no range is checked here.
    kq_sound_initmusic(filename, volume, panning);
    // 0 says that the file was found and the call was made. Nothing from kq_sound_initmusic is
    // examined, so it does not prove that the music plays.
    return 0;
}

// The driver's answer means nothing to a script.
void kq_gsound_stop(int voice)
{
    // The result is dropped by calling it as a statement in a void function, which is why the row
    // for kq_sound_stop names this wrapper and not the library function.
    kq_sound_stop(voice);
}

// Bit 0, the sound in argument 0. Rows without it either take no sound first or leave a null one
// to the function.
constexpr unsigned kq_gsound_handle = 0x1;
// Bits 0 and 1, for calls whose two sounds are arguments 0 and 1: appendsound and mixsound. It
// does not fit copysound, where argument 1 is the sample position and the source sound is argument
// 2.
constexpr unsigned kq_gsound_handles = 0x3;
// A mask of arguments to write back, not to check: 0xc is 0x4 | 0x8, bits 2 and 3. In getsample
// the sound is argument 0, possample 1, left 2 and right 3, so both channels return to the script.
constexpr unsigned kq_gsound_sample = 0xc;

// Given by hand to the ginstall row, which is built by kq_zov_bindwords and not by kq_gsound.
constexpr const char *kq_sound_ginstallwords[] = {"nothing", "void"};

// The values are literals, so nothing here ties them to the definitions the sound code uses; a
// change there has to be repeated in this table. The voice flags are single bits with their
// hexadecimal text beside them, and both forms must be kept equal. Flags combine by or: loop with
// paused is 0x4 | 0x10 = 0x14. The states are plain numbers 0, 1 and 2 and are not meant to be
// combined.
constexpr kq_tbindconstant kq_sound_constants[] = {
    {"kq_sound_nbvoice", 16},
    {"kq_soundvoice_flagnone", 0x0, "0x0"},
    {"kq_soundvoice_flaglocked", 0x1, "0x1"},
    {"kq_soundvoice_flaglockvoice", 0x2, "0x2"},
    {"kq_soundvoice_flagloop", 0x4, "0x4"},
    {"kq_soundvoice_flaghighlevel", 0x8, "0x8"},
    {"kq_soundvoice_flagpaused", 0x10, "0x10"},
    {"kq_soundstate_stopped", 0},
    {"kq_soundstate_playing", 1},
    {"kq_soundstate_paused", 2},
};

// The script header as the module's documentation writes it.
constexpr const char *kq_sound_type[] = {"kq_tdeleteparentclass", "kq_tzov", "kq_tsound"};
// Each entry is result type, function name, then type and name for each argument, all separated by
// commas; "nothing" stands for an absent result or argument list. In getsample the two rint
// arguments are the ones the row writes back. There are 106 entries against 102 rows, since the
// four functions that insert and delete load and save extensions appear here and have no row. A
// check for equal counts would therefore fail, and a new function must be added to both places by
// hand.
constexpr const char *kq_sound_declaration[] = {
    "nothing,kq_sound_ginstall,kq_tzov,ptr_tzov",
    "void,kq_sound_getparentclass,kq_tsound,ptr_tsound",
    "nothing,kq_sound_setparentclass,kq_tsound,ptr_tsound,void,parentclass,kq_tdeleteparentclass,deleteparentclass",
    "kq_tsound,kq_sound_load,string,filename",
    "kq_tsound,kq_sound_loadchunck,int,filenum,int,filelen,int,offset",
    "kq_tsound,kq_sound_loadall,string,filename",
    "kq_tsound,kq_sound_loadwav,string,filename",
    "nothing,kq_sound_save,kq_tsound,ptr_tsound,string,filename",
    "int,kq_sound_savechunck,kq_tsound,ptr_tsound,int,filenum",
    "nothing,kq_sound_saveall,kq_tsound,ptr_tsound,string,filename",
    "nothing,kq_sound_savewav,kq_tsound,ptr_tsound,string,filename",
    "nothing,kq_sound_insertloadextension,void,callback",
    "nothing,kq_sound_insertsaveextension,void,callback",
    "nothing,kq_sound_deleteloadextension,void,callback",
    "nothing,kq_sound_deletesaveextension,void,callback",
    "nothing,kq_sound_free,kq_tsound,ptr_tsound",
    "nothing,kq_sound_addref,kq_tsound,ptr_tsound",
    "int,kq_sound_getref,kq_tsound,ptr_tsound",
    "kq_tsound,kq_sound_create,string,name,int,freq,int,stereo,int,nbsample",
    "kq_tsound,kq_sound_copy,kq_tsound,ptr_tsound",
    "string,kq_sound_getname,kq_tsound,ptr_tsound",
    "nothing,kq_sound_setname,kq_tsound,ptr_tsound,string,name",
    "int,kq_sound_getsize,kq_tsound,ptr_tsound",
    "void,kq_sound_getbuffer,kq_tsound,ptr_tsound",
    "int,kq_sound_getfreq,kq_tsound,ptr_tsound",
    "nothing,kq_sound_setfreq,kq_tsound,ptr_tsound,int,freq",
    "int,kq_sound_getstereo,kq_tsound,ptr_tsound",
    "nothing,kq_sound_crunch,kq_tsound,ptr_tsound,int,level",
    "int,kq_sound_getcrunch,kq_tsound,ptr_tsound",
    "int,kq_sound_getcrunchsize,kq_tsound,ptr_tsound",
    "nothing,kq_sound_convert,kq_tsound,ptr_tsound,int,freq,int,stereo",
    "int,kq_sound_getnbsample,kq_tsound,ptr_tsound",
    "nothing,kq_sound_insertsample,kq_tsound,ptr_tsound,int,nbsample,int,possample",
    "nothing,kq_sound_deletesample,kq_tsound,ptr_tsound,int,nbsample,int,possample",
    "nothing,kq_sound_getsample,kq_tsound,ptr_tsound,int,possample,rint,left,rint,right",
    "nothing,kq_sound_setsample,kq_tsound,ptr_tsound,int,possample,int,left,int,right",
    "nothing,kq_sound_clear,kq_tsound,ptr_tsound",
    "nothing,kq_sound_generatesinus,kq_tsound,ptr_tsound,int,freq,int,volume",
    "nothing,kq_sound_generatesquare,kq_tsound,ptr_tsound,int,freq,int,volume",
    "nothing,kq_sound_copysound,kq_tsound,ptr_tsound,int,samplepos,kq_tsound,src_tsound",
    "nothing,kq_sound_appendsound,kq_tsound,ptr_tsound,kq_tsound,src_tsound,int,possample",
    "nothing,kq_sound_changevolume,kq_tsound,ptr_tsound,float,factor",
    "nothing,kq_sound_mixsound,kq_tsound,ptr_tsound,kq_tsound,src_tsound",
    "nothing,kq_sound_normalize,kq_tsound,ptr_tsound,int,level",
    "nothing,kq_sound_smooth,kq_tsound,ptr_tsound",
    "nothing,kq_sound_smoothmore,kq_tsound,ptr_tsound",
    "nothing,kq_sound_removesilence,kq_tsound,ptr_tsound",
    "nothing,kq_sound_init,nothing",
    "nothing,kq_sound_reset,nothing",
    "int,kq_sound_getstreamblocksize,nothing",
    "nothing,kq_sound_setstreamblocksize,int,blocksize",
    "int,kq_sound_getglobalvolume,nothing",
    "nothing,kq_sound_setglobalvolume,int,volume",
    "int,kq_sound_play2d,string,filename,int,volume,int,pitch,int,panning,int,flag",
    "int,kq_sound_play3d,string,filename,float,x0,float,y0,float,z0,int,angx,int,angy,int,angz,float,x1,float,y1,float,z1,int,volume,int,pitch,float,distance,int,flag",
    "int,kq_sound_playvoice2d,kq_tsound,ptr_tsound,int,volume,int,pitch,int,panning,int,flag",
    "int,kq_sound_playvoice3d,kq_tsound,ptr_tsound,float,x0,float,y0,float,z0,int,angx,int,angy,int,angz,float,x1,float,y1,float,z1,int,volume,int,pitch,float,distance,int,flag",
    "nothing,kq_sound_pause,int,voice",
    "nothing,kq_sound_resume,int,voice",
    "nothing,kq_sound_pauseall,nothing",
    "nothing,kq_sound_resumeall,nothing",
    "int,kq_sound_getcachesize,nothing",
    "nothing,kq_sound_setcachesize,int,nbcache",
    "nothing,kq_sound_cache,string,filename",
    "nothing,kq_sound_uncache,string,filename",
    "nothing,kq_sound_uncacheall,nothing",
    "nothing,kq_sound_stop,int,voice",
    "nothing,kq_sound_stopall,nothing",
    "nothing,kq_sound_update2d,int,voice,int,volume,int,pitch,int,panning",
    "nothing,kq_sound_update3d,int,voice,float,x0,float,y0,float,z0,int,angx,int,angy,int,angz,float,x1,float,y1,float,z1,int,volume,int,pitch,float,distance",
    "nothing,kq_sound_mixer,nothing",
    "int,kq_sound_getstate,int,voice",
    "int,kq_sound_getpos,int,voice",
    "int,kq_sound_getvolume,int,voice",
    "int,kq_sound_getpitch,int,voice",
    "int,kq_sound_getpanning,int,voice",
    "nothing,kq_sound_initmusic,string,filename,int,volume,int,panning",
    "int,kq_sound_updatemusic,int,volume,int,panning",
    "nothing,kq_sound_resetmusic,nothing",
    "kq_tsound,kq_sound_editor,kq_tsound,ptr_tsound",
    "kq_tsound,kq_sound_editorload,nothing",
    "nothing,kq_sound_editorsave,kq_tsound,ptr_tsound",
    "nothing,kq_sound_editorsaveas,kq_tsound,ptr_tsound",
    "int,kq_sound_getfreevoice,nothing",
    "int,kq_sound_voicegetstatus,int,voice",
    "nothing,kq_sound_voicesetstatus,int,voice,int,status",
    "int,kq_sound_voicegetfrequency,int,voice",
    "nothing,kq_sound_voicesetfrequency,int,voice,int,frequency",
    "int,kq_sound_voicegetvolume,int,voice",
    "nothing,kq_sound_voicesetvolume,int,voice,int,volume",
    "int,kq_sound_voicegetpitch,int,voice",
    "nothing,kq_sound_voicesetpitch,int,voice,int,pitch",
    "int,kq_sound_voicegetpanning,int,voice",
    "nothing,kq_sound_voicesetpanning,int,voice,int,panning",
    "int,kq_sound_voicegetsize,int,voice",
    "nothing,kq_sound_voicesetsize,int,voice,int,size",
    "void,kq_sound_voicegetbuffer,int,voice",
    "nothing,kq_sound_voicesetbuffer,int,voice,void,buffer",
    "int,kq_sound_voicegetuservalue,int,voice",
    "nothing,kq_sound_voicesetuservalue,int,voice,int,value",
    "void,kq_sound_voicegetuserpointer,int,voice",
    "nothing,kq_sound_voicesetuserpointer,int,voice,void,userpointer",
    "nothing,kq_sound_randomsetfrequency,int,frequency",
    "nothing,kq_sound_randominsert,string,name,kq_tsound,ptr_tsound,int,volume,int,priority",
    "nothing,kq_sound_randommanage,nothing",
    "nothing,kq_sound_randomfree,nothing",
};
// Binds the type list, the module name, the record type and the declarations into the object
// returned by kq_sound_getheader. It sits in the unnamed namespace, so other sources reach it only
// through that getter.
constexpr kq_tbindheader kq_sound_header = kq_bind_header(kq_sound_type, "kq_sound", "kq_tsound", kq_sound_declaration);

} // namespace

// Weak, so a build without this data still links, and the address is then null. The array has no
// size in this declaration, which is why its length travels in a separate variable.
extern const uint8_t kq_sound_zhz[] __attribute__((weak));
// Must be passed on by address: when the symbol is undefined, reading its value would read through
// a null address.
extern const int kq_sound_zhzsize __attribute__((weak));

// The string is the name scripts use and need not match the function: loadwav, initmusic and stop
// keep their library names while pointing at the wrappers above. Each row with a null check also
// passes __LINE__, and the rows without one leave it at 0. A refused call gives 0, except in
// kq_sound_free, where a null sound gives -1. kq_sound_getsample is the only row that writes
// arguments back. When a function's parameters change order, its masks have to be worked out
// again.
const kq_tzovbinding kq_sound_binding[] = {
    kq_zov_bindwords("kq_sound_ginstall", kq_sound_ginstall, kq_sound_ginstallwords),
    kq_gsound<kq_sound_getparentclass, kq_gsound_handle, 0, 0, __LINE__>("kq_sound_getparentclass"),
    kq_gsound<kq_bind_int<kq_sound_setparentclass>, kq_gsound_handle, 0, 0, __LINE__>("kq_sound_setparentclass"),
    kq_gsound<kq_sound_load>("kq_sound_load"),
    kq_gsound<kq_sound_loadchunck>("kq_sound_loadchunck"),
    kq_gsound<kq_sound_loadall>("kq_sound_loadall"),
    kq_gsound<kq_gsound_loadwav>("kq_sound_loadwav"),
    kq_gsound<kq_sound_save, kq_gsound_handle, 0, 0, __LINE__>("kq_sound_save"),
    kq_gsound<kq_sound_savechunck, kq_gsound_handle, 0, 0, __LINE__>("kq_sound_savechunck"),
    kq_gsound<kq_sound_saveall, kq_gsound_handle, 0, 0, __LINE__>("kq_sound_saveall"),
    kq_gsound<kq_sound_savewav, kq_gsound_handle, 0, 0, __LINE__>("kq_sound_savewav"),
    kq_gsound<kq_sound_free, kq_gsound_handle, 0, -1, __LINE__>("kq_sound_free"),
    kq_gsound<kq_bind_int<kq_sound_addref>, kq_gsound_handle, 0, 0, __LINE__>("kq_sound_addref"),
    kq_gsound<kq_sound_getref, kq_gsound_handle, 0, 0, __LINE__>("kq_sound_getref"),
    kq_gsound<kq_sound_create>("kq_sound_create"),
    kq_gsound<kq_sound_copy, kq_gsound_handle, 0, 0, __LINE__>("kq_sound_copy"),
    kq_gsound<kq_sound_getname, kq_gsound_handle, 0, 0, __LINE__>("kq_sound_getname"),
    kq_gsound<kq_sound_setname, kq_gsound_handle, 0, 0, __LINE__>("kq_sound_setname"),
    kq_gsound<kq_sound_getsize, kq_gsound_handle, 0, 0, __LINE__>("kq_sound_getsize"),
    kq_gsound<kq_sound_getbuffer, kq_gsound_handle, 0, 0, __LINE__>("kq_sound_getbuffer"),
    kq_gsound<kq_sound_getfreq, kq_gsound_handle, 0, 0, __LINE__>("kq_sound_getfreq"),
    kq_gsound<kq_sound_setfreq, kq_gsound_handle, 0, 0, __LINE__>("kq_sound_setfreq"),
    kq_gsound<kq_sound_getstereo, kq_gsound_handle, 0, 0, __LINE__>("kq_sound_getstereo"),
    kq_gsound<kq_sound_crunch, kq_gsound_handle, 0, 0, __LINE__>("kq_sound_crunch"),
    kq_gsound<kq_sound_getcrunch, kq_gsound_handle, 0, 0, __LINE__>("kq_sound_getcrunch"),
    kq_gsound<kq_sound_getcrunchsize, kq_gsound_handle, 0, 0, __LINE__>("kq_sound_getcrunchsize"),
    kq_gsound<kq_sound_convert, kq_gsound_handle, 0, 0, __LINE__>("kq_sound_convert"),
    kq_gsound<kq_sound_getnbsample, kq_gsound_handle, 0, 0, __LINE__>("kq_sound_getnbsample"),
    kq_gsound<kq_sound_insertsample, kq_gsound_handle, 0, 0, __LINE__>("kq_sound_insertsample"),
    kq_gsound<kq_sound_deletesample, kq_gsound_handle, 0, 0, __LINE__>("kq_sound_deletesample"),
    kq_gsound<kq_sound_getsample, kq_gsound_handle, kq_gsound_sample, 0, __LINE__>("kq_sound_getsample"),
    kq_gsound<kq_sound_setsample, kq_gsound_handle, 0, 0, __LINE__>("kq_sound_setsample"),
    kq_gsound<kq_sound_clear, kq_gsound_handle, 0, 0, __LINE__>("kq_sound_clear"),
    kq_gsound<kq_sound_generatesinus, kq_gsound_handle, 0, 0, __LINE__>("kq_sound_generatesinus"),
    kq_gsound<kq_sound_generatesquare, kq_gsound_handle, 0, 0, __LINE__>("kq_sound_generatesquare"),
    kq_gsound<kq_sound_copysound, kq_gsound_handle, 0, 0, __LINE__>("kq_sound_copysound"),
    kq_gsound<kq_sound_appendsound, kq_gsound_handles, 0, 0, __LINE__>("kq_sound_appendsound"),
    kq_gsound<kq_sound_changevolume, kq_gsound_handle, 0, 0, __LINE__>("kq_sound_changevolume"),
    kq_gsound<kq_sound_mixsound, kq_gsound_handles, 0, 0, __LINE__>("kq_sound_mixsound"),
    kq_gsound<kq_sound_normalize, kq_gsound_handle, 0, 0, __LINE__>("kq_sound_normalize"),
    kq_gsound<kq_sound_smooth, kq_gsound_handle, 0, 0, __LINE__>("kq_sound_smooth"),
    kq_gsound<kq_sound_smoothmore, kq_gsound_handle, 0, 0, __LINE__>("kq_sound_smoothmore"),
    kq_gsound<kq_sound_removesilence, kq_gsound_handle, 0, 0, __LINE__>("kq_sound_removesilence"),
    kq_gsound<kq_sound_init>("kq_sound_init"),
    kq_gsound<kq_sound_reset>("kq_sound_reset"),
    kq_gsound<kq_sound_getstreamblocksize>("kq_sound_getstreamblocksize"),
    kq_gsound<kq_sound_setstreamblocksize>("kq_sound_setstreamblocksize"),
    kq_gsound<kq_sound_getglobalvolume>("kq_sound_getglobalvolume"),
    kq_gsound<kq_sound_setglobalvolume>("kq_sound_setglobalvolume"),
    kq_gsound<kq_sound_play2d>("kq_sound_play2d"),
    kq_gsound<kq_sound_play3d>("kq_sound_play3d"),
    kq_gsound<kq_sound_playvoice2d, kq_gsound_handle, 0, 0, __LINE__>("kq_sound_playvoice2d"),
    kq_gsound<kq_sound_playvoice3d, kq_gsound_handle, 0, 0, __LINE__>("kq_sound_playvoice3d"),
    kq_gsound<kq_sound_pause>("kq_sound_pause"),
    kq_gsound<kq_sound_resume>("kq_sound_resume"),
    kq_gsound<kq_sound_pauseall>("kq_sound_pauseall"),
    kq_gsound<kq_sound_resumeall>("kq_sound_resumeall"),
    kq_gsound<kq_sound_getcachesize>("kq_sound_getcachesize"),
    kq_gsound<kq_sound_setcachesize>("kq_sound_setcachesize"),
    kq_gsound<kq_sound_cache>("kq_sound_cache"),
    kq_gsound<kq_sound_uncache>("kq_sound_uncache"),
    kq_gsound<kq_sound_uncacheall>("kq_sound_uncacheall"),
    kq_gsound<kq_gsound_stop>("kq_sound_stop"),
    kq_gsound<kq_sound_stopall>("kq_sound_stopall"),
    kq_gsound<kq_sound_update2d>("kq_sound_update2d"),
    kq_gsound<kq_sound_update3d>("kq_sound_update3d"),
    kq_gsound<kq_sound_mixer>("kq_sound_mixer"),
    kq_gsound<kq_sound_getstate>("kq_sound_getstate"),
    kq_gsound<kq_sound_getpos>("kq_sound_getpos"),
    kq_gsound<kq_sound_getvolume>("kq_sound_getvolume"),
    kq_gsound<kq_sound_getpitch>("kq_sound_getpitch"),
    kq_gsound<kq_sound_getpanning>("kq_sound_getpanning"),
    kq_gsound<kq_gsound_initmusic>("kq_sound_initmusic"),
    kq_gsound<kq_sound_updatemusic>("kq_sound_updatemusic"),
    kq_gsound<kq_sound_resetmusic>("kq_sound_resetmusic"),
    kq_gsound<kq_sound_editor>("kq_sound_editor"),
    kq_gsound<kq_sound_editorload>("kq_sound_editorload"),
    kq_gsound<kq_sound_editorsave, kq_gsound_handle, 0, 0, __LINE__>("kq_sound_editorsave"),
    kq_gsound<kq_sound_editorsaveas, kq_gsound_handle, 0, 0, __LINE__>("kq_sound_editorsaveas"),
    kq_gsound<kq_sound_getfreevoice>("kq_sound_getfreevoice"),
    kq_gsound<kq_sound_voicegetstatus>("kq_sound_voicegetstatus"),
    kq_gsound<kq_sound_voicesetstatus>("kq_sound_voicesetstatus"),
    kq_gsound<kq_sound_voicegetfrequency>("kq_sound_voicegetfrequency"),
    kq_gsound<kq_sound_voicesetfrequency>("kq_sound_voicesetfrequency"),
    kq_gsound<kq_sound_voicegetvolume>("kq_sound_voicegetvolume"),
    kq_gsound<kq_sound_voicesetvolume>("kq_sound_voicesetvolume"),
    kq_gsound<kq_sound_voicegetpitch>("kq_sound_voicegetpitch"),
    kq_gsound<kq_sound_voicesetpitch>("kq_sound_voicesetpitch"),
    kq_gsound<kq_sound_voicegetpanning>("kq_sound_voicegetpanning"),
    kq_gsound<kq_sound_voicesetpanning>("kq_sound_voicesetpanning"),
    kq_gsound<kq_sound_voicegetsize>("kq_sound_voicegetsize"),
    kq_gsound<kq_sound_voicesetsize>("kq_sound_voicesetsize"),
    kq_gsound<kq_sound_voicegetbuffer>("kq_sound_voicegetbuffer"),
    kq_gsound<kq_sound_voicesetbuffer>("kq_sound_voicesetbuffer"),
    kq_gsound<kq_sound_voicegetuservalue>("kq_sound_voicegetuservalue"),
    kq_gsound<kq_sound_voicesetuservalue>("kq_sound_voicesetuservalue"),
    kq_gsound<kq_sound_voicegetuserpointer>("kq_sound_voicegetuserpointer"),
    kq_gsound<kq_sound_voicesetuserpointer>("kq_sound_voicesetuserpointer"),
    kq_gsound<kq_sound_randomsetfrequency>("kq_sound_randomsetfrequency"),
    kq_gsound<kq_sound_randominsert>("kq_sound_randominsert"),
    kq_gsound<kq_sound_randommanage>("kq_sound_randommanage"),
    kq_gsound<kq_sound_randomfree>("kq_sound_randomfree"),
};
// Computed from the array, so the importer and kq_sound_getbinding get the same count as there are
// rows.
constexpr int kq_sound_nbbinding = static_cast<int>(sizeof kq_sound_binding / sizeof kq_sound_binding[0]);
// Stops the build when a row is added or lost by accident; a wanted change must update the number
// too. It covers the rows only and says nothing about the declarations.
static_assert(kq_sound_nbbinding == 102);

// Takes no arguments because everything it offers is constant data of this source; calling it
// again passes the same table.
int kq_sound_ginstall()
{
    // The class name is what a script import is matched against. The weak data and the address of
    // its size go along untested, so a null address for either is left to kq_bind_import to deal
    // with.
    return kq_bind_import("tolvenarkq.kq_sound", kq_sound_binding, kq_sound_nbbinding, kq_sound_zhz,
                          &kq_sound_zhzsize);
}

// Gives read access to the rows without going through an import. The table is static, so the
// pointer stays valid and is not the caller's to free.
const kq_tzovbinding *kq_sound_getbinding(int *count)
{
    // The count is optional; with null only the table is returned. The table has no end marker, so
    // a caller that walks it needs the count.
    if (count != nullptr)
        *count = kq_sound_nbbinding;
    // The array turns into a pointer to its first row, the ginstall row.
    return kq_sound_binding;
}

// Follows the same contract as kq_sound_getbinding: static data, optional count.
const kq_tbindconstant *kq_sound_getconstants(int *count)
{
    // Worked out from the array on the spot, here 10. Unlike the rows, the constants have no fixed
    // number to update when one is added.
    if (count != nullptr)
        *count = static_cast<int>(sizeof kq_sound_constants / sizeof kq_sound_constants[0]);
    // Entries keep the order of the table: the voice count first, then the flags, then the states.
    return kq_sound_constants;
}

// Never returns null, because the header is a constant object of this source and is not built on
// demand.
const kq_tbindheader *kq_sound_getheader()
{
    // The address of the one shared header; every caller gets the same object.
    return &kq_sound_header;
}
