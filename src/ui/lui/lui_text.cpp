/*
 * Measures text for scripts and elements, and registers the fonts and materials they use. Plain
 * text is sized as a one-line box, which callers multiply by a line count; HTML text is parsed
 * into runs, wrapped, then measured line by line. Two line counters exist, one walking the text
 * here and one using the renderer's layout, and different callers use them. The scales depend on
 * the UI 3D window current at the time of the call. The Lua functions validate their arguments,
 * call the C++ helpers and push plain numbers or light userdata.
 */
#include "ui/lui/lui_text.h"

#include <cstring>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "client/cl_controller.h"
#include "client/cl_main.h"
#include "core/config/localize.h"
#include "render/backend/r_device.h"
#include "render/backend/r_ui3d.h"
#include "render/resources/r_font.h"
#include "render/resources/r_glyph.h"
#include "render/resources/r_material.h"
#include "render/resources/r_material_types.h"
#include "render/resources/r_text_layout.h"
#include "render/resources/r_utf8.h"
#include "ui/lui/lui.h"
#include "ui/lui/lui_animation.h"
#include "ui/lui/lui_element.h"
#include "ui/lui/lui_event.h"
#include "ui/lui/lui_html.h"
#include "ui/lui/lui_vm.h"

namespace {

constexpr float LUI_FONT_UNITS_PER_PIXEL = 0.6666667f;
constexpr float LUI_KIND1_PLACEMENT = 0.7111111f;
// Multiplied by LUI_KIND1_PLACEMENT this comes to about 1, so in a window of kind 1 the two cancel
// out wherever both are applied.
constexpr float LUI_KIND1_WIDTH_FACTOR = 1.40625f;
constexpr int LUI_CONNECTED_ACTIVE = 10;
constexpr int LUI_VIEW_MODEL_A = 2046;
constexpr int LUI_VIEW_MODEL_B = 2047;

bool IsBreakAfter(int c) { return R_IsSpaceChar(c) || R_IsCjkIdeograph(c) || R_IsKanjiOrKana(c) || R_IsCjkPunctuation(c); }

// Colour codes and the two control bytes take no room.
bool SkipsRoom(const char* p) {
  // The second character may be a digit, ':' or ';', which follow '9' in ASCII. At the end of a
  // text p[1] is the terminator, which fails the test.
  if (p[0] == '^' && p[1] >= '0' && p[1] <= ';') return true;
  return p[0] == 30 || p[0] == 31;
}

float PieceWidth(const char* first, const char* end, const FontHandle* font, float scale) {
  // R_TextWidth takes a number of characters, not an end pointer, so the characters of the piece
  // are counted first; bytes would overcount multibyte text.
  const int chars = [&] {
    int n = 0;
    for (const char* p = first; p < end;) {
      Loc_ReadChar(&p);
      ++n;
    }
    return n;
  }();
  // An empty piece must not reach R_TextWidth, because LUI_GetHtmlDimensions passes a count of 0
  // there to measure a whole piece.
  return chars > 0 ? static_cast<float>(R_TextWidth(first, chars, font)) * scale : 0.0f;
}

const FontHandle* FontArg(lua_State* L, int index) { return static_cast<const FontHandle*>(LUI_ToHandleArg(L, index)); }

float NumberArg(lua_State* L, int index, float fallback) {
  return lua_isnoneornil(L, index) ? fallback : static_cast<float>(lua_tonumber(L, index));
}

// Scripts receive the four numbers in this order; callers must return 4 to match.
void PushBox(lua_State* L, float left, float top, float right, float bottom) {
  lua_pushnumber(L, left);
  lua_pushnumber(L, top);
  lua_pushnumber(L, right);
  lua_pushnumber(L, bottom);
}

}  // namespace

