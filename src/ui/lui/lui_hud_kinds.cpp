/*
 * Binds HUD elements to drawing done by the menu painter, the client game and the vehicle HUD. The
 * setup rows run from Lua: they set the element's drawFunc and pack their small arguments into
 * props.spacing, which the matching draw function unpacks later. Since one 32-bit slot serves
 * different layouts, a draw function may only read what its own row wrote. Except for the action
 * slot, the draws get their place from LUI_GetOwnerDrawRect, which depends on the current
 * transform, so that must be set before drawFunc runs.
 */
#include "ui/lui/lui_hud_kinds.h"
#include "ui/lui/lui_hud_motion.h"

extern "C" {
#include <lua.h>
}

#include "cgame/cg_globals.h"
#include "cgame/hud/cg_hud_map.h"
#include "client/cl_cgame.h"
#include "client/cl_controller.h"
#include "client/cl_main.h"
#include "client/cl_scrn.h"
#include "core/platform/sys_thread.h"
#include "net/net_const_strings.h"
#include "render/resources/r_text_layout.h"
#include "ui/lui/lui.h"
#include "ui/lui/lui_element.h"
#include "ui/lui/lui_library.h"
#include "ui/lui/lui_text_draw.h"
#include "ui/lui/lui_transform.h"
#include "ui/lui/lui_vm.h"
#include "ui/menus/ui_main.h"
#include "ui/menus/ui_owner_draw.h"
#include "vehicles/veh_hud.h"

namespace {

constexpr int LUI_CONNECTION_STATE_ACTIVE = 10;
constexpr char LUI_FIELD_OWNER_DRAW_TEXT_SCALE[] = "m_ownerDrawTextScale";

// The kind data in the spacing slot: the owner-draw number, the own-text-scale flag, the style.
uint16_t OwnerDrawNumber(const LUIElement* e) { return static_cast<uint16_t>(e->props.spacing); }
// Index 0 is the lowest byte. The map and action-slot rows keep their mode or slot there; the
// owner draw keeps its text-scale flag in byte 2 and its style in byte 3.
uint8_t OwnerDrawByte(const LUIElement* e, int index) { return static_cast<uint8_t>(e->props.spacing >> (8 * index)); }

// The divide by w turns the homogeneous result into a plain point: x 300 with w 2 lands at 150.
void TransformedPoint(float x, float y, float* out) {
  float z = 1.0f, w = 1.0f;
  LUI_TransformPoint(&x, &y, &z, &w);
  out[0] = x / w;
  out[1] = y / w;
}

// The element's own text scale when the script gave one, else 0.
float OwnTextScale(LUIElement* e, lua_State* L) {
  // The flag is tested before Lua is touched, so a field left behind by an earlier setup call is
  // ignored once a later call clears the flag.
  if (OwnerDrawByte(e, 2) != 1) return 0.0f;
  LUI_PushElement(e, L);
  lua_getfield(L, -1, LUI_FIELD_OWNER_DRAW_TEXT_SCALE);
  const float v = lua_type(L, -1) == LUA_TNUMBER ? static_cast<float>(lua_tonumber(L, -1)) : 0.0f;
  const bool given = lua_type(L, -1) == LUA_TNUMBER;
  // Both reads of the field have to come before this pop, which drops the field's value and the
  // element.
  lua_pop(L, 2);
  if (!given) return 0.0f;
  // A font without a size has no scale to divide by: the element's height rules then.
  const float fontScale = R_GetFontScaleFor48(e->props.font, 1.0f);
  // A script value of 0.3 with a font scale of 0.5 gives 0.3 * 480 / 720 / 0.5 = 0.4. A script
  // value of 0 is indistinguishable from none, so the caller falls back to the element's height.
  return fontScale > 0.0f ? v * 480.0f / 720.0f / fontScale : 0.0f;  // from 480 lines to the root's 720
}

constexpr float LUI_COMPASS_TEXT_SCALE = 0.14f;
constexpr uint8_t LUI_ACTION_SLOT_ALIGN = 5;
// The map icon layers of the owner draws, in the order they are drawn over each other.
constexpr int kMinimapIconLayers[] = {168, 157, 152, 165, 158, 175, 156};

bool ClientGameUp(int localClient) { return CG_GetLocalClientGlobals(localClient) != nullptr; }

// Filled by MapPlace on the drawing function's stack; its contents may only be used when MapPlace
// returned true.
struct LUIMapPlace {
  UIRectDef rect;
  float color[4];
  const Material* material;
  float corners[4][2];
};

// Where a map kind draws; false while the client game is down or the rectangle is empty.
bool MapPlace(int localClient, const LUIElement* e, LUIMapPlace* out) {
  if (!ClientGameUp(localClient)) return false;
  out->material = nullptr;
  LUI_GetOwnerDrawRect(localClient, e, &out->rect, out->color, &out->material, out->corners);
  // Width and height are differences of two transformed corners, so a negative size is refused
  // along with an empty one.
  return out->rect.w > 0.0f && out->rect.h > 0.0f;
}

// The minimap icons' drawPlayer property: nil counts as true, anything else but a boolean raises.
bool DrawsPlayer(LUIElement* e, lua_State* L) {
  LUI_PushElement(e, L);
  lua_getfield(L, -1, "properties");
  bool draw = true;
  if (!lua_isnil(L, -1)) {
    // A properties value that is neither nil nor a table raises too. The code below relies on the
    // raise not returning.
    if (!lua_istable(L, -1)) LUI_RaiseEmptyError(L);
    lua_getfield(L, -1, "drawPlayer");
    if (!lua_isnil(L, -1) && !lua_isboolean(L, -1)) LUI_RaiseEmptyError(L);
    if (lua_isboolean(L, -1)) draw = lua_toboolean(L, -1) != 0;
    lua_pop(L, 1);
  }
  // Drops the properties value and the element. The inner pop has already dropped drawPlayer, so
  // the stack is level again on both paths.
  lua_pop(L, 2);
  return draw;
}

// The mode counts only when the call has exactly two arguments and the second is a number;
// otherwise it is 0. Only the low byte survives: 257 becomes 1 and -1 becomes 255.
uint32_t MapModeArg(lua_State* L) {
  return lua_gettop(L) == 2 && lua_type(L, 2) == LUA_TNUMBER ? static_cast<uint32_t>(LUI_ToIntArg(L, 2)) & 0xffu : 0;
}

}  // namespace

