/*
 * Publishes the screen operations to scripts and describes them a second time as text. Small
 * templates turn each C++ function into a table row: one keeps the function's own types, one hides
 * an int result, and one takes the declaration from a list of words. The import callback passes
 * the finished table and the packed script header to kq_bind_import. The getters at the end hand
 * out the same table and the written declarations, which list the functions in the same order as
 * the rows. Everything is constant data, so no call has to come before another.
 */
#include "kq_screen_bind.h"

#include <cstdint>

#include "kq_bindrow.h"
#include "kq_screen.h"
#include "kq_storagebindrow.h"
#include "kq_zov.h"

namespace {

constexpr char kq_screen_sourcename[] = "kq_screen";

// One unchecked row declared with the operation's own types (nothing for
// no result); out marks written-back arguments.
template <auto F, unsigned out = 0> constexpr kq_tzovbinding kq_gscreen(const char *name)
{
    // The 0 ahead of out is the empty null-check mask, so a null pointer from a script reaches the
    // operation itself. __LINE__ expands here, not at the row, so all rows made through this
    // helper carry the same number.
    return kq_storage_row<kq_screen_sourcename, F, 0, out, 0, __LINE__>(name);
}

// An operation whose int result a script does not see: declared nothing.
template <auto F> constexpr kq_tzovbinding kq_gscreennothing(const char *name)
{
    // The wrapper is the template argument, so the row's types are read from it and not from F.
    // Use this form when the C++ operation returns an int but its written declaration starts with
    // nothing, as for kq_screen_setmode.
    return kq_gscreen<kq_storage_nothing<F>>(name);
}

// A driver name handed back as the script's string.
template <auto F, size_t N> constexpr kq_tzovbinding kq_gscreenwords(const char *name, const char *const (&words)[N])
{
    // The thunk comes from F, but the declared types come from words alone. A change to F's
    // parameters must therefore be repeated by hand in its word list.
    return kq_zov_bindwords(name, kq_zov_thunk<kq_screen_sourcename, F>, words);
}

// In these lists the first word is the result and the rest are the arguments in order. For
// example, {"string", "int"} is a string result for one int, the mode number of
// kq_screen_getmodedrivername, while kq_screen_getdrivername has a result only.
constexpr const char *kq_screen_ginstallwords[] = {"int", "void"};
constexpr const char *kq_screen_modenamewords[] = {"string", "int"};
constexpr const char *kq_screen_namewords[] = {"string"};
// Bit i stands for argument i, counted from 0. With x at 0 and y at 1, the channels are bits 2, 3
// and 4: 4 + 8 + 16 = 0x1c. They are the three rint parameters in the written declaration, so
// inserting an argument before them means shifting the mask.
constexpr unsigned kq_gscreen_channels = 0x1c; // red, green and blue of getpixel

// A row names its function twice, as template argument and as script name, and the compiler does
// not compare the two. The first row refers to the import callback defined further down, which in
// turn passes this table on; its prototype in the header makes that possible.
const kq_tzovbinding kq_screen_binding[] = {
    kq_zov_bindwords("kq_screen_ginstall", kq_screen_ginstall, kq_screen_ginstallwords),
    kq_gscreennothing<kq_screen_setmode>("kq_screen_setmode"),
    kq_gscreen<kq_screen_getcurrentmode>("kq_screen_getcurrentmode"),
    kq_gscreennothing<kq_screen_flush>("kq_screen_flush"),
    kq_gscreennothing<kq_screen_clear>("kq_screen_clear"),
    kq_gscreennothing<kq_screen_insertmode>("kq_screen_insertmode"),
    kq_gscreennothing<kq_screen_freemode>("kq_screen_freemode"),
    kq_gscreen<kq_screen_getnbmode>("kq_screen_getnbmode"),
    kq_gscreen<kq_screen_getmodesizex>("kq_screen_getmodesizex"),
    kq_gscreen<kq_screen_getmodesizey>("kq_screen_getmodesizey"),
    kq_gscreen<kq_screen_getmodesize>("kq_screen_getmodesize"),
    kq_gscreen<kq_screen_getmodebitpixel>("kq_screen_getmodebitpixel"),
    kq_gscreen<kq_screen_getmodedriverid>("kq_screen_getmodedriverid"),
    kq_gscreen<kq_screen_getmodebuffer1>("kq_screen_getmodebuffer1"),
    kq_gscreen<kq_screen_getmodebuffer2>("kq_screen_getmodebuffer2"),
    kq_gscreenwords<kq_screen_getmodedrivername>("kq_screen_getmodedrivername", kq_screen_modenamewords),
    kq_gscreen<kq_screen_getbuffer1>("kq_screen_getbuffer1"),
    kq_gscreennothing<kq_screen_setbuffer1>("kq_screen_setbuffer1"),
    kq_gscreen<kq_screen_getbuffer2>("kq_screen_getbuffer2"),
    kq_gscreennothing<kq_screen_setbuffer2>("kq_screen_setbuffer2"),
    kq_gscreen<kq_screen_getbuffer>("kq_screen_getbuffer"),
    kq_gscreennothing<kq_screen_setbuffer>("kq_screen_setbuffer"),
    kq_gscreennothing<kq_screen_allocbuffer>("kq_screen_allocbuffer"),
    kq_gscreennothing<kq_screen_deallocbuffer>("kq_screen_deallocbuffer"),
    kq_gscreen<kq_screen_getsizex>("kq_screen_getsizex"),
    kq_gscreen<kq_screen_getsizey>("kq_screen_getsizey"),
    kq_gscreen<kq_screen_getsize>("kq_screen_getsize"),
    kq_gscreen<kq_screen_getbitpixel>("kq_screen_getbitpixel"),
    kq_gscreennothing<kq_screen_setbitpixel>("kq_screen_setbitpixel"),
    kq_gscreen<kq_screen_getdriverid>("kq_screen_getdriverid"),
    kq_gscreenwords<kq_screen_getdrivername>("kq_screen_getdrivername", kq_screen_namewords),
    kq_gscreen<kq_screen_getpixel, kq_gscreen_channels>("kq_screen_getpixel"),
    kq_gscreennothing<kq_screen_capturebitmap>("kq_screen_capturebitmap"),
    kq_gscreen<kq_screen_setpixel>("kq_screen_setpixel"),
    kq_gscreen<kq_screen_getpixel16>("kq_screen_getpixel16"),
    kq_gscreen<kq_screen_setpixel16>("kq_screen_setpixel16"),
    kq_gscreen<kq_screen_drawpixel>("kq_screen_drawpixel"),
    kq_gscreen<kq_screen_drawline>("kq_screen_drawline"),
    kq_gscreen<kq_screen_drawsquare>("kq_screen_drawsquare"),
    kq_gscreen<kq_screen_drawbox>("kq_screen_drawbox"),
    kq_gscreen<kq_screen_drawbitmap>("kq_screen_drawbitmap"),
    kq_gscreen<kq_screen_drawbitmapblock>("kq_screen_drawbitmapblock"),
    kq_gscreen<kq_screen_drawbitmapzoom>("kq_screen_drawbitmapzoom"),
    kq_gscreen<kq_screen_drawbitmaprotozoom>("kq_screen_drawbitmaprotozoom"),
};
constexpr int kq_screen_nbbinding = static_cast<int>(sizeof kq_screen_binding / sizeof kq_screen_binding[0]);
// Adding or dropping a row stops the build until this number is changed too. The written
// declarations below are not counted here, so they have to be brought into step by hand.
static_assert(kq_screen_nbbinding == 44);

} // namespace

