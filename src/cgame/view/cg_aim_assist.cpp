// Aim assist over the target set: the set built from the candidates after the view, and the
// gamepad's and mouse's user commands turned by slowdown, lock-on and the melee turn and charge.

#include "cgame/view/cg_aim_assist.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "anim/dobj.h"
#include "bgame/bg_player_queries.h"
#include "bgame/weapons/bg_weapon_ammo.h"
#include "bgame/weapons/bg_weapon_fields.h"
#include "bgame/weapons/bg_weapons.h"
#include "cgame/cg_globals.h"
#include "cgame/entities/cg_entity_fields.h"
#include "cgame/entities/cg_pose.h"
#include "cgame/entities/cg_scene_entities.h"
#include "cgame/predict/cg_input.h"
#include "cgame/predict/cg_predict.h"
#include "cgame/weapons/cg_linked_weapon.h"
#include "client/cl_controller.h"
#include "client/cl_gamer_profile.h"
#include "client/cl_scrn.h"
#include "core/config/dvar.h"
#include "core/math/math_angles.h"
#include "core/math/math_interp.h"
#include "core/math/math_matrix.h"
#include "core/math/math_projection.h"
#include "core/math/math_quat.h"
#include "core/memory/mem_file.h"
#include "core/platform/com_error.h"
#include "database/db_assettypes.h"
#include "database/db_rawfile.h"
#include "database/db_registry.h"
#include "net/omnvar.h"
#include "script/scr_stringlist.h"
#include "server/sv_client_kick.h"

