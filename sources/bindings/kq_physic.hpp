#ifndef KQ_PHYSIC_HPP
#define KQ_PHYSIC_HPP

// The physics body as an object: one object per record, holding only the
// record pointer, the record's parent with deleteclass as the callback, so
// the body's last release (its own, or its actor's uninstall) frees the
// object. The actor's getphysic is defined after this class.

#include "kq_actor.hpp"
#include "kq_base.hpp"
#include "kq_parentclass.hpp"
#include "kq_physic.h"
#include "kq_physic_bind.h"

class kq_physic {
public:
    using record = kq_tphysic;
    static constexpr const char *source = "kq_physic_hpp";

    // Sets nothing: an object from cleared memory holds null.
    kq_physic() {}
    explicit kq_physic(kq_tphysic *record) : physic(record)
    {
        kq_physic_setparentclass(record, this, kq_physic::deleteclass);
    }
    // Neither frees nor detaches the record.
    ~kq_physic() {}

    kq_tphysic *getbaseclass() { return physic; }
    static kq_physic *getparentclass(kq_tphysic *record) { return wrapper::getparentclass(record); }
    static void deleteclass(void *object) { wrapper::deleteclass(object); }
    static int ginstall() { return kq_physic_ginstall(); }

    // ---- factory: a fresh object, or null when no record is made ----

    static kq_physic *newphysic() { return wrapper::bind(kq_physic_new()); }

    // ---- the module, for a valid level ----

    static void install(kq_base *base) { kq_physic_install(base->getbaseclass()); }
    static void uninstall() { kq_physic_uninstall(); }

    // ---- the actor it moves (a valid object) ----

    kq_tactor *setactor(kq_actor *actor) { return kq_physic_setactor(physic, actor->getbaseclass()); }
    kq_actor *getactor() { return kq_actor::getparentclass(kq_physic_getactor(physic)); }

    // ---- the record ----

    void setgravity(float gravity) { kq_physic_setgravity(physic, gravity); }
    float getgravity() { return kq_physic_getgravity(physic); }
    void settype(int type) { kq_physic_settype(physic, type); }
    int gettype() { return kq_physic_gettype(physic); }
    int getref() { return kq_physic_getref(physic); }
    kq_tphysic *addref() { return kq_physic_addref(physic); }

    // Below 0 the body goes, and with it this object.
    int free() { return kq_physic_free(physic); }
    kq_tphysic *setparentclass(void *value, kq_tparentcallback callback)
    {
        return kq_physic_setparentclass(physic, value, callback);
    }

private:
    using wrapper = kq_parentwrapper<kq_physic>;
    kq_tphysic *physic;
};

// The actor's body, now that bodies are objects.
inline kq_physic *kq_actor::getphysic() { return kq_physic::getparentclass(kq_actor_getphysic(actor)); }

#endif
