#ifndef KQ_PLAYER_HPP
#define KQ_PLAYER_HPP

// The player as an object: one object per record, holding only the record
// pointer, the record's parent with deleteclass as the callback, so the
// player's last release (its own, or its automat's) frees the object. The
// actor's and the automat's player methods are defined after this class.

#include "kq_actor.hpp"
#include "kq_automat.hpp"
#include "kq_parentclass.hpp"
#include "kq_player.h"
#include "kq_player_bind.h"

class kq_player {
public:
    using record = kq_tplayer;
    static constexpr const char *source = "kq_player_hpp";

    // Sets nothing: an object from cleared memory holds null.
    kq_player() {}
    explicit kq_player(kq_tplayer *record) : player(record)
    {
        kq_player_setparentclass(record, this, kq_player::deleteclass);
    }
    // Neither frees nor detaches the record.
    ~kq_player() {}

    kq_tplayer *getbaseclass() { return player; }
    static kq_player *getparentclass(kq_tplayer *record) { return wrapper::getparentclass(record); }
    static void deleteclass(void *object) { wrapper::deleteclass(object); }
    static int ginstall() { return kq_player_ginstall(); }

    // ---- factory: null (and no object) while no level is installed ----

    static kq_player *newplayer() { return wrapper::bind(kq_player_new()); }

    // ---- the actor it drives (a valid object) ----

    void setactor(kq_actor *actor) { kq_player_setactor(player, actor->getbaseclass()); }
    kq_actor *getactor() { return kq_actor::getparentclass(kq_player_getactor(player)); }

    // ---- the record ----

#define KQ_PLAYER_FORWARDKEY(k)                                                                                        \
    int getkey##k() { return kq_player_getkey##k(player); }                                                            \
    void setkey##k(int value) { kq_player_setkey##k(player, value); }
    KQ_PLAYER_KEYS(KQ_PLAYER_FORWARDKEY)
#undef KQ_PLAYER_FORWARDKEY
    void ressurect(float life) { kq_player_ressurect(player, life); }
    void setheadangxlimit(int min, int max) { kq_player_setheadangxlimit(player, min, max); }
    int isenabled() { return kq_player_isenabled(player); }
    void disable() { kq_player_disable(player); }
    void enable() { kq_player_enable(player); }
    void setstate(int state) { kq_player_setstate(player, state); }
    int getstate() { return kq_player_getstate(player); }
    int getflag() { return kq_player_getflag(player); }
    int getref() { return kq_player_getref(player); }
    kq_tplayer *addref() { return kq_player_addref(player); }

    // Below 0 the player goes, and with it this object.
    int free() { return kq_player_free(player); }
    kq_tplayer *setparentclass(void *value, kq_tparentcallback callback)
    {
        return kq_player_setparentclass(player, value, callback);
    }

private:
    using wrapper = kq_parentwrapper<kq_player>;
    kq_tplayer *player;
};

// The actor's and the automat's player, now that players are objects.
inline kq_player *kq_actor::createplayer() { return kq_player::getparentclass(kq_actor_createplayer(actor)); }
inline kq_player *kq_automat::getptrplayer() { return kq_player::getparentclass(kq_automat_getptrplayer(automat)); }

#endif
