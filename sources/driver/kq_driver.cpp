// The portable part of the platform driver: life cycle, leak report, host
// utilities and platform settings. Host calls go through kq_driverhost.h.
#include "kq_driver.h"

#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "kq_consolprint.h"
#include "kq_drivergl.h"
#include "kq_driverhost.h"
#include "kq_driverpump_local.h"
#include "kq_lowmem.h"
#include "kq_mem.h"
#include "kq_plugin.h"
#include "kq_str.h"
#include "kq_sys.h"

// The driver's one shared state record. kq_driver_startdriver clears it as raw bytes, so a value
// stored here earlier, such as an extern plugin table, does not survive a start.
kq_tdriver ptr_tdriver;

namespace {

constexpr int kq_driver_consollinesize = 512;
constexpr const char *kq_driver_defaulttitle = "Tolvenar Kq";
constexpr const char *kq_driver_messagetitle = "Message";
constexpr int kq_driver_starttime = 14;

// Leak report limits: blocks dumped, bytes dumped per block from its header,
// bytes per pair of dump lines and the characters each byte adds to a line.
constexpr int kq_driver_leakmaxblock = 32;
// Also the size of a stack buffer in kq_driver_dumpblock, so raising it grows that function's
// stack frame.
constexpr unsigned kq_driver_leakmaxbyte = 1024;
constexpr int kq_driver_leakbyteperline = 80;
constexpr int kq_driver_leakcharperbyte = 3;
// 80 * 3 + 1 = 241 characters: one full dump line and its terminating NUL.
constexpr int kq_driver_leaklinesize = kq_driver_leakbyteperline * kq_driver_leakcharperbyte + 1;

// Held by value. Each user below tests its own function pointer and takes a default path when that
// one is null, so a partly filled set works.
kq_tdriverhooks kq_driver_hooks;

const char kq_driver_hexdigit[] = "0123456789abcdef";

// Prints a hex line and a text line for each run of 80 bytes. A count of 100 gives one pair for 80
// bytes and one for the remaining 20; a count of 0 prints nothing.
void kq_driver_dumpblock(const unsigned char *block, unsigned count)
{
    // Read through the heap manager: the header and the block's red zone
    // are poisoned in sanitizer builds.
    unsigned char start[kq_driver_leakmaxbyte];
    if (count > kq_driver_leakmaxbyte)
        count = kq_driver_leakmaxbyte;
    kq_lowmem_copyraw(start, block, static_cast<int>(count));
    char hex[kq_driver_leaklinesize];
    char text[kq_driver_leaklinesize];
    int n = 0;
    for (unsigned i = 0; i < count; i++) {
        unsigned char b = start[i];
        // Both lines advance three characters per byte, which keeps each character under its hex
        // pair: 0x41 adds "41 " to one and " A " to the other.
        char *h = hex + n * kq_driver_leakcharperbyte;
        char *t = text + n * kq_driver_leakcharperbyte;
        h[0] = kq_driver_hexdigit[b >> 4];
        h[1] = kq_driver_hexdigit[b & 15];
        h[2] = ' ';
        t[0] = ' ';
        // Bytes outside printable ASCII become '?', so control codes and NULs can neither disturb
        // the console nor cut the line short.
        t[1] = (b >= 32 && b <= 126) ? static_cast<char>(b) : '?';
        t[2] = ' ';
        n++;
        // The second condition flushes a last line that is not full; without it the tail of most
        // blocks would be lost.
        if (n == kq_driver_leakbyteperline || i + 1 == count) {
            hex[n * kq_driver_leakcharperbyte] = 0;
            text[n * kq_driver_leakcharperbyte] = 0;
            kq_driver_printconsol(hex);
            kq_driver_printconsol(text);
            n = 0;
        }
    }
}

// "Id:" id " File:" file " Line:" line of used block n.
void kq_driver_appendblockorigin(char *line, int n, const char *idlabel)
{
    // Appends only, so the caller must pass a line that is already terminated. The leak loop
    // empties it first, while the closing summary adds to its existing text.
    kq_str_append(line, idlabel);
    kq_str_appenddec(line, kq_lowmem_getblockid(n));
    kq_str_append(line, " File:");
    const char *file = kq_lowmem_getblockfile(n);
    kq_str_append(line, file != nullptr ? file : "");
    kq_str_append(line, " Line:");
    kq_str_appenddec(line, kq_lowmem_getblockline(n));
}

// Needs the heap manager's block records, so it has to run before kq_lowmem_reset. Its text is
// built on the stack, and thus adds no block to the count being reported.
void kq_driver_reportleaks()
{
    int n = kq_lowmem_getnbusedblock();
    if (n == 0)
        return;
    char line[512];
    kq_str_copy(line, "Memory block still allocated found: ");
    kq_str_appenddec(line, n);
    kq_driver_printconsol(line);
    kq_driver_printconsol("Dumping blocks...");
    // Only the listing is limited: with 40 blocks left, 32 are dumped, yet both summary lines
    // still say 40.
    int shown = n < kq_driver_leakmaxblock ? n : kq_driver_leakmaxblock;
    for (int i = 0; i < shown; i++) {
        line[0] = 0;
        kq_driver_appendblockorigin(line, i, "Id:");
        kq_driver_printconsol(line);
        unsigned size = kq_lowmem_getblocksize(i);
        kq_str_copy(line, "Size:");
        kq_str_appendlongdec(line, static_cast<long>(size));
        kq_driver_printconsol(line);
        kq_driver_printconsol("Binary dump:");
        // The dump starts at the header and never reads past the block.
        const unsigned char *data = static_cast<const unsigned char *>(kq_lowmem_getblock(i));
        // The heap manager's pointer is past the block's header, hence the step back by the header
        // size. A null block keeps its Id and Size lines but gets no dump.
        if (data != nullptr)
            kq_driver_dumpblock(data - kq_lowmem_blockheadersize,
                                size < kq_driver_leakmaxbyte ? size : kq_driver_leakmaxbyte);
    }
    // The closing line repeats the count with the origin of block 0, so one message is enough to
    // start a search.
    kq_str_copy(line, "Memory block still allocated found: ");
    kq_str_appenddec(line, kq_lowmem_getnbusedblock());
    kq_driver_appendblockorigin(line, 0, " id:");
    // kq_driver_messagebox prints its text to the console too, so the summary reaches a console in
    // either debug setting.
    if (kq_sys_getdebugmode() != 0)
        kq_driver_messagebox(line);
    else
        kq_winbox_printconsol(line);
}

} // namespace

