/*
 * Checks how the math module is reached from scripts, from the order and result kinds of its table
 * to the behaviour of its thunks. A thunk test writes arguments into numbered slots, finds a row
 * by name, calls it through the function type of its result kind and reads outputs from the same
 * slots. Expected numbers come from calling the C++ operation directly, so these tests pin the
 * passing of arguments and not the mathematics. Error reports pile up in the captured console,
 * which is why tests compare counts before and after a call. Two scripts at the end repeat the
 * main cases with real script variables.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "kq_bindrow.h"
#include "kq_math.h"
#include "kq_math_bind.h"
#include "kq_mem.h"
#include "kq_plugin.h"
#include "kq_testbindheader.h"
#include "kq_testfixtures.h"
#include "kq_testhooks.h"
#include "kq_testscript.h"
#include "kq_testzov.h"
#include "kq_zov.h"

namespace {

// Every name after the prefix in registration order, and the names of the
// handle and float kinds; the rest register as int.
constexpr const char *kWords =
    "ginstall getarctan getarctan2 getfcos getfsin getftan getarccos getarcsin fastmodulo fastsqrt isqrt "
    "fabsolute iabsolute round clamp fclamp angtodeg degtoang angtorad radtoang degtorad radtodeg "
    "convertanimationtofps convertfpstoanimation fitpos prepinterpolang convert2d invertconvert2d "
    "invertcamera2d powermod matrixnew matrixsetidentity matrixfree matrixgetcell matrixsetcell "
    "matrixcopy matrixrotatex matrixrotatey matrixrotatez angletomatrixxzy angletomatrixyzx "
    "angletomatrixzxy matrixtoanglexzy matrixtoangleyzx matrixtoanglezxy matrixsetscale matrixmul "
    "matrixtranspos matrixinvert matrixnormalize matrixinterpol matrixtransform2d matrixtransform3d "
    "convert3dtoscreen2d quaternnew quaternfree quaterncopy quaterngetpos quaternsetpos quaterngetang "
    "quaternsetang quaternmul quaterninvert quaterninterpol quaterninterpolposang quaternnormalize "
    "quaterntomatrix matrixtoquatern angletoquatern quaterntoangle vectortoquatern quaterntovector "
    "matrix4new matrix4setidentity matrix4free matrix4getcell matrix4setcell matrix4copy matrix4rotatex "
    "matrix4rotatey matrix4rotatez translatematrix4 setmatrix4pos getmatrix4pos angletomatrix4xzy "
    "angletomatrix4yzx angletomatrix4zxy matrix4toanglexzy matrix4toangleyzx matrix4toanglezxy "
    "matrix4setscale matrix4mul matrix4transpos matrix4invert matrix4normalize matrix4interpol "
    "matrix4transform2d matrix4transform3d quaterntomatrix4 matrix4toquatern matrix4tomatrix "
    "matrixtomatrix4 vector2new vector2free vector2copy vector2getx vector2setx vector2gety vector2sety "
    "vector2get vector2set vector2normalize vector2getsquaresize vector2getsize vector2add vector2sub "
    "vector2mul vector2div vector2addvector vector2subvector vector2mulvector vector2divvector "
    "vector2getvectordistance vector2getvectorsquareddistance vector3new vector3free vector3copy "
    "vector3getx vector3setx vector3gety vector3sety vector3getz vector3setz vector3get vector3set "
    "vector3normalize vector3getsquaresize vector3getsize vector3add vector3sub vector3mul vector3div "
    "vector3addvector vector3subvector vector3mulvector vector3divvector vector3getvectordistance "
    "vector3getvectorsquareddistance vector4new vector4free vector4copy vector4getx vector4setx "
    "vector4gety vector4sety vector4getz vector4setz vector4getw vector4setw vector4get vector4set "
    "vector4normalize vector4getsquaresize vector4getsize vector4add vector4sub vector4mul vector4div "
    "vector4addvector vector4subvector vector4mulvector vector4divvector vector4getvectordistance "
    "vector4getvectorsquareddistance transformnew transformfree transformcopy transformgetvector3 "
    "transformsetvector3 transformgetmatrix transformsetmatrix ivector2new ivector2free ivector2copy "
    "ivector2getx ivector2setx ivector2gety ivector2sety ivector2get ivector2set ivector2normalize "
    "ivector2getsquaresize ivector2getsize ivector2add ivector2sub ivector2mul ivector2div "
    "ivector2leftshift ivector2rightshift ivector2addvector ivector2subvector ivector2mulvector "
    "ivector2divvector ivector2getvectordistance ivector2getivectorsquareddistance ivector3new "
    "ivector3free ivector3copy ivector3getx ivector3setx ivector3gety ivector3sety ivector3getz "
    "ivector3setz ivector3get ivector3set ivector3normalize ivector3getsquaresize ivector3getsize "
    "ivector3add ivector3sub ivector3mul ivector3div ivector3leftshift ivector3rightshift "
    "ivector3addvector ivector3subvector ivector3mulvector ivector3divvector ivector3getivectordistance "
    "ivector3getivectorsquareddistance ivector4new ivector4free ivector4copy ivector4getx ivector4setx "
    "ivector4gety ivector4sety ivector4getz ivector4setz ivector4getw ivector4setw ivector4get "
    "ivector4set ivector4normalize ivector4getsquaresize ivector4getsize ivector4add ivector4sub "
    "ivector4mul ivector4div ivector4leftshift ivector4rightshift ivector4addvector ivector4subvector "
    "ivector4mulvector ivector4divvector ivector4getivectordistance ivector4getivectorsquareddistance "
    "getargument getangdelta vectortoangle normaltoangle getangletovector normalizevector "
    "getvectorsquaresize getvectorsize rotatepoint3d getspline getgravity getrebound facerefmap "
    "getdistpoint getdistpointline getdistpointsegment getdistpointplane getdistline getdistsegment "
    "projectpointtocamera3d projectpointtocamera2d projectpointtosegment projectpointtoplane "
    "projectlinetoline projectsegmenttosegment projectlinetoplane projectsegmenttoplane getcrossproduct "
    "getscalarproduct";
// These twelve return a handle. Besides the new functions they include the two transform getters,
// which return addresses inside an existing record.
constexpr const char *kHandles =
    "matrixnew quaternnew matrix4new vector2new vector3new vector4new transformnew transformgetvector3 "
    "transformgetmatrix ivector2new ivector3new ivector4new";
// A float function left out of this list would be expected as int, since int is what remains when
// a word is in neither list.
constexpr const char *kFloats =
    "getfcos getfsin getftan fastmodulo fastsqrt fabsolute fclamp angtodeg angtorad degtorad radtodeg "
    "matrixgetcell matrix4getcell vector2getx vector2gety vector2getsquaresize vector2getsize "
    "vector2getvectordistance vector2getvectorsquareddistance vector3getx vector3gety vector3getz "
    "vector3getsquaresize vector3getsize vector3getvectordistance vector3getvectorsquareddistance "
    "vector4getx vector4gety vector4getz vector4getw vector4getsquaresize vector4getsize "
    "vector4getvectordistance vector4getvectorsquareddistance getvectorsquaresize getvectorsize "
    "getgravity getdistpoint getdistpointline getdistpointsegment getdistpointplane getdistline "
    "getdistsegment projectpointtosegment projectlinetoplane getscalarproduct";

// Splits at whitespace of any length, so the blank that ends each piece of a long literal is
// enough to keep the words apart. Without that blank the last word of one piece and the first of
// the next would fuse, and the counts checked below would be off.
std::vector<std::string> split(const char *text)
{
    std::istringstream in(text);
    std::vector<std::string> r;
    for (std::string w; in >> w;)
        r.push_back(w);
    return r;
}

using kq_math_registry = kq_testbind;

TEST_F(kq_math_registry, importing_all_with_a_null_class_registers_288_names_in_order_with_their_kinds)
{
    // The order of the words is part of what is tested, so they stay in a vector. The handle and
    // float names are only looked up and go into sets, where a word written twice would shrink the
    // size and fail the counts of 12 and 46.
    const std::vector<std::string> words = split(kWords);
    const std::vector<std::string> h = split(kHandles), f = split(kFloats);
    const std::set<std::string> handles(h.begin(), h.end()), floats(f.begin(), f.end());
    ASSERT_EQ(words.size(), 288u);
    ASSERT_EQ(handles.size(), 12u);
    ASSERT_EQ(floats.size(), 46u);
    setimport("all", 1);
    // Clears slot 0, the class argument, after the import request is set up, so the registration
    // runs with no class at all.
    kq_plugin_callbacksetvoidparameter(0, nullptr);
    ASSERT_EQ(kq_math_ginstall(), 1);
    int n = 0;
    const kq_tzovbinding *table = kq_math_getbinding(&n);
    std::vector<Expected> want;
    // The handle list is asked first, then the float list, and int is the rest: 288 less 12 and 46
    // leaves 230.
    for (const std::string &w : words)
        want.push_back({"kq_math_" + w, handles.count(w) != 0  ? kq_zov_resultvoid
                                        : floats.count(w) != 0 ? kq_zov_resultfloat
                                                               : kq_zov_resultint});
    kq_testbind_checkregistered(table, n, want);
}

TEST_F(kq_math_registry, answers_its_class_in_any_case_and_no_other)
{
    // One refused name is a letter shorter than the class and the other a letter longer, so both a
    // match on the beginning and a match that ignores extra letters would fail.
    kq_testbind_checkanswers("kq_math", kq_math_ginstall, 288, {"tolvenarkq.kq_mat", "tolvenarkq.kq_maths"});
}

using kq_math_header = kq_testbindheader;

// The header as written out: the twelve handle types, the class, every row
// declared once in the table's order with the documented names, references
// as rint and rfloat.
TEST_F(kq_math_header, the_written_header_declares_the_records_and_every_function_with_its_names)
{
    int n = 0;
    const kq_tzovbinding *table = kq_math_getbinding(&n);
    kq_tzovcompilestate &st = importheader("kq_math", kq_math_ginstall);
    // The null table and the 0 say that this module has no constants to declare, unlike a module
    // that also passes a constant table.
    kq_testbind_checkheader(st, cls(), *kq_math_getheader(), table, n, {}, nullptr, 0,
                            kq_testbind_words("kq_tzov kq_tmatrix kq_tquatern kq_tmatrix4 kq_tvector2 kq_tvector3 "
                                              "kq_tvector4 kq_ttransform kq_tivector2 kq_tivector3 kq_tivector4 "
                                              "kq_tmath"),
                            "kq_math", "kq_tmath");
    // The sixteen lines are picked for where they differ. Some have no arguments, some return a
    // handle, quaterntovector mixes float and int references, and normaltoangle has a plain int
    // between two references. The distance functions name their destination first, while
    // matrixcopy names its source first.
    const char *const lines[] = {
        "declareexternfunction int,kq_math_ginstall,kq_tzov,ptr_tzov",
        "declareexternfunction int,kq_math_prepinterpolang,rint,ang_1,rint,ang_2",
        "declareexternfunction kq_tmatrix,kq_math_matrixnew,nothing",
        "declareexternfunction int,kq_math_matrixcopy,kq_tmatrix,ptr_tmatrixsrc,kq_tmatrix,ptr_tmatrixdst",
        "declareexternfunction int,kq_math_quaterntovector,kq_tquatern,ptr_tquatern,rfloat,vectx,rfloat,vecty,"
        "rfloat,vectz,rint,angw",
        "declareexternfunction int,kq_math_matrixtomatrix4,float,posx,float,posy,float,posz,kq_tmatrix,ptr_tmatrix,"
        "kq_tmatrix4,ptr_tmatrix4",
        "declareexternfunction int,kq_math_vector3get,kq_tvector3,ptr_tvector3,rfloat,x,rfloat,y,rfloat,z",
        "declareexternfunction float,kq_math_vector2getvectordistance,kq_tvector2,dst_tvector2,kq_tvector2,"
        "src_tvector2",
        "declareexternfunction kq_tvector3,kq_math_transformgetvector3,kq_ttransform,ptr_ttransform",
        "declareexternfunction int,kq_math_ivector2leftshift,kq_tivector2,ptr_tivector2,int,value",
        "declareexternfunction int,kq_math_ivector3getivectordistance,kq_tivector3,dst_tivector3,kq_tivector3,"
        "src_tivector3",
        "declareexternfunction int,kq_math_ivector4setw,kq_tivector4,ptr_tivector4,int,w",
        "declareexternfunction int,kq_math_normaltoangle,float,normx,float,normy,float,normz,rint,angx,int,angy,"
        "rint,angz",
        "declareexternfunction int,kq_math_getspline,int,nbkey,rint,listkey,rfloat,listkeyval,int,nbframe,rfloat,"
        "splinedest",
        "declareexternfunction float,kq_math_getgravity,float,startposition,float,startspeed,rint,count,float,"
        "gravity,int,timer",
        "declareexternfunction float,kq_math_getscalarproduct,float,x0,float,y0,float,z0,float,x1,float,y1,float,z1",
    };
    EXPECT_EQ(kq_testbind_checklines(st, lines), 16);
    kq_filememory_uninstall("m.zov");
}

// ---- the thunks through the plugin slots ----

class kq_math_thunks : public kq_testbind {
protected:
    // Empties the slots, so no argument left by an earlier test can be taken for one of this
    // test's. The plugin argument scope opens last and stays open for the whole test body, and the
    // thunks run inside it.
    void SetUp() override
    {
        kq_testbind::SetUp();
        for (int s = 0; s < kq_plugin_nbparameter; s++)
            kq_plugin_callbacksetlongparameter(s, 0);
        kq_zov_pluginargumentbegin();
    }
    // Closes the argument scope before the base fixture goes, the reverse of SetUp.
    void TearDown() override
    {
        kq_zov_pluginargumentend();
        kq_testbind::TearDown();
    }
    // Finds a row by its name without the prefix. An unknown word marks the test as failed and
    // yields the first row, so that the reference is valid and the caller can go on to the end.
    static const kq_tzovbinding &row(const std::string &word)
    {
        int n = 0;
        const kq_tzovbinding *table = kq_math_getbinding(&n);
        for (int i = 0; i < n; i++)
            if (table[i].name == "kq_math_" + word)
                return table[i];
        ADD_FAILURE() << word;
        return table[0];
    }
    // The cast has to agree with the row's result kind, because calling through the wrong function
    // type is undefined. This one also serves operations without a result, whose rows return 0.
    static int callint(const std::string &word)
    {
        return reinterpret_cast<kq_tzovintfunction>(row(word).function)();
    }
    // For rows of kind kq_zov_resultfloat.
    static float callfloat(const std::string &word)
    {
        return reinterpret_cast<kq_tzovfloatfunction>(row(word).function)();
    }
    // For rows of kind kq_zov_resultvoid, whose result is a full pointer.
    static void *callvoid(const std::string &word)
    {
        return reinterpret_cast<kq_tzovvoidfunction>(row(word).function)();
    }
    // Writes floats into consecutive slots from first on. slots({0.5f}, 3) sets slot 3 alone and
    // leaves slots 0 to 2 as they were, which is how float arguments are placed between ints and
    // handles.
    static void slots(std::initializer_list<float> values, int first = 0)
    {
        for (float v : values)
            kq_plugin_callbacksetfloatparameter(first++, v);
    }
    // Counts the heading line that opens a report. The console is not emptied between calls, so
    // the number is a running total for the test, and a single call is judged by the difference
    // from the total before it.
    int reports() const
    {
        int r = 0;
        for (const std::string &l : capture.console)
            r += l == "Zov execution error detected:";
        return r;
    }
};

// Reads the 4 bytes at index i of any record as a float; index 1 is bytes 4 to 7. Copying the
// bytes avoids reading a record through a pointer of the wrong type. In an integer record the
// value means nothing, except that a zero int also reads as 0.0.
float cell(const void *record, int i)
{
    float v = 0.0f;
    std::memcpy(&v, static_cast<const char *>(record) + 4 * i, 4);
    return v;
}

TEST_F(kq_math_thunks, new_records_are_all_zero_and_free_takes_them_back)
{
    kq_testhooks hooks(capture);
    struct Kind {
        const char *word;
        int cells;
    };
    // The numbers are sizes in 4-byte cells. A transform has 12, the 3 of its vector followed by
    // the 9 of its matrix.
    for (const Kind &k : {Kind{"matrix", 9}, Kind{"matrix4", 16}, Kind{"quatern", 7}, Kind{"vector2", 2},
                          Kind{"vector3", 3}, Kind{"vector4", 4}, Kind{"transform", 12}, Kind{"ivector2", 2},
                          Kind{"ivector3", 3}, Kind{"ivector4", 4}}) {
        void *p = callvoid(std::string(k.word) + "new");
        ASSERT_NE(p, nullptr) << k.word;
        for (int i = 0; i < k.cells; i++)
            EXPECT_EQ(cell(p, i), 0.0f) << k.word << " " << i;
        // The free row is called twice for each kind, first with the record and then with null.
        // Both return 0, and the second one makes a report.
        kq_plugin_callbacksetvoidparameter(0, p);
        EXPECT_EQ(callint(std::string(k.word) + "free"), 0) << k.word;
        kq_plugin_callbacksetvoidparameter(0, nullptr);
        EXPECT_EQ(callint(std::string(k.word) + "free"), 0) << k.word;
    }
    // Ten kinds with one null free each give 10, which also shows that freeing a valid record
    // reported nothing.
    EXPECT_EQ(reports(), 10) << "a null free is the one report of each kind";
}

// The copies' two orders: vectors, integer vectors and transforms take
// (destination, source), matrices and quaterns (source, destination).
// As scripts read them: every cell of a new matrix 0.0, a new quatern's
// quaternion (0, 0, 0, 0), not the identity.
TEST_F(kq_math_thunks, a_new_matrix_reads_zero_cells_and_a_new_quatern_no_rotation)
{
    kq_tmatrix *m = kq_math_matrixnew();
    kq_tquatern *q = kq_math_quaternnew();
    for (int i = 0; i < 9; i++) {
        // Both arguments are set again for each cell, with the index in slot 1.
        kq_plugin_callbacksetvoidparameter(0, m);
        kq_plugin_callbacksetintparameter(1, i);
        EXPECT_EQ(callfloat("matrixgetcell"), 0.0f) << i;
    }
    kq_plugin_callbacksetvoidparameter(0, q);
    // The 9s start at slot 1, behind the handle, so an output that was not written back would
    // still read 9 and not 0.
    slots({9.0f, 9.0f, 9.0f, 9.0f}, 1);
    callint("quaterngetang");
    for (int s = 1; s < 5; s++)
        EXPECT_EQ(kq_plugin_callbackgetfloatparameter(s), 0.0f) << s;
    kq_math_matrixfree(m);
    kq_math_quaternfree(q);
}

TEST_F(kq_math_thunks, each_copy_takes_its_own_order_and_none_touches_a_null_record)
{
    kq_testhooks hooks(capture);
    struct Kind {
        const char *word;
        int cells;
        bool sourcefirst;
    };
    for (const Kind &k : {Kind{"vector2", 2, false}, Kind{"vector3", 3, false}, Kind{"vector4", 4, false},
                          Kind{"ivector2", 2, false}, Kind{"ivector3", 3, false}, Kind{"ivector4", 4, false},
                          Kind{"transform", 12, false}, Kind{"matrix", 9, true}, Kind{"matrix4", 16, true},
                          Kind{"quatern", 7, true}}) {
        // Both records are filled as floats, also for the integer kinds. A copy moves the bits
        // unchanged, so the comparison holds for them too.
        auto *a = static_cast<float *>(callvoid(std::string(k.word) + "new"));
        auto *b = static_cast<float *>(callvoid(std::string(k.word) + "new"));
        // The two records differ in every cell: a holds 1, 2, 3 and so on, b holds -1, -2, -3. A
        // copy in the wrong direction or one that stops early leaves a cell that does not match.
        for (int i = 0; i < k.cells; i++)
            a[i] = static_cast<float>(i + 1), b[i] = static_cast<float>(-i - 1);
        kq_plugin_callbacksetvoidparameter(0, a);
        kq_plugin_callbacksetvoidparameter(1, b);
        EXPECT_EQ(callint(std::string(k.word) + "copy"), 0);
        // The slots are filled the same way for every kind; what changes is which record is
        // expected to receive. For a vector2 that is a in slot 0, for a matrix it is b in slot 1.
        float *to = k.sourcefirst ? b : a, *from = k.sourcefirst ? a : b;
        // On its own this shows that the two records are equal. The direction is shown by the
        // check on kept further down.
        for (int i = 0; i < k.cells; i++)
            EXPECT_EQ(to[i], from[i]) << k.word << " " << i;
        const float kept = to[0];
        // The source is changed after the good copy, so a further copy would turn the receiving
        // cell into 99 and be noticed.
        from[0] = 99.0f;
        // The untested second handle null: nothing copied, no report.
        const int before = reports();
        // Slot 1 is the source for the vectors and the transform, and the destination for the
        // matrices and the quatern, so this covers a null on either side.
        kq_plugin_callbacksetvoidparameter(1, nullptr);
        EXPECT_EQ(callint(std::string(k.word) + "copy"), 0);
        EXPECT_EQ(to[0], kept) << k.word;
        // The comparison in brackets counts as 0 or 1: a null second handle adds one report for
        // matrix and matrix4 and none for the other eight kinds.
        EXPECT_EQ(reports(), before + (k.word == std::string("matrix") || k.word == std::string("matrix4")))
            << k.word << ": the two matrix copies test both handles";
        // Released directly, not through the free rows, so one call serves every kind.
        kq_mem_dealloc(a);
        kq_mem_dealloc(b);
    }
}

TEST_F(kq_math_thunks, the_members_of_a_transform_are_handles_into_it)
{
    auto *t = static_cast<kq_ttransform *>(kq_math_transformnew());
    auto *m = kq_math_matrixnew();
    auto *v = kq_math_vector3new();
    // The values 0.5 to 8.5 differ from each other and from the zeros of a new record, so a cell
    // that was shifted or left out would show.
    for (int i = 0; i < 9; i++)
        reinterpret_cast<float *>(m)[i] = static_cast<float>(i) + 0.5f;
    v->x = 1.0f, v->y = 2.0f, v->z = 3.0f;
    kq_plugin_callbacksetvoidparameter(0, t);
    // The vector is the first member, so its address is that of the transform itself. The matrix
    // follows at an offset of sizeof(kq_tvector3).
    EXPECT_EQ(callvoid("transformgetvector3"), static_cast<void *>(t));
    void *member = callvoid("transformgetmatrix");
    EXPECT_EQ(member, static_cast<void *>(reinterpret_cast<char *>(t) + sizeof(kq_tvector3)));
    // Slot 0 still holds the transform, so only the source in slot 1 changes between the two
    // setters.
    kq_plugin_callbacksetvoidparameter(1, m);
    callint("transformsetmatrix");
    kq_plugin_callbacksetvoidparameter(1, v);
    callint("transformsetvector3");
    // Read through the address fetched before the matrix was set: the setter copied into the
    // transform's own storage, and the handle handed out earlier sees the new values.
    for (int i = 0; i < 9; i++)
        EXPECT_EQ(cell(member, i), static_cast<float>(i) + 0.5f);
    EXPECT_EQ(cell(t, 1), 2.0f);
    // One free releases the transform with both members. The addresses of its members must not be
    // freed themselves, while the two sources are records of their own.
    kq_math_transformfree(t);
    kq_math_matrixfree(m);
    kq_math_vector3free(v);
}

// Script handles are 64-bit: a record above 4 GiB comes back whole from a
// pointer result and goes in whole as an argument.
TEST_F(kq_math_thunks, a_handle_above_4_gib_survives_a_pointer_result_and_argument)
{
    kq_ttransform *t = kq_math_transformnew();
    // The test proves something only for an address that does not fit in 32 bits, so a lower one
    // ends it here instead of letting it pass.
    ASSERT_GT(reinterpret_cast<uintptr_t>(t), 0xffffffffu) << "the tracked heap lies above 4 GiB here";
    kq_plugin_callbacksetvoidparameter(0, t);
    void *member = callvoid("transformgetmatrix");
    EXPECT_EQ(member, static_cast<void *>(&t->rotation));
    // The pointer that came back as a result goes in again as an argument. Had either way dropped
    // the upper half, the write would not land in the transform.
    kq_plugin_callbacksetvoidparameter(0, member);
    // Cell 4 gets 6.25, a value a float holds exactly, so the comparisons below can be exact.
    kq_plugin_callbacksetintparameter(1, 4);
    kq_plugin_callbacksetfloatparameter(2, 6.25f);
    callint("matrixsetcell");
    // The getter finds its handle and index still in slots 0 and 1.
    EXPECT_EQ(callfloat("matrixgetcell"), 6.25f);
    EXPECT_EQ(cell(&t->rotation, 4), 6.25f);
    kq_math_transformfree(t);
}

// A null handle in a tested place: one report, no further argument read,
// nothing called or written back, 0 or null.
TEST_F(kq_math_thunks, a_null_tested_handle_is_reported_once_and_nothing_runs)
{
    kq_testhooks hooks(capture);
    kq_tmatrix *m = kq_math_matrixnew(), *o = kq_math_matrixnew();
    kq_math_matrixsetidentity(m);
    // A mark in the output matrix: a multiplication that ran despite the null would overwrite it.
    reinterpret_cast<float *>(o)[0] = 42.0f;
    struct Case {
        const char *word;
        std::vector<void *> handles;
        int reported;
    };
    // matrixmul appears three times so that each of its three places is null once. For
    // ivector4getivectordistance only the first handle is set. Its second place holds the filler
    // 7.0, which would be taken for an address if the call went on past the first null.
    const Case cases[] = {
        {"vector3getz", {nullptr}, 1},
        {"vector3get", {nullptr}, 1},
        {"matrixmul", {m, nullptr, o}, 1},
        {"matrixmul", {nullptr, m, o}, 1},
        {"matrixmul", {m, m, nullptr}, 1},
        {"matrixrotatey", {m, nullptr}, 1},
        {"quaterntomatrix", {nullptr, m}, 1},
        {"matrixtoanglexzy", {nullptr}, 1},
        {"transformgetmatrix", {nullptr}, 1},
        {"ivector4getivectordistance", {nullptr}, 1},
    };
    for (const Case &c : cases) {
        // The filler goes in first and the handles then cover the leading slots, so each slot
        // behind them has a known value to be compared after the call.
        for (int s = 0; s < kq_plugin_nbparameter; s++)
            kq_plugin_callbacksetfloatparameter(s, 7.0f);
        for (size_t i = 0; i < c.handles.size(); i++)
            kq_plugin_callbacksetvoidparameter(static_cast<int>(i), c.handles[i]);
        const int before = reports();
        // A refused call still returns through its own type, so the zero expected is 0.0, a null
        // pointer or 0, depending on the row.
        const kq_tzovbinding &r = row(c.word);
        if (r.result == kq_zov_resultfloat)
            EXPECT_EQ(callfloat(c.word), 0.0f) << c.word;
        else if (r.result == kq_zov_resultvoid)
            EXPECT_EQ(callvoid(c.word), nullptr) << c.word;
        else
            EXPECT_EQ(callint(c.word), 0) << c.word;
        EXPECT_EQ(reports(), before + c.reported) << c.word;
        // The next two checks index back from the end of the console, so fewer than five lines
        // must stop the test here.
        ASSERT_GE(capture.console.size(), 5u);
        // The newest report fills the last five lines: its heading is the fifth from the end, and
        // the module's name is in the second from the end.
        EXPECT_EQ(capture.console[capture.console.size() - 5], "Zov execution error detected:") << c.word;
        EXPECT_NE(capture.console[capture.console.size() - 2].find("kq_math"), std::string::npos)
            << c.word << ": " << capture.console[capture.console.size() - 2];
        // Slots after the handles would be outputs or further arguments. Finding 7.0 in them shows
        // that nothing was written back.
        for (int s = static_cast<int>(c.handles.size()); s < kq_plugin_nbparameter; s++)
            EXPECT_EQ(kq_plugin_callbackgetfloatparameter(s), 7.0f) << c.word << " slot " << s;
        EXPECT_EQ(cell(o, 0), 42.0f) << c.word << ": the output matrix untouched";
    }
    kq_math_matrixfree(m);
    kq_math_matrixfree(o);
}

// The handle tests over the whole table: a null first handle is reported
// once by the 217 functions that have one; with a record there and null in
// the later handle places, only the eleven that test every handle report.
TEST_F(kq_math_thunks, the_first_handle_is_tested_everywhere_and_every_handle_in_eleven)
{
    kq_testhooks hooks(capture);
    // Eleven names. A function that starts or stops testing its later handles has to be moved in
    // or out of this list.
    const std::vector<std::string> e = split("matrixmul quaternmul quaterninterpol quaterninterpolposang matrixcopy "
                                             "matrix4copy matrixrotatex matrixrotatey matrixrotatez quaterntomatrix "
                                             "matrixtoquatern");
    const std::set<std::string> every(e.begin(), e.end());
    // 16 floats is the size of the largest record, the 4 x 4 matrix, so one block can serve as the
    // first handle of any kind.
    float record[16] = {};
    int n = 0;
    const kq_tzovbinding *table = kq_math_getbinding(&n);
    int firsttested = 0;
    std::set<std::string> alltested;
    // Starts at 1 because row 0 is ginstall, whose handle is a class and not a math record.
    for (int i = 1; i < n; i++) {
        const kq_tzovbinding &r = table[i];
        // 8 is the length of the prefix kq_math_.
        const std::string word = std::string(r.name).substr(8);
        // words[0] is the result and words[1] the first argument. Rows with no argument, or with a
        // number or a reference first, have no first handle to test.
        if (r.nbword < 2 || std::strcmp(r.words[1], "void") != 0)
            continue;
        // A free of the record would release the test's own block.
        const bool frees = word.size() > 4 && word.compare(word.size() - 4, 4, "free") == 0;
        // Pass 0 leaves every slot null. Pass 1 puts the record in slot 0 and leaves the later
        // handles null.
        for (int pass = 0; pass < (frees ? 1 : 2); pass++) {
            for (int s = 0; s < kq_plugin_nbparameter; s++)
                kq_plugin_callbacksetlongparameter(s, 0);
            if (pass == 1)
                kq_plugin_callbacksetvoidparameter(0, record);
            // Taken inside the pass, so that the report of pass 0 is not counted again in pass 1.
            const int before = reports();
            if (r.result == kq_zov_resultfloat)
                reinterpret_cast<kq_tzovfloatfunction>(r.function)();
            else if (r.result == kq_zov_resultvoid)
                reinterpret_cast<kq_tzovvoidfunction>(r.function)();
            else
                reinterpret_cast<kq_tzovintfunction>(r.function)();
            const int reported = reports() - before;
            bool later = false;
            // Looks for another handle behind the first. A function with just one handle has
            // nothing null left in pass 1 and is expected to stay quiet.
            for (int k = 2; k < r.nbword; k++)
                later = later || std::strcmp(r.words[k], "void") == 0;
            if (pass == 0) {
                EXPECT_EQ(reported, 1) << word;
                firsttested += reported == 1;
            }
            else {
                // One report needs both a later handle and a place in the list. vector3copy has a
                // later handle but is not listed, so it has to stay silent.
                EXPECT_EQ(reported, later && every.count(word) != 0 ? 1 : 0) << word;
                if (reported == 1)
                    alltested.insert(word);
            }
        }
        // An operation may have written into the record, and the next row has to start from zeros
        // again.
        for (float &f : record)
            f = 0.0f;
    }
    EXPECT_EQ(firsttested, 217);
    // Comparing whole sets catches a listed name that never reported because its row was skipped,
    // which the check inside the loop cannot see.
    EXPECT_EQ(alltested, every);
}

// The 4 x 4 rotations test only their first handle: a null destination
// reaches the operation, which does nothing with it.
TEST_F(kq_math_thunks, an_untested_null_handle_reaches_an_operation_that_ignores_it)
{
    kq_testhooks hooks(capture);
    kq_tmatrix4 *m = kq_math_matrix4new();
    kq_math_matrix4setidentity(m);
    // Both pointers cover the 16 cells of the matrix, so this is a copy of its contents for the
    // comparison after the call.
    std::vector<float> before(reinterpret_cast<float *>(m), reinterpret_cast<float *>(m) + 16);
    kq_plugin_callbacksetvoidparameter(0, m);
    kq_plugin_callbacksetvoidparameter(1, nullptr);
    kq_plugin_callbacksetintparameter(2, 5);
    EXPECT_EQ(callint("matrix4rotatex"), 0);
    EXPECT_EQ(reports(), 0);
    EXPECT_EQ(std::vector<float>(reinterpret_cast<float *>(m), reinterpret_cast<float *>(m) + 16), before);
    kq_math_matrix4free(m);
}

// In/out references are read first; output-only ones start at 0 whatever
// the script held.
TEST_F(kq_math_thunks, in_out_references_are_read_and_output_references_are_not)
{
    kq_tmatrix *m = kq_math_matrixnew();
    kq_math_matrixsetidentity(m);
    // Output only: the identity's angles are 0 whatever the slots held.
    kq_plugin_callbacksetvoidparameter(0, m);
    // 77 is a value the outputs must not keep.
    for (int s = 1; s < 4; s++)
        kq_plugin_callbacksetintparameter(s, 77);
    callint("matrixtoanglexzy");
    // The direct call starts from 77 as well. An output the operation left unwritten would stay 77
    // here but come out of the thunk as 0, and the comparison would fail.
    int ax = 77, ay = 77, az = 77;
    kq_math_matrixtoanglexzy(m, &ax, &ay, &az);
    EXPECT_EQ(kq_plugin_callbackgetintparameter(1), ax);
    EXPECT_EQ(kq_plugin_callbackgetintparameter(2), ay);
    EXPECT_EQ(kq_plugin_callbackgetintparameter(3), az);
    // In/out: the count of getgravity advances from the slot's value.
    slots({1.0f, 2.0f});
    // The arguments alternate between floats and ints, so they are set in pieces: floats in slots
    // 0, 1 and 3, the count in slot 2 and the timer in slot 4.
    kq_plugin_callbacksetintparameter(2, 3);
    slots({0.5f}, 3);
    kq_plugin_callbacksetintparameter(4, 4);
    const float g = callfloat("getgravity");
    int count = 3;
    // The direct call gets the same starting count of 3. A thunk that ignored the slot and started
    // from 0 would differ in the count written back.
    EXPECT_EQ(g, kq_math_getgravity(1.0f, 2.0f, &count, 0.5f, 4));
    EXPECT_EQ(kq_plugin_callbackgetintparameter(2), count);
    // normaltoangle: its fifth argument is an input between two outputs.
    slots({0.0f, 0.6f, 0.8f});
    kq_plugin_callbacksetintparameter(3, 55);
    // 300 is the input in slot 4. The 55 and 66 around it are stale values in two output slots.
    kq_plugin_callbacksetintparameter(4, 300);
    kq_plugin_callbacksetintparameter(5, 66);
    callint("normaltoangle");
    int nx = 1, nz = 1;
    kq_math_normaltoangle(0.0f, 0.6f, 0.8f, &nx, 300, &nz);
    EXPECT_EQ(kq_plugin_callbackgetintparameter(3), nx);
    // The neighbours on both sides are written back while this one keeps its value, so the row
    // tells references from plain ints by position.
    EXPECT_EQ(kq_plugin_callbackgetintparameter(4), 300);
    EXPECT_EQ(kq_plugin_callbackgetintparameter(5), nz);
    kq_math_matrixfree(m);
}

// 18 arguments and 16 slots: the first four outputs arrive in slots 12 to
// 15, coordx2 and coordy2 have no slot and are dropped.
TEST_F(kq_math_thunks, facerefmap_delivers_its_first_four_outputs_in_slots_12_to_15)
{
    const float in[12] = {0.2f, 3.0f, 0.1f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    for (int s = 0; s < 12; s++)
        kq_plugin_callbacksetfloatparameter(s, in[s]);
    // -9 marks the four output slots, so one that was not delivered can be told from a result.
    for (int s = 12; s < 16; s++)
        kq_plugin_callbacksetfloatparameter(s, -9.0f);
    EXPECT_EQ(callint("facerefmap"), 0);
    // The direct call fills all six outputs, of which only out[0] to out[3] have a slot to be
    // compared with. Slot 12 matches out[0] and slot 15 matches out[3].
    float out[6] = {};
    kq_math_facerefmap(in[0], in[1], in[2], in[3], in[4], in[5], in[6], in[7], in[8], in[9], in[10], in[11], &out[0],
                       &out[1], &out[2], &out[3], &out[4], &out[5]);
    for (int s = 0; s < 12; s++)
        EXPECT_EQ(kq_plugin_callbackgetfloatparameter(s), in[s]) << s;
    for (int s = 12; s < 16; s++)
        EXPECT_EQ(kq_plugin_callbackgetfloatparameter(s), out[s - 12]) << s;
}

// The spline's counts and arrays come from the script: what it cannot
// sample is reported and the destination is left alone.
TEST_F(kq_math_thunks, getspline_refuses_counts_and_arrays_it_cannot_sample)
{
    kq_testhooks hooks(capture);
    int keys[3] = {0, 10, 20};
    float values[3] = {1.0f, 4.0f, 2.0f};
    float dest[20];
    struct Case {
        int nbkey;
        int *k;
        float *v;
        int nbframe;
        float *d;
    };
    // Each entry spoils one argument of a call that would otherwise work, apart from the one with
    // the largest counts and three nulls. The last address is 4 bytes below the top of the address
    // space, so 20 floats from there would wrap round to address 0.
    const Case refused[] = {
        {0, keys, values, 20, dest},        {-1, keys, values, 20, dest},   {3, keys, values, -1, dest},
        {3, nullptr, values, 20, dest},     {3, keys, nullptr, 20, dest},   {3, keys, values, 20, nullptr},
        {0x7fffffff, nullptr, nullptr, 0x7fffffff, nullptr},
        // Numbers where the arrays belong, as a script's int variables or
        // constants give them.
        {3, reinterpret_cast<int *>(1000), values, 20, dest},
        {3, keys, reinterpret_cast<float *>(uintptr_t{0xffffffff}), 20, dest},
        {3, keys, values, 20, reinterpret_cast<float *>(~uintptr_t{0} << 2)},
    };
    for (const Case &c : refused) {
        // Refilled before each case, so a write by one case cannot hide behind another.
        for (float &f : dest)
            f = -5.0f;
        kq_plugin_callbacksetintparameter(0, c.nbkey);
        kq_plugin_callbacksetvoidparameter(1, c.k);
        kq_plugin_callbacksetvoidparameter(2, c.v);
        kq_plugin_callbacksetintparameter(3, c.nbframe);
        kq_plugin_callbacksetvoidparameter(4, c.d);
        // The total before the call; exactly one more is expected, also for the entry in which
        // several arguments are bad.
        const int before = reports();
        EXPECT_EQ(callint("getspline"), 0);
        EXPECT_EQ(reports(), before + 1) << c.nbkey << " " << c.nbframe;
        for (float f : dest)
            ASSERT_EQ(f, -5.0f);
    }
    // The same arrays with sound arguments are accepted. They are locals of this test, so memory
    // that was not allocated from the script heap is allowed as well.
    kq_plugin_callbacksetintparameter(0, 3);
    kq_plugin_callbacksetvoidparameter(1, keys);
    kq_plugin_callbacksetvoidparameter(2, values);
    kq_plugin_callbacksetintparameter(3, 20);
    kq_plugin_callbacksetvoidparameter(4, dest);
    const int before = reports();
    callint("getspline");
    EXPECT_EQ(reports(), before);
    float want[20] = {};
    // The direct call fills a second array, and the two are compared frame by frame.
    kq_math_getspline(3, keys, values, 20, want);
    for (int i = 0; i < 20; i++)
        EXPECT_EQ(dest[i], want[i]) << i;
}

// Arrays from the script heap: a destination with room for fewer frames
// than nbframe, or key arrays shorter than nbkey, are refused before a
// value is written; one that holds them all is filled.
TEST_F(kq_math_thunks, getspline_refuses_script_arrays_that_hold_fewer_values_than_the_counts)
{
    kq_testhooks hooks(capture);
    auto *keys = static_cast<int *>(kq_mem_allocdebug(3 * sizeof(int), "t", 1));
    auto *values = static_cast<float *>(kq_mem_allocdebug(3 * sizeof(float), "t", 1));
    keys[0] = 0, keys[1] = 10, keys[2] = 20;
    values[0] = 1.0f, values[1] = 4.0f, values[2] = 2.0f;
    // Two destinations, one of 5 floats and one of 1000, so that the limit is tried on a small
    // block and on a large one.
    auto *small = static_cast<float *>(kq_mem_allocdebug(5 * sizeof(float), "t", 1));
    auto *large = static_cast<float *>(kq_mem_allocdebug(1000 * sizeof(float), "t", 1));
    // The room is what the heap says the block holds, which can be more than was asked for. The
    // limits below are built from it and not from the 5 and the 1000.
    const int smallroom = kq_mem_getsize(small) / 4;
    const int largeroom = kq_mem_getsize(large) / 4;
    const int keyroom = kq_mem_getsize(values) / 4; // a pool cell's room, past the 3 keys
    struct Case {
        int nbkey;
        float *dest;
        int nbframe;
        bool refused;
    };
    // The limit runs from the given address to the end of its block: from large + 10, largeroom -
    // 10 frames just fit and largeroom - 9 are one too many. From the last cell, 2 frames are one
    // too many. 0x40000000 keys of 4 bytes make 2 to the power of 32, which is 0 in 32-bit
    // arithmetic and would slip through a check done there.
    const Case cases[] = {
        {3, small, smallroom + 1, true},        {3, small, 0x7fffffff, true},
        {3, large, largeroom + 1, true},        {3, large + 10, largeroom - 9, true},
        {3, large + largeroom - 1, 2, true},    {0x40000000, large, 20, true},
        {keyroom + 1, large, 20, true},         {3, small, smallroom, false},
        {3, large + 10, largeroom - 10, false}, {3, large, largeroom, false},
    };
    for (const Case &c : cases) {
        // Both blocks are refilled, because accepted cases write into them.
        for (int i = 0; i < largeroom; i++)
            large[i] = -5.0f;
        for (int i = 0; i < smallroom; i++)
            small[i] = -5.0f;
        kq_plugin_callbacksetintparameter(0, c.nbkey);
        kq_plugin_callbacksetvoidparameter(1, keys);
        kq_plugin_callbacksetvoidparameter(2, values);
        kq_plugin_callbacksetintparameter(3, c.nbframe);
        kq_plugin_callbacksetvoidparameter(4, c.dest);
        const int before = reports();
        EXPECT_EQ(callint("getspline"), 0);
        EXPECT_EQ(reports(), before + (c.refused ? 1 : 0)) << c.nbkey << " " << c.nbframe;
        // A refused case is judged by its first frame, which would be written first, and an
        // accepted one by its last frame, the one that lies at the very end of the room.
        if (c.refused)
            EXPECT_EQ(c.dest[0], -5.0f) << c.nbframe;
        else
            EXPECT_NE(c.dest[c.nbframe - 1], -5.0f) << c.nbframe;
    }
    // Released with the same file tag and number the blocks were allocated with.
    for (void *p : {static_cast<void *>(keys), static_cast<void *>(values), static_cast<void *>(small),
                    static_cast<void *>(large)})
        kq_mem_deallocdebug(p, "t", 1);
}

// ---- the machinery's output-only form ----

int kq_test_outcalls = 0;
// Treats its three references in three ways: it writes the first without reading it, reads and
// changes the second, and leaves the third alone. What the slots hold afterwards then shows how
// the thunk handled each kind.
void kq_test_outop(int *written, float *read, int *untouched)
{
    kq_test_outcalls++;
    *read += 1.0f;
    *written = 5;
    (void)untouched;
}
// A named array, because a string literal cannot be a template argument.
constexpr char kq_test_outsource[] = "kq_test";

TEST_F(kq_math_thunks, the_output_only_form_passes_a_zero_local_and_writes_it_back)
{
    // Outputs 0 and 2 are output-only, 1 in/out; nothing tested.
    kq_tzovbinding r = kq_bind_outrow<kq_test_outsource, kq_test_outop, 0, 7, 5>("op");
    // The three numbers given to the row above are bit masks over the argument places. 0 tests no
    // handle, 7 is binary 111 and makes all three places references, and 5 is binary 101 and makes
    // places 0 and 2 output-only.
    kq_plugin_callbacksetintparameter(0, 40);
    kq_plugin_callbacksetfloatparameter(1, 2.5f);
    kq_plugin_callbacksetintparameter(2, 40);
    // The operation returns nothing, so its row is of int kind and gives 0.
    EXPECT_EQ(reinterpret_cast<kq_tzovintfunction>(r.function)(), 0);
    EXPECT_EQ(kq_test_outcalls, 1);
    EXPECT_EQ(kq_plugin_callbackgetintparameter(0), 5);
    // 2.5 was read from the slot, raised by 1 and written back. Had this place been output-only
    // too, the result would be 1.0.
    EXPECT_EQ(kq_plugin_callbackgetfloatparameter(1), 3.5f);
    EXPECT_EQ(kq_plugin_callbackgetintparameter(2), 0) << "never read, written back as the 0 it started at";
    // Four words: the result and the three arguments. The declaration makes no difference between
    // output-only and in/out references.
    ASSERT_EQ(r.nbword, 4);
    EXPECT_STREQ(r.words[1], "rint");
    EXPECT_STREQ(r.words[2], "rfloat");
}

// Takes its value through a pointer to const, the form of an array or an input reference.
float kq_test_readop(const float *value)
{
    return *value * 2.0f;
}

// A reference the operation only reads is read like an in/out one and
// declared as a reference.
TEST_F(kq_math_thunks, a_read_only_reference_is_read_and_declared_as_a_reference)
{
    // Mask 1 makes place 0 a reference, and the last 0 keeps it from being output-only. As an
    // output-only place it would start at 0 and the result would be 0.0 and not 9.0.
    kq_tzovbinding r = kq_bind_outrow<kq_test_outsource, kq_test_readop, 0, 1, 0>("op");
    kq_plugin_callbacksetfloatparameter(0, 4.5f);
    EXPECT_EQ(reinterpret_cast<kq_tzovfloatfunction>(r.function)(), 9.0f);
    // The slot holds the value it was given, since the operation changed nothing.
    EXPECT_EQ(kq_plugin_callbackgetfloatparameter(0), 4.5f);
    ASSERT_EQ(r.nbword, 2);
    EXPECT_STREQ(r.words[1], "rfloat");
}

// ---- from a script ----

using kq_math_script = kq_testbind;

TEST_F(kq_math_script, a_script_builds_turns_copies_and_samples_through_the_handles)
{
    kq_testhooks hooks(capture);
    kq_testscript s("math.zov");
    // Without a compiled class there is nothing to run, so the test ends here.
    ASSERT_NE(s.cls, nullptr);
    s.run();
    // A quarter turn about y of (1, 0, 0), as the C++ calls give it.
    kq_tmatrix *m = kq_math_matrixnew(), *d = kq_math_matrixnew();
    kq_math_matrixsetidentity(m);
    // 2048 units are a quarter turn, so a full turn has 8192.
    kq_math_matrixrotatey(m, d, 2048);
    float x = 0, y = 0, z = 0;
    kq_math_matrixtransform3d(d, 1.0f, 0.0f, 0.0f, &x, &y, &z);
    // Exact comparison is right here: script and test run the same operations on the same inputs.
    // The checks against 0 and 1 below allow for rounding, and the sign of z is left open.
    EXPECT_EQ(s.named("x").value.f, x);
    EXPECT_EQ(s.named("y").value.f, y);
    EXPECT_EQ(s.named("z").value.f, z);
    EXPECT_NEAR(x, 0.0f, 1e-6f);
    EXPECT_NEAR(y, 0.0f, 1e-6f);
    EXPECT_NEAR(std::fabs(z), 1.0f, 1e-6f);
    kq_math_matrixfree(m);
    kq_math_matrixfree(d);
    // vector3copy(a, b) copies b into a.
    auto *a = static_cast<float *>(s.named("a").value.p);
    EXPECT_EQ(a[0], 1.0f);
    EXPECT_EQ(a[1], 2.0f);
    EXPECT_EQ(a[2], 3.0f);
    // matrixcopy(ma, mb) copies ma into mb; with a null one nothing.
    auto *mb = static_cast<float *>(s.named("mb").value.p);
    EXPECT_EQ(mb[0], 5.0f);
    EXPECT_EQ(mb[1], 9.0f) << "the copy with a null source wrote nothing";
    int reports = 0;
    // Counts heading lines again, over everything the script printed.
    for (const std::string &l : capture.console)
        reports += l == "Zov execution error detected:";
    EXPECT_EQ(reports, 2) << "the two copies with a null matrix, and nothing else";
    // The transform's position member is the transform itself; a cell
    // written through its matrix member is in transformcopy's copy.
    EXPECT_EQ(s.named("tv").value.p, s.named("t").value.p);
    // The copy is read as one row of floats: 3 for the position, then cell 4 of the matrix, so
    // index 7.
    EXPECT_EQ(cell(s.named("t2").value.p, 3 + 4), 7.5f);
    // getgravity advances the count variable; a constant count stays.
    int count = 3;
    // The direct call repeats the script's arguments and moves count on from 3 in the same way.
    const float g = kq_math_getgravity(1.0f, 2.0f, &count, 0.5f, 4);
    EXPECT_EQ(s.named("count").value.i, count);
    EXPECT_EQ(s.named("g").value.f, g);
    // The same call site twice: its constant count 7 was not advanced.
    int seven = 7;
    const float g7 = kq_math_getgravity(1.0f, 2.0f, &seven, 0.5f, 4);
    // If the operation left its count alone, the check on the constant would pass without proving
    // anything, so this is fatal.
    ASSERT_NE(seven, 7) << "the operation advances the count it is given";
    EXPECT_EQ(s.named("g2").value.f, g7);
    // The sum equals twice one result only if the second pass through the call site started from 7
    // again. An advanced constant would have given another value.
    EXPECT_EQ(s.named("gsum").value.f, g7 + g7);
    // normaltoangle leaves its fifth argument alone.
    int ax = 0, az = 0;
    kq_math_normaltoangle(0.0f, 0.6f, 0.8f, &ax, 123, &az);
    EXPECT_EQ(s.named("ax").value.i, ax);
    // 123 is what the script passed in, while the two angles beside it are results.
    EXPECT_EQ(s.named("ay").value.i, 123);
    EXPECT_EQ(s.named("az").value.i, az);
    // matrix4tomatrix without a 3 x 3 matrix writes its zero outputs.
    EXPECT_EQ(s.named("px").value.f, 0.0f);
    EXPECT_EQ(s.named("py").value.f, 0.0f);
    EXPECT_EQ(s.named("pz").value.f, 0.0f);
    // 20 frames from 3 keys, as the C++ call samples them.
    const int keys[3] = {0, 8, 19};
    const float values[3] = {1.0f, -2.0f, 4.0f};
    float want[20] = {};
    // The last key is at frame 19, the last of the 20, so the keys span the whole range.
    kq_math_getspline(3, keys, values, 20, want);
    auto *dest = static_cast<float *>(s.named("dest").value.p);
    // Fatal, since the loop below reads through this pointer.
    ASSERT_NE(dest, nullptr);
    for (int i = 0; i < 20; i++)
        EXPECT_EQ(dest[i], want[i]) << i;
    // The script leaves its records allocated, and the test frees them once nothing reads them any
    // more. tv is not in the list because it is the same address as t, and freeing both would
    // release one block twice.
    for (const char *handle : {"m", "d", "a", "b", "ma", "mb", "t", "t2", "m4", "keys", "vals", "dest"})
        kq_mem_dealloc(s.named(handle).value.p);
}


// From a script: 1000 frames into a block of 2000 bytes are refused with
// the script error before a frame is written; 400 frames fill it.
TEST_F(kq_math_script, a_script_spline_into_a_shorter_block_is_refused_with_the_script_error)
{
    kq_testhooks hooks(capture);
    kq_testscript s("math_shortspline.zov");
    ASSERT_NE(s.cls, nullptr);
    s.run();
    int reports = 0;
    for (const std::string &l : capture.console)
        reports += l == "Zov execution error detected:";
    // 1000 frames need 4000 bytes and do not fit into the block, while 400 frames need 1600 and
    // do.
    EXPECT_EQ(reports, 1) << "the 1000 frames, not the 400";
    auto *dest = static_cast<float *>(s.named("dest").value.p);
    ASSERT_NE(dest, nullptr);
    // The heap may hand out more than was asked for. With room for 4000 bytes the long request
    // would be legitimate and the refusal above would mean nothing.
    ASSERT_LT(kq_mem_getsize(dest), 4000);
    const int keys[3] = {0, 8, 19};
    const float values[3] = {1.0f, -2.0f, 4.0f};
    float want[400] = {};
    // The expected frames come from the direct call with the same three keys and 400 frames.
    kq_math_getspline(3, keys, values, 400, want);
    // Stops at the first difference, so a wrong spline does not print up to 400 failures.
    for (int i = 0; i < 400; i++)
        ASSERT_EQ(dest[i], want[i]) << i;
    // The script's three blocks are still allocated and are released here, after the last
    // comparison.
    for (const char *handle : {"keys", "vals", "dest"})
        kq_mem_dealloc(s.named(handle).value.p);
}

} // namespace
