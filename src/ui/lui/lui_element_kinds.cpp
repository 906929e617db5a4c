/*
 * Turns a UI element into one of the script-visible kinds: a row of the table checks its
 * arguments, then stores a drawing function, an update function or kind data on the element. Those
 * stored functions run later, the updates settling flags and edges, the drawings reading the
 * screen rectangle, color and material. Sizes, fractions and tile bits of a kind share the four
 * bytes of props.spacing, so setting up another kind can overwrite them. Quads that must not enter
 * the element's single record chain are drawn with the blur-pass flag raised. A kind's setup has
 * to come before the tile switches, which refuse an element with a different drawing function.
 */
#include "ui/lui/lui_element_kinds.h"

#include <algorithm>
#include <cmath>
#include <cstring>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "cgame/cg_main.h"
#include "cgame/hud/cg_hud_elem.h"
#include "client/cl_controller.h"
#include "client/cl_main.h"
#include "core/platform/sys_time.h"
#include "render/backend/r_device.h"
#include "render/resources/r_material.h"
#include "ui/lui/lui_animation.h"
#include "ui/lui/lui_element.h"
#include "ui/lui/lui_event.h"
#include "ui/lui/lui_hud_kinds.h"
#include "ui/lui/lui_library.h"
#include "ui/lui/lui_list.h"
#include "ui/lui/lui_text_draw.h"
#include "ui/lui/lui_update.h"
#include "ui/lui/lui_vm.h"
#include "ui/lui/lui_watch_kinds.h"
#include "ui/menus/ui_main.h"

