/*
 * Tests how seven storage modules are offered to the script language: the names they register, the
 * header text they declare, and how their thunks behave when called through the plugin's parameter
 * slots. The table kModules drives the first part, with each parameterized suite running once per
 * row. The thunk tests fill numbered slots, run a function by name and read the slots again to see
 * what was written back. Later tests call the wrapper classes, run two whole scripts and take the
 * mount table down while an image is mounted. Plugin state, memory files and mounts are global, so
 * fixtures and tests undo what they set up.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "kq_crunch.h"
#include "kq_crunch_bind.h"
#include "kq_crypt.h"
#include "kq_crypt_bind.h"
#include "kq_file.h"
#include "kq_file_bind.h"
#include "kq_filechunck.h"
#include "kq_filechunck_bind.h"
#include "kq_filememorycard.h"
#include "kq_filevirtual.h"
#include "kq_filevirtual_bind.h"
#include "kq_mem.h"
#include "kq_packfile.h"
#include "kq_packfile_bind.h"
#include "kq_plugin.h"
#include "kq_scratchbuffer.h"
#include "kq_stringarray.h"
#include "kq_testfixtures.h"
#include "kq_testhooks.h"
#include "kq_testscript.h"
#include "kq_testzov.h"
#include "kq_testbindheader.h"
#include "kq_testzovcompile.h"
#include "kq_texteditor.h"
#include "kq_xarray.h"
#include "kq_zov.h"
#include "kq_zovcompile.h"
#include "kq_zovsource.h"

namespace {

// ---- what each module registers, in its order, and its declarations ----

struct Module {
    // Serves both as the prefix of each function name and as the class name in an import: kq_crypt
    // gives kq_crypt_getseed and tolvenarkq.kq_crypt.
    const char *name;
    // Gives 1 when the current import covers the module and 0 when it does not, so the import has
    // to be set before the call.
    int (*ginstall)();
    const kq_tzovbinding *(*getbinding)(int *count);
    // Names here are written without the prefix and must be spelled as in words, since the two
    // lists are matched by plain string comparison. A name missing here is expected to be
    // registered with an int result.
    const char *pointers; // the names registered with a pointer result
    const char *words;    // every name after the prefix, in registration order
    const char *types;     // the header's handle types, in order
    const char *classtype; // the record type of its class, null for none
    // Counts every constant of the module's table, not just the ones sampled in kConstants. For
    // kq_crunch that is 15: the values 0 to 14, with kq_crunch_nbtype itself as the last.
    int nbconstant;
    const kq_tbindheader *(*getheader)();
    // Null for a module without constants, so it has to be tested before it is called. Such a row
    // also carries nbconstant 0.
    const kq_tbindconstant *(*getconstants)(int *count);
};

// GoogleTest prints a parameter through this operator when a case is listed or fails. Without it
// the struct would be shown as raw bytes. It has to stay in the namespace of Module for the lookup
// to find it.
std::ostream &operator<<(std::ostream &os, const Module &m)
{
    return os << m.name;
}

// A new function needs its name at the right place in words, an entry in pointers if it returns a
// pointer, and a higher total in the test that imports all modules together. The long lists are
// built from adjacent literals, which join with nothing between them, so each piece but the last
// ends in a space; without it, readdata and writedata would fuse into one name.
const Module kModules[] = {
    {"kq_file", kq_file_ginstall, kq_file_getbinding, "asyncstart",
     "ginstall getcachesize setcachesize open read readcpu asyncstart asyncread asyncstop write writecpu readdata "
     "writedata readint8 writeint8 readuint8 readint16 writeint16 readuint16 readint32 writeint32 readuint32 "
     "readint64 writeint64 readuint64 readfloat32 writefloat32 readfloat64 writefloat64 readint writeint readfloat "
     "writefloat readlong writelong readvoid writevoid readstring writestring readpackedstring writepackedstring "
     "readpackeddata writepackeddata seek getpos resetcache close load save openinmemory closeinmemory kill "
     "getsize copy append middle backup getfirstfile getnextfile closegetfile getfirstdirectory getnextdirectory "
     "closegetdirectory getfirstvolume getnextvolume closegetvolume getcurrentdirectory setcurrentdirectory "
     "setrootdirectory setparentdirectory createdirectory deletedirectory createdirectoryrecursive "
     "deletedirectoryrecursive getcurrentvolume setcurrentvolume memorycardload memorycardsave convertenvvarname",
     "kq_tzov kq_tfileasync", "kq_tfileasync", 6, kq_file_getheader, kq_file_getconstants},
    {"kq_filememory", kq_filememory_ginstall, kq_filememory_getbinding, "",
     "ginstall install directinstall directcreate getbuffer isinstalled uninstall", "kq_tzov", nullptr, 0,
     kq_filememory_getheader, nullptr},
    {"kq_filechunck", kq_filechunck_ginstall, kq_filechunck_getbinding,
     "xmlopen xmlreadelement xmlgetcurrenttag xmlgetcurrentattribute xmlfindtext xmlfindattribute",
     "ginstall openread openwrite seek read readcpu readdata write writecpu writedata readint8 writeint8 readuint8 "
     "readint16 writeint16 readuint16 readint32 writeint32 readuint32 readint64 writeint64 readuint64 readfloat32 "
     "writefloat32 readfloat64 writefloat64 readint writeint readfloat writefloat readlong writelong readvoid "
     "writevoid readstring writestring readpackedstring writepackedstring readpackeddata writepackeddata update "
     "close getcurrentstart getcurrentend getsize ifffindchunk ifffindsubchunk rifffindchunk xmlopen xmlclose "
     "xmlreadelement xmlwriteelement xmlpushstate xmlpopstate xmlgetfilenum xmlgetcurrenttag "
     "xmlgetcurrentattribute xmlfindtag xmlfindendtag xmlfindattribute xmlfindtext",
     "kq_tzov kq_tfilechunck kq_txml", "kq_tfilechunck", 10, kq_filechunck_getheader, kq_filechunck_getconstants},
    {"kq_packfile", kq_packfile_ginstall, kq_packfile_getbinding, "",
     "ginstall getinfo load save crunchfile decrunchfile", "kq_tzov kq_tpackfile", "kq_tpackfile", 0,
     kq_packfile_getheader, nullptr},
    {"kq_filevirtual", kq_filevirtual_ginstall, kq_filevirtual_getbinding,
     "getparentclass insert getname getfilename getindexedfilevirtual getnamedfilevirtual findfile",
     "ginstall install uninstall getparentclass setparentclass insert delete getname gethandle sethandle "
     "getnbfilevirtual getfilename getindexedfilevirtual getnamedfilevirtual getnbfile getnamedfile "
     "getfileoffset getfilesize findfile createopen createaddfile createadddirectory createaddpackfile "
     "createaddpackdirectory createclose extract attach encrypt decrypt",
     "kq_tdeleteparentclass kq_tzov kq_tfilevirtual", "kq_tfilevirtual", 0, kq_filevirtual_getheader, nullptr},
    {"kq_crypt", kq_crypt_ginstall, kq_crypt_getbinding, "",
     "ginstall getseed setseed encrypt decrypt generatepublickey rsaencryptvalue rsadecryptvalue "
     "rsageneratepublickeyvalue",
     "kq_tzov kq_tcrypt", "kq_tcrypt", 5, kq_crypt_getheader, kq_crypt_getconstants},
    {"kq_crunch", kq_crunch_ginstall, kq_crunch_getbinding, "", "ginstall getsize pack unpack", "kq_tzov kq_tcrunch",
     "kq_tcrunch", 15, kq_crunch_getheader, kq_crunch_getconstants},
};

// The constants of the headers: the first and the last of each module.
struct Constant {
    // Full name with the module prefix, because the header test finds the owning module by
    // comparing the start of this string.
    const char *name;
    int value;
};
const Constant kConstants[] = {
    {"kq_file_memorycard_success", 0},    {"kq_file_memorycard_outputerror", 5},
    {"kq_filechunck_xmltypenone", 0},     {"kq_filechunck_xmltypeend", 9},
    {"kq_crypt_typenone", 0},             {"kq_crypt_typepublickey", 1},
    {"kq_crypt_typeprivatekey", 2},       {"kq_crypt_typeaes", 3},
    {"kq_crypt_typeaesprivatekey", 4},    {"kq_crunch_typestore", 0},
    {"kq_crunch_typemultiple", 6},        {"kq_crunch_typevideoalphaproglzsshuffman", 13},
    {"kq_crunch_nbtype", 14},
};

// Extraction with >> skips runs of whitespace, so extra spaces between words do no harm and a text
// without words gives an empty list. The order of the words is kept, which the registration test
// depends on.
std::vector<std::string> split(const char *text)
{
    std::istringstream in(text);
    std::vector<std::string> r;
    for (std::string w; in >> w;)
        r.push_back(w);
    return r;
}

// Adds the Module parameter to the shared binding fixture, so each test body below runs once for
// each row of kModules, with fresh fixture state each time.
class kq_storage_registry : public kq_testbind, public ::testing::WithParamInterface<Module> {};

// Builds the expected list from the row's words, then has the shared checker compare it with the
// module's binding table and with what was registered. Order counts: the same names in another
// order are not the same expectation.
TEST_P(kq_storage_registry, importing_all_with_a_null_class_registers_the_names_in_order_with_their_kinds)
{
    const Module &m = GetParam();
    const std::vector<std::string> words = split(m.words);
    const std::vector<std::string> pointers = split(m.pointers);
    int n = 0;
    const kq_tzovbinding *table = m.getbinding(&n);
    // Stops here on a wrong count, since the comparison further down takes n for the table and a
    // list built from words, and the two must be equally long.
    ASSERT_EQ(n, static_cast<int>(words.size()));
    setimport("all", 1);
    kq_plugin_callbacksetvoidparameter(0, nullptr);
    ASSERT_EQ(m.ginstall(), 1);
    std::vector<Expected> want;
    for (const std::string &w : words) {
        const bool pointer = std::find(pointers.begin(), pointers.end(), w) != pointers.end();
        // For example, asyncstart of kq_file stands in pointers and becomes kq_file_asyncstart
        // with kq_zov_resultvoid, while open does not and becomes kq_file_open with
        // kq_zov_resultint. Functions that return nothing are expected as int too.
        want.push_back({std::string(m.name) + "_" + w, pointer ? kq_zov_resultvoid : kq_zov_resultint});
    }
    kq_testbind_checkregistered(table, n, want);
}

TEST_P(kq_storage_registry, answers_its_class_in_any_case_and_no_other)
{
    const Module &m = GetParam();
    std::string upper = std::string("TOLVENARKQ.") + m.name;
    // The cast to unsigned char is needed because toupper is undefined for negative values other
    // than EOF, which a plain char may hold.
    for (char &c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    setimport(upper.c_str(), 1);
    EXPECT_EQ(m.ginstall(), 1);
    // Reinstalling the plugin drops the functions registered by the successful call above.
    // Otherwise the count of 0 checked below could not show that the refused import registered
    // nothing.
    kq_plugin_uninstall();
    kq_plugin_install();
    setimport("tolvenarkq.kq_bitmap", 1);
    EXPECT_EQ(m.ginstall(), 0);
    EXPECT_EQ(kq_plugin_callbackgetnbfunction(), 0);
    // Each module answers only its own full class name.
    for (const Module &other : kModules) {
        const std::string own = std::string("tolvenarkq.") + other.name;
        setimport(own.c_str(), 1);
        // The full name has to match, not just its beginning: kq_file must refuse
        // tolvenarkq.kq_filechunck although its own name is a prefix of that one. Only the return
        // value is checked here, so what the accepted call registers needs no reset.
        EXPECT_EQ(m.ginstall(), std::string(other.name) == m.name ? 1 : 0) << own;
    }
}

INSTANTIATE_TEST_SUITE_P(modules, kq_storage_registry, ::testing::ValuesIn(kModules));

using kq_storage_import = kq_testbind;

// The bare library name, without a class behind it, has to select all modules, while a name with a
// class selects that one alone. Both halves use the same plugin, so it is reinstalled in between
// to bring the count back to zero.
TEST_F(kq_storage_import, importing_all_registers_every_storage_function_once)
{
    setimport("tolvenarkq", 1);
    kq_plugin_callbacksetvoidparameter(0, nullptr);
    for (const Module &m : kModules)
        ASSERT_EQ(m.ginstall(), 1) << m.name;
    // One term for each module in the order of kModules, 195 in all. A name registered twice or
    // left out changes the sum, so it has to follow any change to the words lists.
    EXPECT_EQ(kq_plugin_callbackgetnbfunction(), 79 + 7 + 61 + 6 + 29 + 9 + 4);
    kq_plugin_uninstall();
    kq_plugin_install();
    setimport("tolvenarkq.kq_packfile", 1);
    for (const Module &m : kModules)
        EXPECT_EQ(m.ginstall(), std::string(m.name) == "kq_packfile" ? 1 : 0) << m.name;
    EXPECT_EQ(kq_plugin_callbackgetnbfunction(), 6);
}

class kq_storage_header : public kq_testbindheader, public ::testing::WithParamInterface<Module> {};

// Compiles a small source that imports the module and compares the resulting compile state with
// the binding table, the constants and the handle types of the row. The compile state is a
// reference into the fixture's data, so the checks are made before the memory file m.zov is
// dropped at the end.
TEST_P(kq_storage_header, a_fresh_compile_importing_the_module_declares_exactly_its_table)
{
    const Module &m = GetParam();
    int n = 0;
    const kq_tzovbinding *table = m.getbinding(&n);
    kq_tzovcompilestate &st = importheader(m.name, m.ginstall);
    int nbconstant = 0;
    const kq_tbindconstant *constants = m.getconstants != nullptr ? m.getconstants(&nbconstant) : nullptr;
    EXPECT_EQ(nbconstant, m.nbconstant);
    // For a module without a record type both the class name and its type are passed as null;
    // kq_filememory is the one such row. The empty braces fill an argument that no module here
    // needs.
    kq_testbind_checkheader(st, cls(), *m.getheader(), table, n, {}, constants, nbconstant, split(m.types),
                            m.classtype == nullptr ? nullptr : m.name, m.classtype);
    int nbdefined = 0;
    for (const Constant &c : kConstants) {
        // A negative index means the name was not defined. That is the right outcome for constants
        // of other modules, so the search is made before the owner is known.
        int at = kq_stringarray_getstringindexcase(st.definenames, c.name);
        // Searching backwards from position 0 can only match at the very start, so this is a
        // prefix test. The added underscore keeps related names apart: kq_file_ does not begin
        // kq_filechunck_xmltypenone, whereas kq_file alone would.
        if (std::string(c.name).rfind(std::string(m.name) + "_", 0) != 0) {
            EXPECT_LT(at, 0) << c.name;
            continue;
        }
        // Has to stop the test on failure, because the index is used to fetch a cell on the next
        // line.
        ASSERT_GE(at, 0) << c.name;
        // The compiler keeps a define's value as text, so the number is turned into a string
        // first: kq_crunch_nbtype has to be stored as the characters 14.
        EXPECT_EQ(std::string(static_cast<const char *>(kq_xarray_getcell(st.definevalues, at, 0))),
                  std::to_string(c.value))
            << c.name;
        nbdefined++;
    }
    // Ties the two tables together: a module with constants needs at least one row in kConstants,
    // and one without must have none. It keeps the loop from passing just because no row belonged
    // to the module.
    EXPECT_EQ(nbdefined > 0, m.nbconstant > 0);
    kq_filememory_uninstall("m.zov");
}

INSTANTIATE_TEST_SUITE_P(modules, kq_storage_header, ::testing::ValuesIn(kModules));

// Declarations of the compiled headers as the modules' tables write them:
// the parameters' own names, nothing for no result or no parameters,
// strings where the operation takes a buffer, handles by their types.
const char *const kDeclarations[] = {
    "declareexternfunction nothing,kq_file_open,string,filename,rint,filenum,int,mode",
    "declareexternfunction int,kq_file_getcachesize,nothing",
    "declareexternfunction kq_tfileasync,kq_file_asyncstart,int,filenum,int,size,void,buffer,int,blocksize",
    "declareexternfunction int,kq_file_writelong,int,num,long,value",
    "declareexternfunction int,kq_file_memorycardload,string,name,rvoid,buffer,rint,size",
    "declareexternfunction nothing,kq_file_convertenvvarname,string,filename",
    "declareexternfunction nothing,kq_file_closegetvolume,nothing",
    "declareexternfunction nothing,kq_filememory_ginstall,kq_tzov,ptr_tzov",
    "declareexternfunction nothing,kq_filememory_getbuffer,string,filename,rvoid,buffer,rint,size",
    "declareexternfunction int,kq_filechunck_openread,int,filenum,int,filesize,string,chunckname,int,offset",
    "declareexternfunction int,kq_filechunck_rifffindchunk,int,filenum,int,filesize,string,chunkname,int,offset",
    "declareexternfunction string,kq_filechunck_xmlreadelement,kq_txml,ptr_txml,rint,type",
    "declareexternfunction kq_txml,kq_filechunck_xmlopen,string,filename,int,mode",
    "declareexternfunction nothing,kq_packfile_getinfo,string,filesrc,void,filename,rint,crunch,rint,crypttype,rint,"
    "size",
    "declareexternfunction nothing,kq_packfile_decrunchfile,string,filedst,string,filesrc,string,password",
    "declareexternfunction nothing,kq_filevirtual_install,nothing",
    "declareexternfunction nothing,kq_filevirtual_setparentclass,kq_tfilevirtual,ptr_tfilevirtual,void,parentclass,"
    "kq_tdeleteparentclass,deleteparentclass",
    "declareexternfunction kq_tfilevirtual,kq_filevirtual_findfile,string,name,rint,index",
    "declareexternfunction string,kq_filevirtual_getfilename,kq_tfilevirtual,ptr_tfilevirtual,int,index",
    "declareexternfunction int,kq_crypt_getseed,nothing",
    "declareexternfunction nothing,kq_crypt_rsageneratepublickeyvalue,int,password,rint,power,rint,modulus",
    "declareexternfunction nothing,kq_crunch_pack,string,buffersrc,string,buffercmp,string,bufferdst,int,startsrc,"
    "rint,size,int,numcrunch",
    "declareexternfunction nothing,kq_crunch_unpack,rvoid,buffersrc,rvoid,bufferdst,int,size,int,numcrunch",
};

using kq_storage_declarations = kq_storage_header;

// The alias gives the same fixture a second suite name, so these cases are instantiated and
// reported apart from the header checks. Where those compare against the binding table, this one
// compares against lines written out by hand, so an error in the table itself shows up too.
TEST_P(kq_storage_declarations, the_compiled_header_holds_the_lines_as_written)
{
    const Module &m = GetParam();
    kq_tzovcompilestate &st = importheader(m.name, m.ginstall);
    const int found = kq_testbind_checklines(st, kDeclarations, m.name);
    // Guards against a check that passes because it found no lines. Four modules, kq_filememory,
    // kq_packfile, kq_crypt and kq_crunch, have exactly two rows in kDeclarations, so taking one
    // of theirs away calls for a lower limit here.
    EXPECT_GE(found, 2) << "a few rows of every module";
    kq_filememory_uninstall("m.zov");
}

INSTANTIATE_TEST_SUITE_P(modules, kq_storage_declarations, ::testing::ValuesIn(kModules));

// The declaration words of a few rows: the operations' own types, nothing
// for no result, a string the operation writes, the written-back forms.
TEST(kq_storage_words, rows_carry_the_declarations_of_the_tables)
{
    // The first word is the result and the rest are the parameters in order. So kq_file_open with
    // nothing, string, rint, int returns nothing and takes a name, a handle that is written back,
    // and a mode.
    struct Case {
        const char *name;
        std::vector<std::string> words;
    };
    const Case cases[] = {
        {"kq_file_open", {"nothing", "string", "rint", "int"}},
        {"kq_file_read", {"int", "int", "void", "int"}},
        {"kq_file_asyncstart", {"kq_tfileasync", "int", "int", "void", "int"}},
        {"kq_file_asyncstop", {"nothing", "kq_tfileasync"}},
        {"kq_file_readdata", {"nothing", "int", "int", "int", "void", "int"}},
        {"kq_file_readint64", {"int", "int", "rint"}},
        {"kq_file_readfloat", {"int", "int", "rfloat"}},
        {"kq_file_readlong", {"int", "int", "rlong"}},
        {"kq_file_readvoid", {"int", "int", "rvoid"}},
        {"kq_file_readstring", {"int", "int", "string"}},
        {"kq_file_writestring", {"int", "int", "string"}},
        {"kq_file_load", {"int", "string", "rvoid"}},
        {"kq_file_getcurrentdirectory", {"nothing", "string"}},
        {"kq_file_setcurrentvolume", {"int", "string"}},
        {"kq_file_setrootdirectory", {"nothing"}},
        {"kq_file_memorycardload", {"int", "string", "rvoid", "rint"}},
        {"kq_file_memorycardsave", {"int", "string", "void", "int", "int"}},
        {"kq_filememory_directcreate", {"nothing", "string"}},
        {"kq_filememory_getbuffer", {"nothing", "string", "rvoid", "rint"}},
        {"kq_filechunck_openread", {"int", "int", "int", "string", "int"}},
        {"kq_filechunck_readpackeddata", {"nothing", "int", "int", "void", "int"}},
        {"kq_filechunck_xmlopen", {"kq_txml", "string", "int"}},
        {"kq_filechunck_xmlreadelement", {"string", "kq_txml", "rint"}},
        {"kq_filechunck_xmlfindattribute", {"string", "kq_txml", "string"}},
        {"kq_packfile_getinfo", {"nothing", "string", "void", "rint", "rint", "rint"}},
        {"kq_packfile_load", {"nothing", "string", "string", "rvoid", "rint", "string"}},
        {"kq_packfile_save", {"nothing", "string", "string", "void", "int", "int", "string", "int"}},
        {"kq_filevirtual_insert", {"kq_tfilevirtual", "string", "int", "string", "int"}},
        {"kq_filevirtual_getname", {"string", "kq_tfilevirtual"}},
        {"kq_filevirtual_findfile", {"kq_tfilevirtual", "string", "rint"}},
        {"kq_filevirtual_install", {"nothing"}},
        {"kq_crypt_encrypt", {"nothing", "int", "void", "string", "int"}},
        {"kq_crypt_generatepublickey", {"nothing", "string", "string", "int"}},
        {"kq_crypt_rsageneratepublickeyvalue", {"nothing", "int", "rint", "rint"}},
        {"kq_crunch_pack", {"nothing", "string", "string", "string", "int", "rint", "int"}},
        {"kq_crunch_unpack", {"nothing", "rvoid", "rvoid", "int", "int"}},
    };
    for (const Case &c : cases) {
        // The case does not say which module it belongs to, so all tables are searched by full
        // name. The pointer stays null when no table has the name, and the assertion after the
        // search stops the test before it is dereferenced.
        const kq_tzovbinding *row = nullptr;
        for (const Module &m : kModules) {
            int n = 0;
            const kq_tzovbinding *t = m.getbinding(&n);
            for (int i = 0; i < n; i++)
                if (std::string(t[i].name) == c.name)
                    row = &t[i];
        }
        ASSERT_NE(row, nullptr) << c.name;
        EXPECT_EQ(std::vector<std::string>(row->words, row->words + row->nbword), c.words) << c.name;
    }
}

// ---- thunks through the callback slots ----

class kq_storage_thunks : public kq_testbind {
protected:
    // The base fixture comes first because the import and the registrations need the plugin it
    // sets up. All modules are registered, so a test can run any storage function by name. If a
    // registration fails, GoogleTest skips the test body but still calls TearDown.
    void SetUp() override
    {
        kq_testbind::SetUp();
        kq_scratchbuffer_install();
        setimport("all", 1);
        kq_plugin_callbacksetvoidparameter(0, nullptr);
        for (const Module &m : kModules)
            ASSERT_EQ(m.ginstall(), 1) << m.name;
        kq_filememory_directcreate("t.bin");
    }
    // Undoes SetUp in reverse order, with the base fixture last. The tests write to t.bin, so
    // dropping it here lets the next one start with a new file.
    void TearDown() override
    {
        kq_filememory_uninstall("t.bin");
        kq_scratchbuffer_uninstall();
        kq_testbind::TearDown();
    }
    // The caller has to fill the parameter slots before this call and reads written-back values
    // from the same slots afterwards. It is meant for functions registered with an int result;
    // those with a pointer result go through kq_plugin_callbackrunvoidfunction instead.
    static int runint(const char *name) { return kq_plugin_callbackrunintfunction(fn(name)); }
    // Copies the contents of a memory file, so the result stays valid when the file is changed or
    // uninstalled later. A null buffer gives an empty vector, which avoids building a range from a
    // null pointer.
    std::vector<uint8_t> bytes(const char *name)
    {
        void *p = nullptr;
        int size = 0;
        kq_filememory_getbuffer(name, &p, &size);
        return p == nullptr ? std::vector<uint8_t>{} : std::vector<uint8_t>(static_cast<uint8_t *>(p),
                                                                           static_cast<uint8_t *>(p) + size);
    }
};

TEST_F(kq_storage_thunks, open_stores_the_handle_whatever_the_variable_held)
{
    int h = 0;
    kq_file_open("t.bin", &h, 1);
    kq_file_close(h);
    // The output slot is filled with a negative number, a plausible handle and an arbitrary one in
    // turn. A thunk that looked at the old value, or failed to store the new one, would give
    // itself away on one of them.
    for (int held : {-1, 0, 77}) {
        kq_plugin_callbacksetvoidparameter(0, const_cast<char *>("t.bin"));
        kq_plugin_callbacksetintparameter(1, held);
        kq_plugin_callbacksetintparameter(2, 1);
        EXPECT_EQ(runint("kq_file_open"), 0);
        int got = kq_plugin_callbackgetintparameter(1);
        EXPECT_GE(got, 0) << held;
        EXPECT_EQ(ptr_tfileglobal.handles[got].mode, 1);
        kq_file_close(got);
    }
}

TEST_F(kq_storage_thunks, a_string_written_from_a_script_has_zeros_after_its_terminator)
{
    int h = -1;
    kq_file_open("t.bin", &h, 0);
    ASSERT_GE(h, 0);
    // Stale bytes on the stack where the thunk's copy will lie.
    {
        volatile char junk[4096];
        for (char &c : const_cast<char(&)[4096]>(junk))
            c = 'x';
    }
    kq_plugin_callbacksetintparameter(0, h);
    kq_plugin_callbacksetvoidparameter(1, const_cast<char *>("abc"));
    // A string is written as a record of fixed length, so the result is kq_file_namesize and not
    // the 4 bytes that abc and its terminator take.
    EXPECT_EQ(runint("kq_file_writestring"), kq_file_namesize);
    kq_file_close(h);
    // Starting from zeros supplies the terminator and all the padding, so only the three letters
    // need copying. A thunk that copied just the string would leave stale bytes behind it and fail
    // the comparison.
    std::vector<uint8_t> want(kq_file_namesize, 0);
    std::memcpy(want.data(), "abc", 3);
    EXPECT_EQ(bytes("t.bin"), want);
}

TEST_F(kq_storage_thunks, a_raw_read_into_no_buffer_is_refused_and_the_position_stays)
{
    int h = -1;
    kq_file_open("t.bin", &h, 0);
    kq_file_writeint(h, 5);
    kq_file_writeint(h, 6);
    // Two ints fill bytes 0 to 7, and the position is put between them at 4. Had one of the
    // refused calls still moved 4 bytes, the position would read 8 or, if it were reset, 0.
    kq_file_seek(h, 4, 0);
    kq_testhooks hooks(capture);
    for (const char *name : {"kq_file_read", "kq_file_readcpu", "kq_file_write", "kq_file_writecpu"}) {
        capture.console.clear();
        kq_plugin_callbacksetintparameter(0, h);
        kq_plugin_callbacksetvoidparameter(1, nullptr);
        kq_plugin_callbacksetintparameter(2, 4);
        // A missing buffer gives -1, which a script can tell from the 0 of a read at the end of a
        // file. The null async contexts further down are reported as well, but give 0.
        EXPECT_EQ(runint(name), -1) << name;
        EXPECT_EQ(kq_file_getpos(h), 4) << name;
        ASSERT_FALSE(capture.console.empty()) << name;
        EXPECT_EQ(capture.console[0], "Zov execution error detected:") << name;
        // Reporting an error can leave the debug state changed, so it is put back to 0 before the
        // next function runs. The captured console is cleared at the top of each round for the
        // same reason.
        kq_zov_setdebugstate(0);
    }
    for (const char *name : {"kq_file_asyncread", "kq_file_asyncstop"}) {
        capture.console.clear();
        kq_plugin_callbacksetvoidparameter(0, nullptr);
        EXPECT_EQ(runint(name), 0) << name;
        EXPECT_EQ(capture.console.size(), 5u) << name;
        kq_zov_setdebugstate(0);
    }
    kq_file_close(h);
}

TEST_F(kq_storage_thunks, typed_reads_write_the_variable_back_whatever_the_result)
{
    int h = -1;
    kq_file_open("t.bin", &h, 0);
    kq_file_writeint(h, 0x01020304);
    kq_file_close(h);
    kq_file_open("t.bin", &h, 1);
    kq_plugin_callbacksetintparameter(0, h);
    kq_plugin_callbacksetintparameter(1, 9);
    // The 4 is the number of bytes read, while the value itself comes back through slot 1,
    // replacing the 9 put there.
    EXPECT_EQ(runint("kq_file_readint"), 4);
    EXPECT_EQ(kq_plugin_callbackgetintparameter(1), 0x01020304);
    // At the end nothing is read, and what the operation left still comes back.
    kq_plugin_callbacksetintparameter(0, h);
    kq_plugin_callbacksetintparameter(1, 9);
    EXPECT_EQ(runint("kq_file_readint"), 0);
    // The 9 has become 0 although nothing was read, so the write-back does not depend on the
    // result. The chunk read tested further down differs: there the operation leaves its variable
    // alone, and the old value comes back.
    EXPECT_EQ(kq_plugin_callbackgetintparameter(1), 0);
    kq_file_close(h);
    // The buffer and size of a memory file both come back.
    kq_plugin_callbacksetvoidparameter(0, const_cast<char *>("t.bin"));
    kq_plugin_callbacksetvoidparameter(1, nullptr);
    kq_plugin_callbacksetintparameter(2, -1);
    runint("kq_filememory_getbuffer");
    EXPECT_NE(kq_plugin_callbackgetvoidparameter(1), nullptr);
    EXPECT_EQ(kq_plugin_callbackgetintparameter(2), 4);
}

TEST_F(kq_storage_thunks, null_contexts_and_images_are_reported_and_give_zero)
{
    kq_testhooks hooks(capture);
    struct Case {
        const char *name;
        // Chooses the function used to run the case, so it has to agree with the pointers list of
        // the module.
        bool pointer;
    };
    const Case cases[] = {
        {"kq_filechunck_xmlfindtag", false},      {"kq_filechunck_xmlgetfilenum", false},
        {"kq_filechunck_xmlreadelement", true},   {"kq_filechunck_xmlfindtext", true},
        {"kq_filevirtual_getnamedfile", false},   {"kq_filevirtual_getnbfile", false},
        {"kq_filevirtual_getfilesize", false},    {"kq_filevirtual_getname", true},
        {"kq_filevirtual_getparentclass", true},
    };
    for (const Case &c : cases) {
        capture.console.clear();
        // Argument 1 would not survive a read: none is made.
        kq_plugin_callbacksetvoidparameter(0, nullptr);
        kq_plugin_callbacksetvoidparameter(1, reinterpret_cast<void *>(uintptr_t{8}));
        if (c.pointer)
            EXPECT_EQ(kq_plugin_callbackrunvoidfunction(fn(c.name)), nullptr) << c.name;
        else
            EXPECT_EQ(runint(c.name), 0) << c.name;
        EXPECT_EQ(capture.console.size(), 5u) << c.name;
        kq_zov_setdebugstate(0);
    }
}

TEST_F(kq_storage_thunks, outputs_of_chunks_images_ciphers_and_the_compressor_are_written_back)
{
    // A chunk read with nothing open reads nothing: the variable stays.
    int h = -1;
    kq_file_open("t.bin", &h, 1);
    kq_plugin_callbacksetintparameter(0, h);
    kq_plugin_callbacksetintparameter(1, 31);
    EXPECT_EQ(runint("kq_filechunck_readint"), 0);
    // The thunk writes back here as well, but the operation did not touch the variable, so the 31
    // it was given returns unchanged.
    EXPECT_EQ(kq_plugin_callbackgetintparameter(1), 31);
    kq_file_close(h);
    // An unknown name is found nowhere: null and index 0.
    kq_filevirtual_install();
    kq_plugin_callbacksetvoidparameter(0, const_cast<char *>("nowhere.txt"));
    kq_plugin_callbacksetintparameter(1, 12);
    EXPECT_EQ(kq_plugin_callbackrunvoidfunction(fn("kq_filevirtual_findfile")), nullptr);
    EXPECT_EQ(kq_plugin_callbackgetintparameter(1), 0);
    kq_filevirtual_uninstall();
    // Both key values replaced whatever they held.
    int power = 0, modulus = 0;
    // A direct call with the same password supplies the expected pair. This relies on equal
    // passwords giving equal keys. The slots are then filled with -5 and -6, so values that were
    // never written back cannot pass for the result.
    kq_crypt_rsageneratepublickeyvalue(3, &power, &modulus);
    kq_plugin_callbacksetintparameter(0, 3);
    kq_plugin_callbacksetintparameter(1, -5);
    kq_plugin_callbacksetintparameter(2, -6);
    runint("kq_crypt_rsageneratepublickeyvalue");
    EXPECT_EQ(kq_plugin_callbackgetintparameter(1), power);
    EXPECT_EQ(kq_plugin_callbackgetintparameter(2), modulus);
    // Packing nothing leaves the size at 0.
    std::vector<uint8_t> source(1000, 7), packed(static_cast<size_t>(kq_crunch_getsize(1000)), 0xee);
    kq_plugin_callbacksetvoidparameter(0, source.data());
    kq_plugin_callbacksetvoidparameter(1, nullptr);
    kq_plugin_callbacksetvoidparameter(2, packed.data());
    kq_plugin_callbacksetintparameter(3, 0);
    // Slot 4 works in both directions: it carries the number of bytes to pack and returns the
    // packed size. The destination is filled with 0xee beforehand, so that a stray write at its
    // start can be seen.
    kq_plugin_callbacksetintparameter(4, 0);
    kq_plugin_callbacksetintparameter(5, kq_crunch_typemultiple);
    EXPECT_EQ(runint("kq_crunch_pack"), 0);
    EXPECT_EQ(kq_plugin_callbackgetintparameter(4), 0);
    EXPECT_EQ(packed[0], 0xee) << "nothing written";
    // Level 0 advances both cursors by the size.
    std::vector<uint8_t> out(10, 0);
    kq_plugin_callbacksetvoidparameter(0, source.data());
    kq_plugin_callbacksetvoidparameter(1, out.data());
    kq_plugin_callbacksetintparameter(2, 10);
    kq_plugin_callbacksetintparameter(3, kq_crunch_typestore);
    EXPECT_EQ(runint("kq_crunch_unpack"), 0);
    // Both buffers are passed as variables that are written back, so a script finds its pointers
    // moved on after the call and has to keep the original addresses itself. With a size of 10,
    // each ends 10 bytes further on.
    EXPECT_EQ(kq_plugin_callbackgetvoidparameter(0), source.data() + 10);
    EXPECT_EQ(kq_plugin_callbackgetvoidparameter(1), out.data() + 10);
    EXPECT_EQ(out, std::vector<uint8_t>(10, 7));
}

// ---- the wrapper classes ----

TEST_F(kq_storage_thunks, wrapper_calls_give_the_operations_results_and_outputs)
{
    int h = -1;
    kq_file::open("t.bin", &h, 0);
    ASSERT_GE(h, 0);
    EXPECT_EQ(kq_file::writeint(h, 42), 4);
    // The array has the full record length because the operation writes kq_file_namesize bytes
    // from it, whatever the length of the text. A shorter array would be read past its end.
    char name[kq_file_namesize] = "name";
    EXPECT_EQ(kq_file::writestring(h, name), kq_file_namesize);
    EXPECT_GT(kq_file::writepackedstring(h, "pk"), 0);
    kq_file::close(h);
    void *p = nullptr;
    int size = 0;
    kq_filememory::getbuffer("t.bin", &p, &size);
    EXPECT_EQ(size, kq_file_getsize("t.bin"));
    // The values are read back in the order they were written: int, fixed string, packed string. A
    // handle from openinmemory is given back with closeinmemory, not with the ordinary close used
    // above.
    kq_file::openinmemory("t.bin", &h, 1);
    int v = 0;
    EXPECT_EQ(kq_file::readint(h, &v), 4);
    EXPECT_EQ(v, 42);
    char text[kq_file_namesize] = {};
    EXPECT_EQ(kq_file::readstring(h, text), kq_file_namesize);
    EXPECT_STREQ(text, "name");
    char packed[kq_file_namesize] = {};
    kq_file::readpackedstring(h, packed);
    EXPECT_STREQ(packed, "pk");
    kq_file::closeinmemory(h);
    EXPECT_EQ(kq_filememory::isinstalled("t.bin"), kq_filememory_isinstalled("t.bin"));
    const char data[] = "save slot bytes";
    // The size includes the terminator, so 15 characters make 16 bytes, and the load must report
    // the same 16.
    EXPECT_EQ(kq_file::memorycardsave("sbindwrapper", data, sizeof data, 6), kq_file_memorycard_success);
    void *back = nullptr;
    int n = 0;
    EXPECT_EQ(kq_file::memorycardload("sbindwrapper", &back, &n), kq_file_memorycard_success);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(n, static_cast<int>(sizeof data));
    EXPECT_EQ(std::memcmp(back, data, sizeof data), 0);
    // The load hands over a block that the caller owns, so it is released here. The save slot is a
    // real file under the home directory and is removed as well, or it would outlive the test.
    kq_mem_dealloc(back);
    std::remove((std::string(std::getenv("HOME")) + "/sbindwrapper.sav").c_str());
    EXPECT_EQ(kq_file::getcachesize(), kq_file_getcachesize());
}

// ---- a script end to end ----

TEST_F(kq_storage_thunks, a_script_writes_and_reads_a_file_and_a_save_slot)
{
    kq_testhooks hooks(capture);
    kq_testscript s("storage_file.zov");
    ASSERT_EQ(s.run(), 0);
    EXPECT_EQ(s.named("v").value.i, 1234);
    EXPECT_STREQ(s.text("text"), "abc");
    EXPECT_EQ(s.reg(1, kq_zov_typeint).value.i, 4 + kq_file_namesize);
    EXPECT_EQ(s.reg(2, kq_zov_typeint).value.i, 4 + kq_file_namesize);
    EXPECT_EQ(s.reg(3, kq_zov_typeint).value.i, kq_file_memorycard_success);
    EXPECT_EQ(s.reg(4, kq_zov_typeint).value.i, kq_file_memorycard_success);
    EXPECT_EQ(s.reg(5, kq_zov_typeint).value.i, 4);
    // Register 4 is read twice with different types: as an int it holds the result of the load, as
    // a long the loaded block. Registers of different types are separate, so neither overwrites
    // the other.
    void *slot = s.reg(4, kq_zov_typelong).value.p;
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(std::memcmp(slot, "abc", 4), 0);
    kq_mem_dealloc(slot);
    EXPECT_EQ(s.reg(6, kq_zov_typeint).value.i, -1) << "a read into no buffer";
    EXPECT_EQ(s.reg(7, kq_zov_typeint).value.i, 4 + kq_file_namesize) << "the position unmoved";
    EXPECT_EQ(std::count(capture.console.begin(), capture.console.end(), "Zov execution error detected:"), 1);
    std::vector<uint8_t> b = bytes("s.bin");
    ASSERT_EQ(b.size(), 4u + kq_file_namesize);
    // The first 4 bytes are the int and the next 4 are abc with its terminator, so everything from
    // offset 8 on is padding and has to be zero.
    EXPECT_TRUE(std::all_of(b.begin() + 8, b.end(), [](uint8_t c) { return c == 0; }));
    kq_filememory_uninstall("s.bin");
    std::remove((std::string(std::getenv("HOME")) + "/sbindslot.sav").c_str());
}

// Unlike the thunk fixture, this one registers no modules itself and only provides an installed
// plugin with the debug state at 0. The base fixture is set up first and torn down last, so its
// surroundings last as long as the plugin does.
class kq_storage_script : public kq_scratchdirtest {
protected:
    kq_ttestcapture capture;
    void SetUp() override
    {
        kq_scratchdirtest::SetUp();
        kq_plugin_install();
        kq_zov_setdebugstate(0);
    }
    void TearDown() override
    {
        kq_plugin_uninstall();
        kq_zov_setdebugstate(0);
        kq_scratchdirtest::TearDown();
    }
};

TEST_F(kq_storage_script, chunks_compressor_cipher_image_and_save_slot_from_one_script)
{
    kq_testhooks hooks(capture);
    kq_testscript s("storage_all.zov");
    ASSERT_EQ(s.run(), 0);
    EXPECT_EQ(s.named("v").value.i, 4321);
    EXPECT_STREQ(s.text("name"), "packedtext");
    auto *src = static_cast<uint8_t *>(s.named("src").value.p);
    auto *dst = static_cast<uint8_t *>(s.named("dst").value.p);
    auto *back = static_cast<uint8_t *>(s.named("back").value.p);
    const int packed = s.reg(1, kq_zov_typeint).value.i;
    EXPECT_GT(packed, 0);
    EXPECT_LT(packed, 1000) << "the size written back";
    // Unpacking moves the source cursor by the packed size and the destination cursor by the
    // unpacked one. If 1000 bytes packed to 200, s would end at dst + 200 and d at back + 1000.
    EXPECT_EQ(static_cast<uint8_t *>(s.named("s").value.p), dst + packed) << "the source cursor behind the stream";
    EXPECT_EQ(static_cast<uint8_t *>(s.named("d").value.p), back + 1000);
    EXPECT_NE(s.reg(2, kq_zov_typeint).value.i, 0) << "enciphered bytes differ";
    EXPECT_EQ(s.reg(3, kq_zov_typeint).value.i, 0) << "deciphered bytes are the source again";
    EXPECT_NE(s.named("img").value.p, nullptr);
    // The script has already uninstalled the mount table, so the two image pointers are only
    // compared as addresses and never followed.
    EXPECT_EQ(s.named("found").value.p, s.named("img").value.p);
    EXPECT_EQ(s.named("index").value.i, 0);
    EXPECT_EQ(s.reg(4, kq_zov_typeint).value.i, kq_file_getsize("c.bin"));
    EXPECT_EQ(std::memcmp(&s.named("first").value.i, "TEST", 4), 0) << "the image's file read";
    EXPECT_LT(s.reg(5, kq_zov_typeint).value.i, 0) << "after uninstall the name is missing";
    EXPECT_EQ(s.reg(6, kq_zov_typeint).value.i, kq_file_memorycard_success);
    EXPECT_EQ(s.reg(7, kq_zov_typeint).value.i, kq_file_memorycard_success);
    EXPECT_EQ(s.named("slot").value.i, 1000);
    void *slot = s.named("p").value.p;
    ASSERT_NE(slot, nullptr);
    // The comparison has to come before the loop below, which frees both the slot and the source
    // it is compared with.
    EXPECT_EQ(std::memcmp(slot, src, 1000), 0);
    for (void *block : {slot, static_cast<void *>(src), static_cast<void *>(dst), static_cast<void *>(back)})
        kq_mem_dealloc(block);
    kq_filememory_uninstall("c.bin");
    std::remove((std::string(std::getenv("HOME")) + "/sbindall.sav").c_str());
}

// ---- the mount table taken down under live images ----

class kq_storage_mounts : public kq_scratchdirtest {};

// Builds an image around one small file and deletes the loose copy, so that only a mounted image
// can supply it. The image is then mounted twice, and each time the mount is ended differently:
// first by a second install, then by uninstall.
TEST_F(kq_storage_mounts, uninstall_unmounts_every_image_and_its_files_go_missing)
{
    {
        std::FILE *f = std::fopen("inner.txt", "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("only in the image", f);
        std::fclose(f);
    }
    kq_filevirtual_install();
    kq_filevirtual_createopen("image.fvr");
    kq_filevirtual_createaddfile("inner.txt", "inner.txt");
    kq_filevirtual_createclose("", 0);
    // With the loose file left in place, the size check and the final open could succeed without
    // any image, and the test would prove nothing.
    std::remove("inner.txt");
    ASSERT_NE(kq_filevirtual_insert("image.fvr", 0, "", 0), nullptr);
    int index = -1;
    ASSERT_NE(kq_filevirtual_findfile("inner.txt", &index), nullptr);
    // The text has 17 characters, and fputs writes no terminator.
    EXPECT_EQ(kq_file_getsize("inner.txt"), 17);
    // Installing over the live table starts it empty.
    kq_filevirtual_install();
    EXPECT_EQ(kq_filevirtual_getnbfilevirtual(), 0);
    EXPECT_EQ(kq_filevirtual_findfile("inner.txt", &index), nullptr);
    // The image file on disk is not affected by the loss of its mount, so it can be inserted
    // again.
    ASSERT_NE(kq_filevirtual_insert("image.fvr", 0, "", 0), nullptr);
    kq_filevirtual_uninstall();
    EXPECT_EQ(kq_filevirtual_findfile("inner.txt", &index), nullptr);
    // A name that is not found sets the index to 0 as well as returning null. Since 0 is also a
    // valid index, callers have to go by the pointer.
    EXPECT_EQ(index, 0);
    EXPECT_LE(kq_file_getsize("inner.txt"), 0) << "a missing file";
    // Starts at 0, so the negative value expected below can only come from the failed open.
    int h = 0;
    kq_file_error = 0;
    kq_file_open("inner.txt", &h, 1);
    EXPECT_LT(h, 0);
    std::remove("image.fvr");
}

} // namespace