void LUI_DrawActionSlotKind(int localClient, LUIElement* e, LUIElement*, float, bool, lua_State*) {
  if (!ClientGameUp(localClient) || !CL_IsCGameRunning(localClient)) return;
  // The element's screen edges go in as they are, with neither the transform nor the screen
  // mapping that the map kinds apply; the rectangle just carries its alignment tags.
  const UIRectDef rect = {e->screenLeft, e->screenTop, e->screenRight - e->screenLeft, e->screenBottom - e->screenTop,
                          LUI_ACTION_SLOT_ALIGN, LUI_ACTION_SLOT_ALIGN};
  const float color[4] = {e->props.red, e->props.green, e->props.blue, e->props.alpha};
  CG_DrawActionSlot(localClient, OwnerDrawByte(e, 0), &rect, e->textX, e->textY, color, e->props.font, e->props.scale,
                    e->props.horizontalAlignment);
}

void LUI_DrawCompassKind(int localClient, LUIElement* e, LUIElement*, float, bool, lua_State*) {
  LUIMapPlace place;
  if (!MapPlace(localClient, e, &place)) return;
  const FontHandle* font = UI_GetFontHandle(CL_GetActiveScreenMapping(localClient), 0);
  CG_DrawCompass(localClient, &place.rect, place.corners, place.material, place.color, font, LUI_COMPASS_TEXT_SCALE);
}

void LUI_DrawMinimapKind(int localClient, LUIElement* e, LUIElement*, float, bool, lua_State*) {
  LUIMapPlace place;
  if (MapPlace(localClient, e, &place)) {
    CG_DrawMinimap(localClient, OwnerDrawByte(e, 0), place.color, &place.rect, place.material, place.corners);
  }
}

void LUI_DrawMinimapIconsKind(int localClient, LUIElement* e, LUIElement*, float, bool, lua_State* L) {
  LUIMapPlace p;
  if (!NetConstStrings_IsLoaded() || !MapPlace(localClient, e, &p)) return;
  // Read before the first layer is drawn, because bad properties raise a Lua error and would
  // otherwise leave the map half drawn.
  const bool drawPlayer = DrawsPlayer(e, L);
  const int mode = OwnerDrawByte(e, 0);
  for (int layer : kMinimapIconLayers) CG_DrawMinimapIconLayer(localClient, layer, mode, &p.rect, p.color, p.corners);
  VEH_DrawHud(localClient, mode, &p.rect, p.color, p.corners);
  CG_DrawMinimapIconLayer(localClient, CG_MINIMAP_LAYER_LUI, mode, &p.rect, p.color, p.corners);
  // The player's layer comes last, after the vehicle HUD and the LUI layer, so dropping it changes
  // nothing beneath it.
  if (drawPlayer) CG_DrawMinimapIconLayer(localClient, CG_MINIMAP_LAYER_PLAYER, mode, &p.rect, p.color, p.corners);
}

