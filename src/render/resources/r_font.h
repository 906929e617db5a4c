#pragma once
// Registered fonts over the zones' TrueType assets, the FreeType library they are rasterised
// with, the text materials and the controller-button glyphs text can embed.

#include <cstdint>

struct FT_FaceRec_;
struct Material;

// An asset of type "ttf": the font file's bytes and, once a glyph needs it, its FreeType face.
struct TtfDef {
  const char* name;
  uint32_t fileLen;
  const uint8_t* file;
  FT_FaceRec_* ftFace;  // null until first needed; forgotten with the library
};
static_assert(sizeof(TtfDef) == 32);
static_assert(__builtin_offsetof(TtfDef, fileLen) == 8 && __builtin_offsetof(TtfDef, file) == 16 &&
              __builtin_offsetof(TtfDef, ftFace) == 24);

// One (name, pixel height) pair; entries live for the whole process.
struct FontHandle {
  const char* name;
  uint32_t pixelHeight;
  TtfDef* ttf;
};

constexpr int R_MAX_FONTS = 128;
// From this pixel height on glyphs are distance fields.
constexpr int R_DISTANCE_FIELD_SIZE = 64;
constexpr char R_CONSOLE_FONT_NAME[] = "fonts/fira_mono_regular.ttf";
constexpr int R_CONSOLE_FONT_HEIGHT = 18;

// Fourteen floats of glow and shadow parameters, copied whole into a text command.
struct FontGlowStyle {
  float values[14];
};
static_assert(sizeof(FontGlowStyle) == 56);

// A controller button drawn in place of a character code 1..29.
struct ButtonGlyphDef {
  uint32_t code;
  const char* materialName;
  float heightFactor;
  float verticalFactor;
  Material* material;
  float marginFactor;
};

// Where and how large a button glyph is drawn, in pixels from the pen position.
struct ButtonGlyph {
  const Material* material;
  float advance;
  float xOffset, yOffset, width, height;
};

// The handle of (name, pixel height), names compared ignoring ASCII case; the third argument is
// ignored. The 129th pair is an error.
const FontHandle* R_RegisterFont(const char* name, int pixelHeight, int imageTrack = 0);
int R_GetFontPixelHeight(const FontHandle* font);
// The built-in glow or shadow record the highest-priority style bit selects, or null.
const FontGlowStyle* R_GetTextStyleForFlags(int styleBits);

// The FreeType library over its own 2 MiB heap, the cache image and an empty glyph cache; false
// when FreeType cannot start. Again while the library exists: a new cache image and an empty cache.
bool R_InitFontSystem();
void R_ShutdownFontSystem();
bool R_FontSystemStarted();
// When a zone goes, the faces of its fonts go first (they read the zone's bytes), and the fonts of
// its assets look their asset up again.
void R_ReleaseZoneFonts(uint16_t zoneIndex);
// The font's asset: looked up again when the font has none (registered before its zone loaded).
TtfDef* R_GetFontTtf(const FontHandle* font);
// Makes sure the asset's face exists; false when FreeType cannot open it or it is not scalable.
bool R_LoadFontFace(TtfDef* ttf);
// The FreeType library (null before R_InitFontSystem).
struct FT_LibraryRec_* R_GetFontLibrary();
// Blocks from the fonts' heap (the distance-field buffers are 32-byte aligned).
void* R_FontAlloc(uint64_t size, uint32_t alignment);
void R_FontFree(void* p);

// "fontcache" below the distance-field height without glow, else "fontcache_sdf_glow" with glow,
// else "fontcache_sdf".
const Material* R_GetFontCacheMaterial(int pixelHeight, bool glow);
int R_GetDistanceFieldSize();

void R_RegisterButtonGlyphMaterials();
// True and out filled when code is a button glyph with a material at that font height and scale.
bool R_GetButtonGlyph(int code, int pixelHeight, float scale, ButtonGlyph* out);
// The two tables of button glyphs, in ascending code order.
const ButtonGlyphDef* R_ButtonGlyphTable(bool playStationPad, int* count);
// Whether the text has a character the console font draws other than spaces, dots and underscores.
bool R_TextHasRenderableChars(const char* text);
// A letter of the 62-character alphabet chosen by a copy of the seed.
int R_RandomTextChar(uint32_t seed);
// Makes the glyphs of the text ready in the font for the style bits.
void R_PreloadFontGlyphs(const FontHandle* font, const char* text, int styleBits);
