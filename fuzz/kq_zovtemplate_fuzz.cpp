// Template documents: the text run as a template with the directives that
// touch the disk or run programs left out, so every other directive, the
// expansions and the converter see it.
#include "kq_fuzz.h"
#include "kq_texteditor.h"
#include "kq_zov.h"
#include "kq_zovconvert.h"

int kq_zovtemplate_fuzzone(const uint8_t *data, size_t size)
{
    kq_fuzz_setup(kq_fuzz_heapfromenv());
    kq_twbtexteditor *doc =
        kq_winbox_texteditorcreatefrombuffer(reinterpret_cast<const char *>(data), static_cast<int>(size));
    kq_zov_templatecompilersafe(doc);
    kq_winbox_texteditorfree(doc);
    // The scanner counts unclosed strings and groups as compile errors.
    kq_zov_clearerrorfound();
    ptr_tzovcontainer.compile.nberror = 0;
    kq_fuzz_finish();
    return 0;
}