namespace {

constexpr float kPi = 3.14159265358979323846f;
constexpr float kDegToRad = kPi / 180.0f;
// Start value of the projected box. Minimums start at +131072 and maximums at -131072, so a box
// that no corner has touched stays inverted and is rejected.
constexpr float kBoundsStart = 131072.0f;
constexpr float kCloseRatio = 0.21f;
constexpr float kNonCharacterPenalty = 0.25f;
constexpr float kReticleHalfSize = 90.0f;  // the slowdown and lock-on boxes, virtual units
constexpr float kDefaultFov = 65.0f;
constexpr float kExtendedMeleeReach = 125.0f;
constexpr float kStickDeadZone = 0.05f;
constexpr float kLockonGain = 0.6f;
constexpr float kThirdPersonPitchOffset = 15.0f;
// The seated bits 0x3800 plus 0x200000, so a seated player also passes this wider test.
constexpr uint32_t kEntityFlagsVehicleWeapon = 0x203800;
constexpr uint32_t kEntityFlagsSeated = 0x3800;
constexpr uint32_t kButtonMelee = 0x4;
constexpr uint32_t kButtonAds = 0x800;
constexpr uint32_t kWeaponFlagOffhand = 0x2;
constexpr uint32_t kWeaponFlagAlternate = 0x4000;
constexpr uint32_t kLinkFlagViewLocked = 0x4;
constexpr uint32_t kPerkExtendedMelee = 0x40000;
constexpr uint32_t kMoveFlagProne = 0x1;
constexpr uint32_t kHandStateMeleeCharge = 14, kHandStateMeleeSwipe = 15;
constexpr uint32_t kHandStateNoSlowdownA = 29, kHandStateNoSlowdownB = 30;
constexpr uint32_t kWeaponClassThrowingKnife = 9;
constexpr int kStickGraph = 3;
constexpr uint8_t kEntityTypePlayer = 1, kEntityTypeAgent = 18;
constexpr uint32_t kFieldOfViewHash = 0x8572B2C7;       // cg_fieldOfView
constexpr uint32_t kFieldOfViewScaleHash = 0x79A1090F;  // cg_fieldOfViewScale
constexpr uint32_t kVirtualLobbyControlHash = 0xBE8267BD;  // vlobby_playerControl

// The states are kept per local client, while the graphs and the omnvar index are shared by all of
// them.
struct AimAssistGlobals {
  AimAssistState clients[CG_MAX_LOCAL_CLIENTS];
  // A graph file the content does not have leaves its curve out: the stick passes unchanged.
  GraphFloat graphs[AIM_ASSIST_GRAPH_COUNT];
  bool graphLoaded[AIM_ASSIST_GRAPH_COUNT];
  int fovScaleOmnvar = -2;  // -2 not looked up yet, -1 none defined
};
AimAssistGlobals s_aim;

// Wraps into -180 up to but not including 180: 270 gives (0.75 - floor(1.25)) * 360 = -90, and 180
// itself gives -180.
float NormalizeAngle(float x) { return (x / 360.0f - std::floor(x / 360.0f + 0.5f)) * 360.0f; }

float Dot3(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

float FloatSetting(uint32_t hash, float fallback) {
  const Dvar* d = Dvar_FindByHash(hash);
  return d ? Dvar_GetFloat(d) : fallback;
}

// A missing control dvar counts as no control. The stick then keeps sensitivity 1 instead of the
// profile's values.
bool VirtualLobbyWithoutControl() {
  const Dvar* d = Dvar_FindByHash(kVirtualLobbyControlHash);
  return SV_VirtualLobbyMode() && !(d && Dvar_GetBool(d));
}

const GamerProfile* Profile(int localClient) { return GamerProfile_Get(CL_GetLocalClientControllerIndex(localClient)); }

bool Alternate(const AimAssistPlayerSnapshot* p) { return (p->weaponFlags & kWeaponFlagAlternate) != 0; }

float FovScaleOmnvar(int localClient) {
  // The name is looked up once and a failed lookup is remembered as -1. AimAssist_Init puts -2
  // back, so the index is searched again after it.
  if (s_aim.fovScaleOmnvar == -2) s_aim.fovScaleOmnvar = Omnvar_FindIndexByName("fov_scale");
  if (s_aim.fovScaleOmnvar < 0) return 1.0f;
  const OmnvarSlot* slot = Omnvar_GetValueForClient(localClient, s_aim.fovScaleOmnvar);
  if (!slot) return 1.0f;
  float f;
  // The omnvar slot holds the float's bit pattern, so the bits are copied and not converted.
  memcpy(&f, &slot->value, sizeof(f));
  return f;
}

// Compares the view's vertical half tangent with that of the default field of view. At 65 degrees
// with both scales 1 the reference is tan(32.5) * 0.75, about 0.478: a zoomed tanY of 0.239 halves
// the turn rate and doubles the melee box, which keeps its angular size. tanY must be above zero,
// which AimAssist_UpdateScreenTargets checks before calling.
void AimAssist_UpdateFovScales(int localClient, AimAssistState* st, float tanY) {
  const float s = FovScaleOmnvar(localClient);
  const float scale = FloatSetting(kFieldOfViewScaleHash, 1.0f);
  st->turnRateScale = tanY / (std::tan(0.5f * kDefaultFov * s * scale * kDegToRad) * 0.75f);
  st->meleeBoxScale = std::tan(0.5f * FloatSetting(kFieldOfViewHash, kDefaultFov) * kDegToRad) * 0.75f / tanY;
}

// Turns the box sizes from virtual units into half extents in the same -1..1 screen space as the
// target boxes: with all scales 1 and a 640 wide screen, 90 / 640 is about 0.14. A screen size of
// zero is replaced by 1 to keep the division valid. The melee box depends on the weapon in the
// player snapshot, so BeginCommand repeats this for each command.
void AimAssist_UpdateReticleBoxes(int localClient, AimAssistState* st) {
  const ScreenMapping* m = CL_GetViewScreenMapping(localClient);
  const float mx = m ? m->scaleX : 1.0f, my = m ? m->scaleY : 1.0f;
  const float sx = CL_GetScreenScaleX(), sy = CL_GetScreenScaleY();
  const float w = st->screenWidth > 0.0f ? st->screenWidth : 1.0f;
  const float h = st->screenHeight > 0.0f ? st->screenHeight : 1.0f;
  AimAssistTargetSet* set = &st->set;
  set->slowdownBox[0] = set->lockonBox[0] = kReticleHalfSize * sx * mx / w;
  set->slowdownBox[1] = set->lockonBox[1] = kReticleHalfSize * sy * my / h;
  const WeaponValue weapon = st->player.weapon;
  const bool alt = Alternate(&st->player);
  set->meleeBox[0] = BG_GetWeaponMeleeBoxWidth(weapon, alt) * sx * mx / w * st->meleeBoxScale;
  set->meleeBox[1] = BG_GetWeaponMeleeBoxHeight(weapon, alt) * sy * my / h * st->meleeBoxScale;
}

void ReadScreenSize(int localClient, AimAssistState* st) {
  const ScreenMapping* m = CL_GetViewScreenMapping(localClient);
  st->screenWidth = m ? m->width : 0.0f;
  st->screenHeight = m ? m->height : 0.0f;
}

// Projects the eight corners of a candidate's bounds and keeps their extent as min x, min y, max
// x, max y. Returns false when the box has no extent or lies outside the view, in which case the
// box is not written.
bool AimAssist_ProjectBounds(const AimAssistState* st, const Bounds* b, const float (*transform)[3], float* box) {
  float mn[3] = {kBoundsStart, kBoundsStart, kBoundsStart};
  float mx[3] = {-kBoundsStart, -kBoundsStart, -kBoundsStart};
  // The bits of k choose the sign on each axis: k = 5 is +x, -y, +z.
  for (int k = 0; k < 8; k++) {
    const float corner[3] = {b->centre[0] + ((k & 1) ? b->half[0] : -b->half[0]),
                             b->centre[1] + ((k & 2) ? b->half[1] : -b->half[1]),
                             b->centre[2] + ((k & 4) ? b->half[2] : -b->half[2])};
    float p[3];
    Mat43_TransformPoint(corner, transform, p);
    const auto clip = [&](int row) { return Dot3(p, st->viewMatrix[row]) + st->viewMatrix[row][3]; };
    const float w = clip(3);
    // A corner at or behind the eye plane has no usable projection, and dividing by a negative w
    // would mirror it. The box then covers the remaining corners.
    if (w <= 0.0f) continue;
    // y is negated, so a smaller y is higher on the screen.
    const float v[3] = {clip(0) / w, -clip(1) / w, clip(2) / w};
    for (int i = 0; i < 3; i++) {
      mn[i] = std::min(mn[i], v[i]);
      mx[i] = std::max(mx[i], v[i]);
    }
  }
  // Also catches the case where every corner was skipped, because the start values are still
  // inverted, and the case of a single corner left, where minimum and maximum are equal.
  for (int i = 0; i < 3; i++) {
    if (mn[i] >= mx[i]) return false;
  }
  if (mn[0] > 1.0f || mn[1] > 1.0f || mn[2] > 1.0f || mx[0] < -1.0f || mx[1] < -1.0f || mx[2] < 0.0f) return false;
  // The clamp comes after the visibility test; done earlier, it would pull boxes outside the
  // screen onto its edge. A target partly off screen is afterwards judged by its visible part.
  box[0] = std::clamp(mn[0], -1.0f, 1.0f);
  box[1] = std::clamp(mn[1], -1.0f, 1.0f);
  box[2] = std::clamp(mx[0], -1.0f, 1.0f);
  box[3] = std::clamp(mx[1], -1.0f, 1.0f);
  return true;
}

bool IsCharacter(const ClientEntity* cent) {
  const uint8_t t = cent->currentState.eType;
  return t == kEntityTypePlayer || t == kEntityTypeAgent;
}

// False when a character has no model instance: no target this frame.
bool AimAssist_GetAimPoint(int localClient, ClientEntity* cent, const Bounds* b, float* out) {
  if (IsCharacter(cent)) {
    // AimAssist_GetTagPos raises a drop error when there is no model instance, so it is tested
    // here first and the target is merely skipped.
    if (!Com_GetClientDObj(cent->currentState.number)) return false;
    AimAssist_GetTagPos(localClient, cent, "j_spine4", out);
    return true;
  }
  for (int i = 0; i < 3; i++) out[i] = cent->lerpOrigin[i] + b->centre[i];
  return true;
}

// Builds the matrix that AimAssist_ProjectBounds reads row by row, hence the transpose at the end.
// The projection has no near or far plane: w becomes the view depth and z becomes 1, so the
// projected depth is 1 / depth, and a corner 100 units ahead gets 0.01.
void BuildViewMatrix(AimAssistState* st, float tanX, float tanY) {
  Mat44 view, proj, vp;
  Mat44_ViewFromOriginAxis(st->viewOrigin, st->viewAxis, view);
  memset(proj, 0, sizeof(proj));
  proj[0][0] = 1.0f / tanX;
  proj[1][1] = 1.0f / tanY;
  proj[2][3] = 1.0f;
  proj[3][2] = 1.0f;
  Mat44_Multiply(view, proj, vp);
  Mat44_Transpose(vp, st->viewMatrix);
}

// The melee reach of the charge and of the turn: extended melee wins over the weapon.
float MeleeReach(const AimAssistPlayerSnapshot* p) {
  return p->extendedMelee ? kExtendedMeleeReach : BG_GetWeaponMeleeChargeRange(p->weapon, Alternate(p));
}

// An offhand weapon switches lock-on off, except for the throwing knife class.
bool OffhandBlocks(const AimAssistPlayerSnapshot* p) {
  return (p->weaponFlags & kWeaponFlagOffhand) && BG_GetWeaponClass(p->weapon, Alternate(p)) != kWeaponClassThrowingKnife;
}

// Blends linearly from the first range at a = 0 to the second at a = 1: ranges of 500 and 1500
// give 1000 at half aim.
float AimAssist_GetLockonRange(const AimAssistPlayerSnapshot* p, float a) {
  float ranges[2];
  BG_GetWeaponAimAssistRanges(p->weapon, Alternate(p), ranges);
  return (1.0f - a) * ranges[0] + a * ranges[1];
}

// Yields the factors for the pitch and yaw rates, 1 meaning no slowdown. An active override is
// answered first, before the profile setting, the weapon and the targets are looked at. Its four
// values are pitch and yaw at a = 0, then pitch and yaw at a = 1.
void AimAssist_GetSlowdownFactors(const AimAssistInput* in, const AimAssistState* st, float a, float* fp, float* fy) {
  *fp = *fy = 1.0f;
  const AimAssistPlayerSnapshot* p = &st->player;
  if (st->overrideActive) {
    const float* o = st->overrideFactors;
    *fp = o[0] + (o[2] - o[0]) * a;
    *fy = o[1] + (o[3] - o[1]) * a;
    return;
  }
  const GamerProfile* profile = Profile(in->localClient);
  if (!profile || !profile->aimAssistSlowdown || (p->linkFlags & kLinkFlagViewLocked) ||
      p->handState == kHandStateNoSlowdownA || p->handState == kHandStateNoSlowdownB ||
      BG_GetWeaponIndex(p->weapon) == 0) {
    return;
  }
  // Without ammunition there is no slowdown, unless one of the vehicle weapon bits is set, which
  // skips the ammunition test.
  if (!(p->entityFlags & kEntityFlagsVehicleWeapon) && !p->canFire) return;
  const float reach = AimAssist_GetLockonRange(p, a);
  // Any target within reach that touches the box will do; which one it is does not matter here.
  // The factor runs from 0.4 at the hip to 0.5 fully aimed.
  if (AimAssist_FindTargetInBox(&st->set, reach, st->set.slowdownBox[0], st->set.slowdownBox[1])) {
    *fp = *fy = 0.4f + 0.1f * a;
  }
  if (OffhandBlocks(p)) *fp = 1.0f;
}

// Returns a multiplier for both axes, not a new deflection, so 1 leaves the stick unchanged. The
// deflection is clamped because two full axes together give about 1.41.
float StickCurve(float m) {
  if (!s_aim.graphLoaded[kStickGraph]) return 1.0f;
  return GraphFloat_Evaluate(&s_aim.graphs[kStickGraph], std::clamp(m, 0.0f, 1.0f));
}

// Turns the stick into a view change: response curve, axis damping, a top speed per axis, then a
// ramp towards the wanted speed. The result is added to the output angles, so the other assists
// can add theirs.
void AimAssist_ApplyStickInput(const AimAssistInput* in, AimAssistOutput* out, AimAssistState* st, float a) {
  const float t = in->frameTime;
  float sp = 1.0f, sy = 1.0f;
  if (!VirtualLobbyWithoutControl()) {
    if (const GamerProfile* profile = Profile(in->localClient)) {
      sp = profile->viewSensitivityPitch;
      sy = profile->viewSensitivityYaw;
    }
  }
  const float m = std::sqrt(in->pitchAxis * in->pitchAxis + in->yawAxis * in->yawAxis);
  const float g = StickCurve(m);
  float p = g * in->pitchAxis, y = g * in->yawAxis;
  // The weaker axis shrinks by the difference between the two, which steadies nearly straight
  // movements: 1.0 and 0.5 become 1.0 and 0.25, while an exact diagonal is unchanged.
  if (std::fabs(p) > std::fabs(y)) {
    y *= 1.0f - (std::fabs(p) - std::fabs(y));
  } else {
    p *= 1.0f - (std::fabs(y) - std::fabs(p));
  }
  float fp, fy;
  AimAssist_GetSlowdownFactors(in, st, a, &fp, &fy);
  // Top speeds in degrees per second before the scales: pitch goes from 90 at the hip to 55 aimed,
  // yaw from 260 to 90.
  float maxP = (90.0f - 35.0f * a) * st->turnRateScale * fp * sp;
  float maxY = (260.0f - 170.0f * a) * st->turnRateScale * fy * sy;
  // A cap of 0 means no cap. Caps are applied after all scales, so sensitivity cannot lift the
  // speed above them.
  if (in->pitchRateCap != 0.0f && in->pitchRateCap < maxP) maxP = in->pitchRateCap;
  if (in->yawRateCap != 0.0f && in->yawRateCap < maxY) maxY = in->yawRateCap;
  const float wantP = std::fabs(p) * maxP, wantY = std::fabs(y) * maxY;
  // Speeding up is limited to 1200 degrees per second squared times the sensitivity, about 19
  // degrees per second in a 16 ms frame at sensitivity 1, while slowing down takes effect at once.
  // The stored rates carry over to the next command and hold no sign; the direction is applied
  // below.
  st->pitchRate = wantP > st->pitchRate ? Math_ApproachConstant(wantP, st->pitchRate, 1200.0f * sp, t) : wantP;
  st->yawRate = wantY > st->yawRate ? Math_ApproachConstant(wantY, st->yawRate, 1200.0f * sy, t) : wantY;
  out->pitch += st->pitchRate * t * (p < 0.0f ? -1.0f : 1.0f);
  out->yaw += st->yawRate * t * (y < 0.0f ? -1.0f : 1.0f);
}

// A target kept from the last command must be strictly inside the reach.
const AimTarget* AimAssist_GetBestLockonTarget(const AimAssistTargetSet* set, int previous, float reach) {
  // The target of the last command is kept while it stays in reach and in the box, even if another
  // now sorts ahead of it. Without this the lock could jump between two targets of similar rank.
  const AimTarget* target = AimAssist_FindTargetByEntity(set, previous);
  if (target && target->distSq < reach * reach &&
      AimAssist_IsBoxInReticle(target->box, target->box + 2, set->lockonBox[0], set->lockonBox[1])) {
    return target;
  }
  return AimAssist_FindTargetInBox(set, reach, set->lockonBox[0], set->lockonBox[1]);
}

// Turns the view with the target's movement across it, by a share of the angular speed, and does
// not pull the aim onto the target. It runs on the unscaled frame time, unlike the stick.
void AimAssist_ApplyLockon(const AimAssistInput* in, AimAssistOutput* out, AimAssistState* st, float a) {
  const float t = in->unscaledFrameTime;
  const int previous = st->lockonTarget;
  // Cleared before the checks, so every early return below also drops the lock. The old number
  // lives on in previous for the search.
  st->lockonTarget = AIM_ASSIST_NO_ENTITY;
  const AimAssistPlayerSnapshot* p = &st->player;
  const GamerProfile* profile = Profile(in->localClient);
  if (!profile || !profile->aimAssistLockon || OffhandBlocks(p) || (p->linkFlags & kLinkFlagViewLocked)) return;
  // Lock-on needs some input from the player: with look and strafe all inside the dead zone the
  // view is left alone.
  if (std::fabs(in->pitchAxis) < kStickDeadZone && std::fabs(in->yawAxis) < kStickDeadZone &&
      std::fabs(in->strafeAxis) < kStickDeadZone) {
    return;
  }
  if (BG_GetWeaponIndex(p->weapon) == 0) return;
  const float reach = AimAssist_GetLockonRange(p, a);
  const AimTarget* target = AimAssist_GetBestLockonTarget(&st->set, previous, reach);
  // The distance is a divisor below, so zero is refused; written this way the test refuses NaN
  // too.
  if (!target || !(target->distSq > 0.0f)) return;
  st->lockonTarget = target->entityNum;
  const float d = std::sqrt(target->distSq);
  // The target's speed relative to the player, along the view's up and left axes. Movement
  // straight towards or away from the viewer has no part in it.
  const float up = Dot3(target->velocity, st->viewAxis[2]) - Dot3(p->velocity, st->viewAxis[2]);
  const float left = Dot3(target->velocity, st->viewAxis[1]) - Dot3(p->velocity, st->viewAxis[1]);
  // Speed over distance gives radians per second, and 180 / pi makes that degrees: 100 units per
  // second at 500 units is about 11.5, of which 0.6 is applied, about 6.9. Pitch grows downwards,
  // so upward movement is subtracted. The rotation of the mover under the player is taken out on
  // both axes by the same share.
  out->pitch -= kLockonGain * (NormalizeAngle(p->moverAngularVelocity[0]) + up / (d * kPi) * 180.0f) * t;
  out->yaw += kLockonGain * (left / (d * kPi) * 180.0f - NormalizeAngle(p->moverAngularVelocity[1])) * t;
}

// Steps 1-4 of a command; false when nothing more happens.
bool BeginCommand(const AimAssistInput* in, AimAssistOutput* out, AimAssistState** state, float* ads) {
  // The output starts as a copy of the input, so a command that stops here passes through with its
  // own angles and melee fields.
  out->pitch = in->pitch;
  out->yaw = in->yaw;
  out->meleeChargeEnt = in->meleeChargeEnt;
  out->meleeChargeDist = in->meleeChargeDist;
  AimAssistState* st = AimAssist_GetState(in->localClient);
  if (!st || !st->initialised) return false;
  AimAssist_UpdateReticleBoxes(in->localClient, st);
  float a = st->player.adsFraction;
  // A seated player holding the aim button, or a linked weapon that counts as aimed, is treated as
  // fully aimed whatever fraction the snapshot holds.
  if (((st->player.entityFlags & kEntityFlagsSeated) && (in->buttons & kButtonAds)) ||
      CG_LinkedWeaponAlwaysAimed(in->localClient)) {
    a = 1.0f;
  }
  st->adsFraction = a;
  *state = st;
  *ads = a;
  return true;
}

}  // namespace

AimAssistState* AimAssist_GetState(int localClient) {
  return localClient >= 0 && localClient < CG_MAX_LOCAL_CLIENTS ? &s_aim.clients[localClient] : nullptr;
}

// Leaves the client uninitialised: until AimAssist_Reset has run, commands pass through unchanged
// and no target set is built.
void AimAssist_Init(int localClient) {
  AimAssistState* st = AimAssist_GetState(localClient);
  if (!st) return;
  memset(st, 0, sizeof(*st));
  for (int i = 0; i < AIM_ASSIST_GRAPH_COUNT; i++) {
    char name[64];
    snprintf(name, sizeof(name), "aim_assist/view_input_%d.graph", i);
    // The asset lookup can hand back a default asset for a missing file, so that is tested as well
    // before the graph is parsed.
    s_aim.graphLoaded[i] = DB_FindXAssetHeader(ASSET_TYPE_RAWFILE, name, 0) &&
                           !DB_IsXAssetDefault(ASSET_TYPE_RAWFILE, name);
    if (s_aim.graphLoaded[i]) GraphFloat_Load(&s_aim.graphs[i], name, 1.0f);
  }
  s_aim.fovScaleOmnvar = -2;
}

// Empties the whole state, including candidates and any slowdown override, and makes it usable.
// Zero is a valid entity number, so the two target fields need the explicit no-entity value after
// the memset.
void AimAssist_Reset(int localClient, const PlayerState* ps) {
  AimAssistState* st = AimAssist_GetState(localClient);
  if (!st) return;
  memset(st, 0, sizeof(*st));
  st->initialised = 1;
  st->turnRateScale = st->meleeBoxScale = 1.0f;
  ReadScreenSize(localClient, st);
  st->set.melee.target = AIM_ASSIST_NO_ENTITY;
  st->lockonTarget = AIM_ASSIST_NO_ENTITY;
  const float zero[3] = {0.0f, 0.0f, 0.0f};
  AimAssist_UpdatePlayerSnapshot(localClient, ps, ps->velocity, zero);
}

// Collects from the player state what later commands and the next target set need, so these read
// one consistent copy. The order matters at the end: the ammunition test uses the weapon and the
// flags stored above it.
void AimAssist_UpdatePlayerSnapshot(int localClient, const PlayerState* ps, const float* velocity,
                                    const float* moverAngularVelocity) {
  AimAssistState* st = AimAssist_GetState(localClient);
  const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClient);
  if (!st || !cgs || !ps) return;
  AimAssistPlayerSnapshot* p = &st->player;
  p->weapon = BG_GetPlayerActiveWeapon(ps);
  // On a vehicle weapon the ranges, boxes and ammunition are those of the used entity's weapon,
  // not of the one the player carries. The number is checked because it indexes the entity array.
  if ((static_cast<uint32_t>(ps->eFlags) & kEntityFlagsVehicleWeapon) && ps->usedEntityNum >= 0 &&
      ps->usedEntityNum < CG_MAX_ENTITIES) {
    p->weapon = g_cgEntities[localClient][ps->usedEntityNum].currentState.weapon;
  }
  p->handState = ps->hands[0].weaponState;
  p->weaponFlags = ps->weapFlags;
  p->thirdPerson = BG_IsThirdPerson(ps) ? 1 : 0;
  p->extendedMelee = (ps->perks[0] & kPerkExtendedMelee) ? 1 : 0;
  memcpy(p->velocity, velocity, sizeof(p->velocity));
  p->entityFlags = static_cast<uint32_t>(ps->eFlags);
  p->linkFlags = static_cast<uint32_t>(ps->linkFlags);
  p->adsFraction = ps->adsFraction;
  const CgActiveFrameState* frame = CG_GetActiveFrameState(localClient);
  p->frameTime = frame ? static_cast<float>(frame->frameTime) / 1000.0f : 0.0f;
  p->moverEntity = ps->groundEntityNum;
  memcpy(p->moverAngularVelocity, moverAngularVelocity, sizeof(p->moverAngularVelocity));
  p->canFire = BG_GetTotalAmmo(ps, p->weapon, Alternate(p)) >= 1 ? 1 : 0;
}

