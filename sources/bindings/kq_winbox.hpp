/*
 * Gives the window toolkit a class-shaped interface in which a static method passes its arguments
 * on to a plain function and returns that function's result. The class holds no data, so windows,
 * menus, trees and documents travel as raw pointers from the method that creates them to those
 * that use and release them. The work done here lies mainly at the bitmap and field borders, where
 * objects are unwrapped with getbaseclass and records are wrapped again. Of the methods returning
 * a bitmap, three go through fresh and hand the caller a new object, while windowgetbitmap goes
 * through getparentclass.
 */
#ifndef KQ_WINBOX_HPP
#define KQ_WINBOX_HPP

// The window toolkit in the object interface: the toolkit has no record an
// object could hold, so every method is static and forwards to the plain
// operation of the same name. Only bitmaps cross as kq_bitmap objects (and
// the field editor's result as a kq_field object, once that dialog exists).

#include <new>

#include "kq_bitmap.hpp"
#include "kq_field.hpp"
#include "kq_mem.h"
#include "kq_texteditor.h"
#include "kq_texteditorview.h"
#include "kq_winbox.h"
#include "kq_winbox_bind.h"
#include "kq_winboxcolor.h"
#include "kq_wbeditor.h"
#include "kq_winboxdialog.h"
#include "kq_winboxfield.h"
#include "kq_winboxfileselect.h"
#include "kq_winboxmenu.h"
#include "kq_winboxprint.h"
#include "kq_winboxprogress.h"
#include "kq_winboxselect.h"
#include "kq_winboxwindow.h"

// An instance would carry no state, so methods are called on the class itself. Two parts of a
// program using these methods therefore work on the same toolkit, and what one of them installs or
// changes is there for the other.
class kq_winbox {
public:
    // Handed to the allocator in fresh, together with a line number, to say where a block was
    // requested.
    static constexpr const char *source = "kq_winbox_hpp";

    // Does not call install: making an object leaves the toolkit as it was.
    kq_winbox() {}
    // Does not call uninstall either, so the end of an object can't take the toolkit away from
    // other users. Code that calls install has to arrange the matching uninstall itself.
    ~kq_winbox() {}

