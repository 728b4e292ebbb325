// Dialogues: the tables, the dialogue file loader, the runtime that picks
// the actor ready to talk, starts and ends lines and runs the actions, and
// the DLOG record of saved games.
#include "kq_dialog.h"

#include <climits>
#include <cstring>
#include <initializer_list>
#include <iterator>

#include "kq_actor.h"
#include "kq_automat.h"
#include "kq_base.h"
#include "kq_consolprint.h"
#include "kq_dialog_bind.h"
#include "kq_field.h"
#include "kq_host.h"
#include "kq_localizer.h"
#include "kq_math.h"
#include "kq_mem.h"
#include "kq_model.h"
#include "kq_packfile.h"
#include "kq_stream.h"
#include "kq_sys.h"
#include "kq_tolvenar.h"
#include "kq_xarray.h"
#include "kq_zovfileline.h"

// Keeps the tables of dialogue actors, their keys and the actions between them, and runs one
// spoken line at a time. A dialogue file fills the tables; kq_dialog_setactor ties each entry to a
// level actor. For a script, kq_dialog_isonedialogready picks an actor, kq_dialog_activate starts
// its current key, and kq_dialog_manage, called once a frame, counts the time, ends the line and
// then applies the actions. The shared state hangs on ptr_tglobaldialog, where runningactor is the
// lock that keeps a second actor from being reported ready. Saving, loading and sizing the record
// walk the same values through eachvalue.
kq_tglobaldialog *ptr_tglobaldialog = nullptr;

