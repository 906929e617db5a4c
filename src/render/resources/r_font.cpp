/*
 * Registers fonts by name and height, opens their FreeType faces on demand and supplies the
 * materials for text and controller buttons. A handle leads to an asset found in the registry, and
 * the asset gets its face the first time R_LoadFontFace is asked for it. FreeType allocates from a
 * private heap, so the heap is attached before the library starts and detached after it ends.
 * Faces read the zone's font bytes and glyph cache records name faces, so dropping a face also
 * means emptying the cache. Starting, stopping and releasing zone fonts run under the font glyph
 * critical section.
 */
#include "render/resources/r_font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MODULE_H

#include <cstdio>
#include <cstring>

#include "client/cl_cgame.h"
#include "core/input/gamepad.h"
#include "core/math/math_random.h"
#include "core/memory/small_heap.h"
#include "core/platform/com_error.h"
#include "core/platform/sys_thread.h"
#include "core/text/q_string.h"
#include "database/db_assettypes.h"
#include "database/db_registry.h"
#include "render/resources/r_code_materials.h"
#include "render/resources/r_glyph.h"
#include "render/resources/r_material.h"
#include "render/resources/r_material_types.h"
#include "render/resources/r_text_layout.h"
#include "render/resources/r_utf8.h"

namespace {

constexpr uint64_t FONT_HEAP_SIZE = 2u << 20;
constexpr uint32_t FONT_HEAP_ALIGNMENT = 8;
constexpr int FONT_NAME_CHARS = 64;
constexpr float BUTTON_MIN_HEIGHT_DIVISOR = 36.0f;
constexpr float WIDESCREEN_ASPECT = 16.0f / 9.0f;
constexpr float WIDESCREEN_RATIO = 1.7777778f;

// Handles point into names and callers keep pointers into fonts, so entries are neither moved nor
// removed; only their ttf changes.
struct FontGlobals {
  FontHandle fonts[R_MAX_FONTS];
  char names[R_MAX_FONTS][FONT_NAME_CHARS];
  int fontCount;
  // The assets whose face the library made, so that its end forgets them.
  TtfDef* faced[R_MAX_FONTS];
  int facedCount;
  FT_Library library;
  FT_MemoryRec_ memory;
  SmallHeapArena arena;
  SmallHeap heap;
  alignas(16) uint8_t heapBytes[FONT_HEAP_SIZE];
};
FontGlobals s_font;

// FreeType's memory callbacks. They tie the library's lifetime to the heap: each block it holds
// must be returned before the heap is detached.
void* R_FtAlloc(FT_Memory, long size) { return R_FontAlloc(static_cast<uint64_t>(size), FONT_HEAP_ALIGNMENT); }
void R_FtFree(FT_Memory, void* block) { R_FontFree(block); }
void* R_FtRealloc(FT_Memory, long, long newSize, void* block) {
  return SmallHeap_Realloc(&s_font.heap, block, static_cast<uint64_t>(newSize), FONT_HEAP_ALIGNMENT, 0);
}

// Negative, so that neighbouring pad glyphs overlap their empty borders: a square one 25.2 wide
// starts at about -4.69 and advances the pen by only about 15.8.
constexpr float kPadMargin = -0.18601191f;

// Both sets by code: the default material (none for the PlayStation-only sticks) and the
// PlayStation-style one.
struct ButtonGlyphRow {
  uint32_t code;
  const char* defaultMaterial;
  const char* playStationMaterial;
  // Fractions of, in turn, the font's pixel height, the height left over beside the glyph, and the
  // glyph's own width.
  float heightFactor, verticalFactor, marginFactor;
};
// Keep the codes ascending: the search in R_GetButtonGlyph stops at the first larger code.
constexpr ButtonGlyphRow kButtonRows[] = {
    {1, "button_primary_pc", "button_primary_ps4", 0.75f, 0.7f, 0},
    {2, "button_secondary_pc", "button_secondary_ps4", 0.75f, 0.7f, 0},
    {3, "button_alt1_pc", "button_alt1_ps4", 0.75f, 0.7f, 0},
    {4, "button_alt2_pc", "button_alt2_ps4", 0.75f, 0.7f, 0},
    {5, "button_shoulder_left_pc", "button_shoulder_left_ps4", 0.75f, 0.7f, 0},
    {6, "button_shoulder_right_pc", "button_shoulder_right_ps4", 0.75f, 0.7f, 0},
    {14, "button_start_pc", "button_start_ps4", 0.75f, 0.7f, 0},
    {15, "button_select_pc", "button_select_ps4", 0.75f, 0.7f, 0},
    {16, "button_stick_left_up_pc", "button_stick_left_up_ps4", 0.75f, 0.7f, 0},
    {17, "button_stick_right_up_pc", "button_stick_right_up_ps4", 0.75f, 0.7f, 0},
    {18, "button_trigger_left_pc", "button_trigger_left_ps4", 0.75f, 0.7f, 0},
    {19, "button_trigger_right_pc", "button_trigger_right_ps4", 0.75f, 0.7f, 0},
    {20, "button_dpad_up_pc", "button_dpad_up_ps4", 1.4f, 0.7f, kPadMargin},
    {21, "button_dpad_down_pc", "button_dpad_down_ps4", 1.4f, 0.7f, kPadMargin},
    {22, "button_dpad_left_pc", "button_dpad_left_ps4", 1.4f, 0.7f, kPadMargin},
    {23, "button_dpad_right_pc", "button_dpad_right_ps4", 1.4f, 0.7f, kPadMargin},
    {24, "button_stick_left_down_pc", "button_stick_left_down_ps4", 0.75f, 0.7f, 0},
    {25, "button_stick_right_down_pc", "button_stick_right_down_ps4", 0.75f, 0.7f, 0},
    {26, nullptr, "button_left_stick_ps4", 0.75f, 0.7f, 0},
    {29, nullptr, "button_right_stick_ps4", 0.75f, 0.7f, 0},
};
constexpr int kButtonRowCount = static_cast<int>(sizeof(kButtonRows) / sizeof(kButtonRows[0]));

struct ButtonGlyphTables {
  ButtonGlyphDef defaults[kButtonRowCount];
  ButtonGlyphDef playStation[kButtonRowCount];
  int defaultCount, playStationCount;
};

ButtonGlyphTables R_MakeButtonGlyphTables() {
  ButtonGlyphTables t = {};
  for (const ButtonGlyphRow& r : kButtonRows) {
    // Rows without a default material are left out, not stored empty, so the two tables differ in
    // length (18 and 20) and an index in one does not fit the other.
    if (r.defaultMaterial)
      t.defaults[t.defaultCount++] = {r.code, r.defaultMaterial, r.heightFactor, r.verticalFactor, nullptr, r.marginFactor};
    t.playStation[t.playStationCount++] = {r.code, r.playStationMaterial, r.heightFactor, r.verticalFactor, nullptr, r.marginFactor};
  }
  return t;
}
// Material pointers start out null and are filled by R_RegisterButtonGlyphMaterials.
ButtonGlyphTables s_buttons = R_MakeButtonGlyphTables();

// The cache's own records of the text materials, drawn from the cache image, for when no zone
// gives them.
struct FontMaterials {
  MaterialTextureDef texture;
  Material normal, sdf, sdfGlow;
};
FontMaterials s_materials;

// Keeps the name pointer, so the string must outlive the material. The three records share one
// texture entry, so setting its image once updates them all.
Material R_MakeFontMaterial(const char* name) {
  Material m{};
  m.info.name = name;
  m.textureCount = 1;
  m.textureTable = &s_materials.texture;
  return m;
}

// The asset of the name, else the database's default font, when a zone gives one. The lookup
// never waits for loads: drawing asks too.
TtfDef* R_FindTtf(const char* name) {
  DB_LockRegistryRead();
  XAssetEntry* entry = DB_FindXAssetEntry(ASSET_TYPE_TTF, name);
  if (!entry) entry = DB_FindXAssetEntry(ASSET_TYPE_TTF, g_defaultAssetNames[ASSET_TYPE_TTF]);
  auto* ttf = entry ? static_cast<TtfDef*>(entry->asset.header) : nullptr;
  DB_UnlockRegistryRead();
  return ttf;
}

bool R_IsUnrenderedChar(int c) { return c == '_' || c == '.' || R_IsSpaceChar(c); }

}  // namespace