// Works on code points, not bytes. A mapping never changes the number of UTF-8 bytes: 0xE9 becomes
// 0xC9, two bytes each. Anything outside the listed ranges comes back unchanged.
int LUI_ToUpperChar(int c) {
  // 0xF7 is the division sign, which sits among the Latin-1 small letters but has no capital.
  if ((c >= 'a' && c <= 'z') || (c >= 0x430 && c <= 0x44F) || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) return c - 32;
  if (c >= 0x103 && c <= 0x137) return (c & 1) && c != 0x131 ? c - 1 : c;
  // In this stretch the parity flips and the small letters are even: 0x13A becomes 0x139.
  if (c >= 0x13A && c <= 0x148) return (c & 1) == 0 ? c - 1 : c;
  if (c >= 0x14B && c <= 0x177) return (c & 1) ? c - 1 : c;
  if (c == 0x17A || c == 0x17C || c == 0x192) return c - 1;
  return c;
}

// Returns the number of bytes written, or 0 if the code point is out of range or does not fit
// whole. No terminator is written.
int LUI_EncodeUtf8Char(int c, char* buffer, int room) {
  if (c < 0 || c >= 0x200000) return 0;
  const int n = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
  if (room < n) return 0;
  if (n == 1) {
    buffer[0] = static_cast<char>(c & 127);
    return 1;
  }
  static const uint8_t kLead[5] = {0, 0, 0xC0, 0xE0, 0xF0};
  // Fills from the last byte back, six bits at a time; what remains belongs in the lead byte. For
  // 0x20AC the bytes come out as AC, then 82, then E2.
  for (int i = n - 1; i > 0; --i) {
    buffer[i] = static_cast<char>(0x80 | (c & 0x3F));
    c >>= 6;
  }
  buffer[0] = static_cast<char>(kLead[n] | c);
  return n;
}

// Returns the length in bytes without the terminator. outSize must be at least 1, because the
// terminator is written even when nothing fits.
int LUI_UpperCaseText(const char* text, char* out, int outSize) {
  int used = 0;
  for (const char* p = text; *p;) {
    int length = 1;
    const int c = R_DecodeUtf8Char(p, &length);
    // The 1 held back is for the terminator. With outSize 3, a two-byte letter fits and a
    // following "a" finds no room, so the text ends after a whole character.
    const int n = LUI_EncodeUtf8Char(LUI_ToUpperChar(c), out + used, outSize - 1 - used);
    if (n == 0) break;
    used += n;
    // A reported length of 0 still advances by one byte, otherwise the loop would not end.
    p += length > 0 ? length : 1;
  }
  out[used] = 0;
  return used;
}

int LUI_GetTextStyle(LUIElement* element, lua_State* L) {
  LUI_PushElement(element, L);
  lua_getfield(L, -1, "m_textStyle");
  const int type = lua_type(L, -1);
  if (type != LUA_TNIL && type != LUA_TNUMBER) LUI_RaiseEmptyError(L);
  const int style = type == LUA_TNUMBER ? static_cast<int>(lua_tonumber(L, -1)) : 0;
  // Takes off both the style and the element pushed above, leaving the stack as it was.
  lua_pop(L, 2);
  return style;
}

float LUI_GetPlacementFactor() {
  const int window = R_GetCurrentUI3DWindow();
  if (window < 0 || window >= R_UI3D_WINDOW_COUNT) return 1.0f;
  const uint32_t kind = R_GetUI3DWindowMode(window);
  if (kind == 1) return LUI_KIND1_PLACEMENT;
  if (kind == 2) {
    const GfxUI3DWindow* w = R_GetUI3DWindow(window);
    // The ratio is cut to a whole number: 1000 by 300 gives 3 and a factor of 1.333. A window
    // taller than wide gives 0, which falls back to 1.
    const int ratio = w && w->height ? w->width / w->height : 0;
    return ratio ? 4.0f / static_cast<float>(ratio) : 1.0f;
  }
  return 1.0f;
}

