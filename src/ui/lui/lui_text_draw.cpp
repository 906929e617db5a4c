/*
 * Turns an element's rectangle, colour and text into quads and text commands, keeping the outcome
 * as a chain of draw records at e->textLayout. While the head record lacks
 * LUI_DRAW_RECORD_NEEDS_LAYOUT, LUI_DrawImage and LUI_DrawText replay that chain and ignore their
 * new arguments, so a change shows only once the flag is set or the chain is gone. Otherwise
 * corners go through LUI_BuildQuad, text is scaled, wrapped and aligned, and the new records are
 * replayed. A blur pass sends the same geometry straight out and leaves the chain alone.
 */
#include "ui/lui/lui_text_draw.h"

#include <cmath>
#include <cstring>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "core/config/localize.h"
#include "core/math/math_angles.h"
#include "render/backend/r_cmd_list.h"
#include "render/backend/r_debug_geom.h"
#include "render/backend/r_device.h"
#include "render/backend/r_ui3d.h"
#include "render/resources/r_font.h"
#include "render/resources/r_glyph.h"
#include "render/resources/r_material.h"
#include "render/resources/r_text_layout.h"
#include "ui/lui/lui.h"
#include "ui/lui/lui_animation.h"
#include "ui/lui/lui_draw.h"
#include "ui/lui/lui_draw_record.h"
#include "ui/lui/lui_element.h"
#include "ui/lui/lui_event.h"
#include "ui/lui/lui_html.h"
#include "ui/lui/lui_hud_motion.h"
#include "ui/lui/lui_text.h"
#include "ui/lui/lui_transform.h"
#include "ui/lui/lui_vm.h"