void* R_FontAlloc(uint64_t size, uint32_t alignment) {
  // No arena means the heap is not attached.
  if (!s_font.heap.arena) return nullptr;
  return SmallHeap_Alloc(&s_font.heap, size, alignment, 0);
}

void R_FontFree(void* p) {
  if (p) SmallHeap_Free(&s_font.heap, p);
}

FT_Library R_GetFontLibrary() { return s_font.library; }

const FontHandle* R_RegisterFont(const char* name, int pixelHeight, int) {
  if (!name) return nullptr;
  // Zero and negative heights share the value 0, and so the same handle.
  const uint32_t height = pixelHeight > 0 ? static_cast<uint32_t>(pixelHeight) : 0u;
  for (int i = 0; i < s_font.fontCount; i++) {
    FontHandle& f = s_font.fonts[i];
    if (f.pixelHeight != height || I_stricmp(f.name, name) != 0) continue;
    // Gives a handle registered before its zone loaded another chance to find its asset.
    R_GetFontTtf(&f);
    return &f;
  }
  if (s_font.fontCount == R_MAX_FONTS) Com_Error(ERR_DROP, "R_RegisterFont: Too many TTF fonts registered (%d).\n", R_MAX_FONTS);
  const int index = s_font.fontCount;
  TtfDef* ttf = R_FindTtf(name);
  // The handle refers to this copy, so the caller's string need not last.
  snprintf(s_font.names[index], FONT_NAME_CHARS, "%s", name);
  s_font.fonts[index] = {s_font.names[index], height, ttf};
  s_font.fontCount++;
  return &s_font.fonts[index];
}