int LUI_SetupCompassRow(lua_State* L) {
  LUIElement* e = LUI_ToElement(L, 1);
  if (!e) LUI_RaiseEmptyError(L);
  e->drawFunc = LUI_DrawCompassKind;
  return 0;
}

// Shared by the two minimap rows, which differ only in the draw function. The mode replaces the
// low byte of the spacing slot and the upper 24 bits are kept.
template <LUIDrawFunc draw>
int SetupMapRow(lua_State* L) {
  LUIElement* e = LUI_ToElement(L, 1);
  if (!e) LUI_RaiseEmptyError(L);
  e->drawFunc = draw;
  e->props.spacing = (e->props.spacing & ~0xffu) | MapModeArg(L);
  return 0;
}

int LUI_SetupMinimapRow(lua_State* L) { return SetupMapRow<LUI_DrawMinimapKind>(L); }
int LUI_SetupMinimapIconsRow(lua_State* L) { return SetupMapRow<LUI_DrawMinimapIconsKind>(L); }

int LUI_SetupActionSlotRow(lua_State* L) {
  // Unlike the minimap mode, the slot is required and has to be a number. It is then cut to its
  // low byte, so 258 would name slot 2.
  LUI_CheckArgCountAtLeast(L, 2);
  LUI_CheckNumberArg(L, 2);
  LUIElement* e = LUI_ToElement(L, 1);
  if (!e) LUI_RaiseEmptyError(L);
  e->drawFunc = LUI_DrawActionSlotKind;
  e->props.spacing = (e->props.spacing & ~0xffu) | (static_cast<uint32_t>(LUI_ToIntArg(L, 2)) & 0xffu);
  return 0;
}

void LUI_GetOwnerDrawRect(int localClient, const LUIElement* e, UIRectDef* rect, float* color,
                          const Material** material, float (*corners)[2]) {
  const ScreenMapping* mapping = CL_GetActiveScreenMapping(localClient);
  if (rect) {
    float topLeft[2], bottomRight[2];
    TransformedPoint(e->screenLeft, e->screenTop, topLeft);
    TransformedPoint(e->screenRight, e->screenBottom, bottomRight);
    // Only two opposite corners are measured, so the rectangle stays upright under a rotated
    // transform; a caller that needs the real outline has to ask for the corners.
    float x = topLeft[0], y = topLeft[1], w = bottomRight[0] - topLeft[0], h = bottomRight[1] - topLeft[1];
    CL_ApplyScreenMappingBody(mapping, &x, &y, &w, &h, LUI_OWNER_DRAW_PLACEMENT_ALIGN, LUI_OWNER_DRAW_PLACEMENT_ALIGN);
    *rect = {x, y, w, h, LUI_OWNER_DRAW_RECT_HORZ_ALIGN, LUI_OWNER_DRAW_RECT_VERT_ALIGN};
  }
  if (color) {
    color[0] = e->props.red;
    color[1] = e->props.green;
    color[2] = e->props.blue;
    color[3] = e->props.alpha;
  }
  if (material) *material = e->props.material;
  if (!corners) return;
  const float points[4][2] = {{e->screenLeft, e->screenTop},
                              {e->screenRight, e->screenTop},
                              {e->screenRight, e->screenBottom},
                              {e->screenLeft, e->screenBottom}};
  for (int i = 0; i < 4; i++) {
    float x = points[i][0], y = points[i][1], z = 1.0f, w = 1.0f;
    LUI_TransformPoint(&x, &y, &z, &w);
    // The motion matrix is applied between the element transform and the screen mapping. It moves
    // the corners only; the rectangle above never includes it.
    if (e->props.useMotion) {
      const float v[4] = {x, y, z, w};
      float moved[4];
      LUI_MatrixTransformVec4(LUI_GetHudMotionMatrix(), v, moved);
      x = moved[0];
      y = moved[1];
    }
    corners[i][0] = CL_ScreenMappingApplyX(mapping, x, LUI_OWNER_DRAW_PLACEMENT_ALIGN);
    corners[i][1] = CL_ScreenMappingApplyY(mapping, y, LUI_OWNER_DRAW_PLACEMENT_ALIGN);
  }
}

