/*
 * Places Lua elements on the screen where an entity, or one bone of its model, appears. The script
 * functions only store settings in the element: entity number, bone and option bits share
 * props.spacing, the offsets sit in three text box slots, and the added angles in two kind words
 * and the fourth slot. Each frame the update reads them back, finds the world point, projects it,
 * runs the normal layout and moves the resulting rectangle there. setupEntityContainer must come
 * first, since the other script functions raise an error on an element that is not a container.
 */
#include "ui/lui/lui_entity_container.h"

#include <cmath>
#include <cstdint>
#include <cstring>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "anim/dobj.h"
#include "anim/dobj_skel.h"
#include "cgame/cg_active_frame.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_module.h"
#include "cgame/hud/cg_hud_state.h"
#include "cgame/predict/cg_predict.h"
#include "client/cl_controller.h"
#include "client/cl_gamer_profile.h"
#include "client/cl_main.h"
#include "core/math/math_angles.h"
#include "core/math/math_quat.h"
#include "script/scr_stringlist.h"
#include "ui/lui/lui.h"
#include "ui/lui/lui_element.h"
#include "ui/lui/lui_element_kinds.h"
#include "ui/lui/lui_hud_motion.h"
#include "ui/lui/lui_library.h"
#include "ui/lui/lui_update.h"
#include "ui/lui/lui_vm.h"

