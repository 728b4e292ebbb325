#ifndef KQ_TESTRENDER3D_H
#define KQ_TESTRENDER3D_H

// The 3D seam: the driver answers extensions 1 to 5 from here and
// every call of its hardware column is kept in order. Install it after the
// hooks it joins (kq_testhooks or kq_testhost), which replace the whole
// hook record.

#include <string>
#include <vector>

#include "kq_driver.h"

class kq_testrender3d {
public:
    // The answers of extensions 1, 2, 3 and 5.
    kq_testrender3d(int hardware, int immediatefaces, int staticgeometry, int dynamicgeometry);
    ~kq_testrender3d();
    kq_testrender3d(const kq_testrender3d &) = delete;
    kq_testrender3d &operator=(const kq_testrender3d &) = delete;

    int ext[6] = {}; // extension 4 (hardware level display) answers ext[4]
    std::vector<kq_tdriverrender3dcall> calls;
    // The calls one word each ("start", "shader 12", "begin 3", "vertex",
    // "end", ...), for comparing whole sequences.
    std::vector<std::string> names() const;
};

#endif
