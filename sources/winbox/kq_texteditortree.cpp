// The names a script author picks from in one tree: the document's
// constants, variables and declared native functions, the open project's
// script classes, then the open level's names, which the base editor adds
// (the toolkit knows no level). A snapshot: nothing follows later changes.
#include <cstring>

#include "kq_str.h"
#include "kq_texteditor.h"
#include "kq_texteditorview.h"
#include "kq_winbox.h"
#include "kq_winboxselect.h"
#include "kq_zovline.h"

namespace {

int (*kq_tetree_getnbbasic)() = nullptr;
kq_twbtexteditor *(*kq_tetree_getindexedbasic)(int n) = nullptr;
void (*kq_tetree_addlevelgroups)(kq_twbtexteditortreeadd add, void *tree) = nullptr;

constexpr int kq_tetree_textsize = 512;
constexpr int kq_tetree_firstargument = 4; // after the result type, the name and the first parameter type
constexpr int kq_tetree_lastargument = 514;

struct kq_ttetreegroup {
    const char *title;
    const char *keywords[3];
    int namefield;
    bool arguments; // the name followed by the parameter names in parentheses
};

constexpr kq_ttetreegroup kq_tetree_documentgroups[] = {
    {"Document const", {"const", "define", "enum"}, 1, false},
    {"Document variable", {"dim"}, 1, false},
    {"Document function", {"declarefunction", "declareexternfunction", "declarezovfunction"}, 2, true},
};

// Every entry's identifier is its number in creation order.
struct kq_ttetree {
    kq_twinboxtreeselect *tree;
    int next;
};

int kq_tetree_add(kq_ttetree &t, const char *text, int parent)
{
    return kq_winbox_addtreeselect(t.tree, t.next++, text, parent);
}

// The adder handed to the level groups; a missing name is an empty entry.
int kq_tetree_addlevel(void *tree, const char *text, int parent)
{
    return kq_tetree_add(*static_cast<kq_ttetree *>(tree), text != nullptr ? text : "", parent);
}

// The line's entry for the group into text; false when it declares none.
bool kq_tetree_entry(const kq_ttetreegroup &g, const char *line, char *text)
{
    char field[kq_tetree_textsize];
    if (kq_zov_getfield(field, line, 0) == -1)
        return false;
    bool declares = false;
    for (const char *k : g.keywords)
        declares = declares || (k != nullptr && kq_str_cmpcase(field, k) == 0);
    if (!declares || kq_zov_getfield(field, line, g.namefield) == -1)
        return false;
    kq_str_copy(text, field);
    if (!g.arguments)
        return true;
    kq_str_append(text, "(");
    for (int f = kq_tetree_firstargument; f <= kq_tetree_lastargument; f += 2) {
        if (kq_zov_getfield(field, line, f) == -1)
            break;
        if (f > kq_tetree_firstargument)
            kq_str_append(text, ",");
        kq_str_append(text, field);
    }
    kq_str_append(text, ")");
    return true;
}

} // namespace

kq_twinboxtreeselect *kq_winbox_texteditorcreatetreeselect(kq_twbtexteditor *doc)
{
    kq_ttetree t{kq_winbox_createtreeselect(), 0};
    if (t.tree == nullptr)
        return nullptr;
    char text[kq_tetree_textsize];
    if (doc != nullptr)
        for (const kq_ttetreegroup &g : kq_tetree_documentgroups) {
            const int group = kq_tetree_add(t, g.title, -1);
            for (int l = 0; l < kq_winbox_texteditorgetnbline(doc); l++) {
                char *line = nullptr;
                kq_winbox_texteditorgetline(doc, &line, nullptr, nullptr, l);
                if (line != nullptr && kq_tetree_entry(g, line, text))
                    kq_tetree_add(t, text, group);
            }
        }
    const int project = kq_tetree_add(t, "Project basic", -1);
    const int nbbasic = kq_tetree_getnbbasic != nullptr ? kq_tetree_getnbbasic() : 0;
    for (int n = 0; n < nbbasic; n++) {
        kq_twbtexteditor *basic = kq_tetree_getindexedbasic(n);
        kq_tetree_add(t, basic != nullptr ? kq_winbox_texteditorgetname(basic) : "", project);
    }
    if (kq_tetree_addlevelgroups != nullptr)
        kq_tetree_addlevelgroups(kq_tetree_addlevel, &t);
    return t.tree;
}

void kq_winbox_texteditorgettree(kq_twbtexteditor *doc)
{
    if (doc == nullptr)
        return;
    const int x = ptr_twinbox.texteditorcursorx, y = ptr_twinbox.texteditorcursory;
    const int firstx = ptr_twinbox.texteditorfirstx, firsty = ptr_twinbox.texteditorfirsty;
    kq_twinboxtreeselect *tree = kq_winbox_texteditorcreatetreeselect(doc);
    char text[kq_tetree_textsize] = {};
    if (kq_winbox_treeselect(tree, "Get tree", nullptr, text, -1, -1) >= 0)
        for (int i = 0; i < kq_tetree_textsize && text[i] != 0; i++)
            kq_winbox_texteditorqueuekey(doc, static_cast<unsigned char>(text[i]));
    kq_winbox_closetreeselect(tree);
    ptr_twinbox.texteditorcursorx = x;
    ptr_twinbox.texteditorcursory = y;
    ptr_twinbox.texteditorfirstx = firstx;
    ptr_twinbox.texteditorfirsty = firsty;
}

void kq_winbox_texteditorsetprojectbasics(int (*getnb)(), kq_twbtexteditor *(*getindexed)(int n))
{
    // Both or neither: a count without its reader would index nothing.
    const bool whole = getnb != nullptr && getindexed != nullptr;
    kq_tetree_getnbbasic = whole ? getnb : nullptr;
    kq_tetree_getindexedbasic = whole ? getindexed : nullptr;
}

void kq_winbox_texteditorsetlevelgroups(void (*addgroups)(kq_twbtexteditortreeadd add, void *tree))
{
    kq_tetree_addlevelgroups = addgroups;
}