// The packed script header the build generates from the table.
extern const uint8_t kq_screen_zhz[] __attribute__((weak));
// Weak references resolve to a null address if the generated header is not linked in. They stay
// outside the unnamed namespace because names declared inside it could not refer to symbols of
// another object file.
extern const int kq_screen_zhzsize __attribute__((weak));

int kq_screen_ginstall()
{
    // The row count goes along because the table decays to a pointer. The size symbol goes as an
    // address, since reading its value here would dereference null when the weak symbol is absent.
    return kq_bind_import("tolvenarkq.kq_screen", kq_screen_binding, kq_screen_nbbinding, kq_screen_zhz,
                          &kq_screen_zhzsize);
}

const kq_tzovbinding *kq_screen_getbinding(int *count)
{
    // count is optional: with null, the caller gets just the table. The table is static, so the
    // pointer stays valid for the whole run and must not be freed.
    if (count != nullptr)
        *count = kq_screen_nbbinding;
    return kq_screen_binding;
}

namespace {

// The script header as the module's documentation writes it.
constexpr const char *kq_screen_type[] = {"kq_tzov", "kq_tbitmap", "kq_tscreen"};
// Each entry is the result type, the function name, then type and name pairs, or a single nothing
// when there are no parameters; rint marks an int that is written back. Long entries are split
// into adjacent literals that the compiler joins, so the comma inside the quotes belongs to the
// text, and the one after the closing quote ends the entry. Leaving out the latter would silently
// merge two declarations.
constexpr const char *kq_screen_declaration[] = {
    "int,kq_screen_ginstall,kq_tzov,ptr_tzov",
    "nothing,kq_screen_setmode,int,sizex,int,sizey,int,bitpixel,int,nummode,string,drivername",
    "int,kq_screen_getcurrentmode,nothing",
    "nothing,kq_screen_flush,nothing",
    "nothing,kq_screen_clear,nothing",
    "nothing,kq_screen_insertmode,int,sizex,int,sizey,int,bitpixel,int,driverid,void,buffer1,void,buffer2,string,"
    "drivername",
    "nothing,kq_screen_freemode,nothing",
    "int,kq_screen_getnbmode,nothing",
    "int,kq_screen_getmodesizex,int,nummode",
    "int,kq_screen_getmodesizey,int,nummode",
    "int,kq_screen_getmodesize,int,nummode",
    "int,kq_screen_getmodebitpixel,int,nummode",
    "int,kq_screen_getmodedriverid,int,nummode",
    "void,kq_screen_getmodebuffer1,int,nummode",
    "void,kq_screen_getmodebuffer2,int,nummode",
    "string,kq_screen_getmodedrivername,int,nummode",
    "void,kq_screen_getbuffer1,nothing",
    "nothing,kq_screen_setbuffer1,void,buffer",
    "void,kq_screen_getbuffer2,nothing",
    "nothing,kq_screen_setbuffer2,void,buffer",
    "void,kq_screen_getbuffer,nothing",
    "nothing,kq_screen_setbuffer,void,buffer",
    "nothing,kq_screen_allocbuffer,nothing",
    "nothing,kq_screen_deallocbuffer,nothing",
    "int,kq_screen_getsizex,nothing",
    "int,kq_screen_getsizey,nothing",
    "int,kq_screen_getsize,nothing",
    "int,kq_screen_getbitpixel,nothing",
    "nothing,kq_screen_setbitpixel,int,bitpixel",
    "int,kq_screen_getdriverid,nothing",
    "string,kq_screen_getdrivername,nothing",
    "nothing,kq_screen_getpixel,int,x,int,y,rint,red,rint,green,rint,blue",
    "nothing,kq_screen_capturebitmap,int,startx,int,starty,void,ptr_tbitmap",
    "nothing,kq_screen_setpixel,int,x,int,y,int,red,int,green,int,blue",
    "int,kq_screen_getpixel16,int,x,int,y",
    "nothing,kq_screen_setpixel16,int,x,int,y,int,color",
    "nothing,kq_screen_drawpixel,int,x,int,y,int,alpha,int,red,int,green,int,blue,int,drawtype,int,drawalpha,int,"
    "drawred,int,drawgreen,int,drawblue",
    "nothing,kq_screen_drawline,float,x1,float,y1,float,x2,float,y2,int,alpha,int,red,int,green,int,blue,int,"
    "drawtype,int,drawalpha,int,drawred,int,drawgreen,int,drawblue",
    "nothing,kq_screen_drawsquare,int,startx,int,starty,int,sizex,int,sizey,int,alpha,int,red,int,green,int,blue,int,"
    "drawtype,int,drawalpha,int,drawred,int,drawgreen,int,drawblue",
    "nothing,kq_screen_drawbox,int,startx,int,starty,int,sizex,int,sizey,int,alpha,int,red,int,green,int,blue,int,"
    "drawtype,int,drawalpha,int,drawred,int,drawgreen,int,drawblue",
    "nothing,kq_screen_drawbitmap,int,startx,int,starty,kq_tbitmap,ptr_tbitmap,int,drawtype,int,drawalpha,int,"
    "drawred,int,drawgreen,int,drawblue",
    "nothing,kq_screen_drawbitmapblock,int,startx,int,starty,int,blockstartx,int,blockstarty,int,blocksizex,int,"
    "blocksizey,kq_tbitmap,ptr_tbitmap,int,drawtype,int,drawalpha,int,drawred,int,drawgreen,int,drawblue",
    "nothing,kq_screen_drawbitmapzoom,int,startx,int,starty,int,sizex,int,sizey,int,blockstartx,int,blockstarty,int,"
    "blocksizex,int,blocksizey,kq_tbitmap,ptr_tbitmap,int,drawtype,int,drawalpha,int,drawred,int,drawgreen,int,"
    "drawblue",
    "nothing,kq_screen_drawbitmaprotozoom,int,startx,int,starty,int,sizex,int,sizey,int,blockstartx,int,blockstarty,"
    "int,blocksizex,int,blocksizey,int,angle,kq_tbitmap,ptr_tbitmap,int,drawtype,int,drawalpha,int,drawred,int,"
    "drawgreen,int,drawblue",
};
// Neither list has a terminator or a count passed beside it, so both must remain true arrays,
// whose type carries their length, and not become pointers.
constexpr kq_tbindheader kq_screen_header =
    kq_bind_header(kq_screen_type, "kq_screen", "kq_tscreen", kq_screen_declaration);

} // namespace

const kq_tbindheader *kq_screen_getheader()
{
    return &kq_screen_header;
}
