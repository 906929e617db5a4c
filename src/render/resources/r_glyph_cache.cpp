/*
 * Finds glyphs by face, character, height and flags, and rasterises the missing ones into a shared
 * CPU atlas. A miss takes a rectangle from a page's skyline, draws into it, notes a dirty
 * rectangle and appends a record to a hash chain; when space or records run short, the least
 * recently used page is emptied with all its records. R_FlushGlyphCache uploads the dirty
 * rectangles and starts a new generation, the clock by which pages age. R_ResetGlyphCache has to
 * run first, because until then the pages have no skyline and record 0 is not reserved.
 */
#include "render/resources/r_glyph.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstring>

#include "core/platform/sys_thread.h"
#include "platform/gpu_device.h"
#include "render/resources/r_builtin_images.h"
#include "render/resources/r_font.h"
#include "render/resources/r_glyph_raster.h"
#include "render/resources/r_image.h"

namespace {

// The quad of a coverage glyph reaches 2 pixels into this border, which leaves 1 free pixel on
// each side between it and the rectangle's edge.
constexpr int GLYPH_BORDER = 3;      // free pixels around a glyph in its rectangle
constexpr int GLYPH_COVERAGE_MARGIN = 2;  // of the quad around a coverage glyph
constexpr int GLYPH_SDF_SPREAD = R_SDF_SPREAD;
constexpr uint32_t GLYPH_HASH_SEED = 5381;
constexpr FT_Int32 GLYPH_LOAD_FLAGS = FT_LOAD_NO_BITMAP;
constexpr FT_Int32 GLYPH_LOAD_FLAGS_HINTED = FT_LOAD_NO_BITMAP | FT_LOAD_FORCE_AUTOHINT;

struct GlyphCacheGlobals {
  // Indices into this array serve as links, and 0 means none, so record 0 is never used for a
  // glyph. Eviction moves records, so a pointer or index into it holds only until the next
  // eviction.
  GlyphRecord records[GLYPH_MAX_RECORDS];
  int recordCount;
  uint16_t buckets[GLYPH_HASH_BUCKETS];
  GlyphCachePage pages[GLYPH_PAGE_COUNT];
  uint64_t generation;
  GlyphDirtyRect dirty[GLYPH_MAX_DIRTY_RECTS];
  int dirtyCount;
  int rasterCount;
  uint8_t atlas[GLYPH_ATLAS_SIZE * GLYPH_ATLAS_SIZE];
  GfxImage image;
};
GlyphCacheGlobals s_cache;

void R_InitGlyphImage() {
  GfxImage& image = s_cache.image;
  // The pixel pointer doubles as the mark that the image has been set up, so repeated calls cost
  // nothing.
  if (image.pixels) return;
  image.format = GPU_FORMAT_A8_UNORM;
  image.width = image.height = GLYPH_ATLAS_SIZE;
  image.depth = 1;
  image.mipCount = 1;
  image.pixelSize = sizeof(s_cache.atlas);
  image.pixels = s_cache.atlas;
  image.name = "$font_cache";
}

// An empty page is one skyline node at height 0 across the full 256 pixels. The nodes lie left to
// right without gaps, and each y is the first free row below what has been placed there.
void R_EmptyPage(GlyphCachePage* page) {
  page->full = 0;
  page->nodeCount = 1;
  page->nodes[0] = {0, 0, GLYPH_PAGE_SIZE};
}

// The lowest top y + h that a w x h rectangle at node i reaches; -1 when it does not fit.
int R_SkylineFit(const GlyphCachePage* page, uint32_t i, int w, int h) {
  const GlyphSkylineNode* nodes = page->nodes;
  // The comparison includes equality, so the last column and row of a page stay unused and no side
  // may exceed 255 pixels.
  if (nodes[i].x + w >= GLYPH_PAGE_SIZE) return -1;
  int y = 0;
  int left = w;
  // The rectangle rests on the deepest node it spans. With nodes 30 wide at y 20 and 226 wide at y
  // 50, a 40 x 10 rectangle at node 0 spans both, so y is 50 and the result 60.
  for (uint32_t j = i; left > 0 && j < page->nodeCount; j++) {
    if (static_cast<int>(nodes[j].y) > y) y = static_cast<int>(nodes[j].y);
    left -= static_cast<int>(nodes[j].width);
  }
  if (y + h >= GLYPH_PAGE_SIZE) return -1;
  return y + h;
}

// Continuing that example, placing width 40 with top 60 removes node 0, cuts node 1 to x 40 and
// width 216, and leaves nodes of height 60 and 50. Widths still add up to 256, so with rectangles
// at least one pixel wide the node array cannot overflow.
void R_SkylinePlace(GlyphCachePage* page, uint32_t i, int w, int top) {
  GlyphSkylineNode* nodes = page->nodes;
  const uint32_t x = nodes[i].x;
  const uint32_t end = x + static_cast<uint32_t>(w);
  // The nodes the rectangle covers whole go; one it covers partly is cut from its left.
  uint32_t j = i;
  while (j < page->nodeCount && nodes[j].x + nodes[j].width <= end) j++;
  if (j < page->nodeCount && nodes[j].x < end) {
    nodes[j].width -= end - nodes[j].x;
    nodes[j].x = end;
  }
  // Nodes i..j-1 become one.
  memmove(&nodes[i + 1], &nodes[j], (page->nodeCount - j) * sizeof(GlyphSkylineNode));
  // When the rectangle is narrower than node i, j equals i: nothing is removed and the page gains
  // one node.
  page->nodeCount = page->nodeCount - (j - i) + 1;
  nodes[i] = {x, static_cast<uint32_t>(top), static_cast<uint32_t>(w)};
  // Neighbours at the same height merge into it.
  if (i + 1 < page->nodeCount && nodes[i + 1].y == nodes[i].y) {
    nodes[i].width += nodes[i + 1].width;
    memmove(&nodes[i + 1], &nodes[i + 2], (page->nodeCount - i - 2) * sizeof(GlyphSkylineNode));
    page->nodeCount--;
  }
  if (i > 1 && nodes[i - 1].y == nodes[i].y) {
    nodes[i - 1].width += nodes[i].width;
    memmove(&nodes[i], &nodes[i + 1], (page->nodeCount - i - 1) * sizeof(GlyphSkylineNode));
    page->nodeCount--;
  }
}

// The in-page position of a w x h rectangle, or false.
bool R_SkylineAlloc(GlyphCachePage* page, int w, int h, int* x, int* y) {
  int bestTop = -1;
  uint32_t best = 0;
  for (uint32_t i = 0; i < page->nodeCount; i++) {
    const int top = R_SkylineFit(page, i, w, h);
    if (top < 0) continue;
    // The lowest resulting top wins, and on a tie the narrower node, which keeps wide gaps for
    // wide glyphs.
    if (bestTop < 0 || top < bestTop || (top == bestTop && page->nodes[i].width < page->nodes[best].width)) {
      bestTop = top;
      best = i;
    }
  }
  if (bestTop < 0) return false;
  *x = static_cast<int>(page->nodes[best].x);
  *y = bestTop - h;
  R_SkylinePlace(page, best, w, bestTop);
  return true;
}

int R_LeastRecentlyUsedPage() {
  int lru = 0;
  for (int p = 1; p < GLYPH_PAGE_COUNT; p++) {
    // The strict comparison gives ties to the lowest page number.
    if (s_cache.pages[p].lastUsed < s_cache.pages[lru].lastUsed) lru = p;
  }
  return lru;
}

// Points whatever links to record index from (its bucket head or its predecessor) at to.
void R_RelinkRecord(int from, int to) {
  // Walking by the address of each link treats the bucket head and a predecessor alike. The record
  // at from must still hold its hash, since that selects the chain.
  uint16_t* link = &s_cache.buckets[s_cache.records[from].hash];
  while (*link && *link != from) link = &s_cache.records[*link].next;
  if (*link == from) *link = static_cast<uint16_t>(to);
}

void R_EvictGlyphPage(int page) {
  for (int i = 1; i < s_cache.recordCount;) {
    if (s_cache.records[i].page != page) {
      i++;
      continue;
    }
    // The record is unlinked before the last one moves into its slot. If the last record was its
    // predecessor, that record's next is thus already corrected when it is copied; otherwise the
    // copy would link to itself.
    R_RelinkRecord(i, s_cache.records[i].next);
    const int last = s_cache.recordCount - 1;
    if (i != last) {
      R_RelinkRecord(last, i);
      // i is not advanced, because the record moved here may belong to the same page. With 5
      // records in use and record 2 evicted, record 4 moves to 2 and the count becomes 4.
      s_cache.records[i] = s_cache.records[last];
    }
    s_cache.records[last] = {};
    s_cache.recordCount--;
  }
  GlyphCachePage* p = &s_cache.pages[page];
  R_EmptyPage(p);
  // Pages are numbered row by row, eight to a row: page 10 starts at x 512, y 256.
  const int x0 = (page % GLYPH_PAGES_PER_ROW) * GLYPH_PAGE_SIZE, y0 = (page / GLYPH_PAGES_PER_ROW) * GLYPH_PAGE_SIZE;
  for (int row = 0; row < GLYPH_PAGE_SIZE; row++) memset(&s_cache.atlas[(y0 + row) * GLYPH_ATLAS_SIZE + x0], 0, GLYPH_PAGE_SIZE);
  // The whole cleared page is uploaded, so old glyph pixels vanish from the texture as well.
  R_AddGlyphDirtyRect(x0, y0, x0 + GLYPH_PAGE_SIZE, y0 + GLYPH_PAGE_SIZE);
  // Stamped as just used, so that pages from older generations are evicted before it.
  p->lastUsed = s_cache.generation;
}

// FreeType takes sizes in 1/64 pixel, hence the factor. The real-dimension request fits ascender
// minus descender to the height, not the em square.
void R_SizeFace(FT_Face face, int pixelHeight) {
  FT_Size_RequestRec request = {};
  request.type = FT_SIZE_REQUEST_TYPE_REAL_DIM;
  request.height = static_cast<FT_Long>(pixelHeight) * 64;
  FT_Request_Size(face, &request);
}

// A record sampling the 64-pixel distance field at another height.
const GlyphRecord* R_CacheScaledGlyph(FT_Face face, int pixelHeight, int character, int flags, uint32_t hash) {
  // The recursion goes one level deep, as the field's own height takes the rasterising path in
  // R_CacheGlyph. The new record keeps the base's page and texture coordinates, so evicting that
  // page drops both.
  const GlyphRecord* base = R_CacheGlyph(face, R_DISTANCE_FIELD_SIZE, character, flags);
  if (!base) return nullptr;
  const GlyphRecord copy = *base;
  // Rasterising the base may have left the face at the field's height, so it is sized again before
  // the metrics are read.
  R_SizeFace(face, pixelHeight);
  const FT_UInt index = FT_Get_Char_Index(face, static_cast<FT_ULong>(character));
  if (FT_Load_Glyph(face, index, GLYPH_LOAD_FLAGS) != 0) return nullptr;
  const FT_Glyph_Metrics& m = face->glyph->metrics;
  // The quad must grow with the field's spread: at twice the field's height s is 2, and the two
  // sides together add four times GLYPH_SDF_SPREAD to the width.
  const float s = static_cast<float>(pixelHeight) / R_DISTANCE_FIELD_SIZE;
  const float spread = 2 * GLYPH_SDF_SPREAD * s;
  GlyphRecord r = copy;
  r.width = static_cast<uint16_t>(static_cast<float>(m.width >> 6) + spread);
  r.height = static_cast<uint16_t>(static_cast<float>(m.height >> 6) + spread);
  r.offsetX = static_cast<int16_t>(static_cast<float>(m.horiBearingX >> 6) - GLYPH_SDF_SPREAD * s);
  r.offsetY = static_cast<int16_t>(
      static_cast<float>((face->size->metrics.ascender / 64) - (m.horiBearingY >> 6) - pixelHeight) - GLYPH_SDF_SPREAD * s);
  r.advance = static_cast<uint16_t>(face->glyph->advance.x / 64);
  r.pixelHeight = static_cast<uint32_t>(pixelHeight);
  r.glyphIndex = index;
  r.hash = hash;
  r.next = 0;
  R_InsertGlyphRecord(&r, hash);
  return &s_cache.records[s_cache.recordCount - 1];
}

}  // namespace