namespace {

constexpr int LUI_CONTAINER_CONNECTED = 10;
constexpr float LUI_CONTAINER_SCALE_DISTANCE = 1000.0f;
constexpr float LUI_CONTAINER_SCALE_FOV = 45.0f;
constexpr float LUI_CONTAINER_ROOT_HEIGHT = 720.0f;

// The low 16 bits of props.spacing. The bone byte (index 2) and the option byte (index 3) share
// the word, so a write to one must leave the others alone.
uint16_t Entity(const LUIElement* e) { return static_cast<uint16_t>(e->props.spacing); }
uint8_t KindByte(const LUIElement* e, int index) { return LUI_KindByte(e, index); }
void SetKindByte(LUIElement* e, int index, uint32_t value) { LUI_SetKindByte(e, index, value); }
void SetOption(LUIElement* e, uint8_t bit, bool on) {
  const uint8_t options = KindByte(e, 3);
  SetKindByte(e, 3, on ? (options | bit) : (options & ~bit));
}

bool FirstClientPlays() { return CL_GetConnectionState(0) == LUI_CONTAINER_CONNECTED && !CL_IsNotInGame(); }

bool IsContainer(const LUIElement* e) { return e->updateFunc == LUI_UpdateEntityContainerKind; }

LUIElement* ElementArg(lua_State* L) {
  if (!lua_isuserdata(L, 1)) LUI_RaiseEmptyError(L);
  LUIElement* e = LUI_ToElement(L, 1);
  if (!e) LUI_RaiseEmptyError(L);
  return e;
}

LUIElement* ContainerArg(lua_State* L) {
  LUIElement* e = ElementArg(L);
  if (!IsContainer(e)) LUI_RaiseEmptyError(L);
  return e;
}

// The model instance of an entity, or of one of the two view models.
DObj* ModelOf(int localClient, int entity) {
  if (entity == LUI_VIEW_MODEL_LEFT || entity == LUI_VIEW_MODEL_RIGHT) {
    const CgClientGameState* cg = CG_ClientGameState(localClient);
    // The right view model is slot 0 and the left one slot 1.
    return cg ? cg->viewModels[entity == LUI_VIEW_MODEL_RIGHT ? 0 : 1] : nullptr;
  }
  return Com_GetClientDObj(entity);
}

void SetOffsets(LUIElement* e, lua_State* L, int first) {
  e->textBoxLeft = static_cast<float>(lua_tonumber(L, first));
  e->textBoxBottom = static_cast<float>(lua_tonumber(L, first + 1));
  e->textBoxRight = static_cast<float>(lua_tonumber(L, first + 2));
}

// Takes (element, entity), optionally followed by a bone name, by three offsets, or by a bone name
// and three offsets, which makes 2, 3, 5 or 6 arguments.
int SetupEntityContainer(lua_State* L) {
  const int count = lua_gettop(L);
  if (count != 2 && count != 3 && count != 5 && count != 6) LUI_RaiseEmptyError(L);
  LUIElement* e = ElementArg(L);
  LUI_CheckNumberArg(L, 2);
  // The cast keeps 16 bits, so -1 becomes 65535, the detach value.
  const uint16_t entity = static_cast<uint16_t>(LUI_TruncToInt(static_cast<float>(lua_tonumber(L, 2))));
  if (entity == LUI_ENTITY_CONTAINER_DETACH) {
    if (!IsContainer(e)) LUI_RaiseEmptyError(L);
    e->updateFunc = nullptr;
    LUI_UnsettleElement(e);
    return 0;
  }
  e->updateFunc = LUI_UpdateEntityContainerKind;
  // The top byte is kept, so options set earlier survive a second set-up, while the bone goes back
  // to the origin value until a name is found below.
  e->props.spacing = (e->props.spacing & 0xff000000u) | (uint32_t{LUI_ENTITY_CONTAINER_ORIGIN} << 16) | entity;
  LUI_UnsettleElement(e);
  // The bone name is the third argument with or without the offsets after it.
  const bool named = count == 3 || (count == 6 && static_cast<int16_t>(entity) >= 1);
  // Outside a running game the bone name is ignored without an error and the container stays on
  // the origin.
  if (named && FirstClientPlays()) {
    const char* name = lua_tostring(L, 3);
    const uint32_t bone = SL_FindString(name ? name : "");
    DObj* model = ModelOf(0, entity);
    if (!model) LUI_RaiseEmptyError(L);
    uint8_t index = LUI_ENTITY_CONTAINER_ORIGIN;
    // A name the model does not know only prints a message. The bone byte then stays 254 and the
    // element follows the entity's origin.
    if (bone && DObj_GetBoneIndex(model, bone, &index)) {
      SetKindByte(e, 2, index);
    } else {
      LUI_Print("Could not get bone index");
    }
  }
  if (count == 5) SetOffsets(e, L, 3);
  if (count == 6) SetOffsets(e, L, 4);
  return 0;
}

template <uint8_t bit>
int SetContainerOption(lua_State* L) {
  LUI_CheckArgCount(L, 2);
  LUI_CheckBoolArg(L, 2);
  SetOption(ContainerArg(L), bit, lua_toboolean(L, 2) != 0);
  return 0;
}

int SetContainerOffsets(lua_State* L) {
  LUI_CheckArgCount(L, 4);
  for (int i = 2; i <= 4; ++i) LUI_CheckNumberArg(L, i);
  SetOffsets(ContainerArg(L), L, 2);
  return 0;
}

// The three numbers are added to the angles taken over, for xRot, yRot and zRot in that order.
// textBoxTop is free for the last one because SetOffsets uses only the other three slots.
int SetContainerTransferRotation(lua_State* L) {
  LUI_CheckArgCount(L, 5);
  LUI_CheckBoolArg(L, 2);
  for (int i = 3; i <= 5; ++i) LUI_CheckNumberArg(L, i);
  LUIElement* e = ContainerArg(L);
  SetOption(e, LUI_ENTITY_CONTAINER_ROTATE, lua_toboolean(L, 2) != 0);
  e->kindWord0 = LUI_FloatKindWord(static_cast<float>(lua_tonumber(L, 3)));
  e->kindWord7 = LUI_FloatKindWord(static_cast<float>(lua_tonumber(L, 4)));
  e->textBoxTop = static_cast<float>(lua_tonumber(L, 5));
  return 0;
}

const LUILibraryRow kContainerRows[] = {
    {"setupEntityContainer", SetupEntityContainer},
    {"setEntityContainerScale", SetContainerOption<LUI_ENTITY_CONTAINER_SCALE>},
    {"setEntityContainerClamp", SetContainerOption<LUI_ENTITY_CONTAINER_CLAMP>},
    {"setEntityContainerOffsets", SetContainerOffsets},
    {"setEntityContainerTransferRotation", SetContainerTransferRotation},
    {nullptr, nullptr},
};

// Where the container's point is this frame (world units) and the angles it may take over.
struct Tracked {
  float base[3];
  float offset[3];
  float angles[3];
};

void TrackOrigin(int localClient, const LUIElement* e, bool rotate, Tracked* t) {
  const int entity = Entity(e);
  float axis[3][3];
  if (!CG_GetEntityPlacement(localClient, entity, t->base, axis)) return;
  const ClientEntity* cent = CG_GetClientEntity(localClient, entity);
  // Without rotation the offset runs along the world axes. With it, the offset is read in the
  // entity's own axes and turned into world space below.
  if (!rotate || !cent) return;
  memcpy(t->angles, cent->lerpAngles, sizeof(t->angles));
  quat_t q;
  Math_AnglesToQuat(t->angles, q);
  float turned[3];
  Math_QuatTransformVec3(q, t->offset, turned);
  memcpy(t->offset, turned, sizeof(turned));
}

void TrackBone(int localClient, const LUIElement* e, bool rotate, Tracked* t) {
  const int entity = Entity(e);
  const uint8_t bone = KindByte(e, 2);
  DObj* model = ModelOf(localClient, entity);
  // The index was stored at set-up and the entity may have another model by now, so it is checked
  // against the current bone count.
  if (!model || bone >= DObj_GetNumBones(model)) return;
  float origin[3], axis[3][3];
  if (!CG_DObjGetWorldBoneMatrix(localClient, entity, bone, origin, axis)) return;
  memcpy(t->base, origin, sizeof(origin));
  if (!rotate) return;
  float turned[3];
  // Each row of axis is one bone axis in world space: an offset of (10, 0, 0) becomes ten units
  // along axis[0].
  for (int i = 0; i < 3; ++i) turned[i] = t->offset[0] * axis[0][i] + t->offset[1] * axis[1][i] + t->offset[2] * axis[2][i];
  memcpy(t->offset, turned, sizeof(turned));
  float boneAngles[3];
  Math_AxisToAngles(axis, boneAngles);
  const ClientEntity* cent = CG_GetClientEntity(localClient, entity);
  // Only the bone's turn relative to the entity is handed on: a bone angle of 100 on an entity
  // angle of 90 gives 10.
  for (int i = 0; i < 3; ++i) t->angles[i] = boneAngles[i] - (cent ? cent->lerpAngles[i] : 0.0f);
}

}  // namespace