// ---- life cycle ----

kq_texternplugin *kq_driver_start(const char *commandline, int heapsize, const char *executablepath)
{
    kq_driver_install();
    // The registry is cleared before any allocation exists.
    kq_plugin_install();
    // A zero or negative heap size is passed on as 0, which keeps a negative int from turning into
    // a huge unsigned size.
    kq_lowmem_init(heapsize > 0 ? static_cast<unsigned>(heapsize) : 0u);
    kq_sys_setcommandline(commandline != nullptr ? commandline : "");
    // Entry 0 (the owner) is null in the host's copy.
    auto *table = static_cast<kq_texternplugin *>(kq_mem_clearalloc(sizeof(kq_texternplugin)));
    kq_plugin_filltable(table, nullptr);
    // Comes after the heap is up and the table is filled. It clears ptr_tdriver, and the table is
    // not registered there: that takes a call to kq_driver_setexternplugin.
    kq_driver_startdriver(executablepath);
    return table;
}

// Takes the table that kq_driver_start returned and frees it; null is accepted. The result is
// null, so a caller can assign it over its own pointer.
kq_texternplugin *kq_driver_stop(kq_texternplugin *table)
{
    kq_driver_stopdriver();
    // Freed before the report, or the table itself would be listed as a leak.
    if (table != nullptr)
        kq_mem_dealloc(table);
    // A different table registered in the meantime is left in place.
    if (ptr_tdriver.externplugin == table)
        ptr_tdriver.externplugin = nullptr;
    // Libraries, names and lists go before the leak report counts blocks.
    kq_plugin_uninstall();
    kq_mem_uninstall();
    kq_driver_reportleaks();
    kq_lowmem_reset();
    kq_driver_uninstall();
    return nullptr;
}

