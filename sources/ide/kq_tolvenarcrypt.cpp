// The crypt tool: whole files enciphered or deciphered with a password or
// key typed into a small document, public keys, byte-array sources, and
// 256-bit checksum files, in one modal window.
#include "kq_tolvenartools.h"

#include <cstring>

#include "kq_consolprint.h"
#include "kq_crypt.h"
#include "kq_dsp.h"
#include "kq_file.h"
#include "kq_keyboard.h"
#include "kq_mem.h"
#include "kq_mouse.h"
#include "kq_str.h"
#include "kq_stream.h"
#include "kq_streamchunck.h"
#include "kq_sys.h"
#include "kq_texteditor.h"
#include "kq_texteditorview.h"
#include "kq_winbox.h"
#include "kq_winboxdialog.h"
#include "kq_winboxfileselect.h"
#include "kq_winboxselect.h"
#include "kq_winboxwindow.h"

namespace {

// Eight words of 32 bits make up the 256-bit checksum.
constexpr int kq_tolvenar_crcwords = 8;
constexpr const char *kq_tolvenar_cryptbox = "Texteditor";

// State of one run of the tool. The window's input fields are created on the two path buffers, so
// the structure must outlive the window. The key document belongs to kq_tolvenar_cryptfile, which
// creates and frees it.
struct kq_ttolvenarcrypt {
    char source[kq_winbox_pathsize];
    char target[kq_winbox_pathsize];
    kq_twbtexteditor *keys;
};

// Gives an empty string in place of null, so callers can read the first character or measure the
// length without a test.
const char *kq_tolvenar_keyline(kq_twbtexteditor *doc, int index)
{
    char *text = nullptr;
    kq_winbox_texteditorgetline(doc, &text, nullptr, nullptr, index);
    return text != nullptr ? text : "";
}

// The key document's first line, else the hidden dialog.
void kq_tolvenar_cryptpassword(const kq_ttolvenarcrypt &c, char *password)
{
    const char *first = kq_tolvenar_keyline(c.keys, 0);
    // A document without lines, or with an empty first line, leads to the dialog.
    if (kq_winbox_texteditorgetnbline(c.keys) > 0 && first[0] != 0)
        kq_str_copy(password, first);
    else
        kq_tolvenar_askpassword(password);
}

// An empty source is refused before the user is asked for a password, a method or a name.
bool kq_tolvenar_cryptsourceready(const kq_ttolvenarcrypt &c)
{
    return kq_file_getsize(c.source) > 0;
}

// Encrypt and Decrypt: the whole source through the cipher, then saved
// whole, so a failed write keeps the old target and a target equal to the
// source is read before it is replaced.
void kq_tolvenar_cryptwhole(const kq_ttolvenarcrypt &c, bool encipher)
{
    if (!kq_tolvenar_cryptsourceready(c) || c.target[0] == 0)
        return;
    char password[kq_winbox_textmax];
    kq_tolvenar_cryptpassword(c, password);
    // A negative type means that no method was chosen; size then becomes 0, nothing is loaded and
    // the target stays as it is.
    const int type = kq_tolvenar_selectcrypttype();
    void *buffer = nullptr;
    const int size = type >= 0 ? kq_file_load(c.source, &buffer) : 0;
    if (size > 0) {
        kq_crypt_setseed(0);
        // The cipher works in place, so the target gets exactly as many bytes as the source had.
        if (encipher)
            kq_crypt_encrypt(size, buffer, password, type);
        else
            kq_crypt_decrypt(size, buffer, password, type);
        kq_file_save(c.target, buffer, size);
        kq_mem_dealloc(buffer);
        // Only enciphering shows a public key, and kq_tolvenar_showpublickey drops the methods
        // that have none.
        if (encipher)
            kq_tolvenar_showpublickey(password, type);
    }
    // Stands outside the size test so that the password is also erased when the choice was
    // cancelled or the load failed.
    kq_tolvenar_wipe(password, sizeof password);
}

// Shared by both source converters, which take the same three arguments: source path, target path
// and the identifier for the generated array.
void kq_tolvenar_cryptconvert(const kq_ttolvenarcrypt &c, void (*convert)(const char *, const char *, const char *))
{
    if (!kq_tolvenar_cryptsourceready(c) || c.target[0] == 0)
        return;
    char name[kq_winbox_textmax] = {};
    kq_winbox_stringmodify("Select name", name, -1, -1);
    // A source without an identifier would not compile.
    if (name[0] != 0)
        convert(c.source, c.target, name);
}

// Writes the words in index order; kq_tolvenar_cryptsignature reads them back in the same order to
// compare.
void kq_tolvenar_crcwrite(const char *target, const int32_t *w)
{
    kq_tstream *s = kq_stream_new();
    kq_stream_start(s);
    for (int i = 0; i < kq_tolvenar_crcwords; i++)
        kq_stream_writeint(s, w[i]);
    kq_stream_stop(s);
    kq_stream_save(s, target);
    kq_stream_free(s);
}

// Computes the checksum of the key document and the source, prints it, then compares it with the
// target or stores it there. An absent or empty target gets a new checksum file, a matching one is
// confirmed, and a differing one is replaced only after the user agrees. With no target path the
// checksum is just printed.
void kq_tolvenar_cryptsignature(const kq_ttolvenarcrypt &c)
{
    if (!kq_tolvenar_cryptsourceready(c))
        return;
    // A target that exists but is no stream is someone's data, not ours
    // to replace.
    kq_tstream *stored = nullptr;
    bool foreign = false;
    if (c.target[0] != 0 && kq_file_getsize(c.target) > 0) {
        stored = kq_stream_load(c.target);
        // Set only when the target has content that does not load as a stream. A missing or empty
        // target leaves both stored and foreign unset, which leads to a plain write.
        foreign = stored == nullptr;
    }
    int w[kq_tolvenar_crcwords] = {};
    const int nbline = kq_winbox_texteditorgetnbline(c.keys);
    // The lines of the key document go in ahead of the file, through the same eight words, so a
    // later check needs the same text in the same line order.
    for (int i = 0; i < nbline; i++) {
        const char *line = kq_tolvenar_keyline(c.keys, i);
        kq_dsp_getcrc256(&w[0], &w[1], &w[2], &w[3], &w[4], &w[5], &w[6], &w[7], line,
                         static_cast<int>(std::strlen(line)));
    }
    void *bytes = nullptr;
    const int size = kq_file_load(c.source, &bytes);
    kq_dsp_getcrc256(&w[0], &w[1], &w[2], &w[3], &w[4], &w[5], &w[6], &w[7], bytes, size);
    if (bytes != nullptr)
        kq_mem_dealloc(bytes);
    char line[kq_str_size];
    kq_str_copy(line, "32 to 256 bits file crc: ");
    for (int i = 0; i < kq_tolvenar_crcwords; i++) {
        char hex[kq_str_size];
        kq_str_inttohex(hex, w[i]);
        // The separator goes before each word except the first, so none trails at the end.
        if (i > 0)
            kq_str_append(line, " - ");
        kq_str_append(line, hex);
    }
    kq_winbox_printconsol(line);
    if (stored != nullptr) {
        bool same = true;
        kq_stream_start(stored);
        // The read stands left of the && so that each stored word is consumed even after a
        // mismatch; the other way round, reading would stop at the first difference.
        for (int i = 0; i < kq_tolvenar_crcwords; i++)
            same = kq_stream_readint(stored) == w[i] && same;
        kq_stream_stop(stored);
        // Released before the target may be written again below.
        kq_stream_free(stored);
        if (same)
            kq_winbox_printconsol("Signature is valid");
        else if (kq_winbox_request("Signature is invalid, do you want to replace the crc file?", -1, -1) ==
                 kq_winbox_requestok)
            kq_tolvenar_crcwrite(c.target, w);
    } else if (foreign) {
        // The foreign file is only reported, and its content is left alone.
        kq_str_copy(line, "Warning, target is not a crc file: ");
        kq_str_append(line, c.target);
        kq_winbox_printcolorconsol(line, kq_winbox_warningcolor);
    } else if (c.target[0] != 0) {
        kq_tolvenar_crcwrite(c.target, w);
    }
    kq_winbox_consol(-1, -1);
}

// Derives the key for the private-key method without asking for one. Both the password and the
// derived key are erased before the console opens.
void kq_tolvenar_cryptpublickey(const kq_ttolvenarcrypt &c)
{
    char password[kq_winbox_textmax];
    char key[kq_winbox_textmax];
    kq_tolvenar_cryptpassword(c, password);
    kq_crypt_generatepublickey(password, key, kq_crypt_typeprivatekey);
    kq_tolvenar_printkey("Public key: ", key);
    kq_tolvenar_wipe(password, sizeof password);
    kq_tolvenar_wipe(key, sizeof key);
    kq_winbox_consol(-1, -1);
}

void kq_tolvenar_cryptselect(const char *title, const char *filter, char *path)
{
    // Cleared before the dialog, so an earlier choice is not kept. If the path stays empty, the
    // operations that need it return early.
    path[0] = 0;
    kq_winbox_fileselect(title, filter, path, -1, -1);
}

// The key document edited in its box until its editor answers or a
// button goes down.
void kq_tolvenar_crypteditkeys(kq_twbwindow *w, kq_ttolvenarcrypt &c)
{
    for (;;) {
        kq_winbox_windowdisplaytexteditor(w, kq_tolvenar_cryptbox, c.keys);
        kq_mouse_displaydynamic();
        // A result of -1 means that editing goes on. The editor gets the address of the document
        // pointer and may change it, hence the reference to c. Leaving on a mouse button lets
        // kq_tolvenar_cryptrun handle a click on another control.
        if (kq_winbox_texteditormanage(&c.keys) != -1 || kq_mouse_getleftbutton(0) != 0 ||
            kq_mouse_getrightbutton(0) != 0)
            break;
    }
}

// Builds the dialog and returns null if it cannot be created.
kq_twbwindow *kq_tolvenar_cryptwindow(kq_ttolvenarcrypt &c)
{
    kq_twbwindow *w = kq_winbox_windowcreatedialog(kq_tolvenar_crypttitle, kq_tolvenar_cryptsizex,
                                                   kq_tolvenar_cryptsizey, -1, -1);
    if (w == nullptr)
        return nullptr;
    // The field edits c.source directly, so a path typed here and one picked by the file dialog
    // end up in the same buffer.
    kq_winbox_windowcreatecharinputressource(w, "Source", "", 1, 4, 58, c.source, 0);
    kq_winbox_windowcreatecharinputressource(w, "Target", "", 1, 17, 58, c.target, 0);
    kq_winbox_windowcreatelineressource(w, "Line1", "", 2, 31, 298, 0);
    kq_winbox_windowcreatewhiteboxressource(w, kq_tolvenar_cryptbox, "", 3, 37, 232, 108, 0);
    // The names in the table must match the strings tested in kq_tolvenar_cryptrun, or the button
    // does nothing.
    for (const kq_ttolvenarcryptbutton &b : kq_tolvenar_cryptbuttons)
        kq_winbox_windowcreatebuttonressource(w, b.name, b.label, nullptr, b.x, b.y, 0, 0, 0);
    return w;
}

bool kq_tolvenar_cryptclicked(kq_twbwindow *w, const char *name)
{
    return kq_winbox_windowtestressource(w, name) != 0;
}

// The tool's main loop: run the action of whichever control was clicked, redraw the window and the
// key document, then test the window. Actions run to their end inside the loop, so the redraw that
// follows shows their effect, such as a newly chosen path.
void kq_tolvenar_cryptrun(kq_twbwindow *w, kq_ttolvenarcrypt &c)
{
    for (;;) {
        kq_keyboard_inkey();
        if (kq_tolvenar_cryptclicked(w, "Sourcebutton"))
            kq_tolvenar_cryptselect("Select source file", "*,cpt", c.source);
        if (kq_tolvenar_cryptclicked(w, "Targetbutton"))
            kq_tolvenar_cryptselect("Select target file", "*,cpt,crc", c.target);
        if (kq_tolvenar_cryptclicked(w, kq_tolvenar_cryptbox))
            kq_tolvenar_crypteditkeys(w, c);
        if (kq_tolvenar_cryptclicked(w, "Blank text"))
            kq_winbox_texteditordeleteallline(c.keys);
        if (kq_tolvenar_cryptclicked(w, "Encrypt"))
            kq_tolvenar_cryptwhole(c, true);
        if (kq_tolvenar_cryptclicked(w, "Decrypt"))
            kq_tolvenar_cryptwhole(c, false);
        if (kq_tolvenar_cryptclicked(w, "Convert to C"))
            kq_tolvenar_cryptconvert(c, kq_sys_convertbintoc);
        if (kq_tolvenar_cryptclicked(w, "Convert to Zov"))
            kq_tolvenar_cryptconvert(c, kq_sys_convertbintozov);
        if (kq_tolvenar_cryptclicked(w, "Signature"))
            kq_tolvenar_cryptsignature(c);
        if (kq_tolvenar_cryptclicked(w, "Generate public key"))
            kq_tolvenar_cryptpublickey(c);
        kq_winbox_windowdisplay(w);
        kq_winbox_windowdisplaytexteditor(w, kq_tolvenar_cryptbox, c.keys);
        int cx = 0, cy = 0;
        // The window answers -1 when it is to close, and this is the only way out of the loop.
        if (kq_winbox_windowtest(w, &cx, &cy) == -1)
            break;
    }
}

} // namespace