void AimAssist_ClearStoredPositions(int localClient) {
  // Clearing the flags is enough, as a stored position is read only where its flag is set.
  if (AimAssistState* st = AimAssist_GetState(localClient)) memset(st->storedFlags, 0, sizeof(st->storedFlags));
}

// Remembers where a candidate stood, so that the next target set can derive its velocity from the
// distance moved. The slot is the candidate's index, so the list must keep its order until
// AimAssist_UpdateScreenTargets has run. An entity that is not a candidate is ignored.
void AimAssist_StorePreviousPosition(int localClient, int entityNum) {
  AimAssistState* st = AimAssist_GetState(localClient);
  const ClientEntity* cent = CG_GetClientEntity(localClient, entityNum);
  if (!st || !cent) return;
  // Indexed like the candidate list the next target set projects.
  for (int i = 0; i < st->candidateCount; i++) {
    if (st->candidates[i].entityNum != entityNum) continue;
    memcpy(st->storedPositions[i], cent->lerpOrigin, sizeof(st->storedPositions[i]));
    st->storedFlags[i] = 1;
    return;
  }
}

// Rebuilds the target set for the current view. Each candidate is projected, given a velocity and
// an aim point, and inserted in order of preference; one that fails a step is left out for this
// frame. Both half tangents must be above zero because the scales and the projection divide by
// them.
void AimAssist_UpdateScreenTargets(int localClient, const float* eye, const float* viewOrigin, const float* viewAngles,
                                   float tanHalfX, float tanHalfY) {
  AimAssistState* st = AimAssist_GetState(localClient);
  if (!st || !st->initialised || !(tanHalfX > 0.0f) || !(tanHalfY > 0.0f)) return;
  AimAssistTargetSet* set = &st->set;
  memcpy(set->eye, eye, sizeof(set->eye));
  memcpy(st->viewOrigin, viewOrigin, sizeof(st->viewOrigin));
  memcpy(set->viewAngles, viewAngles, sizeof(set->viewAngles));
  Math_AnglesToAxis(viewAngles, st->viewAxis);
  AimAssist_UpdateFovScales(localClient, st, tanHalfY);
  ReadScreenSize(localClient, st);
  BuildViewMatrix(st, tanHalfX, tanHalfY);
  set->count = 0;
  for (int i = 0; i < st->candidateCount; i++) {
    const AimAssistCandidate& c = st->candidates[i];
    ClientEntity* cent = CG_GetClientEntity(localClient, c.entityNum);
    if (!cent || !(cent->flags & CG_CENT_VALID)) continue;
    float transform[4][3];
    Math_AnglesToAxis(cent->lerpAngles, transform);
    memcpy(transform[3], cent->lerpOrigin, sizeof(transform[3]));
    AimTarget target{};
    if (!AimAssist_ProjectBounds(st, &c.bounds, transform, target.box)) continue;
    const float dt = st->player.frameTime;
    // With the player on a ground entity and a stored position at hand, the velocity is the
    // distance moved over the frame time: 4 units in 0.016 s give 250 per second. A frame time of
    // 0 gives no velocity instead of a division by zero.
    if (st->player.moverEntity != AIM_ASSIST_NO_ENTITY && st->storedFlags[i]) {
      for (int k = 0; k < 3; k++) {
        target.velocity[k] = dt != 0.0f ? (cent->lerpOrigin[k] - st->storedPositions[i][k]) / dt : 0.0f;
      }
    } else {
      memcpy(target.velocity, c.velocity, sizeof(target.velocity));
    }
    if (!AimAssist_GetAimPoint(localClient, cent, &c.bounds, target.aimPoint)) continue;
    target.entityNum = c.entityNum;
    // The centre of the clamped box. The view centre is (0, 0), so the squared length tells how
    // far the target is from the crosshair.
    const float cx = (target.box[0] + target.box[2]) * 0.5f, cy = (target.box[1] + target.box[3]) * 0.5f;
    target.screenDistSq = cx * cx + cy * cy;
    target.character = IsCharacter(cent) ? 1 : 0;
    target.distSq = c.distSq;
    AimAssist_AddScreenTarget(set, &target);
  }
}

