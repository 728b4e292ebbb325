#ifndef KQ_TOLVENARTOOLS_H
#define KQ_TOLVENARTOOLS_H

// The IDE's crypt tool, pack tool and benchmark: what the menu and the
// script rows run, the crypt window's layout, and the benchmark's settings.

#include <cstdint>

struct kq_twbtexteditor;
struct kq_tscn3d;

// The crypt tool's modal window; 0 once it is closed.
int kq_tolvenar_cryptfile();
// The pack tool's dialogs: packs any file into a ".pak", unpacks a ".pak"; 0.
int kq_tolvenar_packfile();
// The benchmark: 2D presents and triangles per second on every back end,
// into the report "kqbenchmark.txt"; 0.
int kq_tolvenar_benchmark();

constexpr const char *kq_tolvenar_crypttitle = "Crypt tool";
constexpr int kq_tolvenar_cryptsizex = 300;
constexpr int kq_tolvenar_cryptsizey = 149;
constexpr const char *kq_tolvenar_cryptprompt = "Insert here your password or key, blank it to hide your password...";
constexpr int kq_tolvenar_cryptcolumns = 57;
constexpr int kq_tolvenar_cryptrows = 18;

// The crypt window's push buttons (name, label, units), in the order the
// window tests them after the key document's box.
struct kq_ttolvenarcryptbutton {
    const char *name;
    const char *label;
    int x, y;
};
constexpr kq_ttolvenarcryptbutton kq_tolvenar_cryptbuttons[] = {
    {"Sourcebutton", "   Source    ", 241, 3},      {"Targetbutton", "    Target   ", 241, 16},
    {"Blank text", " Blank text  ", 241, 37},       {"Encrypt", "   Encrypt   ", 241, 50},
    {"Decrypt", "   Decrypt   ", 241, 63},          {"Convert to C", "Convert to C ", 241, 76},
    {"Convert to Zov", " Conv to Zov ", 241, 89},   {"Signature", "  Signature  ", 241, 102},
    {"Generate public key", " Gen pub key ", 241, 115}};

// The lists both tools offer: the cipher types by index, then the
// crunch levels.
constexpr const char *kq_tolvenar_cryptmethods[] = {"None", "Public key", "Private key", "AES", "AES private key"};
constexpr int kq_tolvenar_nbcryptmethod = 5;
constexpr int kq_tolvenar_nbcrunchlevel = 7;

// Shared by the two tools. The cipher type chosen in "Select crypt method",
// -1 when cancelled. The hidden "Password" dialog over a buffer of
// kq_winbox_textmax bytes, emptied first. A key line (prefix, the key in
// double quotes) shown on the console but never logged.
int kq_tolvenar_selectcrypttype();
void kq_tolvenar_askpassword(char *password);
void kq_tolvenar_printkey(const char *prefix, const char *key);
// For the private-key types 2 and 4: the public key of password that opens
// what it enciphered, as "Public key used: " and the key, then the console
// window; nothing for the other types.
void kq_tolvenar_showpublickey(const char *password, int type);
// A password or key leaves no copy behind on the stack.
void kq_tolvenar_wipe(char *text, int size);

// Where the benchmark's report asks users to send it, the example of its
// "Machine owner and name: " line, and the constant every check value is
// xored with. Settings with these defaults; an empty text (or a constant
// of 0) set takes the default back.
constexpr const char *kq_tolvenar_defaultbenchmarkcontact = "benchmark@tolvenar.example";
constexpr const char *kq_tolvenar_defaultbenchmarkexample = "(ex: Jane Doe, home desktop)";
constexpr uint32_t kq_tolvenar_defaultbenchmarkcheck = 0x5ac3e971u;
const char *kq_tolvenar_getbenchmarkcontact();
void kq_tolvenar_setbenchmarkcontact(const char *address);
const char *kq_tolvenar_getbenchmarkexample();
void kq_tolvenar_setbenchmarkexample(const char *example);
uint32_t kq_tolvenar_getbenchmarkcheck();
void kq_tolvenar_setbenchmarkcheck(uint32_t constant);
// "0x" and 8 lower-case hex digits of the number's low 32 bits xor the
// check constant, into a buffer of at least 11 bytes.
void kq_tolvenar_benchmarkcheckvalue(int64_t number, char *out);
// The benchmark's scene: the sphere "Sphere" (radius 256, 32 segments,
// material 0, shader 12, white), welded and sphere-mapped, and its copies
// up to 8 objects per core the driver reports; *triangles its triangles.
kq_tscn3d *kq_tolvenar_benchmarkscene(int64_t *triangles);
// The measuring part of the benchmark: the screen mode 640 x 480 x 16,
// debug mode off, the profiler on, then the questionnaire and every result
// line appended to report. False when Escape ended the run early (the
// average is then missing).
bool kq_tolvenar_benchmarkreport(kq_twbtexteditor *report);
// The report's name, and the title of the text editor that shows it.
constexpr const char *kq_tolvenar_benchmarkfile = "kqbenchmark.txt";
constexpr const char *kq_tolvenar_benchmarktitle = "Benchmark";

#endif