namespace {

// The standard reflected CRC-32 table (polynomial 0xEDB88320).
struct GlyphCrcTable {
  uint32_t entries[256];
  constexpr GlyphCrcTable() : entries() {
    for (uint32_t i = 0; i < 256; i++) {
      uint32_t c = i;
      for (int k = 0; k < 8; k++) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      entries[i] = c;
    }
  }
};
constexpr GlyphCrcTable kGlyphCrc;

}  // namespace

// The bucket depends on the face's address and only the low 16 bits of the character, so U+1F600
// and U+F600 share one for the same face, height and flags. Lookups therefore compare the full
// fields.
uint32_t R_GlyphHash(const FT_FaceRec_* face, int character, int pixelHeight, int flags) {
  uint8_t key[13];
  const uint64_t f = reinterpret_cast<uintptr_t>(face);
  for (int i = 0; i < 8; i++) key[i] = static_cast<uint8_t>(f >> (8 * i));
  key[8] = static_cast<uint8_t>(character);
  key[9] = static_cast<uint8_t>(character >> 8);
  key[10] = static_cast<uint8_t>(pixelHeight);
  key[11] = static_cast<uint8_t>(pixelHeight >> 8);
  key[12] = static_cast<uint8_t>(flags);
  uint32_t crc = ~GLYPH_HASH_SEED;
  for (uint8_t b : key) crc = kGlyphCrc.entries[(crc ^ b) & 0xFF] ^ (crc >> 8);
  // The mask keeps 15 bits and works as a modulo only while the bucket count is a power of two.
  return ~crc & (GLYPH_HASH_BUCKETS - 1);
}

