// Text documents: the input is a document file read by the loader, then
// every line is read (which unpacks a packed one), the document packed and
// unpacked again; the same bytes are also read as a plain text file.
#include "kq_fuzz.h"
#include "kq_mem.h"
#include "kq_texteditor.h"

namespace {

// A few bytes of a packed stream may stand for many lines: larger
// documents are only loaded and freed.
constexpr int kq_fuzz_maxlines = 1 << 12;

void touch(kq_twbtexteditor *doc)
{
    if (kq_winbox_texteditorgetnbline(doc) > kq_fuzz_maxlines)
        return;
    char *buffer = nullptr;
    int size = 0;
    kq_winbox_texteditorconverttobuffer(doc, &buffer, &size);
    kq_mem_dealloc(buffer);
    kq_winbox_texteditorcrunch(doc, 3);
    kq_winbox_texteditorgetcrc(doc);
}

} // namespace

int kq_texteditor_fuzzone(const uint8_t *data, size_t size)
{
    kq_fuzz_setup(kq_fuzz_heapfromenv());
    kq_fuzz_install("fuzz.etx", data, size);
    kq_twbtexteditor *doc = kq_winbox_texteditorload("fuzz.etx");
    touch(doc);
    kq_winbox_texteditorfree(doc);
    doc = kq_winbox_texteditorloadtxt("fuzz.etx");
    touch(doc);
    kq_winbox_texteditorfree(doc);
    kq_fuzz_finish();
    return 0;
}
