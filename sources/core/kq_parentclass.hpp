#ifndef KQ_PARENTCLASS_HPP
#define KQ_PARENTCLASS_HPP

// What every object of the object interface shares. The object is the
// record pointer alone, in tracked memory under its unit's name; it is the
// record's parent with its class's deleteclass as the callback, so the
// record's last release gives the object back. A class W names its record
// type (W::record), its unit (W::source), its getbaseclass and a constructor
// from a record that registers W::deleteclass; these templates do the rest,
// without a base class or a virtual table.

#include <new>
#include <type_traits>

#include "kq_mem.h"
#include "kq_parentclass.h"

// The parent pair, whether the record embeds kq_tparentclass as `parent`
// or keeps the fields under their own names.
template <typename R> inline void *kq_parentclass_getvalue(const R *record)
{
    if constexpr (requires { record->parent.parentvalue; })
        return record->parent.parentvalue;
    else
        return record->parentvalue;
}

template <typename R> inline kq_tparentcallback kq_parentclass_getcallback(const R *record)
{
    if constexpr (requires { record->parent.parentcallback; })
        return record->parent.parentcallback;
    else
        return record->parentcallback;
}

template <typename W> struct kq_parentwrapper {
    using R = typename W::record;

    // Frees the object only: the record is going, or stays its holders'.
    static void deleteclass(void *object)
    {
        if (object != nullptr)
            kq_mem_deallocdebug(object, W::source, __LINE__);
    }

    // The record's object when its pair is one this class registered; a
    // pair with another callback belongs to someone else (a script's value,
    // a plugin's owner) and is never taken for an object.
    static W *owner(const R *record)
    {
        void *value = record != nullptr ? kq_parentclass_getvalue(record) : nullptr;
        if (value == nullptr || kq_parentclass_getcallback(record) != &W::deleteclass)
            return nullptr;
        return static_cast<W *>(value);
    }

    // A new object registered on record; null for null, nothing allocated.
    static W *bind(R *record)
    {
        static_assert(sizeof(W) == sizeof(R *), "an object is its record pointer alone");
        static_assert(std::is_standard_layout_v<W> && !std::is_polymorphic_v<W>);
        if (record == nullptr)
            return nullptr;
        void *memory = kq_mem_clearallocdebug(static_cast<int>(sizeof(W)), W::source, __LINE__);
        return memory != nullptr ? new (memory) W(record) : nullptr;
    }

    // Null for null; the record's own object; a new one while the record
    // has no parent; null (the pair left as it is) for another owner's pair.
    static W *getparentclass(R *record)
    {
        if (record == nullptr)
            return nullptr;
        if (kq_parentclass_getvalue(record) != nullptr)
            return owner(record);
        return bind(record);
    }

    // The record of an object argument; null for a null object.
    static R *base(W *object) { return object != nullptr ? object->getbaseclass() : nullptr; }
};

#endif
