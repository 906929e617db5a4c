/*
 * Keeps text lines and images as chains of records and turns them into render commands.
 * LUI_AddTextDrawRecord fills a record with geometry, colour and a registry reference to its text,
 * and links it after the previous one. LUI_ReplayDrawRecords walks a chain, handing text to
 * LUI_DrawStyledText and images to LUI_WriteImageQuad. A record of kind 1 holds a matrix where
 * kind 0 holds four corners, so the kind must be looked at before corners, extra0 and extra1 are
 * read.
 */
#include "ui/lui/lui_draw_record.h"

#include <cmath>
#include <cstring>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "client/cl_main.h"
#include "render/backend/r_cmd_list.h"
#include "render/backend/r_device.h"
#include "render/backend/r_ui3d.h"
#include "render/resources/r_font.h"
#include "render/resources/r_material.h"
#include "render/resources/r_material_types.h"
#include "server/sv_client_kick.h"
#include "ui/lui/lui.h"
#include "ui/lui/lui_element.h"
#include "ui/lui/lui_hud_motion.h"
#include "ui/lui/lui_event.h"
#include "ui/lui/lui_transform.h"

namespace {

// Indexed by style minus 1. There is one entry fewer than LUI_GLOW_PRESET_COUNT because the last
// style takes the text's own colour.
const float kGlowPresets[LUI_GLOW_PRESET_COUNT - 1][4] = {
    {0.0f, 0.2f, 0.5f, 1.0f},
    {1.0f, 0.376f, 0.0f, 0.5f},
    {0.75f, 0.25f, 0.25f, 1.0f},
    {0.267f, 0.651f, 0.325f, 0.5f},
};

void BytesToColor(const uint8_t* bytes, float* color) {
  for (int i = 0; i < 4; ++i) color[i] = static_cast<float>(bytes[i]) * (1.0f / 255.0f);
}

// The result is used as a divisor, so a missing config or an aspect that is not above 0 gives 1.
float PixelAspect() {
  const GfxVidConfig* vid = R_GetVidConfig();
  return vid && vid->pixelAspect > 0.0f ? vid->pixelAspect : 1.0f;
}

// The glow colour of a style index, none for 0 and unknown indices.
const float* GlowColor(int styleIndex, const float* textColor) {
  // Styles 1 to 4 give presets 0 to 3, style 5 gives the text colour, and 0 or 6 gives null, which
  // callers take as no glow.
  if (styleIndex >= 1 && styleIndex < LUI_GLOW_PRESET_COUNT) return kGlowPresets[styleIndex - 1];
  return styleIndex == LUI_GLOW_PRESET_COUNT ? textColor : nullptr;
}

// Inside a kind-1 3-D window text is widened by the full-screen root's shape.
float ReplayXFactor(lua_State* L) {
  const int window = R_GetCurrentUI3DWindow();
  if (window < 0 || window >= R_UI3D_WINDOW_COUNT || R_GetUI3DWindowMode(window) != 1) return 1.0f;
  const LUIElement* full = LUI_GetRootElement(LUI_ROOT_FULL_NAME, L);
  if (!full) return 1.0f;
  const float height = full->props.bottom - full->props.top;
  const float width = full->props.right - full->props.left;
  // A 1280 by 720 root gives 4 / 1.778 = 2.25. An empty root in either direction would divide by
  // zero, so it leaves text unwidened.
  return height != 0.0f && width != 0.0f ? 4.0f / (width / height) : 1.0f;
}

}  // namespace

// Rounds to nearest and clamps: 0.5 gives floor(128.0) = 128, 1.2 gives 255 and -0.1 gives 0.
void ColorToBytes(const float* color, uint8_t* bytes) {
  for (int i = 0; i < 4; ++i) {
    const float v = std::floor(color[i] * 255.0f + 0.5f);
    // NaN lands on 0 as well.
    bytes[i] = static_cast<uint8_t>(v >= 255.0f ? 255 : (v > 0.0f ? static_cast<int>(v) : 0));
  }
}