void LUI_GetTextDimensions(const char* text, const FontHandle* font, float height, float* left, float* top,
                           float* right, float* bottom, float wrapWidth) {
  // The box runs from top = height down to bottom = 0, so top - bottom is the height of one line,
  // even for a null text.
  if (!text) {
    *left = 0.0f;
    *top = height;
    *right = 0.0f;
    *bottom = 0.0f;
    return;
  }
  // Without a font none of the four outputs is written, so a caller that may pass null must set
  // them beforehand.
  if (!font) return;
  const int size = static_cast<int>(height);
  // The text is measured at a whole-number height and stretched to the real one: 18.5 is measured
  // at 18 and multiplied by about 1.028. Heights below 1 give a scale, and so a width, of 0.
  const float scale = size != 0 ? height / static_cast<float>(size) : 0.0f;
  *left = 0.0f;
  *top = height;
  *bottom = 0.0f;
  // When wrapping, the box is as wide as the wrap width and the text is not measured; the line
  // count is left to the caller.
  if (wrapWidth >= 0.0f) {
    *right = wrapWidth;
  } else {
    *right = static_cast<float>(R_TextWidthAtHeight(text, -1, font, size)) * scale;
  }
}

// Adds pieces to a line greedily, where a piece runs up to a break character. A null text has 0
// lines, and a negative wrap width means no wrapping and gives 1.
int LUI_CountWrappedLines(const char* text, const FontHandle* font, float height, float wrapWidth, lua_State*) {
  if (!text) return 0;
  if (wrapWidth < 0.0f) return 1;
  const int pixelHeight = font ? font->pixelHeight : 0;
  float scale = pixelHeight > 0 ? height / static_cast<float>(pixelHeight) * LUI_GetPlacementFactor() : 0.0f;
  const int window = R_GetCurrentUI3DWindow();
  if (window >= 0 && window < R_UI3D_WINDOW_COUNT && R_GetUI3DWindowMode(window) == 1) scale *= LUI_KIND1_WIDTH_FACTOR;
  int lines = 1;
  float room = wrapWidth;
  const char* pieceStart = text;
  const char* p = text;
  while (*p) {
    if (SkipsRoom(p)) {
      // Steps over the code without touching pieceStart, so it stays inside the current piece.
      p += p[0] == '^' ? 2 : 1;
      continue;
    }
    const char* at = p;
    const int c = Loc_ReadChar(&p);
    if (c == '\n') {
      ++lines;
      room = wrapWidth;
      pieceStart = p;
      continue;
    }
    if (!IsBreakAfter(c)) continue;
    // A closing mark after an ideograph stays with it on the line.
    if (!R_IsSpaceChar(c)) {
      const char* peek = p;
      if (*peek && R_IsCjkPunctuation(Loc_ReadChar(&peek))) continue;
    }
    float width = PieceWidth(pieceStart, p, font, scale);
    // room < wrapWidth means that something is already on the line. Without it, a piece wider than
    // a whole line would start a new line even on an empty one.
    if (room < wrapWidth && width > room) {
      ++lines;
      room = wrapWidth;
      // The piece's first character was the break of the line before: it takes no room here.
      const char* second = pieceStart;
      Loc_ReadChar(&second);
      // Example: wrap width 100, room 30, piece 40, of which its first character takes 5. A new
      // line starts, the piece counts as 35 and the room left is 65.
      width = PieceWidth(second, p, font, scale);
    }
    room -= width;
    pieceStart = at;  // the next piece begins with this break
  }
  // Text after the last break has not been measured yet; it can still push the count up by one.
  if (pieceStart < p) {
    const float width = PieceWidth(pieceStart, p, font, scale);
    if (room < wrapWidth && width > room) ++lines;
  }
  return lines;
}

