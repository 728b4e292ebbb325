/*
 * Turns script source into a class. A compile opens once, runs one or more passes that add to the
 * same class under construction, and is closed by kq_zov_finishprecompilation, which packs the
 * class, enters it in the container and drops the compile-time tables. Progress, open blocks,
 * declarations and the error count live in the compile state of the global container, so included
 * sources and the main source share them. Each pass reads lines, lets directives and the
 * expression stage take theirs, and hands the rest to the function of the line's keyword. Errors
 * are counted on the way, and a nonzero count at the end discards the class.
 */
#include <cstdio>
#include <cstring>

#include "kq_array.h"
#include "kq_mem.h"
#include "kq_str.h"
#include "kq_sys.h"
#include "kq_stringarray.h"
#include "kq_texteditor.h"
#include "kq_winbox.h"
#include "kq_xarray.h"
#include "kq_zovcompile.h"
#include "kq_zovexec.h"
#include "kq_zovline.h"
#include "kq_zovsource.h"
#include "kq_zovsymbol.h"

namespace {

constexpr int kq_zov_linesize = 512;
constexpr int kq_zov_maxerror = 100;
constexpr int kq_zov_newstack = 256;
constexpr int kq_zov_firstlocal = 64;

kq_tzovcompilestate &state()
{
    return ptr_tzovcontainer.compile;
}

// Starts from cleared memory, so counts and pointers are zero until the pass fills them. Returns
// null when the record cannot be allocated, before the stacks are asked for.
kq_tzov *kq_zov_newclass()
{
    auto *cls = static_cast<kq_tzov *>(kq_mem_clearalloc(static_cast<int>(sizeof(kq_tzov))));
    if (cls == nullptr)
        return nullptr;
    kq_str_copy(cls->name, "undefinedclass");
    kq_zovcontainer_allocstack(kq_zov_newstack);
    kq_zovcontainer_allocstackdata(kq_zov_newstack);
    return cls;
}

// Creates the array only when there is none: cells from earlier passes of the compile stay.
kq_txarray *kq_zov_newcells(kq_txarray *&xa, int cellsize)
{
    if (xa == nullptr)
        xa = kq_xarray_newarray(cellsize);
    return xa;
}

// Clears the caller's pointer as well, so a repeated call does nothing and newcells() can start
// again.
void kq_zov_freecells(kq_txarray *&xa)
{
    if (xa != nullptr)
        kq_xarray_free(xa);
    xa = nullptr;
}

int kq_zov_nbname(kq_tstringarray *t)
{
    return t != nullptr ? kq_stringarray_getnbstring(t) : 0;
}

// The block stacks a pass starts without (each pass opens its own blocks).
void kq_zov_freeblockstacks()
{
    kq_tzovcompilestate &st = state();
    kq_zov_compilefreearray(st.nbbrace, st.braces);
    kq_zov_compilefreearray(st.nbfor, st.fors);
    kq_zov_compilefreearray(st.nbifthen, st.ifthens);
    kq_zov_compilefreearray(st.nbwhile, st.whiles);
    kq_zov_compilefreearray(st.nbdo, st.dos);
    kq_zov_freecells(st.groups);
}

// The locals of an open function body and the compile's variable names.
void kq_zov_freelocals()
{
    kq_tzovcompilestate &st = state();
    kq_zov_freecells(st.locals);
    kq_zov_compilefreetable(st.functionvariables);
}

// Steps of a new pass: the counters, stacks and tables it starts from.
void kq_zov_preparepass(kq_twbtexteditor *doc)
{
    kq_tzovcompilestate &st = state();
    kq_tzovcontainer &c = ptr_tzovcontainer;
    kq_zov_compilebuildkeywordnames();
    kq_zov_compilehashtable(c.variablenames);

    st.document = nullptr;
    st.position = st.linecounter = st.sourceline = 0;
    st.lastkeyword = -1;
    st.skipping = st.skipdepth = st.ifdepth = st.stringblockdepth = 0;

    kq_zov_compilehashtable(st.definenames);
    kq_zov_newcells(st.definevalues, kq_zov_linesize);
    kq_zov_compilehashtable(st.constnames);
    // Not the const table, which a header loaded between two compiles also
    // creates: a compile's first pass (or its first source load) opens it.
    kq_zov_compilebegin();
    st.inenum = st.enumvalue = 0;
    kq_zov_compilehashtable(st.functionnames);
    st.function = -1;
    st.functionflags = 0;
    kq_zov_compilehashtable(st.templatenames);
    kq_zov_compileresetexpansions();
    kq_zov_freecells(st.locals);
    // Int, float and long locals are numbered separately, each from the same first number.
    st.nextint = st.nextfloat = st.nextlong = kq_zov_firstlocal;
    st.nbstringlocal = 0;
    kq_zov_freeblockstacks();
    st.currenttype = -1;
    kq_zov_newcells(st.types, static_cast<int>(sizeof(kq_tzovtype)));
    kq_zov_compilehashtable(st.typenames);
    kq_zov_compilehashtable(st.sizenames);
    kq_zov_compilehashtable(st.membernames);

    // What exists before this pass: a header written after it holds the rest.
    st.nbdefinestart = kq_zov_nbname(st.definenames);
    st.nbconststart = kq_zov_nbname(st.constnames);
    st.nbtemplatestart = st.nbtemplate;
    st.nbfunctionstart = st.nbfunction;
    st.nbtypestart = kq_xarray_getnbcell(st.types);
    kq_zov_compilehashtable(st.classtypenames);
    kq_zov_compilehashtable(st.classtypevalues);
    kq_zov_compilehashtable(st.useclassnames);
    st.nbclasstypestart = kq_zov_nbname(st.classtypenames);
    st.nbuseclassstart = kq_zov_nbname(st.useclassnames);

    st.document = doc;
    // A class left by an earlier pass is taken up again, so an include and the source after it
    // fill the same one.
    if (c.compiling == nullptr)
        c.compiling = kq_zov_newclass();
    kq_tzov *cls = c.compiling;
    if (cls != nullptr) {
        kq_zov_compilehashtable(cls->labelnames);
        kq_zov_compilehashtable(cls->symbols);
        kq_zov_compilehashtable(cls->stringnames);
        kq_zov_compilehashtable(cls->datanames);
        kq_zov_compilehashtable(cls->bytenames);
    }
    kq_zov_compileinsertbuiltindefines();
    // The variable table is shared by the loaded classes, so the registers go in only while it is
    // empty. It is emptied again when the last class is released.
    if (c.nbvariable == 0)
        kq_zov_compileaddregisters();

    st.ifdepth = 0;
    // In debug mode each pass starts a new source document in place of the last one.
    // kq_zov_compileappendsource keeps lines only when this document exists.
    if (cls != nullptr && kq_sys_getdebugmode() != 0) {
        if (cls->source != nullptr)
            kq_winbox_texteditorfree(cls->source);
        cls->source = kq_winbox_texteditornew();
    }
}

} // namespace

