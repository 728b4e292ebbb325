// The material property dialog.
#include "kq_material3d.h"

#include "kq_bitmap.h"
#include "kq_winbox.h"
#include "kq_winboxwindow.h"

namespace {

constexpr char kq_material3d_dialogtitle[] = "Material property";
constexpr int kq_material3d_dialogsizex = 200;
constexpr int kq_material3d_dialogsizey = 88;
// The animation choice of a texture animation: no box checked.
constexpr int kq_material3d_dialognochoice = -1;

// What the controls are bound to.
struct kq_tmaterial3ddialog {
    // The four animation boxes share this one field, so it holds a single animation number, or
    // kq_material3d_dialognochoice when the material's type lies outside the known range.
    int choice;
    int speed;
    int sizex;
    int sizey;
    int mipmap;
    int dynamic;
    int compression;
    int filtering;
};

// Takes the values through the material's getters, so the dialog shows what the material reports
// and not always what it stores. Only the animation type is read straight from the member, which
// is why it gets its own range check.
kq_tmaterial3ddialog readvalues(kq_tmaterial3d *m)
{
    kq_tmaterial3ddialog v{};
    // A type outside the range from none to wave becomes -1. If no box is touched, both snapshots
    // still hold -1 and writeback leaves the stored type alone.
    v.choice = m->animationtype >= kq_material3d_animationnone && m->animationtype <= kq_material3d_animationwave
                   ? m->animationtype
                   : kq_material3d_dialognochoice;
    v.speed = kq_material3d_getanimationspeed(m);
    kq_material3d_getanimationsize(m, &v.sizex, &v.sizey);
    v.mipmap = kq_material3d_getmipmap(m);
    v.dynamic = kq_material3d_isdynamic(m);
    v.compression = kq_material3d_getcompression(m);
    v.filtering = kq_material3d_getfiltering(m);
    return v;
}

// The controls are given addresses inside v, so v must stay in place until the window is killed.
void createcontrols(kq_twbwindow *w, kq_tmaterial3ddialog &v)
{
    // The four boxes for choice carry the numbers 0, 3, 1 and 2 in order of creation. These
    // literals have to agree with the animation constants that writeback switches on.
    kq_winbox_windowcreatecheckboxressource(w, "No animation", "No animation", 2, 2, 0, 0, &v.choice, 0);
    kq_winbox_windowcreatecheckboxressource(w, "Wave animation", "Wave animation", 97, 12, 0, 3, &v.choice, 0);
    kq_winbox_windowcreatecheckboxressource(w, "Block animation", "Block animation", 97, 2, 0, 1, &v.choice, 0);
    kq_winbox_windowcreateintinputressource(w, "Animation speed", "Animation speed", 2, 23, 5, 0,
                                            kq_material3d_speedmax, &v.speed, 0);
    kq_winbox_windowcreateintinputressource(w, "Block size x", "Block size x", 2, 35, 1, 0, kq_material3d_sizemax,
                                            &v.sizex, 0);
    kq_winbox_windowcreateintinputressource(w, "Block size y", "Block size y", 97, 35, 1, 0, kq_material3d_sizemax,
                                            &v.sizey, 0);
    kq_winbox_windowcreatelineressource(w, "Line 1", "", 2, 68, 198, 0);
    // kq_material3d_edit finds this button and "Close" by their resource names, so a rename has to
    // be made in both places.
    kq_winbox_windowcreatebuttonressource(w, "Edit texture", "Edit texture", nullptr, 2, 75, 0, 0, 0);
    kq_winbox_windowcreatebuttonressource(w, "Close", "Close", nullptr, 174, 75, 0, 0, 0);
    kq_winbox_windowcreatecheckboxressource(w, "Mipmap", "Mipmap", 2, 47, 0, 1, &v.mipmap, 0);
    kq_winbox_windowcreatecheckboxressource(w, "Dynamic", "Dynamic", 97, 47, 0, 1, &v.dynamic, 0);
    kq_winbox_windowcreatecheckboxressource(w, "Scrolling animation", "Scrolling animation", 2, 12, 0, 2, &v.choice,
                                            0);
    kq_winbox_windowcreatecheckboxressource(w, "Compression", "Compression", 97, 57, 0, 1, &v.compression, 0);
    kq_winbox_windowcreatecheckboxressource(w, "Filtering", "Filtering", 2, 57, 0, 1, &v.filtering, 0);
}

// Only what a control changed: a dynamic material shows mip maps and
// compression off, and closing it untouched must not store that.
void writeback(kq_tmaterial3d *m, const kq_tmaterial3ddialog &was, const kq_tmaterial3ddialog &v)
{
    if (v.choice != was.choice) {
        switch (v.choice) {
        case kq_material3d_animationnone:
            kq_material3d_disableanimation(m);
            break;
        case kq_material3d_animationblock:
            kq_material3d_setanimationtypeblock(m);
            break;
        case kq_material3d_animationscroll:
            kq_material3d_setanimationtypescroll(m);
            break;
        case kq_material3d_animationwave:
            kq_material3d_setanimationtypewave(m);
            break;
        default:
            break;
        }
    }
    if (v.speed != was.speed)
        kq_material3d_setanimationspeed(m, v.speed);
    // One call sets both axes, so an untouched axis is passed as the material's own member, not as
    // the value shown. If x goes from 4 to 8 and y is left alone, the call gets 8 and m->sizey.
    if (v.sizex != was.sizex || v.sizey != was.sizey)
        kq_material3d_setanimationsize(m, v.sizex != was.sizex ? v.sizex : m->sizex,
                                       v.sizey != was.sizey ? v.sizey : m->sizey);
    if (v.mipmap != was.mipmap)
        kq_material3d_setmipmap(m, v.mipmap);
    if (v.filtering != was.filtering)
        kq_material3d_setfiltering(m, v.filtering);
    if (v.compression != was.compression)
        kq_material3d_setcompression(m, v.compression);
    if (v.dynamic != was.dynamic)
        kq_material3d_setdynamic(m, v.dynamic);
}

// A copy of the texture through the lent paint tool, its result taken into
// the material's own bitmap (other holders keep their pointer) and made fit
// again. A reference cell only borrows its pixels: it is not edited.
void edittexture(kq_tmaterial3d *m)
{
    kq_tbitmap *b = kq_material3d_getbitmap(m);
    if (b == nullptr || (m->flags & kq_material3d_flagreference) != 0)
        return;
    // A null result means there is nothing to take over, and the function leaves before the merge.
    kq_tbitmap *edited = kq_winbox_applicationeditcopy(b);
    if (edited == nullptr)
        return;
    kq_bitmap_merge(b, edited);
    // The edited copy belongs to this function once returned. Its pixels are already merged into
    // b, so it can go.
    kq_bitmap_free(edited);
    kq_material3d_setbitmap(m, b);
}

} // namespace

