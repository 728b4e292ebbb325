// Interface screens: the input is read as a ".grp" file and made a 2D
// screen (its own type key replaced), installed, run for ten frames of
// input and drawing, each of which must allocate nothing, and freed.
#include "kq_interface.h"

#include <cstdlib>

#include "kq_field.h"
#include "kq_fuzz.h"
#include "kq_grapheditor.h"
#include "kq_input.h"
#include "kq_lowmem.h"
#include "kq_mouse.h"

namespace {

constexpr int64_t kq_fuzz_maxpixels = 1 << 20;

} // namespace

int kq_interface_fuzzone(const uint8_t *data, size_t size)
{
    kq_fuzz_setup(kq_fuzz_heapfromenv());
    kq_fuzz_install("fuzz.grp", data, size);
    kq_tgrapheditor *g = kq_fuzz_modestpicture(data, size, kq_fuzz_maxpixels) ? kq_grapheditor_load("fuzz.grp")
                                                                               : nullptr;
    if (g != nullptr) {
        if (kq_grapheditor_getfield(g) == nullptr)
            kq_grapheditor_setfield(g, kq_field_new());
        kq_tfield *f = kq_grapheditor_getfield(g);
        if (kq_field_getkeyindex(f, "interfacetype") < 0)
            kq_field_insertkey(f, "interfacetype", "2d", "");
        else
            kq_field_setnamedkeyvalue(f, "interfacetype", "2d");
        kq_input_install();
        kq_tinterface *ui = kq_interface_new();
        kq_interface_setgrapheditor(ui, g);
        kq_interface_preinstall(ui, nullptr);
        kq_interface_install(ui, nullptr);
        // Selections and actions from the input's first bytes.
        kq_interface_setselectedwidget(ui, static_cast<int>(kq_fuzz_get32(data, size, 0)));
        kq_interface_setinputmode(ui, static_cast<int>(kq_fuzz_get32(data, size, 4) & 3));
        const int blocks = kq_lowmem_getnbusedblock();
        for (int frame = 0; frame < 10; frame++) {
            const uint32_t bits = kq_fuzz_get32(data, size, 8 + 4 * static_cast<size_t>(frame));
            for (int k = 0; k < 5; k++)
                kq_input_setkeyvalue(ui->action[k], static_cast<int>((bits >> k) & 1));
            kq_mouse_setposx(0, static_cast<int>((bits >> 8) & 1023));
            kq_mouse_setposy(0, static_cast<int>((bits >> 20) & 1023));
            kq_interface_manage(ui);
            kq_interface_display(ui);
            if (kq_lowmem_getnbusedblock() != blocks)
                std::abort(); // a frame allocated
        }
        kq_interface_uninstall(ui, nullptr);
        kq_interface_postuninstall(ui, nullptr);
        kq_interface_free(ui);
        kq_input_uninstall();
    }
    kq_fuzz_finish();
    return 0;
}