// Only the first call of a compile does anything: open stays set until the compile finishes or its
// class is released. Passes and includes can therefore call it freely without losing the errors or
// label numbers gathered so far.
void kq_zov_compilebegin()
{
    kq_tzovcompilestate &st = state();
    if (st.open != 0)
        return;
    st.open = 1;
    // A compile started by a running script: the errors of the one before
    // stay counted for that run.
    if (kq_zov_isrunning() != 0)
        ptr_tzovcontainer.nbreported += st.nberror;
    st.nberror = 0;
    // Later passes of the same class go on numbering: their labels share
    // the class's label names.
    st.nbgeneratedlabel = 0;
}

// Returns the table, created with its hash list on first use. An existing one keeps its entries,
// which is how names declared in one pass are known to the next.
kq_tstringarray *kq_zov_compilehashtable(kq_tstringarray *&t)
{
    if (t == nullptr) {
        t = kq_stringarray_new();
        kq_stringarray_usehashlist(t, 1);
    }
    return t;
}

void kq_zov_compilefreetable(kq_tstringarray *&t)
{
    if (t != nullptr)
        kq_stringarray_free(t);
    t = nullptr;
}

void kq_zov_compilefreefunctions(kq_tzovcompilestate &st)
{
    for (int i = 0; i < st.nbfunction; i++) {
        kq_tzovfunction &f = st.functions[i];
        // Functions marked inblock have their line and params inside one of the function blocks.
        // Freeing them singly would release memory that the block loop below frees as a whole.
        if (f.inblock != 0)
            continue;
        if (f.line != nullptr)
            kq_mem_dealloc(f.line);
        if (f.params != nullptr)
            kq_mem_dealloc(f.params);
    }
    kq_zov_compilefreearray(st.nbfunction, st.functions);
    for (int i = 0; i < st.nbfunctionblock; i++)
        kq_mem_dealloc(st.functionblocks[i]);
    kq_zov_compilefreearray(st.nbfunctionblock, st.functionblocks);
}