int LUI_CountLayoutLines(const char* text, const FontHandle* font, float height, float wrapWidth, lua_State*) {
  // Also keeps the division below from a zero pixel height.
  if (!text || !font || font->pixelHeight <= 0) return 0;
  const float scale = height / static_cast<float>(font->pixelHeight) * LUI_GetPlacementFactor();
  TextLine lines[LUI_MAX_LAYOUT_LINES];
  R_WrapTextLines(text, 0, nullptr, 0, wrapWidth, font, font->pixelHeight, scale, LUI_MAX_LAYOUT_LINES,
                  !Loc_IsRightToLeft(), lines);
  int count = 0;
  while (count < LUI_MAX_LAYOUT_LINES && lines[count].first && lines[count].last) ++count;
  return count;
}

// last is the final character itself, not one past it. out must hold LUI_TEXT_BUFFER_SIZE bytes;
// longer lines are cut to leave room for the terminator.
void LUI_CopyLineText(const char* first, const char* last, char* out) {
  int used = 0;
  for (const char* p = first; p <= last && *p && used < LUI_TEXT_BUFFER_SIZE - 1; ++p) {
    if (*p == 30 || *p == 31) continue;
    out[used++] = *p;
  }
  out[used] = 0;
}

void LUI_GetHtmlDimensions(const char* text, const FontHandle* font, float height, float wrapWidth, float* left,
                           float* top, float* right, float* bottom, lua_State*) {
  *left = *top = *right = *bottom = 0.0f;
  if (!text || !font || font->pixelHeight <= 0) return;
  const float pixelHeight = static_cast<float>(font->pixelHeight);
  const float scale = height / pixelHeight * LUI_GetPlacementFactor();
  // The starting run handed to the parser: white, in the caller's font.
  LUIHtmlRun base = {{255, 255, 255, 255}, font, 0, 0, 0.0f};
  char plain[LUI_HTML_PLAIN_SIZE];
  LUIHtmlRun runs[LUI_HTML_MAX_RUNS];
  int runCount = 0;
  LUI_ParseHtml(text, &base, plain, sizeof(plain), runs, LUI_HTML_MAX_RUNS, &runCount);
  TextFontEntry fonts[LUI_HTML_MAX_RUNS];
  // Each entry pairs a run's address with its font, so runs must stay in place while the wrapping
  // uses this table.
  for (int i = 0; i < runCount; ++i) fonts[i] = {&runs[i], runs[i].font};
  TextLine lines[LUI_MAX_LAYOUT_LINES];
  // The wrap width is converted to unscaled font units: height 30 on a 20-pixel font with factor 1
  // gives scale 1.5, so 300 becomes 200. A zero scale skips the division, and a negative width
  // stays negative.
  R_WrapTextLines(plain, 0, fonts, runCount, scale != 0.0f ? wrapWidth / scale : wrapWidth, font, font->pixelHeight,
                  height / pixelHeight, LUI_MAX_LAYOUT_LINES, !Loc_IsRightToLeft(), lines);
  float total = 0.0f, widest = 0.0f;
  // Declared outside the loops, so a piece without a run or font of its own continues in the last
  // font used, even across lines.
  const FontHandle* pieceFont = font;
  char line[LUI_TEXT_BUFFER_SIZE];
  char piece[LUI_HTML_PIECE_SIZE];
  for (int i = 0; i < LUI_MAX_LAYOUT_LINES && lines[i].first && lines[i].last; ++i) {
    LUI_CopyLineText(lines[i].first, lines[i].last, line);
    total += LUI_GetHtmlLineHeight(line, pixelHeight, runs, runCount) * scale;
    float width = 0.0f;
    for (const char* p = line; *p;) {
      int run = -1;
      p = LUI_NextHtmlPiece(p, piece, sizeof(piece), &run);
      if (run >= 0 && run < runCount && runs[run].font) pieceFont = runs[run].font;
      width += static_cast<float>(R_TextWidth(piece, 0, pieceFont)) * scale;
    }
    if (width > widest) widest = width;
  }
  *top = total;
  *right = wrapWidth >= 0.0f ? wrapWidth : widest;
}