namespace {

constexpr float LUI_DEG_TO_RAD = 3.14159265358979323846f / 180.0f;
constexpr float LUI_KIND1_Y_FACTOR = 0.7111111f;
constexpr float LUI_ITALIC_SKEW = 4.0f;

// The result is above zero even without a video config, so callers may divide by it.
float PixelAspect() {
  const GfxVidConfig* vid = R_GetVidConfig();
  return vid && vid->pixelAspect > 0.0f ? vid->pixelAspect : 1.0f;
}

// Only the head record's flag is looked at; it stands for the whole chain. An element without
// records counts as not valid and gets laid out.
bool ChainValid(const LUIElement* e) {
  return e && e->textLayout && !(e->textLayout->flags & LUI_DRAW_RECORD_NEEDS_LAYOUT);
}

// usePulseFX2 wins whenever it is not zero; usePulseFX is the fallback.
uint8_t PulseByte(const LUIElement* e) { return e->usePulseFX2 ? e->usePulseFX2 : e->usePulseFX; }

// An edge shorter than a pixel but not empty becomes exactly one, while nothing turns the quad.
void SnapToPixels(float* q) {
  if (LUI_GetTransformDepth() > 0) {
    float m[16];
    LUI_GetCurrentMatrix(m);
    if (std::fabs(m[4]) > LUI_SNAP_SHEAR_LIMIT) return;
  }
  // A quad is four corners of x, y, z, w: top-left at 0, top-right at 4, bottom-right at 8,
  // bottom-left at 12. The top-left corner stays put and the far edge moves: top 10.0 and bottom
  // 10.4 become 10.0 and 11.0, a height of -0.3 becomes -1, and exactly 0 stays empty.
  const float h = q[13] - q[1];
  if (h != 0.0f && std::fabs(h) < 1.0f) q[9] = q[13] = q[1] + (h > 0.0f ? 1.0f : -1.0f);
  const float w = q[4] - q[0];
  if (w != 0.0f && std::fabs(w) < 1.0f) q[4] = q[8] = q[0] + (w > 0.0f ? 1.0f : -1.0f);
}


struct LUITextPlacement {
  float xFactor, yFactor;
};

// Outside a UI 3-D window, or with an index out of range, both factors stay 1.
LUITextPlacement Placement(lua_State* L) {
  LUITextPlacement out = {1.0f, 1.0f};
  const int window = R_GetCurrentUI3DWindow();
  if (window < 0 || window >= R_UI3D_WINDOW_COUNT) return out;
  const uint32_t kind = R_GetUI3DWindowMode(window);
  if (kind == 1) {
    if (const LUIElement* full = LUI_GetRootElement(LUI_ROOT_FULL_NAME, L)) {
      // The factor shrinks as the full root gets wider: 1280 by 720 gives 4 / 1.778 = 2.25. An
      // empty root would divide by zero, so it keeps 1.
      const float w = full->props.right - full->props.left, h = full->props.bottom - full->props.top;
      if (w != 0.0f && h != 0.0f) out.xFactor = 4.0f / (w / h);
    }
    out.yFactor = LUI_KIND1_Y_FACTOR;
  } else if (kind == 2) {
    const GfxUI3DWindow* w = R_GetUI3DWindow(window);
    // The ratio is cut to a whole number: 1024 by 256 gives 4 and a factor of 1, 512 by 256 gives
    // 2 and a factor of 2. A window taller than wide gives 0 and keeps the factor at 1.
    const int ratio = w && w->height ? w->width / w->height : 0;
    if (ratio) out.yFactor = 4.0f / static_cast<float>(ratio);
  }
  return out;
}

// Immediate mode draws a rich line whole in the base style: only its pieces' text is shown.
void StripRunMarkers(char* line) {
  // The pieces are gathered in out because p still reads from line while they are joined; only
  // then is line overwritten, terminator included.
  char piece[LUI_HTML_PIECE_SIZE];
  char out[LUI_LINE_BUFFER_SIZE];
  int used = 0;
  for (const char* p = line; *p;) {
    int run = -1;
    p = LUI_NextHtmlPiece(p, piece, sizeof(piece), &run);
    const int length = static_cast<int>(strlen(piece));
    memcpy(out + used, piece, static_cast<size_t>(length));
    used += length;
  }
  out[used] = '\0';
  memcpy(line, out, static_cast<size_t>(used) + 1);
}

// One record per run piece, each moved right by the pieces before it; a piece whose run lies
// outside the table keeps the style of the piece before it.
LUIDrawRecord* RecordRichLine(LUIElement* e, lua_State* L, float* quad, float depth, const char* line,
                              const LUIHtmlRun* runs, int runCount, const FontHandle* font, const uint8_t* bytes,
                              int textStyle, float rotation, float s, float skewX, int styleIndex,
                              LUIDrawRecord* previous, float lineX, float lineTop, bool followMotion) {
  char piece[LUI_HTML_PIECE_SIZE];
  uint8_t color[4];
  // Colour and font start from the caller's base style on each line and then carry over from piece
  // to piece; font is a by-value parameter, so changing it here does not reach the caller.
  memcpy(color, bytes, sizeof(color));
  float skewY = 0.0f;
  float x = lineX;
  for (const char* p = line; *p;) {
    int run = -1;
    p = LUI_NextHtmlPiece(p, piece, sizeof(piece), &run);
    if (run >= 0 && run < runCount) {
      if (runs[run].font) font = runs[run].font;
      memcpy(color, runs[run].color, sizeof(color));
      skewY = runs[run].italic ? LUI_ITALIC_SKEW : 0.0f;
    }
    // An empty piece records nothing, but its run's style has already been taken over and holds
    // for following pieces that name no valid run.
    if (!piece[0]) continue;
    previous = LUI_AddTextDrawRecord(e, L, quad, depth, color, font, piece, textStyle, rotation, s, skewY, skewX,
                                     styleIndex, previous, x, lineTop, followMotion);
    // The width comes in the font's own pixels and s scales it: a piece 120 wide at s 0.5 moves
    // the next one by 60. All four corners shift in the caller's quad, so that array cannot be
    // used again for the line's start; LUI_DrawText builds a new one per line.
    const float advance = static_cast<float>(R_TextWidth(piece, 0, font)) * s;
    for (int c = 0; c < 4; ++c) quad[c * 4] += advance;
    x += advance;
  }
  return previous;
}

}  // namespace

