/*
 * Publishes the window toolkit to the script language as data: one table pairs each script name
 * with a C++ function and its argument rules, and a second list spells out the same functions as
 * text for the script header. Control enters through the three functions at the end.
 * kq_winbox_ginstall hands the table, with a data block that may or may not be linked in, to
 * kq_bind_import, and the two getters give out the table and the header as they stand. The tables
 * are constant and no state is kept between calls, so those three functions need no order among
 * themselves. A new operation needs an entry in both lists.
 */
#include "kq_winbox_bind.h"

#include <cstdint>

#include "kq_bindrow.h"
#include "kq_texteditor.h"
#include "kq_texteditorview.h"
#include "kq_winbox.h"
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

namespace {

// The name is a named array and not a literal written inside the row template, because it is
// passed on as a template argument and C++ does not accept a string literal there; an array with
// static storage is accepted. Every row made by kq_gwinbox carries this same text, and the line
// number beside it is what tells one row from another in a report. The text is written by hand and
// has no file extension, so it does not follow by itself when the source file is moved or renamed.
constexpr char kq_winbox_sourcename[] = "sources/bindings/kq_winbox_bind";

// One row: bit i of checked refuses a null argument i (reported with the
// row's line, the call then gives 0 or null), bit i of out writes argument
// i back after the call. Pointers other than texts reach the operation as
// the script passed them, so bound controls and edited strings work on the
// script's own variables.
template <auto F, unsigned checked = 0, unsigned out = 0, int line = 0> constexpr kq_tzovbinding kq_gwinbox(const char *name)
{
    // Masks count arguments from 0 in the order of the declaration list. For example 0x5 is bits 0
    // and 2, so kq_winbox_rollchildmenu refuses a null parent or child but lets the codes between
    // them be 0. For kq_winbox_windowgetpixel 0x1 checks the window, and 0x38 is bits 3, 4 and 5,
    // so red, green and blue are written back while x and y are not. Inserting an argument before
    // a marked one shifts its bit. Each checked row passes __LINE__ itself, since written here it
    // would give this template's line for every row; rows without a check leave it at 0.
    return kq_bind_row<kq_winbox_sourcename, F, checked, out, 0, line>(name);
}

// The document is made from the script's buffer as it lies, not from a
// 512-byte copy: its length may run past a text's cell.
kq_twbtexteditor *kq_gwinbox_texteditorcreatefrombuffer(const void *buffer, int length)
{
    // Only the pointer's type changes here: no byte is copied and the length is not compared with
    // anything. The parameter is const void * because a const char * would count as a text in the
    // row, and texts are what get the fixed-size copy. With a script buffer of 2000 bytes, the
    // toolkit therefore receives the script's own address and 2000, not the first 512 bytes. The
    // row for this function has no null check, so a null buffer or a zero or negative length goes
    // on to the toolkit unchanged, and the toolkit's result, null included, goes back the same
    // way.
    return kq_winbox_texteditorcreatefrombuffer(static_cast<const char *>(buffer), length);
}

// The first table row is built by kq_zov_bindwords, which is given its signature in words instead
// of going through the kq_gwinbox template. The list holds the return type alone because
// kq_winbox_ginstall takes no arguments. It has to agree with the first declaration below,
// "int,kq_winbox_ginstall,nothing", where the empty argument list is written out as a word, while
// here it is simply left out.
constexpr const char *kq_winbox_ginstallwords[] = {"int"};

// The script header as the toolkit's documentation writes it.
constexpr const char *kq_winbox_type[] = {"kq_tbitmap",   "kq_tstringarray",  "kq_twinboxmenu", "kq_twinboxtreeselect",
                                          "kq_twbwindow", "kq_twbtexteditor", "kq_tfield"};
// Each entry reads return type, name, then type and name pairs, or "nothing" when there are no
// arguments. So "int,kq_winbox_modify,string,title,rint,value,..." returns an int and has value as
// argument 1. The types rint and rvoid stand exactly where the row's out mask has a bit, here 0x2,
// so a change to one needs the same change to the other. Long entries are split into adjacent
// literals, which the language joins: a comma between the halves would make two entries, and a
// comma lost between two entries would make one. Every kq_ type used here also appears in the type
// list above.
constexpr const char *kq_winbox_declaration[] = {
    "int,kq_winbox_ginstall,nothing",
    "int,kq_winbox_install,nothing",
    "int,kq_winbox_uninstall,nothing",
    "int,kq_winbox_getcolor0,nothing",
    "int,kq_winbox_getcolor1,nothing",
    "int,kq_winbox_getcolor2,nothing",
    "int,kq_winbox_getcolor3,nothing",
    "int,kq_winbox_getcolor4,nothing",
    "int,kq_winbox_insertfont,kq_tbitmap,bitmap,int,cellwidth,int,cellheight,int,type",
    "int,kq_winbox_freefont,nothing",
    "int,kq_winbox_getnamedfont,string,name",
    "int,kq_winbox_replacefont,kq_tbitmap,bitmap,int,cellwidth,int,cellheight,int,index,int,type",
    "string,kq_winbox_getfontname,int,index",
    "int,kq_winbox_getfontsizex,int,index",
    "int,kq_winbox_getfontsizey,int,index",
    "int,kq_winbox_getfonttype,int,index",
    "int,kq_winbox_getfontcellsize,int,index,int,code",
    "int,kq_winbox_getfonttextsize,int,index,string,text",
    "int,kq_winbox_getsyntaxcolorfont,string,text,int,count",
    "int,kq_winbox_printfont,string,text,int,x,int,y,int,font,int,colour",
    "int,kq_winbox_printfontextended,string,text,int,x,int,y,int,font,int,colour,int,colour1,int,colour2,int,flags",
    "int,kq_winbox_inputfont,string,text,int,width,int,x,int,y,int,boxcolour,int,font,int,textcolour",
    "int,kq_winbox_inputfontdynamic,string,text,int,width,int,x,int,y,int,boxcolour,int,font,int,textcolour",
    "int,kq_winbox_printpasswordfont,string,text,int,x,int,y,int,font,int,colour",
    "int,kq_winbox_inputpasswordfont,string,text,int,width,int,x,int,y,int,boxcolour,int,font,int,textcolour",
    "kq_tbitmap,kq_winbox_createicon,int,index",
    "kq_twinboxmenu,kq_winbox_createmenu,nothing",
    "int,kq_winbox_freemenu,kq_twinboxmenu,set",
    "int,kq_winbox_addmenu,kq_twinboxmenu,set,string,name,string,item",
    "int,kq_winbox_getmenu,kq_twinboxmenu,set,string,name,string,item",
    "int,kq_winbox_drawmenu,kq_twinboxmenu,set",
    "int,kq_winbox_rollchildmenu,kq_twinboxmenu,parent,int,parentcode,kq_twinboxmenu,child,int,childcode",
    "int,kq_winbox_rollmenu,kq_twinboxmenu,set,int,code,int,x,int,y",
    "int,kq_winbox_menu,kq_twinboxmenu,set",
    "int,kq_winbox_menudynamic,kq_twinboxmenu,set",
    "int,kq_winbox_fileselect,string,title,string,extensions,string,path,int,x,int,y",
    "int,kq_winbox_system,nothing",
    "int,kq_winbox_request,string,text,int,x,int,y",
    "kq_twbwindow,kq_winbox_installprogress,int,x,int,y",
    "int,kq_winbox_progress,kq_twbwindow,window,string,text,int,mode,int,value",
    "int,kq_winbox_uninstallprogress,kq_twbwindow,window",
    "int,kq_winbox_screenselect,int,x,int,y",
    "int,kq_winbox_printconsol,string,text",
    "int,kq_winbox_printcolorconsol,string,text,int,colour",
    "int,kq_winbox_printdirectconsol,string,text,int,colour",
    "int,kq_winbox_print,string,text",
    "int,kq_winbox_printint,string,text,int,value",
    "int,kq_winbox_printhex,string,text,int,value",
    "int,kq_winbox_printfloat,string,text,float,value",
    "int,kq_winbox_printvoid,string,text,void,value",
    "int,kq_winbox_getconsolnbline,nothing",
    "int,kq_winbox_getconsolline,int,line,string,buffer,void,colour",
    "int,kq_winbox_setconsolline,int,line,string,text,int,colour",
    "int,kq_winbox_clearconsol,nothing",
    "int,kq_winbox_consol,int,x,int,y",
    "int,kq_winbox_showconsol,int,x,int,y",
    "int,kq_winbox_showdirectconsol,nothing",
    "int,kq_winbox_directconsol,nothing",
    "int,kq_winbox_squareeditordisplay,int,x,int,y,int,sizex,int,sizey,int,colour",
    "int,kq_winbox_squareeditormanage,rint,x,rint,y,rint,sizex,rint,sizey,rint,mode",
    "int,kq_winbox_addselect,int,id,string,text,int,colour",
    "int,kq_winbox_getnbselect,nothing",
    "int,kq_winbox_getselect,int,n,rint,id,string,text,rint,colour",
    "int,kq_winbox_select,string,title,void,id,string,text,int,x,int,y,int,flags",
    "int,kq_winbox_listselect,void,id,string,text,int,x,int,y,int,flags",
    "int,kq_winbox_freeselect,nothing",
    "kq_twinboxtreeselect,kq_winbox_createtreeselect,nothing",
    "int,kq_winbox_addtreeselect,kq_twinboxtreeselect,tree,int,index,string,text,int,parent",
    "int,kq_winbox_getnbtreeselect,kq_twinboxtreeselect,tree",
    "int,kq_winbox_gettreeselectindex,kq_twinboxtreeselect,tree,int,i",
    "string,kq_winbox_gettreeselecttext,kq_twinboxtreeselect,tree,int,i",
    "int,kq_winbox_gettreeselectlevel,kq_twinboxtreeselect,tree,int,i",
    "int,kq_winbox_gettreeselectstate,kq_twinboxtreeselect,tree,int,i",
    "int,kq_winbox_settreeselectstate,kq_twinboxtreeselect,tree,int,i,int,open",
    "int,kq_winbox_gettreeselectcolor,kq_twinboxtreeselect,tree,int,i",
    "int,kq_winbox_settreeselectcolor,kq_twinboxtreeselect,tree,int,i,int,colour",
    "int,kq_winbox_gettreeselectid,kq_twinboxtreeselect,tree,int,i",
    "int,kq_winbox_settreeselectid,kq_twinboxtreeselect,tree,int,i,int,id",
    "int,kq_winbox_treeselect,kq_twinboxtreeselect,tree,string,title,void,index,string,text,int,x,int,y",
    "int,kq_winbox_closetreeselect,kq_twinboxtreeselect,tree",
    "int,kq_winbox_selectcolor,rint,alpha,rint,red,rint,green,rint,blue",
    "kq_tfield,kq_winbox_field,kq_tfield,field,string,title,kq_twinboxtreeselect,tree,int,x,int,y",
    "kq_twbwindow,kq_winbox_windowcreate,string,title,kq_tbitmap,bitmap,kq_twinboxmenu,menu,int,flags,int,x,int,y",
    "kq_tbitmap,kq_winbox_windowgetbitmap,kq_twbwindow,window",
    "kq_tbitmap,kq_winbox_windowcreatebitmap,string,title,int,sizex,int,sizey,kq_twinboxmenu,menu,int,colora,int,"
    "colorb,int,colorc",
    "int,kq_winbox_windowdisplay,kq_twbwindow,window",
    "int,kq_winbox_windowrefresh,kq_twbwindow,window",
    "int,kq_winbox_windowtest,kq_twbwindow,window,rint,x,rint,y",
    "int,kq_winbox_windowtestdynamic,kq_twbwindow,window,rint,x,rint,y",
    "int,kq_winbox_windowgetpixel,kq_twbwindow,window,int,x,int,y,rint,red,rint,green,rint,blue",
    "int,kq_winbox_windowdrawpixel,kq_twbwindow,window,int,x,int,y,int,a,int,r,int,g,int,b,int,mode,int,ma,int,mr,int,"
    "mg,int,mb",
    "int,kq_winbox_windowdrawline,kq_twbwindow,window,float,x1,float,y1,float,x2,float,y2,int,a,int,r,int,g,int,b,int,"
    "mode,int,ma,int,mr,int,mg,int,mb",
    "int,kq_winbox_windowdrawsquare,kq_twbwindow,window,int,x,int,y,int,sizex,int,sizey,int,a,int,r,int,g,int,b,int,"
    "mode,int,ma,int,mr,int,mg,int,mb",
    "int,kq_winbox_windowdrawbox,kq_twbwindow,window,int,x,int,y,int,sizex,int,sizey,int,a,int,r,int,g,int,b,int,mode,"
    "int,ma,int,mr,int,mg,int,mb",
    "int,kq_winbox_windowdrawbitmap,kq_twbwindow,window,int,x,int,y,kq_tbitmap,bitmap,int,mode,int,a,int,r,int,g,int,b",
    "int,kq_winbox_windowdrawbitmapblock,kq_twbwindow,window,int,x,int,y,int,srcx,int,srcy,int,sizex,int,sizey,kq_"
    "tbitmap,bitmap,int,mode,int,a,int,r,int,g,int,b",
    "int,kq_winbox_windowdrawbitmapzoom,kq_twbwindow,window,int,x,int,y,int,sizex,int,sizey,int,srcx,int,srcy,int,srcw,"
    "int,srch,kq_tbitmap,bitmap,int,mode,int,a,int,r,int,g,int,b",
    "int,kq_winbox_windowdrawbitmaprotozoom,kq_twbwindow,window,int,x,int,y,int,sizex,int,sizey,int,srcx,int,srcy,int,"
    "srcw,int,srch,int,angle,kq_tbitmap,bitmap,int,mode,int,a,int,r,int,g,int,b",
    "int,kq_winbox_windowprint,kq_twbwindow,window,string,text,int,x,int,y,int,font,int,colour",
    "int,kq_winbox_windowinput,kq_twbwindow,window,string,text,int,width,int,x,int,y,int,boxcolour,int,font,int,"
    "textcolour",
    "int,kq_winbox_windowprintpassword,kq_twbwindow,window,string,text,int,x,int,y,int,font,int,colour",
    "int,kq_winbox_windowinputpassword,kq_twbwindow,window,string,text,int,width,int,x,int,y,int,boxcolour,int,font,"
    "int,textcolour",
    "int,kq_winbox_windowkill,kq_twbwindow,window",
    "int,kq_winbox_windowcreatetextressource,kq_twbwindow,window,string,name,string,text,int,x,int,y,int,shortcut",
    "int,kq_winbox_windowcreatecheckboxressource,kq_twbwindow,window,string,name,string,text,int,x,int,y,int,mask,int,"
    "comp,void,value,int,shortcut",
    "int,kq_winbox_windowcreateinvcheckboxressource,kq_twbwindow,window,string,name,string,text,int,x,int,y,int,mask,"
    "int,comp,void,value,int,shortcut",
    "int,kq_winbox_windowcreatebuttonressource,kq_twbwindow,window,string,name,string,text,kq_tbitmap,bitmap,int,x,int,"
    "y,int,sizex,int,sizey,int,shortcut",
    "int,kq_winbox_windowcreateinvisiblebuttonressource,kq_twbwindow,window,string,name,string,text,kq_tbitmap,bitmap,"
    "int,x,int,y,int,sizex,int,sizey,int,shortcut",
    "int,kq_winbox_windowcreateintinputressource,kq_twbwindow,window,string,name,string,text,int,x,int,y,int,length,"
    "int,min,int,max,void,value,int,shortcut",
    "int,kq_winbox_windowcreatecharinputressource,kq_twbwindow,window,string,name,string,text,int,x,int,y,int,length,"
    "string,value,int,shortcut",
    "int,kq_winbox_windowcreatelineressource,kq_twbwindow,window,string,name,string,text,int,x,int,y,int,length,int,"
    "shortcut",
    "int,kq_winbox_windowcreatecolorressource,kq_twbwindow,window,string,name,string,text,int,x,int,y,void,alpha,void,"
    "red,void,green,void,blue,int,shortcut",
    "int,kq_winbox_windowcreateboxressource,kq_twbwindow,window,string,name,string,text,int,x,int,y,int,sizex,int,"
    "sizey,int,shortcut",
    "int,kq_winbox_windowcreateblackboxressource,kq_twbwindow,window,string,name,string,text,int,x,int,y,int,sizex,int,"
    "sizey,int,shortcut",
    "int,kq_winbox_windowcreatewhiteboxressource,kq_twbwindow,window,string,name,string,text,int,x,int,y,int,sizex,int,"
    "sizey,int,shortcut",
    "int,kq_winbox_windowcreategroupboxressource,kq_twbwindow,window,string,name,string,text,int,x,int,y,int,sizex,int,"
    "sizey,int,shortcut",
    "int,kq_winbox_windowcreatehscrollerressource,kq_twbwindow,window,string,name,string,text,int,x,int,y,int,length,"
    "void,ptrmin,void,ptrmax,int,comp,void,value,void,inertia,int,shortcut",
    "int,kq_winbox_windowcreatevscrollerressource,kq_twbwindow,window,string,name,string,text,int,x,int,y,int,length,"
    "void,ptrmin,void,ptrmax,int,comp,void,value,void,inertia,int,shortcut",
    "int,kq_winbox_windowcreatesimplebuttonressource,kq_twbwindow,window,string,name,string,text,int,x,int,y,int,sizex,"
    "int,sizey,int,shortcut",
    "int,kq_winbox_windowcreatecharpasswordinputressource,kq_twbwindow,window,string,name,string,text,int,x,int,y,int,"
    "length,string,value,int,shortcut",
    "int,kq_winbox_windowcreatetogglebuttonressource,kq_twbwindow,window,string,name,string,text,int,x,int,y,int,mask,"
    "int,comp,void,value,int,shortcut",
    "int,kq_winbox_windowcreateinvtogglebuttonressource,kq_twbwindow,window,string,name,string,text,int,x,int,y,int,"
    "mask,int,comp,void,value,int,shortcut",
    "int,kq_winbox_windowcreatesliderressource,kq_twbwindow,window,string,name,string,text,int,x,int,y,int,min,int,max,"
    "void,value,int,shortcut",
    "int,kq_winbox_windowcreatespinnerressource,kq_twbwindow,window,string,name,string,text,int,x,int,y,int,min,int,"
    "max,void,value,int,shortcut",
    "int,kq_winbox_windowcreatedroplistressource,kq_twbwindow,window,string,name,string,text,int,x,int,y,string,value,"
    "int,shortcut",
    "int,kq_winbox_windowcreatecustombuttonressource,kq_twbwindow,window,string,name,string,text,int,x,int,y,int,index,"
    "int,shortcut",
    "int,kq_winbox_windowgetposxressource,kq_twbwindow,window,string,name",
    "int,kq_winbox_windowgetposyressource,kq_twbwindow,window,string,name",
    "int,kq_winbox_windowgetsizexressource,kq_twbwindow,window,string,name",
    "int,kq_winbox_windowgetsizeyressource,kq_twbwindow,window,string,name",
    "int,kq_winbox_windowgetrealposxressource,kq_twbwindow,window,string,name",
    "int,kq_winbox_windowgetrealposyressource,kq_twbwindow,window,string,name",
    "int,kq_winbox_windowtestressource,kq_twbwindow,window,string,name",
    "int,kq_winbox_windowgetsizex,kq_twbwindow,window",
    "int,kq_winbox_windowgetsizey,kq_twbwindow,window",
    "int,kq_winbox_windowgetposx,kq_twbwindow,window",
    "int,kq_winbox_windowgetposy,kq_twbwindow,window",
    "int,kq_winbox_windowsetpos,kq_twbwindow,window,int,x,int,y",
    "int,kq_winbox_windowgetheadsizex,kq_twbwindow,window",
    "int,kq_winbox_windowgetheadsizey,kq_twbwindow,window",
    "int,kq_winbox_windowgetuserposx,kq_twbwindow,window",
    "int,kq_winbox_windowgetuserposy,kq_twbwindow,window",
    "int,kq_winbox_windowdisplaytextlist,kq_twbwindow,window,string,name,kq_tstringarray,table,int,column,int,firstrow",
    "int,kq_winbox_windowmanagetextlist,kq_twbwindow,window,string,name,kq_tstringarray,table,int,column,int,firstrow",
    "int,kq_winbox_windowdisplaytree,kq_twbwindow,window,string,name,kq_twinboxtreeselect,tree,kq_tstringarray,table,"
    "int,column,int,firstrow",
    "int,kq_winbox_windowmanagetree,kq_twbwindow,window,string,name,kq_twinboxtreeselect,tree,kq_tstringarray,table,"
    "int,column,int,firstrow",
    "int,kq_winbox_windowdisplaytexteditor,kq_twbwindow,window,string,name,kq_twbtexteditor,doc",
    "int,kq_winbox_modify,string,title,rint,value,int,min,int,max,int,x,int,y",
    "int,kq_winbox_stringmodify,string,title,string,text,int,x,int,y",
    "int,kq_winbox_idmodify,string,title,rint,flags,int,x,int,y",
    "int,kq_winbox_passwordmodify,string,title,string,text,int,x,int,y",
    "kq_twbtexteditor,kq_winbox_texteditornew,nothing",
    "kq_twbtexteditor,kq_winbox_texteditorload,string,path",
    "kq_twbtexteditor,kq_winbox_texteditorloadchunck,int,handle,int,end,int,start",
    "kq_twbtexteditor,kq_winbox_texteditorloadtxt,string,path",
    "kq_twbtexteditor,kq_winbox_texteditorcreatefrombuffer,void,buffer,int,length",
    "kq_twbtexteditor,kq_winbox_texteditorcopy,kq_twbtexteditor,doc",
    "int,kq_winbox_texteditorsave,kq_twbtexteditor,doc,string,path",
    "int,kq_winbox_texteditorsavechunck,kq_twbtexteditor,doc,int,handle",
    "int,kq_winbox_texteditorsavetxt,kq_twbtexteditor,doc,string,path",
    "int,kq_winbox_texteditorfree,kq_twbtexteditor,doc",
    "int,kq_winbox_texteditoraddref,kq_twbtexteditor,doc",
    "int,kq_winbox_texteditorgetref,kq_twbtexteditor,doc",
    "int,kq_winbox_texteditorcrunch,kq_twbtexteditor,doc,int,level",
    "int,kq_winbox_texteditorencrypt,kq_twbtexteditor,doc,string,password",
    "int,kq_winbox_texteditordecrypt,kq_twbtexteditor,doc,string,password",
    "int,kq_winbox_texteditorcmp,kq_twbtexteditor,doc,kq_twbtexteditor,other",
    "int,kq_winbox_texteditorcmpcase,kq_twbtexteditor,doc,kq_twbtexteditor,other",
    "int,kq_winbox_texteditorgetcrc,kq_twbtexteditor,doc",
    "int,kq_winbox_texteditorsetname,kq_twbtexteditor,doc,string,name",
    "string,kq_winbox_texteditorgetname,kq_twbtexteditor,doc",
    "int,kq_winbox_texteditorinsertline,kq_twbtexteditor,doc,string,text,int,color,int,bitmap,int,index",
    "int,kq_winbox_texteditordeleteline,kq_twbtexteditor,doc,int,index",
    "int,kq_winbox_texteditorinsertblock,kq_twbtexteditor,doc,int,index,int,count",
    "int,kq_winbox_texteditordeleteblock,kq_twbtexteditor,doc,int,first,int,count",
    "int,kq_winbox_texteditorinsertbitmap,kq_twbtexteditor,doc,kq_tbitmap,bitmap",
    "int,kq_winbox_texteditordeletebitmap,kq_twbtexteditor,doc,int,index",
    "int,kq_winbox_texteditorgetnbbitmap,kq_twbtexteditor,doc",
    "kq_tbitmap,kq_winbox_texteditorgetptrbitmap,kq_twbtexteditor,doc,int,index",
    "int,kq_winbox_texteditorgetline,kq_twbtexteditor,doc,rvoid,text,rint,color,rint,bitmap,int,index",
    "int,kq_winbox_texteditorsetline,kq_twbtexteditor,doc,string,text,int,color,int,bitmap,int,index",
    "int,kq_winbox_texteditorgetnbline,kq_twbtexteditor,doc",
    "int,kq_winbox_texteditordeleteallline,kq_twbtexteditor,doc",
    "int,kq_winbox_texteditorconverttobuffer,kq_twbtexteditor,doc,rvoid,buffer,rint,size",
    "int,kq_winbox_texteditorgetstartupcursor,rint,column,rint,line",
    "int,kq_winbox_texteditorsetstartupcursor,int,column,int,line",
    "int,kq_winbox_texteditor,string,title,rvoid,doc,int,x,int,y,int,columns,int,rows,int,flags,int,windowflags",
    "int,kq_winbox_texteditorcreate,string,title,rvoid,doc,int,x,int,y,int,columns,int,rows,int,flags,int,windowflags",
    "int,kq_winbox_texteditorrelease,kq_twbtexteditor,doc",
    "int,kq_winbox_texteditormanage,rvoid,doc",
    "int,kq_winbox_texteditordisplay,kq_twbtexteditor,doc",
    "int,kq_winbox_windoweditor,nothing",
    "int,kq_winbox_memoryedit,void,address",
    "kq_twinboxtreeselect,kq_winbox_texteditorcreatetreeselect,kq_twbtexteditor,doc",
};
// Types and declarations are the only parts this toolkit supplies; the two arguments between them
// are passed as null. Being constexpr, the header is worked out while compiling, so both lists
// have to stand above this line and be constant themselves. All three objects have static storage
// and last for the whole run, which matters because kq_winbox_getheader gives out the header's
// address. A kq_ type that a new declaration brings in belongs in the type list too, so that the
// header names it before a script signature uses it.
constexpr kq_tbindheader kq_winbox_header = kq_bind_header(kq_winbox_type, nullptr, nullptr, kq_winbox_declaration);

} // namespace

