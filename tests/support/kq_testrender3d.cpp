/*
 * Takes the place of the driver's 3D side: it answers extension queries from ext and appends a
 * copy of each render call to calls. The constructor fills ext before it sets the hooks, so the
 * first query already gets the chosen answers. names turns the recorded calls into words.
 */
#include "kq_testrender3d.h"

namespace {

// The hook record's user belongs to the hooks it joins.
kq_testrender3d *kq_testrender3d_active = nullptr;

int kq_testrender3d_ext(void *, int id)
{
    // The id indexes ext directly, so anything outside 0 to 5 answers 0, as does an entry that
    // nobody set.
    if (kq_testrender3d_active == nullptr || id < 0 || id > 5)
        return 0;
    return kq_testrender3d_active->ext[id];
}

void kq_testrender3d_call(void *, const kq_tdriverrender3dcall *call)
{
    if (kq_testrender3d_active != nullptr)
        kq_testrender3d_active->calls.push_back(*call);
}

void kq_testrender3d_sethooks(bool on)
{
    // Only the two 3D hooks of the copied record change, so a present hook installed earlier
    // stays.
    kq_tdriverhooks hooks = *kq_driver_gethooks();
    hooks.render3dext = on ? kq_testrender3d_ext : nullptr;
    hooks.render3dcall = on ? kq_testrender3d_call : nullptr;
    kq_driver_sethooks(&hooks);
}

} // namespace

kq_testrender3d::kq_testrender3d(int hardware, int immediatefaces, int staticgeometry, int dynamicgeometry)
{
    ext[kq_driverext_hardware] = hardware;
    ext[kq_driverext_immediatefaces] = immediatefaces;
    ext[kq_driverext_staticgeometry] = staticgeometry;
    ext[kq_driverext_dynamicgeometry] = dynamicgeometry;
    kq_testrender3d_active = this;
    kq_testrender3d_sethooks(true);
}

kq_testrender3d::~kq_testrender3d()
{
    kq_testrender3d_sethooks(false);
    kq_testrender3d_active = nullptr;
}

std::vector<std::string> kq_testrender3d::names() const
{
    // The operation value is the index here, so the order has to match the driver's numbering; a
    // value past the end shows as "?".
    static const char *const name[] = {"install",       "uninstall",     "start",           "stop",
                                       "shader",        "begin",         "vertex",          "end",
                                       "clearscreen",   "flush",         "updatematerial",  "screencapture",
                                       "screentomaterial"};
    constexpr int nbname = static_cast<int>(sizeof(name) / sizeof(name[0]));
    std::vector<std::string> out;
    for (const kq_tdriverrender3dcall &c : calls) {
        std::string s = c.operation >= 0 && c.operation < nbname ? name[c.operation] : "?";
        if (c.operation == kq_driverrender3d_shader)
            s += " " + std::to_string(c.type);
        else if (c.operation == kq_driverrender3d_begin)
            s += " " + std::to_string(c.count);
        out.push_back(s);
    }
    return out;
}