// Works on a copy, so that constant text such as the pass's own "end(0)" can be given.
int kq_zov_compileend(kq_tzov *cls, const char *line, int lineno)
{
    char copy[kq_zov_linesize];
    kq_zov_copysymbol(copy, line);
    return kq_zov_compileinstructionrow(cls, copy, 11, lineno);
}

namespace {

// One pass over doc, or over the compile's own lines when doc is null.
int kq_zov_precompilepass(kq_twbtexteditor *doc)
{
    kq_tzovcompilestep step;
    kq_zov_preparepass(doc);
    kq_tzovcompilestate &st = state();
    kq_tzov *cls = ptr_tzovcontainer.compiling;
    if (cls == nullptr)
        return 0;
    char line[kq_zov_linesize] = "";
    char word[kq_zov_linesize];
    for (;;) {
        // Returns -1 at the end and 0 for a line of the source itself. Other values are lines that
        // do not come straight from it, and they leave the counters alone, so an error in one is
        // reported under the source line before it.
        int e = kq_zov_compilereadvirtualline(doc, line, &st.position);
        if (e == -1)
            break;
        if (e == 0) {
            kq_zov_compileappendsource(cls, line);
            st.linecounter++;
            st.sourceline++;
        }
        // The count runs over the whole compile, earlier passes included; the pass gives up at the
        // 101st error.
        if (st.nberror > kq_zov_maxerror)
            break;
        // Also fills word, which the keyword search below depends on. A directive can end the pass
        // or use up its line; what is left goes on to the expression stage.
        kq_ezovlinestep step = kq_zov_compilelinedirective(cls, line, word, st.linecounter);
        if (step == kq_zov_lineend)
            break;
        if (step == kq_zov_linenext)
            continue;
        // Comparing the count before and after gives one message for the line, however many errors
        // the expression stage found in it.
        int before = st.nberror;
        int lexical = kq_zov_lexical(cls, line);
        if (st.nberror > before)
            kq_zov_printerror("Error: Lexical expression error found", line, st.linecounter);
        // Looked up before the lexical result is tested, because a line used up by the expression
        // stage still has to record its keyword.
        int row = kq_zov_compilefindkeyword(word);
        // Nonzero means the line needs no further work here. Its keyword becomes the last one only
        // for a source line without new errors.
        if (lexical != 0) {
            if (st.nberror == before && e == 0 && row >= 0)
                st.lastkeyword = ptr_tzovcompiler[row].id;
            continue;
        }
        // A line without a known keyword gets one more chance as an automatic function. If that
        // fails too, the pass stops here instead of going on to the next line.
        if (row < 0) {
            if (kq_zov_compileautofunction(cls, line, st.linecounter) != 0)
                continue;
            st.nberror++;
            break;
        }
        const kq_tzovkeyword &k = ptr_tzovcompiler[row];
        // Keyword functions report refusal by returning 0, and this is where it is counted.
        if (k.compile(cls, line, st.linecounter) == 0)
            st.nberror++;
        else if (e == 0)
            st.lastkeyword = k.id;
    }
    // Runs after every way out of the loop, so even a pass that broke off closes its code with an
    // end.
    kq_zov_compileend(cls, "end(0)", st.linecounter);
    st.linecounter++;
    st.sourceline++;
    kq_zov_compilecheckopenblocks(line, st.linecounter);
    // Judged by the compile's total, so errors from an earlier include make this pass fail too.
    return st.nberror == 0 ? 1 : 0;
}

} // namespace

int kq_zov_precompile(kq_twbtexteditor *doc)
{
    // Null is refused because to the pass it means the compile's own lines, which a caller of this
    // function has not asked for.
    if (doc == nullptr) {
        kq_winbox_printconsol("kq_zov_precompile() error, ptr_twbtexteditor=0.");
        return 0;
    }
    return kq_zov_precompilepass(doc);
}

void kq_zov_compileappendsource(kq_tzov *cls, const char *text)
{
    // Held as texts back to back until the debugger or a save reads the
    // document: 512 bytes a line are laid out only for a class that needs them.
    if (cls != nullptr && cls->source != nullptr)
        kq_winbox_texteditorappendline(cls->source, text);
}

