#ifndef KQ_BASEEDPROJECTFILE_H
#define KQ_BASEEDPROJECTFILE_H

// The project's ".prj" file: one PRJT chunk holding the writer's version,
// its crunch level, the project field, the precompiled header and the
// script classes. Every earlier writer's file is read. Main thread only.

// Version of the writers whose files lack VERS.
constexpr int kq_baseed_projectversionnovers = 5888;
// Bytes one class needs at least: its seven chunk headers.
constexpr int kq_baseed_projectclassbytes = 7 * 8;

// Writes the project (ptr_tbaseedproject) to path through a temporary file:
// 0 when path was replaced, -1 when the old file stays. No message.
int kq_baseed_saveproject(const char *path);

// Reads path into the project, which holds nothing (the caller freed it):
// 0, or -1 with nothing read after the dark red console line for a file
// without PRJT or from a newer writer. A stored size the file cannot hold
// (the header's, a class's code, the class count) is refused with a
// warning and that part is left out.
int kq_baseedprojectfile_read(const char *path);

// Releases what the project holds of its own: the precompiled header, the
// classes with their documents and code, the field; the password cleared.
void kq_baseedprojectfile_free();

#endif
