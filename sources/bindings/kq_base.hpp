#ifndef KQ_BASE_HPP
#define KQ_BASE_HPP

// The level as an object: one object per record, holding only the record
// pointer, the record's parent with deleteclass as the callback. Only the
// life members and the module's import so far; the skins read levels
// through getbaseclass.

#include "kq_base.h"
#include "kq_base_bind.h"
#include "kq_parentclass.hpp"

class kq_base {
public:
    using record = kq_tbase;
    static constexpr const char *source = "kq_base_hpp";

    // Sets nothing: an object from cleared memory holds null.
    kq_base() {}
    explicit kq_base(kq_tbase *record) : level(record) { kq_base_setparentclass(record, this, kq_base::deleteclass); }
    // Neither frees nor detaches the record.
    ~kq_base() {}

    kq_tbase *getbaseclass() { return level; }
    static kq_base *getparentclass(kq_tbase *record) { return wrapper::getparentclass(record); }
    static void deleteclass(void *object) { wrapper::deleteclass(object); }
    static int ginstall() { return kq_base_ginstall(); }

private:
    using wrapper = kq_parentwrapper<kq_base>;
    kq_tbase *level;
};

#endif