void LUI_GetElementTextDimensions(LUIElement* e, lua_State* L, float* width, float* height) {
  *width = *height = 0.0f;
  if (e->textRef == LUI_NOREF) return;
  lua_rawgeti(L, LUA_REGISTRYINDEX, e->textRef);
  const char* text = lua_tostring(L, -1);
  // Text without a horizontal alignment is treated as unwrapped; otherwise it wraps at the
  // element's own width.
  const float wrap = e->props.horizontalAlignment != 0 ? e->props.rectRight - e->props.rectLeft : -1.0f;
  const float h = e->props.rectBottom - e->props.rectTop;
  // The zeros matter: with no font the call below leaves them untouched and the width and height
  // come out as 0.
  float left = 0, top = 0, right = 0, bottom = 0;
  LUI_GetTextDimensions(text, e->props.font, h, &left, &top, &right, &bottom, wrap);
  const int lines = LUI_CountWrappedLines(text, e->props.font, h, wrap, L);
  // Popped only after both uses of text, as the pointer holds only while the value is on the
  // stack.
  lua_pop(L, 1);
  const float lineFactor = 1.0f + ((e->props.flags & LUI_FLAG_LINE_SPACING) ? e->props.lineSpacingRatio : 0.0f);
  *width = right - left;
  *height = static_cast<float>(lines) * lineFactor * (top - bottom);
}

float LUI_GetFontPixelHeight(const FontHandle* font) {
  return font ? LUI_FONT_UNITS_PER_PIXEL * static_cast<float>(font->pixelHeight) : 0.0f;
}

void LUI_RegisterFont(const char* name, int pixelHeight, lua_State* L) {
  const FontHandle* font = R_RegisterFont(name, pixelHeight);
  if (!font) LUI_DebugPrintf("Error registering font %s\n", name);
  // A failed font is pushed as a null light userdata, which is not nil to Lua. The measuring
  // functions therefore test for a null font besides their nil check.
  lua_pushlightuserdata(L, const_cast<FontHandle*>(font));
}

void LUI_RegisterMaterial(const char* name, lua_State* L) {
  const Material* material = R_RegisterMaterial(name, 0);
  // name must not be null, as it is read here. The default material stands in only for a name with
  // no characters; any other failed name pushes a null pointer.
  if (!material && !*name) material = R_GetDefaultMaterial();
  if (!material) LUI_DebugPrintf("Error registering material %s\n", name);
  lua_pushlightuserdata(L, const_cast<Material*>(material));
}

// Gives null for anything that is not userdata, so callers need a single test for a wrong type and
// a failed registration.
const void* LUI_ToHandleArg(lua_State* L, int index) {
  const int type = lua_type(L, index);
  if (type == LUA_TLIGHTUSERDATA || type == LUA_TUSERDATA) return lua_touserdata(L, index);
  return nullptr;
}

// ---- globals ----

int LUI_LuaCall_GetTextDimensions(lua_State* L) {
  const char* text = lua_tostring(L, 1);
  // Only an explicit nil raises the error. An argument left out has type none, passes this test
  // and ends at the null check below with no results.
  if (lua_isnil(L, 2)) luaL_error(L, "GetTextDimensions called with a nil font!");
  const FontHandle* font = FontArg(L, 2);
  if (!font) return 0;
  const float height = static_cast<float>(lua_tonumber(L, 3));
  const float wrap = NumberArg(L, 4, -1.0f);
  float left, top, right, bottom;
  LUI_GetTextDimensions(text, font, height, &left, &top, &right, &bottom, wrap);
  // The box above is one line high: at height 20, three wrapped lines make top 60. Without
  // wrapping it stays at one line.
  if (wrap >= 0.0f) top *= static_cast<float>(LUI_CountWrappedLines(text, font, height, wrap, L));
  PushBox(L, left, top, right, bottom);
  return 4;
}

