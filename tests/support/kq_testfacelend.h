#ifndef KQ_TESTFACELEND_H
#define KQ_TESTFACELEND_H

// The pipeline lend in force with its four face entries replaced by
// recorders: each call notes the object, the face, the entry and the
// face's depth key at that moment, and marks the object drawn as the
// pipeline's queueing does. Put back when the instance goes.

#include <string>
#include <vector>

#include "kq_obj3d.h"

struct kq_testfacecall {
    const kq_tobj3d *obj3d;
    int face; // index in the object's faces
    std::string entry;
    int depth;
    bool clipz; // the object's bit 15 during the call
};

class kq_testfacelend {
public:
    kq_testfacelend() : saved(kq_obj3d_getpipelinelend()), lend(*saved)
    {
        lend.render3d = record<0>;
        lend.render3dnoclip = record<1>;
        lend.render4d = record<2>;
        lend.render4dnoclip = record<3>;
        calls().clear();
        kq_obj3d_setpipelinelend(&lend);
    }
    ~kq_testfacelend() { kq_obj3d_setpipelinelend(saved); }
    kq_testfacelend(const kq_testfacelend &) = delete;
    kq_testfacelend &operator=(const kq_testfacelend &) = delete;

    // Run at each call before it is noted, when set.
    static inline void (*probe)() = nullptr;

    static std::vector<kq_testfacecall> &calls()
    {
        static std::vector<kq_testfacecall> c;
        return c;
    }
    // "entry face" per call of one object, in order.
    static std::vector<std::string> of(const kq_tobj3d *obj3d)
    {
        std::vector<std::string> r;
        for (const kq_testfacecall &c : calls())
            if (c.obj3d == obj3d)
                r.push_back(c.entry + " " + std::to_string(c.face));
        return r;
    }

private:
    template <int entry> static void record(kq_tobj3d *obj3d, kq_tobj3dface *face)
    {
        static const char *const names[] = {"render3d", "render3dnoclip", "render4d", "render4dnoclip"};
        if (probe != nullptr)
            probe();
        calls().push_back({obj3d, static_cast<int>(face - obj3d->face), names[entry], face->depth,
                           (obj3d->flags & kq_obj3d_flagclipz) != 0});
        obj3d->flags |= kq_obj3d_flagisdisplay;
    }
    const kq_tobj3dpipelinelend *saved;
    kq_tobj3dpipelinelend lend;
};

#endif
