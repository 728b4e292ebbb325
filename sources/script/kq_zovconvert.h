#ifndef KQ_ZOVCONVERT_H
#define KQ_ZOVCONVERT_H

// The line-by-line converter of script source into other languages, and the
// text template processor that writes makefiles and projects from template
// documents. Both work on text documents of the window toolkit.

struct kq_twbtexteditor;

// Conversion targets: 2 to 7 use braces, python indentation.
constexpr int kq_zov_languagenone = 0;
constexpr int kq_zov_languagezov = 1;
constexpr int kq_zov_languagec = 2;
constexpr int kq_zov_languageckq = 3;
constexpr int kq_zov_languagecpp = 4;
constexpr int kq_zov_languagejava = 5;
constexpr int kq_zov_languagejavascript = 6;
constexpr int kq_zov_languagecsharp = 7;
constexpr int kq_zov_languagepython = 8;

// Converter errors: the text, the 0-based line index and ".".
constexpr char kq_zovconvert_nodeclaration[] =
    "kq_zov_convert(): error: 'function' used without 'declarefunction', line: ";
constexpr char kq_zovconvert_noendexport[] =
    "kq_zov_convert(): error: '[blockexport]' used without '[endblockexport]', line: ";
constexpr char kq_zovconvert_noblockexport[] =
    "kq_zov_convert(): error: '[endblockexport]' used without '[blockexport]', line: ";

// Rewrites the document in place: type 0 empties it, 2 to 8 convert it,
// any other type leaves it. The flag has no effect. 0.
int kq_zov_convert(kq_twbtexteditor *document, int type, int flag);

// Nested [include] directives stop at this depth.
constexpr int kq_zovtemplate_maxinclude = 64;

// Runs the template held in document, which becomes the output document
// (emptied first): it ends holding the lines produced after the last save.
// Nothing for a null document.
void kq_zov_templatecompiler(kq_twbtexteditor *document);

// The same with the directives that touch the disk or run programs
// ([createdir] to [output], [include], [zov]) ignored: the fuzzing entry.
void kq_zov_templatecompilersafe(kq_twbtexteditor *document);

#endif