void R_AddGlyphDirtyRect(int x0, int y0, int x1, int y1) {
  // Rectangles exclude x1 and y1. Glyphs without pixels, such as a space, end here and add nothing
  // to upload.
  if (x0 >= x1 || y0 >= y1) return;
  // The rasteriser runs where no device is, so a full list cannot be flushed here: it becomes the
  // one rectangle that bounds all of them.
  if (s_cache.dirtyCount == GLYPH_MAX_DIRTY_RECTS) {
    GlyphDirtyRect all = s_cache.dirty[0];
    for (int i = 1; i < s_cache.dirtyCount; i++) {
      const GlyphDirtyRect& d = s_cache.dirty[i];
      if (d.x0 < all.x0) all.x0 = d.x0;
      if (d.y0 < all.y0) all.y0 = d.y0;
      if (d.x1 > all.x1) all.x1 = d.x1;
      if (d.y1 > all.y1) all.y1 = d.y1;
    }
    s_cache.dirty[0] = all;
    s_cache.dirtyCount = 1;
  }
  s_cache.dirty[s_cache.dirtyCount++] = {static_cast<uint16_t>(y0), static_cast<uint16_t>(y1),
                                         static_cast<uint16_t>(x0), static_cast<uint16_t>(x1)};
}

void R_ResetGlyphCache() {
  memset(s_cache.records, 0, sizeof(s_cache.records));
  memset(s_cache.buckets, 0, sizeof(s_cache.buckets));
  memset(s_cache.atlas, 0, sizeof(s_cache.atlas));
  for (GlyphCachePage& page : s_cache.pages) {
    page.lastUsed = 0;
    R_EmptyPage(&page);
  }
  s_cache.generation = 0;
  // The fields run y0, y1, x0, x1. The whole atlas is marked, so the next upload clears what the
  // texture held before.
  s_cache.dirty[0] = {0, GLYPH_ATLAS_SIZE, 0, GLYPH_ATLAS_SIZE};
  s_cache.dirtyCount = 1;
  // Counting starts at 1 to reserve record 0 as the end of every chain.
  s_cache.recordCount = 1;
  s_cache.rasterCount = 0;
  R_InitGlyphImage();
}

