#ifndef KQ_BASEEDPROJECTFIELD_H
#define KQ_BASEEDPROJECTFIELD_H

// The project field's default keys and their text form "project.cfg":
// filling in the defaults, editing the field, its quick help, the tool
// launcher, and writing and reading the text. Main thread only.

struct kq_tbase;
struct kq_tfield;
struct kq_twbtexteditor;

// The number of default keys (separators not counted) and of help lines.
constexpr int kq_baseed_nbprojectkey = 24;

// One declaration pass of the default keys over the open project field:
// separators numbered from 0, user keys kept; nothing without a field.
void kq_baseed_projectupdate();
// The field editor ("Project field") over the project field, made empty
// first when missing; a field left with nothing in it is freed.
void kq_baseed_projecteditfield();
// An empty line and the keys' quick help on the console, then the console.
void kq_baseed_projectfieldassethelp();
// The user picks a "tool" key; its script is compiled and run from "main".
void kq_baseed_projectlaunchtool();
// "project.cfg" in the current directory from / into the project field;
// nothing while base is null (no level loaded).
void kq_baseed_exportprojectfield(const kq_tbase *base);
void kq_baseed_importprojectfield(const kq_tbase *base);

// The text form itself: a new document of the field's keys (null field:
// only the frame lines), and the reading of one into field (null: nothing
// replaced). The last section closed by "endassetfield" wins.
kq_twbtexteditor *kq_baseed_projectfieldtotext(kq_tfield *field);
void kq_baseed_projectfieldfromtext(kq_tfield *field, kq_twbtexteditor *text);

#endif