int LUI_LuaCall_GetTextDimensions2(lua_State* L) {
  const char* text = lua_tostring(L, 1);
  if (lua_isnil(L, 2)) luaL_error(L, "GetTextDimensions2 called with a nil font!");
  const FontHandle* font = FontArg(L, 2);
  const LUIElement* root = LUI_GetCurrentRoot(L);
  if (!font || !root) return 0;
  const float height = static_cast<float>(lua_tonumber(L, 3));
  const float wrap = NumberArg(L, 4, -1.0f);
  const bool fit = lua_toboolean(L, 5) != 0;
  float s = LUI_GetRootUnitScale(root);
  if (wrap > 0.0f && fit) {
    const GfxVidConfig* vid = R_GetVidConfig();
    const float aspect = vid && vid->displayHeight ? static_cast<float>(vid->displayWidth) / vid->displayHeight : 1.7777778f;
    // Only screens narrower than 16:9 shrink the scale: 4:3 gives 1.333 / 1.778 = 0.75, while
    // wider ones are held at 1 below.
    const float narrow = aspect / 1.7777778f;
    s *= narrow < 1.0f ? narrow : 1.0f;
  }
  // Tested before any measuring because the results are divided by s.
  if (s == 0.0f) return 0;
  float left, top, right, bottom;
  // Height and wrap width go in multiplied by the root's scale and the box is divided by it again,
  // so the script sees its own units while the text is measured at the scaled size.
  LUI_GetTextDimensions(text, font, height * s, &left, &top, &right, &bottom, wrap * s);
  if (wrap >= 0.0f) top *= static_cast<float>(LUI_CountLayoutLines(text, font, height * s, wrap * s, L));
  PushBox(L, left / s, top / s, right / s, bottom / s);
  return 4;
}

int LUI_LuaCall_GetHtmlDimensions(lua_State* L) {
  const char* text = lua_tostring(L, 1);
  if (lua_isnil(L, 2)) luaL_error(L, "GetHtmlDimensions called with a nil font!");
  const FontHandle* font = FontArg(L, 2);
  if (!font) return 0;
  float left, top, right, bottom;
  LUI_GetHtmlDimensions(text, font, static_cast<float>(lua_tonumber(L, 3)), NumberArg(L, 4, -1.0f), &left, &top,
                        &right, &bottom, L);
  PushBox(L, left, top, right, bottom);
  return 4;
}

int LUI_LuaCall_GetFontPixelHeight(lua_State* L) {
  const FontHandle* font = FontArg(L, 1);
  if (!font) return 0;
  lua_pushnumber(L, LUI_GetFontPixelHeight(font));
  return 1;
}

int LUI_LuaCall_GetMaterialDimensions(lua_State* L) {
  const auto* material = static_cast<const Material*>(LUI_ToHandleArg(L, 1));
  if (!material) {
    LUI_Print("Error getting material dimensions, invalid material specified.\n");
    return 0;
  }
  int width = 0, height = 0;
  if (!R_GetMaterialDimensions(material, &width, &height)) {
    LUI_Print("Error getting material dimensions.\n");
    return 0;
  }
  lua_pushnumber(L, width);
  lua_pushnumber(L, height);
  return 2;
}

int LUI_LuaCall_RegisterFont(lua_State* L) {
  const char* name = lua_tostring(L, 1);
  LUI_RegisterFont(name ? name : "", static_cast<int>(lua_tonumber(L, 2)), L);
  return 1;
}

int LUI_LuaCall_RegisterMaterial(lua_State* L) {
  // lua_isstring also accepts numbers, and after it lua_tostring cannot return null, which
  // LUI_RegisterMaterial depends on.
  if (!lua_isstring(L, 1)) {
    LUI_DebugPrintf("Error registering material, no material name specified\n");
    return 0;
  }
  LUI_RegisterMaterial(lua_tostring(L, 1), L);
  return 1;
}

int LUI_LuaCall_SaveBlur(lua_State* L) {
  if (LUIRootData* data = LUI_GetRootData(LUI_ROOT_FULL_NAME, L)) data->saveBlur = true;
  return 0;
}