// Draws one image quad for the element, or without a record when e is null or a blur pass is on.
// The recorded path stores the unmoved corners plus a motion flag, while the immediate path
// applies the HUD motion itself.
void LUI_DrawImage(LUIElement* e, float left, float top, float right, float bottom, float depth, float uRepeat,
                   float vRepeat, float red, float green, float blue, float alpha, const Material* material,
                   const float* texCoords, uint8_t kind, bool followMotion, lua_State* L) {
  const float color[4] = {red, green, blue, alpha};
  uint8_t bytes[4];
  ColorToBytes(color, bytes);
  const bool recording = e && !LUI_GetBlurPass();
  if (recording && ChainValid(e)) {
    LUI_ReplayDrawRecords(L, e->textLayout, PulseByte(e), e->pulseStartTime);
    return;
  }
  float quad[16];
  LUI_BuildQuad(left, top, right, bottom, depth, quad);
  SnapToPixels(quad);
  if (!recording) {
    float drawn[4];
    // The colour goes through bytes and back so that immediate drawing has the same 8-bit steps as
    // a record: a byte of 128 is drawn as 128 / 255, about 0.502.
    for (int i = 0; i < 4; ++i) drawn[i] = static_cast<float>(bytes[i]) * (1.0f / 255.0f);
    if (followMotion) LUI_ApplyHudMotion(quad, quad);
    LUI_WriteImageQuad(quad, drawn, LUI_GetLoaderMaterial(material), texCoords, uRepeat, vRepeat);
    return;
  }
  // An element that already has a head record keeps it and has it refilled, so e->textLayout is
  // only assigned when there was none.
  LUIDrawRecord* record = e->textLayout;
  if (record) {
    LUI_FreeTextLayout(L, record);
  } else {
    record = LUI_AllocDrawRecord(L);
    e->textLayout = record;
  }
  // Clearing the record also clears LUI_DRAW_RECORD_NEEDS_LAYOUT, and the flags set below never
  // include it, so the next call finds the chain valid and replays it.
  memset(record, 0, sizeof(*record));
  memcpy(record->corners, quad, sizeof(record->corners));
  memcpy(record->color, bytes, sizeof(record->color));
  record->resource = material;
  record->flags = followMotion ? LUI_DRAW_RECORD_MOTION : 0;
  record->kind = kind;
  record->textRef = LUI_NOREF;
  record->extra0 = uRepeat;
  record->extra1 = vRepeat;
  record->depth = depth;
  LUI_ReplayDrawRecords(L, record, PulseByte(e), e->pulseStartTime);
}