// Packs the operands of all instructions into one block and returns their number, or 0 when there
// is nothing to pack or no memory, in which case the instructions keep the operands they have.
int kq_zov_compilestockparam(kq_tzov *cls)
{
    if (cls == nullptr || cls->nbinstruction <= 0)
        return 0;
    int total = 0;
    for (int i = 0; i < cls->nbinstruction; i++)
        total += cls->instructions[i].nboperand > 0 ? cls->instructions[i].nboperand : 0;
    if (total == 0)
        return 0;
    if (kq_zov_compilekeeppool(cls, total))
        return total;
    // Not cleared: the copies below fill every cell.
    auto *block = static_cast<kq_tzovoperand *>(
        kq_mem_alloc(static_cast<unsigned>(sizeof(kq_tzovoperand) * static_cast<size_t>(total))));
    if (block == nullptr)
        return 0;
    // An operand block before the packing is the compile's pool: it goes
    // as one block once its operands are packed.
    bool pooled = cls->operandblock != nullptr;
    int p = 0;
    // Operands are laid out in instruction order: counts of 2, 0 and 3 give cells 0 to 1 and 2 to
    // 4. Without a pool each old array is freed right after its copy; a pool has to wait, as later
    // instructions still read from it.
    for (int i = 0; i < cls->nbinstruction; i++) {
        kq_tzovinstruction &ins = cls->instructions[i];
        if (ins.nboperand <= 0)
            continue;
        std::memcpy(block + p, ins.operand, sizeof(kq_tzovoperand) * static_cast<size_t>(ins.nboperand));
        if (!pooled)
            kq_mem_dealloc(ins.operand);
        ins.operand = block + p;
        p += ins.nboperand;
    }
    if (pooled) {
        // The pool is reset before its memory goes, so the compile does not keep hold of a freed
        // block.
        if (kq_zov_compileisoperandpool(cls))
            kq_zov_compileresetoperandpool();
        kq_mem_dealloc(cls->operandblock);
    }
    // From here on the class owns its operands as one block, and kq_zov_release frees that block
    // instead of one array per instruction.
    cls->operandblock = block;
    return total;
}

namespace {

// The compile-time declarations: templates, functions, consts, defines,
// types and the class-type and useclass names.
void kq_zov_freedeclarations()
{
    kq_tzovcompilestate &st = state();
    kq_zov_compilefreetemplates();
    kq_zov_compilefreetable(st.templatenames);
    kq_zov_compilefreefunctions(st);
    kq_zov_compilefreetable(st.functionnames);
    kq_zov_compilefreetable(st.constnames);
    kq_zov_compilefreedirectives(); // defines, class types, groups, macro lines
    // A type still open is found only here. It adds to the error count before
    // kq_zov_finishprecompilation tests it, so it costs the class.
    if (st.currenttype != -1) {
        kq_zov_printerror("Error: 'type' used without 'endtype'", "", st.linecounter);
        st.currenttype = -1;
        st.nberror++;
    }
    // The member arrays hang from the type cells and have to go before the cells do.
    if (st.types != nullptr)
        for (int i = 0; i < kq_xarray_getnbcell(st.types); i++) {
            auto *type = static_cast<kq_tzovtype *>(kq_xarray_getcell(st.types, i, 0));
            if (type != nullptr && type->members != nullptr)
                kq_xarray_free(type->members);
        }
    kq_zov_freecells(st.types);
    for (kq_tstringarray **t : {&st.typenames, &st.sizenames, &st.membernames, &st.classtypenames,
                                &st.classtypevalues, &st.useclassnames})
        kq_zov_compilefreetable(*t);
}

// Opens a link group with this class as its only member. Returns -1 when the group or its member
// cell cannot be added.
int kq_zov_addlinkgroup(kq_tzov *cls)
{
    kq_tzovcontainer &c = ptr_tzovcontainer;
    auto *group = static_cast<kq_tzovlinkgroup *>(kq_array_insertcellend(
        &c.nblinkgroup, reinterpret_cast<void **>(&c.linkgroups), static_cast<int>(sizeof(kq_tzovlinkgroup))));
    if (group == nullptr)
        return -1;
    // Set before the insert below, which reads both to append the first member.
    group->count = 0;
    group->classes = nullptr;
    auto **cell = static_cast<kq_tzov **>(
        kq_array_insertcellend(&group->count, reinterpret_cast<void **>(&group->classes), sizeof(kq_tzov *)));
    if (cell == nullptr)
        return -1;
    *cell = cls;
    return 0;
}

} // namespace

