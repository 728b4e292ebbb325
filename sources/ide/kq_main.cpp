// Process entry: starts the driver, runs the application and ends the
// process through the driver.
#include "kq_bvale.h"
#include "kq_driver.h"
#include "kq_tolvenar.h"

namespace {
constexpr int kq_main_heapsize = 4 * 1024 * 1024;
}

int main(int argc, char **argv)
{
    // Only the first argument after the program name is the command line.
    const char *commandline = argc > 1 ? argv[1] : nullptr;
    const char *executablepath = argc > 0 ? argv[0] : nullptr;
    kq_driver_setexternplugin(kq_driver_start(commandline, kq_main_heapsize, executablepath));
    // The editors below the tools reach the picture dialog through it.
    kq_bvale_lend();
    if (kq_tolvenar_install(0) != 0)
        kq_tolvenar_main();
    int status = kq_tolvenar_getexitstatus();
    kq_tolvenar_uninstall();
    kq_driver_stop(kq_driver_getexternplugin());
    // A failed script run must not read as success to the shell.
    kq_driver_exitstatus(status);
    return status;
}