void LUI_DrawText(LUIElement* e, float x, float y, float depth, float red, float green, float blue, float alpha,
                  const char* text, const FontHandle* font, float height, float width, int alignment, int styleIndex,
                  bool followMotion, float lineSpacing, bool shrinkToFit, lua_State* L) {
  if (!e || !text || !font) return;
  // The pixel height divides every scale below, so a font reporting zero or less draws nothing.
  const int pixelHeight = R_GetFontPixelHeight(font);
  if (pixelHeight <= 0) return;
  const float color[4] = {red, green, blue, alpha};
  uint8_t bytes[4];
  ColorToBytes(color, bytes);
  const bool recording = !LUI_GetBlurPass();
  if (recording && ChainValid(e)) {
    LUI_ReplayDrawRecords(L, e->textLayout, PulseByte(e), e->pulseStartTime);
    return;
  }
  const int textStyle = LUI_GetTextStyle(e, L);
  LUI_PushElement(e, L);
  lua_getfield(L, -1, "m_forceLineBreaks");
  // Only nil or a boolean is accepted. The check comes before the old records are freed, and a
  // replayed chain returns above without reaching it.
  const int forceType = lua_type(L, -1);
  lua_pop(L, 2);
  if (forceType != LUA_TNIL && forceType != LUA_TBOOLEAN) LUI_RaiseEmptyError(L);
  if (recording) LUI_FreeElementDrawRecords(L, e);

  // y is the bottom of the first line, so the box reaches from y - H down to y. It is built only
  // to measure what the current transform does to the element's size and angle.
  const float H = e->screenBottom - e->screenTop;
  const float W = e->screenRight - e->screenLeft;
  const float aspect = PixelAspect();
  float box[16];
  LUI_BuildQuad(x, y - H, x + W, y, depth, box);
  // This is the left edge from top to bottom. For upright text it runs straight down with a yaw of
  // 90, hence the subtraction that makes the rotation 0.
  const float edge[3] = {(box[12] - box[0]) * aspect, box[13] - box[1], 0.0f};
  const float rotation = Math_VectorToYaw(edge) - 90.0f;
  // s is drawn pixels per font pixel: an edge 36 long with a 24-pixel font gives 1.5. Taking the
  // edge's length keeps the scale right when the text is turned.
  float s = std::sqrt(edge[0] * edge[0] + edge[1] * edge[1]) / static_cast<float>(pixelHeight);
  const float available = (box[4] - box[0]) * aspect;
  // Leads from drawn widths back to the units of x and width, for aligning lines: W 400 drawn 600
  // wide gives 0.667. A box with no width uses 1 instead of dividing by zero.
  const float inverseScale = available != 0.0f ? W / available : 1.0f;
  float verticalOffset = 0.0f;
  if (shrinkToFit) {
    int size = static_cast<int>(std::floor(static_cast<float>(pixelHeight) * s + 0.5f));
    int measured = R_TextWidthAtHeight(text, -1, font, size);
    if (static_cast<float>(measured) > available && measured > 0) {
      const float before = static_cast<float>(pixelHeight) * s;
      // The first guess scales by the overshoot: a 20-pixel font at s 1 measuring 250 against 200
      // available goes to s 0.8 and size 16.
      s *= available / static_cast<float>(measured);
      size = static_cast<int>(std::floor(static_cast<float>(pixelHeight) * s + 0.5f));
      measured = R_TextWidthAtHeight(text, -1, font, size);
      // Width is measured at whole sizes, so the rounded guess can still be too wide; the size
      // then falls by one pixel per turn until the text fits or reaches 1, where it stays even if
      // too wide.
      while (static_cast<float>(measured) > available && size > 1) {
        s = static_cast<float>(size - 1) / static_cast<float>(pixelHeight);
        size = static_cast<int>(std::floor(static_cast<float>(pixelHeight) * s + 0.5f));
        measured = R_TextWidthAtHeight(text, -1, font, size);
        if (size <= 1) break;
      }
      // Half the height lost, 2 for a drop from 20 to 16, lifts the text so that it stays centred
      // in its old line.
      verticalOffset = (before - static_cast<float>(pixelHeight) * s) * 0.5f;
    }
  }
  const bool rich = (textStyle & LUI_TEXT_STYLE_RICH) != 0;
  char plain[LUI_HTML_PLAIN_SIZE];
  LUIHtmlRun runs[LUI_HTML_MAX_RUNS];
  TextFontEntry fonts[LUI_HTML_MAX_RUNS];
  int runCount = 0;
  if (rich) {
    const LUIHtmlRun base = {{bytes[0], bytes[1], bytes[2], bytes[3]}, font, 0, 0, 0.0f};
    LUI_ParseHtml(text, &base, plain, sizeof(plain), runs, LUI_HTML_MAX_RUNS, &runCount);
    for (int i = 0; i < runCount; ++i) fonts[i] = {&runs[i], runs[i].font};
    // From here on text is the plain buffer. The line records point into it, so it has to live
    // until the loop below ends, as do the runs the lines refer to.
    text = plain;
  }
  const float richScale = height / static_cast<float>(pixelHeight);
  const LUITextPlacement placement = Placement(L);
  TextLine lines[LUI_MAX_LAYOUT_LINES];
  // A positive width only switches wrapping on; the limit is the element's drawn width. Zero or a
  // negative width is passed on as it is.
  const int count = R_WrapTextLines(text, 0, rich ? fonts : nullptr, runCount, width > 0.0f ? available : width, font,
                                    pixelHeight, s, LUI_MAX_LAYOUT_LINES, !Loc_IsRightToLeft(), lines);
  const bool perspective = (e->props.flags & LUI_FLAG_PERSPECTIVE) && e->props.perspective != 0.0f;
  float start = y - H - verticalOffset;
  LUIDrawRecord* previous = nullptr;
  char line[LUI_LINE_BUFFER_SIZE];
  for (int i = 0; i < count && i < LUI_MAX_LAYOUT_LINES && lines[i].first && lines[i].last; ++i) {
    float lineX = x;
    if (alignment == 2) lineX = x + width * 0.5f - inverseScale * lines[i].width * 0.5f;
    if (alignment == 3) lineX = x + width - inverseScale * lines[i].width;
    LUI_CopyLineText(lines[i].first, lines[i].last, line);
    const float lineHeight = rich ? LUI_GetHtmlLineHeight(line, static_cast<float>(pixelHeight), runs, runCount) * richScale : H;
    const float bottom = start + lineHeight;
    float quad[16];
    // The quad is one unit wide whatever the line's width. dx and dy below read the lean of its
    // left edge and the slope of its top edge, both zero when nothing turns it.
    LUI_BuildQuad(lineX, bottom - lineHeight, lineX + 1.0f, bottom, depth, quad);
    start = bottom + lineHeight * lineSpacing;
    const float dx = (quad[0] - quad[12]) * 0.5f * s;
    const float dy = (quad[5] - quad[1]) * 0.5f * placement.yFactor * s;
    const float skewY = std::tan(e->props.skewAngleY * LUI_DEG_TO_RAD) * height;
    const float skewX = e->props.skewAngleX != 0.0f
                            ? std::tan(e->props.skewAngleX * LUI_DEG_TO_RAD) * static_cast<float>(R_TextWidth(line, 0, font))
                            : 0.0f;
    bool anyW = false;
    for (int c = 0; c < 4; ++c) anyW |= quad[c * 4 + 3] != 1.0f;
    if (!recording) {
      if (rich) StripRunMarkers(line);
      quad[12] += dx;
      quad[13] += dy;
      float drawn[4];
      for (int c = 0; c < 4; ++c) drawn[c] = static_cast<float>(bytes[c]) * (1.0f / 255.0f);
      if (perspective) {
        float m[16];
        LUI_GetCurrentMatrix(m);
        LUI_DrawStyledText3D(m, e->textX, e->textY, depth, placement.xFactor, s, drawn, line, font, textStyle,
                             styleIndex);
      } else {
        LUI_DrawStyledText(styleIndex, line, font, depth, placement.xFactor, s, drawn, textStyle, quad, dx, dy,
                           rotation, skewY, skewX, e->usePulseFX != 0, PulseByte(e), e->pulseStartTime);
      }
      continue;
    }
    (void)anyW;
    if (rich) {
      // The element's skewY is not handed over, as rich pieces take theirs from their run's italic
      // flag. bottom - H keeps a taller rich line standing on its bottom edge.
      previous = RecordRichLine(e, L, quad, depth, line, runs, runCount, font, bytes, textStyle, rotation, s, skewX,
                                styleIndex, previous, lineX, bottom - H, followMotion);
      continue;
    }
    previous = LUI_AddTextDrawRecord(e, L, quad, depth, bytes, font, line, textStyle, rotation, s, skewY, skewX,
                                     styleIndex, previous, lineX, bottom - H, followMotion);
  }
  // A text that yielded no line leaves no chain to replay, and the next call then lays it out
  // again.
  if (recording && e->textLayout) LUI_ReplayDrawRecords(L, e->textLayout, PulseByte(e), e->pulseStartTime);
}