// True when a ranks ahead of b. Differences are taken relative to the larger value, which makes
// the 0.21 threshold independent of scale: squared distances of 10000 and 8100 differ by 0.19 and
// count as close. The comparisons are strict, so of two equal targets neither ranks ahead.
bool AimAssist_CompareScreenTargets(const AimTarget* a, const AimTarget* b) {
  const float maxD = std::max(a->distSq, b->distSq), maxS = std::max(a->screenDistSq, b->screenDistSq);
  const float rd = maxD > 0.0f ? std::fabs(a->distSq - b->distSq) / maxD : 0.0f;
  const float rs = maxS > 0.0f ? std::fabs(a->screenDistSq - b->screenDistSq) / maxS : 0.0f;
  if (rd < kCloseRatio) {
    // At similar distance the crosshair decides, with a handicap for anything that is not a
    // character: an object at the exact centre scores 0.25 and loses to a character at 0.2.
    const float pa = a->character ? 0.0f : kNonCharacterPenalty, pb = b->character ? 0.0f : kNonCharacterPenalty;
    return b->screenDistSq + pb > a->screenDistSq + pa;
  }
  // Clearly different distances but a similar offset from the crosshair: the nearer target wins.
  // If both differ, the offset decides.
  if (rs < kCloseRatio) return b->distSq > a->distSq;
  return b->screenDistSq > a->screenDistSq;
}

