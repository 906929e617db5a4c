#include "ui/lui/lui_element_kinds.h"

#include <cmath>
#include <cstring>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "cgame/cg_hud_elems.h"
#include "client/cl_controller.h"
#include "client/cl_main.h"
#include "core/platform/sys_time.h"
#include "render/backend/r_device.h"
#include "ui/lui/lui_animation.h"
#include "ui/lui/lui_element.h"
#include "ui/lui/lui_event.h"
#include "ui/lui/lui_library.h"
#include "ui/lui/lui_text_draw.h"
#include "ui/lui/lui_update.h"
#include "ui/lui/lui_vm.h"
#include "ui/menus/ui_main.h"

namespace {

constexpr int LUI_CONNECTION_STATE_ACTIVE = 10;
constexpr int LUI_HUD_ELEM_SELECTION_MENU = 2;
constexpr float LUI_HALF_ROOT_HEIGHT = 360.0f;
constexpr float LUI_HALF_ROOT_WIDTH_16_9 = 640.0f;

// The kind data in the spacing slot, byte 0 the lowest.
uint8_t KindByte(const LUIElement* e, int index) { return static_cast<uint8_t>(e->props.spacing >> (8 * index)); }

float KindFloat(const LUIElement* e) {
  float f;
  memcpy(&f, &e->props.spacing, sizeof(f));
  return f;
}

void SetKindFloat(LUIElement* e, float f) { memcpy(&e->props.spacing, &f, sizeof(f)); }

// A row's element: without a live one the row raises, before anything changes.
LUIElement* ElementArg(lua_State* L) {
  LUIElement* e = LUI_ToElement(L, 1);
  if (!e) LUI_RaiseEmptyError(L);
  return e;
}

// The same after the type test of the rows that make it.
LUIElement* CheckedElementArg(lua_State* L) {
  if (!lua_isuserdata(L, 1)) LUI_RaiseEmptyError(L);
  return ElementArg(L);
}

void DrawElementImage(LUIElement* e, float alpha, uint8_t kind, lua_State* L) {
  LUI_DrawImage(e, e->screenLeft, e->screenTop, e->screenRight, e->screenBottom, e->props.depth, 1.0f, 1.0f,
                e->props.red, e->props.green, e->props.blue, alpha, e->props.material, nullptr, kind,
                e->props.useMotion != 0, L);
}

void DrawElementText(LUIElement* e, float alpha, bool autoScale, lua_State* L) {
  if (e->textRef == LUI_NOREF) return;
  lua_rawgeti(L, LUA_REGISTRYINDEX, e->textRef);
  if (const char* text = lua_tolstring(L, -1, nullptr)) {
    const float width = autoScale || e->props.horizontalAlignment != 0 ? e->screenRight - e->screenLeft : -1.0f;
    LUI_DrawText(e, e->textX, e->textY, e->props.depth, e->props.red, e->props.green, e->props.blue, alpha, text,
                 e->props.font, e->screenBottom - e->screenTop, width, e->props.horizontalAlignment, e->props.glow,
                 e->props.useMotion != 0, e->props.lineSpacingRatio, autoScale, L);
  }
  lua_pop(L, 1);
}

// The HUD's layers are drawn only while the first local client plays.
bool HudLayersDrawn() { return !CL_IsNotInGame() && CL_GetConnectionState(0) == LUI_CONNECTION_STATE_ACTIVE; }

void ClearAnchors(LUIElement* e) {
  e->props.leftAnchor = e->props.topAnchor = e->props.rightAnchor = e->props.bottomAnchor = 0;
}

// ---- rows ----

template <LUIDrawFunc draw>
int SetDraw(lua_State* L) {
  ElementArg(L)->drawFunc = draw;
  return 0;
}

template <LUIUpdateFunc update>
int SetUpdate(lua_State* L) {
  ElementArg(L)->updateFunc = update;
  return 0;
}

// The rows of one argument that test it.
template <LUIDrawFunc draw>
int SetDrawChecked(lua_State* L) {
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
  LUIElement* e = ElementArg(L);
  e->drawFunc = LUI_DrawImageKind;
  e->updateFunc = LUI_UpdateNothingKind;
  return 0;
}

int SetLoadingDots(lua_State* L) {
  LUI_CheckArgCount(L, 1);
  LUIElement* e = CheckedElementArg(L);
  e->drawFunc = LUI_DrawLoadingDotsKind;
  LUI_SetElementText(e, "", L);
  return 0;
}

void DefaultUpdateOnly(int localClient, LUIElement* e, LUIElement* root, int gameDelta, int realDelta, bool inGame,
                       lua_State* L) {
  LUI_DefaultUpdate(localClient, e, root, gameDelta, realDelta, inGame, L);
}

int SetupSquareTiles(lua_State* L) {
  LUI_CheckArgCount(L, 2);
  if (!lua_isuserdata(L, 1)) LUI_RaiseEmptyError(L);
  LUI_CheckNumberArg(L, 2);
  LUIElement* e = ElementArg(L);
  e->updateFunc = DefaultUpdateOnly;
  e->drawFunc = LUI_DrawImageKind;
  SetKindFloat(e, LUI_ToFloatArg(L, 2));
  return 0;
}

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
    {"SetVerticalListScrollUp", LUI_Stub_NoResults},
    {"SetVerticalListScrollDown", LUI_Stub_NoResults},
    {"setFlashFade", SetDrawChecked<LUI_DrawNothingKind>},
    {"setHudElemLayer", SetDrawChecked<LUI_DrawHudElemLayerKind>},
    {"setHudElemLayerDotMenu", SetDrawChecked<LUI_DrawMenuFileLayerKind>},
    {"setLoadingDots", SetLoadingDots},
    {"setupSquareTiles", SetupSquareTiles},
    {nullptr, nullptr},
};

}  // namespace

