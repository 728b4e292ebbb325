#ifndef KQ_BASEEDTEXTURE_H
#define KQ_BASEEDTEXTURE_H

// The textures of a level's world: the modal "Texture editor" (thumbnails
// eight at a time, a texture's material on a click, every texture imported
// or exported in one picture format, the memory statistics, the IDE's
// plugins), and the edit of one texture in the paint tool. Main thread only.

struct kq_tbase;

constexpr int kq_baseed_texturebox = 8;  // thumbnails shown at a time
constexpr int kq_baseed_textureline = 17; // characters a thumbnail's line keeps

// The modal editor; nothing without a base, a world or a texture. 0.
int kq_baseed_textureeditor(kq_tbase *base);
// World texture index (-1: chosen in "Select texture") edited on a copy in
// the paint tool; Ok at "Do you want to save your modifications?" merges
// the result into the texture, which keeps its record and name. 0.
int kq_baseed_edittexture(kq_tbase *base, int index);

// The editor's File entries on their own. The format and directory are
// asked; a cancel of either does nothing.
void kq_baseed_textureimportall(kq_tbase *base);
void kq_baseed_textureexportall(kq_tbase *base);
// The seven lines of the texture memory the world needs, then the console.
void kq_baseed_texturestatistic(kq_tbase *base);
// With the extension already chosen (".tga" and the like), in the current
// directory: every world texture from / to the file of its name's file-name
// part; the import also takes the base's own bitmaps.
void kq_baseed_textureimport(kq_tbase *base, const char *extension);
void kq_baseed_textureexport(kq_tbase *base, const char *extension);
// The three lines under a thumbnail, each a 512-byte buffer.
void kq_baseed_texturelines(kq_tbase *base, int index, char *name, char *format, char *size);

#endif
