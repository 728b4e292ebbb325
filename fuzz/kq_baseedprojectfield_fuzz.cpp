// "project.cfg" read into a project field holding keys, the field written
// as the text again and that text read into a second field.
#include "kq_baseedprojectfield.h"
#include "kq_field.h"
#include "kq_fuzz.h"
#include "kq_texteditor.h"

int kq_baseedprojectfield_fuzzone(const uint8_t *data, size_t size)
{
    kq_fuzz_setup(kq_fuzz_heapfromenv());
    kq_tfield *field = kq_field_new();
    kq_field_insertkey(field, "old", "1", "bool");
    kq_twbtexteditor *text =
        kq_winbox_texteditorcreatefrombuffer(reinterpret_cast<const char *>(data), static_cast<int>(size));
    kq_baseed_projectfieldfromtext(field, text);
    kq_winbox_texteditorfree(text);
    text = kq_baseed_projectfieldtotext(field);
    kq_tfield *again = kq_field_new();
    kq_baseed_projectfieldfromtext(again, text);
    kq_winbox_texteditorfree(text);
    kq_field_free(again);
    kq_field_free(field);
    kq_fuzz_finish();
    return 0;
}