int R_GetFontPixelHeight(const FontHandle* font) { return font ? static_cast<int>(font->pixelHeight) : 0; }

bool R_InitFontSystem() {
  Sys_EnterCriticalSection(CRITSECT_FONT_GLYPHS);
  // Heap and library are set up once; a repeated call goes straight to the cache reset below.
  if (!s_font.library) {
    SmallHeap_InitArena(&s_font.arena, s_font.heapBytes, sizeof(s_font.heapBytes));
    SmallHeap_Attach(&s_font.heap, &s_font.arena, SMALL_HEAP_UP);
    s_font.memory = {nullptr, R_FtAlloc, R_FtFree, R_FtRealloc};
    // On failure the library pointer must stay null, since it is the test for "started" everywhere
    // else, and a later call then tries again.
    if (FT_New_Library(&s_font.memory, &s_font.library) != 0) {
      s_font.library = nullptr;
      SmallHeap_Detach(&s_font.heap);
      Sys_LeaveCriticalSection(CRITSECT_FONT_GLYPHS);
      return false;
    }
    // FT_New_Library starts without any modules; without the font drivers added here no face could
    // be opened.
    FT_Add_Default_Modules(s_font.library);
  }
  R_ResetGlyphCache();
  // Must follow the reset, which may have replaced the cache image the text materials draw from.
  s_materials.texture.image = const_cast<GfxImage*>(R_GetGlyphCacheImage());
  Sys_LeaveCriticalSection(CRITSECT_FONT_GLYPHS);
  return true;
}

