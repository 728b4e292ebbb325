#ifndef KQ_CONVERTER3D_H
#define KQ_CONVERTER3D_H

// The converter front end: the engine's own import script (IXO) and the
// readers and writers of outside 3D text formats. Every reader fills a
// scene-assembly record, the one the model's IXO companion ("<model>.ixo")
// describes when there is one, else a fresh one named after the file.
// Writers only read the scene; a null scene writes nothing. Every writer
// saves through a temporary file, so a failed write keeps the old file and
// prints "<function>() warning: cannot write <path>.". Main thread only.

struct kq_timporter3d;
struct kq_tscn3d;

// ---- IXO import script ----

// The record the script describes; null for a missing or empty file or one
// without "ixo_start" (silently). The caller frees it.
kq_timporter3d *kq_converter3d_preimportixo(const char *path);
// The engine's default options, the materials, objects, points and faces
// (as fan triangles) of the scene; LF line ends.
void kq_converter3d_exportixo(kq_tscn3d *scene, const char *path);

// The record an importer fills for a model: its companion script's record
// as it stands (fresh is 0), else a new one named after the model's file
// name up to its first dot (fresh is 1). The caller frees it.
kq_timporter3d *kq_converter3d_getrecord(const char *path, int *fresh);
// An importer's last step: the record converted into a new scene the caller
// owns, then freed; null for a null record.
kq_tscn3d *kq_converter3d_convertrecord(kq_timporter3d *record);
// The script as the model: its record converted; null where
// kq_converter3d_preimportixo gives null.
kq_tscn3d *kq_converter3d_importixo(const char *path);

// ---- Wavefront OBJ ----

// The record filled from the file, before its conversion; null for a
// missing or empty file.
kq_timporter3d *kq_converter3d_recordobj(const char *path);
kq_tscn3d *kq_converter3d_importobj(const char *path);
void kq_converter3d_exportobj(kq_tscn3d *scene, const char *path);

// ---- OFF ----

// One object named after the file; null for a missing or empty file.
kq_timporter3d *kq_converter3d_recordoff(const char *path);
kq_tscn3d *kq_converter3d_importoff(const char *path);

// ---- 3D Studio ASCII ----

// CR LF line ends; three vertices per fan triangle.
void kq_converter3d_export3dsasc(kq_tscn3d *scene, const char *path);

// ---- B3D ----

// The objects as flat nodes: a mesh each, their faces in runs of one
// channel-0 material, their quaternion keys; materials as textures and
// brushes named by their pictures (an empty name without one).
void kq_converter3d_exportb3d(kq_tscn3d *scene, const char *path);
// The record filled from the node tree, hierarchised animation on; null for
// a missing or empty file or one without a "BB3D" chunk of positive size.
kq_timporter3d *kq_converter3d_recordb3d(const char *path);
kq_tscn3d *kq_converter3d_importb3d(const char *path);
struct kq_tb3dfile;
// The size of the first chunk of the tag (any case) among those that follow
// each other from start up to end, the file at its content; -1 with the file
// at start. A size below 0 or past end stops the search.
int kq_converter3d_b3dfindchunk(int handle, int end, const char *tag, int start);
// Appends every "NODE" between start and end and, depth first, their
// children to the document; nesting stops at 256 levels.
void kq_converter3d_b3dreadnode(kq_tb3dfile *file, int handle, const char *parent, const char *owner, int start,
                                int end);

// ---- LightWave objects ----

// One LWO2 layer: every object's points, their faces as fan triangles of
// global indexes, each corner's channel-0 mapping; a clip and a surface per
// material named by its picture (an empty name without one).
void kq_converter3d_exportlwo(kq_tscn3d *scene, const char *path);
// One object named after the file from an LWOB, LWO2 or LXOB form; null for
// a missing or empty file, a file without "FORM" or of another form type
// (each of the last two with its error). Each "PNTS" starts a layer whose
// later indexes count from its first point and polygon.
kq_timporter3d *kq_converter3d_recordlwo(const char *path);
kq_tscn3d *kq_converter3d_importlwo(const char *path);
// ---- COLLADA ----

// The record filled from the document, before its conversion; null, with
// "kq_converter3d_importdae() error: Tag COLLADA not found." on the
// console, without an XML declaration followed by a COLLADA element.
kq_timporter3d *kq_converter3d_recorddae(const char *path);
kq_tscn3d *kq_converter3d_importdae(const char *path);
// A 1.4.1 document, Y up, points at their source coordinates, mapping
// divided by 255; names escaped.
void kq_converter3d_exportdae(kq_tscn3d *scene, const char *path);
// ---- MilkShape MS3D ----

struct kq_tfield;
struct kq_twbtexteditor;

// The record filled from the file, before its conversion; null for a
// missing or empty file. Any file reads as MS3D; bytes past its end read as
// 0, and an unknown comment or vertex-extra sub-version ends the read there.
kq_timporter3d *kq_converter3d_recordms3d(const char *path);
kq_tscn3d *kq_converter3d_importms3d(const char *path);
// Version 4 with the engine's settings in the comment blocks. More than
// 65535 points or triangles do not fit the 16-bit counts: "warning: too
// many points or triangles.", nothing written, the old file kept.
void kq_converter3d_exportms3d(kq_tscn3d *scene, const char *path);
// The document's lines, each followed by CR LF (a full 512-character line
// without), in one buffer of exactly that size from kq_mem_alloc, which the
// caller frees; no buffer and length 0 for a null or empty document.
void kq_converter3d_ms3dtexteditortocomment(kq_twbtexteditor *document, char **buffer, int *length);
// One key per line (first argument the value, second the control); null for
// no text or no keys. The caller frees the field.
kq_tfield *kq_converter3d_ms3dcommenttofield(const char *text, int length);

// ---- the table by extension ----

typedef kq_tscn3d *(*kq_tconverter3dread)(const char *path);
typedef int (*kq_tconverter3dwrite)(kq_tscn3d *scene, const char *path);
// The reader and writer of an extension (any case; "lxo" reads as "lwo");
// each null when the format has none built. -1 for an unknown extension.
int kq_converter3d_getformat(const char *extension, kq_tconverter3dread *read, kq_tconverter3dwrite *write);
// Lends the table to the base editor's scene files.
void kq_converter3d_lend();

#endif