// Pages are tried in number order and the first with room is taken. The result is the page, or -1
// when even a freshly emptied page cannot hold the rectangle, which means a side of 256 pixels or
// more.
int R_AllocGlyphRect(int width, int height, int* out) {
  int page = -1, x = 0, y = 0;
  for (int p = 0; p < GLYPH_PAGE_COUNT && page < 0; p++) {
    GlyphCachePage* candidate = &s_cache.pages[p];
    if (candidate->full) continue;
    if (R_SkylineAlloc(candidate, width, height, &x, &y)) {
      // Only a small request that fails closes the page. A failed 40 x 10 request leaves it open,
      // since smaller glyphs may still fit.
      page = p;
    } else if (width < GLYPH_SMALL_RECT && height < GLYPH_SMALL_RECT) {
      candidate->full = 1;
    }
  }
  if (page < 0) {
    page = R_LeastRecentlyUsedPage();
    R_EvictGlyphPage(page);
    if (!R_SkylineAlloc(&s_cache.pages[page], width, height, &x, &y)) return -1;
  }
  s_cache.pages[page].lastUsed = s_cache.generation;
  out[0] = x + (page % GLYPH_PAGES_PER_ROW) * GLYPH_PAGE_SIZE;
  out[1] = y + (page / GLYPH_PAGES_PER_ROW) * GLYPH_PAGE_SIZE;
  return page;
}