// Declared outside the unnamed namespace, because a name inside it would be private to this file
// and could never match a definition elsewhere. The extern is needed as well, since a const object
// at namespace scope is otherwise local to its file. The weak attribute lets the program link even
// when no object file defines the array: its address is then null instead of the linker stopping
// with an undefined symbol. Code that uses the name therefore has to allow for a null address,
// which an ordinary array never has.
extern const uint8_t kq_winbox_zhz[] __attribute__((weak));
// The size is weak for the same reason as the array, so the two can be absent together. When it is
// absent there is no int to read: its address is null, and using its value would read through that
// null address. For this reason kq_winbox_ginstall passes the address of the size and never the
// size itself, which leaves the import able to look at the pointer before it reads the number.
// Whoever supplies the block has to define both names, with exactly these types.
extern const int kq_winbox_zhzsize __attribute__((weak));

// Fonts, menus, dialogs, console, select lists, tree selects, windows,
// controls, text documents; the int and pointer functions as they come.
const kq_tzovbinding kq_winbox_binding[] = {
    kq_zov_bindwords("kq_winbox_ginstall", kq_winbox_ginstall, kq_winbox_ginstallwords),
    kq_gwinbox<kq_winbox_install>("kq_winbox_install"),
    kq_gwinbox<kq_winbox_uninstall>("kq_winbox_uninstall"),
    kq_gwinbox<kq_winbox_getcolor0>("kq_winbox_getcolor0"),
    kq_gwinbox<kq_winbox_getcolor1>("kq_winbox_getcolor1"),
    kq_gwinbox<kq_winbox_getcolor2>("kq_winbox_getcolor2"),
    kq_gwinbox<kq_winbox_getcolor3>("kq_winbox_getcolor3"),
    kq_gwinbox<kq_winbox_getcolor4>("kq_winbox_getcolor4"),
    kq_gwinbox<kq_winbox_insertfont>("kq_winbox_insertfont"),
    kq_gwinbox<kq_winbox_freefont>("kq_winbox_freefont"),
    kq_gwinbox<kq_winbox_getnamedfont>("kq_winbox_getnamedfont"),
    kq_gwinbox<kq_winbox_replacefont>("kq_winbox_replacefont"),
    kq_gwinbox<kq_winbox_getfontname>("kq_winbox_getfontname"),
    kq_gwinbox<kq_winbox_getfontsizex>("kq_winbox_getfontsizex"),
    kq_gwinbox<kq_winbox_getfontsizey>("kq_winbox_getfontsizey"),
    kq_gwinbox<kq_winbox_getfonttype>("kq_winbox_getfonttype"),
    kq_gwinbox<kq_winbox_getfontcellsize>("kq_winbox_getfontcellsize"),
    kq_gwinbox<kq_winbox_getfonttextsize>("kq_winbox_getfonttextsize"),
    kq_gwinbox<kq_winbox_getsyntaxcolorfont>("kq_winbox_getsyntaxcolorfont"),
    kq_gwinbox<kq_bind_int<kq_winbox_printfont>>("kq_winbox_printfont"),
    kq_gwinbox<kq_bind_int<kq_winbox_printfontextended>>("kq_winbox_printfontextended"),
    kq_gwinbox<kq_bind_int<kq_winbox_inputfont>>("kq_winbox_inputfont"),
    kq_gwinbox<kq_winbox_inputfontdynamic>("kq_winbox_inputfontdynamic"),
    kq_gwinbox<kq_bind_int<kq_winbox_printpasswordfont>>("kq_winbox_printpasswordfont"),
    kq_gwinbox<kq_bind_int<kq_winbox_inputpasswordfont>>("kq_winbox_inputpasswordfont"),
    kq_gwinbox<kq_winbox_createicon>("kq_winbox_createicon"),
    kq_gwinbox<kq_winbox_createmenu>("kq_winbox_createmenu"),
    kq_gwinbox<kq_winbox_freemenu>("kq_winbox_freemenu"),
    kq_gwinbox<kq_winbox_addmenu, 0x1, 0, __LINE__>("kq_winbox_addmenu"),
    kq_gwinbox<kq_winbox_getmenu>("kq_winbox_getmenu"),
    kq_gwinbox<kq_winbox_drawmenu, 0x1, 0, __LINE__>("kq_winbox_drawmenu"),
    kq_gwinbox<kq_winbox_rollchildmenu, 0x5, 0, __LINE__>("kq_winbox_rollchildmenu"),
    kq_gwinbox<kq_winbox_rollmenu>("kq_winbox_rollmenu"),
    kq_gwinbox<kq_winbox_menu, 0x1, 0, __LINE__>("kq_winbox_menu"),
    kq_gwinbox<kq_winbox_menudynamic, 0x1, 0, __LINE__>("kq_winbox_menudynamic"),
    kq_gwinbox<kq_winbox_fileselect>("kq_winbox_fileselect"),
    kq_gwinbox<kq_bind_int<kq_winbox_system>>("kq_winbox_system"),
    kq_gwinbox<kq_winbox_request>("kq_winbox_request"),
    kq_gwinbox<kq_winbox_installprogress>("kq_winbox_installprogress"),
    kq_gwinbox<kq_bind_int<kq_winbox_progress>, 0x1, 0, __LINE__>("kq_winbox_progress"),
    kq_gwinbox<kq_winbox_uninstallprogress, 0x1, 0, __LINE__>("kq_winbox_uninstallprogress"),
    kq_gwinbox<kq_winbox_screenselect>("kq_winbox_screenselect"),
    kq_gwinbox<kq_bind_int<kq_winbox_printconsol>>("kq_winbox_printconsol"),
    kq_gwinbox<kq_bind_int<kq_winbox_printcolorconsol>>("kq_winbox_printcolorconsol"),
    kq_gwinbox<kq_bind_int<kq_winbox_printdirectconsol>>("kq_winbox_printdirectconsol"),
    kq_gwinbox<kq_bind_int<kq_winbox_print>>("kq_winbox_print"),
    kq_gwinbox<kq_bind_int<kq_winbox_printint>>("kq_winbox_printint"),
    kq_gwinbox<kq_bind_int<kq_winbox_printhex>>("kq_winbox_printhex"),
    kq_gwinbox<kq_bind_int<kq_winbox_printfloat>>("kq_winbox_printfloat"),
    kq_gwinbox<kq_bind_int<kq_winbox_printvoid>>("kq_winbox_printvoid"),
    kq_gwinbox<kq_winbox_getconsolnbline>("kq_winbox_getconsolnbline"),
    kq_gwinbox<kq_bind_int<kq_winbox_getconsolline>>("kq_winbox_getconsolline"),
    kq_gwinbox<kq_bind_int<kq_winbox_setconsolline>>("kq_winbox_setconsolline"),
    kq_gwinbox<kq_bind_int<kq_winbox_clearconsol>>("kq_winbox_clearconsol"),
    kq_gwinbox<kq_bind_int<kq_winbox_consol>>("kq_winbox_consol"),
    kq_gwinbox<kq_bind_int<kq_winbox_showconsol>>("kq_winbox_showconsol"),
    kq_gwinbox<kq_bind_int<kq_winbox_showdirectconsol>>("kq_winbox_showdirectconsol"),
    kq_gwinbox<kq_bind_int<kq_winbox_directconsol>>("kq_winbox_directconsol"),
    kq_gwinbox<kq_winbox_squareeditordisplay>("kq_winbox_squareeditordisplay"),
    kq_gwinbox<kq_winbox_squareeditormanage, 0, 0x1F>("kq_winbox_squareeditormanage"),
    kq_gwinbox<kq_winbox_addselect>("kq_winbox_addselect"),
    kq_gwinbox<kq_winbox_getnbselect>("kq_winbox_getnbselect"),
    kq_gwinbox<kq_winbox_getselect, 0, 0xA>("kq_winbox_getselect"),
    kq_gwinbox<kq_winbox_select>("kq_winbox_select"),
    kq_gwinbox<kq_winbox_listselect>("kq_winbox_listselect"),
    kq_gwinbox<kq_winbox_freeselect>("kq_winbox_freeselect"),
    kq_gwinbox<kq_winbox_createtreeselect>("kq_winbox_createtreeselect"),
    kq_gwinbox<kq_winbox_addtreeselect, 0x1, 0, __LINE__>("kq_winbox_addtreeselect"),
    kq_gwinbox<kq_winbox_getnbtreeselect, 0x1, 0, __LINE__>("kq_winbox_getnbtreeselect"),
    kq_gwinbox<kq_winbox_gettreeselectindex, 0x1, 0, __LINE__>("kq_winbox_gettreeselectindex"),
    kq_gwinbox<kq_winbox_gettreeselecttext, 0x1, 0, __LINE__>("kq_winbox_gettreeselecttext"),
    kq_gwinbox<kq_winbox_gettreeselectlevel, 0x1, 0, __LINE__>("kq_winbox_gettreeselectlevel"),
    kq_gwinbox<kq_winbox_gettreeselectstate, 0x1, 0, __LINE__>("kq_winbox_gettreeselectstate"),
    kq_gwinbox<kq_winbox_settreeselectstate, 0x1, 0, __LINE__>("kq_winbox_settreeselectstate"),
    kq_gwinbox<kq_winbox_gettreeselectcolor, 0x1, 0, __LINE__>("kq_winbox_gettreeselectcolor"),
    kq_gwinbox<kq_winbox_settreeselectcolor, 0x1, 0, __LINE__>("kq_winbox_settreeselectcolor"),
    kq_gwinbox<kq_winbox_gettreeselectid, 0x1, 0, __LINE__>("kq_winbox_gettreeselectid"),
    kq_gwinbox<kq_winbox_settreeselectid, 0x1, 0, __LINE__>("kq_winbox_settreeselectid"),
    kq_gwinbox<kq_winbox_treeselect, 0x1, 0, __LINE__>("kq_winbox_treeselect"),
    kq_gwinbox<kq_winbox_closetreeselect, 0x1, 0, __LINE__>("kq_winbox_closetreeselect"),
    kq_gwinbox<kq_bind_int<kq_winbox_selectcolor>, 0, 0xF>("kq_winbox_selectcolor"),
    // A null field gives a new one; the tree may be null.
    kq_gwinbox<kq_winbox_field>("kq_winbox_field"),
    kq_gwinbox<kq_winbox_windowcreate>("kq_winbox_windowcreate"),
    kq_gwinbox<kq_winbox_windowgetbitmap, 0x1, 0, __LINE__>("kq_winbox_windowgetbitmap"),
    kq_gwinbox<kq_winbox_windowcreatebitmap>("kq_winbox_windowcreatebitmap"),
    kq_gwinbox<kq_winbox_windowdisplay, 0x1, 0, __LINE__>("kq_winbox_windowdisplay"),
    kq_gwinbox<kq_winbox_windowrefresh, 0x1, 0, __LINE__>("kq_winbox_windowrefresh"),
    kq_gwinbox<kq_winbox_windowtest, 0x1, 0x6, __LINE__>("kq_winbox_windowtest"),
    kq_gwinbox<kq_winbox_windowtestdynamic, 0x1, 0x6, __LINE__>("kq_winbox_windowtestdynamic"),
    kq_gwinbox<kq_winbox_windowgetpixel, 0x1, 0x38, __LINE__>("kq_winbox_windowgetpixel"),
    kq_gwinbox<kq_winbox_windowdrawpixel, 0x1, 0, __LINE__>("kq_winbox_windowdrawpixel"),
    kq_gwinbox<kq_winbox_windowdrawline, 0x1, 0, __LINE__>("kq_winbox_windowdrawline"),
    kq_gwinbox<kq_winbox_windowdrawsquare, 0x1, 0, __LINE__>("kq_winbox_windowdrawsquare"),
    kq_gwinbox<kq_winbox_windowdrawbox, 0x1, 0, __LINE__>("kq_winbox_windowdrawbox"),
    kq_gwinbox<kq_winbox_windowdrawbitmap, 0x1, 0, __LINE__>("kq_winbox_windowdrawbitmap"),
    kq_gwinbox<kq_winbox_windowdrawbitmapblock, 0x1, 0, __LINE__>("kq_winbox_windowdrawbitmapblock"),
    kq_gwinbox<kq_winbox_windowdrawbitmapzoom, 0x1, 0, __LINE__>("kq_winbox_windowdrawbitmapzoom"),
    kq_gwinbox<kq_winbox_windowdrawbitmaprotozoom, 0x1, 0, __LINE__>("kq_winbox_windowdrawbitmaprotozoom"),
    kq_gwinbox<kq_bind_int<kq_winbox_windowprint>, 0x1, 0, __LINE__>("kq_winbox_windowprint"),
    kq_gwinbox<kq_bind_int<kq_winbox_windowinput>, 0x1, 0, __LINE__>("kq_winbox_windowinput"),
    kq_gwinbox<kq_bind_int<kq_winbox_windowprintpassword>, 0x1, 0, __LINE__>("kq_winbox_windowprintpassword"),
    kq_gwinbox<kq_bind_int<kq_winbox_windowinputpassword>, 0x1, 0, __LINE__>("kq_winbox_windowinputpassword"),
    kq_gwinbox<kq_winbox_windowkill, 0x1, 0, __LINE__>("kq_winbox_windowkill"),
    kq_gwinbox<kq_bind_int<kq_winbox_windowcreatetextressource>, 0x1, 0, __LINE__>(
        "kq_winbox_windowcreatetextressource"),
    kq_gwinbox<kq_bind_int<kq_winbox_windowcreatecheckboxressource>, 0x1, 0, __LINE__>(
        "kq_winbox_windowcreatecheckboxressource"),
    kq_gwinbox<kq_bind_int<kq_winbox_windowcreateinvcheckboxressource>, 0x1, 0, __LINE__>(
        "kq_winbox_windowcreateinvcheckboxressource"),
    kq_gwinbox<kq_bind_int<kq_winbox_windowcreatebuttonressource>, 0x1, 0, __LINE__>(
        "kq_winbox_windowcreatebuttonressource"),
    kq_gwinbox<kq_bind_int<kq_winbox_windowcreateinvisiblebuttonressource>, 0x1, 0, __LINE__>(
        "kq_winbox_windowcreateinvisiblebuttonressource"),
    kq_gwinbox<kq_bind_int<kq_winbox_windowcreateintinputressource>, 0x1, 0, __LINE__>(
        "kq_winbox_windowcreateintinputressource"),
    kq_gwinbox<kq_bind_int<kq_winbox_windowcreatecharinputressource>, 0x1, 0, __LINE__>(
        "kq_winbox_windowcreatecharinputressource"),
    kq_gwinbox<kq_bind_int<kq_winbox_windowcreatelineressource>, 0x1, 0, __LINE__>(
        "kq_winbox_windowcreatelineressource"),
    kq_gwinbox<kq_bind_int<kq_winbox_windowcreatecolorressource>, 0x1, 0, __LINE__>(
        "kq_winbox_windowcreatecolorressource"),
    kq_gwinbox<kq_bind_int<kq_winbox_windowcreateboxressource>, 0x1, 0, __LINE__>("kq_winbox_windowcreateboxressource"),
    kq_gwinbox<kq_bind_int<kq_winbox_windowcreateblackboxressource>, 0x1, 0, __LINE__>(
        "kq_winbox_windowcreateblackboxressource"),
    kq_gwinbox<kq_bind_int<kq_winbox_windowcreatewhiteboxressource>, 0x1, 0, __LINE__>(
        "kq_winbox_windowcreatewhiteboxressource"),
    kq_gwinbox<kq_bind_int<kq_winbox_windowcreategroupboxressource>, 0x1, 0, __LINE__>(
        "kq_winbox_windowcreategroupboxressource"),
    kq_gwinbox<kq_bind_int<kq_winbox_windowcreatehscrollerressource>, 0x1, 0, __LINE__>(
        "kq_winbox_windowcreatehscrollerressource"),
    kq_gwinbox<kq_bind_int<kq_winbox_windowcreatevscrollerressource>, 0x1, 0, __LINE__>(
        "kq_winbox_windowcreatevscrollerressource"),
    kq_gwinbox<kq_bind_int<kq_winbox_windowcreatesimplebuttonressource>, 0x1, 0, __LINE__>(
        "kq_winbox_windowcreatesimplebuttonressource"),
    kq_gwinbox<kq_bind_int<kq_winbox_windowcreatecharpasswordinputressource>, 0x1, 0, __LINE__>(
        "kq_winbox_windowcreatecharpasswordinputressource"),
    kq_gwinbox<kq_bind_int<kq_winbox_windowcreatetogglebuttonressource>, 0x1, 0, __LINE__>(
        "kq_winbox_windowcreatetogglebuttonressource"),
    kq_gwinbox<kq_bind_int<kq_winbox_windowcreateinvtogglebuttonressource>, 0x1, 0, __LINE__>(
        "kq_winbox_windowcreateinvtogglebuttonressource"),
    kq_gwinbox<kq_bind_int<kq_winbox_windowcreatesliderressource>, 0x1, 0, __LINE__>(
        "kq_winbox_windowcreatesliderressource"),
    kq_gwinbox<kq_bind_int<kq_winbox_windowcreatespinnerressource>, 0x1, 0, __LINE__>(
        "kq_winbox_windowcreatespinnerressource"),
    kq_gwinbox<kq_bind_int<kq_winbox_windowcreatedroplistressource>, 0x1, 0, __LINE__>(
        "kq_winbox_windowcreatedroplistressource"),
    kq_gwinbox<kq_bind_int<kq_winbox_windowcreatecustombuttonressource>, 0x1, 0, __LINE__>(
        "kq_winbox_windowcreatecustombuttonressource"),
    kq_gwinbox<kq_winbox_windowgetposxressource, 0x1, 0, __LINE__>("kq_winbox_windowgetposxressource"),
    kq_gwinbox<kq_winbox_windowgetposyressource, 0x1, 0, __LINE__>("kq_winbox_windowgetposyressource"),
    kq_gwinbox<kq_winbox_windowgetsizexressource, 0x1, 0, __LINE__>("kq_winbox_windowgetsizexressource"),
    kq_gwinbox<kq_winbox_windowgetsizeyressource, 0x1, 0, __LINE__>("kq_winbox_windowgetsizeyressource"),
    kq_gwinbox<kq_winbox_windowgetrealposxressource, 0x1, 0, __LINE__>("kq_winbox_windowgetrealposxressource"),
    kq_gwinbox<kq_winbox_windowgetrealposyressource, 0x1, 0, __LINE__>("kq_winbox_windowgetrealposyressource"),
    kq_gwinbox<kq_winbox_windowtestressource, 0x1, 0, __LINE__>("kq_winbox_windowtestressource"),
    kq_gwinbox<kq_winbox_windowgetsizex, 0x1, 0, __LINE__>("kq_winbox_windowgetsizex"),
    kq_gwinbox<kq_winbox_windowgetsizey, 0x1, 0, __LINE__>("kq_winbox_windowgetsizey"),
    kq_gwinbox<kq_winbox_windowgetposx, 0x1, 0, __LINE__>("kq_winbox_windowgetposx"),
    kq_gwinbox<kq_winbox_windowgetposy, 0x1, 0, __LINE__>("kq_winbox_windowgetposy"),
    kq_gwinbox<kq_winbox_windowsetpos, 0x1, 0, __LINE__>("kq_winbox_windowsetpos"),
    kq_gwinbox<kq_winbox_windowgetheadsizex, 0x1, 0, __LINE__>("kq_winbox_windowgetheadsizex"),
    kq_gwinbox<kq_winbox_windowgetheadsizey, 0x1, 0, __LINE__>("kq_winbox_windowgetheadsizey"),
    kq_gwinbox<kq_winbox_windowgetuserposx, 0x1, 0, __LINE__>("kq_winbox_windowgetuserposx"),
    kq_gwinbox<kq_winbox_windowgetuserposy, 0x1, 0, __LINE__>("kq_winbox_windowgetuserposy"),
    kq_gwinbox<kq_winbox_windowdisplaytextlist, 0x1, 0, __LINE__>("kq_winbox_windowdisplaytextlist"),
    kq_gwinbox<kq_winbox_windowmanagetextlist, 0x1, 0, __LINE__>("kq_winbox_windowmanagetextlist"),
    kq_gwinbox<kq_winbox_windowdisplaytree, 0x1, 0, __LINE__>("kq_winbox_windowdisplaytree"),
    kq_gwinbox<kq_winbox_windowmanagetree, 0x1, 0, __LINE__>("kq_winbox_windowmanagetree"),
    kq_gwinbox<kq_winbox_windowdisplaytexteditor, 0x5, 0, __LINE__>("kq_winbox_windowdisplaytexteditor"),
    kq_gwinbox<kq_bind_int<kq_winbox_modify>, 0, 0x2>("kq_winbox_modify"),
    kq_gwinbox<kq_winbox_stringmodify>("kq_winbox_stringmodify"),
    kq_gwinbox<kq_bind_int<kq_winbox_idmodify>, 0, 0x2>("kq_winbox_idmodify"),
    kq_gwinbox<kq_bind_int<kq_winbox_passwordmodify>>("kq_winbox_passwordmodify"),
    kq_gwinbox<kq_winbox_texteditornew>("kq_winbox_texteditornew"),
    kq_gwinbox<kq_winbox_texteditorload>("kq_winbox_texteditorload"),
    kq_gwinbox<kq_winbox_texteditorloadchunck>("kq_winbox_texteditorloadchunck"),
    kq_gwinbox<kq_winbox_texteditorloadtxt>("kq_winbox_texteditorloadtxt"),
    kq_gwinbox<kq_gwinbox_texteditorcreatefrombuffer>("kq_winbox_texteditorcreatefrombuffer"),
    kq_gwinbox<kq_winbox_texteditorcopy, 0x1, 0, __LINE__>("kq_winbox_texteditorcopy"),
    kq_gwinbox<kq_winbox_texteditorsave, 0x1, 0, __LINE__>("kq_winbox_texteditorsave"),
    kq_gwinbox<kq_winbox_texteditorsavechunck, 0x1, 0, __LINE__>("kq_winbox_texteditorsavechunck"),
    kq_gwinbox<kq_winbox_texteditorsavetxt, 0x1, 0, __LINE__>("kq_winbox_texteditorsavetxt"),
    kq_gwinbox<kq_winbox_texteditorfree, 0x1, 0, __LINE__>("kq_winbox_texteditorfree"),
    kq_gwinbox<kq_winbox_texteditoraddref, 0x1, 0, __LINE__>("kq_winbox_texteditoraddref"),
    kq_gwinbox<kq_winbox_texteditorgetref, 0x1, 0, __LINE__>("kq_winbox_texteditorgetref"),
    kq_gwinbox<kq_winbox_texteditorcrunch, 0x1, 0, __LINE__>("kq_winbox_texteditorcrunch"),
    kq_gwinbox<kq_winbox_texteditorencrypt, 0x1, 0, __LINE__>("kq_winbox_texteditorencrypt"),
    kq_gwinbox<kq_winbox_texteditordecrypt, 0x1, 0, __LINE__>("kq_winbox_texteditordecrypt"),
    kq_gwinbox<kq_winbox_texteditorcmp, 0x1, 0, __LINE__>("kq_winbox_texteditorcmp"),
    kq_gwinbox<kq_winbox_texteditorcmpcase, 0x1, 0, __LINE__>("kq_winbox_texteditorcmpcase"),
    kq_gwinbox<kq_winbox_texteditorgetcrc, 0x1, 0, __LINE__>("kq_winbox_texteditorgetcrc"),
    kq_gwinbox<kq_winbox_texteditorsetname, 0x1, 0, __LINE__>("kq_winbox_texteditorsetname"),
    kq_gwinbox<kq_winbox_texteditorgetname, 0x1, 0, __LINE__>("kq_winbox_texteditorgetname"),
    kq_gwinbox<kq_winbox_texteditorinsertline, 0x1, 0, __LINE__>("kq_winbox_texteditorinsertline"),
    kq_gwinbox<kq_winbox_texteditordeleteline, 0x1, 0, __LINE__>("kq_winbox_texteditordeleteline"),
    kq_gwinbox<kq_winbox_texteditorinsertblock, 0x1, 0, __LINE__>("kq_winbox_texteditorinsertblock"),
    kq_gwinbox<kq_winbox_texteditordeleteblock, 0x1, 0, __LINE__>("kq_winbox_texteditordeleteblock"),
    kq_gwinbox<kq_winbox_texteditorinsertbitmap, 0x1, 0, __LINE__>("kq_winbox_texteditorinsertbitmap"),
    kq_gwinbox<kq_winbox_texteditordeletebitmap, 0x1, 0, __LINE__>("kq_winbox_texteditordeletebitmap"),
    kq_gwinbox<kq_winbox_texteditorgetnbbitmap, 0x1, 0, __LINE__>("kq_winbox_texteditorgetnbbitmap"),
    kq_gwinbox<kq_winbox_texteditorgetptrbitmap, 0x1, 0, __LINE__>("kq_winbox_texteditorgetptrbitmap"),
    kq_gwinbox<kq_winbox_texteditorgetline, 0x1, 0xE, __LINE__>("kq_winbox_texteditorgetline"),
    kq_gwinbox<kq_winbox_texteditorsetline, 0x1, 0, __LINE__>("kq_winbox_texteditorsetline"),
    kq_gwinbox<kq_winbox_texteditorgetnbline, 0x1, 0, __LINE__>("kq_winbox_texteditorgetnbline"),
    kq_gwinbox<kq_winbox_texteditordeleteallline, 0x1, 0, __LINE__>("kq_winbox_texteditordeleteallline"),
    kq_gwinbox<kq_winbox_texteditorconverttobuffer, 0x1, 0x6, __LINE__>("kq_winbox_texteditorconverttobuffer"),
    kq_gwinbox<kq_winbox_texteditorgetstartupcursor, 0, 0x3>("kq_winbox_texteditorgetstartupcursor"),
    kq_gwinbox<kq_winbox_texteditorsetstartupcursor>("kq_winbox_texteditorsetstartupcursor"),
    kq_gwinbox<kq_winbox_texteditor, 0, 0x2>("kq_winbox_texteditor"),
    kq_gwinbox<kq_winbox_texteditorcreate, 0, 0x2>("kq_winbox_texteditorcreate"),
    kq_gwinbox<kq_winbox_texteditorrelease, 0x1, 0, __LINE__>("kq_winbox_texteditorrelease"),
    kq_gwinbox<kq_winbox_texteditormanage, 0x1, 0x1, __LINE__>("kq_winbox_texteditormanage"),
    kq_gwinbox<kq_winbox_texteditordisplay, 0x1, 0, __LINE__>("kq_winbox_texteditordisplay"),
    kq_gwinbox<kq_winbox_windoweditor>("kq_winbox_windoweditor"),
    kq_gwinbox<kq_bind_int<kq_winbox_memoryedit>>("kq_winbox_memoryedit"),
    // Without a document the tree holds the project and level groups only.
    kq_gwinbox<kq_winbox_texteditorcreatetreeselect>("kq_winbox_texteditorcreatetreeselect"),
};
// The count is the table's size in bytes divided by the size of one row, so it follows by itself
// when a row is added or removed; three rows of 40 bytes would give 120 / 40 = 3. This works only
// on the array itself, in a place where its full initialiser has been seen; on a pointer to the
// first row the same division would give a meaningless number. The cast is there because sizeof
// yields an unsigned size, while the import and the getter below both take the count as an int.
// The installer's own row is counted too.
constexpr int kq_winbox_nbbinding = static_cast<int>(sizeof kq_winbox_binding / sizeof kq_winbox_binding[0]);
// Stops the build when one list gains or loses an entry and the other does not, for instance when
// a row is added without its declaration, or when a lost comma joins two declaration strings into
// one. Only the numbers are compared. Two swapped entries, a misspelt name or a mask that
// disagrees with rint and rvoid still compile, so the order, the names and the argument types have
// to be kept in step by hand. At present both lists run in the same order from kq_winbox_ginstall
// to kq_winbox_texteditorcreatetreeselect, which makes comparing them side by side easy.
static_assert(kq_winbox_nbbinding == sizeof kq_winbox_declaration / sizeof kq_winbox_declaration[0]);

