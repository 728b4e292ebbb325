#include "kq_scn3d.h"

#include "kq_driver.h"
#include "kq_scn3dcard.h"
#include "kq_thread.h"

namespace {

// The driver's own copies: on the OpenGL modes the card keeps them,
// elsewhere every handle is null.
const kq_tscn3dgeometrylend cardgeometry = {
    [](kq_tscn3d *s) -> void * { return kq_driver_render3dloadstaticgeom(s); },
    [](kq_tscn3d *s) -> void * { return kq_driver_render3dloaddynamicgeom(s); },
    [](void *h) { kq_driver_render3ddrawstaticgeom(static_cast<kq_tgeom *>(h)); },
    [](void *h) { kq_driver_render3ddrawdynamicgeom(static_cast<kq_tgeom *>(h)); },
    [](void *h) { kq_driver_render3dunloadstaticgeom(static_cast<kq_tgeom *>(h)); },
    [](void *h) { kq_driver_render3dunloaddynamicgeom(static_cast<kq_tgeom *>(h)); },
};
const kq_tscn3dgeometrylend *geometry = &cardgeometry;

// The driver's geometry entry points make the card's copies through this.
[[maybe_unused]] const bool kq_scn3d_cardlent = (kq_driver_setgeometrylend(&kq_scn3d_cardlend), true);

void runslice(int slot, int last, int nb, const kq_tscn3dslices *slices)
{
    slices->setparameters(slot, last, nb, slices->context);
    kq_thread_create(slot, slices->worker);
}

} // namespace

void kq_scn3d_setgeometrylend(const kq_tscn3dgeometrylend *lend)
{
    geometry = lend != nullptr ? lend : &cardgeometry;
}

const kq_tscn3dgeometrylend *kq_scn3d_getgeometrylend()
{
    return geometry;
}

void kq_scn3d_runslices(int nbobj3d, const kq_tscn3dslices *slices)
{
    if (slices == nullptr || nbobj3d <= 0)
        return;
    const int nbcore = kq_thread_getnbcore();
    if (nbcore < 2) {
        slices->run(nbobj3d - 1, nbobj3d, slices->context);
        return;
    }
    const int size = nbobj3d / nbcore;
    int last = nbobj3d - 1;
    if (size != 0)
        for (int c = 0; c < nbcore; c++, last -= size) {
            // Slot 0 (every worker busy) runs its slice at once.
            const int slot = kq_thread_getwaiting();
            kq_thread_release(slot);
            runslice(slot, last, size, slices);
        }
    if (last >= 0)
        runslice(0, last, last + 1, slices);
    kq_thread_releaseall();
}