void kq_driver_exit()
{
    kq_driver_exitstatus(0);
}

void kq_driver_exitstatus(int status)
{
    // A hook that returns makes this function return as well, so callers cannot rely on the
    // process ending here.
    if (kq_driver_hooks.exit != nullptr) {
        kq_driver_hooks.exit(kq_driver_hooks.user, status);
        return;
    }
    kq_driverhost_exit(status);
}

// The clearing must stay first, since the later steps fill fields of the same record. The result
// is 0 in every case.
int kq_driver_startdriver(const char *executablepath)
{
    // The shared words are atomics, zero like the rest.
    std::memset(static_cast<void *>(&ptr_tdriver), 0, sizeof ptr_tdriver);
    if (executablepath != nullptr)
        kq_str_copy(ptr_tdriver.executablepath, executablepath);
    // The host's own path replaces whatever the caller passed.
    char hostpath[kq_driver_pathsize];
    if (kq_driverhost_getexecutablepath(hostpath, kq_driver_pathsize) == 0)
        kq_str_copy(ptr_tdriver.executablepath, hostpath);
    kq_driver_soundinstall();
    // The key translations and the host cursor.
    kq_driver_startinput();
    // The first frame measured after start reports the longest frame time.
    ptr_tdriver.frametime = kq_driver_starttime;
    ptr_tdriver.latestpumptime = kq_driver_starttime;
    ptr_tdriver.previouspumptime = kq_driver_starttime;
    kq_driver_threadinstall();
    // Guarantees a count of at least one after the thread setup, whatever was detected.
    if (ptr_tdriver.nbprocessor <= 0)
        ptr_tdriver.nbprocessor = 1;
    kq_str_copy(ptr_tdriver.windowtitle, kq_driver_defaulttitle);
    // No window yet: the first one comes with the first mode set.
    kq_driver_screeninit();
    return 0;
}

namespace {

// This stub and those after it answer 0, null or nothing. They fill the table used until a screen
// layer lends its own.
int kq_driver_screennone()
{
    return 0;
}

uint16_t *kq_driver_screennobuffer()
{
    return nullptr;
}

int kq_driver_screenkeepbuffer(uint16_t *)
{
    return 0;
}

int kq_driver_screennoinsert(int, int, int, int, uint16_t *, uint16_t *, const char *)
{
    return 0;
}

int kq_driver_screennomode(int, int, int, int, const char *)
{
    return 0;
}

void kq_driver_screenkeepmode(int) {}

int kq_driver_screennomodefield(int)
{
    return 0;
}

uint16_t *kq_driver_screennomodebuffer(int)
{
    return nullptr;
}

const char *kq_driver_screennomodename(int)
{
    return nullptr;
}

// Filled by position, so the order must follow the fields of kq_tdriverscreenlend. Many slots
// share a signature, and two swapped entries would still compile.
constexpr kq_tdriverscreenlend kq_driver_screenstart = {
    kq_driver_screennone,       kq_driver_screennone,       kq_driver_screennone,
    kq_driver_screennobuffer,   kq_driver_screennone,       kq_driver_screennone,
    kq_driver_screenkeepbuffer, kq_driver_screenkeepbuffer, kq_driver_screennone,
    kq_driver_screennoinsert,   kq_driver_screennomode,     kq_driver_screennone,
    kq_driver_screenkeepmode,   kq_driver_screennone,       kq_driver_screennomodefield,
    kq_driver_screennomodefield, kq_driver_screennomodefield, kq_driver_screennomodefield,
    kq_driver_screennomodebuffer, kq_driver_screennomodebuffer, kq_driver_screennomodename,
    kq_driver_screennone,
};

// Never null, which lets callers use its functions without a check.
const kq_tdriverscreenlend *kq_driver_screenlend = &kq_driver_screenstart;

} // namespace

