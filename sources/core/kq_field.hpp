#ifndef KQ_FIELD_HPP
#define KQ_FIELD_HPP

// The field as an object: one object per record, holding only the record
// pointer. The object registers itself as the record's parent, so that the
// record's last release releases the object (kq_field::deleteclass). Objects
// live in tracked memory; only getparentclass makes them.

#include <new>

#include "kq_field.h"
#include "kq_mem.h"

class kq_field {
public:
    static constexpr const char *source = "kq_field_hpp";

    // Leaves the record pointer as the allocation made it.
    kq_field() {}
    explicit kq_field(kq_tfield *record) : field(record)
    {
        kq_field_setparentclass(record, this, kq_field::deleteclass);
    }
    // Neither frees nor detaches the record.
    ~kq_field() {}

    kq_tfield *getbaseclass() { return field; }

    // The record's own object, else a new one bound to it; null for null.
    static kq_field *getparentclass(kq_tfield *record)
    {
        if (record == nullptr)
            return nullptr;
        if (void *parent = kq_field_getparentclass(record); parent != nullptr)
            return static_cast<kq_field *>(parent);
        void *memory = kq_mem_clearallocdebug(static_cast<int>(sizeof(kq_field)), source, __LINE__);
        return new (memory) kq_field(record);
    }
    // The record's parent callback: gives the object's memory back.
    static void deleteclass(void *object)
    {
        if (object != nullptr)
            kq_mem_deallocdebug(object, source, __LINE__);
    }

    kq_tfield *setparentclass(void *value, kq_tparentcallback callback)
    {
        return kq_field_setparentclass(field, value, callback);
    }
    kq_tfield *addref() { return kq_field_addref(field); }
    int getref() { return kq_field_getref(field); }
    // The record's last release frees this object too: not to be used after.
    int free() { return kq_field_free(field); }

private:
    kq_tfield *field = nullptr;
};

#endif