namespace {

// HudLayersDrawn compares the first client's connection state with this, so the number has to
// agree with the client's own numbering of its states.
constexpr int LUI_CONNECTION_STATE_ACTIVE = 10;
constexpr float LUI_HALF_ROOT_HEIGHT = 360.0f;
constexpr float LUI_HALF_ROOT_WIDTH_16_9 = 640.0f;

uint8_t KindByte(const LUIElement* e, int index) { return LUI_KindByte(e, index); }

// The same four bytes serve as one float, as a 16-bit half or as single bytes, depending on the
// kind. memcpy reinterprets the bits without breaking the aliasing rules; a cast to float would
// convert the integer value instead.
float KindFloat(const LUIElement* e) {
  float f;
  memcpy(&f, &e->props.spacing, sizeof(f));
  return f;
}

// Replaces all four kind bytes at once, so byte settings made earlier are gone afterwards.
void SetKindFloat(LUIElement* e, float f) { memcpy(&e->props.spacing, &f, sizeof(f)); }

void SetKindByte(LUIElement* e, int index, uint32_t value) { LUI_SetKindByte(e, index, value); }

// The low 16 bits, where SetupTiles keeps the tile size; bytes 2 and 3 lie above them and are not
// touched by reading it.
uint16_t KindFirstHalf(const LUIElement* e) { return static_cast<uint16_t>(e->props.spacing); }

// A number argument into the low byte of its truncated value, scaled first.
uint32_t ByteArg(lua_State* L, int index, float scale) {
  // Truncation comes before the mask, and values outside a byte wrap instead of clamping: 0.5 with
  // scale 255 gives 127.5 and is stored as 127, while 300 with scale 1 is stored as 44.
  return static_cast<uint32_t>(LUI_TruncToInt(LUI_ToFloatArg(L, index) * scale)) & 0xffu;
}

// A row's element: without a live one the row raises, before anything changes.
LUIElement* ElementArg(lua_State* L) {
  LUIElement* e = LUI_ToElement(L, 1);
  if (!e) LUI_RaiseEmptyError(L);
  return e;
}

// The same after the type test of the rows that make it.
LUIElement* CheckedElementArg(lua_State* L) {
  // The type test runs first, so LUI_ToElement sees only a userdata here; the rows that use plain
  // ElementArg leave that decision to LUI_ToElement.
  if (!lua_isuserdata(L, 1)) LUI_RaiseEmptyError(L);
  return ElementArg(L);
}

// The whole screen rectangle as one quad with a repeat of 1 each way and no texture coordinates of
// its own. The kind argument is the only difference between the plain image (0) and the lit one
// (1).
void DrawElementImage(LUIElement* e, float alpha, uint8_t kind, lua_State* L) {
  LUI_DrawImage(e, e->screenLeft, e->screenTop, e->screenRight, e->screenBottom, e->props.depth, 1.0f, 1.0f,
                e->props.red, e->props.green, e->props.blue, alpha, e->props.material, nullptr, kind,
                e->props.useMotion != 0, L);
}

// The text lives in the Lua registry, so it is pushed, drawn while it is still on the stack, which
// keeps the pointer valid, and popped even when it is not a string. An element without text
// returns before the stack is touched.
void DrawElementText(LUIElement* e, float alpha, bool autoScale, lua_State* L) {
  if (e->textRef == LUI_NOREF) return;
  lua_rawgeti(L, LUA_REGISTRYINDEX, e->textRef);
  if (const char* text = lua_tolstring(L, -1, nullptr)) {
    // A real width is handed on only when something depends on it, that is for auto scaling or a
    // nonzero alignment; otherwise -1 stands for no width. A box from 100 to 400 gives 300 when
    // aligned and -1 when alignment is 0.
    const float width = autoScale || e->props.horizontalAlignment != 0 ? e->screenRight - e->screenLeft : -1.0f;
    LUI_DrawText(e, e->textX, e->textY, e->props.depth, e->props.red, e->props.green, e->props.blue, alpha, text,
                 e->props.font, e->screenBottom - e->screenTop, width, e->props.horizontalAlignment, e->props.glow,
                 e->props.useMotion != 0, e->props.lineSpacingRatio, autoScale, L);
  }
  lua_pop(L, 1);
}

// The HUD's layers are drawn only while the first local client plays.
bool HudLayersDrawn() { return !CL_IsNotInGame() && CL_GetConnectionState(0) == LUI_CONNECTION_STATE_ACTIVE; }

// The callers follow this with edges placed symmetrically around 0, such as -640 and 640, which
// only fit an element that is anchored to no side.
void ClearAnchors(LUIElement* e) {
  e->props.leftAnchor = e->props.topAnchor = e->props.rightAnchor = e->props.bottomAnchor = 0;
}

// ---- rows ----

template <LUIDrawFunc draw>
int SetDraw(lua_State* L) {
  // The function is a template argument because a Lua C function receives nothing but L: each kind
  // gets its own instance. The update function stays as it was, so a drawing and an update can be
  // combined on one element by calling two rows.
  ElementArg(L)->drawFunc = draw;
  return 0;
}

// Only the update function changes, the drawing stays. The update walk skips subtrees marked as
// settled, so without LUI_UnsettleElement a settled element might not reach its new function.
template <LUIUpdateFunc update>
int SetUpdate(lua_State* L) {
  LUIElement* e = ElementArg(L);
  e->updateFunc = update;
  LUI_UnsettleElement(e);
  return 0;
}

// The rows of one argument that test it.
template <LUIDrawFunc draw>
int SetDrawChecked(lua_State* L) {
  // The count and type tests come before the assignment, so a bad call raises with the element
  // unchanged.
  LUI_CheckArgCount(L, 1);
  CheckedElementArg(L)->drawFunc = draw;
  return 0;
}

int SetupUITimer(lua_State* L) {
  ElementArg(L)->props.flags |= LUI_FLAG_INVISIBLE_TO_LIST;
  return 0;
}

int SetupUIButton(lua_State* L) {
  ElementArg(L)->props.flags |= LUI_FLAG_LAYOUT_CACHED;
  return 0;
}

int SetupContentServerImage(lua_State* L) {
  // Needs the unsettling for the same reason as SetUpdate, although the function installed does
  // nothing: the stored pointer and the settled mark must not disagree.
  LUIElement* e = ElementArg(L);
  e->drawFunc = LUI_DrawImageKind;
  e->updateFunc = LUI_UpdateNothingKind;
  LUI_UnsettleElement(e);
  return 0;
}

// The dots are picked from the clock at drawing time, so the element's stored text is not what
// appears on screen.
int SetLoadingDots(lua_State* L) {
  LUI_CheckArgCount(L, 1);
  LUIElement* e = CheckedElementArg(L);
  e->drawFunc = LUI_DrawLoadingDotsKind;
  LUI_SetElementText(e, "", L);
  return 0;
}

// Adds nothing to the default update; it gives a kind a non-null updateFunc with the exact
// signature the pointer needs.
void DefaultUpdateOnly(int localClient, LUIElement* e, LUIElement* root, int gameDelta, int realDelta, bool inGame,
                       lua_State* L) {
  LUI_DefaultUpdate(localClient, e, root, gameDelta, realDelta, inGame, L);
}

// The rows of an element and one number, exactly.
LUIElement* ElementAndNumberArgs(lua_State* L) {
  // Everything that can raise runs before the element is returned, so a caller may start changing
  // it at once.
  LUI_CheckArgCount(L, 2);
  if (!lua_isuserdata(L, 1)) LUI_RaiseEmptyError(L);
  LUI_CheckNumberArg(L, 2);
  return ElementArg(L);
}

int SetupSquareTiles(lua_State* L) {
  LUIElement* e = ElementAndNumberArgs(L);
  e->updateFunc = DefaultUpdateOnly;
  LUI_UnsettleElement(e);
  e->drawFunc = LUI_DrawImageKind;
  // Fills all four bytes of the kind data, unlike SetupTiles, which stores its size as an integer
  // in the low half.
  SetKindFloat(e, LUI_ToFloatArg(L, 2));
  return 0;
}

// The sliced and tiled images: the standard update and their drawing, the kind data from the
// numbers given (none: it stays as it was, 0 on a new element for automatic borders).
// A sliced image's row: the element alone, or with all its numbers; the standard update.
LUIElement* SetupSlicedImage(lua_State* L, int fullCount, LUIDrawFunc draw) {
  // Either no numbers or all of them are accepted, for nine slices a stack of 1 or 5 values. The
  // callers look at lua_gettop again afterwards to tell the two forms apart, so this function has
  // to leave the stack as it found it.
  const int count = lua_gettop(L);
  if (count != 1 && count != fullCount) LUI_RaiseEmptyError(L);
  if (!lua_isuserdata(L, 1)) LUI_RaiseEmptyError(L);
  for (int i = 2; i <= count; ++i) LUI_CheckNumberArg(L, i);
  LUIElement* e = ElementArg(L);
  // A null updateFunc selects the standard update and removes one left by an earlier kind.
  e->updateFunc = nullptr;
  e->drawFunc = draw;
  return e;
}

// Bytes 0 and 1 are the border's width and height in root units, 2 and 3 the texture fractions
// they cover, in 255ths. The call (16, 16, 0.25, 0.25) stores 16, 16, 63, 63, and drawing reads 63
// / 255, about 0.247. A width whose low byte is 0 selects the automatic borders.
int Setup9SliceImage(lua_State* L) {
  LUIElement* e = SetupSlicedImage(L, 5, LUI_Draw9SliceKind);
  if (lua_gettop(L) == 5) {
    SetKindByte(e, 0, ByteArg(L, 2, 1.0f));
    SetKindByte(e, 1, ByteArg(L, 3, 1.0f));
    SetKindByte(e, 2, ByteArg(L, 4, 255.0f));
    SetKindByte(e, 3, ByteArg(L, 5, 255.0f));
  }
  return 0;
}

// Byte 0 is the size of the two ends in root units and byte 1 the texture fraction they cover.
// Byte 2 is not written here, so tile bits set earlier stay in place.
int Setup3SliceRatio(lua_State* L) {
  LUIElement* e = SetupSlicedImage(L, 3, LUI_Draw3SliceKind);
  if (lua_gettop(L) == 3) {
    SetKindByte(e, 0, ByteArg(L, 2, 1.0f));
    SetKindByte(e, 1, ByteArg(L, 3, 255.0f));
  }
  return 0;
}

int SetupTiles(lua_State* L) {
  LUIElement* e = ElementAndNumberArgs(L);
  e->updateFunc = nullptr;
  e->drawFunc = LUI_DrawTilesKind;
  // Only 16 bits are kept: 64 stays 64, and 65600 also ends up as 64.
  const uint32_t size = static_cast<uint32_t>(LUI_ToIntArg(L, 2)) & 0xffffu;
  // Packs size and switches in one write: the size in bits 0 to 15, the tile bits in byte 2 with
  // both directions turned on, byte 3 kept. To tile in one direction only, a script turns the
  // other off after this call.
  e->props.spacing = (e->props.spacing & 0xff000000u) |
                     ((KindByte(e, 2) | LUI_TILE_HORIZONTALLY | LUI_TILE_VERTICALLY) << 16) | size;
  LUI_InvalidateTextLayout(e);  // a recorded quad keeps its old repeats
  return 0;
}

// The tile switches share byte 2 with a sliced image's own data: only the one bit changes.
template <uint8_t bit>
int SetTileSwitch(lua_State* L) {
  LUI_CheckArgCount(L, 2);
  if (!lua_isuserdata(L, 1)) LUI_RaiseEmptyError(L);
  LUI_CheckBoolArg(L, 2);
  LUIElement* e = ElementArg(L);
  // Byte 2 means tile bits only to these three drawings, so the kind has to be set up first; any
  // other element raises before its data is changed.
  if (e->drawFunc != LUI_DrawTilesKind && e->drawFunc != LUI_Draw9SliceKind && e->drawFunc != LUI_Draw3SliceKind) {
    LUI_RaiseEmptyError(L);
  }
  const uint8_t byte2 = KindByte(e, 2);
  // When a nine-slice image has explicit borders, this byte is its horizontal texture fraction, so
  // a switch changes that fraction by one bit rather than turning on tiling.
  SetKindByte(e, 2, lua_toboolean(L, 2) ? (byte2 | bit) : (byte2 & ~bit));
  LUI_InvalidateTextLayout(e);
  return 0;
}

// Maps script names to C functions. The table is handed out as a bare pointer without a count, so
// the null row marks its end and new rows go before it. Kinds bound to LUI_DrawNothingKind still
// accept their setup call but draw nothing.
const LUILibraryRow kKindRows[] = {
    {"setupUITimer", SetupUITimer},
    {"setupUIButton", SetupUIButton},
    {"setupUIImage", SetDraw<LUI_DrawImageKind>},
    {"setupUILitImage", SetDraw<LUI_DrawLitImageKind>},
    {"setupUIText", SetDraw<LUI_DrawTextKind>},
    {"setupAutoScaleText", SetDraw<LUI_DrawAutoScaleTextKind>},
    {"setupUITightText", SetUpdate<LUI_UpdateTightTextKind>},
    {"setupLetterboxElement", SetUpdate<LUI_UpdateLetterboxKind>},
    {"setupFullWindowElement", SetUpdate<LUI_UpdateFullWindowKind>},
    {"setupUIBorder", SetDraw<LUI_DrawBorderKind>},
    {"setupUILine", SetDraw<LUI_DrawLineKind>},
    {"setupWorldBlur", SetUpdate<LUI_UpdateWorldBlurKind>},
    {"setupPopulationMap", SetDraw<LUI_DrawNothingKind>},
    {"setupScreenshotViewer", SetDraw<LUI_DrawNothingKind>},
    {"setupCharacterWindow", SetDraw<LUI_DrawNothingKind>},
    {"setupLeakyWatermark", SetDraw<LUI_DrawNothingKind>},
    {"setupContentServerImage", SetupContentServerImage},
    {"setupOwnerdraw", LUI_SetupOwnerdrawRow},
    {"setupCompass", LUI_SetupCompassRow},
    {"setupMinimap", LUI_SetupMinimapRow},
    {"setupMinimapIcons", LUI_SetupMinimapIconsRow},
    {"setupActionSlot", LUI_SetupActionSlotRow},
    {"setupUIIntWatch", LUI_SetupUIIntWatchRow},
    {"setupUIBindImage", LUI_SetupUIBindImageRow},
    {"setupUIBindText", LUI_SetupUIBindTextRow},
    {"setupUIScorebar", LUI_SetupUIScorebarRow},
    {"setupUICountdown", LUI_SetupUICountdownRow},
    {"setupUILongCountdown", LUI_SetupUILongCountdownRow},
    {"setupTechyDigits", LUI_SetupTechyDigitsRow},
    {"setupUIHorizontalList", LUI_SetupUIHorizontalListRow},
    {"setupUIVerticalList", LUI_SetupUIVerticalListRow},
    {"SetVerticalListScrollUp", LUI_Stub_NoResults},
    {"SetVerticalListScrollDown", LUI_Stub_NoResults},
    {"setFlashFade", SetDrawChecked<LUI_DrawNothingKind>},
    {"setHudElemLayer", SetDrawChecked<LUI_DrawHudElemLayerKind>},
    {"setHudElemLayerDotMenu", SetDrawChecked<LUI_DrawMenuFileLayerKind>},
    {"setLoadingDots", SetLoadingDots},
    {"setupSquareTiles", SetupSquareTiles},
    {"setup9SliceImage", Setup9SliceImage},
    {"setup3SliceRatio", Setup3SliceRatio},
    {"setupTiles", SetupTiles},
    {"setTileHorizontally", SetTileSwitch<LUI_TILE_HORIZONTALLY>},
    {"setTileVertically", SetTileSwitch<LUI_TILE_VERTICALLY>},
    {nullptr, nullptr},
};

}  // namespace

