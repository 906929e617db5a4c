#pragma once
// The glyph cache: one 2048 x 2048 single-channel atlas of 64 pages of 256 x 256, with up to 8192
// glyph records found through a hash; whole pages are evicted, least recently used first.
// Everything here is guarded by the font-glyph critical section.

#include <cstdint>

struct FT_FaceRec_;
struct FontHandle;
struct GfxImage;
struct TtfDef;

constexpr int GLYPH_ATLAS_SIZE = 2048;
constexpr int GLYPH_PAGE_SIZE = 256;
constexpr int GLYPH_PAGES_PER_ROW = GLYPH_ATLAS_SIZE / GLYPH_PAGE_SIZE;
constexpr int GLYPH_PAGE_COUNT = GLYPH_PAGES_PER_ROW * GLYPH_PAGES_PER_ROW;
constexpr int GLYPH_MAX_RECORDS = 8192;
// Lookups evict pages while this many records are in use.
constexpr int GLYPH_RECORD_HIGH_WATER = 8190;
constexpr int GLYPH_HASH_BUCKETS = 32768;
constexpr int GLYPH_MAX_SKYLINE_NODES = 256;
constexpr int GLYPH_MAX_DIRTY_RECTS = 8192;
// Requests with both sides below this mark a page full when it has no room for them.
constexpr int GLYPH_SMALL_RECT = 32;
// Glyph flag: the distance-field glyph (glow), whatever the height.
constexpr int R_GLYPH_FLAG_DISTANCE_FIELD = 1;

// A glyph of the cache. The character and the pixel height are kept whole, so characters above
// U+FFFF hit like any other.
struct GlyphRecord {
  FT_FaceRec_* face;
  float texLeft, texTop, texRight, texBottom;  // atlas texture coordinates of the quad
  uint32_t glyphIndex;
  uint32_t hash;  // the bucket
  uint16_t next;  // next record of the bucket; 0 ends the chain
  uint16_t page;
  uint32_t character;
  uint32_t pixelHeight;
  int16_t offsetX, offsetY;  // of the quad from the pen position, pixels
  uint16_t width, height;
  uint16_t advance;
  uint8_t glyphFlags;
};

struct GlyphSkylineNode {
  uint32_t x, y, width;
};

struct GlyphCachePage {
  uint64_t lastUsed;  // frame generation of the last lookup or allocation
  uint8_t full;       // no small glyph fits any more
  uint32_t nodeCount;
  GlyphSkylineNode nodes[GLYPH_MAX_SKYLINE_NODES];
};

struct GlyphDirtyRect {
  uint16_t y0, y1, x0, x1;
};

// The glyph of the font at its own height.
void R_GetGlyph(const FontHandle* font, int character, GlyphRecord* out);
// The glyph of the asset at that height with glyph flags, or the fallback record.
void R_GetGlyphForTtf(TtfDef* ttf, int pixelHeight, int character, int flags, GlyphRecord* out);
// The record, rasterised when missing; null when FreeType fails. The caller holds the lock.
const GlyphRecord* R_CacheGlyph(FT_FaceRec_* face, int pixelHeight, int character, int flags);
void R_ResetGlyphCache();
// Render thread, once a frame: the dirty rectangles to the cache texture, a new generation.
void R_FlushGlyphCache();
// The dirty rectangles to the cache texture (drawing calls it before it samples the cache).
void R_UploadGlyphCache();
// A w x h rectangle in some page (evicting one when none has room): the page, and the atlas
// position in out[0], out[1].
int R_AllocGlyphRect(int width, int height, int* out);
// Appends a copy of a finished record and links it into its bucket.
void R_InsertGlyphRecord(const GlyphRecord* record, uint32_t hash);
// The bucket of (face, character, pixel height, flags).
uint32_t R_GlyphHash(const FT_FaceRec_* face, int character, int pixelHeight, int flags);
// Adds a rectangle of the atlas to upload.
void R_AddGlyphDirtyRect(int x0, int y0, int x1, int y1);

// The cache's CPU atlas and its state, for the rasteriser and for tests.
uint8_t* R_GlyphAtlasPixels();
int R_GlyphRecordCount();
const GlyphRecord* R_GlyphRecordAt(int index);
const GlyphCachePage* R_GlyphPage(int page);
int R_GlyphDirtyRectCount();
const GlyphDirtyRect* R_GlyphDirtyRects();
uint64_t R_GlyphGeneration();
// How many glyphs FreeType has rasterised since the last reset.
int R_GlyphRasterCount();

// The glyph cache image (2048 x 2048, 8-bit alpha).
const GfxImage* R_GetGlyphCacheImage();