namespace {

constexpr const char *source = "sources/graph/kq_dialog";
constexpr int maxflagwords = 512;
// Given for both height arguments when the player looks at the other actor; the look back passes 0
// instead.
constexpr float eyeheight = -170.0f;

// Automat messages of a line's start.
constexpr int messagesleep = 1;
constexpr int messagewait = 2;
constexpr int messageanim = 3;

constexpr const char *recordopen = "DLOG";
constexpr const char *recordclose = "dlog";
constexpr int actorints = 8;
constexpr int keyints = 3;

// Nearly every accessor goes through here, so the test for an installed module sits in this one
// place. Callers take null as "no such actor" and then do nothing or give their missing value.
kq_tdialogactor *actor(int index)
{
    if (ptr_tglobaldialog == nullptr)
        return nullptr;
    return static_cast<kq_tdialogactor *>(kq_xarray_getcell(ptr_tglobaldialog->actors, index, 0));
}

// Accepts a null actor, so key(actor(i), k) can be chained with a single test on the result.
kq_tdialogkey *key(kq_tdialogactor *a, int index)
{
    return a != nullptr ? static_cast<kq_tdialogkey *>(kq_xarray_getcell(a->keys, index, 0)) : nullptr;
}

kq_tdialogaction *action(int index)
{
    if (ptr_tglobaldialog == nullptr)
        return nullptr;
    return static_cast<kq_tdialogaction *>(kq_xarray_getcell(ptr_tglobaldialog->actions, index, 0));
}

int nbkey(const kq_tdialogactor *a)
{
    return a != nullptr ? kq_xarray_getnbcell(a->keys) : 0;
}

// The level actor and its automat while their level is still the one
// installed; a replaced level's actors are never reached through.
kq_tactor *levelactor(const kq_tdialogactor *a)
{
    return a != nullptr && a->actorlevel == kq_base_getinstalledbase() ? a->actor : nullptr;
}

// Read from the actor itself: a script may free or replace the automat
// after the binding was made.
kq_tautomat *levelautomat(const kq_tdialogactor *a)
{
    kq_tactor *actor = levelactor(a);
    return actor != nullptr ? kq_actor_getptrautomat(actor) : nullptr;
}

// Enabled alone is not enough: a key of another group stays silent until the actor's current group
// moves to it. A key with flag 1 and group 2 is passed over while currentgroup is 0.
bool speakable(const kq_tdialogactor *a, const kq_tdialogkey *k)
{
    return k != nullptr && (k->flag & kq_dialog_keyflagenabled) != 0 && k->group == a->currentgroup;
}

// Each actor cell holds the pointer to its own key array, so the arrays are freed before the cells
// that lead to them are deleted. The global record must exist when this is called.
void freeactors()
{
    const int n = kq_xarray_getnbcell(ptr_tglobaldialog->actors);
    for (int i = 0; i < n; i++)
        kq_xarray_free(actor(i)->keys);
    kq_xarray_deleteall(ptr_tglobaldialog->actors);
}

void randomanim(kq_tactor *levelact, int group)
{
    kq_actor_setnextanim(levelact, kq_model_getrandomgroupanim(kq_actor_getmodel(levelact), group));
}

// ---- the file ----

struct flagword {
    const char *word;
    int bits;
};

// The bits of the listed words are or-ed together, so flagnone adds nothing and does not cancel
// other words. flagenabled with flagautomatsleep gives 1 | 4 = 5.
constexpr flagword actorflags[] = {
    {"flagnone", 0},
    {"flagenabled", kq_dialog_flagenabled},
    {"flagused", kq_dialog_flagused},
    {"flagautomatsleep", kq_dialog_flagautomatsleep}};
constexpr flagword keyflags[] = {
    {"keyflagnone", 0},
    {"keyflagenabled", kq_dialog_keyflagenabled},
    {"keyflagonceonly", kq_dialog_keyflagonceonly},
    {"keyflagused", kq_dialog_keyflagused},
    {"keyflagautoexecute", kq_dialog_keyflagautoexecute}};
// "actionflagnone" enables, as "actionflagenabled" does.
constexpr flagword actionflags[] = {
    {"actionflagnone", kq_dialog_actionflagenabled},
    {"actionflagenabled", kq_dialog_actionflagenabled},
    {"actionflagused", kq_dialog_actionflagused},
    {"actionflagonceonly", kq_dialog_actionflagonceonly}};
// The position of a word is the action type stored in the table, so the order must follow the
// kq_dialog_action constants of the header. actionsetgroupifkeyused stands at position 4 and its
// constant is 4. A new type needs its word at the matching place.
constexpr const char *actionwords[] = {"actionenablekeyifkeyused",      "actiondisablekeyifkeyused",
                                       "actionenablekeyifgroupactived", "actiondisablekeyifgroupactived",
                                       "actionsetgroupifkeyused",       "actionsetgroupifgroupactived"};

void report(const char *text, const char *line)
{
    kq_winbox_printconsol("");
    kq_winbox_printconsol(text);
    kq_winbox_printconsol(line);
}

void warning(const char *text, const char *line)
{
    report(text, line);
}

// Unlike a warning, this also calls kq_sys_interrupt with the source line it was raised from. The
// loaders return its void result, which reports and leaves the line in one statement.
void error(const char *text, const char *line, int at)
{
    report(text, line);
    kq_sys_interrupt(kq_dialog_loaderror, source, at);
}

// The bits of a flag list's words up to the first one missing (or the
// 512th); the first unknown word is reported and ends the list.
template <size_t N>
int readflags(const char *list, const flagword (&words)[N], const char *emptytext, const char *unknowntext,
              const char *line, int at)
{
    // Each word is copied here before it is compared, so the list itself is left as it was. In
    // loadkey and loadaction the list is the same buffer that held the earlier fields, which have
    // been turned into numbers by then.
    char word[kq_str_size];
    int bits = 0;
    for (int n = 0; n < maxflagwords; n++) {
        // Running out of words is the normal end of the list. Only a list without a first word is
        // an error, and it gives 0.
        if (kq_zov_getfield(word, list, n) == -1) {
            if (n == 0)
                error(emptytext, line, at);
            return bits;
        }
        bool known = false;
        for (const flagword &w : words)
            if (kq_str_cmpcase(word, w.word) == 0) {
                bits |= w.bits;
                known = true;
                break;
            }
        if (!known) {
            // The bits of the words before the unknown one are kept, and the callers go on to
            // insert their entry with them once the report returns.
            error(unknowntext, line, at);
            return bits;
        }
    }
    return bits;
}

bool field(char *out, const char *line, int n)
{
    return kq_zov_getfield(out, line, n) != -1;
}

// Field 0 is the keyword that readlines matched, so parameters count from 1. Both are fetched
// before anything is inserted, so a line lacking one adds no actor.
void loadactor(const char *line)
{
    kq_tstr name, list;
    if (!field(name, line, 1))
        return error(kq_dialog_errorparameter1, line, __LINE__);
    if (!field(list, line, 2))
        return error(kq_dialog_errorparameter2, line, __LINE__);
    const int flags =
        readflags(list, actorflags, kq_dialog_errorflagparameter0, kq_dialog_errorunknownflag, line, __LINE__);
    kq_dialog_insertactor(name, flags);
}

void loadkey(const char *line)
{
    kq_tstr f;
    if (!field(f, line, 1))
        return error(kq_dialog_errorparameter1, line, __LINE__);
    // The name is looked up now, not later, so the actor's insertactor line has to come before its
    // keys. An unknown name only warns: the remaining fields are still read and checked, and
    // kq_dialog_insertkey then drops the key because no actor answers to the index.
    const int index = kq_dialog_getactorindex(f);
    if (index == -1)
        warning(kq_dialog_warningactor, line);
    if (!field(f, line, 2))
        return error(kq_dialog_errorparameter2, line, __LINE__);
    const int id = kq_localizer_getnamedid(f);
    if (id == -1)
        return error(kq_dialog_errorlocaleid, line, __LINE__);
    if (!field(f, line, 3))
        return error(kq_dialog_errorparameter3, line, __LINE__);
    const int group = kq_str_dectoint(f);
    if (!field(f, line, 4))
        return error(kq_dialog_errorparameter4, line, __LINE__);
    const int flags =
        readflags(f, keyflags, kq_dialog_errorparameter0, kq_dialog_errorunknownkeyflag, line, __LINE__);
    kq_dialog_insertkey(index, id, group, flags);
}

// An actor name of the line's field n: its index, -1 with a warning.
int actorfield(const char *name, const char *line)
{
    const int index = kq_dialog_getactorindex(name);
    if (index == -1)
        warning(kq_dialog_warningactorindex, line);
    return index;
}

// Turns the action word into its type and both actor names into indices. An unknown actor is only
// warned about and stored as -1, so the action still takes its place in the table and the indices
// of later actions do not shift.
void loadaction(const char *line)
{
    kq_tstr f;
    if (!field(f, line, 1))
        return error(kq_dialog_errorparameter1, line, __LINE__);
    int type = -1;
    for (int t = 0; t < static_cast<int>(std::size(actionwords)); t++)
        if (kq_str_cmpcase(f, actionwords[t]) == 0)
            type = t;
    if (type == -1)
        return error(kq_dialog_errorunknownaction, line, __LINE__);
    if (!field(f, line, 2))
        return error(kq_dialog_errorparameter2, line, __LINE__);
    const int actora = actorfield(f, line);
    if (!field(f, line, 3))
        return error(kq_dialog_errorparameter3, line, __LINE__);
    const int valuea = kq_str_dectoint(f);
    if (!field(f, line, 4))
        return; // no actor B: dropped without a word
    const int actorb = actorfield(f, line);
    if (!field(f, line, 5))
        return error(kq_dialog_errorparameter5, line, __LINE__);
    const int valueb = kq_str_dectoint(f);
    if (!field(f, line, 6))
        return error(kq_dialog_errorparameter6, line, __LINE__);
    const int flags =
        readflags(f, actionflags, kq_dialog_errorparameter0, kq_dialog_errorunknownactionflag, line, __LINE__);
    kq_dialog_insertaction(type, actora, valuea, actorb, valueb, flags);
}

// Passed to kq_packfile_readfile as the function that consumes the file. Entries count only
// between dialog_start and dialog_stop, and a file may hold several such blocks. Lines with no
// first field and unknown keywords inside a block are passed over without a report.
void readlines(int handle, int size)
{
    char line[kq_str_size];
    kq_tstr keyword;
    int position = 0;
    bool inblock = false;
    // position lives outside the loop because kq_zov_readline carries its place in the file
    // through it from one line to the next.
    while (kq_zov_readline(handle, size, line, &position) == 0) {
        if (kq_zov_getfield(keyword, line, 0) == -1)
            continue;
        if (!inblock) {
            inblock = kq_str_cmpcase(keyword, "dialog_start") == 0;
            continue;
        }
        if (kq_str_cmpcase(keyword, "dialog_stop") == 0)
            inblock = false;
        else if (kq_str_cmpcase(keyword, "insertactor") == 0)
            loadactor(line);
        else if (kq_str_cmpcase(keyword, "insertkey") == 0)
            loadkey(line);
        else if (kq_str_cmpcase(keyword, "insertaction") == 0)
            loadaction(line);
    }
}

// ---- the saved state ----

// The record's ints in stream order, each handed to f by reference.
template <typename F> void eachvalue(F &&f)
{
    // This order is the layout of the saved record, and size, save and load all use it, so a value
    // added here reaches all three but makes older records unreadable. No counts are stored. Two
    // actors with 3 and 1 keys and 4 actions give 1 + 2 * 8 + 4 * 3 + 4 = 33 ints between the two
    // tags.
    f(ptr_tglobaldialog->runningactor);
    const int n = kq_dialog_getnbactor();
    for (int i = 0; i < n; i++) {
        kq_tdialogactor *a = actor(i);
        for (int32_t *v : {&a->running, &a->flag, &a->currentgroup, &a->currentkey, &a->endanimgroup,
                           &a->talkanimgroup, &a->elapsed, &a->duration})
            f(*v);
        for (int k = 0; k < nbkey(a); k++) {
            kq_tdialogkey *dk = key(a, k);
            f(dk->subtitleid);
            f(dk->flag);
            f(dk->group);
        }
    }
    const int na = kq_xarray_getnbcell(ptr_tglobaldialog->actions);
    for (int i = 0; i < na; i++)
        f(action(i)->flag);
}

// A record of other tables, or cut short, is refused before anything
// changes: the stream reports the tag it meets at the place of the missing
// one (or its read past the end) once, and the position goes back.
bool refusemismatch(kq_tstream *stream)
{
    // The tags are compared in the buffer directly, so the stream's position does not move while
    // the record is being judged.
    const auto *bytes = static_cast<const uint8_t *>(kq_stream_getbuffer(stream));
    const int64_t size = kq_stream_getsize(stream);
    const int64_t start = kq_stream_getpos(stream);
    // The place where the closing tag must stand if the record was written by tables with as many
    // values as the present ones. One key more or less moves it by three ints, and the tag is then
    // not found there. The sum is 64-bit, so a size capped at INT_MAX cannot overflow it.
    const int64_t close = start + kq_dialog_getmemorycardsize() - kq_stream_tagsize;
    auto holds = [&](int64_t at, const char *tag) {
        // The bounds test comes first, so memcmp does not read past the end of a short stream.
        return at + kq_stream_tagsize <= size && std::memcmp(bytes + at, tag, kq_stream_tagsize) == 0;
    };
    const char *missing = nullptr;
    int64_t at = start;
    if (!holds(start, recordopen))
        missing = recordopen;
    else if (!holds(close, recordclose)) {
        missing = recordclose;
        at = close;
    }
    if (missing == nullptr)
        return false;
    // Reading the expected tag at the wrong place is what makes the stream give its report. The
    // place is capped at the stream's size, and the starting position is put back afterwards so
    // the caller finds the stream where it was.
    kq_stream_setpos(stream, static_cast<int>(at < size ? at : size));
    kq_stream_readchunck(stream, missing);
    kq_stream_setpos(stream, static_cast<int>(start));
    return true;
}

} // namespace