const LUILibraryRow* LUI_GetElementKindRows() { return kKindRows; }

// Falls back to the letterbox aspect without a video configuration or with a ratio that is not
// positive; the letterbox update then gets a ratio of exactly 1 and does not scale.
float LUI_DisplayAspectRatio() {
  const GfxVidConfig* vid = R_GetVidConfig();
  return vid && vid->aspectRatio > 0.0f ? vid->aspectRatio : LUI_LETTERBOX_ASPECT;
}

const char* LUI_LoadingDotsText(uint32_t timeMs) {
  // Moves the sine from -1..1 to 0..1, so the dots grow and shrink again instead of jumping from
  // three back to none. At time 0 the phase is 0.5, which still falls in the one-dot range.
  const float phase = (std::sin(static_cast<float>(timeMs) * LUI_LOADING_DOTS_RATE) + 1.0f) * 0.5f;
  if (phase <= 0.26f) return "";
  if (phase <= 0.5f) return ".";
  if (phase <= 0.75f) return "..";
  return "...";
}

// ---- drawing ----

void LUI_DrawImageKind(int, LUIElement* e, LUIElement*, float alpha, bool, lua_State* L) {
  DrawElementImage(e, alpha, 0, L);
}

void LUI_DrawLitImageKind(int, LUIElement* e, LUIElement*, float alpha, bool, lua_State* L) {
  DrawElementImage(e, alpha, 1, L);
}

