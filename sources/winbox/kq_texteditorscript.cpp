/*
 * Keeps the one table of functions through which the editor reaches the script module; the pointer
 * is never null, since stubs that fail or do nothing stand in until a table is lent and again once
 * null is set.
 */
#include "kq_texteditorscript.h"

namespace {

// Without the script module nothing compiles: one error, no class.
const kq_twbtexteditorscript kq_texteditorscript_none = {
    [] { return 0; },
    [](const char *) { return -1; },
    [](const char *) { return -1; },
    [] { return 1; },
    [](const char *, const char *) { return -1; },
    [](const char *, const char *) { return -1; },
    [](const char *) -> kq_tzov * { return nullptr; },
    [](kq_tzov *, const char *) { return -1; },
    [](kq_tzov *, int, int, float, void *) { return -1; },
    [](kq_tzov *) { return 0; },
};

const kq_twbtexteditorscript *kq_texteditorscript_lent = &kq_texteditorscript_none;

} // namespace

void kq_winbox_texteditorsetscript(const kq_twbtexteditorscript *script)
{
    // Only the pointer is kept, so a lent record must outlive its use.
    kq_texteditorscript_lent = script != nullptr ? script : &kq_texteditorscript_none;
}

const kq_twbtexteditorscript *kq_winbox_texteditorgetscript()
{
    return kq_texteditorscript_lent;
}