// The record is taken before the old chain is released, so when the pool is exhausted the error
// leaves the element's chain as it was.
LUIDrawRecord* LUI_AddTextDrawRecord(LUIElement* element, lua_State* L, const float* corners, float depth,
                                     const uint8_t* colorBytes, const FontHandle* font, const char* text,
                                     int textStyle, float rotation, float scale, float skewY, float skewX,
                                     int styleIndex, LUIDrawRecord* previous, float lineX, float lineBottom,
                                     bool followsMotion) {
  LUIDrawRecord* record = LUI_AllocDrawRecord(L);  // raises the empty error when none is left
  memset(record, 0, sizeof(*record));
  // LUI_NOREF has to replace the zero from the memset: it tells LUI_FreeTextLayout that there is
  // nothing to release.
  record->textRef = LUI_NOREF;
  if (!previous) {
    LUI_FreeElementDrawRecords(L, element);
    element->textLayout = record;
  } else {
    previous->next = record;
  }
  record->resource = font;
  record->kind = followsMotion ? 1 : 0;
  if (corners) {
    memcpy(record->corners, corners, sizeof(record->corners));
    for (int i = 0; i < 4; ++i) {
      // Corners with a w other than 1 cannot be replayed as a flat quad, so the record changes to
      // kind 1.
      if (corners[i * 4 + 3] != 1.0f) record->kind = 1;  // a perspective is active
    }
  }
  if (colorBytes) memcpy(record->color, colorBytes, sizeof(record->color));
  // Assigning the flags anew leaves LUI_DRAW_RECORD_NEEDS_LAYOUT unset, which is what lets
  // LUI_DrawCachedText use the chain.
  record->flags = (followsMotion ? LUI_DRAW_RECORD_MOTION : 0) | (element->usePulseFX ? LUI_DRAW_RECORD_PULSE : 0);
  record->scale = scale;
  record->rotation = rotation;
  record->textStyle = textStyle;
  record->extra0 = skewY;
  record->extra1 = skewX;
  record->depth = depth;
  record->styleIndex = styleIndex;
  // Kind 1 reuses the same fields: the matrix replaces the corners, and the line's position
  // replaces the two skews stored above.
  if (record->kind == 1) {
    LUI_GetCurrentMatrix(record->corners);
    record->extra0 = lineX;
    record->extra1 = lineBottom;
  }
  if (text) {
    lua_pushstring(L, text);
  } else {
    lua_pushnil(L);
  }
  // The registry reference keeps the string alive as long as the record; LUI_FreeTextLayout
  // releases it.
  record->textRef = luaL_ref(L, LUA_REGISTRYINDEX);
  return record;
}

void LUI_ReplayDrawRecords(lua_State* L, const LUIDrawRecord* first, uint8_t pulseByte, uint32_t pulseStartTime) {
  for (const LUIDrawRecord* r = first; r; r = r->next) {
    // The client game keeps no UI view for 3-D records yet: they are not drawn.
    if (r->kind == 1) continue;
    float color[4];
    BytesToColor(r->color, color);
    float moved[16];
    const float* corners = r->corners;
    // The shifted corners go to a local copy, so the motion is applied to the recorded position
    // each frame and does not add up.
    if (r->flags & LUI_DRAW_RECORD_MOTION) {
      LUI_ApplyHudMotion(r->corners, moved);
      corners = moved;
    }
    // A record without text is an image: resource is then a material, and extra0 and extra1 are
    // its texture repeats.
    if (r->textRef == LUI_NOREF) {
      LUI_WriteImageQuad(corners, color, LUI_GetLoaderMaterial(static_cast<const Material*>(r->resource)), nullptr,
                         r->extra0, r->extra1);
      continue;
    }
    lua_rawgeti(L, LUA_REGISTRYINDEX, r->textRef);
    // Checked before lua_tostring, which would turn a number into a string. The pop keeps the Lua
    // stack level for the next record.
    if (lua_type(L, -1) != LUA_TSTRING) {
      lua_pop(L, 1);
      continue;
    }
    LUI_DrawStyledText(r->styleIndex, lua_tostring(L, -1), static_cast<const FontHandle*>(r->resource), r->depth,
                       ReplayXFactor(L), r->scale, color, r->textStyle, corners, 0.0f, 0.0f, r->rotation,
                       r->extra0, r->extra1, (r->flags & LUI_DRAW_RECORD_PULSE) != 0, pulseByte, pulseStartTime);
    lua_pop(L, 1);
  }
}