// Clears size bytes, not just the text up to its terminator. Writing through a volatile pointer
// matters, because a compiler may otherwise drop stores to a buffer that is not read again.
void kq_tolvenar_wipe(char *text, int size)
{
    volatile char *p = text;
    for (int i = 0; i < size; i++)
        p[i] = 0;
}

void kq_tolvenar_showpublickey(const char *password, int type)
{
    // Only these two methods have a public key; for the others nothing is printed and the console
    // is not opened.
    if (type != kq_crypt_typeprivatekey && type != kq_crypt_typeaesprivatekey)
        return;
    char key[kq_winbox_textmax];
    kq_crypt_generatepublickey(password, key, type);
    kq_tolvenar_printkey("Public key used: ", key);
    kq_tolvenar_wipe(key, sizeof key);
    kq_winbox_consol(-1, -1);
}

int kq_tolvenar_selectcrypttype()
{
    for (int i = 0; i < kq_tolvenar_nbcryptmethod; i++)
        kq_winbox_addselect(0, kq_tolvenar_cryptmethods[i], 0);
    // The result serves directly as the cipher type, so the order of the method names must follow
    // the type numbers of kq_crypt. A negative result means no choice.
    return kq_winbox_select("Select crypt method", nullptr, nullptr, -1, -1, 0);
}

