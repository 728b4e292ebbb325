#ifndef KQ_TESTSTART_H
#define KQ_TESTSTART_H

// The modules the toolkit stands on, started as the program starts them
// (at its default debug level unless told another), over one heap of the
// given size. Header only: the benchmarks use it too, at level 0, so that
// they time the engine without the heap checks.

#include "kq_driver.h"
#include "kq_filevirtual.h"
#include "kq_mouse.h"
#include "kq_scratchbuffer.h"
#include "kq_stream.h"
#include "kq_sys.h"
#include "kq_winbox.h"

inline void kq_teststartmodules(int heapsize, int debuglevel = kq_sys_debugdefault)
{
    kq_driver_setexternplugin(kq_driver_start(nullptr, heapsize, nullptr));
    kq_sys_install();
    kq_sys_setdebugmode(debuglevel);
    kq_scratchbuffer_install();
    kq_stream_install();
    kq_filevirtual_install();
    kq_mouse_install();
}

// The toolkit and those modules stopped again, the driver last.
inline void kq_teststopmodules()
{
    kq_winbox_uninstall();
    kq_mouse_uninstall();
    kq_filevirtual_uninstall();
    kq_stream_uninstall();
    kq_scratchbuffer_uninstall();
    kq_sys_uninstall();
    kq_driver_stop(kq_driver_getexternplugin());
}

#endif