// There is no capacity check here; callers must keep the record count below the array size, as the
// high-water loop in R_CacheGlyph does.
void R_InsertGlyphRecord(const GlyphRecord* record, uint32_t hash) {
  const int index = s_cache.recordCount++;
  GlyphRecord& r = s_cache.records[index];
  r = *record;
  r.hash = hash;
  uint16_t& head = s_cache.buckets[hash];
  if (!head) {
    r.next = 0;
    head = static_cast<uint16_t>(index);
  } else {
    // A newcomer goes second in the chain, right behind the head, so no walk to the end is needed
    // and the bucket itself stays unchanged.
    r.next = s_cache.records[head].next;
    s_cache.records[head].next = static_cast<uint16_t>(index);
  }
}

// The returned pointer refers to the record array, so it must be copied before the lock is
// released or another glyph is cached.
const GlyphRecord* R_CacheGlyph(FT_FaceRec_* face, int pixelHeight, int character, int flags) {
  if (!face || pixelHeight < 1 || pixelHeight > UINT16_MAX) return nullptr;
  const uint32_t hash = R_GlyphHash(face, character, pixelHeight, flags);
  const bool distanceField = pixelHeight >= R_DISTANCE_FIELD_SIZE || (flags & R_GLYPH_FLAG_DISTANCE_FIELD);
  for (uint16_t i = s_cache.buckets[hash]; i; i = s_cache.records[i].next) {
    const GlyphRecord& r = s_cache.records[i];
    if (r.character == static_cast<uint32_t>(character) && r.pixelHeight == static_cast<uint32_t>(pixelHeight) &&
        r.face == face && r.glyphFlags == flags) {
      // A hit renews the whole page, which protects its other glyphs from eviction too.
      s_cache.pages[r.page].lastUsed = s_cache.generation;
      return &r;
    }
  }
  const FT_UInt index = FT_Get_Char_Index(face, static_cast<FT_ULong>(character));
  while (s_cache.recordCount >= GLYPH_RECORD_HIGH_WATER) R_EvictGlyphPage(R_LeastRecentlyUsedPage());
  if (distanceField && pixelHeight != R_DISTANCE_FIELD_SIZE) return R_CacheScaledGlyph(face, pixelHeight, character, flags, hash);

  R_SizeFace(face, pixelHeight);
  const bool fixedWidth = FT_IS_FIXED_WIDTH(face);
  // The forced autohinter is used only for coverage glyphs of proportional faces; distance fields
  // and fixed-width faces load without it.
  if (FT_Load_Glyph(face, index, distanceField || fixedWidth ? GLYPH_LOAD_FLAGS : GLYPH_LOAD_FLAGS_HINTED) != 0) return nullptr;
  const FT_GlyphSlot slot = face->glyph;
  const FT_Glyph_Metrics& m = slot->metrics;
  const int spread = distanceField ? 2 * GLYPH_SDF_SPREAD : 0;
  // Metrics are in 1/64 pixel. A coverage glyph of width 640 gives w 10, a rectangle 16 wide and,
  // with the margins, a quad 14 wide.
  const int w = static_cast<int>(m.width >> 6) + spread, h = static_cast<int>(m.height >> 6) + spread;
  int at[2];
  // Space is taken before the record is built, because this call may evict a page and shift
  // records.
  const int page = R_AllocGlyphRect(w + 2 * GLYPH_BORDER, h + 2 * GLYPH_BORDER, at);
  if (page < 0) return nullptr;
  const int x = at[0] + GLYPH_BORDER, y = at[1] + GLYPH_BORDER;
  // A glyph without pixels skips the drawing but still gets a record, so its advance is known and
  // the next lookup hits.
  if (slot->format == FT_GLYPH_FORMAT_OUTLINE && w > 0 && h > 0) {
    GlyphPlacement placement = {s_cache.atlas, x, y, GLYPH_ATLAS_SIZE, 0, 0, GLYPH_ATLAS_SIZE, GLYPH_ATLAS_SIZE};
    if (distanceField) {
      R_RasteriseDistanceField(slot, &placement);
    } else {
      R_RasteriseCoverage(R_GetFontLibrary(), slot, &placement);
    }
  }
  s_cache.rasterCount++;
  const int margin = distanceField ? 0 : GLYPH_COVERAGE_MARGIN;
  GlyphRecord r = {};
  r.face = face;
  r.texLeft = static_cast<float>(x - margin) / GLYPH_ATLAS_SIZE;
  r.texTop = static_cast<float>(y - margin) / GLYPH_ATLAS_SIZE;
  r.texRight = static_cast<float>(x + w + margin) / GLYPH_ATLAS_SIZE;
  r.texBottom = static_cast<float>(y + h + margin) / GLYPH_ATLAS_SIZE;
  r.width = static_cast<uint16_t>(w + 2 * margin);
  r.height = static_cast<uint16_t>(h + 2 * margin);
  // Margin and spread are subtracted so the larger quad leaves the visible glyph in place: a
  // bearing of 2 pixels with margin 2 gives offset 0.
  r.offsetX = static_cast<int16_t>((m.horiBearingX >> 6) - margin - (distanceField ? GLYPH_SDF_SPREAD : 0));
  // With ascender 20, top bearing 15, margin 2 and height 24, a coverage glyph gets 20 - 15 - 2 -
  // 24 = -21.
  r.offsetY = static_cast<int16_t>((face->size->metrics.ascender / 64 - (m.horiBearingY >> 6)) - margin - pixelHeight -
                                   (distanceField ? GLYPH_SDF_SPREAD : 0));
  r.advance = static_cast<uint16_t>(slot->advance.x / 64);
  r.glyphIndex = index;
  r.page = static_cast<uint16_t>(page);
  r.character = static_cast<uint32_t>(character);
  r.pixelHeight = static_cast<uint32_t>(pixelHeight);
  r.glyphFlags = static_cast<uint8_t>(flags);
  // The border is left out, since reset or eviction zeroed it and marked it for upload with the
  // page.
  R_AddGlyphDirtyRect(x, y, x + w, y + h);
  R_InsertGlyphRecord(&r, hash);
  s_cache.pages[page].lastUsed = s_cache.generation;
  return &s_cache.records[s_cache.recordCount - 1];
}

