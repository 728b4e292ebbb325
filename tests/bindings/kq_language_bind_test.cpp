/*
 * Holds the bindings of the script language, the sound mixer, the sounds and the video streams to
 * one written list, kModules. Parameterised tests compare that list with each module's
 * registration and with the header a script gets by importing it. Further tests compile real
 * scripts, run them from their main label and compare their variables with fixed values or with
 * the same steps done natively. The last group calls the thunks with null handles or a missing
 * file and checks the result and whether an error was reported. The callback slots, the compile
 * state and the debug state are shared by the whole process, so the fixtures and tests set them
 * back.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "kq_bindrow.h"
#include "kq_bitmap.h"
#include "kq_file.h"
#include "kq_mem_bind.h"
#include "kq_plugin.h"
#include "kq_scratchbuffer.h"
#include "kq_sound.h"
#include "kq_soundmixer.h"
#include "kq_sound_bind.h"
#include "kq_soundmixer_bind.h"
#include "kq_stringarray.h"
#include "kq_testfixtures.h"
#include "kq_testhooks.h"
#include "kq_testbindheader.h"
#include "kq_testzovcompile.h"
#include "kq_videostream_bind.h"
#include "kq_xarray.h"
#include "kq_zov_bind.h"
#include "kq_zovsource.h"

namespace {

// ---- what each module's binding must register, as its documentation lists it ----

struct Module {
    // Serves both as the class name after the tolvenarkq. prefix and as the prefix of the module's
    // function names.
    const char *name;
    const char *handle; // its class's handle type
    int (*ginstall)();
    const kq_tzovbinding *(*getbinding)(int *count);
    const kq_tbindconstant *(*getconstants)(int *count);
    // Words in registration order, grouped by result kind: 'i' for int, 'f' for float, 'l' for
    // long and 'p' for a pointer.
    std::vector<Group> groups;
    std::vector<kq_tbindconstant> constants; // the hexadecimal ones with their text
    const kq_tbindheader *(*getheader)();
    const char *types;   // the header's handle types, in order
    // These names may appear in the compiled header although the binding table has no row for
    // them. Once such a function gets a native, its name has to move from here into the groups.
    const char *unbound; // its declarations without a native, in order
};

// Lets gtest print a parameter by its module name instead of dumping the bytes of the structure.
std::ostream &operator<<(std::ostream &os, const Module &m)
{
    return os << m.name;
}

// Expected values are written out by hand and not taken from the bindings, so a change in a
// binding fails until the matching entry here is changed too. Position counts within the groups,
// the constants and the handle types, because the tests compare them in order.
const Module kModules[] = {
    {"kq_zov", "kq_tzov", kq_zov_ginstall, kq_zov_getbinding, kq_zov_getconstants,
     {{'i', "ginstall install uninstall"},
      {'p', "getparentclass"},
      {'i', "setparentclass readrawline unicodereadrawline readvirtualrawline unicodereadvirtualrawline "
            "readwbtexteditorline readline unicodereadline readvirtualline unicodereadvirtualline getfield "
            "unicodegetfield lexicalgetsymbol lexicalgetexpression precompile loadprecompiledheader "
            "saveprecompiledheader loadcompressedprecompiledheader savecompressedprecompiledheader"},
      {'p', "finishprecompilation compile load loadchunck"},
      {'i', "save savechunck saveall saveallchunck free freelink addref getref optimizememory optimizememorylink "
            "optimizememoryall getnbclass"},
      {'p', "getindexedclass getnamedclass getclassname"},
      {'i', "getcurrentclass getnblink"},
      {'p', "getlink"},
      {'i', "getnbadress setuserbreakpoint setbreakpoint resetnbexecutedinstruction getnbexecutedinstruction "
            "disassemble disassembletofile getlabeladress registerintfunction registerfloatfunction "
            "registerlongfunction registervoidfunction modifyconstint modifyconstfloat modifyconstlong "
            "modifyconstvoid getnbvariable getnamedvariable"},
      {'p', "getvariablename"},
      {'i', "getvariabletype getindexedvariabletype getvariableint"},
      {'f', "getvariablefloat"},
      {'l', "getvariablelong"},
      {'p', "getvariablevoid"},
      {'i', "setvariableint setvariablefloat setvariablelong setvariablevoid getvariabledresult"},
      {'f', "getvariablefresult"},
      {'l', "getvariablelresult"},
      {'p', "getvariablearesult"},
      {'i', "getargumenttype getargument getargumentstringonly getargumentstring getargumentint getargumentfloat "
            "getargumentlong getargumentvoid setargument setargumentint setargumentfloat setargumentlong "
            "setargumentvoid pluginargumentbegin pluginargumentend ispluginargument getsizeclonedvar "
            "restoreclonedvar restorenovoidclonedvar clonevar getnbclonedvar getnamedclonedvar getclonedvarint "
            "setclonedvarint"},
      {'f', "getclonedvarfloat"},
      {'i', "setclonedvarfloat"},
      {'l', "getclonedvarlong"},
      {'i', "setclonedvarlong"},
      {'p', "getclonedvarvoid"},
      {'i', "setclonedvarvoid pushint pushfloat pushlong pushvoid popint popfloat poplong popvoid displaystatus "
            "execute getnberrorfound clearerrorfound includezov includezph precompilezph compilezov linkzox "
            "packzoz packzoc"},
      {'p', "debugger"},
      {'i', "templatecompiler convert"}},
     {{"kq_zov_tracestepinto", 0},      {"kq_zov_tracestepover", -1},     {"kq_zov_tracedisable", -2},
      {"kq_zov_traceterminate", -3},    {"kq_zov_importzph", 0},          {"kq_zov_importinstall", 1},
      {"kq_zovargument_typeerror", -1}, {"kq_zovargument_typeconst", 0},  {"kq_zovargument_typeint", 1},
      {"kq_zovargument_typefloat", 2},  {"kq_zovargument_typevoid", 3},   {"kq_zovargument_typemax", 4},
      {"kq_zovvar_typeint", 0},         {"kq_zovvar_typefloat", 1},       {"kq_zovvar_typevoid", 2},
      {"kq_zovvar_typemax", 3},         {"kq_zov_languagenone", 0},       {"kq_zov_languagezov", 1},
      {"kq_zov_languagec", 2},          {"kq_zov_languageckq", 3},        {"kq_zov_languagecpp", 4},
      {"kq_zov_languagejava", 5},       {"kq_zov_languagejavascript", 6}, {"kq_zov_languagecsharp", 7},
      {"kq_zov_languagepython", 8}},
     kq_zov_getheader, "kq_tdeleteparentclass kq_twbtexteditor kq_tzov", ""},
    {"kq_soundmixer", "kq_tsoundmixer", kq_soundmixer_ginstall, kq_soundmixer_getbinding, kq_soundmixer_getconstants,
     {{'i', "ginstall install uninstall getvoicebuffersize setvoicebuffersize"},
      {'p', "init"},
      {'i', "reset update updateestimation"},
      {'p', "allocvoice"},
      {'i', "freevoice findfreevoice playvoice stopvoice getvoicestate changevoicestate pausevoice resumevoice"}},
     {{"kq_soundmixervoice_flagenabled", 0x1, "0x1"},
      {"kq_soundmixervoice_flagplaying", 0x2, "0x2"},
      {"kq_soundmixervoice_flagpaused", 0x4, "0x4"},
      {"kq_soundmixervoice_flagloop", 0x8, "0x8"},
      {"kq_soundmixervoice_flaglooped", 0x10, "0x10"}},
     kq_soundmixer_getheader, "kq_tzov kq_tsoundmixer", ""},
    {"kq_sound", "kq_tsound", kq_sound_ginstall, kq_sound_getbinding, kq_sound_getconstants,
     {{'i', "ginstall"},
      {'p', "getparentclass"},
      {'i', "setparentclass"},
      {'p', "load loadchunck loadall loadwav"},
      {'i', "save savechunck saveall savewav free addref getref"},
      {'p', "create copy getname"},
      {'i', "setname getsize"},
      {'p', "getbuffer"},
      {'i', "getfreq setfreq getstereo crunch getcrunch getcrunchsize convert getnbsample insertsample "
            "deletesample getsample setsample clear generatesinus generatesquare copysound appendsound "
            "changevolume mixsound normalize smooth smoothmore removesilence init reset getstreamblocksize "
            "setstreamblocksize getglobalvolume setglobalvolume play2d play3d playvoice2d playvoice3d pause resume "
            "pauseall resumeall getcachesize setcachesize cache uncache uncacheall stop stopall update2d update3d "
            "mixer getstate getpos getvolume getpitch getpanning initmusic updatemusic resetmusic"},
      {'p', "editor editorload"},
      {'i', "editorsave editorsaveas getfreevoice "
            "voicegetstatus voicesetstatus voicegetfrequency voicesetfrequency voicegetvolume voicesetvolume "
            "voicegetpitch voicesetpitch voicegetpanning voicesetpanning voicegetsize voicesetsize"},
      {'p', "voicegetbuffer"},
      {'i', "voicesetbuffer voicegetuservalue voicesetuservalue"},
      {'p', "voicegetuserpointer"},
      {'i', "voicesetuserpointer randomsetfrequency randominsert randommanage randomfree"}},
     {{"kq_sound_nbvoice", 16},
      {"kq_soundvoice_flagnone", 0x0, "0x0"},
      {"kq_soundvoice_flaglocked", 0x1, "0x1"},
      {"kq_soundvoice_flaglockvoice", 0x2, "0x2"},
      {"kq_soundvoice_flagloop", 0x4, "0x4"},
      {"kq_soundvoice_flaghighlevel", 0x8, "0x8"},
      {"kq_soundvoice_flagpaused", 0x10, "0x10"},
      {"kq_soundstate_stopped", 0},
      {"kq_soundstate_playing", 1},
      {"kq_soundstate_paused", 2}},
     kq_sound_getheader, "kq_tdeleteparentclass kq_tzov kq_tsound",
     "kq_sound_insertloadextension kq_sound_insertsaveextension kq_sound_deleteloadextension "
     "kq_sound_deletesaveextension"},
    {"kq_videostream", nullptr, kq_videostream_ginstall, kq_videostream_getbinding, kq_videostream_getconstants,
     {{'i', "ginstall"},
      {'p', "getparentclass"},
      {'i', "setparentclass"},
      {'p', "new"},
      {'i', "free addref getref open close"},
      {'p', "getname"},
      {'i', "getnbframe getframepersecond"},
      {'p', "getbitmap getsound"},
      {'i', "getsizex getsizey getvideocrunch getquantization getsoundfrequency getsoundstereo getcurrentframe"},
      {'p', "getvideopointer getsoundpointer"},
      {'i', "getsoundcrunch getsampleperframe getfilemode getmaxsizeperframe read setname setsizex setsizey "
            "setvideocrunch setquantization setmaxsizeperframe setframepersecond setsoundfrequency setsoundstereo "
            "setbitmap setsound setcurrentframe setvideopointer setsoundpointer setsoundcrunch setsampleperframe "
            "setnbframe write"},
      {'p', "newplayer getplayervideostream"},
      {'i', "setplayeraudiostream streamplayer getplayermaterial setplayermaterial runplayer freeplayer"}},
     {{"kq_videostreamplayerflag_loop", 0x1, "0x1"},
      {"kq_videostreamplayerflag_display", 0x2, "0x2"},
      {"kq_videostreamplayerflag_audio", 0x4, "0x4"},
      {"kq_videostreamplayerflag_zoom", 0x8, "0x8"},
      {"kq_videostreamplayerflag_noskip", 0x10, "0x10"},
      {"kq_videostreamplayerflag_waitskip", 0x20, "0x20"},
      {"kq_videostreamplayerflag_texturedisplay", 0x40, "0x40"}},
     kq_videostream_getheader,
     "kq_tvideostream kq_tvideostreamplayer kq_tbitmap kq_tsound kq_tzov kq_tdeleteparentclass",
     ""},
};

// Builds the full function names by combining the module's name with every word of its groups, in
// order.
std::vector<Expected> expected(const Module &m)
{
    return kq_testbind_expected(m.name, m.groups);
}

// Joins the registry fixture with a Module parameter, so that each test of the suite runs once per
// entry of kModules.
class kq_language_registry : public kq_plugin_registry, public ::testing::WithParamInterface<Module> {};

TEST_P(kq_language_registry, importing_all_with_a_null_class_registers_exactly_the_listed_names)
{
    const Module &m = GetParam();
    const std::vector<Expected> want = expected(m);
    int n = 0;
    const kq_tzovbinding *table = m.getbinding(&n);
    // The sizes are compared first and fatally, so a missing or extra row is reported as such
    // before the names are compared one by one.
    ASSERT_EQ(n, static_cast<int>(want.size()));
    setimport("all", 1);
    ASSERT_EQ(m.ginstall(), 1);
    kq_testbind_checkregistered(table, n, want);
}

TEST_P(kq_language_registry, answers_its_class_tolvenarkq_and_all_in_any_case_and_nothing_else)
{
    const Module &m = GetParam();
    int n = 0;
    m.getbinding(&n);
    // Names match as a whole: the mixer's class is not the sound module's.
    const char *other = std::string(m.name) == "kq_sound" ? "tolvenarkq.kq_soundmixer" : "tolvenarkq.kq_sound";
    // Refusing the module's own sibling and an unrelated class has to leave nothing registered,
    // while the accepted spellings have to give n functions.
    kq_testbind_checkanswers(m.name, m.ginstall, n, {other, "tolvenarkq.kq_bitmap"});
}

TEST_F(kq_plugin_registry, the_converter_and_the_template_processor_are_registered_last)
{
    setimport("tolvenarkq.kq_zov", 1);
    ASSERT_EQ(kq_zov_ginstall(), 1);
    EXPECT_NE(kq_plugin_callbackgetnamedfunction("kq_zov_convert"), nullptr);
    EXPECT_NE(kq_plugin_callbackgetnamedfunction("kq_zov_templatecompiler"), nullptr);
    int n = 0;
    const kq_tzovbinding *table = kq_zov_getbinding(&n);
    // The count is asserted before the rows are indexed: with 130 rows the last two are 128 and
    // 129, and a shorter table would be read past its end.
    ASSERT_EQ(n, 130);
    EXPECT_STREQ(table[128].name, "kq_zov_templatecompiler");
    EXPECT_STREQ(table[129].name, "kq_zov_convert");
}

// gtest runs a TEST_P suite only for the values given here, so a module added to kModules is
// picked up by the registry tests without further changes.
INSTANTIATE_TEST_SUITE_P(modules, kq_language_registry, ::testing::ValuesIn(kModules));

// ---- the packed headers ----

class kq_language_header : public kq_testbindheader, public ::testing::WithParamInterface<Module> {};

TEST_P(kq_language_header, a_fresh_compile_importing_the_module_declares_exactly_its_table)
{
    // The module is imported through a real compile, and the compile state left behind is then
    // compared with the binding table, the constants and the handle types.
    const Module &m = GetParam();
    int n = 0;
    const kq_tzovbinding *table = m.getbinding(&n);
    kq_tzovcompilestate &st = importheader(m.name, m.ginstall);
    int nbconstant = 0;
    const kq_tbindconstant *constants = m.getconstants(&nbconstant);
    // A module without a handle type, such as kq_videostream, passes null for both the class name
    // and the handle, as there is no pair to check.
    kq_testbind_checkheader(st, cls(), *m.getheader(), table, n, kq_testbind_words(m.unbound), constants,
                            nbconstant, kq_testbind_words(m.types), m.handle == nullptr ? nullptr : m.name, m.handle);
    // A row declared float, long or a pointer is registered for that kind.
    for (int i = 0; i < n; i++) {
        // The index found by name in functionnames is used for the parallel functions array. A
        // negative index means the name was not declared, so the assertion has to come before the
        // lookup.
        int at = kq_stringarray_getstringindexcase(st.functionnames, table[i].name);
        ASSERT_GE(at, 0) << table[i].name;
        // The first comma-separated field holds the keyword and the result type together, for
        // example "declareexternfunction kq_tsound".
        const std::string word = kq_testbind_fields(st.functions[at].line)[0];
        // Rows declared int or nothing are left out, because the declared type does not settle the
        // registered kind there: kq_zov_debugger is declared int but is listed with a pointer
        // result.
        if (word != "declareexternfunction int" && word != "declareexternfunction nothing") {
            // Any word other than float and long counts as a pointer. That covers void as well as
            // handle types such as kq_tsound.
            EXPECT_EQ(table[i].result, word == "declareexternfunction float"  ? kq_zov_resultfloat
                                       : word == "declareexternfunction long" ? kq_zov_resultlong
                                                                              : kq_zov_resultvoid)
                << table[i].name;
        }
    }
    ASSERT_EQ(nbconstant, static_cast<int>(m.constants.size()));
    for (int i = 0; i < nbconstant; i++) {
        EXPECT_STREQ(constants[i].name, m.constants[i].name);
        EXPECT_EQ(constants[i].value, m.constants[i].value) << constants[i].name;
        int at = kq_stringarray_getstringindexcase(st.definenames, constants[i].name);
        ASSERT_GE(at, 0) << constants[i].name;
        // EXPECT_STREQ treats two null pointers as equal, which is the case for the constants
        // written in decimal, since they have no text.
        EXPECT_STREQ(constants[i].text, m.constants[i].text) << constants[i].name;
        auto *value = static_cast<const char *>(kq_xarray_getcell(st.definevalues, at, 0));
        const char *text = m.constants[i].text;
        // The header keeps a constant as it was written. A flag with the text "0x10" must read
        // "0x10" and not "16", while a constant without text is the plain decimal number, such as
        // "-1".
        EXPECT_EQ(std::string(value), text != nullptr ? std::string(text) : std::to_string(constants[i].value))
            << constants[i].name;
    }
    // Removes the script that imported the module from the in-memory files, so the next module
    // starts without it.
    kq_filememory_uninstall("m.zov");
}

INSTANTIATE_TEST_SUITE_P(modules, kq_language_header, ::testing::ValuesIn(kModules));

// Declarations of the compiled headers as the modules' tables write them.
const char *const kDeclarations[] = {
    "declareexternfunction nothing,kq_zov_ginstall,kq_tzov,ptr_tzov",
    "declareexternfunction nothing,kq_zov_install,nothing",
    "declareexternfunction int,kq_zov_readvirtualrawline,string,buffer,int,size,string,string,rint,seekline",
    "declareexternfunction int,kq_zov_readwbtexteditorline,kq_twbtexteditor,ptr_twbtexteditor,void,string,rint,"
    "currentline",
    "declareexternfunction kq_tzov,kq_zov_finishprecompilation,nothing",
    "declareexternfunction nothing,kq_zov_getcurrentclass,string,currentclass,kq_tzov,current_tzov,rint,"
    "currentadress,rint,currentline",
    "declareexternfunction int,kq_zov_getargument,int,index,rint,value",
    "declareexternfunction long,kq_zov_getclonedvarlong,kq_tzov,ptr_tzov,void,buffer,int,index",
    "declareexternfunction int,kq_zov_execute,kq_tzov,ptr_tzov,int,address,int,dresult,float,fresult,void,aresult",
    "declareexternfunction int,kq_zov_debugger,kq_tzov,ptr_tzov,int,address",
    "declareexternfunction nothing,kq_zov_convert,kq_twbtexteditor,ptr_twbtexteditor,int,type,int,flag",
    "declareexternfunction nothing,kq_sound_setparentclass,kq_tsound,ptr_tsound,void,parentclass,"
    "kq_tdeleteparentclass,deleteparentclass",
    "declareexternfunction nothing,kq_sound_insertloadextension,void,callback",
    "declareexternfunction nothing,kq_sound_getsample,kq_tsound,ptr_tsound,int,possample,rint,left,rint,right",
    "declareexternfunction nothing,kq_sound_copysound,kq_tsound,ptr_tsound,int,samplepos,kq_tsound,src_tsound",
    "declareexternfunction int,kq_sound_play3d,string,filename,float,x0,float,y0,float,z0,int,angx,int,angy,int,"
    "angz,float,x1,float,y1,float,z1,int,volume,int,pitch,float,distance,int,flag",
    "declareexternfunction nothing,kq_sound_init,nothing",
    "declareexternfunction kq_tsound,kq_sound_editorload,nothing",
    "declareexternfunction nothing,kq_sound_randominsert,string,name,kq_tsound,ptr_tsound,int,volume,int,priority",
    "declareexternfunction void,kq_soundmixer_init,int,nbchannel,int,soundbuffersize,int,soundbufferfreq",
    "declareexternfunction nothing,kq_soundmixer_getvoicestate,int,voice,rint,pos,rint,estimatedpos,rint,freq,rint,"
    "vol,rint,pan,rint,flag",
    "declareexternfunction int,kq_soundmixer_findfreevoice,nothing",
    "declareexternfunction kq_tvideostream,kq_videostream_new,nothing",
    "declareexternfunction nothing,kq_videostream_setbitmap,kq_tvideostream,ptr_tvideostream,kq_tbitmap,ptr_tbitmap",
    "declareexternfunction kq_tvideostreamplayer,kq_videostream_newplayer,kq_tvideostream,ptr_tvideostream,int,flag",
    "declareexternfunction nothing,kq_videostream_setplayeraudiostream,kq_tvideostreamplayer,"
    "ptr_tvideostreamplayer,string,filename",
};

using kq_language_declarations = kq_language_header;

TEST_P(kq_language_declarations, the_compiled_header_holds_the_lines_as_written)
{
    const Module &m = GetParam();
    kq_tzovcompilestate &st = importheader(m.name, m.ginstall);
    // The list mixes the lines of all four modules, so the module's name selects the ones that
    // apply, and the number of matches comes back.
    const int found = kq_testbind_checklines(st, kDeclarations, m.name);
    // Guards against a name filter that matches nothing and so passes without comparing a line.
    // The mixer has exactly three lines in the list, so dropping one of them fails here.
    EXPECT_GE(found, 3) << "a few rows of every module";
    kq_filememory_uninstall("m.zov");
}

INSTANTIATE_TEST_SUITE_P(modules, kq_language_declarations, ::testing::ValuesIn(kModules));

// The language's header holds its 46 defines in order: the sizes and truth
// values every header starts with, then its own.
using kq_language_defines = kq_testbindheader;

TEST_F(kq_language_defines, the_language_header_holds_its_defines_in_order)
{
    // The first 21 entries, from sizeof::var to null, are the shared ones. The 25 after them
    // repeat the constants of the kq_zov entry in kModules, so a new constant has to be added in
    // both places.
    const std::vector<std::pair<std::string, std::string>> want = {
        {"sizeof::var", "8"},        {"sizeof::int8", "1"},      {"sizeof::uint8", "1"},
        {"sizeof::int16", "2"},      {"sizeof::uint16", "2"},    {"sizeof::int32", "4"},
        {"sizeof::uint32", "4"},     {"sizeof::int64", "8"},     {"sizeof::uint64", "8"},
        {"sizeof::float32", "4"},    {"sizeof::float64", "8"},   {"sizeof::int", "4"},
        {"sizeof::float", "4"},      {"sizeof::long", "8"},      {"sizeof::void", "8"},
        {"sizeof::string", "512"},   {"sizeof::unicode", "1024"}, {"bool", "int"},
        {"false", "0"},              {"true", "1"},              {"null", "0"},
        {"kq_zov_tracestepinto", "0"}, {"kq_zov_tracestepover", "-1"}, {"kq_zov_tracedisable", "-2"},
        {"kq_zov_traceterminate", "-3"}, {"kq_zov_importzph", "0"}, {"kq_zov_importinstall", "1"},
        {"kq_zovargument_typeerror", "-1"}, {"kq_zovargument_typeconst", "0"}, {"kq_zovargument_typeint", "1"},
        {"kq_zovargument_typefloat", "2"}, {"kq_zovargument_typevoid", "3"}, {"kq_zovargument_typemax", "4"},
        {"kq_zovvar_typeint", "0"},  {"kq_zovvar_typefloat", "1"}, {"kq_zovvar_typevoid", "2"},
        {"kq_zovvar_typemax", "3"},  {"kq_zov_languagenone", "0"}, {"kq_zov_languagezov", "1"},
        {"kq_zov_languagec", "2"},   {"kq_zov_languageckq", "3"}, {"kq_zov_languagecpp", "4"},
        {"kq_zov_languagejava", "5"}, {"kq_zov_languagejavascript", "6"}, {"kq_zov_languagecsharp", "7"},
        {"kq_zov_languagepython", "8"}};
    kq_tzovcompilestate &st = importheader("kq_zov", kq_zov_ginstall);
    std::vector<std::pair<std::string, std::string>> got;
    // Names and values are held in two containers that share one index, so each pair is put
    // together from the same position in both.
    for (int i = 0; i < kq_stringarray_getnbstring(st.definenames); i++)
        got.emplace_back(kq_stringarray_getstring(st.definenames, i),
                         static_cast<const char *>(kq_xarray_getcell(st.definevalues, i, 0)));
    EXPECT_EQ(got, want);
    kq_filememory_uninstall("m.zov");
}

// The sound and video headers both declare kq_tzov, kq_tsound and
// kq_tdeleteparentclass: the second import adds no second entry, so a
// record type the script declares after them is found under its own name.
TEST_F(kq_language_defines, headers_sharing_handle_types_leave_one_entry_per_type)
{
    // An import line can be resolved once the module's ginstall is registered under this callback
    // name, so both modules are inserted before the script is compiled.
    kq_plugin_callbackinsert("kq_zov_importcb", reinterpret_cast<kq_tpluginfunction>(kq_sound_ginstall), 1);
    kq_plugin_callbackinsert("kq_zov_importcb", reinterpret_cast<kq_tpluginfunction>(kq_videostream_ginstall), 1);
    // The record type comes after both imports, so its index depends on how many handle types the
    // two headers added. The mov gives the script an instruction of its own.
    const std::string text = "import tolvenarkq.kq_sound\nimport tolvenarkq.kq_videostream\n"
                             "type vec,nothing\ndim px,int\ndim py,int\ndim pz,int\nendtype\nmov $d1,1\n";
    kq_filememory_directinstall("m.zov", text.data(), static_cast<int>(text.size()));
    kq_twbtexteditor *doc = kq_zov_loadzov("m.zov", nullptr);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(kq_zov_precompile(doc), 1);
    // The names and types are kept in the global compile state and not in the document, so they
    // can still be read after the document is freed.
    kq_winbox_texteditorfree(doc);
    kq_tzovcompilestate &st = ptr_tzovcontainer.compile;
    // Clears the state's reference to the document that was just freed, so that nothing follows it
    // later.
    st.document = nullptr;
    // The sound header contributes the first three types. The video header declares six, of which
    // three are already known, so it adds three more, and the script's vec becomes the seventh.
    const std::vector<std::string> want = {"kq_tdeleteparentclass", "kq_tzov",   "kq_tsound", "kq_tvideostream",
                                           "kq_tvideostreamplayer", "kq_tbitmap", "vec"};
    std::vector<std::string> names;
    for (int i = 0; i < kq_stringarray_getnbstring(st.typenames); i++)
        names.emplace_back(kq_stringarray_getstring(st.typenames, i));
    EXPECT_EQ(names, want);
    // The types array has to grow in step with the names. If a repeated type added a cell in one
    // and not in the other, the index found for vec would lead to a different type.
    ASSERT_EQ(kq_xarray_getnbcell(st.types), static_cast<int>(want.size()));
    int vec = kq_stringarray_getstringindexcase(st.typenames, "vec");
    ASSERT_GE(vec, 0);
    auto *type = static_cast<kq_tzovtype *>(kq_xarray_getcell(st.types, vec, 0));
    ASSERT_NE(type->members, nullptr);
    // The three dim lines px, py and pz of the script.
    EXPECT_EQ(kq_xarray_getnbcell(type->members), 3);
    kq_filememory_uninstall("m.zov");
}

// ---- compiled scripts that call the language's own functions ----

class kq_language_script : public kq_language_header {
protected:
    // Compiles tests/bindings/scripts/<file> with every module of this
    // file importable and runs it from "main": the run's result.
    int run(const char *file)
    {
        // All modules are made importable before the compile, because the scripts choose by their
        // import lines which of them they use.
        for (const Module &m : kModules)
            kq_plugin_callbackinsert("kq_zov_importcb", reinterpret_cast<kq_tpluginfunction>(m.ginstall), 1);
        // The memory module is not an entry of kModules, so it has to be added separately for
        // scripts that import it.
        kq_plugin_callbackinsert("kq_zov_importcb", reinterpret_cast<kq_tpluginfunction>(kq_mem_ginstall), 1);
        // Kept in a member so that the text handed to the in-memory file by pointer lives longer
        // than the file, which is removed right after the compile.
        source = read(file);
        kq_filememory_directinstall(file, source.data(), static_cast<int>(source.size()));
        compiled = kq_zov_compile(file);
        kq_filememory_uninstall(file);
        // A failed compile gives -2, which cannot be mistaken for the 0 the tests expect of a
        // finished run.
        if (compiled == nullptr)
            return -2;
        // Begins the run with the debug state at 0, so nothing is carried over from an earlier
        // report.
        kq_zov_setdebugstate(0);
        return kq_zov_execute(compiled, kq_zov_getlabeladress(compiled, "main"), 0, 0.0f, nullptr);
    }
    // Opened in binary mode so that line ends reach the compiler as they are stored. A file that
    // cannot be opened gives an empty string, not an error of its own.
    static std::string read(const char *file)
    {
        std::ifstream in(std::string(KQ_TEST_SOURCE_DIR) + "/bindings/scripts/" + file, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Script variables are stored under their class, as in "class::name", so the class name is put
    // in front before the search. It needs a compiled script and therefore follows a successful
    // run.
    kq_tzovvariable &named(const char *name)
    {
        std::string full = std::string(kq_zov_getclassname(compiled)) + "::" + name;
        int v = kq_stringarray_getstringindexcase(ptr_tzovcontainer.variablenames, full.c_str());
        EXPECT_GE(v, 0) << full;
        // A reference has to be returned even when the name is unknown. Index 0 then stands in,
        // and the failed expectation above has already marked the test.
        return ptr_tzovcontainer.variables[v < 0 ? 0 : v];
    }
    // The compiled class is freed before the base fixture is torn down. It is null when the test
    // did not compile a script or the compile failed.
    void TearDown() override
    {
        if (compiled != nullptr)
            kq_zov_free(compiled);
        kq_zov_setdebugstate(0);
        kq_language_header::TearDown();
    }
    std::string source;
    // Set by run and freed in TearDown, so a test should call run once; a second call would
    // replace the pointer without freeing the first class.
    kq_tzov *compiled = nullptr;
};

TEST_F(kq_language_script, the_stack_carries_four_kinds_and_the_debugger_and_install_answer_alike)
{
    ASSERT_EQ(run("lang_stack.zov"), 0) << testing::PrintToString(capture.console);
    EXPECT_EQ(named("i").value.i, -7);
    EXPECT_EQ(named("x").value.f, 0.25f);
    // The value needs more than 32 bits: cut down to an int it would become 0x3456789A. The
    // pointer on the next line is tested the same way.
    EXPECT_EQ(named("big").value.l, 0x123456789AL);
    EXPECT_EQ(named("p").value.l, 0x123456789BL) << "a pointer above 4 GiB keeps its bits";
    EXPECT_NE(named("d1").value.p, nullptr);
    EXPECT_EQ(named("d1").value.p, named("d2").value.p) << "the same routine whatever the arguments";
    ASSERT_GE(capture.console.size(), 5u) << "install from a script is reported";
    EXPECT_EQ(capture.console[0], "Zov execution error detected:");
    EXPECT_EQ(capture.console[3], "  Error C file:\"sources/bindings/kq_zov_bind\"");
    // The refused install must not clear the list of classes, since the script that called it is
    // still running from there.
    EXPECT_EQ(kq_zov_getnbclass(), 1) << "the running class stays";
    EXPECT_EQ(named("found").value.p, compiled) << "the class name written into the script's string";
    // The script reaches its own class in two ways, by name and as the current class, and both
    // must be the pointer that the compile returned.
    EXPECT_EQ(named("self").value.p, compiled);
    EXPECT_GT(named("line").value.i, 20) << "the script line of the call";
}

// The headers declare functions whose natives are still to come: a call of
// one compiles and the script runs past it.
TEST_F(kq_language_script, a_declared_function_without_a_native_is_passed_over)
{
    // The result 0 shows that the call did not stop the run, and the variables set before and
    // after it show that execution really went past it.
    EXPECT_EQ(run("lang_unbound.zov"), 0) << testing::PrintToString(capture.console);
    EXPECT_EQ(named("before").value.i, 1);
    EXPECT_EQ(named("after").value.i, 2);
    // Passing over such a call is silent, unlike a null handle, which is reported in five lines.
    EXPECT_EQ(capture.console, std::vector<std::string>{});
}

TEST_F(kq_language_script, a_second_class_compiled_run_read_cloned_restored_and_freed)
{
    const std::string other = read("lang_other.zov");
    // The second script is installed before the run because the first one compiles it while
    // running. Its text is held in a local variable that outlives the uninstall below.
    kq_filememory_directinstall("lang_other.zov", other.data(), static_cast<int>(other.size()));
    EXPECT_EQ(run("lang_class.zov"), 0) << testing::PrintToString(capture.console);
    kq_filememory_uninstall("lang_other.zov");
    ASSERT_NE(compiled, nullptr);
    EXPECT_GE(named("address").value.i, 0);
    EXPECT_GE(named("v").value.i, 0);
    EXPECT_EQ(named("ran").value.i, 0);
    // The preset 37 has to reach the second class through its register for the score to become 42;
    // the same 42 is the value expected again after the restore.
    EXPECT_EQ(named("score").value.i, 42) << "run with $d0 preset to 37";
    EXPECT_GT(named("size").value.i, 0);
    EXPECT_EQ(named("changed").value.i, 99);
    EXPECT_EQ(named("restored").value.i, 42) << "the clone put back";
    EXPECT_EQ(named("cloned").value.i, 7) << "a cell of the clone changed, then put back";
    // The remaining class is the one under test, which TearDown frees.
    EXPECT_EQ(kq_zov_getnbclass(), 1) << "the second class freed";
    EXPECT_EQ(named("got").value.i, 0) << "a line read from the script's own string";
    EXPECT_EQ(named("seek").value.i, 5) << "the seek position written back";
}

TEST_F(kq_language_script, a_sound_made_edited_saved_loaded_crunched_and_converted)
{
    // The in-memory file has to exist before the run, because the script saves the sound to it and
    // loads it again.
    kq_filememory_directcreate("t.snd");
    EXPECT_EQ(run("lang_sound.zov"), 0) << testing::PrintToString(capture.console);
    // The same steps natively.
    kq_tsound *s = kq_sound_create("beep", 22050, 1, 100);
    kq_sound_setsample(s, 10, 1000, -2000);
    int left = 0, right = 0;
    // The sample is read back before the crunch and the conversion, since those change the data it
    // comes from.
    kq_sound_getsample(s, 10, &left, &right);
    kq_sound_crunch(s, 2);
    int crunch = kq_sound_getcrunch(s);
    // Crunch 2 is set just to be read back. It is undone before the conversion, so that the
    // conversion works on plain samples.
    kq_sound_crunch(s, 0);
    kq_sound_convert(s, 11025, 0);
    EXPECT_EQ(named("left").value.i, left);
    EXPECT_EQ(named("right").value.i, right);
    // Left was set to 1000. Without this check the comparison would also pass if both sides
    // returned 0.
    EXPECT_NE(left, 0) << "a sample set and read back";
    EXPECT_EQ(named("l2").value.i, left) << "through the saved file";
    EXPECT_EQ(named("r2").value.i, right);
    EXPECT_EQ(named("crunch").value.i, crunch);
    EXPECT_EQ(crunch, 2);
    // The converted length is taken from the native sound, because the step from 22050 to 11025
    // changes the number of samples.
    EXPECT_EQ(named("nb").value.i, kq_sound_getnbsample(s));
    EXPECT_EQ(named("freq").value.i, 11025);
    EXPECT_EQ(named("stereo").value.i, 0);
    kq_sound_free(s);
    kq_filememory_uninstall("t.snd");
}

TEST_F(kq_language_script, the_mixer_driven_directly_reports_all_six_outputs)
{
    // The mixer has to be installed before the script drives it, and it stays installed for the
    // native repetition below.
    kq_soundmixer_install();
    EXPECT_EQ(run("lang_mixer.zov"), 0) << testing::PrintToString(capture.console);
    EXPECT_NE(named("mixbuffer").value.p, nullptr);
    EXPECT_NE(named("voice").value.p, nullptr);
    // The same steps natively.
    kq_soundmixer_init(2, 4096, 22050);
    kq_soundmixer_allocvoice(3, 1, 8192);
    kq_soundmixer_playvoice(3, 0, 22050, 200, -50, kq_soundmixervoice_flagloop);
    kq_soundmixer_update();
    int want[6] = {};
    kq_soundmixer_getvoicestate(3, &want[0], &want[1], &want[2], &want[3], &want[4], &want[5]);
    // The state is read into want before this reset, because a reset mixer reports zeros.
    kq_soundmixer_reset();
    // These script variables follow the order of the outputs in kq_soundmixer_getvoicestate, so
    // index k means the same value on both sides.
    const char *outputs[] = {"pos", "est", "freq", "vol", "pan", "flag"};
    for (int k = 0; k < 6; k++)
        EXPECT_EQ(named(outputs[k]).value.i, want[k]) << outputs[k];
    // Fixed values for frequency, volume and panning back up the comparison above, which would
    // also hold if both sides were wrong in the same way.
    EXPECT_EQ(want[2], 22050);
    EXPECT_EQ(want[3], 200);
    EXPECT_EQ(want[4], -50);
    EXPECT_EQ(named("after").value.i, 0) << "zeros once reset";
    kq_soundmixer_uninstall();
}

TEST_F(kq_language_script, three_frames_written_to_a_video_file_and_read_back)
{
    kq_bitmap_install();
    // The video file is created empty in memory first, as the script opens it for writing and then
    // again for reading.
    kq_filememory_directcreate("t.vid");
    EXPECT_EQ(run("lang_video.zov"), 0) << testing::PrintToString(capture.console);
    EXPECT_EQ(named("opened").value.i, 1);
    EXPECT_EQ(named("reopened").value.i, 1);
    // The number of frames and the width of 16 are read after reopening, so they come from what
    // was written to the file.
    EXPECT_EQ(named("nb").value.i, 3);
    EXPECT_EQ(named("sx").value.i, 16);
    EXPECT_EQ(named("frame").value.i, 0) << "the first frame read";
    EXPECT_NE(named("p").value.p, nullptr) << "a zoomed screen player";
    EXPECT_EQ(named("mat").value.i, 5);
    EXPECT_EQ(named("stepped").value.i, 1) << "a player without sound shows a frame at once";
    EXPECT_EQ(named("cur").value.i, 1);
    kq_filememory_uninstall("t.vid");
}

// ---- null handles ----

class kq_language_null : public kq_plugin_registry {
protected:
    // Registers every module's functions once, with "all" as the requested class, so the tests can
    // look up any name of the four modules.
    void SetUp() override
    {
        kq_plugin_registry::SetUp();
        setimport("all", 1);
        for (const Module &m : kModules)
            m.ginstall();
    }
    // Undoes what the null calls may leave behind, in the debug state, the random sound queue and
    // the packer's buffers, before the registry itself is taken down.
    void TearDown() override
    {
        kq_zov_setdebugstate(0);
        kq_sound_randomfree(); // what randominsert queued
        // The pools of the packer: at the default level a header is saved packed.
        kq_scratchbuffer_uninstall();
        kq_plugin_registry::TearDown();
    }
    // Runs the bound name with every argument slot 0.
    long call(const char *name)
    {
        // All slots are cleared and not just the ones the function uses, because values from an
        // earlier call would otherwise be passed as arguments.
        for (int k = 0; k < kq_plugin_nbparameter; k++)
            kq_plugin_callbacksetlongparameter(k, 0);
        // The long runner is used whatever the function's result kind is. That suffices here,
        // since the one result compared is an int 0.
        return kq_plugin_callbackrunlongfunction(kq_plugin_callbackgetnamedfunction(name));
    }
};

TEST_F(kq_language_null, a_guarded_free_reports_and_a_chunk_save_passes_null_on)
{
    kq_ttestcapture capture;
    kq_testhooks hooks(capture);
    EXPECT_EQ(call("kq_zov_free"), 0);
    ASSERT_EQ(capture.console.size(), 5u);
    EXPECT_EQ(capture.console[0], "Zov execution error detected:");
    EXPECT_EQ(capture.console[3], "  Error C file:\"sources/bindings/kq_zov_bind\"");
    capture.console.clear();
    // Set to 0 before the second call so that the check at the end can tell whether that call
    // raised an error.
    kq_zov_setdebugstate(0);
    call("kq_zov_savechunck");
    EXPECT_TRUE(capture.console.empty()) << "null is the empty chunk's class";
    EXPECT_EQ(kq_zov_getdebugstate(), 0);
}

// One rule of null handles and missing files: the slots hold the
// arguments ('s' a fresh sound, 'm' a missing file's name, else 0).
struct NullRow {
    // The full bound name, which also labels the row in gtest's output.
    const char *name;
    // One character per slot from slot 0 on. "s00" puts a sound in slot 0 and leaves slots 1 and 2
    // at 0.
    const char *slots;
    bool pointer; // a pointer result
    long result; // kq_language_anyresult: the operation's own
    // True expects the five-line report, false an empty console.
    bool reported;
};

// A marker outside the results the rows expect, which are 0 and -1. Rows with it are checked for
// their reporting and not for their value.
constexpr long kq_language_anyresult = -12345;

// Neighbouring rows can differ although their arguments are alike: with a null second sound
// appendsound and mixsound are refused, while copysound returns 0 silently. The table fixes which
// of them report, so adding a guard to a thunk means changing its row.
const NullRow kNullRows[] = {
    {"kq_zov_free", "0", false, 0, true},
    {"kq_zov_savechunck", "00", false, kq_language_anyresult, false},
    {"kq_zov_getclassname", "0", true, 0, true},
    {"kq_zov_execute", "00000", false, 0, true},
    {"kq_zov_convert", "000", false, 0, true},
    {"kq_zov_templatecompiler", "0", false, 0, true},
    {"kq_sound_getsize", "0", false, 0, true},
    {"kq_sound_free", "0", false, -1, true},
    {"kq_sound_appendsound", "s00", false, 0, true},
    {"kq_sound_mixsound", "s0", false, 0, true},
    {"kq_sound_copysound", "s00", false, 0, false},
    {"kq_sound_loadwav", "m", true, 0, true},
    {"kq_sound_initmusic", "m00", false, -1, true},
    {"kq_sound_randominsert", "m000", false, 0, false},
    {"kq_sound_editorsave", "0", false, 0, true},
    {"kq_sound_editorsaveas", "0", false, 0, true},
    {"kq_videostream_getsizex", "0", false, 0, true},
    {"kq_videostream_setparentclass", "000", false, 0, true},
    {"kq_videostream_newplayer", "00", true, 0, true},
    {"kq_videostream_streamplayer", "0", false, 0, true},
    {"kq_videostream_setplayeraudiostream", "0m", false, 0, true},
};

std::ostream &operator<<(std::ostream &os, const NullRow &r)
{
    return os << r.name;
}

class kq_language_nullrow : public kq_language_null, public ::testing::WithParamInterface<NullRow> {};

TEST_P(kq_language_nullrow, gives_its_failure_value_and_reports_only_where_refused)
{
    const NullRow &r = GetParam();
    kq_ttestcapture capture;
    kq_testhooks hooks(capture);
    // Made for every row, also those that do not use it, so the check at the end can confirm that
    // a refused call left its 64 samples alone.
    kq_tsound *sound = kq_sound_create("s", 22050, 0, 64);
    for (int k = 0; k < kq_plugin_nbparameter; k++)
        kq_plugin_callbacksetlongparameter(k, 0);
    // Static storage keeps the name valid while the slots hold its address. The cast below is
    // needed because a slot takes a pointer to non-const data.
    static const char missing[] = "missing.wav";
    // Stops at the terminating zero of the string. A '0' character matches neither test, so its
    // slot keeps the 0 set above.
    for (int k = 0; r.slots[k] != 0; k++) {
        if (r.slots[k] == 's')
            kq_plugin_callbacksetvoidparameter(k, sound);
        if (r.slots[k] == 'm')
            kq_plugin_callbacksetvoidparameter(k, const_cast<char *>(missing));
    }
    kq_tplugincallback *e = kq_plugin_callbackgetnamedfunction(r.name);
    // Fatal, because a misspelt name would otherwise hand a null entry to the runner.
    ASSERT_NE(e, nullptr) << r.name;
    // The runner has to suit the registered result kind. Both results are widened to long, so a
    // null pointer and an int 0 compare alike with the expected value.
    long got = r.pointer ? reinterpret_cast<long>(kq_plugin_callbackrunvoidfunction(e))
                         : kq_plugin_callbackrunintfunction(e);
    if (r.result != kq_language_anyresult) {
        EXPECT_EQ(got, r.result);
    }
    EXPECT_EQ(capture.console.size(), r.reported ? 5u : 0u) << testing::PrintToString(capture.console);
    EXPECT_EQ(kq_sound_getnbsample(sound), 64) << "the sound is left as it was";
    kq_sound_free(sound);
}

INSTANTIATE_TEST_SUITE_P(rules, kq_language_nullrow, ::testing::ValuesIn(kNullRows));

// Names that start, stop or wait, that would run or break the process, or
// that make a record from nothing.
bool kq_language_skipnull(const std::string &name)
{
    // These are matched anywhere in a name, so they cover more than one function each: "_init"
    // also skips initmusic, "_reset" resetnbexecutedinstruction and "_update" update2d. "_install"
    // does not match ginstall or uninstall, which is why all three are listed. The editor is
    // compared as a whole name instead, which keeps editorload and editorsave in the sweep.
    for (const char *w : {"ginstall", "_install", "uninstall", "setbreakpoint", "displaystatus", "finishprecompilation",
                          "saveall", "optimizememoryall", "pluginargument", "_init", "_reset", "_update", "_new", "_create"})
        if (name.find(w) != std::string::npos)
            return true;
    // The sound editor is modal: it waits for the user.
    return name == "kq_sound_editor";
}

TEST_F(kq_language_null, no_thunk_crashes_on_null_arguments)
{
    // The capture takes up the many reports of the sweep. Their content is not checked, because
    // the test passes by getting through all the calls.
    kq_ttestcapture capture;
    kq_testhooks hooks(capture);
    int calls = 0;
    for (const Module &m : kModules) {
        int n = 0;
        const kq_tzovbinding *table = m.getbinding(&n);
        for (int i = 0; i < n; i++) {
            if (kq_language_skipnull(table[i].name))
                continue;
            // The table's own names are used, so a newly bound function joins the sweep by itself
            // unless the skip list matches it.
            call(table[i].name);
            calls++;
        }
    }
    // A lower bound on the work done: if a pattern in the skip list grew too broad, the sweep
    // would shrink and fail here instead of passing with few calls.
    EXPECT_GT(calls, 120);
    kq_zov_getnberrorfound();
    // Clears the errors counted during the sweep, so that they are not seen by a later test.
    kq_zov_clearerrorfound();
}

} // namespace