void AimAssist_AddScreenTarget(AimAssistTargetSet* set, const AimTarget* target) {
  AimAssist_InsertSorted(set->targets, &set->count, AIM_ASSIST_MAX_TARGETS, *target,
                         [](const AimTarget& a, const AimTarget& b) { return AimAssist_CompareScreenTargets(&a, &b); });
}

// Tests for overlap, not containment, and touching edges count. With a half width of 0.14 a box
// from 0.1 to 0.3 passes on that axis, and one from 0.2 to 0.3 does not.
bool AimAssist_IsBoxInReticle(const float* boxMin, const float* boxMax, float halfWidth, float halfHeight) {
  return halfWidth >= boxMin[0] && boxMax[0] >= -halfWidth && halfHeight >= boxMin[1] && boxMax[1] >= -halfHeight;
}

// Returns the first match, which is the preferred one because AimAssist_AddScreenTarget keeps the
// set sorted. The reach is inclusive here, and null means no match.
const AimTarget* AimAssist_FindTargetInBox(const AimAssistTargetSet* set, float reach, float halfWidth,
                                           float halfHeight) {
  for (int i = 0; i < set->count; i++) {
    const AimTarget* t = &set->targets[i];
    if (t->distSq <= reach * reach && AimAssist_IsBoxInReticle(t->box, t->box + 2, halfWidth, halfHeight)) return t;
  }
  return nullptr;
}