// ---- module ----

kq_tglobaldialog *kq_dialog_install()
{
    if (ptr_tglobaldialog != nullptr)
        return ptr_tglobaldialog;
    auto *g = static_cast<kq_tglobaldialog *>(kq_mem_clearalloc(sizeof(kq_tglobaldialog)));
    if (g == nullptr)
        return nullptr;
    g->actors = kq_xarray_newarray(sizeof(kq_tdialogactor));
    g->actions = kq_xarray_newarray(sizeof(kq_tdialogaction));
    // Index 0 is a real actor, so "nobody is speaking" has to be set to -1 explicitly; with 0 here
    // no actor would ever be found ready.
    g->runningactor = -1;
    ptr_tglobaldialog = g;
    return g;
}

void kq_dialog_uninstall()
{
    if (ptr_tglobaldialog == nullptr)
        return;
    // The order matters: the key arrays go first while the actor cells can still be reached, then
    // the two tables, then the record. The pointer is cleared last, after which the accessors
    // treat the module as not installed.
    kq_dialog_free();
    kq_xarray_free(ptr_tglobaldialog->actors);
    kq_xarray_free(ptr_tglobaldialog->actions);
    kq_mem_dealloc(ptr_tglobaldialog);
    ptr_tglobaldialog = nullptr;
}