void LUI_DrawTextKind(int, LUIElement* e, LUIElement*, float alpha, bool, lua_State* L) {
  DrawElementText(e, alpha, false, L);
}

void LUI_DrawAutoScaleTextKind(int, LUIElement* e, LUIElement*, float alpha, bool, lua_State* L) {
  DrawElementText(e, alpha, true, L);
}

void LUI_DrawBorderKind(int, LUIElement* e, LUIElement*, float alpha, bool, lua_State* L) {
  // Four quads: drawn at once, never into the element's single record chain.
  const bool blurPass = LUI_GetBlurPass();
  // The flag is saved and put back rather than cleared, so drawing a border inside a blur pass
  // does not end that pass.
  LUI_SetBlurPass(true);
  const float t = KindByte(e, 0);
  const float l = e->screenLeft, top = e->screenTop, r = e->screenRight, b = e->screenBottom;
  // The top and bottom strips stop short of the side strips, so no corner is covered twice, which
  // would show with a translucent color. For a 100 by 50 box at the origin and a thickness of 2,
  // the top runs from x 2 to 98 and the left side from y 0 to 50. The thickness is not multiplied
  // by the root's scale.
  const float edges[4][4] = {
      {l + t, top, r - t, top + t},
      {l, top, l + t, b},
      {r - t, top, r, b},
      {l + t, b - t, r - t, b},
  };
  for (const auto& q : edges) {
    LUI_DrawImage(e, q[0], q[1], q[2], q[3], e->props.depth, 1.0f, 1.0f, e->props.red, e->props.green,
                  e->props.blue, alpha, LUI_GetDefaultMaterial(), nullptr, 0, e->props.useMotion != 0, L);
  }
  LUI_SetBlurPass(blurPass);
}