// Returns 0 when there is no material or the window can't be created, and 1 once the dialog has
// run, even if nothing was changed.
int kq_material3d_edit(kq_tmaterial3d *material)
{
    if (material == nullptr)
        return 0;
    const kq_tmaterial3ddialog was = readvalues(material);
    // The controls work on v, while was keeps the opening state that writeback compares against.
    kq_tmaterial3ddialog v = was;
    kq_tbitmap *b =
        kq_winbox_windowcreatebitmap(kq_material3d_dialogtitle, kq_material3d_dialogsizex, kq_material3d_dialogsizey,
                                     nullptr, kq_winbox_getcolor1(), kq_winbox_getcolor2(), kq_winbox_getcolor3());
    kq_twbwindow *w = kq_winbox_windowcreate(kq_material3d_dialogtitle, b, nullptr, kq_wbwindow_flagnone, -1, -1);
    // Without a window nothing has taken the bitmap over, so it is freed here.
    if (w == nullptr) {
        kq_bitmap_free(b);
        return 0;
    }
    createcontrols(w, v);
    for (;;) {
        kq_winbox_windowdisplay(w);
        // A texture edit acts on the material at once. It is not part of v and doesn't wait for
        // the dialog to close.
        if (kq_winbox_windowtestressource(w, "Edit texture") != 0)
            edittexture(material);
        if (kq_winbox_windowtestressource(w, "Close") != 0)
            break;
        int x = 0, y = 0;
        if (kq_winbox_windowtest(w, &x, &y) == -1)
            break;
    }
    // Both ways out of the loop, the Close button and a -1 from the window test, arrive here, so
    // there is no way to cancel the edits.
    writeback(material, was, v);
    kq_winbox_windowkill(w);
    return 1;
}