// Empties both tables but keeps the arrays and the record, so another file can be loaded without
// installing again. currentplayer is left as it was.
void kq_dialog_free()
{
    if (ptr_tglobaldialog == nullptr)
        return;
    kq_xarray_deleteall(ptr_tglobaldialog->actions);
    freeactors();
    ptr_tglobaldialog->runningactor = -1;
}

// Adds to what the tables already hold. Call kq_dialog_free first when a file is meant to replace
// the earlier dialogue.
void kq_dialog_load(const char *name)
{
    if (ptr_tglobaldialog == nullptr)
        return;
    kq_packfile_readfile(name, readlines);
}

void kq_dialog_update()
{
    const int n = kq_dialog_getnbactor();
    // An actor the installed level does not have is bound to null, which keeps it from talking
    // while its keys, flags and current group stay in the table.
    for (int i = 0; i < n; i++)
        kq_dialog_setactor(i, kq_base_getnamedactor(kq_base_getinstalledbase(), actor(i)->name));
}

// ---- actors ----

int kq_dialog_insertactor(const char *name, int flag)
{
    if (ptr_tglobaldialog == nullptr)
        return -1;
    // An actor missing from the level is no failure: the entry is made unbound, and
    // kq_dialog_update can bind it by its name later.
    kq_tactor *found = name != nullptr ? kq_base_getnamedactor(kq_base_getinstalledbase(), name) : nullptr;
    auto *a = static_cast<kq_tdialogactor *>(kq_xarray_insertcellend(ptr_tglobaldialog->actors));
    if (a == nullptr)
        return -1;
    const int index = kq_dialog_getnbactor() - 1;
    kq_str_copysize(a->name, name, kq_str_size);
    a->keys = kq_xarray_newarray(sizeof(kq_tdialogkey));
    a->flag = flag;
    // -1 stands for no animation group; kq_dialog_activate and kq_dialog_manage test for it before
    // they ask for an animation.
    a->endanimgroup = -1;
    a->talkanimgroup = -1;
    kq_dialog_setactor(index, found);
    return index;
}

void kq_dialog_setactor(int index, kq_tactor *levelact)
{
    kq_tdialogactor *a = actor(index);
    if (a == nullptr)
        return;
    a->actor = levelact;
    // Recorded together with the pointer, since levelactor compares it with the installed level
    // before giving the actor out. Storing one without the other would leave the actor wrongly
    // bound.
    a->actorlevel = kq_base_getinstalledbase();
    if (levelact == nullptr) {
        a->automat = nullptr;
        return;
    }
    a->automat = kq_actor_getptrautomat(levelact);
    kq_tfield *f = kq_actor_getfield(levelact);
    if (f == nullptr)
        return;
    // Binding reads both limits from the level actor's field, so a later kq_dialog_update
    // overwrites values given through kq_dialog_setradius or kq_dialog_setanglemax. An actor
    // without a field keeps the values it had.
    a->radius = kq_field_forcegetnamedkeyfloat(f, "dialogradius", -1, "200.0", "float1");
    a->anglemax = kq_field_forcegetnamedkeyint(f, "visionanglemax", -1, "1536", "int1limit(0,8191)");
}

int kq_dialog_getnbactor()
{
    return ptr_tglobaldialog != nullptr ? kq_xarray_getnbcell(ptr_tglobaldialog->actors) : 0;
}