kq_tzov *kq_zov_finishprecompilation()
{
    kq_tzovcompilestep step;
    kq_tzovcontainer &c = ptr_tzovcontainer;
    kq_tzovcompilestate &st = c.compile;
    kq_tzov *cls = c.compiling;
    // The class enters the container before the reference pass below, and its operands are packed
    // by then, so that pass meets them in their final place.
    if (cls != nullptr) {
        kq_zov_optimize(cls);
        kq_zov_insertcontainer(cls);
        kq_zov_compilestockparam(cls);
        kq_stringarray_purge(cls->symbols);
    }
    kq_zov_compilesetallreference();
    kq_zov_freedeclarations();
    if (st.document != nullptr)
        kq_winbox_texteditorfree(st.document);
    st.document = nullptr;
    kq_zov_compilefreesource();
    if (cls != nullptr) {
        kq_zov_addlinkgroup(cls);
        // A failed class has already joined the container and a link group. kq_zov_free takes it
        // out of both, and the caller gets null.
        if (st.nberror != 0) {
            kq_zov_compilefreedirectives();
            c.compiling = nullptr;
            kq_zov_free(cls);
            cls = nullptr;
        }
    }

    // The compile fields start afresh; the error count stays for the queries.
    c.compiling = nullptr;
    // Ends the compile: the next kq_zov_compilebegin counts errors and labels from zero again.
    st.open = 0;
    st.position = st.linecounter = st.sourceline = 0;
    st.skipping = st.skipdepth = st.ifdepth = st.stringblockdepth = 0;
    st.inenum = st.enumvalue = 0;
    st.function = -1;
    st.functionflags = 0;
    kq_zov_freelocals();
    st.nextint = st.nextfloat = st.nextlong = kq_zov_firstlocal;
    st.nbstringlocal = 0;
    st.nbgeneratedlabel = 0;
    kq_zov_freeblockstacks();
    kq_zov_freecells(st.selects);
    st.nbdefinestart = st.nbconststart = st.nbtemplatestart = st.nbfunctionstart = 0;
    st.nbtypestart = st.nbclasstypestart = st.nbuseclassstart = 0;
    st.currenttype = -1;
    kq_zov_compilefreedirectives();

    kq_zov_compilefreekeywordnames();
    kq_zov_processimport(cls);
    return cls;
}

// An already available class is returned as it is, without compiling. Null means no name, no
// source or a compile with errors; the error count tells the last case.
kq_tzov *kq_zov_compile(const char *name)
{
    kq_tzov *loaded = name != nullptr ? kq_zov_load(name) : nullptr;
    if (loaded != nullptr)
        return loaded;
    // Read into the compile's own lines, not a document of 512 bytes a
    // line that only the pass reads.
    if (name == nullptr || kq_zov_compileloadsource(name) == 0)
        return nullptr;
    kq_zov_precompilepass(nullptr); // a failed pass shows as a null class below
    return kq_zov_finishprecompilation();
}

// Runs a pass over another source inside the current compile and leaves that compile open, so its
// declarations and code are there for the next pass. The result is 0 either way: failure shows
// only in the error count.
int kq_zov_includezov(const char *name)
{
    kq_tzovcompilestate &st = state();
    if (st.open == 0)
        kq_winbox_printconsol("");
    kq_tzovcompilestep step;
    kq_zov_compilebegin();
    char text[3 * kq_zov_linesize];
    std::snprintf(text, sizeof text, "Including:\"%s\"...", name != nullptr ? name : "");
    kq_winbox_printconsol(text);
    kq_twbtexteditor *doc = name != nullptr ? kq_zov_loadzov(name, nullptr) : nullptr;
    if (doc == nullptr) {
        std::snprintf(text, sizeof text, "Error, file not found:%s", name != nullptr ? name : "");
        kq_winbox_printconsol(text);
        st.nberror++;
        return 0;
    }
    // The pass counts its own errors; a failed one adds one more.
    if (kq_zov_precompile(doc) == 0)
        st.nberror++;
    // The pass stored doc in the compile state. The pointer is cleared because
    // kq_zov_finishprecompilation frees whatever it finds there and would free this document a
    // second time.
    st.document = nullptr;
    kq_winbox_texteditorfree(doc);
    // The pass may have moved the global variables the loaded classes point at.
    for (int i = 0; i < ptr_tzovcontainer.nbclass; i++)
        kq_zov_compilesetreference(ptr_tzovcontainer.classes[i]);
    return 0;
}
