// The benchmark: 2D presents per second, then triangles per second on every
// back end of the 3D pipeline, each line with a check value, collected with
// a questionnaire into a report the user may edit and save.
#include "kq_tolvenartools.h"

#include <cstdint>

#include "kq_driver.h"
#include "kq_eng3d.h"
#include "kq_field.h"
#include "kq_keyboard.h"
#include "kq_obj3d.h"
#include "kq_profile.h"
#include "kq_profilegraph.h"
#include "kq_scn3d.h"
#include "kq_screen.h"
#include "kq_str.h"
#include "kq_sys.h"
#include "kq_texteditor.h"
#include "kq_texteditorview.h"
#include "kq_thread.h"
#include "kq_version.h"
#include "kq_winbox.h"
#include "kq_winboxdialog.h"
#include "kq_winboxprogress.h"

namespace {

// An empty string means that nothing was set, and the getter then returns the default contact. The
// example text below works the same way.
char kq_tolvenar_benchmarkcontact[kq_str_size] = {};
char kq_tolvenar_benchmarkexample[kq_str_size] = {};
// Zero stands for "not set", so zero itself cannot be chosen as the constant.
uint32_t kq_tolvenar_benchmarkcheck = 0;

constexpr int kq_tolvenar_benchmarkwidth = 640;
constexpr int kq_tolvenar_benchmarkheight = 480;
constexpr int kq_tolvenar_benchmarkbits = 16;
// The 2D test times this many presents and keeps the shortest one.
constexpr int kq_tolvenar_benchmarkflushes = 256;
constexpr int kq_tolvenar_benchmarkfacebuffer = 4096;
// Scales the test scene with the machine: four cores give 4 * 8 = 32 spheres.
constexpr int kq_tolvenar_benchmarkobjectspercore = 8;
// A pass ends once one frame takes this long.
constexpr int kq_tolvenar_benchmarkframelimit = 1000;
constexpr int kq_tolvenar_escape = 27;

// One 3D run: the flags handed to kq_eng3d_install and the text printed inside the parentheses of
// the result line. The label ends in " - " because the check value follows it directly.
struct kq_ttolvenarbenchmarkpass {
    uint32_t flags;
    const char *label;
};
// The passes run in this order, and their rates are summed for the final average.
constexpr kq_ttolvenarbenchmarkpass kq_tolvenar_benchmarkpasses[] = {
    {kq_eng3d_flagwireframe, "wireframe software - "},
    {0, "pure software - "},
    {kq_eng3d_flaghardware, "pure hardware - "},
    {kq_eng3d_flaghardware | kq_eng3d_flagdynamicgeom, "dynamic hardware - "},
    {kq_eng3d_flaghardware | kq_eng3d_flagstaticgeom, "static hardware - "}};
constexpr int kq_tolvenar_nbbenchmarkpass = 5;
// The average divides by the constant, not by the table size, so adding a pass without raising the
// constant stops the build here.
static_assert(sizeof kq_tolvenar_benchmarkpasses / sizeof kq_tolvenar_benchmarkpasses[0] ==
              kq_tolvenar_nbbenchmarkpass);

// Compares the render_multicore setting with a value, ignoring case. A missing key matches neither
// "0" nor "1": the questionnaire then reports the driver's core count, and the passes run without
// installing the thread pool.
bool kq_tolvenar_benchmarkmulticore(const char *value)
{
    const char *v = kq_field_getnamedkeyvalue(kq_sys_getfield(), "render_multicore");
    return v != nullptr && kq_str_cmpcase(v, value) == 0;
}

void kq_tolvenar_reportline(kq_twbtexteditor *report, const char *text)
{
    kq_winbox_texteditorinsertline(report, text, 0, -1, -1);
}

// Results go to the console as well as the report, so they can still be read there when the user
// declines to edit and save.
void kq_tolvenar_reportresult(kq_twbtexteditor *report, const char *text)
{
    kq_winbox_printconsol(text);
    kq_tolvenar_reportline(report, text);
}

// Writes the head of the report: first the questions that the user answers by hand, then the facts
// the program can read itself. The screen mode must already be set, because the resolution line
// reports the current mode. One buffer serves all composed lines, each started afresh with
// kq_str_copy.
void kq_tolvenar_benchmarkquestions(kq_twbtexteditor *report)
{
    char line[kq_str_size];
    kq_tolvenar_reportline(report, "=====================");
    kq_tolvenar_reportline(report, "Tolvenar Kq Benchmark");
    kq_tolvenar_reportline(report, "=====================");
    kq_tolvenar_reportline(report, "");
    kq_str_copy(line, "Please fill the following questions and send this file to ");
    kq_str_append(line, kq_tolvenar_getbenchmarkcontact());
    kq_tolvenar_reportline(report, line);
    kq_tolvenar_reportline(report, "All questions must be filled correctly for being registered with official results!");
    kq_tolvenar_reportline(report, "");
    kq_tolvenar_reportline(report, "Operating system: (ex: Windows XP, MacOsX 10.5, Debian Linux 4.0)");
    kq_tolvenar_reportline(
        report, "Processor, hardware thread, frequency and ram: (ex: AMD Athlon XP 2800+, 1 thread, 1600MHz, 512Mb)");
    kq_tolvenar_reportline(report, "Graphic card and ram: (ex: NVidia GeForce4 420 Go, 32Mb)");
    kq_str_copy(line, "Machine owner and name: ");
    kq_str_append(line, kq_tolvenar_getbenchmarkexample());
    kq_tolvenar_reportline(report, line);

    kq_str_copy(line, "Tolvenar Kq version: ");
    kq_str_append(line, kq_tolvenar_getname());
    kq_tolvenar_reportline(report, line);
    kq_str_copy(line, "Tolvenar Kq driver: ");
    kq_str_append(line, kq_driver_getmachinename());
    kq_tolvenar_reportline(report, line);
    kq_str_copy(line, "Cores detected: ");
    // With render_multicore set to "0" the report states one core, whatever the driver detects.
    kq_str_appenddec(line, kq_tolvenar_benchmarkmulticore("0") ? 1 : kq_driver_threadgetnbcore());
    kq_tolvenar_reportline(report, line);
    kq_str_copy(line, "Screen resolution: ");
    kq_str_appenddec(line, kq_screen_getsizex());
    kq_str_append(line, "*");
    kq_str_appenddec(line, kq_screen_getsizey());
    kq_str_append(line, " ");
    kq_str_appenddec(line, kq_screen_getbitpixel());
    kq_str_append(line, " bits per pixel.");
    kq_tolvenar_reportline(report, line);
}

// Adds the check value and the closing parenthesis, so the caller must have opened one in the line
// already. The number passed has to be the one printed, or the check will not belong to the
// result.
void kq_tolvenar_appendcheck(char *line, int64_t number)
{
    char check[kq_str_size];
    kq_tolvenar_benchmarkcheckvalue(number, check);
    kq_str_append(line, check);
    kq_str_append(line, ").");
}

// Draws and presents the 2D profile display repeatedly and reports the fastest present. Taking the
// minimum keeps single slow frames, caused by other activity on the machine, out of the result.
void kq_tolvenar_benchmark2d(kq_twbtexteditor *report)
{
    kq_screen_clear();
    kq_screen_flush();
    // Starts at 2000, above any time expected of a present, so the first normal reading replaces
    // it. If each reading is longer, 2000 is what gets reported.
    int d = kq_tolvenar_benchmarkframelimit * 2;
    for (int i = 0; i < kq_tolvenar_benchmarkflushes; i++) {
        kq_profile_display2d();
        kq_screen_flush();
        const int t = kq_driver_gettimer();
        d = t < d ? t : d;
    }
    // A driver that reports no time at all must not divide by zero.
    if (d < 1)
        d = 1;
    char line[kq_str_size];
    kq_str_copy(line, "Benchmark result: ");
    kq_str_appenddec(line, d);
    kq_str_append(line, " milliseconds per 2d flush, ");
    // Whole-number division: 4 milliseconds give 250 fps, 3 give 333, and anything above 1000
    // gives 0.
    kq_str_appenddec(line, 1000 / d);
    kq_str_append(line, " fps (");
    kq_tolvenar_appendcheck(line, d);
    kq_tolvenar_reportresult(report, line);
}

// One pass: the best rate seen while the load grows until a frame takes a
// second. Escape ends it early; the result is still the best seen.
int64_t kq_tolvenar_benchmarkpass(kq_tscn3d *scene, int64_t triangles, uint32_t flags, bool *escaped)
{
    // Set up here and undone in the opposite order at the end: progress window, optional thread
    // pool, engine, then scene. The engine is installed anew for each pass because the flags that
    // select the back end are given at installation.
    kq_twbwindow *progress = kq_winbox_installprogress(-1, -1);
    kq_winbox_progress(progress, kq_tolvenar_benchmarktitle, 0, 0);
    const bool pool = kq_tolvenar_benchmarkmulticore("1");
    if (pool)
        kq_thread_install();
    kq_eng3d_install(flags, kq_tolvenar_benchmarkfacebuffer);
    kq_scn3d_install(scene);
    kq_scn3d_setcamera(scene, 0, 0, 1024, 0, 0, 0);
    int64_t best = 0;
    // How many times the whole scene is drawn in one frame; this is the load that grows.
    int64_t u = 1;
    for (;;) {
        // The typed keys are those of the last frame: polled after each
        // present as well, so an Escape in either frame counts.
        bool escape = kq_keyboard_inkey() == kq_tolvenar_escape;
        // Two frames are drawn at each load and both may raise the best rate.
        for (int frame = 0; frame < 2; frame++) {
            kq_eng3d_clearscreen();
            kq_eng3d_begin3d();
            for (int64_t k = 0; k < u; k++)
                kq_scn3d_display(scene);
            kq_eng3d_end3d();
            kq_eng3d_flush();
            // Frames per second times scene copies times triangles per copy: 50 fps with u = 3 and
            // 1000 triangles is 150000 per second. The 64-bit u widens the product, so large rates
            // do not overflow an int.
            const int64_t rate = kq_profile_getelementvalue(kq_profile_elementfps) * u * triangles;
            best = rate > best ? rate : best;
            // The poll stands on the left of the || so that it runs even when escape is already
            // true.
            escape = kq_keyboard_inkey() == kq_tolvenar_escape || escape;
        }
        // Read after the second frame, so that frame decides whether the load may still grow.
        const int t = kq_sys_gettimer();
        if (escape) {
            *escaped = true;
            // Leaves by the common exit below, so an interrupted pass releases the same resources
            // as a finished one.
            break;
        }
        if (t >= kq_tolvenar_benchmarkframelimit)
            break;
        // Frame time as a share of the limit: 250 of 1000 milliseconds shows a quarter of the bar.
        // The limit test above has already passed, so the step stays below full.
        const int step = t * kq_winbox_progressfull / kq_tolvenar_benchmarkframelimit;
        kq_winbox_progress(progress, kq_tolvenar_benchmarktitle, 0, step);
        // Adds one copy per round while u is below 16, then about a sixteenth: 15 becomes 16, 16
        // becomes 18, 32 becomes 35. The added 1 is what keeps small loads growing, since u / 16
        // is zero there.
        u += u / 16 + 1;
    }
    kq_winbox_progress(progress, kq_tolvenar_benchmarktitle, 0, kq_winbox_progressfull);
    // Detaches the scene from the engine while the engine still exists. The scene itself lives on,
    // since the next pass installs it again and kq_tolvenar_benchmark3d frees it.
    kq_scn3d_uninstall(scene);
    kq_eng3d_uninstall();
    if (pool)
        kq_thread_uninstall();
    kq_winbox_uninstallprogress(progress);
    return best;
}

// The five passes and the average; false when Escape ended the run.
bool kq_tolvenar_benchmark3d(kq_twbtexteditor *report)
{
    // One scene serves all passes, so their rates are measured on the same geometry and can be
    // averaged.
    int64_t triangles = 0;
    kq_tscn3d *scene = kq_tolvenar_benchmarkscene(&triangles);
    int64_t total = 0;
    bool escaped = false;
    char line[kq_str_size];
    for (const kq_ttolvenarbenchmarkpass &pass : kq_tolvenar_benchmarkpasses) {
        // Sets escaped when the user interrupts. The best rate so far is still reported before the
        // loop ends.
        const int64_t best = kq_tolvenar_benchmarkpass(scene, triangles, pass.flags, &escaped);
        total += best;
        kq_str_copy(line, "Benchmark result: ");
        kq_str_appendlongdec(line, best);
        kq_str_append(line, " triangles per second (");
        kq_str_append(line, pass.label);
        kq_tolvenar_appendcheck(line, best);
        kq_tolvenar_reportresult(report, line);
        if (escaped)
            break;
    }
    // No average after Escape, even in the last pass: the total would include a pass that was cut
    // short, or lack some altogether.
    if (!escaped) {
        const int64_t average = total / kq_tolvenar_nbbenchmarkpass;
        kq_str_copy(line, "Benchmark result: ");
        kq_str_appendlongdec(line, average);
        kq_str_append(line, " triangles per second (total average -");
        kq_tolvenar_appendcheck(line, average);
        kq_tolvenar_reportresult(report, line);
    }
    kq_scn3d_free(scene);
    return !escaped;
}

} // namespace

