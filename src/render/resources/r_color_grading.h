#pragma once
// Colour lookup tables of the final composite: the blended colour-grading table of each view
// and the colour-blind filter, 32 x 32 x 32 RGBA8 volumes (red fastest, then green, then blue)
// built on the CPU and uploaded.

#include <cstdint>

struct Clut;
struct GfxImage;
struct GfxViewInfo;
struct GfxCmdBufContext;

constexpr int R_CLUT_SIZE3D = 32;
constexpr uint32_t R_CLUT_TEXELS = R_CLUT_SIZE3D * R_CLUT_SIZE3D * R_CLUT_SIZE3D;
constexpr uint32_t R_CLUT_BYTES = R_CLUT_TEXELS * 4;
// One pair of frame lookups for each view slot, used alternately.
constexpr int R_CLUT_VIEW_SLOTS = 2;
constexpr int R_CLUT_FRAME_LOOKUPS = 2 * R_CLUT_VIEW_SLOTS;
constexpr uint32_t R_COLOR_BLIND_NO_KEY = 0xFFFFFFFF;
// The code texture the composite reads the view's frame lookup from ("clutMapSampler").
constexpr int TEXTURE_SRC_CODE_CLUT = 44;

// A view's colour-grading blend, filled by the client game through the front end.
struct GfxColorGradingBlend {
  uint8_t active;
  const Clut* from;
  const Clut* to;    // null: the identity
  Clut* scratch;     // the blend's result, a CPU-side table of R_CLUT_BYTES texel bytes
  float factor;
};

// Whether a table is 32 x 32 x 32 with its texels.
bool R_IsClutWellFormed(const Clut* clut);

// Device creation and reset: the frame lookups (identity texels) and the filter.
void R_InitColorGradingLookups();
void R_ShutdownColorGradingLookups();
void R_InitColorBlindFilter();
void R_ShutdownColorBlindFilter();

// The "clut_identity" asset, looked up at the renderer's start; until then (or without one) a
// built-in identity table.
void R_LoadIdentityClut();
const Clut* R_GetIdentityClut();
void R_CopyIdentityClut(Clut* destination);
// A loaded table of that name, or null.
const Clut* R_FindClut(const char* name);

// Texel bytes of two tables blended: f at most 0 is "from", 1 is "to", between them
// (from x (256 - w) + to x w) >> 8 with w = floor(f x 256 + 0.5); above 1 leaves out alone.
void R_BlendClutTexels(const uint8_t* from, const uint8_t* to, float f, uint8_t* out);

// Before a view's final composite: the view's blend (or the identity) uploaded into the next
// frame lookup of its view slot, which the code texture then names; without a blend the code
// texture names the lookup the slot wrote last.
void R_UpdateColorGrading(const GfxViewInfo* view, GfxCmdBufContext context);
// The frame lookup a view slot's next update writes.
const GfxImage* R_GetFrameColorLookup(int viewSlot, int which);
int R_GetFrameColorLookupIndex(int viewSlot);

// The filter for mode 1 (protanopia), 2 (deuteranopia) or 3 (tritanopia); nothing when the
// parameters are the ones it holds. False when nothing was built.
bool R_BuildColorBlindFilter(int mode, int variant, float strength);
// One texel of the filter at input colour (r, g, b) in 0..1.
void R_ColorBlindTexel(int mode, float strength, float r, float g, float b, uint8_t* out);
const GfxImage* R_GetColorBlindFilterImage();  // null before it is made
uint32_t R_GetColorBlindFilterKey();
