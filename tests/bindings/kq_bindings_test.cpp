/*
 * Checks the kq script bindings from four sides: the rows a module registers with the plugin
 * registry, the declarations a compile takes from the module's header, the static wrapper classes,
 * and scripts that call the bound functions. The kModules table is the hand-written expectation
 * behind the first two, so a function added to a binding needs its word there too. An import is
 * driven by setimport, which gives a class name and a phase, then by the module's ginstall; plugin
 * parameter slot 0 carries the class the functions are bound to. The refusal tests build a small
 * class in memory, run it, and read three things: the captured console, the result register and
 * the arguments. A refused call shows there as a five-line report and a fixed failure value, while
 * the run itself still returns 0.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "kq_array.h"
#include "kq_array_bind.h"
#include "kq_bindrow.h"
#include "kq_driver_bind.h"
#include "kq_dsp.h"
#include "kq_dsp_bind.h"
#include "kq_field_bind.h"
#include "kq_fifo_bind.h"
#include "kq_file.h"
#include "kq_file_bind.h"
#include "kq_input.h"
#include "kq_input_bind.h"
#include "kq_joystick_bind.h"
#include "kq_keyboard.h"
#include "kq_keyboard_bind.h"
#include "kq_list_bind.h"
#include "kq_lowmem.h"
#include "kq_lowmem_bind.h"
#include "kq_mem_bind.h"
#include "kq_memarray_bind.h"
#include "kq_memsecure_bind.h"
#include "kq_mouse.h"
#include "kq_mouse_bind.h"
#include "kq_plugin.h"
#include "kq_plugin_bind.h"
#include "kq_scratchbuffer.h"
#include "kq_scratchbuffer_bind.h"
#include "kq_str_bind.h"
#include "kq_stream.h"
#include "kq_stream_bind.h"
#include "kq_stringarray.h"
#include "kq_stringarray_bind.h"
#include "kq_sys.h"
#include "kq_sys_bind.h"
#include "kq_testfixtures.h"
#include "kq_testhooks.h"
#include "kq_testscript.h"
#include "kq_testzov.h"
#include "kq_testbindheader.h"
#include "kq_testzovcompile.h"
#include "kq_thread_bind.h"
#include "kq_unicode_bind.h"
#include "kq_xarray.h"
#include "kq_xarray_bind.h"
#include "kq_zovcall.h"
#include "kq_zovsource.h"

namespace {

// ---- what each module's binding must register, as its documentation lists it ----

// Names of one result kind ('i' int, 'p' pointer, 'f' float, 'l' long),
// each the module prefix followed by the word, in registration order.
struct Module {
    // Also the tail of the class name a script imports: the tests put "tolvenarkq." in front of
    // it. It is the key of the handle map in the header test as well, so the spelling has to agree
    // in all three uses.
    const char *name; // "kq_dsp"
    // The import entry. The tests expect 1 when the requested class is this module's or "all", and
    // 0 when it is another one.
    int (*ginstall)();
    // Gives the module's own row table and writes the number of rows through count. Both the
    // registry and the header tests compare against this table, after its size has been held
    // against the words in groups.
    const kq_tzovbinding *(*getbinding)(int *count);
    // One kind may come up in several groups. Order counts as well as kind, so a module whose int
    // functions are split by a long and a float one needs the groups i, l, f, i, as kq_str has.
    std::vector<Group> groups;
    // Stays null for a module without constants; the header test then skips the call and takes the
    // count as 0.
    const kq_tbindconstant *(*getconstants)(int *count) = nullptr;
    // Written as a sum of the module's constant families where there are several, such as 83 + 16
    // + 12 + 94 = 205 for the keyboard, so a change in one family touches one term.
    int nbconstant = 0;
};

// gtest prints a test's parameter through this operator. Without it a failing case would show the
// raw bytes of the struct in place of the module's name.
std::ostream &operator<<(std::ostream &os, const Module &m)
{
    return os << m.name;
}

// Neighbouring string literals are joined by the compiler, so each piece that is continued ends in
// a space; without it the last word of one line and the first of the next would become one name.
// Rows that stop after the groups take the defaults of Module, no constants and a count of 0.
const Module kModules[] = {
    {"kq_str", kq_str_ginstall, kq_str_getbinding,
     {{'i', "ginstall getchar setchar clear copy getsize getcrc getcrccase append appendcr appendtab appendchar "
            "appenddirseparator cmp cmpcase find findcase findwordonly findcasewordonly replace replacecase "
            "replacewordonly replacecasewordonly middle ucase lcase ltrim rtrim dectoint"},
      {'l', "dectolong"},
      {'f', "dectofloat"},
      {'i', "inttodec inttohex inttobin longtodec longtohex longtobin floattodec appenddec appendhex appendbin "
            "appendlongdec appendlonghex appendlongbin appendfloat convertunicode getfiledirectory getfilename "
            "getfileextension"}}},
    {"kq_plugin", kq_plugin_ginstall, kq_plugin_getbinding,
     {{'i', "ginstall install uninstall callbackgetintparameter callbacksetintparameter "
           "callbacksetfloatparameter callbacksetlongparameter callbacksetvoidparameter callbackdelete "
           "callbackremovename callbackfree callbackgetnbfunction callbackgetindex callbackrunintfunction "
           "uninstalllibrary"},
      {'f', "callbackgetfloatparameter callbackrunfloatfunction"},
      {'l', "callbackgetlongparameter callbackrunlongfunction"},
      {'p', "callbackgetvoidparameter callbackinsert callbackgetindexedfunction callbackgetlastfunction "
           "callbackgetnextfunction callbackgetnamedfunction callbackgetname callbackrunvoidfunction "
           "installlibrary"}}},
    {"kq_thread", kq_thread_ginstall, kq_thread_getbinding,
     {{'i', "ginstall install uninstall getinstallcount getnbcore autocreate create release releaseall "
           "getstate getwaiting switch lock unlock sethandle getindex getintreturn setintreturn "
           "setfloatreturn setvoidreturn getintparameter setintparameter setfloatparameter setlongparameter "
           "setvoidparameter"},
      {'p', "gethandle getvoidreturn getvoidparameter"},
      {'f', "getfloatreturn getfloatparameter"},
      {'l', "getlongparameter"}}},
    {"kq_stream", kq_stream_ginstall, kq_stream_getbinding,
     {{'i', "ginstall install uninstall setparentclass save savechunck free addref getref purge purgeall "
           "setname setxarray deleteall appendstream getsize setsize start stop getpos setpos startbitstream "
           "stopbitstream readchunck readbitstream readint8 readuint8 readint16 readuint16 readint "
           "readstring readunicode writebitstream writechunck writeint8 writeint16 writeint writefloat16 "
           "writefloat writelong writevoid writestring writeunicode crunch decrunch crypt decrypt"},
      {'p', "getparentclass new load loadchunck copy getname getxarray getbuffer readvoid readbuffer "
           "writebuffer"},
      {'f', "readfloat16 readfloat"},
      {'l', "readlong"}}},
    {"kq_field", kq_field_ginstall, kq_field_getbinding,
     {{'i', "ginstall setparentclass save savechunck free addref getref importfromtexteditor setname "
           "deleteall insertkey insertindexedkey deletekey renamekey getnbkey setindexedkeyname getkeyindex "
           "setindexedkeyvalue getindexedkeyint setindexedkeyint setindexedkeyfloat setindexedkeycontrol "
           "getindexedkeyid setindexedkeyid getindexedkeycolor setindexedkeycolor setindexedkeyfield "
           "moveindexedkeyup moveindexedkeydown moveindexedkeytopos setnamedkeyname setnamedkeyvalue "
           "getnamedkeyint setnamedkeyint setnamedkeyfloat setnamedkeycontrol getnamedkeyid setnamedkeyid "
           "getnamedkeycolor setnamedkeycolor setnamedkeyfield movenamedkeyup movenamedkeydown "
           "movenamedkeytopos settexteditor setgrapheditor controlkey controlallkey startheader insertheader "
           "forcegetkeyvalue forcegetnamedkeyvalue forcegetnamedkeyint window windowcalculatesizey windowmanage "
           "windowcheckvalidity"},
      {'p', "getparentclass new load loadchunck exporttotexteditor getname copy getindexedkeyname "
           "getindexedkeyvalue getindexedkeycontrol getindexedkeyfield getnamedkeyvalue getnamedkeycontrol "
           "getnamedkeyfield gettexteditor getgrapheditor windowcreate"},
      {'f', "getindexedkeyfloat getnamedkeyfloat forcegetnamedkeyfloat"}}},
    {"kq_stringarray", kq_stringarray_ginstall, kq_stringarray_getbinding,
     {{'p', "getparentclass new load loadchunck copy getname getstring getuserpointer"},
      {'i', "ginstall setparentclass save savechunck free addref getref usehashlist ishashlistused setname "
           "insertstring replacestring deletestring deleteall purge getnbstring getstringindex "
           "getstringindexcase getnextstringindex getnextstringindexcase getuservalue setuservalue getuserid "
           "setuserid setuserpointer"}}},
    {"kq_memarray", kq_memarray_ginstall, kq_memarray_getbinding,
     {{'p', "getparentclass getcell"},
      {'i', "ginstall setparentclass new reinit free alloc clearalloc dealloc getnbcell getnbusedcell "
           "getnbfreecell"}}},
    {"kq_memsecure", kq_memsecure_ginstall, kq_memsecure_getbinding,
     {{'p', "alloc clearalloc realloc copyalloc"},
      {'i', "ginstall insertpool deletepool getnbpool getcurrentpool setcurrentpool dealloc"}}},
    {"kq_scratchbuffer", kq_scratchbuffer_ginstall, kq_scratchbuffer_getbinding,
     {{'p', "alloc clearalloc"},
      {'i', "ginstall install uninstall dealloc purge"}}},
    {"kq_unicode", kq_unicode_ginstall, kq_unicode_getbinding,
     {{'i', "ginstall getchar setchar clear copy getsize getcrc getcrccase append appendcr appendtab appendchar "
            "appenddirseparator cmp cmpcase find findcase findwordonly findcasewordonly replace replacecase "
            "replacewordonly replacecasewordonly middle ucase lcase ltrim rtrim dectoint"},
      {'l', "dectolong"},
      {'f', "dectofloat"},
      {'i', "inttodec inttohex inttobin longtodec longtohex longtobin floattodec appenddec appendhex appendbin "
            "appendlongdec appendlonghex appendlongbin appendfloat convertstr getfiledirectory getfilename "
            "getfileextension"}}},
    {"kq_dsp", kq_dsp_ginstall, kq_dsp_getbinding,
     {{'i', "ginstall fill fill64 cmp move move8 move16 move32 move64 getcrc getcrc64 getcrc128 getcrc256 "
            "flush8to16 flush16to8 flush16to15 flush16to24 flush16to32 flushblur16 boxzoom16 invert16 "
            "boxzoominvert16 bilinearzoomx16 bilinearzoomy16 bilinearzoom16 bilinearzoomx12 bilinearzoomy12 "
            "bilinearzoom12"}}},
    {"kq_mem", kq_mem_ginstall, kq_mem_getbinding,
     {{'i', "ginstall install uninstall usefreelist nofreelist isfreelistused isreallocresizeenabled "
            "enablereallocresize"},
      {'p', "alloc clearalloc realloc copyalloc"},
      {'i', "dealloc getsize"}}},
    {"kq_lowmem", kq_lowmem_ginstall, kq_lowmem_getbinding,
     {{'i', "ginstall"},
      {'p', "getprimaryheap alloc allocalign clearalloc clearallocalign realloc copyalloc getblock getblockfile"},
      {'i', "init reset addcustomheap setprimaryheap checkall dealloc deallocalign getsize getsizealign getnbheap "
            "getheap gettotal gettotalmax getmaxused getfree getlargest getused getnbusedblock getnbfreeblock "
            "getblocksize getblockid getblockline printblock getheapmaxused getheapfree getheaplargest getheapused "
            "getheapnbusedblock getheapnbfreeblock setidcallback idcallback setcrccallback getfile getline "
            "printstatus getvalidaddress drawheap"}}},
    {"kq_xarray", kq_xarray_ginstall, kq_xarray_getbinding,
     {{'i', "ginstall setparentclass getnbcell setnbcell setnbcellnz getsize gettype addref getref purge deleteall "
            "deleteblock deletecell deletecellfirst deletecellend deletecurrentcell sort bubblesort free getcellindex "
            "currentcelladdref currentcellgetref getcellint8 setcellint8 getcelluint8 getcellint16 setcellint16 "
            "getcelluint16 getcellint32 setcellint32 getcelluint32 getcellint64 setcellint64 getcelluint64 "
            "setcellfloat32 setcellfloat64 getcellint setcellint setcellfloat setcelllong setcellvoid"},
      {'p', "getparentclass newarray newfreelist newdynamicfreelist getptrcell insertblock insertblocknz insertcell "
            "insertcellnz insertcellfirst insertcellfirstnz insertcellend insertcellendnz insertlastcurrentcell "
            "insertlastcurrentcellnz insertnextcurrentcell insertnextcurrentcellnz insertxarray copy sortedsearch "
            "getcell dynamicgetcell getcellfirst getcellend getlastcell getnextcell getcellvoid"},
      {'f', "getcellfloat32 getcellfloat64 getcellfloat"},
      {'l', "getcelllong"}}},
    {"kq_array", kq_array_ginstall, kq_array_getbinding,
     {{'i', "ginstall create aquire setnbcell setnbcellnz deletecell deletecellfirst deletecellend deleteblock copy "
            "sort bubblesort free getcellindex getcellint8 setcellint8 getcelluint8 getcellint16 setcellint16 "
            "getcelluint16 getcellint32 setcellint32 getcelluint32 getcellint64 setcellint64 getcelluint64 "
            "setcellfloat32 setcellfloat64 getcellint setcellint setcellfloat setcelllong setcellvoid"},
      {'p', "insertblock insertblocknz insertcell insertcellnz insertcellfirst insertcellfirstnz insertcellend "
            "insertcellendnz insertarray sortedsearch getcell dynamicgetcell getcellfirst getcellend getcellvoid"},
      {'f', "getcellfloat32 getcellfloat64 getcellfloat"},
      {'l', "getcelllong"}}},
    {"kq_list", kq_list_ginstall, kq_list_getbinding,
     {{'i', "ginstall init setpointer add addlast addnext delete"}, {'p', "getpointer getlast getnext"}}},
    {"kq_fifo", kq_fifo_ginstall, kq_fifo_getbinding,
     {{'i', "ginstall setparentclass free addref getref getnbcell getnbfreecell getnbusedcell pushint pushfloat "
            "pushlong pushvoid popint"},
      {'f', "popfloat"},
      {'l', "poplong"},
      {'p', "getparentclass new popvoid"}}},
    {"kq_sys", kq_sys_ginstall, kq_sys_getbinding,
     {{'i', "ginstall"},
      {'f', "getfloat32 getfloat64 getfloat fixed16tofloat fixed32tofloat float16tofloat extgetvarfloat"},
      {'l', "getint64 getuint64 getlong extgetvarlong"},
      {'p', "getcommandline getlogfilename getvoid getaddress getfield extgetvarvoid"},
      {'i', "install uninstall setcommandline swapdata forceinvertdata invertdata getrandomseed setrandomseed "
            "getrandom getsegmentrandom forcetimer gettimer getcrc getcrc64 getcrc128 getcrc256 "
            "convertbuffertobase16 convertbufferfrombase16 getbase64size convertbuffertobase64 "
            "convertbufferfrombase64 getfiletmp getnametmp setlogfilename enablelog disablelog islogenabled "
            "clearlog convertbintoc convertbintozov getint8 setint8 getuint8 getint16 setint16 getuint16 getint32 "
            "setint32 getuint32 setint64 setfloat32 setfloat64 getint setint setfloat setlong setvoid "
            "bitstreamstart bitstreamread bitstreamreadinver bitstreamwrite bitstreamwriteinvert bitstreamstop "
            "fixed16tofixed32 fixed32tofixed16 floattofixed16 inttofixed16 fixed16toint fixed16add fixed16sub "
            "fixed16mul fixed16div floattofixed32 inttofixed32 fixed32toint fixed32add fixed32sub fixed32mul "
            "fixed32div floattofloat16 setfield getpack setpack purgeall getdebugmode setdebugmode interrupt "
            "getprogressbarsequence setprogressbarsequence setprogressbar launchprogressbar extgetvarint "
            "extsetvarint extsetvarfloat extsetvarlong extsetvarvoid"}}},
    {"kq_driver", kq_driver_ginstall, kq_driver_getbinding,
     {{'i',
            "ginstall stop setexternplugin getmachinetype getdate isconsolemode screensetmode "
            "screensetdefaultmode screengetsizex screengetsizey readinput screenflush2d screenflush3d "
            "getexecutablefilename "
            "printconsol inputconsol messagebox inkey installkeyboard uninstallkeyboard getfasttimer gettimer "
            "sleep memdealloc convertnametofilesystem convertnamefromfilesystem fileread fileisasyncready "
            "filereadasync fileasyncstop filewrite fileseek filetell fileclose filekill getfirstfile getnextfile "
            "closegetfile getfirstdirectory getnextdirectory closegetdirectory getfirstvolume getnextvolume "
            "closegetvolume getcurrentdirectory setcurrentdirectory setrootdirectory setparentdirectory "
            "createdirectory deletedirectory setstartupdirectory getcurrentvolume setcurrentvolume "
            "getspecialdirectory memorycardload memorycardsave closelibrary execute run exception exit "
            "issoundenabled soundinit soundreset soundplay soundstop soundupdate soundpause soundresume "
            "soundmixer soundgetstate soundgetpos soundgetvolume soundgetpitch soundgetpanning "
            "soundinitdoublebuffer soundwritedoublebuffer soundresetdoublebuffer threadgetnbcore threadrelease "
            "threadpause threadresume threadgetstate threadswitch threadlock threadunlock networkinstall "
            "networkuninstall networkisenabled networkdisconnect networkgetaddress networkgetaddressbyname "
            "networkread networkwrite networkgetstatus dspfill dspmove render3dinstall render3duninstall "
            "render3dstart render3dstop render3dshader render3dbegin render3dvertex render3dend "
            "render3dclearscreen render3dsetstaticcamera render3dunloadstaticgeom render3ddrawstaticgeom "
            "render3dunloaddynamicgeom render3ddrawdynamicgeom render3dloadmaterial render3dunloadmaterial "
            "render3dgettexturesize render3dscreencapture render3dupdatematerial render3dscreentomaterial extrun "
            "extgetint extsetint extsetfloat extsetvoid"},
      {'f',
            "getznearlimit getzfarlimit sqrt extgetfloat"},
      {'p',
            "start getexternplugin getmachinename memalloc memrealloc fileopen openlibrary getlibrary "
            "threadcreate networkserverconnect networkclientconnect render3dloadstaticgeom render3dloaddynamicgeom "
            "extgetvoid"}}},
    {"kq_keyboard", kq_keyboard_ginstall, kq_keyboard_getbinding,
     {{'i', "ginstall install uninstall isinstalled"},
      {'p', "gettable"},
      {'i', "cleartable gettablevalue settablevalue gettranslation settranslation getkey setkey inkey outkey "
            "getlastkey setlastkey"}},
     kq_keyboard_getconstants, 83 + 16 + 12 + 94},
    {"kq_mouse", kq_mouse_ginstall, kq_mouse_getbinding,
     {{'i', "ginstall install uninstall setclipping resetclipping getclippingxmin getclippingxmax getclippingymin "
            "getclippingymax getclippingzmin getclippingzmax getposx setposx getposy setposy getposz setposz "
            "getdeltax setdeltax getdeltay setdeltay getdeltaz setdeltaz getleftbutton setleftbutton "
            "getmiddlebutton setmiddlebutton getrightbutton setrightbutton getbutton setbutton display "
            "displaydynamic resetpower setcursorbitmap getcursordrawtype getcursoroffset setcursoroffset "
            "deviceemulation"},
      {'p', "getcursorbitmap"}},
     kq_mouse_getconstants, 10 + 1 + 4},
    {"kq_joystick", kq_joystick_ginstall, kq_joystick_getbinding,
     {{'i', "ginstall getdeltax setdeltax getdeltay setdeltay getdeltaz setdeltaz getbutton setbutton"}},
     kq_joystick_getconstants, 2 + 64 + 1 + 24 + 1},
    {"kq_input", kq_input_ginstall, kq_input_getbinding,
     {{'i', "ginstall install manage uninstall getkeytype getkeykeyboard getkeyjoystick getkeymouse configkey "
            "getkeyvalue getkeystate getkeyswitch setkeyvalue setkeystate usekey"}},
     kq_input_getconstants, 226 + 1 + 4},
};

// Expands the groups into one flat list with an entry for each word, in the order written, so that
// entry i can be held against row i of the binding's table.
std::vector<Expected> expected(const Module &m)
{
    return kq_testbind_expected(m.name, m.groups);
}

// Joins the registry fixture, which supplies setimport, with a Module parameter. The fixture is
// already a gtest test class, hence WithParamInterface rather than TestWithParam, which would
// bring in a second test base.
class kq_bindings_registry : public kq_plugin_registry, public ::testing::WithParamInterface<Module> {};

// Runs the import with slot 0 null, so the rows are registered without a class to bind them to.
// The table is compared with the expected list first, then the registry with both.
TEST_P(kq_bindings_registry, importing_all_with_a_null_class_registers_exactly_the_listed_names)
{
    const Module &m = GetParam();
    const std::vector<Expected> want = expected(m);
    int n = 0;
    const kq_tzovbinding *table = m.getbinding(&n);
    // Stops the test on a different count: the comparison below is given a single n for both
    // lists, and rows would be paired with the wrong names.
    ASSERT_EQ(n, static_cast<int>(want.size()));
    // "all" is the request that each module answers, and 1 is the phase in which the functions are
    // registered. The test of class names below shows phase 2 registering nothing.
    setimport("all", 1);
    kq_plugin_callbacksetvoidparameter(0, nullptr);
    ASSERT_EQ(m.ginstall(), 1);
    kq_testbind_checkregistered(table, n, want);
    // A second import replaces the rows.
    ASSERT_EQ(m.ginstall(), 1);
    // Were the second import to append, the registry would hold 2 * n functions here.
    EXPECT_EQ(kq_plugin_callbackgetnbfunction(), n);
}

// Goes through the answers of ginstall in one sequence: own class in capitals, another module's
// class, the bare module name, and own class in phase 2. After the first step the registry is
// emptied, so that the later counts of 0 show that nothing was added.
TEST_P(kq_bindings_registry, answers_its_class_in_any_case_and_nothing_else)
{
    const Module &m = GetParam();
    std::string upper = std::string("TOLVENARKQ.") + m.name;
    // Turns prefix and module name into capitals, for example "TOLVENARKQ.KQ_DSP". The cast to
    // unsigned char is needed because std::toupper is undefined for negative values other than
    // EOF, and char may be signed.
    for (char &c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    int n = 0;
    // Called for the count alone; the returned table is not needed here.
    m.getbinding(&n);
    setimport(upper.c_str(), 1);
    EXPECT_EQ(m.ginstall(), 1);
    EXPECT_EQ(kq_plugin_callbackgetnbfunction(), n);
    // Drops the rows of the import above. Without this pair the count would still be n when the
    // foreign class is tried, and the check for 0 would fail.
    kq_plugin_uninstall();
    kq_plugin_install();
    // The foreign class must differ from the module under test, so kq_fifo is tried with kq_list
    // and the others with kq_fifo.
    const char *other = std::string(m.name) == "kq_fifo" ? "tolvenarkq.kq_list" : "tolvenarkq.kq_fifo";
    setimport(other, 1);
    EXPECT_EQ(m.ginstall(), 0);
    EXPECT_EQ(kq_plugin_callbackgetnbfunction(), 0);
    setimport(m.name, 1);
    EXPECT_EQ(m.ginstall(), 0) << "the bare module name is no class";
    const std::string own = std::string("tolvenarkq.") + m.name;
    // In phase 2 the module still answers 1 for its class, yet leaves the registry empty. The
    // answer and the registering are thus two separate results, and both are checked.
    setimport(own.c_str(), 2);
    EXPECT_EQ(m.ginstall(), 1);
    EXPECT_EQ(kq_plugin_callbackgetnbfunction(), 0) << "phase 2 does nothing";
}

// Runs both tests of the fixture above once for each entry of kModules. A new module therefore
// needs an entry in the table and no test of its own.
INSTANTIATE_TEST_SUITE_P(modules, kq_bindings_registry, ::testing::ValuesIn(kModules));

// Complements the table-driven test with a fixed number and a few spot names. The number is
// written out, so adding or dropping a driver function means changing it here as well as the word
// list in kModules.
TEST_F(kq_plugin_registry, the_driver_registers_its_140_names_and_never_the_long_extensions)
{
    setimport("tolvenarkq.kq_driver", 1);
    ASSERT_EQ(kq_driver_ginstall(), 1);
    // Picks names from the int, float and pointer groups, so that a group dropped as a whole would
    // be noticed.
    for (const char *name : {"kq_driver_screenflush3d", "kq_driver_render3dvertex", "kq_driver_getzfarlimit",
                             "kq_driver_render3dloadstaticgeom", "kq_driver_render3dscreentomaterial"})
        EXPECT_NE(kq_plugin_callbackgetnamedfunction(name), nullptr) << name;
    // The int, float and void forms of extget and extset are in the driver's word list, the long
    // forms are not. This keeps them from being added by analogy.
    for (const char *name : {"kq_driver_extgetlong", "kq_driver_extsetlong", "kq_driver_ginstalldriver"})
        EXPECT_EQ(kq_plugin_callbackgetnamedfunction(name), nullptr) << name;
    EXPECT_EQ(kq_plugin_callbackgetnbfunction(), 140);
}

// ---- the packed headers ----

class kq_bindings_header : public kq_testbindheader, public ::testing::WithParamInterface<Module> {};

// Compiles a class that imports the module and walks the resulting compile state beside the
// binding's table: first the functions with their types, then the constants, then the handle type.
// The position in the state must equal the row number, so the header has to declare the functions
// in registration order.
TEST_P(kq_bindings_header, a_fresh_compile_importing_the_module_declares_exactly_its_table)
{
    const Module &m = GetParam();
    int n = 0;
    const kq_tzovbinding *table = m.getbinding(&n);
    kq_tzovcompilestate &st = importheader(m.name, m.ginstall);
    // Both sides are read up to n in the loop, so a different count ends the test before
    // st.functions is indexed.
    ASSERT_EQ(st.nbfunction, n);
    for (int i = 0; i < n; i++) {
        EXPECT_STREQ(kq_stringarray_getstring(st.functionnames, i), table[i].name);
        EXPECT_EQ(kq_zov_getfunctioncalltype(cls(), table[i].name), 2) << table[i].name;
        // A row with a void result is expected as long: a pointer result is held in a 64-bit long
        // register on the script side. Other kinds compare as they are.
        int kind = table[i].result == kq_zov_resultvoid ? kq_zov_typelong : table[i].result;
        EXPECT_EQ(kq_zov_getfunctiontype(cls(), table[i].name), kind) << table[i].name;
        // Word 0 of a row is the result type and the parameters follow, so the number of
        // parameters is one less than nbword. A row of the words int, long, int has 2 parameters.
        EXPECT_EQ(st.functions[i].nbparam, table[i].nbword - 1) << table[i].name;
        // The declaration carries the row's own words, output types included.
        std::string line = "declareexternfunction ";
        // Rebuilds the declaration text as it must stand in the header. For a row named f with the
        // words int, long, rint this gives "declareexternfunction int,f,long,p1,rint,p2": the type
        // words are copied and the parameters are named p1, p2 and so on by position. The
        // comparison is on text, so a stray blank fails it.
        line += std::string(table[i].nbword > 0 ? table[i].words[0] : "int") + "," + table[i].name;
        for (int k = 1; k < table[i].nbword; k++)
            line += std::string(",") + table[i].words[k] + ",p" + std::to_string(k);
        EXPECT_EQ(std::string(st.functions[i].line), line);
        // Starts at 1 to pass over the result word; the compiler counts parameters from 0, hence k
        // - 1 in the query.
        for (int k = 1; k < table[i].nbword; k++) {
            const std::string w = table[i].words[k];
            // The output types rint and rfloat compile to the same kind as int and float, so the
            // difference between them lives in the declaration text alone. Other words, pointers
            // among them, count as long.
            int kind = w == "int" || w == "rint"       ? kq_zov_typeint
                       : w == "float" || w == "rfloat" ? kq_zov_typefloat
                                                       : kq_zov_typelong;
            EXPECT_EQ(kq_zov_getfunctionparamtype(cls(), table[i].name, k - 1), kind) << table[i].name << " " << k;
        }
    }
    int nbconstant = 0;
    // With no getconstants the count stays 0 and the loop below does not run, which agrees with
    // the default nbconstant of Module.
    const kq_tbindconstant *constants = m.getconstants != nullptr ? m.getconstants(&nbconstant) : nullptr;
    EXPECT_EQ(nbconstant, m.nbconstant);
    for (int i = 0; i < nbconstant; i++) {
        int at = kq_stringarray_getstringindexcase(st.definenames, constants[i].name);
        // A name that is not found gives a negative index, and at is used to read a cell next, so
        // the test has to stop here.
        ASSERT_GE(at, 0) << constants[i].name;
        auto *value = static_cast<const char *>(kq_xarray_getcell(st.definevalues, at, 0));
        // Defines are kept as text. The constant must therefore be written in plain decimal: a
        // value of 16 is expected as "16", and a hexadecimal spelling of the same number would not
        // match.
        EXPECT_EQ(std::string(value), std::to_string(constants[i].value)) << constants[i].name;
    }
    // The handle type is an opaque 64-bit value, and the module's one class type.
    const std::map<std::string, std::string> handles = {
        {"kq_xarray", "kq_txarray"},         {"kq_list", "kq_tlist"},          {"kq_fifo", "kq_tfifo"},
        {"kq_lowmem", "kq_tlowmemheap"},     {"kq_plugin", "kq_tplugincallback"}, {"kq_field", "kq_tfield"},
        {"kq_stream", "kq_tstream"},         {"kq_stringarray", "kq_tstringarray"}, {"kq_memarray", "kq_tmemarray"}};
    // The map above is the list of modules with a handle type of their own. For a module outside
    // it the test demands that no class type is declared at all, so a new handle needs an entry
    // here.
    auto handle = handles.find(m.name);
    if (handle != handles.end()) {
        int t = kq_stringarray_getstringindexcase(st.typenames, handle->second.c_str());
        ASSERT_GE(t, 0) << handle->second;
        // Eight bytes is the size of a pointer on the 64-bit targets, so a handle kept in a script
        // variable of this type loses no bits.
        EXPECT_EQ(static_cast<kq_tzovtype *>(kq_xarray_getcell(st.types, t, 0))->size, 8);
        ASSERT_EQ(kq_stringarray_getnbstring(st.classtypenames), 1);
        // The class type's name is the module and its value is the handle type, for example
        // kq_fifo with kq_tfifo.
        EXPECT_STREQ(kq_stringarray_getstring(st.classtypenames, 0), m.name);
        EXPECT_STREQ(kq_stringarray_getstring(st.classtypevalues, 0), handle->second.c_str());
    } else {
        EXPECT_EQ(kq_stringarray_getnbstring(st.classtypenames), 0);
    }
    // Takes the in-memory file of this name away once the compile state has been read, so that it
    // does not stay registered for the next module.
    kq_filememory_uninstall("m.zov");
}

INSTANTIATE_TEST_SUITE_P(modules, kq_bindings_header, ::testing::ValuesIn(kModules));

} // namespace

namespace {

// ---- the static wrapper classes forward to the plain operations ----

struct WrapperCase {
    // Shown in the failure message to tell which pair of calls disagreed.
    const char *name;
    // The side that goes through the static class. Both sides are plain function pointers, so the
    // lambdas in the table cannot capture anything and have to set up their own inputs. Their
    // deduced result must be exactly long, which is why the sums carry factors such as 100L.
    long (*wrapper)();
    // The same steps through the free functions. When a case is changed, both sides must change
    // together, since the test knows nothing but the two totals.
    long (*plain)();
};

// Each side runs on fresh inputs and folds what the call returned and left
// behind into one value.
long textvalue(const char *s)
{
    // Puts the size into the last three decimal digits and the checksum above them, so for a text
    // shorter than 1000 characters the two parts do not run into each other.
    return kq_str_getcrc(s) * 1000L + kq_str_getsize(s);
}

// Each entry writes one sequence twice, with the class name and then with the function prefix. The
// expected value is never spelled out: the plain function is the reference, so these cases prove
// forwarding and not the correctness of the operation itself.
const WrapperCase kWrapperCases[] = {
    {"str copy and append",
     [] {
         kq_tstr s = "";
         kq_str::copy(s, "left");
         kq_str::append(s, " right");
         return textvalue(s);
     },
     [] {
         kq_tstr s = "";
         kq_str_copy(s, "left");
         kq_str_append(s, " right");
         return textvalue(s);
     }},
    {"str number texts",
     [] {
         kq_tstr s = "";
         // A negative number makes the conversion depend on how the sign is handled, and
         // appendfloat then has to add to the text and not replace it. The total takes in both,
         // along with a parse of a number that has leading blanks and a sign.
         kq_str::inttohex(s, -2);
         kq_str::appendfloat(s, 1.5f);
         return textvalue(s) + kq_str::dectoint("  -42");
     },
     [] {
         kq_tstr s = "";
         kq_str_inttohex(s, -2);
         kq_str_appendfloat(s, 1.5f);
         return textvalue(s) + kq_str_dectoint("  -42");
     }},
    {"str search and compare",
     [] { return kq_str::findcase("a Cat", "cat") * 100L + kq_str::cmpcase("ABC", "abc") + kq_str::dectolong("99"); },
     [] { return kq_str_findcase("a Cat", "cat") * 100L + kq_str_cmpcase("ABC", "abc") + kq_str_dectolong("99"); }},
    {"dsp checksums",
     [] {
         // The two words go in as 1 and 2 and are changed through their addresses. They are folded
         // with the weights 1 and 3, so a wrapper that passed them in the wrong order would show:
         // the words 1 and 2 give 7, the words 2 and 1 give 5.
         int w0 = 1, w1 = 2;
         long r = kq_dsp::getcrc64(&w0, &w1, "checksum", 8);
         return r + w0 + w1 * 3L + kq_dsp::getcrc(0, "abc", 3);
     },
     [] {
         int w0 = 1, w1 = 2;
         long r = kq_dsp_getcrc64(&w0, &w1, "checksum", 8);
         return r + w0 + w1 * 3L + kq_dsp_getcrc(0, "abc", 3);
     }},
    {"dsp fill, move and compare",
     [] {
         char a[16] = {}, b[16] = {};
         // The lengths 11 and 7 are odd on purpose of reaching the tail of a copy or fill that
         // works in wider units. After a move of 7, b[6] is the last element inside the range and
         // b[7] the first outside it; both go into the total, so a length that is off by one
         // changes it.
         kq_dsp::fill(a, 0x1234, 11);
         kq_dsp::move(a, b, 7);
         return kq_dsp::cmp(a, b, 16) * 100L + b[6] + b[7];
     },
     [] {
         char a[16] = {}, b[16] = {};
         kq_dsp_fill(a, 0x1234, 11);
         kq_dsp_move(a, b, 7);
         return kq_dsp_cmp(a, b, 16) * 100L + b[6] + b[7];
     }},
    {"mem sizes",
     [] {
         // Follows one block through alloc, realloc and dealloc. The sizes before and after
         // shrinking are folded with a factor of 1000, and the last digit takes the resize flag.
         // The block is released before the function returns, so the plain side finds the heap as
         // the wrapper side did.
         void *p = kq_mem::alloc(300);
         long r = kq_mem::getsize(p);
         // The result has to replace p, because a realloc may hand back another block and the old
         // pointer would then be invalid.
         p = kq_mem::realloc(p, 20);
         r = r * 1000 + kq_mem::getsize(p);
         kq_mem::dealloc(p);
         return r * 10 + kq_mem::isreallocresizeenabled();
     },
     [] {
         void *p = kq_mem_alloc(300);
         long r = kq_mem_getsize(p);
         p = kq_mem_realloc(p, 20);
         r = r * 1000 + kq_mem_getsize(p);
         kq_mem_dealloc(p);
         return r * 10 + kq_mem_isreallocresizeenabled();
     }},
    {"plugin slots",
     [] {
         kq_plugin::callbacksetintparameter(3, 77);
         kq_plugin::callbacksetfloatparameter(4, 2.5f);
         // The float is cut to a long before it is added: slots holding 77 and 2.5 give 77 * 10 +
         // 2 = 772.
         return kq_plugin::callbackgetintparameter(3) * 10L + static_cast<long>(kq_plugin::callbackgetfloatparameter(4));
     },
     [] {
         kq_plugin_callbacksetintparameter(3, 77);
         kq_plugin_callbacksetfloatparameter(4, 2.5f);
         return kq_plugin_callbackgetintparameter(3) * 10L + static_cast<long>(kq_plugin_callbackgetfloatparameter(4));
     }},
    {"plugin insert and run by name",
     [] {
         // Registers a function under a name and then finds and runs it by that name. With a
         // result of 42 and a single registered function the total is 42 * 100 + 1 = 4201, so a
         // registry that was not empty at the start would show in the last digits.
         kq_plugin::callbackinsert("answer", reinterpret_cast<kq_tpluginfunction>(logged<42>), 1);
         long r = kq_plugin::callbackrunintfunction(kq_plugin::callbackgetnamedfunction("answer"));
         return r * 100 + kq_plugin::callbackgetnbfunction();
     },
     [] {
         kq_plugin_callbackinsert("answer", reinterpret_cast<kq_tpluginfunction>(logged<42>), 1);
         long r = kq_plugin_callbackrunintfunction(kq_plugin_callbackgetnamedfunction("answer"));
         return r * 100 + kq_plugin_callbackgetnbfunction();
     }},
};

class kq_bindings_wrappers : public kq_plugin_registry, public ::testing::WithParamInterface<WrapperCase> {};

// Compares the totals of the two sides. The plain side is called inside the final check, after the
// registry has been set up anew.
TEST_P(kq_bindings_wrappers, a_wrapper_call_equals_the_plain_operation)
{
    const WrapperCase &c = GetParam();
    long wrapped = c.wrapper();
    // The plugin cases store slots and a named function in shared state. Restarting the registry
    // gives the second side the same empty start as the first, and without it the plain side could
    // read what the wrapper left behind.
    kq_plugin_uninstall();
    kq_plugin_install();
    EXPECT_EQ(wrapped, c.plain()) << c.name;
}

INSTANTIATE_TEST_SUITE_P(cases, kq_bindings_wrappers, ::testing::ValuesIn(kWrapperCases));

// The heap keeps a source file for each block. The wrapper makes the allocation inside its own
// header, so that header is the file recorded, not the caller's. Anyone tracing a leak through
// kq_mem has to expect that name.
TEST_F(kq_plugin_registry, the_allocators_wrapper_records_its_own_file)
{
    kq_tstr file = "";
    void *p = kq_mem::alloc(1000);
    ASSERT_NE(p, nullptr);
    // The new block is looked up as the last used one, at index n - 1. No other allocation may
    // therefore come between the alloc and this lookup.
    int n = kq_lowmem_getnbusedblock();
    ASSERT_GT(n, 0);
    kq_lowmem_getfile(file, n - 1);
    EXPECT_NE(std::string(file).find("kq_mem_bind.h"), std::string::npos) << file;
    kq_mem::dealloc(p);
    kq_mem mem;
    kq_str str;
    kq_dsp dsp;
    kq_plugin plugin;
    // An empty class has a size of 1 in C++, so four of them give 4. A data member or a virtual
    // function in one of the wrappers would raise the sum.
    EXPECT_EQ(sizeof mem + sizeof str + sizeof dsp + sizeof plugin, 4u) << "no data";
}

} // namespace

namespace {

// ---- scripts that call the bound functions ----

class kq_bindings_script : public kq_testbind {
protected:
    // The base sets up first, and the scratch buffer is added on top of it. The debug state is put
    // to 0 so that a debugger entered by an earlier error report does not carry over into this
    // test's script.
    void SetUp() override
    {
        kq_testbind::SetUp();
        kq_scratchbuffer_install();
        kq_zov_setdebugstate(0);
    }
    // Undoes SetUp in reverse order: the scratch buffer goes while what the base set up still
    // stands.
    void TearDown() override
    {
        kq_scratchbuffer_uninstall();
        kq_testbind::TearDown();
    }
};

// Both long values need more than 32 bits, so a result cut to an int on its way to the register or
// the console would come out different. The floats 0.75 and 1.5 are exact in binary and can be
// compared with ==. Registers are counted separately for each kind: index 1 is read once as a long
// and once as a float.
TEST_F(kq_bindings_script, number_texts_of_long_and_float_results)
{
    // Routes console output into capture for as long as the object lives, so it has to exist
    // before the script runs.
    kq_testhooks hooks(capture);
    kq_testscript s("numbers.zov");
    ASSERT_EQ(s.run(), 0);
    EXPECT_EQ(capture.console, (std::vector<std::string>{"123456789012", "2.50000"}));
    EXPECT_EQ(s.reg(1, kq_zov_typelong).value.l, 9876543210L) << "a long result whole through $a0";
    EXPECT_EQ(s.reg(1, kq_zov_typefloat).value.f, 0.75f);
    EXPECT_EQ(s.reg(0, kq_zov_typefloat).value.f, 1.5f) << "the driver's square root of 2.25";
}

// Scripts pass the checksum words as output arguments. The expected words come from the same
// native functions run on the same start values, so the test follows a change of the algorithm and
// fails just when a word is not written back or lands in the wrong variable.
TEST_F(kq_bindings_script, checksum_words_are_written_back)
{
    kq_testscript s("checksums.zov");
    ASSERT_EQ(s.run(), 0);
    int w0 = 1, w1 = 2;
    int r = kq_dsp_getcrc64(&w0, &w1, "checksum", 8);
    EXPECT_EQ(s.named("w0").value.i, w0);
    EXPECT_EQ(s.named("w1").value.i, w1);
    EXPECT_EQ(s.reg(1, kq_zov_typeint).value.i, r);
    int v[4] = {5, 6, 7, 8};
    kq_sys_getcrc128(&v[0], &v[1], &v[2], &v[3], 97);
    // The script's variables are named v0 to v3, and each is held against the word of the same
    // position; four equal words would not reveal a swap, hence the different start values 5 to 8.
    for (int k = 0; k < 4; k++)
        EXPECT_EQ(s.named("v" + std::to_string(k)).value.i, v[k]) << k;
    EXPECT_EQ(s.reg(2, kq_zov_typeint).value.i, 0) << "the system's step gives 0 from scripts";
}

// Allocations made by a script are booked under the script's name and line, not under the
// binding's source file. The number 6 is the line of the call in memalloc.zov, so a line inserted
// above it there must be followed here.
TEST_F(kq_bindings_script, an_allocation_is_recorded_under_the_class_and_its_line)
{
    kq_testscript s("memalloc.zov");
    ASSERT_EQ(s.run(), 0);
    void *block = s.named("block").value.p;
    ASSERT_NE(block, nullptr);
    EXPECT_GE(s.reg(1, kq_zov_typeint).value.i, 1000);
    int found = 0;
    // The position of the block among the used ones is not known, so all are walked and the
    // matches counted. Exactly one match also shows that the script left no second block behind.
    for (int n = 0; n < kq_lowmem_getnbusedblock(); n++) {
        kq_tstr file = "";
        kq_lowmem_getfile(file, n);
        if (std::string(file) != "memalloc.zov")
            continue;
        found++;
        EXPECT_EQ(kq_lowmem_getline(n), 6) << "the kq_mem_alloc line";
    }
    EXPECT_EQ(found, 1);
    // The script leaves its block allocated and hands it over in the variable block; releasing it
    // is the test's job.
    kq_mem_dealloc(block);
}

// The order 9, 7, 5, 3, 1 can come only from the script's own comparator being called back by the
// native sort with usable cell pointers. Count and pointer are checked with ASSERT before the
// cells are read.
TEST_F(kq_bindings_script, an_array_sorted_descending_by_a_script_comparator)
{
    kq_testscript s("sort.zov");
    ASSERT_EQ(s.run(), 0);
    int count = s.named("count").value.i;
    void *cells = s.named("cells").value.p;
    ASSERT_EQ(count, 5);
    ASSERT_NE(cells, nullptr);
    std::vector<int> got;
    // Reads 4-byte cells, one int each, through the native accessor and not by casting the block.
    for (int i = 0; i < count; i++)
        got.push_back(kq_array_getcellint(count, cells, 4, i, 0));
    EXPECT_EQ(got, (std::vector<int>{9, 7, 5, 3, 1}));
    // The array outlives the run, so the test frees it. It works on local copies of count and
    // pointer; the script's variables keep their old values and must not be used after this.
    kq_array_free(&count, &cells);
}

// One ring carries four kinds of value, and each has to come out as the kind that went in. The
// long and the pointer both need 37 bits, so a 32-bit step on the way would lose the top. They
// differ in the last digit, so one cannot be mistaken for the other.
TEST_F(kq_bindings_script, a_ring_carries_int_float_long_and_pointer)
{
    kq_testscript s("fifo.zov");
    ASSERT_EQ(s.run(), 0);
    EXPECT_EQ(s.reg(1, kq_zov_typeint).value.i, 4);
    EXPECT_EQ(s.named("i").value.i, -7);
    EXPECT_EQ(s.named("x").value.f, 0.25f);
    EXPECT_EQ(s.named("big").value.l, 0x123456789AL);
    EXPECT_EQ(s.named("p").value.l, 0x123456789BL) << "pointers keep all 64 bits";
}

TEST_F(kq_bindings_script, a_list_built_at_its_head_and_walked)
{
    kq_testscript s("list.zov");
    ASSERT_EQ(s.run(), 0);
    EXPECT_EQ(s.named("count").value.i, 3);
    EXPECT_EQ(s.named("sum").value.l, 7);
    // Adding at the head changes the head pointer itself. The binding has to copy it back into the
    // script's variable, which must then equal c, the element added last.
    EXPECT_EQ(s.named("head").value.p, s.named("c").value.p) << "the head written back";
}

// Checks the encoding against the native function and against a written-out text, then decodes it
// again. The 5 bytes of "hello" fill two groups of 3, which makes 8 characters, the value also
// expected in int register 5.
TEST_F(kq_bindings_script, base64_both_ways_and_fixed_point)
{
    kq_testscript s("base64.zov");
    ASSERT_EQ(s.run(), 0);
    char want[16] = {};
    kq_sys_convertbuffertobase64("hello", 5, want);
    EXPECT_STREQ(s.text("text"), want);
    // The last character is A and not the usual = of base64. The last group is short by one byte,
    // which counts as 0, and six zero bits are coded as A.
    EXPECT_STREQ(s.text("text"), "aGVsbG8A");
    EXPECT_STREQ(s.text("back"), "hello");
    EXPECT_EQ(s.reg(5, kq_zov_typeint).value.i, 8);
    EXPECT_EQ(s.reg(3, kq_zov_typeint).value.i, kq_sys_floattofixed16(1.5f));
    // 1.5 has an exact fixed-point form, so the way to fixed point and back must return it
    // unchanged.
    EXPECT_EQ(s.reg(0, kq_zov_typefloat).value.f, 1.5f);
}

// The script receives a native function pointer in a variable, inserts it as "seven" and calls it
// by that name. The registration outlives the run, so it can be looked up from here afterwards.
TEST_F(kq_bindings_script, a_plugin_callback_inserted_and_run_by_name)
{
    kq_testscript s("plugin.zov");
    // Has to be set before the run, as the script reads the pointer from this variable.
    s.named("function").value.p = reinterpret_cast<void *>(logged<7>);
    ASSERT_EQ(s.run(), 0);
    EXPECT_EQ(s.reg(1, kq_zov_typeint).value.i, 7);
    EXPECT_NE(kq_plugin_callbackgetnamedfunction("seven"), nullptr);
    EXPECT_STREQ(s.text("name"), "seven");
    EXPECT_EQ(s.named("found").value.p, reinterpret_cast<void *>(logged<7>)) << "the output argument written back";
}

// The script loads constants and results into the int registers $d1 to $d9, and entry r - 1 of the
// table belongs to register r. A new value in input.zov needs its place in this order.
TEST_F(kq_bindings_script, the_input_constants_and_an_action_bound_through_them)
{
    kq_testscript s("input.zov");
    ASSERT_EQ(s.run(), 0);
    // The first six are plain numbers, so a changed constant fails here and has to be confirmed by
    // hand. The last three come from the headers and follow a change there.
    const int want[] = {226, 225, 82, 9, 88, 2, kq_input_typepulse, kq_keyboard_virtualkeyspace, kq_mouse_buttonright};
    for (int r = 1; r <= 9; r++)
        EXPECT_EQ(s.reg(r, kq_zov_typeint).value.i, want[r - 1]) << "$d" << r;
}

// Depends on the host: the clock must stand in 2024 or later, and the machine name checked is that
// of a 64-bit Linux build.
TEST_F(kq_bindings_script, the_drivers_date_fills_both_arguments_and_its_far_limit_reads)
{
    kq_testscript s("driver.zov");
    ASSERT_EQ(s.run(), 0);
    int date = s.named("date").value.i;
    // The year sits above bit 16 and the day in the low byte. A value of 0x07E80C1F gives 0x07E8 =
    // 2024 for the year and 0x1F = 31 for the day.
    EXPECT_GE(date >> 16, 2024) << "the year";
    EXPECT_GE(date & 0xff, 1) << "the day";
    EXPECT_NE(s.named("time").value.i, -1) << "the time written back";
    EXPECT_STREQ(static_cast<const char *>(s.reg(1, kq_zov_typelong).value.p), "x64_linux");
    EXPECT_EQ(s.reg(0, kq_zov_typefloat).value.f, 1.5f);
    // 8388607 is 2 to the power 23 minus 1. A float holds whole numbers exactly up to 2 to the
    // power 24, so the comparison with == is sound.
    EXPECT_EQ(s.named("zfar").value.f, 8388607.0f) << "the far limit on every driver";
}

// ---- a null handle from a script ----

struct NullCase {
    // The full name as a script calls it. The module it belongs to must be among those imported by
    // the test below, or the call finds no function.
    const char *function;
    std::vector<kq_ttestoperand> args; // beyond the null first argument
    const char *source;                // the binding's unit the report names
    int result;                        // kind of the result register
    // What the result register must hold after the refused call. It is long for both kinds; for an
    // int result the test reads the register as int and widens it.
    long failure;
};

// Lets gtest show the function's name for a failing case, as the operator for Module does.
std::ostream &operator<<(std::ostream &os, const NullCase &c)
{
    return os << c.function;
}

// The failure value belongs to the function: 0 for most, -1 where 0 would be a proper answer such
// as an index, and 1 for kq_dsp_cmp, whose 0 stands for equal buffers. The pointer value 64 is
// just something other than null; it must never be reached through, and the refusal is what
// guarantees that. For kq_dsp_flush8to16 it stands in the table's place, since a null table makes
// the call do nothing and not fail.
const NullCase kNullCases[] = {
    {"kq_str_inttohex", {kq_testzov_int(255)}, "kq_str_bind", kq_zov_typeint, 0},
    {"kq_unicode_getsize", {}, "kq_unicode_bind", kq_zov_typeint, -1},
    {"kq_unicode_find", {kq_testzov_empty()}, "kq_unicode_bind", kq_zov_typeint, 0},
    {"kq_xarray_getref", {}, "kq_xarray_bind", kq_zov_typeint, 0},
    {"kq_xarray_getnextcell", {kq_testzov_long(64)}, "kq_xarray_bind", kq_zov_typelong, 0},
    {"kq_list_getnext", {}, "kq_list_bind", kq_zov_typelong, 0},
    {"kq_fifo_popint", {}, "kq_fifo_bind", kq_zov_typeint, 0},
    {"kq_fifo_poplong", {}, "kq_fifo_bind", kq_zov_typelong, 0},
    {"kq_sys_getint", {kq_testzov_int(0)}, "kq_sys_bind", kq_zov_typeint, 0},
    {"kq_sys_setlong", {kq_testzov_int(0), kq_testzov_long(1)}, "kq_sys_bind", kq_zov_typeint, 0},
    {"kq_sys_getnametmp", {}, "kq_sys_bind", kq_zov_typeint, 0},
    {"kq_plugin_callbackrunintfunction", {}, "kq_plugin_bind", kq_zov_typeint, 0},
    {"kq_field_getnbkey", {}, "kq_field_bind", kq_zov_typeint, 0},
    {"kq_stream_getsize", {}, "kq_stream_bind", kq_zov_typeint, 0},
    {"kq_stringarray_getstringindex", {kq_testzov_empty()}, "kq_stringarray_bind", kq_zov_typeint, -1},
    {"kq_stringarray_getnbstring", {}, "kq_stringarray_bind", kq_zov_typeint, 0},
    {"kq_file_asyncread", {}, "kq_file_bind", kq_zov_typeint, 0},
    {"kq_memarray_getnbcell", {}, "kq_memarray_bind", kq_zov_typeint, 0},
    {"kq_driver_stop", {}, "kq_driver_bind", kq_zov_typeint, 0},
    {"kq_driver_getlibrary", {kq_testzov_empty()}, "kq_driver_bind", kq_zov_typelong, 0},
    // The 3D back end's materials, pictures and scenes.
    {"kq_driver_render3dgettexturesize", {}, "kq_driver_bind", kq_zov_typeint, 0},
    {"kq_driver_render3dscreentomaterial", {}, "kq_driver_bind", kq_zov_typeint, 0},
    {"kq_driver_render3dscreencapture", {kq_testzov_int(4), kq_testzov_int(4)}, "kq_driver_bind", kq_zov_typeint, 0},
    {"kq_driver_render3dupdatematerial", {kq_testzov_long(64), kq_testzov_int(4), kq_testzov_int(4)},
     "kq_driver_bind", kq_zov_typeint, 0},
    {"kq_driver_render3dloadstaticgeom", {}, "kq_driver_bind", kq_zov_typelong, 0},
    {"kq_driver_render3dloaddynamicgeom", {}, "kq_driver_bind", kq_zov_typelong, 0},
    // The engine's life cycle and heap are not a script's to replace: the
    // class would be freed under the running script.
    {"kq_driver_start", {kq_testzov_int(4 << 20), kq_testzov_long(0)}, "kq_driver_bind", kq_zov_typelong, 0},
    {"kq_lowmem_init", {}, "kq_lowmem_bind", kq_zov_typeint, -1},
    {"kq_lowmem_reset", {}, "kq_lowmem_bind", kq_zov_typeint, -1},
    // Buffers the operation would reach through: a count above 0 with a null
    // pointer (the second pointer null too).
    {"kq_dsp_fill", {kq_testzov_int(0x55), kq_testzov_int(16)}, "kq_dsp_bind", kq_zov_typeint, 0},
    {"kq_dsp_fill64", {kq_testzov_int(0x55), kq_testzov_int(16)}, "kq_dsp_bind", kq_zov_typeint, 0},
    {"kq_dsp_cmp", {kq_testzov_long(0), kq_testzov_int(16)}, "kq_dsp_bind", kq_zov_typeint, 1},
    {"kq_dsp_move", {kq_testzov_long(0), kq_testzov_int(16)}, "kq_dsp_bind", kq_zov_typeint, 0},
    {"kq_dsp_move8", {kq_testzov_long(0), kq_testzov_int(16)}, "kq_dsp_bind", kq_zov_typeint, 0},
    {"kq_dsp_move16", {kq_testzov_long(0), kq_testzov_int(16)}, "kq_dsp_bind", kq_zov_typeint, 0},
    {"kq_dsp_move32", {kq_testzov_long(0), kq_testzov_int(16)}, "kq_dsp_bind", kq_zov_typeint, 0},
    {"kq_dsp_move64", {kq_testzov_long(0), kq_testzov_int(16)}, "kq_dsp_bind", kq_zov_typeint, 0},
    // The start (the null first argument read as an int) comes back.
    {"kq_dsp_getcrc", {kq_testzov_long(0), kq_testzov_int(16)}, "kq_dsp_bind", kq_zov_typeint, 0},
    {"kq_dsp_flush8to16", {kq_testzov_long(0), kq_testzov_long(64), kq_testzov_int(16)}, "kq_dsp_bind",
     kq_zov_typeint, 0},
    {"kq_dsp_flush16to8", {kq_testzov_long(0), kq_testzov_long(64), kq_testzov_int(16)}, "kq_dsp_bind",
     kq_zov_typeint, 0},
    {"kq_dsp_flush16to15", {kq_testzov_long(0), kq_testzov_long(0), kq_testzov_int(16)}, "kq_dsp_bind",
     kq_zov_typeint, 0},
    {"kq_dsp_flush16to24", {kq_testzov_long(0), kq_testzov_long(0), kq_testzov_int(16)}, "kq_dsp_bind",
     kq_zov_typeint, 0},
    {"kq_dsp_flush16to32", {kq_testzov_long(0), kq_testzov_long(0), kq_testzov_int(16)}, "kq_dsp_bind",
     kq_zov_typeint, 0},
    {"kq_dsp_flushblur16", {kq_testzov_long(0), kq_testzov_int(16)}, "kq_dsp_bind", kq_zov_typeint, 0},
    {"kq_dsp_invert16", {kq_testzov_long(0), kq_testzov_int(16)}, "kq_dsp_bind", kq_zov_typeint, 0},
    {"kq_dsp_boxzoom16",
     {kq_testzov_int(4), kq_testzov_int(4), kq_testzov_long(0), kq_testzov_int(4), kq_testzov_int(4)},
     "kq_dsp_bind", kq_zov_typeint, 0},
    {"kq_dsp_boxzoominvert16",
     {kq_testzov_int(4), kq_testzov_int(4), kq_testzov_long(0), kq_testzov_int(4), kq_testzov_int(4)},
     "kq_dsp_bind", kq_zov_typeint, 0},
    {"kq_dsp_bilinearzoomx16", {kq_testzov_int(4), kq_testzov_int(4), kq_testzov_long(0), kq_testzov_int(8)},
     "kq_dsp_bind", kq_zov_typeint, 0},
    {"kq_dsp_bilinearzoomy16", {kq_testzov_int(4), kq_testzov_int(4), kq_testzov_long(0), kq_testzov_int(8)},
     "kq_dsp_bind", kq_zov_typeint, 0},
    {"kq_dsp_bilinearzoom16",
     {kq_testzov_int(4), kq_testzov_int(4), kq_testzov_long(0), kq_testzov_int(8), kq_testzov_int(2)},
     "kq_dsp_bind", kq_zov_typeint, 0},
    {"kq_dsp_bilinearzoomx12", {kq_testzov_int(4), kq_testzov_int(4), kq_testzov_long(0), kq_testzov_int(8)},
     "kq_dsp_bind", kq_zov_typeint, 0},
    {"kq_dsp_bilinearzoomy12", {kq_testzov_int(4), kq_testzov_int(4), kq_testzov_long(0), kq_testzov_int(8)},
     "kq_dsp_bind", kq_zov_typeint, 0},
    {"kq_dsp_bilinearzoom12",
     {kq_testzov_int(4), kq_testzov_int(4), kq_testzov_long(0), kq_testzov_int(4), kq_testzov_int(2)},
     "kq_dsp_bind", kq_zov_typeint, 0},
};

// Takes the script fixture and a NullCase as parameter, so each row runs with an engine of its own
// and a report in one case cannot disturb the next.
class kq_bindings_null : public kq_testbind, public ::testing::WithParamInterface<NullCase> {};

TEST_P(kq_bindings_null, a_null_handle_is_reported_with_the_scripts_class_and_line_and_not_passed_on)
{
    const NullCase &c = GetParam();
    kq_testhooks hooks(capture);
    kq_testzov zov;
    int handle = zov.addvariable("handle", kq_zov_typelong);
    // The target comes first, then the null argument, then the row's own arguments in the order
    // the function takes them.
    std::vector<kq_ttestoperand> ops = {kq_testzov_target(c.function), kq_testzov_var(handle)};
    ops.insert(ops.end(), c.args.begin(), c.args.end());
    kq_tzov *cls = zov.addclass("caller", {{"callcfunction", ops, 70}, {"ret", {}}});
    // The function of a row can come from any of these modules, so all are bound to the class
    // before it runs. A row for another module needs that module's ginstall in this list.
    for (int (*f)() : {kq_str_ginstall, kq_unicode_ginstall, kq_xarray_ginstall, kq_list_ginstall, kq_fifo_ginstall,
                       kq_sys_ginstall, kq_plugin_ginstall, kq_field_ginstall, kq_stream_ginstall,
                       kq_stringarray_ginstall, kq_memarray_ginstall, kq_driver_ginstall, kq_dsp_ginstall, kq_file_ginstall,
                       kq_lowmem_ginstall}) {
        setimport("all", 1);
        // Slot 0 now holds a real class, not null as in the registry test, so the import binds the
        // functions to it.
        kq_plugin_callbacksetvoidparameter(0, cls);
        f();
    }
    // Fills the result register with a value that no row expects. A refusal that left the register
    // alone would then be seen as 12345.
    zov.reg(0, c.result).value.l = 12345;
    // A refused call does not make the run fail: execution returns 0, and the report on the
    // console is the only sign of it besides the register.
    ASSERT_EQ(kq_zov_execute(cls, 0, 0, 0.0f, nullptr), 0);
    ASSERT_EQ(capture.console.size(), 5u) << c.function;
    EXPECT_EQ(capture.console[0], "Zov execution error detected:");
    EXPECT_EQ(capture.console[1], "  Error ZOV namespace:\"caller\"");
    EXPECT_EQ(capture.console[2], "  Error ZOV line:70");
    EXPECT_EQ(capture.console[3], std::string("  Error C file:\"sources/bindings/") + c.source + "\"");
    // rfind with position 0 tests for a prefix. The line number in the binding's source moves with
    // each edit there, so just the beginning is fixed and the number must not be 0.
    EXPECT_EQ(capture.console[4].rfind("  Error C line:", 0), 0u);
    EXPECT_NE(capture.console[4], "  Error C line:0") << "a line of the binding";
    // The register is read as the kind the function returns, because an int result need not fill
    // all 64 bits of it.
    long got = c.result == kq_zov_typelong ? zov.reg(0, c.result).value.l : zov.reg(0, c.result).value.i;
    EXPECT_EQ(got, c.failure) << c.function;
    EXPECT_EQ(capture.debuggerstates, 1) << "the console debugger entered at the report";
}

INSTANTIATE_TEST_SUITE_P(thunks, kq_bindings_null, ::testing::ValuesIn(kNullCases));

// With the engine's own table too: a stop would free the heap the script
// runs on. The heap stays and the call is reported.
TEST_F(kq_bindings_script, a_script_cannot_stop_the_engine_it_runs_in)
{
    // The argument is not null here, unlike in the kq_driver_stop row of kNullCases, so the
    // refusal cannot come from a null check. The function has to be closed to scripts whatever it
    // is given.
    kq_testhooks hooks(capture);
    kq_testzov zov;
    int handle = zov.addvariable("handle", kq_zov_typelong);
    zov.var(handle).value.p = &capture;
    kq_tzov *cls = zov.addclass(
        "caller", {{"callcfunction", {kq_testzov_target("kq_driver_stop"), kq_testzov_var(handle)}, 9}, {"ret", {}}});
    setimport("all", 1);
    kq_plugin_callbacksetvoidparameter(0, cls);
    kq_driver_ginstall();
    // Taken before the run to compare with afterwards. It must be above 0, or an unchanged number
    // would prove nothing.
    int heaps = kq_lowmem_getnbheap();
    ASSERT_GT(heaps, 0);
    ASSERT_EQ(kq_zov_execute(cls, 0, 0, 0.0f, nullptr), 0);
    ASSERT_EQ(capture.console.size(), 5u);
    EXPECT_EQ(capture.console[2], "  Error ZOV line:9");
    EXPECT_EQ(capture.console[3], "  Error C file:\"sources/bindings/kq_driver_bind\"");
    EXPECT_EQ(kq_lowmem_getnbheap(), heaps);
}

// An array's count above 0 without a block: the changing operations would
// reach through the null pointer; the call is refused, both left as they were.
TEST_F(kq_bindings_script, an_array_count_without_a_block_is_refused)
{
    kq_testhooks hooks(capture);
    // Each function comes with the kind of its result, which picks the register to read and the
    // failure value: a null pointer for long and -1 for int.
    const std::vector<std::pair<const char *, int>> calls = {
        {"kq_array_deletecellfirst", kq_zov_typeint}, {"kq_array_deletecellend", kq_zov_typeint},
        {"kq_array_setnbcell", kq_zov_typeint},       {"kq_array_insertcellfirst", kq_zov_typelong},
        {"kq_array_dynamicgetcell", kq_zov_typelong}, {"kq_array_insertblock", kq_zov_typelong},
    };
    for (const auto &c : calls) {
        // A new class and new variables for each function, so that no pass sees the count or the
        // registers of the one before.
        kq_testzov zov;
        int count = zov.addvariable("count", kq_zov_typeint);
        int cells = zov.addvariable("cells", kq_zov_typelong);
        // One argument list serves all six functions: count, cells, a cell size of 4, then 20 and
        // 2. Count and cells are passed as variables, because these functions write both back.
        kq_tzov *cls = zov.addclass(
            "caller", {{"callcfunction",
                        {kq_testzov_target(c.first), kq_testzov_var(count), kq_testzov_var(cells), kq_testzov_int(4),
                         kq_testzov_int(20), kq_testzov_int(2)},
                        70},
                       {"ret", {}}});
        setimport("all", 1);
        kq_plugin_callbacksetvoidparameter(0, cls);
        kq_array_ginstall();
        // Sets the contradiction under test: 16 cells are claimed while cells keeps its null.
        zov.var(count).value.i = 16;
        zov.reg(0, c.second).value.l = 12345;
        // The capture and the debug state are shared by all passes. Without clearing them the five
        // lines of the last refusal would be counted again, and the debugger it entered would
        // still be on.
        capture.console.clear();
        kq_zov_setdebugstate(0);
        ASSERT_EQ(kq_zov_execute(cls, 0, 0, 0.0f, nullptr), 0) << c.first;
        ASSERT_EQ(capture.console.size(), 5u) << c.first;
        EXPECT_EQ(capture.console[3], "  Error C file:\"sources/bindings/kq_array_bind\"");
        // A refusal must come before anything is written: the count may not drop to 15 or rise to
        // 17, and no block may have been allocated.
        EXPECT_EQ(zov.var(count).value.i, 16) << c.first;
        EXPECT_EQ(zov.var(cells).value.p, nullptr) << c.first;
        long got = c.second == kq_zov_typelong ? zov.reg(0, c.second).value.l : zov.reg(0, c.second).value.i;
        EXPECT_EQ(got, c.second == kq_zov_typelong ? 0 : -1) << c.first;
    }
    // The last refusal has entered the debugger, so the state is put back before the next test.
    kq_zov_setdebugstate(0);
}

// A material count above 0 without an array: the back end would read its
// cells through the null pointer. A count of 0 passes.
TEST_F(kq_bindings_script, a_material_count_without_an_array_is_refused)
{
    kq_testhooks hooks(capture);
    for (const char *function : {"kq_driver_render3dloadmaterial", "kq_driver_render3dunloadmaterial"})
        for (int count : {0, 3, 2147483647}) {
            kq_testzov zov;
            kq_tzov *cls = zov.addclass(
                "caller", {{"callcfunction", {kq_testzov_target(function), kq_testzov_int(count), kq_testzov_long(0)},
                            70},
                           {"ret", {}}});
            setimport("all", 1);
            kq_plugin_callbacksetvoidparameter(0, cls);
            kq_driver_ginstall();
            capture.console.clear();
            kq_zov_setdebugstate(0);
            ASSERT_EQ(kq_zov_execute(cls, 0, 0, 0.0f, nullptr), 0) << function;
            // With a count of 0 the null array is never read, so nothing may be reported and the
            // report checks below do not apply.
            if (count == 0) {
                EXPECT_TRUE(capture.console.empty()) << function;
                continue;
            }
            ASSERT_EQ(capture.console.size(), 5u) << function << " " << count;
            EXPECT_EQ(capture.console[3], "  Error C file:\"sources/bindings/kq_driver_bind\"");
        }
    kq_zov_setdebugstate(0);
}

// The nearest-neighbour zoom's 16.16 steps hold sides below 32768: a wider
// source is refused as a null buffer is, the destination left as it was.
TEST_F(kq_bindings_script, a_box_zoom_from_a_side_of_32768_is_refused)
{
    kq_testhooks hooks(capture);
    // Four cells are enough although sides of up to 40000 are claimed: the accepted calls read
    // just the cells they sample, and the refused ones none.
    uint16_t source[4] = {1, 2, 3, 4};
    // Two sides on each edge of the limit. 32767 * 65536 is 2147418112 and still fits a signed
    // 32-bit int, while 32768 * 65536 is 2 to the power 31 and does not.
    for (int side : {2, 32767, 32768, 40000}) {
        uint16_t destination[4] = {9, 9, 9, 9};
        kq_testzov zov;
        // The buffers travel as long values, which works because long and pointers are both 64
        // bits wide here. For the side of 32767 the destination is one cell wide, so only
        // source[0] is sampled; with two cells the second sample would fall near cell 16383, far
        // beyond the four that exist.
        kq_tzov *cls = zov.addclass(
            "caller", {{"callcfunction",
                        {kq_testzov_target("kq_dsp_boxzoom16"), kq_testzov_long(reinterpret_cast<long>(source)),
                         kq_testzov_int(side), kq_testzov_int(1), kq_testzov_long(reinterpret_cast<long>(destination)),
                         kq_testzov_int(side == 32767 ? 1 : 2), kq_testzov_int(1)},
                        70},
                       {"ret", {}}});
        setimport("all", 1);
        kq_plugin_callbacksetvoidparameter(0, cls);
        kq_dsp_ginstall();
        capture.console.clear();
        kq_zov_setdebugstate(0);
        ASSERT_EQ(kq_zov_execute(cls, 0, 0, 0.0f, nullptr), 0);
        // An accepted zoom copies source[0], so the first cell turns from 9 into 1. A refused one
        // leaves the 9 and writes the five-line report.
        bool refused = side >= 32768;
        EXPECT_EQ(capture.console.size(), refused ? 5u : 0u) << side;
        if (refused)
            EXPECT_EQ(destination[0], 9) << side;
        else
            EXPECT_EQ(destination[0], 1) << side;
    }
    kq_zov_setdebugstate(0);
}

// A null buffer that nothing reaches through is no error: a count of 0,
// a zoom to an empty picture, a conversion without its required table.
TEST_F(kq_bindings_script, a_null_buffer_with_nothing_to_touch_is_no_error)
{
    kq_testhooks hooks(capture);
    // The counterpart of kNullCases: the same null pointers, but with a count, a side or a table
    // that leaves no cell to touch. A check in the binding that looked at the pointer alone would
    // wrongly report these. The count of -1 for kq_dsp_fill shows that a negative count is taken
    // as nothing to do.
    const std::vector<std::pair<const char *, std::vector<kq_ttestoperand>>> calls = {
        {"kq_dsp_move", {kq_testzov_long(0), kq_testzov_long(0), kq_testzov_int(0)}},
        {"kq_dsp_fill", {kq_testzov_long(0), kq_testzov_int(1), kq_testzov_int(-1)}},
        {"kq_dsp_cmp", {kq_testzov_long(0), kq_testzov_long(0), kq_testzov_int(0)}},
        {"kq_dsp_getcrc", {kq_testzov_int(77), kq_testzov_long(0), kq_testzov_int(0)}},
        {"kq_dsp_invert16", {kq_testzov_long(0), kq_testzov_long(0), kq_testzov_int(1)}},
        {"kq_dsp_flush8to16", {kq_testzov_long(0), kq_testzov_long(0), kq_testzov_long(0), kq_testzov_int(16)}},
        {"kq_dsp_boxzoom16",
         {kq_testzov_long(0), kq_testzov_int(4), kq_testzov_int(4), kq_testzov_long(0), kq_testzov_int(0),
          kq_testzov_int(4)}},
        {"kq_dsp_bilinearzoom16",
         {kq_testzov_long(0), kq_testzov_int(4), kq_testzov_int(4), kq_testzov_long(0), kq_testzov_int(4),
          kq_testzov_int(0)}},
    };
    for (const auto &c : calls) {
        kq_testzov zov;
        // The pointer arguments are spelled out in each list here, so the target is the only
        // operand to add in front.
        std::vector<kq_ttestoperand> ops = {kq_testzov_target(c.first)};
        ops.insert(ops.end(), c.second.begin(), c.second.end());
        kq_tzov *cls = zov.addclass("caller", {{"callcfunction", ops, 70}, {"ret", {}}});
        setimport("all", 1);
        kq_plugin_callbacksetvoidparameter(0, cls);
        kq_dsp_ginstall();
        zov.reg(0, kq_zov_typeint).value.i = 12345;
        ASSERT_EQ(kq_zov_execute(cls, 0, 0, 0.0f, nullptr), 0) << c.first;
        EXPECT_TRUE(capture.console.empty()) << c.first;
        // No report means that the debugger was not entered either, which is also why this loop
        // has no need to reset the state between passes.
        EXPECT_EQ(kq_zov_getdebugstate(), 0) << c.first;
        // The call really goes through, so the 12345 must be replaced by its normal answer.
        // kq_dsp_getcrc over no bytes returns its start value 77, and kq_dsp_cmp gives 0 for
        // equal, where the refused call in kNullCases gives 1.
        EXPECT_EQ(zov.reg(0, kq_zov_typeint).value.i, std::string(c.first) == "kq_dsp_getcrc" ? 77 : 0) << c.first;
    }
}

} // namespace