// With duplicate names the lowest index wins, so keys and actions in a file attach to the first
// actor of that name.
int kq_dialog_getactorindex(const char *name)
{
    if (name == nullptr)
        return -1;
    const int n = kq_dialog_getnbactor();
    for (int i = 0; i < n; i++)
        if (kq_str_cmpcase(actor(i)->name, name) == 0)
            return i;
    return -1;
}

// Points into the actor's own cell, so it must not be used after kq_dialog_free.
char *kq_dialog_getactorname(int index)
{
    kq_tdialogactor *a = actor(index);
    return a != nullptr ? a->name : nullptr;
}

// Changes the name only. The actor stays bound to the same level actor until kq_dialog_update
// looks the new name up.
void kq_dialog_setactorname(int index, const char *name)
{
    if (kq_tdialogactor *a = actor(index))
        kq_str_copysize(a->name, name, kq_str_size);
}

kq_tactor *kq_dialog_getactor(int index)
{
    return levelactor(actor(index));
}

int kq_dialog_getflag(int index)
{
    kq_tdialogactor *a = actor(index);
    return a != nullptr ? a->flag : 0;
}

void kq_dialog_setflag(int index, int flag)
{
    if (kq_tdialogactor *a = actor(index))
        a->flag = flag;
}

float kq_dialog_getradius(int index)
{
    kq_tdialogactor *a = actor(index);
    return a != nullptr ? a->radius : 0.0f;
}

void kq_dialog_setradius(int index, float radius)
{
    if (kq_tdialogactor *a = actor(index))
        a->radius = radius;
}

int kq_dialog_getanglemax(int index)
{
    kq_tdialogactor *a = actor(index);
    return a != nullptr ? a->anglemax : 0;
}

void kq_dialog_setanglemax(int index, int angle)
{
    if (kq_tdialogactor *a = actor(index))
        a->anglemax = angle;
}

void kq_dialog_setgroupanim(int index, int endgroup, int talkgroup)
{
    if (kq_tdialogactor *a = actor(index)) {
        a->endanimgroup = endgroup;
        a->talkanimgroup = talkgroup;
    }
}

// ---- keys ----

int kq_dialog_insertkey(int index, int subtitleid, int group, int flag)
{
    kq_tdialogactor *a = actor(index);
    if (a == nullptr)
        return -1;
    auto *k = static_cast<kq_tdialogkey *>(kq_xarray_insertcellend(a->keys));
    if (k == nullptr)
        return -1;
    k->subtitleid = subtitleid;
    k->group = group;
    k->flag = flag;
    return nbkey(a) - 1;
}

int kq_dialog_getactornbkey(int index)
{
    return nbkey(actor(index));
}

// Gives the first key with this subtitle; the same subtitle may stand in several keys, for
// instance in different groups.
int kq_dialog_getkeyindex(int index, int subtitleid)
{
    kq_tdialogactor *a = actor(index);
    for (int k = 0; k < nbkey(a); k++)
        if (key(a, k)->subtitleid == subtitleid)
            return k;
    return -1;
}

int kq_dialog_getkeysubtitleid(int index, int k)
{
    kq_tdialogkey *dk = key(actor(index), k);
    return dk != nullptr ? dk->subtitleid : -1;
}

void kq_dialog_setkeysubtitleid(int index, int k, int subtitleid)
{
    if (kq_tdialogkey *dk = key(actor(index), k))
        dk->subtitleid = subtitleid;
}

// A missing key gives 0, which has no used bit, so an action waiting for a key that does not exist
// does not fire.
int kq_dialog_getkeyflag(int index, int k)
{
    kq_tdialogkey *dk = key(actor(index), k);
    return dk != nullptr ? dk->flag : 0;
}

// Replaces the whole flag word. To change one bit, read the flag first and merge it, as
// kq_dialog_manage does.
void kq_dialog_setkeyflag(int index, int k, int flag)
{
    if (kq_tdialogkey *dk = key(actor(index), k))
        dk->flag = flag;
}

int kq_dialog_getkeygroup(int index, int k)
{
    kq_tdialogkey *dk = key(actor(index), k);
    return dk != nullptr ? dk->group : -1;
}

void kq_dialog_setkeygroup(int index, int k, int group)
{
    if (kq_tdialogkey *dk = key(actor(index), k))
        dk->group = group;
}

// ---- actions ----

int kq_dialog_insertaction(int type, int actora, int valuea, int actorb, int valueb, int flag)
{
    if (ptr_tglobaldialog == nullptr)
        return -1;
    auto *act = static_cast<kq_tdialogaction *>(kq_xarray_insertcellend(ptr_tglobaldialog->actions));
    if (act == nullptr)
        return -1;
    *act = {flag, type, actora, valuea, actorb, valueb};
    return kq_xarray_getnbcell(ptr_tglobaldialog->actions) - 1;
}

int kq_dialog_getactionflag(int index)
{
    kq_tdialogaction *act = action(index);
    return act != nullptr ? act->flag : 0;
}

void kq_dialog_setactionflag(int index, int flag)
{
    if (kq_tdialogaction *act = action(index))
        act->flag = flag;
}

// ---- runtime ----

void kq_dialog_setcurrentplayer(int index)
{
    if (ptr_tglobaldialog != nullptr)
        ptr_tglobaldialog->currentplayer = index;
}