const LUILibraryRow* LUI_GetEntityContainerRows() { return kContainerRows; }

// The result is 45000 / (distance * tanHalfFov) but at least 1. With a tangent of 1, a distance of
// 22500 gives 2, and 90000 gives 0.5, raised to 1. The negated comparisons also send NaN to 1.
float LUI_EntityContainerScale(float distance, float tanHalfFov) {
  if (!(distance > 0.0f) || !(tanHalfFov > 0.0f)) return 1.0f;
  const float s = LUI_CONTAINER_SCALE_DISTANCE / distance * LUI_CONTAINER_SCALE_FOV / tanHalfFov;
  return s > 1.0f ? s : 1.0f;
}

// The low edge is tested first, so a box too large for the range lines up with the low margin.
// With margin 36 and size 720, low 20 gives 16 and high 700 gives -16.
float LUI_EntityContainerClampShift(float low, float high, float margin, float size) {
  if (low < margin) return margin - low;
  if (high > size - margin) return size - margin - high;
  return 0.0f;
}

void LUI_UpdateEntityContainerKind(int localClient, LUIElement* e, LUIElement* root, int gameDelta, int realDelta,
                                   bool inGame, lua_State* L) {
  const uint8_t options = KindByte(e, 3);
  const bool rotate = (options & LUI_ENTITY_CONTAINER_ROTATE) != 0;
  // The entity is read as signed here, so 0 and numbers from 32768 up are not tracked. An
  // untracked container is still laid out, with its offsets alone as the world point.
  const bool tracking = inGame && FirstClientPlays() && static_cast<int16_t>(Entity(e)) >= 1;
  Tracked t = {{0, 0, 0}, {e->textBoxLeft, e->textBoxBottom, e->textBoxRight}, {0, 0, 0}};
  if (tracking && KindByte(e, 2) == LUI_ENTITY_CONTAINER_ORIGIN) {
    const PlayerState* ps = CG_PredictedPlayerState(localClient);
    // Hides a container that follows the player's own entity. The others get full alpha each
    // frame, which overwrites an alpha set elsewhere; containers on a bone keep theirs.
    e->props.alpha = ps && Entity(e) == static_cast<uint16_t>(ps->clientNum) ? 0.0f : 1.0f;
    TrackOrigin(localClient, e, rotate, &t);
  } else if (tracking) {
    TrackBone(localClient, e, rotate, &t);
  }
  int32_t point[3];
  float world[3];
  for (int i = 0; i < 3; ++i) {
    // The sum is taken wide: two coordinates at the ends of the range do not wrap.
    const int64_t sum = int64_t{LUI_ToFixedPoint(t.base[i])} + LUI_ToFixedPoint(t.offset[i]);
    point[i] = static_cast<int32_t>(sum < INT32_MIN ? INT32_MIN : sum > INT32_MAX ? INT32_MAX : sum);
    // Taken back from the clamped fixed-point value, so the distance used for scaling belongs to
    // the point that is projected.
    world[i] = static_cast<float>(point[i]) / LUI_FIXED_POINT_SCALE;
  }
  float screen[2];
  LUI_ProjectWorldPoint(localClient, point, screen);
  // The layout measures a text box into the slots that hold the offsets: they are kept.
  const float kept[4] = {e->textBoxLeft, e->textBoxBottom, e->textBoxRight, e->textBoxTop};
  LUI_UpdateElement(e, root, gameDelta, realDelta, L);
  // Without this the next frame would read the measured text box as world offsets and as the added
  // zRot angle.
  e->textBoxLeft = kept[0];
  e->textBoxBottom = kept[1];
  e->textBoxRight = kept[2];
  e->textBoxTop = kept[3];
  float s = 1.0f;
  const CgActiveFrameState* cg = CG_GetActiveFrameState(localClient);
  if ((options & LUI_ENTITY_CONTAINER_SCALE) && cg) {
    float d2 = 0.0f;
    for (int i = 0; i < 3; ++i) d2 += (world[i] - cg->scene.viewOrigin[i]) * (world[i] - cg->scene.viewOrigin[i]);
    s = LUI_EntityContainerScale(std::sqrt(d2), cg->scene.tanHalfFovX);
  }
  LUIAnimationState& p = e->props;
  // Scaling before the point is added makes the box grow around the entity's screen position: left
  // -50 at scale 2 with the point at 300 gives 200.
  p.rectLeft = s * p.left + screen[0];
  p.rectTop = s * p.top + screen[1];
  p.rectRight = s * p.right + screen[0];
  p.rectBottom = s * p.bottom + screen[1];
  if (options & LUI_ENTITY_CONTAINER_CLAMP) {
    float sx = 1.0f, sy = 1.0f;
    GamerProfile_GetSafeArea(&sx, &sy);
    const float width = LUI_CONTAINER_ROOT_HEIGHT * LUI_DisplayAspectRatio();
    const float dx = LUI_EntityContainerClampShift(p.rectLeft, p.rectRight, (1.0f - sx) * width, width);
    const float dy = LUI_EntityContainerClampShift(p.rectTop, p.rectBottom, (1.0f - sy) * LUI_CONTAINER_ROOT_HEIGHT,
                                                   LUI_CONTAINER_ROOT_HEIGHT);
    // Both edges move by the same amount, so clamping keeps the size.
    p.rectLeft += dx;
    p.rectRight += dx;
    p.rectTop += dy;
    p.rectBottom += dy;
  }
  if (rotate) {
    // The angle order differs from the element's axes: index 2 goes to yRot and index 1 to zRot.
    p.xRot = t.angles[0] + LUI_KindWordFloat(e->kindWord0);
    p.yRot = t.angles[2] + LUI_KindWordFloat(e->kindWord7);
    p.zRot = t.angles[1] + e->textBoxTop;
  }
  // The rectangle is no longer the one the layout produced, so the layout must not count as
  // cached.
  p.flags &= ~LUI_FLAG_LAYOUT_CACHED;
  // Children come last, once the container's final rectangle and rotation are written.
  LUI_UpdateSiblings(localClient, e->firstChild, root, gameDelta, realDelta, inGame, L);
}