const LUILibraryRow* LUI_GetElementKindRows() { return kKindRows; }

float LUI_DisplayAspectRatio() {
  const GfxVidConfig* vid = R_GetVidConfig();
  return vid && vid->aspectRatio > 0.0f ? vid->aspectRatio : LUI_LETTERBOX_ASPECT;
}

const char* LUI_LoadingDotsText(uint32_t timeMs) {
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
  LUI_SetBlurPass(true);
  const float t = KindByte(e, 0);
  const float l = e->screenLeft, top = e->screenTop, r = e->screenRight, b = e->screenBottom;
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

void LUI_DrawLoadingDotsKind(int, LUIElement* e, LUIElement*, float alpha, bool, lua_State* L) {
  LUI_SetBlurPass(true);
  LUI_DrawText(e, e->textX, e->textY, 0.0f, e->props.red, e->props.green, e->props.blue, alpha,
               LUI_LoadingDotsText(Sys_GetTimeMs()), e->props.font, e->screenBottom - e->screenTop, -1.0f,
               e->props.horizontalAlignment, 0, e->props.useMotion != 0, e->props.lineSpacingRatio, false, L);
  LUI_SetBlurPass(false);
}

void LUI_DrawHudElemLayerKind(int localClient, LUIElement*, LUIElement*, float, bool, lua_State*) {
  if (HudLayersDrawn()) CG_DrawHudElemsLayer(localClient, LUI_HUD_ELEM_SELECTION_MENU);
}

void LUI_DrawMenuFileLayerKind(int localClient, LUIElement*, LUIElement*, float, bool, lua_State*) {
  if (HudLayersDrawn()) UI_DrawMenus(localClient);
}

void LUI_DrawNothingKind(int, LUIElement*, LUIElement*, float, bool, lua_State*) {}

// ---- updates ----

void LUI_UpdateTightTextKind(int localClient, LUIElement* e, LUIElement* root, int gameDelta, int realDelta,
                             bool inGame, lua_State* L) {
  bool keep = LUI_UpdateElement(e, root, gameDelta, realDelta, L);
  if (!(e->props.flags & LUI_FLAG_LAYOUT_CACHED) && e->textRef != LUI_NOREF) {
    // The width follows the text box measured by the layout just done.
    LUIAnimationState& p = e->props;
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
  if (!(e->props.flags & LUI_FLAG_LAYOUT_CACHED)) {
    // Offsets that still cover the root under every scaled ancestor; a collapsed one leaves a point.
    float f = 1.0f;
    for (const LUIElement* a = e->parent; a; a = a->parent) {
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
  LUI_PushElement(root, L);
  if (lua_isnil(L, -1)) LUI_RaiseEmptyError(L);
  lua_getfield(L, -1, "name");
  if (lua_isnil(L, -1)) LUI_RaiseEmptyError(L);
  if (lua_type(L, -1) == LUA_TSTRING || lua_type(L, -1) == LUA_TNUMBER) {
    LUI_RaiseRootBlur(lua_tostring(L, -1), KindFloat(e));
  }
  lua_pop(L, 2);
  LUI_DefaultUpdate(localClient, e, root, gameDelta, realDelta, inGame, L);
}

void LUI_UpdateNothingKind(int, LUIElement*, LUIElement*, int, int, bool, lua_State*) {}