// This function is also the first row of the table it passes on, so a script can call it under its
// own name. The table takes its address above this definition, which needs a declaration earlier
// on, and its signature has to stay in line with the word list used for that row. It keeps no flag
// of having run: each call goes to kq_bind_import again with the same arguments, and whatever a
// repeated call means is settled there.
int kq_winbox_ginstall()
{
    // The row count goes along because the table has no closing row that could mark its end. The
    // data block is passed as it was linked: the array's address and the address of its size, both
    // null when the block is not part of the program. Writing the size without the & would read a
    // missing object in that case, before the import had a chance to test anything. The int that
    // comes back is handed to the caller untouched, so success and failure are told apart by the
    // import's own rules. The dotted name is fixed text and is not derived from the table.
    return kq_bind_import("tolvenarkq.kq_winbox", kq_winbox_binding, kq_winbox_nbbinding, kq_winbox_zhz,
                          &kq_winbox_zhzsize);
}

// Gives direct access to the rows without importing anything, so it can be called before, after or
// without kq_winbox_ginstall. What comes back is the table itself and not a copy: it belongs to
// this file, lasts for the whole run, and the caller must neither change nor free it. The caller
// needs the count to walk it, because the last row is an ordinary binding and nothing behind it
// marks the end.
const kq_tzovbinding *kq_winbox_getbinding(int *count)
{
    // The count is optional: a caller that only wants the address may pass null, and this test
    // keeps the write from going through a null pointer. The table is returned in either case, so
    // a null here is not treated as a failure. When a pointer is given its old value is
    // overwritten without being read, so the caller does not have to set it first.
    if (count != nullptr)
        *count = kq_winbox_nbbinding;
    // The array turns into a pointer to its first row, the one for kq_winbox_ginstall, and its
    // length is lost in doing so. Valid indexes run from 0 to the count less one. The result is
    // never null and is the same on every call, so it may be kept. An index is only a position in
    // the present order and moves when a row is put in before it, so code that looks for one
    // operation does better to go by the name than by a fixed number.
    return kq_winbox_binding;
}

// The counterpart of kq_winbox_getbinding for the textual side: it gives the types and signatures
// as a script would write them, where the other gives the callable rows. The header object sits in
// the unnamed namespace and cannot be named from other files, so this function is how they reach
// it. No count is passed out, as there is a single header and not an array of them. It does not
// depend on the import having run.
const kq_tbindheader *kq_winbox_getheader()
{
    // The address is that of a constant with static storage, so it stays valid after the return,
    // is never null and is the same on each call. Returning the address avoids copying the header,
    // and the const in the return type keeps callers from altering what they all share. The caller
    // does not own it and must not free it.
    return &kq_winbox_header;
}