// Keeps the pointer and not a copy: the lent table must stay valid until another one, or null for
// the stubs, is set.
void kq_driver_setscreenlend(const kq_tdriverscreenlend *lend)
{
    kq_driver_screenlend = lend != nullptr ? lend : &kq_driver_screenstart;
}

const kq_tdriverscreenlend *kq_driver_getscreenlend()
{
    return kq_driver_screenlend;
}

int kq_driver_stopdriver()
{
    // The mode is asked through the lent table, so the console buffer is released before the
    // screen reset that follows.
    if (kq_driver_isconsolemode() != 0)
        kq_driver_screenlend->deallocbuffer();
    kq_driver_screenreset();
    kq_driver_screenlend->freemode();
    kq_driver_sounduninstall();
    // The pointer leaves relative mode and shows again.
    kq_driver_stopinput();
    kq_driver_threaduninstall();
    kq_driverhost_videostop();
    kq_driverhost_removeswapdirectory();
    return 0;
}

int kq_driver_install()
{
    return 0;
}

int kq_driver_uninstall()
{
    return 0;
}

// Stores the pointer without taking ownership. kq_driver_stop clears it only when it is the very
// table being freed.
int kq_driver_setexternplugin(kq_texternplugin *table)
{
    ptr_tdriver.externplugin = table;
    return 0;
}

kq_texternplugin *kq_driver_getexternplugin()
{
    return ptr_tdriver.externplugin;
}

const char *kq_driver_getmachinename()
{
    return "x64_linux";
}

int kq_driver_getmachinetype()
{
    return 1;
}

// ---- frame timer ----

namespace {

// Caps a frame after a long stall, so a pause of a minute still counts as 2000 ms.
constexpr uint32_t kq_driver_maxframetime = 2000;
// Short frames wait until 7 ms have passed, which limits the rate to about 142 frames per second.
constexpr uint32_t kq_driver_minframetime = 7;

int64_t kq_driver_monotonic()
{
    // A clock hook must answer in microseconds, as kq_driver_readclock divides by 1000 to get
    // milliseconds.
    if (kq_driver_hooks.clock != nullptr)
        return kq_driver_hooks.clock(kq_driver_hooks.user);
    return kq_driverhost_getmonotonic();
}

// Milliseconds of the monotonic clock, wrapping in 32 bits.
uint32_t kq_driver_readclock()
{
    // The low 32 bits wrap about every 49.7 days; kq_driver_updatetimer takes differences in
    // unsigned arithmetic for this reason.
    return static_cast<uint32_t>(static_cast<uint64_t>(kq_driver_monotonic() / 1000));
}


} // namespace

// Measures the time since the previous call and sleeps until it reaches the minimum. With a clock
// hook set, that clock has to advance across sleeps, or the loop does not end.
int kq_driver_updatetimer()
{
    // Read once before the loop. Each pass overwrites latestpumptime, but the elapsed time is
    // still counted from the previous frame, so short waits add up: 5, 6, then 7 ms.
    uint32_t previous = static_cast<uint32_t>(ptr_tdriver.latestpumptime);
    ptr_tdriver.previouspumptime = static_cast<int32_t>(previous);
    uint32_t elapsed = 0;
    for (;;) {
        uint32_t now = kq_driver_readclock();
        ptr_tdriver.latestpumptime = static_cast<int32_t>(now);
        // The clock's origin is arbitrary: the first frame after start is the longest.
        if (ptr_tdriver.timerstarted == 0) {
            ptr_tdriver.timerstarted = 1;
            elapsed = kq_driver_maxframetime;
            break;
        }
        // Unsigned subtraction survives the wrap: from 0xFFFFFFF0 to 0x00000005 is 21 ms. The mask
        // keeps the result below 2^31; a clock that steps back gives a huge value, which the cap
        // turns into 2000.
        elapsed = (now - previous) & 0x7fffffffu;
        if (elapsed > kq_driver_maxframetime)
            elapsed = kq_driver_maxframetime;
        if (elapsed >= kq_driver_minframetime)
            break;
        kq_driver_sleep(1);
    }
    ptr_tdriver.frametime = static_cast<int32_t>(elapsed);
    return 0;
}

