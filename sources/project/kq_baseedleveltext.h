#ifndef KQ_BASEEDLEVELTEXT_H
#define KQ_BASEEDLEVELTEXT_H

// The level description text: a level's models, actors, lights, shadows,
// bitmaps, paths, pathfinds, event boxes and bundles with their fields as
// plain lines, in the file named after the level with ".cfg". Reading it
// updates the objects it names and creates the missing ones. Main thread
// only.

struct kq_tbase;
struct kq_twbtexteditor;

// "<base name>.cfg" in the current directory; nothing for a null base.
void kq_baseed_exportlevel(kq_tbase *base);
void kq_baseed_importlevel(kq_tbase *base);

// The text itself: a new document of the level's blocks, and the applying
// of one to the level. Null does nothing (gives null).
kq_twbtexteditor *kq_baseed_leveltotext(kq_tbase *base);
void kq_baseed_levelfromtext(kq_tbase *base, kq_twbtexteditor *text);

#endif