// One command is chosen in a fixed order: glow first, then pulse, then skew, then plain. Text with
// a glow therefore ignores both textStyle and the pulse.
void LUI_DrawStyledText(int styleIndex, const char* text, const FontHandle* font, float depth, float xFactor,
                        float scale, const float* color, int textStyle, const float* quad, float dx, float dy,
                        float rotation, float skewY, float skewX, bool pulseOn, uint8_t pulseByte,
                        uint32_t pulseStart) {
  // The width alone is corrected for pixel shape: scale 0.5 at aspect 1.25 gives xScale 0.4 and
  // yScale 0.5.
  const float xScale = xFactor * scale / PixelAspect();
  const float yScale = scale;
  const bool skewed = skewY != 0.0f || skewX != 0.0f;
  // Elements 12 and 13 are x and y of the fourth corner, the bottom-left one in LUI_BuildQuad's
  // order. dx and dy count only for skewed text.
  float x = quad[12];
  float y = quad[13];
  if (skewed) {
    x += dx;
    y += dy;
  }
  const int pixelHeight = R_GetFontPixelHeight(font);
  if (const float* glow = GlowColor(styleIndex, color)) {
    if (skewed) {
      R_AddCmdDrawTextGlowSkewed(text, LUI_TEXT_NO_LIMIT, font, pixelHeight, x, y, xScale, yScale, rotation, color,
                                 glow, depth, skewY, skewX);
    } else {
      R_AddCmdDrawTextGlow(text, LUI_TEXT_NO_LIMIT, font, x, y, xScale, yScale, rotation, color, 0, glow, false);
    }
    return;
  }
  const FontGlowStyle* style = R_GetTextStyleForFlags(textStyle);
  if (pulseOn) {
    R_AddCmdDrawTextPulse(text, LUI_TEXT_NO_LIMIT, font, pixelHeight, x, y, xScale, yScale, rotation, color, style,
                          depth, pulseByte, static_cast<int32_t>(pulseStart), CL_GetRealTime());
  } else if (skewed) {
    R_AddCmdDrawTextSkewed(text, LUI_TEXT_NO_LIMIT, font, pixelHeight, x, y, xScale, yScale, rotation, color, style,
                           depth, skewY, skewX);
  } else {
    R_AddCmdDrawTextAtDepth(text, LUI_TEXT_NO_LIMIT, font, pixelHeight, x, y, xScale, yScale, rotation, color, style,
                            depth);
  }
}

// Unlike the flat version, x and bottom are passed on together with the matrix, and the width is
// not divided by the pixel aspect.
void LUI_DrawStyledText3D(const float* matrix, float x, float bottom, float depth, float xFactor, float scale,
                          const float* color, const char* text, const FontHandle* font, int textStyle,
                          int styleIndex) {
  const int pixelHeight = R_GetFontPixelHeight(font);
  if (const float* glow = GlowColor(styleIndex, color)) {
    R_AddCmdDrawText3DGlow(text, LUI_TEXT_NO_LIMIT, font, pixelHeight, x, bottom, xFactor * scale, scale, color, glow,
                           matrix, depth);
    return;
  }
  R_AddCmdDrawText3D(text, LUI_TEXT_NO_LIMIT, font, pixelHeight, x, bottom, xFactor * scale, scale, color,
                     R_GetTextStyleForFlags(textStyle), matrix, depth);
}

// A missing material, technique set or technique counts as not scaled, so LUI_WriteImageQuad can
// ask with a null material.
bool LUI_MaterialDrawsScaledQuad(const Material* material) {
  const TechSet* set = material ? material->techniqueSet : nullptr;
  const MaterialTechnique* technique = set ? set->techniques[LUI_TECHNIQUE_2D] : nullptr;
  return technique && (technique->bytes8[0] & LUI_TECHNIQUE_FLAG_SCALED_QUAD);
}

void LUI_WriteImageQuad(const float* corners, const float* color, const Material* material, const float* texCoords,
                        float uRepeat, float vRepeat) {
  float s0 = 0.0f, t0 = 0.0f, s1 = 1.0f, t1 = 1.0f;
  if (texCoords) {
    s0 = texCoords[0];
    t0 = texCoords[1];
    s1 = texCoords[2];
    t1 = texCoords[3];
  }
  // The arguments go in as both s, then both t, unlike the u, v pairs of texCoords.
  if (material) R_ApplyMaterialAtlasAnimation(material, &s0, &s1, &t0, &t1);
  const auto* quad = reinterpret_cast<const float(*)[4]>(corners);
  if (!LUI_MaterialDrawsScaledQuad(material)) {
    // The repeat multiplies the second coordinate after the atlas step, not the span: s from 0.25
    // to 0.5 with uRepeat 2 becomes 0.25 to 1.0.
    R_AddCmdDrawTexturedQuad(quad, s0, t0, s1 * uRepeat, t1 * vRepeat, color, material);
    return;
  }
  // It shows the scene behind the UI at render size; the front end has a scene only while the
  // virtual lobby runs.
  if (LUI_IsFrontend() && !SV_VirtualLobbyMode()) return;
  R_AddCmdDrawTexturedQuadScaled(quad, s0, t0, s1 * uRepeat, t1 * vRepeat, color, material);
}

// Streaming state is not kept on images yet: every material is drawn as it is.
const Material* LUI_GetLoaderMaterial(const Material* material) { return material; }