// Returns a pointer to the stored text or to the default, not a copy, so a later call of the
// setter changes what an earlier caller sees.
const char *kq_tolvenar_getbenchmarkcontact()
{
    return kq_tolvenar_benchmarkcontact[0] != 0 ? kq_tolvenar_benchmarkcontact : kq_tolvenar_defaultbenchmarkcontact;
}

// Null or an empty string brings the default back.
void kq_tolvenar_setbenchmarkcontact(const char *address)
{
    kq_str_copy(kq_tolvenar_benchmarkcontact, address != nullptr ? address : "");
}

const char *kq_tolvenar_getbenchmarkexample()
{
    return kq_tolvenar_benchmarkexample[0] != 0 ? kq_tolvenar_benchmarkexample : kq_tolvenar_defaultbenchmarkexample;
}

void kq_tolvenar_setbenchmarkexample(const char *example)
{
    kq_str_copy(kq_tolvenar_benchmarkexample, example != nullptr ? example : "");
}

uint32_t kq_tolvenar_getbenchmarkcheck()
{
    return kq_tolvenar_benchmarkcheck != 0 ? kq_tolvenar_benchmarkcheck : kq_tolvenar_defaultbenchmarkcheck;
}

// Passing zero restores the default constant, because the getter reads zero as unset.
void kq_tolvenar_setbenchmarkcheck(uint32_t constant)
{
    kq_tolvenar_benchmarkcheck = constant;
}

