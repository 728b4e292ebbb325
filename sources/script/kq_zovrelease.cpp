// Release of classes: one reference at a time or a whole link group. A
// released class takes its global variables with it, the later ones move
// down, and the remaining classes' references follow: through what the
// release changed when they were settled, else by a full pass.

#include <algorithm>
#include <cstdint>

#include "kq_array.h"
#include "kq_mem.h"
#include "kq_stringarray.h"
#include "kq_texteditor.h"
#include "kq_winbox.h"
#include "kq_zovcompile.h"
#include "kq_zovexec.h"
#include "kq_zovtools.h"

namespace {

template <typename Cell> void kq_zov_freestack(Cell *&cells, int32_t &capacity, int32_t &depth)
{
    if (cells != nullptr)
        kq_mem_dealloc(cells);
    cells = nullptr;
    capacity = 0;
    depth = 0;
}

void kq_zov_deletelinkgroup(int g)
{
    kq_tzovcontainer &c = ptr_tzovcontainer;
    kq_zov_compilefreearray(c.linkgroups[g].count, c.linkgroups[g].classes);
    kq_array_deletecell(&c.nblinkgroup, reinterpret_cast<void **>(&c.linkgroups),
                        static_cast<int>(sizeof(kq_tzovlinkgroup)), g);
}

int kq_zov_findlinkgroup(const kq_tzov *cls)
{
    kq_tzovcontainer &c = ptr_tzovcontainer;
    for (int g = 0; g < c.nblinkgroup; g++)
        for (int i = 0; i < c.linkgroups[g].count; i++)
            if (c.linkgroups[g].classes[i] == cls)
                return g;
    return -1;
}

// The class leaves the first link group that holds it; an emptied group goes.
void kq_zov_leavelinkgroup(kq_tzov *cls)
{
    int g = kq_zov_findlinkgroup(cls);
    if (g < 0)
        return;
    kq_tzovlinkgroup &group = ptr_tzovcontainer.linkgroups[g];
    for (int i = 0; i < group.count; i++)
        if (group.classes[i] == cls) {
            kq_array_deletecell(&group.count, reinterpret_cast<void **>(&group.classes), sizeof(kq_tzov *), i);
            break;
        }
    if (group.count == 0)
        kq_zov_deletelinkgroup(g);
}

// Variable v's name goes, and the class's indexes listed after k that
// stand above it move down.
void kq_zov_dropname(kq_tzov *cls, int k, int v, bool name = true)
{
    kq_tzovcontainer &c = ptr_tzovcontainer;
    if (name && c.variablenames != nullptr)
        kq_stringarray_deletestring(c.variablenames, v);
    for (int j = k + 1; j < cls->nbvariable; j++)
        if (cls->variables[j] > v)
            cls->variables[j]--;
}

// The class's variables one at a time, as they are listed: the way for a
// list that names a cell twice, which takes the following cell too.
void kq_zov_removeeach(kq_tzov *cls)
{
    kq_tzovcontainer &c = ptr_tzovcontainer;
    for (int k = 0; k < cls->nbvariable; k++) {
        int v = cls->variables[k];
        if (v < 0 || v >= c.nbvariable)
            continue;
        kq_zov_dropname(cls, k, v);
        for (int i = 0; i < c.nbclass; i++) {
            kq_tzov *other = c.classes[i];
            for (int j = 0; j < other->nbvariable; j++)
                if (other->variables[j] > v)
                    other->variables[j]--;
        }
        kq_array_deletecell(&c.nbvariable, reinterpret_cast<void **>(&c.variables),
                            static_cast<int>(sizeof(kq_tzovvariable)), v);
    }
}

// The same for distinct cells (removed, sorted): the names in list order,
// the cells a run at a time from the last run (one move each), and every
// other list's index down by the removed cells below it.
void kq_zov_removeblocks(kq_tzov *cls, const int32_t *removed, int nbremoved)
{
    kq_tzovcontainer &c = ptr_tzovcontainer;
    int live = c.nbvariable;
    // The names at once when they are the cells' (one pass over the table,
    // not one per name).
    const bool atonce =
        c.variablenames != nullptr && kq_stringarray_getnbstring(c.variablenames) == c.nbvariable;
    if (atonce)
        kq_stringarray_deletestrings(c.variablenames, removed, nbremoved);
    for (int k = 0; k < cls->nbvariable; k++) {
        int v = cls->variables[k];
        if (v < 0 || v >= live)
            continue;
        kq_zov_dropname(cls, k, v, !atonce);
        live--;
    }
    for (int end = nbremoved; end > 0;) {
        int start = end - 1;
        while (start > 0 && removed[start - 1] == removed[start] - 1)
            start--;
        kq_array_deleteblock(&c.nbvariable, reinterpret_cast<void **>(&c.variables),
                             static_cast<int>(sizeof(kq_tzovvariable)), removed[start], end - start);
        end = start;
    }
    for (int i = 0; i < c.nbclass; i++) {
        kq_tzov *other = c.classes[i];
        for (int j = 0; j < other->nbvariable; j++) {
            int32_t &x = other->variables[j];
            if (x > removed[0])
                x -= static_cast<int32_t>(std::lower_bound(removed, removed + nbremoved, x) - removed);
        }
    }
}

// The class's own global variables leave the table; every later index,
// in this class and in the loaded ones, moves down with the cells, and
// references into the class are reset (relink: and looked up again).
void kq_zov_removevariables(kq_tzov *cls, bool relink)
{
    kq_tzovcontainer &c = ptr_tzovcontainer;
    int32_t *removed = nullptr;
    int nbremoved = 0;
    if (cls->nbvariable > 0)
        removed = static_cast<int32_t *>(kq_mem_alloc(static_cast<unsigned>(sizeof(int32_t)) *
                                                      static_cast<unsigned>(cls->nbvariable)));
    for (int k = 0; removed != nullptr && k < cls->nbvariable; k++)
        if (cls->variables[k] >= 0 && cls->variables[k] < c.nbvariable)
            removed[nbremoved++] = cls->variables[k];
    const int listed = nbremoved;
    std::sort(removed, removed + nbremoved);
    nbremoved = static_cast<int>(std::unique(removed, removed + nbremoved) - removed);
    if (removed != nullptr && nbremoved > 0 && nbremoved == listed)
        kq_zov_removeblocks(cls, removed, nbremoved);
    else
        kq_zov_removeeach(cls);
    kq_zov_compilerelinkrelease(cls, removed, nbremoved, relink);
    if (removed != nullptr)
        kq_mem_dealloc(removed);
    kq_zov_compilefreearray(cls->nbvariable, cls->variables);
}

// Everything of the class but its link group entry, then the record. With
// relink set and the references settled, the remaining classes get their
// reference pass here, limited to what this release moved; relink says on
// return whether they did.
void kq_zov_release(kq_tzov *cls, bool leavegroup, bool &relink)
{
    kq_tzovcontainer &c = ptr_tzovcontainer;
    relink = relink && kq_zov_compileissettled();
    kq_zov_compilefreetable(cls->imports);
    kq_zov_deletecontainer(cls);
    // The operands' pass compares with the class's ranges: before they go.
    kq_zov_removevariables(cls, relink);

    kq_zov_compilefreearray(cls->nblabel, cls->labels);
    kq_zov_compilefreetable(cls->labelnames);
    kq_zov_compilefreetable(cls->symbols);
    if (cls->operandblock != nullptr) {
        kq_mem_dealloc(cls->operandblock);
    } else {
        for (int i = 0; i < cls->nbinstruction; i++)
            if (cls->instructions[i].operand != nullptr)
                kq_mem_dealloc(cls->instructions[i].operand);
    }
    cls->operandblock = nullptr;
    kq_zov_compilefreearray(cls->nbinstruction, cls->instructions);

    kq_zov_compilefreearray(cls->nbstring, cls->strings);
    kq_zov_compilefreetable(cls->stringnames);
    kq_zov_compilefreearray(cls->nbstringdata, cls->stringdata);
    kq_zov_compilefreearray(cls->nbdata, cls->data);
    kq_zov_compilefreetable(cls->datanames);
    kq_zov_compilefreearray(cls->nbdatacell, cls->datacells);
    kq_zov_compilefreearray(cls->nbbyte, cls->bytes);
    kq_zov_compilefreetable(cls->bytenames);
    kq_zov_compilefreearray(cls->nbbytedata, cls->bytedata);
    if (cls->source != nullptr)
        kq_winbox_texteditorfree(cls->source);
    cls->source = nullptr;

    if (leavegroup)
        kq_zov_leavelinkgroup(cls);
    if (c.compiling == cls) {
        // The compile under way has lost its class: the next one starts afresh.
        c.compiling = nullptr;
        c.compile.open = 0;
    }
    if (cls->parentvalue != nullptr && cls->parentcallback != nullptr)
        cls->parentcallback(cls->parentvalue);
    kq_mem_dealloc(cls);
}

// A script cannot free itself or a class waiting for its return: the
// interpreter would resume freed code.
bool kq_zov_refuseactive(kq_tzov *cls)
{
    if (kq_zov_isactive(cls) == 0)
        return false;
    kq_zov_printerror("Error: a running class cannot be released", cls->name, 0);
    return true;
}

// With the last class the global variables go; then the rest is resolved,
// unless the releases' own passes did.
void kq_zov_afterrelease(bool relinked)
{
    kq_tzovcontainer &c = ptr_tzovcontainer;
    if (c.nbclass == 0) {
        kq_zov_compilefreetable(c.variablenames);
        kq_zov_compilefreearray(c.nbvariable, c.variables);
    }
    if (!relinked)
        kq_zov_compilesetallreference();
}

} // namespace