int kq_dialog_getcurrentgroup(int index)
{
    kq_tdialogactor *a = actor(index);
    return a != nullptr ? a->currentgroup : 0;
}

// Leaves currentkey alone even when that key belongs to the old group; kq_dialog_checkcurrentkey
// moves it to a key of the new group when it next runs.
void kq_dialog_setcurrentgroup(int index, int group)
{
    if (kq_tdialogactor *a = actor(index))
        a->currentgroup = group;
}

int kq_dialog_getcurrentkey(int index)
{
    kq_tdialogactor *a = actor(index);
    return a != nullptr ? a->currentkey : 0;
}

void kq_dialog_setcurrentkey(int index, int k)
{
    if (kq_tdialogactor *a = actor(index))
        a->currentkey = k;
}

// Searches in a circle from the current key: to the end of the table, then from the start up to
// it. With four keys and current key 2, where only key 1 may be spoken, the second loop finds it,
// stores 1 and returns 2. When nothing fits, currentkey becomes -1.
int kq_dialog_checkcurrentkey(int index)
{
    kq_tdialogactor *a = actor(index);
    if (a == nullptr)
        return 0;
    const int n = nbkey(a);
    // An index outside the table, such as the -1 of an earlier fruitless search or one step past
    // the last key, starts again at key 0. If key 0 may be spoken, the result is then 1, not 2.
    if (a->currentkey < 0 || a->currentkey >= n) {
        a->currentkey = 0;
        if (n == 0) {
            a->currentkey = -1;
            return 0;
        }
    }
    const int current = a->currentkey;
    for (int k = current; k < n; k++)
        if (speakable(a, key(a, k))) {
            if (k == current)
                return 1;
            a->currentkey = k;
            return 2;
        }
    for (int k = 0; k < current; k++)
        if (speakable(a, key(a, k))) {
            a->currentkey = k;
            return 2;
        }
    a->currentkey = -1;
    return 0;
}

int kq_dialog_skipcurrentkey(int index)
{
    kq_tdialogactor *a = actor(index);
    if (a == nullptr)
        return 0;
    const int r = kq_dialog_checkcurrentkey(index);
    // A result of 2 means the check has already moved on, and a further step would jump over a
    // line. Say key 0 was just disabled by its once-only flag: the check lands on key 1, and that
    // is the next line.
    if (r != 1)
        return r == 2 ? 1 : 0;
    // May step one past the last key; the check that follows wraps it to 0. An actor with a single
    // repeatable key therefore comes back to the same key and the result is 1.
    a->currentkey++;
    return kq_dialog_checkcurrentkey(index) != 0 ? 1 : 0;
}

int kq_dialog_isdialogready(int index)
{
    kq_tdialogactor *a = actor(index);
    kq_tactor *npc = levelactor(a);
    // A level actor can only come from an installed module, so the record may be read in the
    // second half of this test.
    if (npc == nullptr || ptr_tglobaldialog->runningactor != -1)
        return -1;
    if ((a->flag & kq_dialog_flagenabled) == 0 || a->running != 0)
        return -1;
    // An actor without an automat passes. The life test is written as "not above 0" so that a NaN
    // is refused as well.
    if (kq_tautomat *automat = levelautomat(a))
        if (!(kq_automat_getlife(automat) > 0.0f) || kq_automat_isenabled(automat) == 0)
            return -1;
    kq_tactor *player = kq_base_getindexedactor(kq_base_getinstalledbase(), ptr_tglobaldialog->currentplayer);
    // This query is not read-only: the check may move the actor's current key to the next one that
    // may be spoken.
    if (player == nullptr || kq_dialog_checkcurrentkey(index) == 0)
        return -1;
    // A radius or an angle of 0 or below would divide by it in the score.
    const float radius = a->radius;
    const int angle = a->anglemax;
    if (!(radius > 0.0f) || angle <= 0)
        return -1;
    // Visibility has to hold both ways, player to actor here and actor to player below, with the
    // same radius and angle, both taken from the dialogue actor.
    if (kq_actor_checkactorvisible(player, npc, 0.0f, radius, angle, eyeheight, eyeheight, 0.0f, 0, 1) == 0)
        return -1;
    if (kq_actor_checkactorvisible(npc, player, 0.0f, radius, angle, 0.0f, 0.0f, 0.0f, 0, 1) == 0)
        return -1;
    float px = 0.0f, py = 0.0f, pz = 0.0f, nx = 0.0f, ny = 0.0f, nz = 0.0f;
    kq_actor_getpos(player, &px, &py, &pz);
    kq_actor_getpos(npc, &nx, &ny, &nz);
    // Direction from the player to the actor in the x and z plane, to be compared with the
    // player's heading. The offset is added, and the difference taken below, in unsigned
    // arithmetic because signed overflow would be undefined.
    int d = static_cast<int>(static_cast<uint32_t>(kq_math_getargument(nx - px, nz - pz)) + 2048u);
    int ax = 0, h = 0, az = 0;
    kq_actor_getang(player, &ax, &h, &az);
    kq_math_prepinterpolang(&d, &h);
    const int off = kq_math_iabsolute(static_cast<int>(static_cast<uint32_t>(d) - static_cast<uint32_t>(h)));
    const float distance = kq_actor_getactordistance3d(player, npc);
    // Turning and distance each count 256 at their own limit, so they weigh alike whatever the
    // limits are. With angle 1536 and radius 200, an offset of 384 gives 64 and a distance of 100
    // gives 128, a score of 192.
    const float score = static_cast<float>(off) * 256.0f / static_cast<float>(angle) + distance * 256.0f / radius;
    // The bound is the largest float below 2 to the 31st; converting anything larger to int would
    // be undefined. A NaN fails the comparison too and gives INT_MAX.
    return score < 2147483520.0f ? static_cast<int>(score) : INT_MAX;
}