// The lock spans loading the face, the lookup and the copy to out, since another thread could
// otherwise move the record. The fallback is whatever record sits in slot 1, which is all zero
// while the cache is empty.
void R_GetGlyphForTtf(TtfDef* ttf, int pixelHeight, int character, int flags, GlyphRecord* out) {
  Sys_EnterCriticalSection(CRITSECT_FONT_GLYPHS);
  const GlyphRecord* record = nullptr;
  if (ttf && R_LoadFontFace(ttf)) record = R_CacheGlyph(ttf->ftFace, pixelHeight, character, flags);
  *out = record ? *record : s_cache.records[1];
  Sys_LeaveCriticalSection(CRITSECT_FONT_GLYPHS);
}

void R_GetGlyph(const FontHandle* font, int character, GlyphRecord* out) {
  if (!font) {
    Sys_EnterCriticalSection(CRITSECT_FONT_GLYPHS);
    *out = s_cache.records[1];
    Sys_LeaveCriticalSection(CRITSECT_FONT_GLYPHS);
    return;
  }
  R_GetGlyphForTtf(R_GetFontTtf(font), static_cast<int>(font->pixelHeight), character, 0, out);
}

void R_UploadGlyphCache() {
  Sys_EnterCriticalSection(CRITSECT_FONT_GLYPHS);
  const GfxImage* image = R_GetBuiltinImages()->glyphCache;
  GpuTexture* texture = image ? R_ImageTexture(image) : nullptr;
  // Without a texture the dirty list is kept, so the changes go up at a later call.
  if (texture) {
    for (int i = 0; i < s_cache.dirtyCount; i++) {
      const GlyphDirtyRect& d = s_cache.dirty[i];
      const GpuBox box = {d.x0, d.y0, 0, d.x1, d.y1, 1};
      // The atlas has one byte per pixel, so its width is also the row pitch.
      Gpu_UpdateTexture(nullptr, texture, 0, &box, &s_cache.atlas[d.y0 * GLYPH_ATLAS_SIZE + d.x0], GLYPH_ATLAS_SIZE);
    }
    s_cache.dirtyCount = 0;
  }
  Sys_LeaveCriticalSection(CRITSECT_FONT_GLYPHS);
}