int kq_zov_deletecontainer(kq_tzov *cls)
{
    kq_zov_fastforget(cls);
    kq_zov_compiledropindex(cls);
    kq_tzovcontainer &c = ptr_tzovcontainer;
    int at = -1;
    for (int i = 0; i < c.nbclass && at < 0; i++)
        if (c.classes[i] == cls)
            at = i;
    if (at < 0)
        return c.nbclass;
    kq_array_deletecelldebug(&c.nbclass, reinterpret_cast<void **>(&c.classes), sizeof(kq_tzov *), at, __FILE__,
                             __LINE__);
    if (c.nbclass > 0)
        return c.nbclass;
    int returns = c.stackdepth;
    kq_zov_freestack(c.stack, c.stackcapacity, c.stackdepth);
    if (c.stackdata == nullptr)
        return 0;
    if (c.stackdatadepth != 0) {
        kq_zov_printerror("Error: kq_zov_deletecontainer() stackdata not empty", "No classes", 0);
        kq_winbox_showconsol(-1, -1);
    }
    if (returns != 0) {
        kq_zov_printerror("Error: kq_zov_deletecontainer() stack not empty", "No classes", 0);
        kq_winbox_showconsol(-1, -1);
    }
    kq_zov_freestack(c.stackdata, c.stackdatacapacity, c.stackdatadepth);
    return 0;
}

