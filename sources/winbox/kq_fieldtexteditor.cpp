/*
 * Turns a field's keys into the lines of a text document and back, one line per key. Export only
 * reads the field; import empties it first, then hands it the document's lines from first to last.
 */
#include "kq_fieldtexteditor.h"

#include "kq_texteditor.h"

namespace {

// The line buffer of kq_field_getkeyline.
constexpr int kq_field_textsize = 512;

} // namespace

kq_twbtexteditor *kq_field_exporttotexteditor(kq_tfield *field)
{
    if (field == nullptr)
        return nullptr;
    kq_twbtexteditor *doc = kq_winbox_texteditornew();
    char line[kq_field_textsize];
    for (int i = 0; i < field->nbkey; i++) {
        kq_field_getkeyline(field, i, line);
        kq_winbox_texteditorinsertline(doc, line, kq_texteditor_colorsyntax, kq_texteditor_nobitmap, -1);
    }
    return doc;
}

int kq_field_importfromtexteditor(kq_tfield *field, kq_twbtexteditor *document)
{
    if (field == nullptr || document == nullptr)
        return 0;
    // The field's own document is freed with its keys: held until read.
    kq_winbox_texteditoraddref(document);
    kq_field_deleteall(field);
    for (int i = 0; i < kq_winbox_texteditorgetnbline(document); i++) {
        char *text = nullptr;
        kq_winbox_texteditorgetline(document, &text, nullptr, nullptr, i);
        // A line without text adds no key.
        if (text != nullptr)
            kq_field_insertkeyline(field, text);
    }
    // Gives back only the reference taken above; the caller's own reference is untouched.
    kq_winbox_texteditorfree(document);
    return 0;
}