// The check value is the low 32 bits of the number, exclusive-or the constant, written in
// hexadecimal. With a constant of 3, the number 5 gives 5 ^ 3 = 6. The upper half does not count,
// so two rates that differ by a multiple of 2^32 share one check value. The buffer out must have
// room for the hexadecimal text.
void kq_tolvenar_benchmarkcheckvalue(int64_t number, char *out)
{
    const uint32_t low = static_cast<uint32_t>(static_cast<uint64_t>(number));
    kq_str_inttohex(out, static_cast<int>(low ^ kq_tolvenar_getbenchmarkcheck()));
}

// Builds one sphere, welds and maps it, then copies it until the scene holds the wanted number of
// objects. Preparing the first object before copying spares repeating that work on each copy. The
// caller owns the scene and must free it with kq_scn3d_free.
kq_tscn3d *kq_tolvenar_benchmarkscene(int64_t *triangles)
{
    kq_tscn3d *scene = kq_scn3d_new();
    kq_scn3d_createsphere(scene, "Sphere", 0, 0, 0, 256, 32, 0, 12, 255, 255, 255, 255);
    kq_scn3d_weld(scene);
    kq_obj3d_spheremap(kq_scn3d_getindexedobj3d(scene, 0), 0);
    const int cores = kq_driver_threadgetnbcore();
    // A driver that reports no core counts as one, which gives 8 objects. The render_multicore
    // setting plays no part here.
    const int wanted = kq_tolvenar_benchmarkobjectspercore * (cores > 0 ? cores : 1);
    // The first test keeps the loop from copying object 0 out of an empty scene, should the sphere
    // not have been created.
    while (kq_scn3d_getnbobj3d(scene) > 0 && kq_scn3d_getnbobj3d(scene) < wanted)
        kq_scn3d_copyobj3d(scene, 0);
    *triangles = 0;
    // Counted after the copying, so the total covers each object that one display of the scene
    // draws.
    for (int i = 0; i < kq_scn3d_getnbobj3d(scene); i++)
        *triangles += kq_obj3d_getnbtriangle(kq_scn3d_getindexedobj3d(scene, i));
    return scene;
}