int kq_driver_gettimer()
{
    return ptr_tdriver.frametime;
}

// Microseconds, unlike kq_driver_gettimer, and 0 unless debug mode is positive. The 32 bits wrap
// after about 71 minutes and can be negative as an int, so compare readings by unsigned
// difference.
int kq_driver_getfasttimer()
{
    if (kq_sys_getdebugmode() <= 0)
        return 0;
    return static_cast<int>(static_cast<uint32_t>(static_cast<uint64_t>(kq_driver_monotonic())));
}

int kq_driver_sleep(int ms)
{
    if (kq_driver_hooks.sleep != nullptr)
        kq_driver_hooks.sleep(kq_driver_hooks.user, ms);
    else
        kq_driverhost_sleep(ms);
    return 0;
}

// The event pump, typed keys and game-input mode are in linux/kq_driverpump.cpp.

// ---- host utilities ----

int kq_driver_printconsol(const char *text)
{
    if (text == nullptr)
        text = "";
    if (kq_driver_hooks.printconsol != nullptr)
        return kq_driver_hooks.printconsol(kq_driver_hooks.user, text);
    return kq_driverhost_printline(text);
}

// The out buffer must hold 512 bytes. It is emptied before any reading, so a reader that writes
// nothing leaves an empty string.
int kq_driver_inputconsol(const char *prompt, char *out)
{
    if (out == nullptr)
        return -1;
    out[0] = 0;
    if (prompt == nullptr)
        prompt = "";
    if (kq_driver_hooks.inputconsol != nullptr) {
        int r = kq_driver_hooks.inputconsol(kq_driver_hooks.user, prompt, out);
        // A hook is not told the buffer size, so the last byte is forced to NUL.
        out[kq_driver_consollinesize - 1] = 0;
        return r;
    }
    return kq_driverhost_inputline(prompt, out, kq_driver_consollinesize);
}

int kq_driver_directconsol()
{
    const kq_tdriverhooks *hooks = kq_driver_gethooks();
    return hooks->directconsol != nullptr ? hooks->directconsol(hooks->user) : 0;
}

// The text goes to the console in every case. Only a hook can supply a button; the host's own box
// leaves the result at 0.
int kq_driver_messagebox(const char *text)
{
    if (text == nullptr)
        text = "";
    int button = 0;
    if (kq_driver_hooks.messagebox != nullptr)
        button = kq_driver_hooks.messagebox(kq_driver_hooks.user, text);
    else if (kq_driver_isconsolemode() == 0)
        // Without a display the alert cannot be shown; the console line below remains.
        kq_driverhost_messagebox(kq_driver_messagetitle, text);
    kq_driver_printconsol(text);
    return button;
}

int kq_driver_getdate(int *date, int *time)
{
    if (kq_driver_hooks.getdate != nullptr) {
        // The hook writes to locals, so it gets valid pointers even when the caller passes null
        // for a part it does not want. Its values are handed on as they are and must already be
        // packed like those below.
        int d = 0;
        int t = 0;
        kq_driver_hooks.getdate(kq_driver_hooks.user, &d, &t);
        if (date != nullptr)
            *date = d;
        if (time != nullptr)
            *time = t;
        return 0;
    }
    kq_tdriverhostdate d;
    kq_driverhost_getutc(&d);
    // Year, month and day from the high bits down: 15 March 2024 becomes 0x07E8030F, so packed
    // dates compare in calendar order.
    uint32_t dv = (static_cast<uint32_t>(d.year) << 16) | (static_cast<uint32_t>(d.month) << 8) |
                  static_cast<uint32_t>(d.day);
    // Hour, minute and second fill the upper three bytes and the lowest stays 0: 13:45:30 becomes
    // 0x0D2D1E00. The time is UTC, not local.
    uint32_t tv = (static_cast<uint32_t>(d.hour) << 24) | (static_cast<uint32_t>(d.minute) << 16) |
                  (static_cast<uint32_t>(d.second) << 8);
    if (date != nullptr)
        *date = static_cast<int>(dv);
    if (time != nullptr)
        *time = static_cast<int>(tv);
    return 0;
}