void LUI_DrawLineKind(int, LUIElement* e, LUIElement*, float alpha, bool, lua_State*) {
  LUI_DrawLine(e->screenLeft, e->screenTop, e->screenRight, e->screenBottom, KindByte(e, 0), e->props.depth,
               e->props.red, e->props.green, e->props.blue, alpha);
}

// The text changes with time while the layout does not, so a recorded line would stay at the dots
// of its first drawing; the raised flag keeps it out of the records.
void LUI_DrawLoadingDotsKind(int, LUIElement* e, LUIElement*, float alpha, bool, lua_State* L) {
  LUI_SetBlurPass(true);
  LUI_DrawText(e, e->textX, e->textY, 0.0f, e->props.red, e->props.green, e->props.blue, alpha,
               LUI_LoadingDotsText(Sys_GetTimeMs()), e->props.font, e->screenBottom - e->screenTop, -1.0f,
               e->props.horizontalAlignment, 0, e->props.useMotion != 0, e->props.lineSpacingRatio, false, L);
  LUI_SetBlurPass(false);
}

// Neither the element's rectangle nor its alpha is used: the element only decides when, among the
// other elements, the layer is drawn. The menu layer below works the same way.
void LUI_DrawHudElemLayerKind(int localClient, LUIElement*, LUIElement*, float, bool, lua_State*) {
  if (HudLayersDrawn()) CG_DrawHudElemPass(localClient, CG_HUDELEM_PASS_FOREGROUND);
}