const AimTarget* AimAssist_FindTargetByEntity(const AimAssistTargetSet* set, int entityNum) {
  if (entityNum == AIM_ASSIST_NO_ENTITY) return nullptr;
  for (int i = 0; i < set->count; i++) {
    if (set->targets[i].entityNum == entityNum) return &set->targets[i];
  }
  return nullptr;
}

void AimAssist_UpdateGamepadInput(const AimAssistInput* in, AimAssistOutput* out) {
  AimAssistState* st;
  float a;
  if (!BeginCommand(in, out, &st, &a)) return;
  const PlayerState* ps = CG_PredictedPlayerState(in->localClient);
  // The stick sets the base turn, then the melee turn and lock-on add to it. Without a predicted
  // player state the two melee steps are left out, but stick and lock-on still work.
  AimAssist_ApplyStickInput(in, out, st, a);
  if (ps) AimAssist_UpdateMeleeTurn(in, out, ps, &st->set, &st->player);
  AimAssist_ApplyLockon(in, out, st, a);
  if (ps) AimAssist_UpdateMeleeCharge(in, out, ps, &st->set, &st->player);
}

void AimAssist_UpdateMouseInput(const AimAssistInput* in, AimAssistOutput* out) {
  AimAssistState* st;
  float a;
  if (!BeginCommand(in, out, &st, &a)) return;
  const PlayerState* ps = CG_PredictedPlayerState(in->localClient);
  // The mouse gets neither slowdown nor lock-on, just the two melee steps, and both need the
  // predicted player state.
  if (!ps) return;
  AimAssist_UpdateMeleeTurn(in, out, ps, &st->set, &st->player);
  AimAssist_UpdateMeleeCharge(in, out, ps, &st->set, &st->player);
}