bool R_FontSystemStarted() { return s_font.library != nullptr; }

void R_ShutdownFontSystem() {
  Sys_EnterCriticalSection(CRITSECT_FONT_GLYPHS);
  // The next device registers them again.
  for (int i = 0; i < s_buttons.defaultCount; i++) s_buttons.defaults[i].material = nullptr;
  for (int i = 0; i < s_buttons.playStationCount; i++) s_buttons.playStation[i].material = nullptr;
  if (s_font.library) {
    // Frees all remaining faces too, so the assets' pointers are only cleared afterwards, not
    // closed one by one. The heap has to stay attached until this returns, because the library
    // gives its blocks back through R_FtFree.
    FT_Done_Library(s_font.library);
    s_font.library = nullptr;
    // Every face belonged to the library.
    for (int i = 0; i < s_font.facedCount; i++) s_font.faced[i]->ftFace = nullptr;
    s_font.facedCount = 0;
    SmallHeap_Detach(&s_font.heap);
    R_ResetGlyphCache();
  }
  Sys_LeaveCriticalSection(CRITSECT_FONT_GLYPHS);
}

// Whether the registry still holds the asset. The unload that asks holds the registry's lock.
bool R_IsTtfRegistered(TtfDef* ttf) { return DB_FindXAssetEntryOfHeader(ASSET_TYPE_TTF, ttf) != nullptr; }

// Ignores the zone index and asks the registry about each asset instead. It has to run while the
// departing assets and their file bytes are still readable.
void R_ReleaseZoneFonts(uint16_t) {
  Sys_EnterCriticalSection(CRITSECT_FONT_GLYPHS);
  bool droppedFace = false;
  for (int f = 0; f < s_font.facedCount;) {
    TtfDef* ttf = s_font.faced[f];
    if (R_IsTtfRegistered(ttf)) {
      f++;
      continue;
    }
    FT_Done_Face(ttf->ftFace);
    ttf->ftFace = nullptr;
    // The last entry fills the gap and f stays put, so that the moved entry is checked as well:
    // when A goes from {A, B, C}, C lands at 0 and is looked at next.
    s_font.faced[f] = s_font.faced[--s_font.facedCount];
    droppedFace = true;
  }
  for (int f = 0; f < s_font.fontCount; f++) {
    // A null asset makes R_GetFontTtf search by name again on next use.
    if (s_font.fonts[f].ttf && !R_IsTtfRegistered(s_font.fonts[f].ttf)) s_font.fonts[f].ttf = nullptr;
  }
  // The cache's records name the faces: a new face could take a gone one's address.
  if (droppedFace) R_ResetGlyphCache();
  Sys_LeaveCriticalSection(CRITSECT_FONT_GLYPHS);
}

TtfDef* R_GetFontTtf(const FontHandle* font) {
  if (!font) return nullptr;
  if (font->ttf) return font->ttf;
  // Registered before its zone loaded, or its zone went: the asset is looked up again, and kept
  // when the handle is one of the table's.
  TtfDef* ttf = font->name ? R_FindTtf(font->name) : nullptr;
  const ptrdiff_t index = font - s_font.fonts;
  if (ttf && index >= 0 && index < s_font.fontCount) s_font.fonts[index].ttf = ttf;
  return ttf;
}

// Opens the face once; later calls return at the second test. A failure is not remembered, so each
// new call tries again.
bool R_LoadFontFace(TtfDef* ttf) {
  if (!ttf) return false;
  if (ttf->ftFace) return true;
  // Text measured before the device exists starts the library itself.
  if (!s_font.library && !R_InitFontSystem()) return false;
  // A full table refuses the face, since one that is not recorded could not be cleared at shutdown
  // or released with its zone.
  if (!ttf->file || ttf->fileLen == 0 || s_font.facedCount == R_MAX_FONTS) return false;
  FT_Face face = nullptr;
  // FreeType reads the file in place and does not copy it, so the bytes must outlive the face.
  if (FT_New_Memory_Face(s_font.library, ttf->file, static_cast<FT_Long>(ttf->fileLen), 0, &face) != 0) return false;
  // Glyphs are wanted at arbitrary sizes, which a bitmap-only font cannot give.
  if (!FT_IS_SCALABLE(face)) {
    FT_Done_Face(face);
    return false;
  }
  ttf->ftFace = face;
  s_font.faced[s_font.facedCount++] = ttf;
  return true;
}