bool LUI_PrepareOwnerDraw(int localClient, LUIElement* e, LUIOwnerDrawCall* out, lua_State* L) {
  // This test precedes the reads of client state, the transform and the Lua stack, so a call from
  // another thread touches none of them.
  if (!Sys_IsMainThread()) return false;
  const bool inGame = !CL_IsNotInGame() && CL_GetConnectionState(0) == LUI_CONNECTION_STATE_ACTIVE;
  if (!LUI_IsFrontend() && !inGame) return false;
  LUI_GetOwnerDrawRect(localClient, e, &out->rect, out->color, &out->material, nullptr);
  // For alignment 2 the origin moves to the middle while the size stays: x 100 with width 40
  // becomes x 120, still 40 wide.
  if (e->props.horizontalAlignment == 2) out->rect.x += out->rect.w * 0.5f;
  if (e->props.verticalAlignment == 2) out->rect.y += out->rect.h * 0.5f;
  out->textAlign = e->props.verticalAlignment == 1 ? 4 : 0;
  const float own = OwnTextScale(e, L);
  // Without a scale of its own the text follows the element's height: 24 units high gives 24 / 48
  // = 0.5. The height is taken from the untransformed edges.
  out->textScale = own != 0.0f ? own : (e->screenBottom - e->screenTop) / LUI_OWNER_DRAW_TEXT_HEIGHT;
  out->ownerDraw = OwnerDrawNumber(e);
  if (out->ownerDraw == LUI_OWNER_DRAW_UNALIGNED) out->rect.horzAlign = out->rect.vertAlign = 0;
  out->font = e->props.font;
  out->textStyle = OwnerDrawByte(e, 3);
  return true;
}

void LUI_DrawOwnerDrawKind(int localClient, LUIElement* e, LUIElement*, float, bool, lua_State* L) {
  LUIOwnerDrawCall call;
  if (!LUI_PrepareOwnerDraw(localClient, e, &call, L)) return;
  UIOwnerDrawArgs args{};
  args.rect = call.rect;
  args.ownerDraw = call.ownerDraw;
  args.align = call.textAlign;
  args.font = call.font;
  args.scale = call.textScale;
  // The colour and textRect are pointers into the local call record, so they are valid only until
  // this function returns.
  args.color = call.color;
  args.material = call.material;
  args.textStyle = call.textStyle;
  args.textRect = &call.rect;
  UI_OwnerDraw(localClient, &args);
}

int LUI_SetupOwnerdrawRow(lua_State* L) {
  const int count = lua_gettop(L);
  if (count > 4 || !lua_isuserdata(L, 1)) LUI_RaiseEmptyError(L);
  LUIElement* e = LUI_ToElement(L, 1);
  if (!e) LUI_RaiseEmptyError(L);
  e->drawFunc = LUI_DrawOwnerDrawKind;
  // Starting from the old data lets a call without a number keep the owner draw chosen earlier.
  uint32_t data = e->props.spacing;
  if (count >= 2 && lua_type(L, 2) == LUA_TNUMBER) {
    data = (data & 0xffff0000u) | (static_cast<uint32_t>(LUI_ToIntArg(L, 2)) & 0xffffu);
  }
  // The scale is a float and does not fit in the packed slot, so it is stored as a field on the
  // element's Lua object and only a flag is packed.
  const bool ownScale = count >= 3 && lua_type(L, 3) == LUA_TNUMBER;
  if (ownScale) {
    LUI_PushElement(e, L);
    lua_pushvalue(L, 3);
    lua_setfield(L, -2, LUI_FIELD_OWNER_DRAW_TEXT_SCALE);
    lua_pop(L, 1);
  }
  const uint32_t style = count == 4 && lua_type(L, 4) == LUA_TNUMBER ? static_cast<uint32_t>(LUI_ToIntArg(L, 4)) & 0xffu : 0;
  // Flag and style are rewritten on each call, so leaving them out clears them. Number 365 with a
  // scale and style 3 packs to 0x0301016D: style 0x03, flag 0x01, number 0x016D. A nil third
  // argument still allows a style in the fourth.
  e->props.spacing = (data & 0xffffu) | (uint32_t{ownScale} << 16) | (style << 24);
  return 0;
}