void kq_tolvenar_askpassword(char *password)
{
    // Callers pass an uninitialised buffer, so it must hold a valid empty string before the dialog
    // reads it.
    password[0] = 0;
    kq_winbox_passwordmodify("Password", password, -1, -1);
}

void kq_tolvenar_printkey(const char *prefix, const char *key)
{
    char line[kq_str_size];
    kq_str_copy(line, prefix);
    // The quotes make spaces at either end of the key visible.
    kq_str_append(line, "\"");
    kq_str_append(line, key);
    kq_str_append(line, "\"");
    kq_winbox_printdirectconsol(line, 0);
    // The composed line holds a copy of the key, which the caller's own wipe would not reach.
    kq_tolvenar_wipe(line, sizeof line);
}

int kq_tolvenar_cryptfile()
{
    // Zeroed so that both path fields start out empty.
    kq_ttolvenarcrypt c{};
    c.keys = kq_winbox_texteditornew();
    kq_winbox_texteditorinsertline(c.keys, kq_tolvenar_cryptprompt, 0, -1, -1);
    kq_twbwindow *w = kq_tolvenar_cryptwindow(c);
    if (w != nullptr) {
        kq_winbox_texteditorcreate(kq_tolvenar_cryptbox, &c.keys, 0, 0, kq_tolvenar_cryptcolumns,
                                   kq_tolvenar_cryptrows, kq_texteditor_flagbare, kq_wbwindow_flagnoheader);
        kq_tolvenar_cryptrun(w, c);
        // The editor view is released before its window is killed. The document outlives both and
        // is freed below, also when no window could be created.
        kq_winbox_texteditorrelease(c.keys);
        kq_winbox_windowkill(w);
    }
    kq_winbox_texteditorfree(c.keys);
    return 0;
}