void kq_zov_freerecord(kq_tzov *cls)
{
    bool relink = false;
    if (cls != nullptr)
        kq_zov_release(cls, true, relink);
}

int kq_zov_free(kq_tzov *cls)
{
    if (cls == nullptr)
        return -1;
    if (cls->ref - 1 < 0 && kq_zov_refuseactive(cls))
        return -1;
    if (--cls->ref >= 0)
        return 0;
    bool relink = true;
    kq_zov_release(cls, true, relink);
    kq_zov_afterrelease(relink);
    return 0;
}

int kq_zov_freelink(kq_tzov *cls)
{
    if (cls == nullptr)
        return -1;
    int g = kq_zov_findlinkgroup(cls);
    if (g < 0)
        return -1;
    kq_tzovlinkgroup &group = ptr_tzovcontainer.linkgroups[g];
    for (int i = 0; i < group.count; i++)
        if (group.classes[i]->ref - 1 < 0 && kq_zov_refuseactive(group.classes[i]))
            return -1;
    // The member array leaves the group first: releases must not find it.
    int count = group.count;
    kq_tzov **members = group.classes;
    group.classes = nullptr;
    group.count = 0;
    kq_array_deletecell(&ptr_tzovcontainer.nblinkgroup, reinterpret_cast<void **>(&ptr_tzovcontainer.linkgroups),
                        static_cast<int>(sizeof(kq_tzovlinkgroup)), g);
    bool relinked = true;
    for (int i = 0; i < count; i++)
        if (--members[i]->ref < 0) {
            bool relink = relinked;
            kq_zov_release(members[i], false, relink);
            relinked = relink;
        }
    kq_zov_compilefreearray(count, members);
    kq_zov_afterrelease(relinked);
    return 0;
}