// Same scale and rotation as LUI_DrawText, but the text is one unwrapped line, sent anew on each
// call with no record. It is placed by the box's bottom-left corner, and the horizontal scale is
// divided by the pixel aspect that went into s.
void LUI_DrawTextWithCursor(LUIElement* e, float red, float green, float blue, float alpha, const char* text,
                            const FontHandle* font, float height, int caretPosition, char caretChar, lua_State* L) {
  if (!e || !text || !font) return;
  const int pixelHeight = R_GetFontPixelHeight(font);
  if (pixelHeight <= 0) return;
  const float H = e->screenBottom - e->screenTop;
  const float W = e->screenRight - e->screenLeft;
  const float aspect = PixelAspect();
  float box[16];
  LUI_BuildQuad(e->textX, e->textY - H, e->textX + W, e->textY, 0.0f, box);
  const float edge[3] = {(box[12] - box[0]) * aspect, box[13] - box[1], 0.0f};
  const float rotation = Math_VectorToYaw(edge) - 90.0f;
  const float s = std::sqrt(edge[0] * edge[0] + edge[1] * edge[1]) / static_cast<float>(pixelHeight);
  const float color[4] = {red, green, blue, alpha};
  R_AddCmdDrawTextWithCursor(text, LUI_TEXT_NO_LIMIT, font, static_cast<int>(height), box[12], box[13], s / aspect, s,
                             rotation, color, R_GetTextStyleForFlags(LUI_GetTextStyle(e, L)), caretPosition,
                             caretChar);
}