void R_FlushGlyphCache() {
  R_UploadGlyphCache();
  Sys_EnterCriticalSection(CRITSECT_FONT_GLYPHS);
  // Lookups between two flushes share one stamp, so page age is measured in flushes, not in single
  // lookups.
  s_cache.generation++;
  Sys_LeaveCriticalSection(CRITSECT_FONT_GLYPHS);
}

// These accessors take no lock and check no index. The record count includes the reserved record
// 0, so it is 1 right after a reset.
uint8_t* R_GlyphAtlasPixels() { return s_cache.atlas; }
int R_GlyphRecordCount() { return s_cache.recordCount; }
const GlyphRecord* R_GlyphRecordAt(int index) { return &s_cache.records[index]; }
const GlyphCachePage* R_GlyphPage(int page) { return &s_cache.pages[page]; }
int R_GlyphDirtyRectCount() { return s_cache.dirtyCount; }
const GlyphDirtyRect* R_GlyphDirtyRects() { return s_cache.dirty; }
uint64_t R_GlyphGeneration() { return s_cache.generation; }
int R_GlyphRasterCount() { return s_cache.rasterCount; }

const GfxImage* R_GetGlyphCacheImage() {
  // Set up on demand, so the image can be fetched before the first reset.
  R_InitGlyphImage();
  return &s_cache.image;
}