// Builds its own three records on first use, then picks by glow first and height second. At height
// 18 that is "fontcache", or "fontcache_sdf_glow" with glow.
const Material* R_GetFontCacheMaterial(int pixelHeight, bool glow) {
  static bool made;
  if (!made) {
    s_materials.normal = R_MakeFontMaterial("fontcache");
    s_materials.sdf = R_MakeFontMaterial("fontcache_sdf");
    s_materials.sdfGlow = R_MakeFontMaterial("fontcache_sdf_glow");
    s_materials.texture.image = const_cast<GfxImage*>(R_GetGlyphCacheImage());
    made = true;
  }
  const Material* own = glow ? &s_materials.sdfGlow
                        : pixelHeight < R_DISTANCE_FIELD_SIZE ? &s_materials.normal
                                                              : &s_materials.sdf;
  // A zone's material draws through its technique, which reads the glyph-cache code texture.
  const Material* code = R_GetCodeMaterial(own->info.name);
  // The registered material wins only when it is not a code material; otherwise the cache's own
  // record is returned.
  return code && !R_IsCodeMaterial(code) ? code : own;
}

int R_GetDistanceFieldSize() { return R_DISTANCE_FIELD_SIZE; }

// Needed again after each R_ShutdownFontSystem, which clears these pointers; until then
// R_GetButtonGlyph returns false for every code.
void R_RegisterButtonGlyphMaterials() {
  for (int i = 0; i < s_buttons.defaultCount; i++) s_buttons.defaults[i].material = R_RegisterMaterial(s_buttons.defaults[i].materialName, 0);
  for (int i = 0; i < s_buttons.playStationCount; i++)
    s_buttons.playStation[i].material = R_RegisterMaterial(s_buttons.playStation[i].materialName, 0);
}

const ButtonGlyphDef* R_ButtonGlyphTable(bool playStationPad, int* count) {
  *count = playStationPad ? s_buttons.playStationCount : s_buttons.defaultCount;
  return playStationPad ? s_buttons.playStation : s_buttons.defaults;
}