void LUI_DrawLine(float x0, float y0, float x1, float y1, uint8_t width, float depth, float red, float green,
                  float blue, float alpha) {
  float quad[16];
  LUI_BuildQuad(x0, y0, x1, y1, depth, quad);
  const float color[4] = {red, green, blue, alpha};
  GfxLine line;
  // The depth only moves the quad's z; a screen line is drawn at z 0.
  line.start.xyz[0] = quad[0];
  line.start.xyz[1] = quad[1];
  line.end.xyz[0] = quad[8];
  line.end.xyz[1] = quad[9];
  line.start.xyz[2] = line.end.xyz[2] = 0.0f;
  ColorToBytes(color, line.start.color);
  memcpy(line.end.color, line.start.color, sizeof(line.end.color));
  R_AddCmdDrawVerts2DDefault(1, width, &line);
}

// ---- globals ----

int LUI_LuaCall_DrawRectangle(lua_State* L) {
  LUIElement* e = LUI_ToElement(L, 1);
  float v[8];
  for (int i = 0; i < 8; ++i) v[i] = static_cast<float>(lua_tonumber(L, i + 2));
  // Leaving the material out gives the default one, while an explicit nil still counts as an
  // argument and passes a null material on.
  const Material* material = lua_gettop(L) < 10 ? LUI_GetDefaultMaterial()
                                                : static_cast<const Material*>(LUI_ToHandleArg(L, 10));
  const float depth = lua_isnoneornil(L, 11) ? -1.0f : static_cast<float>(lua_tonumber(L, 11));
  LUI_DrawImage(e, v[0], v[1], v[2], v[3], depth, 1.0f, 1.0f, v[4], v[5], v[6], v[7], material, nullptr, 0, false, L);
  return 0;
}

int LUI_LuaCall_DrawText(lua_State* L) {
  LUIElement* e = LUI_ToElement(L, 1);
  float v[6];
  for (int i = 0; i < 6; ++i) v[i] = static_cast<float>(lua_tonumber(L, i + 2));
  // Numbers are accepted and turned into strings by Lua; for other types the result is null and
  // LUI_DrawText draws nothing.
  const char* text = lua_tolstring(L, 8, nullptr);
  const auto* font = static_cast<const FontHandle*>(LUI_ToHandleArg(L, 9));
  const float height = static_cast<float>(lua_tonumber(L, 10));
  float width = -1.0f;
  int alignment = 1;
  float depth = -1.0f;
  // A nil width ends the reading: what follows keeps its default.
  if (!lua_isnoneornil(L, 11)) {
    width = static_cast<float>(lua_tonumber(L, 11));
    if (!lua_isnoneornil(L, 12)) alignment = static_cast<int>(lua_tonumber(L, 12));
    if (!lua_isnoneornil(L, 13)) depth = static_cast<float>(lua_tonumber(L, 13));
  }
  LUI_DrawText(e, v[0], v[1], depth, v[2], v[3], v[4], v[5], text, font, height, width, alignment, 0, false, 0.0f,
               false, L);
  return 0;
}

void LUI_RegisterDrawGlobals(lua_State* L) {
  LUI_RegisterGlobal(L, "DrawRectangle", LUI_LuaCall_DrawRectangle);
  LUI_RegisterGlobal(L, "DrawText", LUI_LuaCall_DrawText);
}