// No size is passed, so out must have room for the whole stored path. The name is converted in
// place and the result is the conversion's.
int kq_driver_getexecutablefilename(char *out)
{
    if (out == nullptr)
        return -1;
    kq_str_copy(out, ptr_tdriver.executablepath);
    return kq_driver_convertnamefromfilesystem(out);
}

// Follows whichever screen table is lent at the moment, so the answer can change after
// kq_driver_setscreenlend.
int kq_driver_isconsolemode()
{
    return kq_driver_screenlend->getdriverid() == kq_driver_screenidconsole ? 1 : 0;
}

int kq_driver_isopenglmode()
{
    int id = kq_driver_screenlend->getdriverid();
    return id == kq_driver_screenidopengl1 || id == kq_driver_screenidopengl2 ? 1 : 0;
}

float kq_driver_getznearlimit()
{
    // The OpenGL depth range starts further out than the software one.
    return kq_driver_isopenglmode() != 0 ? 16.0f : 1.0f;
}

// glibc blocks are 16-byte aligned on this host, which the heap manager needs.
static_assert(alignof(std::max_align_t) >= 16);

// Returns null for a size of zero or less, and also when memory runs out.
void *kq_driver_memalloc(int size)
{
    if (size <= 0)
        return nullptr;
    // Large requests try the host's huge pages first and fall back to malloc. kq_driver_memdealloc
    // calls std::free on either kind, so kq_driverhost_hugealloc must return memory that std::free
    // accepts.
    if (static_cast<size_t>(size) >= kq_driverhost_hugepage)
        if (void *p = kq_driverhost_hugealloc(static_cast<size_t>(size)); p != nullptr)
            return p;
    return std::malloc(static_cast<size_t>(size));
}

// A size of 0 frees the block, while a negative one leaves it untouched. Both return null, as does
// a failed realloc, after which the old block is still valid and owned by the caller.
void *kq_driver_memrealloc(void *block, int size)
{
    if (size < 0)
        return nullptr;
    if (size == 0) {
        std::free(block);
        return nullptr;
    }
    return std::realloc(block, static_cast<size_t>(size));
}

void *kq_driver_memdealloc(void *block)
{
    std::free(block);
    return nullptr;
}

int kq_driver_dspfill(void *, int, int)
{
    return 0;
}

int kq_driver_dspmove(const void *, void *, int)
{
    return 0;
}

// Negative input gives 0, where std::sqrt would return NaN.
float kq_driver_sqrt(float x)
{
    // Also 0 for NaN, which fails the comparison.
    if (!(x > 0.0f))
        return 0.0f;
    return std::sqrt(x);
}

// Stops in the debugger when one is attached; otherwise the call has no effect.
int kq_driver_exception()
{
    if (kq_driverhost_isdebuggerattached() != 0)
        kq_driverhost_breakpoint();
    return 0;
}

// ---- platform settings ----

