#ifndef KQ_BASEEDPROJECT_H
#define KQ_BASEEDPROJECT_H

// The project's dialogs over the editor's level and helper model: save as,
// save, load, close and free. The project file itself is
// kq_baseedprojectfile.h's. Main thread only; the dialogs are modal.

struct kq_tbase;

// "Save project" in the working directory; the chosen name becomes the
// project file name, the directory the selector left current the working
// directory. The level is not saved. 0.
int kq_baseed_saveasprojectfile();
// The project (a ".bak" of the old file first; Save as when there is no
// file yet), then the level under its file name (when there is a level
// and a name), then, with "autoloadconfig" set, "project.cfg" and the
// level text. A file that cannot be replaced asks whether to retry; Cancel
// keeps the old file and says so in red. 0.
int kq_baseed_saveprojectfile();
// base is the caller's: a missing or empty file gives it back and keeps the
// open project. Otherwise the open project is closed (its save question;
// the current level goes with it) and the file read. base, or null when it
// was the current level.
kq_tbase *kq_baseed_loadproject(kq_tbase *base, const char *path);
// "Load project": Cancel keeps project and level. A chosen file closes
// both and is read; "Select level" lists the values of "level0",
// "level1", ... up to the first missing key (no dialog for none); the
// chosen value's first field is the level's file, its second the helper
// model's scene. With "autoloadconfig" set the texts are read in. The
// current level afterwards.
kq_tbase *kq_baseed_loadprojectfile(kq_tbase *base);
// While a project is open, "Do you want to save your project and level?"
// Ok saves it all; then the project is freed in any case. 0.
int kq_baseed_closeproject();
// Everything the project holds goes, the current level and the helper
// model too; the texture cache is switched off. 0.
int kq_baseed_freeproject();

// A new project in the current directory, which becomes its working
// directory: the default keys, "basic/level1.zoh" (autosave) and
// "basic/level1.zov" (compile, autosave, level "level1"); saved under
// projectfile and freed. 0 saved, -1 not.
int kq_baseed_newproject(const char *projectfile);

#endif
