#ifndef KQ_HELP_H
#define KQ_HELP_H

// The help browser: a help archive (".hlp", a virtual-file image) carries
// the packed script "help.zoz", whose label "main" shows the pages with the
// archive mounted. Main thread only.

constexpr const char *kq_help_script = "help.zoz";
constexpr const char *kq_help_class = "help.zox";

// Mounts the archive, runs its script's "main" until it returns, then
// unmounts the archive and releases the script. Nothing for a missing or
// empty file or one that does not mount. 0.
int kq_help_browse(const char *path);

#endif
