#ifndef KQ_PARENTCLASS_H
#define KQ_PARENTCLASS_H

// Header of records that several holders share: the owner object (as a rule
// the record's wrapper), the callback that lets the owner die with the record,
// and the count of holders beyond the first.

#include <cstdint>

typedef void (*kq_tparentcallback)(void *value);

struct kq_tparentclass {
    void *parentvalue;                 // owner object, null = none
    kq_tparentcallback parentcallback; // run with parentvalue at the final release
    int32_t ref;                       // extra holders; the release below 0 destroys
};

// The helpers serve every record that has the three fields under these names,
// whether it embeds kq_tparentclass or keeps them in its own order.
template <typename R> inline void *kq_parentclass_getparentclass(const R *record)
{
    return record != nullptr ? record->parentvalue : nullptr;
}

template <typename R> inline R *kq_parentclass_setparentclass(R *record, void *value, kq_tparentcallback callback)
{
    if (record != nullptr) {
        record->parentvalue = value;
        record->parentcallback = callback;
    }
    return record;
}

template <typename R> inline R *kq_parentclass_addref(R *record)
{
    if (record != nullptr)
        record->ref++;
    return record;
}

template <typename R> inline int kq_parentclass_getref(const R *record)
{
    return record != nullptr ? record->ref : 0;
}

// Drops one holder and returns the count left; below 0 the caller destroys
// the record (after kq_parentclass_notify, before giving its memory back).
template <typename R> inline int kq_parentclass_release(R *record)
{
    return --record->ref;
}

// Tells the owner that the record goes; nothing while there is no owner.
template <typename R> inline void kq_parentclass_notify(R *record)
{
    if (record->parentvalue != nullptr && record->parentcallback != nullptr)
        record->parentcallback(record->parentvalue);
}

// Lets the owner go for good: the pair is cleared before its callback runs,
// so a callback that comes back finds no owner. Cells about to move do it.
template <typename R> inline void kq_parentclass_releaseparent(R *record)
{
    void *value = record->parentvalue;
    auto callback = record->parentcallback;
    record->parentvalue = nullptr;
    record->parentcallback = nullptr;
    if (value != nullptr && callback != nullptr)
        callback(value);
}

#endif