int kq_driver_extgetint(int id)
{
    // The test seam stands in for a card.
    if (kq_driver_hooks.render3dext != nullptr &&
        (id == kq_driverext_hardware || id == kq_driverext_immediatefaces || id == kq_driverext_staticgeometry ||
         id == kq_driverext_gpuskin || id == kq_driverext_dynamicgeometry))
        return kq_driver_hooks.render3dext(kq_driver_hooks.user, id);
    // The first five ids get here only when no render3dext hook is set.
    switch (id) {
    case kq_driverext_hardware:
    case kq_driverext_immediatefaces:
    case kq_driverext_staticgeometry:
    case kq_driverext_gpuskin:
    case kq_driverext_dynamicgeometry:
    case 6:
    case 7:
    case kq_driverext_screentomaterial:
        // A null present has no renderer behind it.
        return kq_driver_isopenglmode() != 0 && kq_driver_hooks.present == nullptr ? 1 : 0;
    case kq_driverext_fullscreen:
        return ptr_tdriver.fullscreen;
    case kq_driverext_fastflush:
        return kq_driver_isopenglmode() != 0 ? kq_drivergl_enablefastflush(-1) : 0;
    case kq_driverext_videomemory:
        // Three bytes per cell of the console screen: 80 by 25 gives 6000. The product is unsigned
        // because signed overflow would be undefined.
        if (kq_driver_isconsolemode() != 0)
            return static_cast<int>(static_cast<uint32_t>(kq_driver_screenlend->getsizex()) *
                                    static_cast<uint32_t>(kq_driver_screenlend->getsizey()) * 3u);
        return kq_driver_isopenglmode() != 0 ? ptr_tdrivergl.videomemory : 0;
    // Unknown ids read as 0, which a caller cannot tell from a setting that is off.
    default:
        return 0;
    }
}

// The result is 0 for a change, a refused change and an unknown id alike; read the setting back to
// learn what happened.
int kq_driver_extsetint(int id, int value)
{
    if (id == kq_driverext_fullscreen) {
        // While material work is marked busy, the request is dropped and not queued.
        if (ptr_tdriver.materialbusy != 0)
            return 0;
        // A console run has no window to switch: the next window takes the flag.
        if (kq_driver_isconsolemode() != 0) {
            ptr_tdriver.fullscreen = value;
            return 0;
        }
        // Made again even when unchanged: the switch also repairs a lost window.
        ptr_tdriver.screenactive = 0;
        // The old window is closed under the old flag and the new one opened under the new flag.
        // screenactive is 0 throughout, marking the screen as unusable in between.
        kq_driver_screenclose();
        ptr_tdriver.fullscreen = value;
        kq_driver_screenopen();
        ptr_tdriver.screenactive = 1;
    }
    // The tile cache belongs to the OpenGL present alone.
    if (id == kq_driverext_fastflush && kq_driver_isopenglmode() != 0)
        kq_drivergl_enablefastflush(value);
    return 0;
}

float kq_driver_extgetfloat(int)
{
    return 0.0f;
}

int64_t kq_driver_extgetlong(int)
{
    return 0;
}

void *kq_driver_extgetvoid(int)
{
    return nullptr;
}

int kq_driver_extsetfloat(int, float)
{
    return 0;
}

int kq_driver_extsetlong(int, int64_t)
{
    return 0;
}

int kq_driver_extsetvoid(int id, void *value)
{
    // The value must point to a NUL-terminated string; null leaves the title as it is.
    if (id == kq_driverext_windowtitle && value != nullptr) {
        kq_str_copy(ptr_tdriver.windowtitle, static_cast<const char *>(value));
        // The text is stored in every mode, but only OpenGL mode passes it to the host window at
        // once.
        if (kq_driver_isopenglmode() != 0)
            kq_driverhost_windowsettitle(ptr_tdriver.windowtitle);
    }
    return 0;
}

// Points into the driver's own buffer, so the text changes under the caller when a new title is
// set.
const char *kq_driver_getwindowtitle()
{
    return ptr_tdriver.windowtitle;
}

// ---- test seam ----

void kq_driver_sethooks(const kq_tdriverhooks *hooks)
{
    // The structure is copied, so the caller's may go away, but whatever its user pointer refers
    // to must outlive the hooks. Null clears every hook and brings back the default paths.
    kq_driver_hooks = hooks != nullptr ? *hooks : kq_tdriverhooks{};
}

// Points to the live copy, never null; a later kq_driver_sethooks changes what it shows.
const kq_tdriverhooks *kq_driver_gethooks()
{
    return &kq_driver_hooks;
}