// The order matters: the mode is set first because the questionnaire records it and the tests draw
// in it, and profiling is enabled before the 3D passes, which read their frame rate from the
// profiler. Returns false when Escape ended the 3D run.
bool kq_tolvenar_benchmarkreport(kq_twbtexteditor *report)
{
    kq_screen_setmode(kq_tolvenar_benchmarkwidth, kq_tolvenar_benchmarkheight, kq_tolvenar_benchmarkbits, -1,
                      kq_screen_getdrivername());
    kq_sys_setdebugmode(0);
    kq_profile_enable();
    kq_tolvenar_benchmarkquestions(report);
    kq_tolvenar_benchmark2d(report);
    return kq_tolvenar_benchmark3d(report);
}

int kq_tolvenar_benchmark()
{
    kq_winbox_printconsol("");
    kq_winbox_printconsol("Welcome to the Tolvenar Kq Benchmark program.");
    kq_winbox_printconsol("Please close all other applications before running the benchmark.");
    char line[kq_str_size];
    kq_str_copy(line, "Launch all the benchmark executables, fill question in the generated kqbenchmark.txt file, and "
                      "then send it to ");
    kq_str_append(line, kq_tolvenar_getbenchmarkcontact());
    kq_winbox_printconsol(line);
    kq_winbox_printconsol("The benchmark can take few minutes, you can press esc for abort.");
    // Nothing has been allocated yet, so declining can return at once.
    if (kq_winbox_request("Do you want to continue?", -1, -1) != kq_winbox_requestok)
        return 0;
    kq_twbtexteditor *report = kq_winbox_texteditornew();
    kq_winbox_texteditorsetname(report, kq_tolvenar_benchmarkfile);
    // An interrupted run skips the question, and its report is freed unsaved. The editor receives
    // the address of report, so the free below uses whatever pointer is left there afterwards.
    if (kq_tolvenar_benchmarkreport(report) &&
        kq_winbox_request("Do you want to edit and save result?", -1, -1) == kq_winbox_requestok)
        kq_winbox_texteditor(kq_tolvenar_benchmarktitle, &report, -1, -1, -1, -1, 0, 7);
    kq_winbox_texteditorfree(report);
    kq_winbox_consol(-1, -1);
    return 0;
}