// The HUD of the current client follows one of the two view models (a bone of it with a name),
// or nothing.
int LUI_LuaCall_SetHudMotionEntity(lua_State* L) {
  const int args = lua_gettop(L);
  // Types are compared strictly, so a numeric string is refused as the first argument. Calling
  // with no arguments is valid and clears the motion entity.
  if (args > 2 || (args >= 1 && lua_type(L, 1) != LUA_TNUMBER) ||
      (args == 2 && lua_type(L, 2) != LUA_TNUMBER && lua_type(L, 2) != LUA_TSTRING)) {
    return LUI_RaiseEmptyError(L);
  }
  const char* rootName = LUI_ROOT_FULL_NAME;
  const int client = LUI_GetCurrentClient();
  if (!LUI_IsFrontend()) {
    if (client < 0) return 0;
    // In game each client has a root of its own, found through its controller; in the frontend the
    // full root is used.
    rootName = LUI_GetRootNameForClient(CL_GetLocalClientControllerIndex(client));
  }
  LUIRootData* data = LUI_GetRootData(rootName, L);
  if (!data) return 0;
  uint16_t entity = LUI_MOTION_ENTITY_NONE;
  uint8_t tag = LUI_MOTION_TAG_NONE;
  // When any of these conditions fails, the call still succeeds and stores "none" below, so the
  // number is checked only while the client is active in a game.
  if (args >= 1 && client >= 0 && CL_GetConnectionState(client) == LUI_CONNECTED_ACTIVE && !CL_IsNotInGame()) {
    const int number = static_cast<int>(lua_tonumber(L, 1));
    if (number != LUI_VIEW_MODEL_A && number != LUI_VIEW_MODEL_B) return LUI_RaiseEmptyError(L);
    // The client game keeps no local view models to name a bone of.
    if (args == 2) return LUI_RaiseEmptyError(L);
    entity = static_cast<uint16_t>(number);
  }
  data->motionEntity = entity;
  data->motionTag = tag;
  return 0;
}

void LUI_RegisterTextGlobals(lua_State* L) {
  // The texts are the global names that scripts call, so changing one breaks the scripts that use
  // it.
  LUI_RegisterGlobal(L, "GetTextDimensions", LUI_LuaCall_GetTextDimensions);
  LUI_RegisterGlobal(L, "GetTextDimensions2", LUI_LuaCall_GetTextDimensions2);
  LUI_RegisterGlobal(L, "GetHtmlDimensions", LUI_LuaCall_GetHtmlDimensions);
  LUI_RegisterGlobal(L, "GetFontPixelHeight", LUI_LuaCall_GetFontPixelHeight);
  LUI_RegisterGlobal(L, "GetMaterialDimensions", LUI_LuaCall_GetMaterialDimensions);
  LUI_RegisterGlobal(L, "RegisterFont", LUI_LuaCall_RegisterFont);
  LUI_RegisterGlobal(L, "RegisterMaterial", LUI_LuaCall_RegisterMaterial);
  LUI_RegisterGlobal(L, "SaveBlur", LUI_LuaCall_SaveBlur);
  LUI_RegisterGlobal(L, "SetHudMotionEntity", LUI_LuaCall_SetHudMotionEntity);
}

// Looks only at the first texture. 0 means that no ratio is known, so callers must test for it
// before dividing.
float LUI_GetMaterialAspectRatio(const Material* material) {
  if (!material || !material->textureCount || !material->textureTable) return 0.0f;
  const MaterialTextureDef& first = material->textureTable[0];
  // A grid has no image of its own.
  if (first.kind == MATERIAL_TEXTURE_KIND_GRID || !first.image || !first.image->height) return 0.0f;
  // Both sides are converted first so that the fraction survives: 512 by 256 gives 2.0 and 256 by
  // 512 gives 0.5.
  return static_cast<float>(first.image->width) / static_cast<float>(first.image->height);
}
