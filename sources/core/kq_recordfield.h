#ifndef KQ_RECORDFIELD_H
#define KQ_RECORDFIELD_H

// Fields of a record behind a handle the scripts pass: a null record reads
// as the given answer (zero unless said) and a setter ignores it.

#include <cstddef>
#include <type_traits>

#include "kq_str.h"

template <typename R, typename T> T kq_recordget(const R *record, T R::*field, std::type_identity_t<T> none = T{})
{
    return record != nullptr ? record->*field : none;
}

template <typename R, typename T, typename V> void kq_recordset(R *record, T R::*field, V value)
{
    if (record != nullptr)
        record->*field = value;
}

// Text fields: null for a null record; a setter keeps what fits the field.
template <typename R, std::size_t N> char *kq_recordtext(R *record, char (R::*field)[N])
{
    return record != nullptr ? record->*field : nullptr;
}

template <typename R, std::size_t N> void kq_recordsettext(R *record, char (R::*field)[N], const char *text)
{
    if (record != nullptr)
        kq_str_copysize(record->*field, text, static_cast<int>(N));
}

#endif
