// Localized texts: the table read by index.
#include "kq_localizer.h"

#include "kq_scrolltext.h"
#include "kq_xarray.h"

kq_tlocalizer ptr_tlocalizer;

uint16_t *kq_localizer_getunicode(int index)
{
    auto *entry = static_cast<kq_tlocalizerentry *>(kq_xarray_getcell(ptr_tlocalizer.entries, index, 0));
    return entry != nullptr ? entry->text : nullptr;
}

namespace {

// The credits' localized lines read this table; lent when the program loads.
[[maybe_unused]] const bool kq_localizer_lent = (kq_scrolltext_setlocalizer(kq_localizer_getunicode), true);

} // namespace