    static int install() { return kq_winbox_install(); }
    static int uninstall() { return kq_winbox_uninstall(); }
    static int getcolor0() { return kq_winbox_getcolor0(); }
    static int getcolor1() { return kq_winbox_getcolor1(); }
    static int getcolor2() { return kq_winbox_getcolor2(); }
    static int getcolor3() { return kq_winbox_getcolor3(); }
    static int getcolor4() { return kq_winbox_getcolor4(); }
    // The bitmap must not be null, because getbaseclass is called on it without a test; only the
    // windowdrawbitmap methods skip a null one. The record inside the object is what goes to the
    // toolkit.
    static int insertfont(kq_bitmap *bitmap, int cellwidth, int cellheight, int type)
    {
        return kq_winbox_insertfont(bitmap->getbaseclass(), cellwidth, cellheight, type);
    }
    // Has the same need for a bitmap that is not null as insertfont. The font index stands before
    // the type, where insertfont has the type alone, and since both are ints the compiler won't
    // notice them swapped.
    static int replacefont(kq_bitmap *bitmap, int cellwidth, int cellheight, int index, int type)
    {
        return kq_winbox_replacefont(bitmap->getbaseclass(), cellwidth, cellheight, index, type);
    }
    static int freefont() { return kq_winbox_freefont(); }
    // Hands on the toolkit's own pointer; no copy is made here, and nothing here frees it.
    static char *getfontname(int index) { return kq_winbox_getfontname(index); }
    static int getnamedfont(const char *name) { return kq_winbox_getnamedfont(name); }
    static int getfontsizex(int index) { return kq_winbox_getfontsizex(index); }
    static int getfontsizey(int index) { return kq_winbox_getfontsizey(index); }
    static int getfonttype(int index) { return kq_winbox_getfonttype(index); }
    // Takes a single character code, while getfonttextsize below takes a whole string. Both put
    // the font index first.
    static int getfontcellsize(int index, int code) { return kq_winbox_getfontcellsize(index, code); }
    static int getfonttextsize(int index, const char *text) { return kq_winbox_getfonttextsize(index, text); }
    static int directconsol() { return kq_winbox_directconsol(); }
    static int showdirectconsol() { return kq_winbox_showdirectconsol(); }
    static int showconsol(int x, int y) { return kq_winbox_showconsol(x, y); }
    static int consol(int x, int y) { return kq_winbox_consol(x, y); }
    static int clearconsol() { return kq_winbox_clearconsol(); }
    // The line number comes first here and in getconsolline, unlike the print methods, which begin
    // with the text.
    static int setconsolline(int line, const char *text, int colour)
    {
        return kq_winbox_setconsolline(line, text, colour);
    }
    // The text comes back through buffer and the colour through an address. No buffer size is
    // passed, so the caller has to supply room for the longest line it may get.
    static int getconsolline(int line, char *buffer, int *colour)
    {
        return kq_winbox_getconsolline(line, buffer, colour);
    }
    static int getconsolnbline() { return kq_winbox_getconsolnbline(); }
    static int print(const char *text) { return kq_winbox_print(text); }
    static int printint(const char *text, int value) { return kq_winbox_printint(text, value); }
    static int printhex(const char *text, int value) { return kq_winbox_printhex(text, value); }
    static int printfloat(const char *text, float value) { return kq_winbox_printfloat(text, value); }
    static int printvoid(const char *text, const void *value) { return kq_winbox_printvoid(text, value); }
    static int printconsol(const char *text) { return kq_winbox_printconsol(text); }
    static int printcolorconsol(const char *text, int colour) { return kq_winbox_printcolorconsol(text, colour); }
    static int printdirectconsol(const char *text, int colour) { return kq_winbox_printdirectconsol(text, colour); }
    // Position comes before font and colour. All four are ints, so a call with font and x
    // exchanged still compiles.
    static int printfont(const char *text, int x, int y, int font, int colour)
    {
        return kq_winbox_printfont(text, x, y, font, colour);
    }
    // Starts with the same five arguments as printfont, followed by two further colours and then
    // the flags, so a printfont call can be turned into this one by adding to its end.
    static int printfontextended(const char *text, int x, int y, int font, int colour, int colour1, int colour2,
                                 int flags)
    {
        return kq_winbox_printfontextended(text, x, y, font, colour, colour1, colour2, flags);
    }
    static int printpasswordfont(const char *text, int x, int y, int font, int colour)
    {
        return kq_winbox_printpasswordfont(text, x, y, font, colour);
    }
    // The text is not const, as it is the buffer being edited, so a string literal can't be given.
    // Width comes straight after it, and the box colour stands before the font with the text
    // colour last: the order differs from printfont, where the font follows the position directly.
    static int inputfont(char *text, int width, int x, int y, int boxcolour, int font, int textcolour)
    {
        return kq_winbox_inputfont(text, width, x, y, boxcolour, font, textcolour);
    }
    // Takes exactly the arguments of inputfont, as does inputpasswordfont below. Nothing but the
    // name tells the three apart, so a change to one signature should be weighed for all of them.
    static int inputfontdynamic(char *text, int width, int x, int y, int boxcolour, int font, int textcolour)
    {
        return kq_winbox_inputfontdynamic(text, width, x, y, boxcolour, font, textcolour);
    }
    static int inputpasswordfont(char *text, int width, int x, int y, int boxcolour, int font, int textcolour)
    {
        return kq_winbox_inputpasswordfont(text, width, x, y, boxcolour, font, textcolour);
    }
    // The arguments of printfont with the window put in front.
    static int windowprint(kq_twbwindow *window, const char *text, int x, int y, int font, int colour)
    {
        return kq_winbox_windowprint(window, text, x, y, font, colour);
    }
    static int windowprintpassword(kq_twbwindow *window, const char *text, int x, int y, int font, int colour)
    {
        return kq_winbox_windowprintpassword(window, text, x, y, font, colour);
    }
    // The arguments of inputfont with the window put in front. The buffer is edited in place here
    // as well.
    static int windowinput(kq_twbwindow *window, char *text, int width, int x, int y, int boxcolour, int font,
                           int textcolour)
    {
        return kq_winbox_windowinput(window, text, width, x, y, boxcolour, font, textcolour);
    }
    static int windowinputpassword(kq_twbwindow *window, char *text, int width, int x, int y, int boxcolour, int font,
                                   int textcolour)
    {
        return kq_winbox_windowinputpassword(window, text, width, x, y, boxcolour, font, textcolour);
    }
    // The window returned is the handle for the other two progress methods: pass it to progress
    // for each update and to uninstallprogress at the end. Nothing is remembered in this class, so
    // a lost pointer can't be recovered from it.
    static kq_twbwindow *installprogress(int x, int y) { return kq_winbox_installprogress(x, y); }
    static int progress(kq_twbwindow *window, const char *text, int mode, int value)
    {
        return kq_winbox_progress(window, text, mode, value);
    }
    static void uninstallprogress(kq_twbwindow *window) { kq_winbox_uninstallprogress(window); }
    // Takes the bare bitmap record, unlike the drawing methods, so a caller holding a kq_bitmap
    // passes the result of its getbaseclass. The menu is likewise a raw pointer, of the type
    // createmenu returns. The window returned is the first argument of the other window methods
    // and goes to windowkill when done.
    static kq_twbwindow *windowcreate(const char *title, kq_tbitmap *bitmap, kq_twinboxmenu *menu, int flags, int x,
                                      int y)
    {
        return kq_winbox_windowcreate(title, bitmap, menu, flags, x, y);
    }
    static void windowkill(kq_twbwindow *window) { kq_winbox_windowkill(window); }
    static void windowrefresh(kq_twbwindow *window) { kq_winbox_windowrefresh(window); }
    static void windowsetpos(kq_twbwindow *window, int x, int y) { kq_winbox_windowsetpos(window, x, y); }
    static int windowgetposx(kq_twbwindow *window) { return kq_winbox_windowgetposx(window); }
    static int windowgetposy(kq_twbwindow *window) { return kq_winbox_windowgetposy(window); }
    static int windowgetsizex(kq_twbwindow *window) { return kq_winbox_windowgetsizex(window); }
    static int windowgetsizey(kq_twbwindow *window) { return kq_winbox_windowgetsizey(window); }
    static int windowgetheadsizex(kq_twbwindow *window) { return kq_winbox_windowgetheadsizex(window); }
    static int windowgetheadsizey(kq_twbwindow *window) { return kq_winbox_windowgetheadsizey(window); }
    static int windowgetuserposx(kq_twbwindow *window) { return kq_winbox_windowgetuserposx(window); }
    static int windowgetuserposy(kq_twbwindow *window) { return kq_winbox_windowgetuserposy(window); }
    // Goes through getparentclass and not through fresh, so the result must not be taken for a new
    // object that belongs to the caller, as the one from windowcreatebitmap does.
    static kq_bitmap *windowgetbitmap(kq_twbwindow *window)
    {
        return kq_bitmap::getparentclass(kq_winbox_windowgetbitmap(window));
    }
    // From here to windowgetsizeyressource an element of a window is found by its name, the same
    // kind of string that the windowcreate methods take as their second argument. The name is
    // therefore the only link between creating an element and asking about it later.
    static int windowtestressource(kq_twbwindow *window, const char *name)
    {
        return kq_winbox_windowtestressource(window, name);
    }
    static int windowgetposxressource(kq_twbwindow *window, const char *name)
    {
        return kq_winbox_windowgetposxressource(window, name);
    }
    static int windowgetposyressource(kq_twbwindow *window, const char *name)
    {
        return kq_winbox_windowgetposyressource(window, name);
    }
    // A second pair of position queries beside windowgetposxressource and windowgetposyressource.
    // They call different toolkit functions, so the two pairs must not be mixed within one
    // calculation.
    static int windowgetrealposxressource(kq_twbwindow *window, const char *name)
    {
        return kq_winbox_windowgetrealposxressource(window, name);
    }
    static int windowgetrealposyressource(kq_twbwindow *window, const char *name)
    {
        return kq_winbox_windowgetrealposyressource(window, name);
    }
    static int windowgetsizexressource(kq_twbwindow *window, const char *name)
    {
        return kq_winbox_windowgetsizexressource(window, name);
    }
    static int windowgetsizeyressource(kq_twbwindow *window, const char *name)
    {
        return kq_winbox_windowgetsizeyressource(window, name);
    }
    // Wrapped by fresh: the caller owns the object returned, and gets null when the toolkit gives
    // no record.
    static kq_bitmap *windowcreatebitmap(const char *title, int sizex, int sizey, kq_twinboxmenu *menu, int colora,
                                         int colorb, int colorc)
    {
        return fresh(kq_winbox_windowcreatebitmap(title, sizex, sizey, menu, colora, colorb, colorc));
    }
    // Sets the pattern of the windowcreate methods for elements: window, name, text, x and y
    // first, the shortcut last, and what is special to the kind of element in between. This one
    // has nothing in between.
    static int windowcreatetextressource(kq_twbwindow *window, const char *name, const char *text, int x, int y,
                                         int shortcut)
    {
        return kq_winbox_windowcreatetextressource(window, name, text, x, y, shortcut);
    }
    // The value is passed by address, so the element is tied to the caller's own variable and not
    // to a copy made here. Mask stands before comp; both are ints, so swapping them goes
    // unnoticed.
    static int windowcreatecheckboxressource(kq_twbwindow *window, const char *name, const char *text, int x, int y,
                                             int mask, int comp, int *value, int shortcut)
    {
        return kq_winbox_windowcreatecheckboxressource(window, name, text, x, y, mask, comp, value, shortcut);
    }
    // Same arguments as windowcreatecheckboxressource, so turning one kind into the other is a
    // change of name alone.
    static int windowcreateinvcheckboxressource(kq_twbwindow *window, const char *name, const char *text, int x, int y,
                                                int mask, int comp, int *value, int shortcut)
    {
        return kq_winbox_windowcreateinvcheckboxressource(window, name, text, x, y, mask, comp, value, shortcut);
    }
    // Takes the bare bitmap record between text and position, which breaks the usual run of text,
    // x, y. A kq_bitmap has to be unwrapped by the caller.
    static int windowcreatebuttonressource(kq_twbwindow *window, const char *name, const char *text, kq_tbitmap *bitmap,
                                           int x, int y, int sizex, int sizey, int shortcut)
    {
        return kq_winbox_windowcreatebuttonressource(window, name, text, bitmap, x, y, sizex, sizey, shortcut);
    }
    static int windowcreateinvisiblebuttonressource(kq_twbwindow *window, const char *name, const char *text,
                                                    kq_tbitmap *bitmap, int x, int y, int sizex, int sizey,
                                                    int shortcut)
    {
        return kq_winbox_windowcreateinvisiblebuttonressource(window, name, text, bitmap, x, y, sizex, sizey, shortcut);
    }
    // Length comes before the bounds, and min and max are plain values, so they are fixed when the
    // call is made. The edited number is given by address.
    static int windowcreateintinputressource(kq_twbwindow *window, const char *name, const char *text, int x, int y,
                                             int length, int min, int max, int *value, int shortcut)
    {
        return kq_winbox_windowcreateintinputressource(window, name, text, x, y, length, min, max, value, shortcut);
    }
    // Value is the text buffer itself. The length is the only size that travels with it, so it has
    // to fit the room the caller really has.
    static int windowcreatecharinputressource(kq_twbwindow *window, const char *name, const char *text, int x, int y,
                                              int length, char *value, int shortcut)
    {
        return kq_winbox_windowcreatecharinputressource(window, name, text, x, y, length, value, shortcut);
    }
    static int windowcreatelineressource(kq_twbwindow *window, const char *name, const char *text, int x, int y,
                                         int length, int shortcut)
    {
        return kq_winbox_windowcreatelineressource(window, name, text, x, y, length, shortcut);
    }
    // The four components are separate ints given by address in the order alpha, red, green, blue,
    // the same order selectcolor uses.
    static int windowcreatecolorressource(kq_twbwindow *window, const char *name, const char *text, int x, int y,
                                          int *alpha, int *red, int *green, int *blue, int shortcut)
    {
        return kq_winbox_windowcreatecolorressource(window, name, text, x, y, alpha, red, green, blue, shortcut);
    }
    // Size follows position here and in the black, white and group box methods as well as in
    // windowcreatesimplebuttonressource. All five share one signature and differ only in the
    // toolkit function called.
    static int windowcreateboxressource(kq_twbwindow *window, const char *name, const char *text, int x, int y,
                                        int sizex, int sizey, int shortcut)
    {
        return kq_winbox_windowcreateboxressource(window, name, text, x, y, sizex, sizey, shortcut);
    }
    static int windowcreateblackboxressource(kq_twbwindow *window, const char *name, const char *text, int x, int y,
                                             int sizex, int sizey, int shortcut)
    {
        return kq_winbox_windowcreateblackboxressource(window, name, text, x, y, sizex, sizey, shortcut);
    }
    static int windowcreatewhiteboxressource(kq_twbwindow *window, const char *name, const char *text, int x, int y,
                                             int sizex, int sizey, int shortcut)
    {
        return kq_winbox_windowcreatewhiteboxressource(window, name, text, x, y, sizex, sizey, shortcut);
    }
    static int windowcreategroupboxressource(kq_twbwindow *window, const char *name, const char *text, int x, int y,
                                             int sizex, int sizey, int shortcut)
    {
        return kq_winbox_windowcreategroupboxressource(window, name, text, x, y, sizex, sizey, shortcut);
    }
    // Unlike the int input and the slider, the bounds go over as addresses, along with the value
    // and the inertia. Four int pointers stand close together with comp between them, so the order
    // ptrmin, ptrmax, comp, value, inertia needs care.
    static int windowcreatehscrollerressource(kq_twbwindow *window, const char *name, const char *text, int x, int y,
                                              int length, int *ptrmin, int *ptrmax, int comp, int *value, int *inertia,
                                              int shortcut)
    {
        return kq_winbox_windowcreatehscrollerressource(window, name, text, x, y, length, ptrmin, ptrmax, comp, value,
                                                        inertia, shortcut);
    }
    // Argument for argument the same as the horizontal scroller; only the function called differs.
    static int windowcreatevscrollerressource(kq_twbwindow *window, const char *name, const char *text, int x, int y,
                                              int length, int *ptrmin, int *ptrmax, int comp, int *value, int *inertia,
                                              int shortcut)
    {
        return kq_winbox_windowcreatevscrollerressource(window, name, text, x, y, length, ptrmin, ptrmax, comp, value,
                                                        inertia, shortcut);
    }
    static int windowcreatesimplebuttonressource(kq_twbwindow *window, const char *name, const char *text, int x, int y,
                                                 int sizex, int sizey, int shortcut)
    {
        return kq_winbox_windowcreatesimplebuttonressource(window, name, text, x, y, sizex, sizey, shortcut);
    }
    // Same arguments as windowcreatecharinputressource, with the same need for a length that fits
    // the buffer.
    static int windowcreatecharpasswordinputressource(kq_twbwindow *window, const char *name, const char *text, int x,
                                                      int y, int length, char *value, int shortcut)
    {
        return kq_winbox_windowcreatecharpasswordinputressource(window, name, text, x, y, length, value, shortcut);
    }
    // Follows the checkbox pattern of mask, comp and the address of the value, as does the inverse
    // toggle button below.
    static int windowcreatetogglebuttonressource(kq_twbwindow *window, const char *name, const char *text, int x, int y,
                                                 int mask, int comp, int *value, int shortcut)
    {
        return kq_winbox_windowcreatetogglebuttonressource(window, name, text, x, y, mask, comp, value, shortcut);
    }
    static int windowcreateinvtogglebuttonressource(kq_twbwindow *window, const char *name, const char *text, int x,
                                                    int y, int mask, int comp, int *value, int shortcut)
    {
        return kq_winbox_windowcreateinvtogglebuttonressource(window, name, text, x, y, mask, comp, value, shortcut);
    }
    // Bounds are plain values and there is no length argument, unlike the scrollers. The spinner
    // below takes the same arguments.
    static int windowcreatesliderressource(kq_twbwindow *window, const char *name, const char *text, int x, int y,
                                           int min, int max, int *value, int shortcut)
    {
        return kq_winbox_windowcreatesliderressource(window, name, text, x, y, min, max, value, shortcut);
    }
    static int windowcreatespinnerressource(kq_twbwindow *window, const char *name, const char *text, int x, int y,
                                            int min, int max, int *value, int shortcut)
    {
        return kq_winbox_windowcreatespinnerressource(window, name, text, x, y, min, max, value, shortcut);
    }
    // Value is a text buffer, but no length goes with it, unlike windowcreatecharinputressource.
    // The caller alone answers for its size.
    static int windowcreatedroplistressource(kq_twbwindow *window, const char *name, const char *text, int x, int y,
                                             char *value, int shortcut)
    {
        return kq_winbox_windowcreatedroplistressource(window, name, text, x, y, value, shortcut);
    }
    static int windowcreatecustombuttonressource(kq_twbwindow *window, const char *name, const char *text, int x, int y,
                                                 int index, int shortcut)
    {
        return kq_winbox_windowcreatecustombuttonressource(window, name, text, x, y, index, shortcut);
    }
    static void windowdisplay(kq_twbwindow *window) { kq_winbox_windowdisplay(window); }
    // The coordinates go over by address and so can be changed by the call, apart from the int
    // returned. windowtestdynamic takes the same arguments.
    static int windowtest(kq_twbwindow *window, int *x, int *y) { return kq_winbox_windowtest(window, x, y); }
    static int windowtestdynamic(kq_twbwindow *window, int *x, int *y)
    {
        return kq_winbox_windowtestdynamic(window, x, y);
    }
    // End points are floats here, while the box, square and pixel methods take ints. Two groups of
    // four colour values stand around the mode: a, r, g, b before it and ma, mr, mg, mb after it.
    // The other three methods end in the same nine arguments.
    static void windowdrawline(kq_twbwindow *window, float x1, float y1, float x2, float y2, int a, int r, int g, int b,
                               int mode, int ma, int mr, int mg, int mb)
    {
        kq_winbox_windowdrawline(window, x1, y1, x2, y2, a, r, g, b, mode, ma, mr, mg, mb);
    }
    static void windowdrawbox(kq_twbwindow *window, int x, int y, int sizex, int sizey, int a, int r, int g, int b,
                              int mode, int ma, int mr, int mg, int mb)
    {
        kq_winbox_windowdrawbox(window, x, y, sizex, sizey, a, r, g, b, mode, ma, mr, mg, mb);
    }
    static void windowdrawsquare(kq_twbwindow *window, int x, int y, int sizex, int sizey, int a, int r, int g, int b,
                                 int mode, int ma, int mr, int mg, int mb)
    {
        kq_winbox_windowdrawsquare(window, x, y, sizex, sizey, a, r, g, b, mode, ma, mr, mg, mb);
    }
    static void windowdrawpixel(kq_twbwindow *window, int x, int y, int a, int r, int g, int b, int mode, int ma,
                                int mr, int mg, int mb)
    {
        kq_winbox_windowdrawpixel(window, x, y, a, r, g, b, mode, ma, mr, mg, mb);
    }
    // Returns no alpha: three addresses for red, green and blue, against the four values
    // windowdrawpixel takes.
    static void windowgetpixel(kq_twbwindow *window, int x, int y, int *red, int *green, int *blue)
    {
        kq_winbox_windowgetpixel(window, x, y, red, green, blue);
    }
    static void windowdrawbitmap(kq_twbwindow *window, int x, int y, kq_bitmap *bitmap, int mode, int a, int r, int g,
                                 int b)
    {
        // A null bitmap makes the call do nothing, since getbaseclass could not be called on it.
        // As the method returns nothing, the caller can't tell a skipped draw from a finished one.
        // The three bitmap methods below do the same.
        if (bitmap != nullptr)
            kq_winbox_windowdrawbitmap(window, x, y, bitmap->getbaseclass(), mode, a, r, g, b);
    }
    // One size serves both source and target, and the source position comes before it. A 32 by 32
    // piece from the source corner to 10, 20 is therefore 10, 20, 0, 0, 32, 32.
    static void windowdrawbitmapblock(kq_twbwindow *window, int x, int y, int srcx, int srcy, int sizex, int sizey,
                                      kq_bitmap *bitmap, int mode, int a, int r, int g, int b)
    {
        if (bitmap != nullptr)
            kq_winbox_windowdrawbitmapblock(window, x, y, srcx, srcy, sizex, sizey, bitmap->getbaseclass(), mode, a, r,
                                            g, b);
    }
    // The target size comes before the source position here, the reverse of windowdrawbitmapblock.
    // The same 32 by 32 piece drawn at 64 by 64 is 10, 20, 64, 64, 0, 0, 32, 32.
    static void windowdrawbitmapzoom(kq_twbwindow *window, int x, int y, int sizex, int sizey, int srcx, int srcy,
                                     int srcw, int srch, kq_bitmap *bitmap, int mode, int a, int r, int g, int b)
    {
        if (bitmap != nullptr)
            kq_winbox_windowdrawbitmapzoom(window, x, y, sizex, sizey, srcx, srcy, srcw, srch, bitmap->getbaseclass(),
                                           mode, a, r, g, b);
    }
    // Has the arguments of the zoom method with the angle set in just before the bitmap.
    static void windowdrawbitmaprotozoom(kq_twbwindow *window, int x, int y, int sizex, int sizey, int srcx, int srcy,
                                         int srcw, int srch, int angle, kq_bitmap *bitmap, int mode, int a, int r,
                                         int g, int b)
    {
        if (bitmap != nullptr)
            kq_winbox_windowdrawbitmaprotozoom(window, x, y, sizex, sizey, srcx, srcy, srcw, srch, angle,
                                               bitmap->getbaseclass(), mode, a, r, g, b);
    }
    // A new object for each call that yields a record, owned by the caller; null when there is
    // none.
    static kq_bitmap *createicon(int index) { return fresh(kq_winbox_createicon(index)); }
    // The returned pointer identifies the menu in the calls below. Fill it with addmenu, use it,
    // then give it to freemenu; after that neither it nor a window created with it may rely on the
    // pointer.
    static kq_twinboxmenu *createmenu() { return kq_winbox_createmenu(); }
    static void freemenu(kq_twinboxmenu *set) { kq_winbox_freemenu(set); }
    static void addmenu(kq_twinboxmenu *set, const char *name, const char *item) { kq_winbox_addmenu(set, name, item); }
    static int getmenu(kq_twinboxmenu *set, const char *name, const char *item)
    {
        return kq_winbox_getmenu(set, name, item);
    }
    static void drawmenu(kq_twinboxmenu *set) { kq_winbox_drawmenu(set); }
    static int menu(kq_twinboxmenu *set) { return kq_winbox_menu(set); }
    static int menudynamic(kq_twinboxmenu *set) { return kq_winbox_menudynamic(set); }
    static int rollmenu(kq_twinboxmenu *set, int code, int x, int y) { return kq_winbox_rollmenu(set, code, x, y); }
    // Works on two menus at once, each followed by its own code, the parent's pair first.
    static int rollchildmenu(kq_twinboxmenu *parent, int parentcode, kq_twinboxmenu *child, int childcode)
    {
        return kq_winbox_rollchildmenu(parent, parentcode, child, childcode);
    }
    // None of the select methods takes a list handle, so entries collect in a list kept by the
    // toolkit and shared by whoever calls. Leftover entries from earlier use would stay in it,
    // hence freeselect as the counterpart of this method.
    static int addselect(int id, const char *text, int colour) { return kq_winbox_addselect(id, text, colour); }
    static int getnbselect() { return kq_winbox_getnbselect(); }
    // Only n is an input; id, text and colour are filled through pointers, and no size is given
    // for the text.
    static int getselect(int n, int *id, char *text, int *colour) { return kq_winbox_getselect(n, id, text, colour); }
    static int select(const char *title, int *id, char *text, int x, int y, int flags)
    {
        return kq_winbox_select(title, id, text, x, y, flags);
    }
    static int listselect(int *id, char *text, int x, int y, int flags)
    {
        return kq_winbox_listselect(id, text, x, y, flags);
    }
    static int freeselect() { return kq_winbox_freeselect(); }
    static int screenselect(int x, int y) { return kq_winbox_screenselect(x, y); }
    // Unlike the plain select list, a tree has its own handle, so several can exist side by side.
    // Each one obtained here goes back through closetreeselect.
    static kq_twinboxtreeselect *createtreeselect() { return kq_winbox_createtreeselect(); }
    static int closetreeselect(kq_twinboxtreeselect *tree) { return kq_winbox_closetreeselect(tree); }
    // The index given here is not the same thing as the i of the methods below: gettreeselectindex
    // takes an i and returns an index, so one can't stand in for the other.
    static int addtreeselect(kq_twinboxtreeselect *tree, int index, const char *text, int parent)
    {
        return kq_winbox_addtreeselect(tree, index, text, parent);
    }
    static int getnbtreeselect(kq_twinboxtreeselect *tree) { return kq_winbox_getnbtreeselect(tree); }
    static int gettreeselectindex(kq_twinboxtreeselect *tree, int i) { return kq_winbox_gettreeselectindex(tree, i); }
    static char *gettreeselecttext(kq_twinboxtreeselect *tree, int i) { return kq_winbox_gettreeselecttext(tree, i); }
    static int gettreeselectlevel(kq_twinboxtreeselect *tree, int i) { return kq_winbox_gettreeselectlevel(tree, i); }
    static int gettreeselectstate(kq_twinboxtreeselect *tree, int i) { return kq_winbox_gettreeselectstate(tree, i); }
    static int settreeselectstate(kq_twinboxtreeselect *tree, int i, int open)
    {
        return kq_winbox_settreeselectstate(tree, i, open);
    }
    static int gettreeselectcolor(kq_twinboxtreeselect *tree, int i) { return kq_winbox_gettreeselectcolor(tree, i); }
    static int settreeselectcolor(kq_twinboxtreeselect *tree, int i, int colour)
    {
        return kq_winbox_settreeselectcolor(tree, i, colour);
    }
    static int gettreeselectid(kq_twinboxtreeselect *tree, int i) { return kq_winbox_gettreeselectid(tree, i); }
    static int settreeselectid(kq_twinboxtreeselect *tree, int i, int id)
    {
        return kq_winbox_settreeselectid(tree, i, id);
    }
    static int treeselect(kq_twinboxtreeselect *tree, const char *title, int *index, char *text, int x, int y)
    {
        return kq_winbox_treeselect(tree, title, index, text, x, y);
    }
    // The table, column and first row are passed along with the tree on every call, as nothing is
    // kept here between calls. windowdisplaytree takes the same arguments, so both should be given
    // the same column and row to work on the same view.
    static int windowmanagetree(kq_twbwindow *window, const char *name, kq_twinboxtreeselect *tree,
                                kq_tstringarray *table, int column, int firstrow)
    {
        return kq_winbox_windowmanagetree(window, name, tree, table, column, firstrow);
    }
    static int windowdisplaytree(kq_twbwindow *window, const char *name, kq_twinboxtreeselect *tree,
                                 kq_tstringarray *table, int column, int firstrow)
    {
        return kq_winbox_windowdisplaytree(window, name, tree, table, column, firstrow);
    }
    // The text-list form of windowmanagetree, without the tree argument. It is paired with
    // windowdisplaytextlist in the same way.
    static int windowmanagetextlist(kq_twbwindow *window, const char *name, kq_tstringarray *table, int column,
                                    int firstrow)
    {
        return kq_winbox_windowmanagetextlist(window, name, table, column, firstrow);
    }
    static int windowdisplaytextlist(kq_twbwindow *window, const char *name, kq_tstringarray *table, int column,
                                     int firstrow)
    {
        return kq_winbox_windowdisplaytextlist(window, name, table, column, firstrow);
    }
    static int request(const char *text, int x, int y) { return kq_winbox_request(text, x, y); }
    static int system() { return kq_winbox_system(); }
    // The components go over by address, so the caller's four variables both give and receive the
    // colour.
    static int selectcolor(int *alpha, int *red, int *green, int *blue)
    {
        return kq_winbox_selectcolor(alpha, red, green, blue);
    }
    // The value goes over by address and the bounds by value. floatmodify has the same shape for
    // floats, while idmodify takes no bounds at all.
    static int modify(const char *title, int *value, int min, int max, int x, int y)
    {
        return kq_winbox_modify(title, value, min, max, x, y);
    }
    static int floatmodify(const char *title, float *value, float min, float max, int x, int y)
    {
        return kq_winbox_floatmodify(title, value, min, max, x, y);
    }
    // Edits the caller's buffer directly, with no size given, as does passwordmodify below.
    static int stringmodify(const char *title, char *text, int x, int y)
    {
        return kq_winbox_stringmodify(title, text, x, y);
    }
    static int idmodify(const char *title, int *flags, int x, int y) { return kq_winbox_idmodify(title, flags, x, y); }
    static int passwordmodify(const char *title, char *text, int x, int y)
    {
        return kq_winbox_passwordmodify(title, text, x, y);
    }
    // Takes any address without checking it here; the caller has to make sure that it points to
    // memory that may be read and changed.
    static int memoryedit(void *address) { return kq_winbox_memoryedit(address); }
    // The edited record's object: its own, else a new one.
    static kq_field *field(kq_field *field, const char *title, kq_twinboxtreeselect *tree, int x, int y)
    {
        // A null field is allowed and reaches the dialog as a null record, where insertfont and
        // its like would need a real object. The dialog returns a record and not an object, so the
        // result has to be mapped back with getparentclass.
        return kq_field::getparentclass(
            kq_winbox_field(field != nullptr ? field->getbaseclass() : nullptr, title, tree, x, y));
    }
    static void windoweditor() { kq_winbox_windoweditor(); }
    // Every argument is an address, so the rectangle and the mode can change during the call.
    // squareeditordisplay takes the rectangle by value, so it has to be given the values as they
    // stand after this call.
    static void squareeditormanage(int *x, int *y, int *sizex, int *sizey, int *mode)
    {
        kq_winbox_squareeditormanage(x, y, sizex, sizey, mode);
    }
    static void squareeditordisplay(int x, int y, int sizex, int sizey, int colour)
    {
        kq_winbox_squareeditordisplay(x, y, sizex, sizey, colour);
    }
    // There is no return value, so whatever the dialog has to tell comes back in path alone. No
    // size goes with that buffer.
    static void fileselect(const char *title, const char *extensions, char *path, int x, int y)
    {
        kq_winbox_fileselect(title, extensions, path, x, y);
    }
    // Documents are counted: texteditoraddref and texteditorgetref work on the count, and
    // texteditorfree is the call that gives a reference back.
    static kq_twbtexteditor *texteditornew() { return kq_winbox_texteditornew(); }
    static int texteditorfree(kq_twbtexteditor *doc) { return kq_winbox_texteditorfree(doc); }
    static int texteditoraddref(kq_twbtexteditor *doc) { return kq_winbox_texteditoraddref(doc); }
    static int texteditorgetref(kq_twbtexteditor *doc) { return kq_winbox_texteditorgetref(doc); }
    static kq_twbtexteditor *texteditorcopy(kq_twbtexteditor *doc) { return kq_winbox_texteditorcopy(doc); }
    static kq_twbtexteditor *texteditorcreatefrombuffer(const char *text, int length)
    {
        return kq_winbox_texteditorcreatefrombuffer(text, length);
    }
    // Both the buffer pointer and its size come back through addresses, which is why buffer is a
    // pointer to a pointer.
    static void texteditorconverttobuffer(kq_twbtexteditor *doc, char **buffer, int *size)
    {
        kq_winbox_texteditorconverttobuffer(doc, buffer, size);
    }
    static kq_twbtexteditor *texteditorload(const char *path) { return kq_winbox_texteditorload(path); }
    // The end comes before the start. Both are ints, so a call written in the more usual order
    // compiles without a warning.
    static kq_twbtexteditor *texteditorloadchunck(int handle, int end, int start)
    {
        return kq_winbox_texteditorloadchunck(handle, end, start);
    }
    static int texteditorsave(kq_twbtexteditor *doc, const char *path) { return kq_winbox_texteditorsave(doc, path); }
    static int texteditorsavechunck(kq_twbtexteditor *doc, int handle)
    {
        return kq_winbox_texteditorsavechunck(doc, handle);
    }
    static kq_twbtexteditor *texteditorloadtxt(const char *path) { return kq_winbox_texteditorloadtxt(path); }
    // Returns nothing, so a failed write can't be seen from the call, whereas texteditorsave hands
    // back an int.
    static void texteditorsavetxt(kq_twbtexteditor *doc, const char *path) { kq_winbox_texteditorsavetxt(doc, path); }
    static void texteditorcrunch(kq_twbtexteditor *doc, int level) { kq_winbox_texteditorcrunch(doc, level); }
    static void texteditorencrypt(kq_twbtexteditor *doc, const char *password)
    {
        kq_winbox_texteditorencrypt(doc, password);
    }
    // Nothing is returned, so the caller gets no answer here about whether the password was the
    // right one.
    static void texteditordecrypt(kq_twbtexteditor *doc, const char *password)
    {
        kq_winbox_texteditordecrypt(doc, password);
    }
    static int texteditorcmp(kq_twbtexteditor *doc, kq_twbtexteditor *other)
    {
        return kq_winbox_texteditorcmp(doc, other);
    }
    static int texteditorcmpcase(kq_twbtexteditor *doc, kq_twbtexteditor *other)
    {
        return kq_winbox_texteditorcmpcase(doc, other);
    }
    static int texteditorgetcrc(kq_twbtexteditor *doc) { return kq_winbox_texteditorgetcrc(doc); }
    static char *texteditorgetname(kq_twbtexteditor *doc) { return kq_winbox_texteditorgetname(doc); }
    static void texteditorsetname(kq_twbtexteditor *doc, const char *name) { kq_winbox_texteditorsetname(doc, name); }
    static int texteditorgetnbline(kq_twbtexteditor *doc) { return kq_winbox_texteditorgetnbline(doc); }
    // Text, colour and bitmap come back through addresses, with the index last. The bitmap is an
    // int here and not an object. texteditorsetline takes the same things by value in the same
    // order.
    static int texteditorgetline(kq_twbtexteditor *doc, char **text, int *color, int *bitmap, int index)
    {
        return kq_winbox_texteditorgetline(doc, text, color, bitmap, index);
    }
    static void texteditorsetline(kq_twbtexteditor *doc, const char *text, int color, int bitmap, int index)
    {
        kq_winbox_texteditorsetline(doc, text, color, bitmap, index);
    }
    // Has the signature of texteditorsetline, so using one for the other compiles but calls a
    // different operation on the line.
    static void texteditorinsertline(kq_twbtexteditor *doc, const char *text, int color, int bitmap, int index)
    {
        kq_winbox_texteditorinsertline(doc, text, color, bitmap, index);
    }
    static void texteditordeleteline(kq_twbtexteditor *doc, int index) { kq_winbox_texteditordeleteline(doc, index); }
    static void texteditordeleteallline(kq_twbtexteditor *doc) { kq_winbox_texteditordeleteallline(doc); }
    static void texteditorinsertblock(kq_twbtexteditor *doc, int index, int count)
    {
        kq_winbox_texteditorinsertblock(doc, index, count);
    }
    static void texteditordeleteblock(kq_twbtexteditor *doc, int first, int count)
    {
        kq_winbox_texteditordeleteblock(doc, first, count);
    }
    static int texteditorgetnbbitmap(kq_twbtexteditor *doc) { return kq_winbox_texteditorgetnbbitmap(doc); }
    // Needs a bitmap that is not null, as the object is unwrapped without a test.
    static int texteditorinsertbitmap(kq_twbtexteditor *doc, kq_bitmap *bitmap)
    {
        return kq_winbox_texteditorinsertbitmap(doc, bitmap->getbaseclass());
    }
    static void texteditordeletebitmap(kq_twbtexteditor *doc, int index)
    {
        kq_winbox_texteditordeletebitmap(doc, index);
    }
    // Asking twice for the same index gives two separate objects, each owned by the caller, since
    // fresh never looks for an existing one.
    static kq_bitmap *texteditorgetptrbitmap(kq_twbtexteditor *doc, int index)
    {
        return fresh(kq_winbox_texteditorgetptrbitmap(doc, index));
    }
    // The document goes over as the address of the caller's pointer, so the pointer may hold
    // another document afterwards. Copies of it taken before the call should not be relied on.
    static int texteditor(const char *title, kq_twbtexteditor **doc, int x, int y, int columns, int rows, int flags,
                          int windowflags)
    {
        return kq_winbox_texteditor(title, doc, x, y, columns, rows, flags, windowflags);
    }
    // Splits the editor into steps the caller runs itself: create first, then manage and display
    // as often as needed, then texteditorrelease. Create and manage take the address of the
    // document pointer, while display and release take the pointer, so they should be given its
    // latest value.
    static void texteditorcreate(const char *title, kq_twbtexteditor **doc, int x, int y, int columns, int rows,
                                 int flags, int windowflags)
    {
        kq_winbox_texteditorcreate(title, doc, x, y, columns, rows, flags, windowflags);
    }
    static void texteditorrelease(kq_twbtexteditor *doc) { kq_winbox_texteditorrelease(doc); }
    static int texteditormanage(kq_twbtexteditor **doc) { return kq_winbox_texteditormanage(doc); }
    static void texteditordisplay(kq_twbtexteditor *doc) { kq_winbox_texteditordisplay(doc); }
    // The result is of the tree type that the treeselect methods take, so it can be passed on to
    // them.
    static kq_twinboxtreeselect *texteditorcreatetreeselect(kq_twbtexteditor *doc)
    {
        return kq_winbox_texteditorcreatetreeselect(doc);
    }
    static void windowdisplaytexteditor(kq_twbwindow *window, const char *name, kq_twbtexteditor *doc)
    {
        kq_winbox_windowdisplaytexteditor(window, name, doc);
    }
    // No document is named, so the position is a setting of the toolkit and not of one document.
    // The column comes before the line, here and in the getter.
    static void texteditorsetstartupcursor(int column, int line) { kq_winbox_texteditorsetstartupcursor(column, line); }
    static void texteditorgetstartupcursor(int *column, int *line)
    {
        kq_winbox_texteditorgetstartupcursor(column, line);
    }
    static int getsyntaxcolorfont(const char *text, int count) { return kq_winbox_getsyntaxcolorfont(text, count); }
    // Not the same as install above: the two forward to separate toolkit functions.
    static int ginstall() { return kq_winbox_ginstall(); }

private:
    // A new object around the record even when it has one: the caller owns
    // it. Null for null.
    static kq_bitmap *fresh(kq_tbitmap *record)
    {
        // Tested before anything is allocated, so a toolkit call that yields no record reaches the
        // caller as null and not as an object around nothing.
        if (record == nullptr)
            return nullptr;
        // Raw memory from the program's own allocator, labelled with the class's source name.
        // __LINE__ is the line of this statement, so blocks made for windowcreatebitmap,
        // createicon and texteditorgetptrbitmap all carry the same line. The cast is there because
        // sizeof gives an unsigned size.
        void *memory = kq_mem_clearallocdebug(static_cast<int>(sizeof(kq_bitmap)), source, __LINE__);
        // Runs the constructor in the memory obtained above, which is why <new> is included. The
        // memory did not come from an ordinary new expression, and that matters to whoever
        // releases the object.
        return new (memory) kq_bitmap(record);
    }
};

#endif