int kq_dialog_isonedialogready()
{
    if (ptr_tglobaldialog == nullptr || ptr_tglobaldialog->runningactor != -1)
        return -1;
    int best = INT_MAX;
    int chosen = -1;
    // Walking down with a strict comparison is what gives ties to the higher index: if actors 2
    // and 5 both score 192, 5 is met first and 2 does not replace it.
    for (int i = kq_dialog_getnbactor() - 1; i >= 0; i--) {
        kq_tdialogactor *a = actor(i);
        const kq_tdialogkey *k = key(a, a->currentkey);
        // These cheap tests come before the visibility checks. The key's group is not looked at
        // here; kq_dialog_isdialogready sees to that.
        if ((a->flag & kq_dialog_flagenabled) == 0 || a->running != 0 || k == nullptr ||
            (k->flag & kq_dialog_keyflagenabled) == 0)
            continue;
        const int score = kq_dialog_isdialogready(i);
        if (score != -1 && score < best) {
            best = score;
            chosen = i;
        }
    }
    return chosen;
}

int kq_dialog_isdialogrunning(int index)
{
    kq_tdialogactor *a = actor(index);
    return a != nullptr && a->running == 1 ? 1 : 0;
}

// Gives an index, not a truth value: 0 means the first actor is speaking, so compare the result
// with -1.
int kq_dialog_isonedialogrunning()
{
    return ptr_tglobaldialog != nullptr ? ptr_tglobaldialog->runningactor : -1;
}

void kq_dialog_activate(int index, int group)
{
    if (ptr_tglobaldialog == nullptr)
        return;
    if (index == -1) {
        ptr_tglobaldialog->runningactor = -1;
        return;
    }
    kq_tdialogactor *a = actor(index);
    kq_tactor *npc = levelactor(a);
    // Both the binding and the current key are settled before any state changes, so a call that
    // cannot start a line leaves everything as it was. Readiness, distance and the enabled flags
    // are not tested here; that is the caller's part.
    kq_tdialogkey *k = npc != nullptr ? key(a, a->currentkey) : nullptr;
    if (k == nullptr)
        return;
    ptr_tglobaldialog->runningactor = index;
    a->running = 1;
    a->flag |= kq_dialog_flagused;
    k->flag |= kq_dialog_keyflagused;
    // Has to happen before kq_dialog_skipcurrentkey below, otherwise the search could come round
    // to this same key and offer it again.
    if ((k->flag & kq_dialog_keyflagonceonly) != 0)
        k->flag &= ~kq_dialog_keyflagenabled;
    // Taken from k, which still means the line being started; after the skip, currentkey already
    // names the next one.
    const int id = k->subtitleid;
    kq_dialog_skipcurrentkey(index);
    const int time = kq_localizer_gettime(id);
    if (group != -2) {
        // Messages are cleared before the new ones are pushed. With group -2 this whole block is
        // skipped, but the subtitle and the timing below still start.
        kq_actor_freemessage(npc, 1);
        const int animgroup = group == -1 ? a->talkanimgroup : group;
        if (levelautomat(a) == nullptr) {
            if (animgroup != -1)
                randomanim(npc, animgroup);
        } else {
            if (animgroup == -1) {
                // With no animation group the automat still gets a message carrying the line's
                // time. An actor without an automat has its animation set directly instead, and
                // nothing is done when there is no group.
                if (kq_tbasemessage *m = kq_actor_pushmessage(npc, messagewait, 1, 0))
                    kq_actor_writemessageint(m, 0, time);
            } else if (kq_tbasemessage *m = kq_actor_pushmessage(npc, messageanim, 1, 0)) {
                kq_actor_writemessageint(m, 0, animgroup);
                kq_actor_writemessageint(m, 1, -1);
                kq_actor_writemessageint(m, 2, time);
                kq_actor_writemessageint(m, 3, 0);
            }
            if ((a->flag & kq_dialog_flagautomatsleep) != 0)
                if (kq_tbasemessage *m = kq_actor_pushmessage(npc, messagesleep, 0, 0))
                    kq_actor_writemessageint(m, 0, 1);
        }
    }
    kq_localizer_newsubtitle(npc, id, time);
    // The clock starts at 0 for every line; kq_dialog_manage ends it once elapsed reaches this
    // duration, so a time of 0 ends at the next call.
    a->elapsed = 0;
    a->duration = time;
}