void LUI_DrawMenuFileLayerKind(int localClient, LUIElement*, LUIElement*, float, bool, lua_State*) {
  if (!HudLayersDrawn()) return;
  UI_DrawMenus(CG_GetHudContext(localClient));
  UI_DrawMenusLate(CG_GetHudContext(localClient));
  UI_DrawHudMenuStandIn(localClient);
}

void LUI_DrawNothingKind(int, LUIElement*, LUIElement*, float, bool, lua_State*) {}

namespace {

// A rectangle on screen with its part of the texture, as left, top, right, bottom fractions from 0
// to 1.
struct SliceQuad {
  float left, top, right, bottom;
  float tex[4];
};

// Root pixels per root unit.
float RootScale(const LUIElement* root) {
  // Converts sizes given in root units to pixels: a root 1.5 times as tall as the unit height
  // gives 1.5, so a border of 16 becomes 24. Without a root, sizes are used unscaled.
  return root ? (root->props.bottom - root->props.top) / LUI_ROOT_UNIT_HEIGHT : 1.0f;
}

// The material's image size in pixels; 0, 0 (no borders) when it has not exactly one image.
void MaterialSize(const Material* material, float* w, float* h) {
  int iw = 0, ih = 0;
  // Both sizes are reset on failure, so a half-filled result cannot give a border in one direction
  // only.
  if (!R_GetMaterialDimensions(material, &iw, &ih)) iw = ih = 0;
  *w = static_cast<float>(iw);
  *h = static_cast<float>(ih);
}

// How often the texture repeats along a side of `span` root units in pieces of `piece`.
float Repeat(bool on, float span, float piece) { return on && piece != 0.0f ? span / piece : 1.0f; }

// The quads with the blur-pass flag set, so that they are never recorded into the one chain.
void DrawSlices(LUIElement* e, const SliceQuad* quads, int count, float ru, float rv, float alpha, lua_State* L) {
  const bool blurPass = LUI_GetBlurPass();
  LUI_SetBlurPass(true);
  for (int i = 0; i < count; ++i) {
    const SliceQuad& q = quads[i];
    LUI_DrawImage(e, q.left, q.top, q.right, q.bottom, e->props.depth, ru, rv, e->props.red, e->props.green,
                  e->props.blue, alpha, e->props.material, q.tex, 0, e->props.useMotion != 0, L);
  }
  LUI_SetBlurPass(blurPass);
}

}  // namespace

void LUI_Draw9SliceKind(int, LUIElement* e, LUIElement* root, float alpha, bool, lua_State* L) {
  const float k = RootScale(root);
  const float L0 = e->screenLeft, T = e->screenTop, R = e->screenRight, B = e->screenBottom;
  const uint8_t b0 = KindByte(e, 0);
  float bw, bh, u, v, ru = 1.0f, rv = 1.0f;
  // A nonzero byte 0 means borders set by the script; 0 takes a third of the image for each
  // border. Only in the automatic case is byte 2 read as tile bits.
  if (b0 != 0) {
    bw = b0 * k;
    bh = KindByte(e, 1) * k;
    u = KindByte(e, 2) / 255.0f;
    v = KindByte(e, 3) / 255.0f;
  } else {
    float w, h;
    MaterialSize(e->props.material, &w, &h);
    // Half the element is the limit, so opposite borders meet but never overlap. A 96 pixel wide
    // image at scale 1 wants borders of 32, but in an element 40 wide they shrink to 20 and the
    // middle column has no width. A material without a size gives borders of 0, leaving the middle
    // third of the texture over the whole element.
    bw = std::min(w * k / 3.0f, (R - L0) * 0.5f);
    bh = std::min(h * k / 3.0f, (B - T) * 0.5f);
    u = v = 1.0f / 3.0f;
    const uint8_t tiles = KindByte(e, 2);
    ru = Repeat(tiles & LUI_TILE_HORIZONTALLY, e->props.rectRight - e->props.rectLeft, bw);
    rv = Repeat(tiles & LUI_TILE_VERTICALLY, e->props.rectBottom - e->props.rectTop, bh);
  }
  // Row by row from the top left. Corners keep the border size, edges stretch along one axis and
  // the center along both; neighbors share their edge values exactly, so no gap opens between
  // them.
  const SliceQuad quads[9] = {
      {L0, T, L0 + bw, T + bh, {0, 0, u, v}},
      {L0 + bw, T, R - bw, T + bh, {u, 0, 1 - u, v}},
      {R - bw, T, R, T + bh, {1 - u, 0, 1, v}},
      {L0, T + bh, L0 + bw, B - bh, {0, v, u, 1 - v}},
      {L0 + bw, T + bh, R - bw, B - bh, {u, v, 1 - u, 1 - v}},
      {R - bw, T + bh, R, B - bh, {1 - u, v, 1, 1 - v}},
      {L0, B - bh, L0 + bw, B, {0, 1 - v, u, 1}},
      {L0 + bw, B - bh, R - bw, B, {u, 1 - v, 1 - u, 1}},
      {R - bw, B - bh, R, B, {1 - u, 1 - v, 1, 1}},
  };
  DrawSlices(e, quads, 9, ru, rv, alpha, L);
}