// Picks the target of a melee turn and takes the current view angles as the start of the turn.
// With nothing in reach the state becomes 0; the acquired mark is kept either way, since the
// caller owns it.
void AimAssist_AcquireMeleeTurnTarget(AimAssistTargetSet* set, const AimAssistPlayerSnapshot* player) {
  AimAssistMeleeTurn* m = &set->melee;
  const AimTarget* t = AimAssist_FindTargetInBox(set, MeleeReach(player), set->meleeBox[0], set->meleeBox[1]);
  if (t) {
    *m = {1, t->entityNum, set->viewAngles[0], 0.0f, set->viewAngles[1], 0.0f, m->acquired};
  } else {
    *m = {0, AIM_ASSIST_NO_ENTITY, 0.0f, 0.0f, 0.0f, 0.0f, m->acquired};
  }
}

// Moves a private pair of angles towards the target and adds just each step to the output. The
// player's own turning in the same command is therefore kept and not overwritten.
void AimAssist_ApplyMeleeTurn(const AimAssistInput* in, AimAssistOutput* out, AimAssistTargetSet* set,
                              const AimTarget* t, const AimAssistPlayerSnapshot* player) {
  AimAssistMeleeTurn* m = &set->melee;
  float dir[3], angles[3];
  for (int i = 0; i < 3; i++) dir[i] = t->aimPoint[i] - set->eye[i];
  Math_VectorToAngles(dir, angles);
  if (player->thirdPerson) angles[0] -= kThirdPersonPitchOffset;
  const float rate = BG_GetWeaponMeleeTurnRate(player->weapon, Alternate(player));
  const float np = Math_AngleLerpTowards(angles[0], m->currentPitch, rate, in->frameTime);
  const float ny = Math_AngleLerpTowards(angles[1], m->currentYaw, rate, in->frameTime);
  // The step is wrapped so that crossing the 180 degree seam stays small: from 179 to -179 is
  // -358, which becomes 2.
  out->pitch += NormalizeAngle(np - m->currentPitch);
  out->yaw += NormalizeAngle(ny - m->currentYaw);
  m->currentPitch = np;
  m->currentYaw = ny;
}

