#ifndef KQ_INTERFACE_H
#define KQ_INTERFACE_H

// Interface screens: a graph document's events turned into the widgets of
// a 2D overlay (drawn into the frame buffer) or a 3D overlay (queued with
// the immediate-mode renderer of a running level), with keyboard, joystick
// and pointer navigation. Every operation accepts a null screen and then
// does nothing or gives 0, -1 or null.

#include <cstdint>

#include "kq_parentclass.h"

struct kq_tbase;
struct kq_tfont;
struct kq_tgrapheditor;
struct kq_txarray;

constexpr int kq_interface_namesize = 512;
constexpr int kq_interface_textsize = 512; // code units of a label's buffer
constexpr int kq_interface_nbaction = 5;

constexpr int kq_interface_flag2d = 1;
constexpr int kq_interface_widgetenabled = 1;
constexpr int kq_interface_widgethidden = 2;

enum kq_tinterfacewidgettype {
    kq_interface_picture = 0,
    kq_interface_label = 1,
    kq_interface_button = 2,
    kq_interface_invisiblebutton = 3,
};

struct kq_tinterfacewidget {
    int32_t flags;
    int32_t type;
    int32_t bitmap;
    int32_t render;
    float x, y;
    float depth;
    float width, height;
    int32_t color[4]; // a, r, g, b
    int32_t value;
    uint16_t *text; // labels only, owned
    int32_t textalign;
    kq_tfont *font; // not owned
};

struct kq_tinterface {
    char name[kq_interface_namesize];
    void *parentvalue;
    kq_tparentcallback parentcallback;
    int32_t ref;
    int32_t flags;
    kq_tgrapheditor *graph; // one reference held
    int32_t inputmode;
    kq_txarray *widgets; // from preinstall to postuninstall
    int32_t selected;
    int32_t activated;
    int32_t action[kq_interface_nbaction]; // up, down, left, right, validate
    int32_t state[kq_interface_nbaction];
    int32_t pulse;
    int32_t backgroundindex;
    int32_t backgroundrender;
    int32_t backgroundcolor[4];
    float backgrounddepth;
    float animy;
    int32_t animrender;
    int32_t animcolor[4];
    float animdepth;
    int32_t animclock;
};

kq_tinterface *kq_interface_new();
void kq_interface_free(kq_tinterface *interface);
void kq_interface_addref(kq_tinterface *interface);
int kq_interface_getref(kq_tinterface *interface);
void *kq_interface_getparentclass(kq_tinterface *interface);
void kq_interface_setparentclass(kq_tinterface *interface, void *value, kq_tparentcallback callback);
char *kq_interface_getname(kq_tinterface *interface);
void kq_interface_setname(kq_tinterface *interface, const char *name);
kq_tgrapheditor *kq_interface_getgrapheditor(kq_tinterface *interface);
// Takes the caller's reference; a graph stored before is not released.
void kq_interface_setgrapheditor(kq_tinterface *interface, kq_tgrapheditor *graph);
int kq_interface_getinputmode(kq_tinterface *interface);
void kq_interface_setinputmode(kq_tinterface *interface, int mode);
void kq_interface_setbackground(kq_tinterface *interface, int index, int render, int a, int r, int g, int b,
                                float depth);
void kq_interface_setanim(kq_tinterface *interface, float y, int render, int a, int r, int g, int b, float depth);
int kq_interface_getselectedwidget(kq_tinterface *interface);
void kq_interface_setselectedwidget(kq_tinterface *interface, int index);
int kq_interface_getactivatedwidget(kq_tinterface *interface);
void kq_interface_setactivatedwidget(kq_tinterface *interface, int index);

// The life cycle; a 3D screen does nothing without its level. Preinstall
// scales the graph's paths, so it runs once per installation.
void kq_interface_preinstall(kq_tinterface *interface, kq_tbase *level);
void kq_interface_install(kq_tinterface *interface, kq_tbase *level);
void kq_interface_uninstall(kq_tinterface *interface, kq_tbase *level);
void kq_interface_postuninstall(kq_tinterface *interface, kq_tbase *level);

// One input step and one drawing a frame.
void kq_interface_manage(kq_tinterface *interface);
void kq_interface_display(kq_tinterface *interface);

int kq_interface_getnbwidget(kq_tinterface *interface);
int kq_interface_getnamedwidget(kq_tinterface *interface, const char *name);
char *kq_interface_widgetgetname(kq_tinterface *interface, int index);
int kq_interface_widgetgettype(kq_tinterface *interface, int index);
int kq_interface_widgetisenabled(kq_tinterface *interface, int index);
void kq_interface_widgetenable(kq_tinterface *interface, int index, int on);
int kq_interface_widgetishidden(kq_tinterface *interface, int index);
void kq_interface_widgethide(kq_tinterface *interface, int index, int on);
void kq_interface_widgetgetcolor(kq_tinterface *interface, int index, int *a, int *r, int *g, int *b);
void kq_interface_widgetsetcolor(kq_tinterface *interface, int index, int a, int r, int g, int b);
void kq_interface_widgetgetattribute(kq_tinterface *interface, int index, float *x, float *y, float *w, float *h);
void kq_interface_widgetsetattribute(kq_tinterface *interface, int index, float x, float y, float w, float h);
int kq_interface_widgetgetvalue(kq_tinterface *interface, int index);
void kq_interface_widgetsetvalue(kq_tinterface *interface, int index, int value);
// Labels only: the others have no text.
uint16_t *kq_interface_widgetgetunicodetext(kq_tinterface *interface, int index);
void kq_interface_widgetsetunicodetext(kq_tinterface *interface, int index, const uint16_t *text);
void kq_interface_widgetsettext(kq_tinterface *interface, int index, const char *text);
// Into the caller's 512 bytes.
void kq_interface_widgetgettext(kq_tinterface *interface, int index, char *buffer);

#endif