void LUI_Draw3SliceKind(int, LUIElement* e, LUIElement* root, float alpha, bool, lua_State* L) {
  const float k = RootScale(root);
  const float L0 = e->screenLeft, T = e->screenTop, R = e->screenRight, B = e->screenBottom;
  const uint8_t s0 = KindByte(e, 0);
  float end, f, ru = 1.0f, rv = 1.0f;
  if (s0 != 0) {
    end = s0 * k;
    f = KindByte(e, 1) / 255.0f;
  } else {
    float w, h;
    MaterialSize(e->props.material, &w, &h);
    end = std::min(w * k / 3.0f, (R - L0) * 0.5f);
    f = 1.0f / 3.0f;
    const uint8_t tiles = KindByte(e, 2);
    ru = Repeat(tiles & LUI_TILE_HORIZONTALLY, e->props.rectRight - e->props.rectLeft, end);
    rv = Repeat(tiles & LUI_TILE_VERTICALLY, e->props.rectBottom - e->props.rectTop, end);
  }
  // The longer side decides the direction: wider than tall is cut left to right, anything else, a
  // square included, top to bottom. At 300 by 40 with ends of 20, the quads span 0 to 20, 20 to
  // 280 and 280 to 300.
  if (R - L0 > B - T) {
    const SliceQuad quads[3] = {
        {L0, T, L0 + end, B, {0, 0, f, 1}},
        {L0 + end, T, R - end, B, {f, 0, 1 - f, 1}},
        {R - end, T, R, B, {1 - f, 0, 1, 1}},
    };
    DrawSlices(e, quads, 3, ru, rv, alpha, L);
    return;
  }
  const SliceQuad quads[3] = {
      {L0, T, R, T + end, {0, 0, 1, f}},
      {L0, T + end, R, B - end, {0, f, 1, 1 - f}},
      {L0, B - end, R, B, {0, 1 - f, 1, 1}},
  };
  DrawSlices(e, quads, 3, ru, rv, alpha, L);
}

void LUI_DrawTilesKind(int, LUIElement* e, LUIElement*, float alpha, bool, lua_State* L) {
  // One quad, recorded like any image; a tile size of 0 stretches the image once.
  const float t = KindFirstHalf(e);
  const uint8_t tiles = KindByte(e, 2);
  const float ru = Repeat(tiles & LUI_TILE_HORIZONTALLY, e->props.rectRight - e->props.rectLeft, t);
  const float rv = Repeat(tiles & LUI_TILE_VERTICALLY, e->props.rectBottom - e->props.rectTop, t);
  LUI_DrawImage(e, e->screenLeft, e->screenTop, e->screenRight, e->screenBottom, e->props.depth, ru, rv, e->props.red,
                e->props.green, e->props.blue, alpha, e->props.material, nullptr, 0, e->props.useMotion != 0, L);
}

// ---- updates ----

void LUI_UpdateTightTextKind(int localClient, LUIElement* e, LUIElement* root, int gameDelta, int realDelta,
                             bool inGame, lua_State* L) {
  // The result says whether the layout may be kept; the width adjustment below can only turn it to
  // false.
  bool keep = LUI_UpdateElement(e, root, gameDelta, realDelta, L);
  if (!(e->props.flags & LUI_FLAG_LAYOUT_CACHED) && e->textRef != LUI_NOREF) {
    // The width follows the text box measured by the layout just done.
    LUIAnimationState& p = e->props;
    // The anchored side stays put and the free one moves to fit the text; with both or neither
    // anchored the width is left alone. With left 10 and a text box of 85, right becomes 95. If it
    // was 60 before, the layout is not kept, and a later pass that measures 85 again finds 95
    // unchanged and may cache it.
    if (p.leftAnchor && !p.rightAnchor) {
      const float right = p.left + e->textBoxRight;
      if (right != p.right) keep = false;
      p.right = right;
    } else if (p.rightAnchor && !p.leftAnchor) {
      const float left = p.right - e->textBoxRight;
      if (left != p.left) keep = false;
      p.left = left;
    }
  }
  LUI_UpdateSiblings(localClient, e->firstChild, root, gameDelta, realDelta, inGame, L);
  if (keep) {
    e->props.flags |= LUI_FLAG_LAYOUT_CACHED;
  } else {
    e->props.flags &= ~LUI_FLAG_LAYOUT_CACHED;
  }
}

