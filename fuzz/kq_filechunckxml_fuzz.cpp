// The XML reader: every element to the end, with a state saved and
// restored on the way.
#include <cstdio>
#include <cstdlib>

#include "kq_filechunck.h"
#include "kq_fuzz.h"

int kq_filechunckxml_fuzzone(const uint8_t *data, size_t size)
{
    kq_fuzz_setup(kq_fuzz_heapfromenv());
    kq_fuzz_install("fuzz.xml", data, size);
    kq_txml *xml = kq_filechunck_xmlopen("fuzz.xml", kq_filechunck_xmlmoderead);
    // Every element consumes a byte at least, so a reader still going
    // after more than that never ends.
    size_t most = 2 * size + 16;
    size_t count = 0;
    int kind = kq_filechunck_xmltypenone;
    do {
        if (count == size / 2)
            kq_filechunck_xmlpushstate(xml);
        kq_filechunck_xmlreadelement(xml, &kind);
        if (++count > most) {
            std::fprintf(stderr, "kq_fuzz: the XML reader does not end\n");
            std::abort();
        }
    } while (kind != kq_filechunck_xmltypeend && kind != kq_filechunck_xmltypenone);
    if (count > size / 2)
        kq_filechunck_xmlpopstate(xml);
    kq_filechunck_xmlfindtag(xml, "a");
    kq_filechunck_xmlfindattribute(xml, "b");
    kq_filechunck_xmlfindtext(xml);
    kq_filechunck_xmlfindendtag(xml);
    kq_filechunck_xmlclose(xml);
    kq_fuzz_finish();
    return 0;
}
