#ifndef KQ_BASEEDASSET_H
#define KQ_BASEEDASSET_H

// Assets into a level: the project field's asset keys (worlds, skins and
// clips of models, bitmaps, bundles, textures) loaded from their files, and
// a marked-up scene's objects turned into lights, actors, path keys,
// pathfind nodes and event boxes. Only the level in memory changes. Main
// thread only.

struct kq_tbase;
struct kq_tscn3d;

// Path key indexes above this are refused: each missing key up to the index
// would be appended.
constexpr int kq_baseed_pathkeymax = 65535;

// The asset keys of the open project into base, from the working directory:
// the forced models, bitmaps and bundles created first, then the entry
// whose text (without " (*)") equals name in any case, or, for null or "",
// the entries chosen in "Select asset" until it is cancelled. Nothing
// without a base or a project field. 0.
int kq_baseed_importasset(kq_tbase *base, const char *name);
// The entries as "Select asset" lists them, each into text (512 bytes);
// the number of entries.
int kq_baseed_getassetentry(kq_tbase *base, int n, char *text);

// The scene's "light_", "actor-", "path-", "pathfind-" and "eventbox_"
// objects into base; null asks for a scene file ("Select scene to import").
// The scene, given or loaded, is freed; with a null base nothing happens
// and a given scene stays the caller's. 0.
int kq_baseed_importassetfromscn3d(kq_tbase *base, kq_tscn3d *scene);

#endif