void LUI_UpdateFullWindowKind(int localClient, LUIElement* e, LUIElement* root, int gameDelta, int realDelta,
                              bool inGame, lua_State* L) {
  // The offsets are worked out only while the layout is not cached, so a change of an ancestor's
  // scale takes effect here only once that bit has been cleared.
  if (!(e->props.flags & LUI_FLAG_LAYOUT_CACHED)) {
    // Offsets that still cover the root under every scaled ancestor; a collapsed one leaves a point.
    float f = 1.0f;
    for (const LUIElement* a = e->parent; a; a = a->parent) {
      // The scale is stored as a difference from 1, so 0 means unscaled. A parent at -0.5 halves
      // its children and makes f 2; at an aspect of 16:9 the element then spans -1280 to 1280 and
      // -720 to 720. At -1 or below the factor would be zero or negative, so the loop stops before
      // dividing.
      const float scale = a->props.scale;
      if (scale == 0.0f) continue;
      if (scale <= -1.0f) {
        f = 0.0f;
        break;
      }
      f /= 1.0f + scale;
    }
    const float aspect = LUI_DisplayAspectRatio();
    e->props.scale = 0.0f;
    ClearAnchors(e);
    e->props.left = -LUI_HALF_ROOT_HEIGHT * aspect * f;
    e->props.right = LUI_HALF_ROOT_HEIGHT * aspect * f;
    e->props.top = -LUI_HALF_ROOT_HEIGHT * f;
    e->props.bottom = LUI_HALF_ROOT_HEIGHT * f;
  }
  LUI_DefaultUpdate(localClient, e, root, gameDelta, realDelta, inGame, L);
}

void LUI_UpdateLetterboxKind(int localClient, LUIElement* e, LUIElement* root, int gameDelta, int realDelta,
                             bool inGame, lua_State* L) {
  if (!(e->props.flags & LUI_FLAG_LAYOUT_CACHED)) {
    // Compares the display with the letterbox aspect and shrinks only on narrower ones: at three
    // quarters of that aspect r is 0.75 and the scale -0.25. Wider displays keep scale 0, so the
    // fixed 1280 by 720 area is not enlarged.
    const float r = LUI_DisplayAspectRatio() / LUI_LETTERBOX_ASPECT;
    e->props.scale = r < 1.0f ? r - 1.0f : 0.0f;
    ClearAnchors(e);
    e->props.left = -LUI_HALF_ROOT_WIDTH_16_9;
    e->props.right = LUI_HALF_ROOT_WIDTH_16_9;
    e->props.top = -LUI_HALF_ROOT_HEIGHT;
    e->props.bottom = LUI_HALF_ROOT_HEIGHT;
  }
  LUI_DefaultUpdate(localClient, e, root, gameDelta, realDelta, inGame, L);
}

void LUI_UpdateWorldBlurKind(int localClient, LUIElement* e, LUIElement* root, int gameDelta, int realDelta,
                             bool inGame, lua_State* L) {
  // The blur is requested by the root's name, which is read through its script object. A missing
  // object or name raises, while a name that is neither string nor number just skips the blur and
  // the element still updates.
  LUI_PushElement(root, L);
  if (lua_isnil(L, -1)) LUI_RaiseEmptyError(L);
  lua_getfield(L, -1, "name");
  if (lua_isnil(L, -1)) LUI_RaiseEmptyError(L);
  if (lua_type(L, -1) == LUA_TSTRING || lua_type(L, -1) == LUA_TNUMBER) {
    LUI_RaiseRootBlur(lua_tostring(L, -1), KindFloat(e));
  }
  // Removes the root and its name only after the blur call, since the string's pointer is valid
  // only while its value is on the stack.
  lua_pop(L, 2);
  LUI_DefaultUpdate(localClient, e, root, gameDelta, realDelta, inGame, L);
}

// Not the same as a null updateFunc, which stands for the standard update: this one does no layout
// and does not go on to the children.
void LUI_UpdateNothingKind(int, LUIElement*, LUIElement*, int, int, bool, lua_State*) {}
