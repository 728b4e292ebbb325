#ifndef KQ_RECORDFIELD_H
#define KQ_RECORDFIELD_H

// Plain fields of a record behind a handle the scripts pass: a null record
// reads as the given answer (zero unless said) and a setter ignores it.

#include <type_traits>

template <typename R, typename T> T kq_recordget(const R *record, T R::*field, std::type_identity_t<T> none = T{})
{
    return record != nullptr ? record->*field : none;
}

template <typename R, typename T, typename V> void kq_recordset(R *record, T R::*field, V value)
{
    if (record != nullptr)
        record->*field = value;
}

#endif