// Chooses the table by the type of gamepad 0. When it returns false, out is left untouched.
bool R_GetButtonGlyph(int code, int pixelHeight, float scale, ButtonGlyph* out) {
  int count = 0;
  const ButtonGlyphDef* table = R_ButtonGlyphTable(Gamepad_GetType(0) == GAMEPAD_TYPE_PLAYSTATION, &count);
  const ButtonGlyphDef* row = nullptr;
  for (int i = 0; i < count && table[i].code <= static_cast<uint32_t>(code); i++) {
    if (table[i].code == static_cast<uint32_t>(code)) row = &table[i];
  }
  // A negative code casts to a huge unsigned value and matches no row; the material is null until
  // registered.
  if (code < 0 || !row || !row->material) return false;
  int screenWidth = 0, screenHeight = 0;
  float aspect = 0.0f;
  CL_GetScreenDimensions(&screenWidth, &screenHeight, &aspect);
  // On screens narrower than 16:9 the minimum size comes from the height a 16:9 picture of that
  // width would have: 1024 x 768 counts as 576 high, giving a minimum of 16.
  if (screenHeight > 0 && static_cast<float>(screenWidth) / static_cast<float>(screenHeight) < WIDESCREEN_ASPECT)
    screenHeight = static_cast<int>(static_cast<float>(screenWidth) / WIDESCREEN_RATIO);
  const float minHeight = static_cast<float>(screenHeight) / BUTTON_MIN_HEIGHT_DIVISOR;
  float height = static_cast<float>(pixelHeight) * row->heightFactor;
  // The minimum applies to the size after scaling, hence the division. On 1920 x 1080 it is 30: an
  // 18-pixel font gives 13.5, which becomes 30 at scale 1 and 60 at scale 0.5. A scale of 0 or
  // less skips this and avoids dividing by zero.
  if (scale > 0.0f && minHeight > height * scale) height = minHeight / scale;
  float ratio = 1.0f;
  const Material* m = row->material;
  // The glyph keeps its image's proportions; a grid texture, a missing image or a zero height
  // leaves it square.
  if (m->textureCount && m->textureTable && m->textureTable[0].kind != MATERIAL_TEXTURE_KIND_GRID && m->textureTable[0].image &&
      m->textureTable[0].image->height)
    ratio = static_cast<float>(m->textureTable[0].image->width) / static_cast<float>(m->textureTable[0].image->height);
  out->material = m;
  out->height = height;
  out->width = height * ratio;
  out->xOffset = out->width * row->marginFactor;
  // Offsets are relative to the pen, negative being up. Font height 18 with a glyph of 13.5 and
  // factor 0.7 gives 4.5 x 0.7 - 18 = -14.85.
  out->yOffset = (static_cast<float>(pixelHeight) - height) * row->verticalFactor - static_cast<float>(pixelHeight);
  // The margin counts on both sides, so a negative one narrows the advance by twice its share.
  out->advance = out->width + 2.0f * row->marginFactor * out->width;
  return true;
}

// Registers the console font even for null or empty text, as that comes first.
bool R_TextHasRenderableChars(const char* text) {
  const FontHandle* font = R_RegisterFont(R_CONSOLE_FONT_NAME, R_CONSOLE_FONT_HEIGHT);
  if (!text || !*text) return false;
  bool noted = false;
  for (const char* p = text; *p;) {
    int length = 0;
    const int c = R_DecodeUtf8Char(p, &length);
    // Text that does not decode ends the scan; what was noted before it still counts.
    if (c < 0) break;
    p += length;
    if (R_IsUnrenderedChar(c)) continue;
    // Without the font's asset the glyph cannot be checked, so such a character counts as
    // renderable once the loop ends.
    if (!R_GetFontTtf(font)) {
      noted = true;
      continue;
    }
    GlyphRecord glyph;
    R_GetGlyph(font, c, &glyph);
    // Real dots were skipped above, so a '.' record here was given in place of another character
    // and does not count.
    if (glyph.character != '.') return true;
  }
  return noted;
}

int R_RandomTextChar(uint32_t seed) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz1234567890";
  // The modulus is the letter count without the terminating zero, so the terminator is never
  // picked. The seed is a by-value parameter, so the caller's does not advance.
  return kAlphabet[Math_RandomWithSeed(&seed) % 62];
}

// Only the lookup's effect on the glyph cache matters; the records are thrown away. Any style bit
// that selects a glow or shadow record asks for distance-field glyphs.
void R_PreloadFontGlyphs(const FontHandle* font, const char* text, int styleBits) {
  if (!font || !text) return;
  const int flags = R_GetTextStyleForFlags(styleBits) ? R_GLYPH_FLAG_DISTANCE_FIELD : 0;
  for (const char* p = text; *p;) {
    int length = 0;
    const int c = R_DecodeUtf8Char(p, &length);
    // Steps at least one byte, so malformed text cannot stall the loop; the bad byte is skipped
    // and the rest still loads.
    p += length > 0 ? length : 1;
    if (c <= 0) continue;
    GlyphRecord glyph;
    R_GetGlyphForTtf(R_GetFontTtf(font), static_cast<int>(font->pixelHeight), c, flags, &glyph);
  }
}