void kq_dialog_manage()
{
    if (ptr_tglobaldialog == nullptr)
        return;
    kq_tglobaldialog &g = *ptr_tglobaldialog;
    if (g.runningactor != -1) {
        // An index without an actor, as after the tables have changed, gives the lock back so that
        // others may talk again.
        kq_tdialogactor *a = actor(g.runningactor);
        if (a == nullptr) {
            g.runningactor = -1;
        } else {
            a->elapsed = static_cast<int>(static_cast<uint32_t>(a->elapsed) +
                                          static_cast<uint32_t>(kq_driver_gettimer()));
            if (a->elapsed >= a->duration) {
                kq_tactor *npc = levelactor(a);
                // Only actors without an automat get an end animation from here. The line ends in
                // any case, even when its level has been replaced.
                if (npc != nullptr && levelautomat(a) == nullptr && a->endanimgroup != -1)
                    randomanim(npc, a->endanimgroup);
                a->running = 0;
                g.runningactor = -1;
            }
        }
    }
    // Runs on every call, whether or not a line is being spoken, and after the line's end has been
    // dealt with. Actions go in table order and see each other's effects at once: if action 0
    // moves actor 1 to group 2, action 1 waiting for that group fires in the same call.
    const int n = kq_xarray_getnbcell(g.actions);
    for (int i = 0; i < n; i++) {
        kq_tdialogaction *act = action(i);
        if ((act->flag & kq_dialog_actionflagenabled) == 0)
            continue;
        bool fires = false;
        switch (act->type) {
        case kq_dialog_actionenablekeyifkeyused:
        case kq_dialog_actiondisablekeyifkeyused:
        case kq_dialog_actionsetgroupifkeyused:
            // The used bit is not cleared here, so an action without the once-only flag fires
            // again on each call. Such an enabling action turns its key back on even after
            // something else disabled it.
            fires = (kq_dialog_getkeyflag(act->actora, act->valuea) & kq_dialog_keyflagused) != 0;
            break;
        case kq_dialog_actionenablekeyifgroupactived:
        case kq_dialog_actiondisablekeyifgroupactived:
        case kq_dialog_actionsetgroupifgroupactived:
            fires = kq_dialog_getcurrentgroup(act->actora) == act->valuea;
            break;
        default:
            break;
        }
        if (!fires)
            continue;
        switch (act->type) {
        case kq_dialog_actionenablekeyifkeyused:
        case kq_dialog_actionenablekeyifgroupactived:
            kq_dialog_setkeyflag(act->actorb, act->valueb,
                                 kq_dialog_getkeyflag(act->actorb, act->valueb) | kq_dialog_keyflagenabled);
            break;
        case kq_dialog_actiondisablekeyifkeyused:
        case kq_dialog_actiondisablekeyifgroupactived:
            kq_dialog_setkeyflag(act->actorb, act->valueb,
                                 kq_dialog_getkeyflag(act->actorb, act->valueb) & ~kq_dialog_keyflagenabled);
            break;
        default:
            // Only the two group-setting types get this far, since an unknown type never sets
            // fires.
            kq_dialog_setcurrentgroup(act->actorb, act->valueb);
            break;
        }
        act->flag |= kq_dialog_actionflagused;
        if ((act->flag & kq_dialog_actionflagonceonly) != 0)
            act->flag &= ~kq_dialog_actionflagenabled;
    }
}

// ---- saved state ----

int kq_dialog_getmemorycardsize()
{
    if (ptr_tglobaldialog == nullptr)
        return 0;
    // Counted in 64 bits and capped, so very large tables cannot overflow the int result. The
    // tally uses the same walk as the save and therefore follows every change to the record.
    int64_t bytes = 2 * kq_stream_tagsize;
    eachvalue([&](int32_t &) { bytes += kq_stream_intsize; });
    return bytes <= INT_MAX ? static_cast<int>(bytes) : INT_MAX;
}

void kq_dialog_memorycardsave()
{
    kq_tstream *stream = kq_base_getmemorycardstream();
    if (ptr_tglobaldialog == nullptr || stream == nullptr)
        return;
    kq_stream_writechunck(stream, recordopen);
    eachvalue([&](int32_t &v) { kq_stream_writeint(stream, v); });
    kq_stream_writechunck(stream, recordclose);
}

void kq_dialog_memorycardload()
{
    kq_tstream *stream = kq_base_getmemorycardstream();
    // The refusal test comes last because it needs both the tables and the stream. Once it has
    // passed, the values are overwritten in place, so the dialogue file must have been loaded
    // before the saved state.
    if (ptr_tglobaldialog == nullptr || stream == nullptr || refusemismatch(stream))
        return;
    kq_stream_readchunck(stream, recordopen);
    eachvalue([&](int32_t &v) { v = kq_stream_readint(stream); });
    kq_stream_readchunck(stream, recordclose);
    // A running actor naming no actor is no running line.
    if (actor(ptr_tglobaldialog->runningactor) == nullptr)
        ptr_tglobaldialog->runningactor = -1;
}

namespace {

// The import list's "dialog" slot answers with this binding; lent when the
// program loads.
[[maybe_unused]] const bool kq_dialog_lent = (kq_tolvenar_lendimport("dialog", kq_dialog_ginstall), true);

} // namespace
