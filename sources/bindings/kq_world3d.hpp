#ifndef KQ_WORLD3D_HPP
#define KQ_WORLD3D_HPP

// The world as an object: one object per record, holding only the record
// pointer, the record's parent with deleteclass as the callback, so the
// world's last release frees the object. Only the life members so far; the
// other classes read worlds through getbaseclass.

#include "kq_parentclass.hpp"
#include "kq_world3d.h"

class kq_world3d {
public:
    using record = kq_tworld3d;
    static constexpr const char *source = "kq_world3d_hpp";

    // Sets nothing: an object from cleared memory holds null.
    kq_world3d() {}
    explicit kq_world3d(kq_tworld3d *record) : world(record)
    {
        kq_world3d_setparentclass(record, this, kq_world3d::deleteclass);
    }
    // Neither frees nor detaches the record.
    ~kq_world3d() {}

    kq_tworld3d *getbaseclass() { return world; }
    static kq_world3d *getparentclass(kq_tworld3d *record) { return wrapper::getparentclass(record); }
    static void deleteclass(void *object) { wrapper::deleteclass(object); }

private:
    using wrapper = kq_parentwrapper<kq_world3d>;
    kq_tworld3d *world;
};

#endif