// Runs while the hand is in one of the two melee states; any other state or no weapon resets the
// turn, which makes the next melee acquire anew.
void AimAssist_UpdateMeleeTurn(const AimAssistInput* in, AimAssistOutput* out, const PlayerState* ps,
                               AimAssistTargetSet* set, const AimAssistPlayerSnapshot* player) {
  AimAssistMeleeTurn* m = &set->melee;
  if (BG_GetWeaponIndex(player->weapon) == 0 ||
      (player->handState != kHandStateMeleeCharge && player->handState != kHandStateMeleeSwipe)) {
    *m = {0, AIM_ASSIST_NO_ENTITY, 0.0f, 0.0f, 0.0f, 0.0f, 0};
    return;
  }
  // A target is sought once per melee. The mark is set even when nothing was found, so a target
  // that comes into reach later in the same melee is not picked up.
  if (ps->lean == 0.0f && !m->acquired) {
    AimAssist_AcquireMeleeTurnTarget(set, player);
    m->acquired = 1;
  }
  if (m->state != 1) return;
  const AimTarget* t = m->target > 2046 ? nullptr : AimAssist_FindTargetByEntity(set, m->target);
  // The target has left the set. The turn ends for the rest of this melee, because the acquired
  // mark stays set.
  if (!t) {
    m->state = 0;
    m->target = AIM_ASSIST_NO_ENTITY;
    m->currentPitch = m->targetPitch = m->currentYaw = m->targetYaw = 0.0f;
    return;
  }
  AimAssist_ApplyMeleeTurn(in, out, set, t, player);
}

// Reports the target and distance of a melee charge in the command when the melee button is held,
// the player is not prone and a target is within the charge reach.
void AimAssist_UpdateMeleeCharge(const AimAssistInput* in, AimAssistOutput* out, const PlayerState* ps,
                                 const AimAssistTargetSet* set, const AimAssistPlayerSnapshot* player) {
  // Zeroed before the checks, so each early return reports no charge distance.
  out->meleeChargeDist = 0;
  if (!(in->buttons & kButtonMelee) || (ps->moveFlags & kMoveFlagProne)) return;
  const AimTarget* t = AimAssist_FindTargetInBox(set, MeleeReach(player), set->meleeBox[0], set->meleeBox[1]);
  if (!t) return;
  const float plain = BG_GetWeaponMeleeRange(ps->perks, ps->weapon, (ps->weapFlags & kWeaponFlagAlternate) != 0);
  // A target already within the plain melee range needs no charge.
  if (plain * plain > t->distSq) return;
  // Whole units in one byte: 100.7 becomes 100, and the reach has to stay below 256 to fit.
  out->meleeChargeDist = static_cast<uint8_t>(static_cast<int>(std::sqrt(t->distSq)));
  out->meleeChargeEnt = static_cast<uint16_t>(t->entityNum);
}

// Makes the same choice as MeleeReach, from separate arguments instead of the snapshot; a change
// to one belongs in the other.
float AimAssist_GetMeleeChargeRange(const PlayerState*, WeaponValue weapon, bool alternate, bool extendedMelee) {
  return extendedMelee ? kExtendedMeleeReach : BG_GetWeaponMeleeChargeRange(weapon, alternate);
}

// Moves the eye that the melee turn aims from. The projected boxes stay as they are until the next
// target set is built.
void AimAssist_ShiftEyeByMover(int localClient, const float* originChange) {
  AimAssistState* st = AimAssist_GetState(localClient);
  if (!st) return;
  for (int i = 0; i < 3; i++) st->set.eye[i] += originChange[i];
}

void AimAssist_ClearEntityTarget(int localClient, int entityNum) {
  AimAssistState* st = AimAssist_GetState(localClient);
  if (!st) return;
  // The turn's state is left at 1: the next AimAssist_UpdateMeleeTurn finds no target for the
  // no-entity number and ends the turn itself.
  if (st->set.melee.target == entityNum) st->set.melee.target = AIM_ASSIST_NO_ENTITY;
  if (st->lockonTarget == entityNum) st->lockonTarget = AIM_ASSIST_NO_ENTITY;
}

// Copies the factors, in the order AimAssist_GetSlowdownFactors reads them. They stay in force
// until cleared or until the state is initialised or reset.
void AimAssist_SetSlowdownOverride(int localClient, const float* factors) {
  AimAssistState* st = AimAssist_GetState(localClient);
  if (!st) return;
  memcpy(st->overrideFactors, factors, sizeof(st->overrideFactors));
  st->overrideActive = 1;
}

void AimAssist_ClearSlowdownOverride(int localClient) {
  AimAssistState* st = AimAssist_GetState(localClient);
  if (!st) return;
  st->overrideActive = 0;
  memset(st->overrideFactors, 0, sizeof(st->overrideFactors));
}

void AimAssist_ArchiveState(int localClient, MemFile* archive) {
  AimAssistState* st = AimAssist_GetState(localClient);
  if (!st) return;
  // The flag and then the factors: this order is the archive's layout, so saving and loading must
  // both go through it unchanged.
  MemFile_Transfer(archive, 1, &st->overrideActive);
  for (float& f : st->overrideFactors) MemFile_Transfer(archive, sizeof(f), &f);
}

void AimAssist_GetTagPos(int localClient, ClientEntity* cent, const char* tag, float* out) {
  DObj* obj = Com_GetClientDObj(cent->currentState.number);
  float axis[3][3];
  // A missing instance and a missing tag both end in a drop error, so callers that can meet an
  // entity without a model have to test for it first.
  if (!obj || !CG_DObjGetWorldTagMatrix(localClient, cent, obj, SL_FindString(tag), out, axis)) {
    Com_Error(ERR_DROP, "AimAssist_GetTagPos: Cannot find tag [%s] on entity %i.\n", tag, cent->currentState.number);
  }
}

bool CG_AcceptsGamepadAim(int localClient) {
  const AimAssistState* st = AimAssist_GetState(localClient);
  const GamerProfile* profile = Profile(localClient);
  return st && profile && profile->gpadEnabled;
}
