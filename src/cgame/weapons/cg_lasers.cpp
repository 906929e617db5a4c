/*
 * Draws weapon laser beams, with their end effect and line light, for the view weapon, for listed
 * entities and between two given points. CG_RegisterLasers fills the slot table. In a frame
 * CG_ClearLaserList has to come first and the view weapon's draw before CG_DrawLaserList, which
 * skips the entity that the view weapon has claimed. An entity's draw picks a definition, finds a
 * tag on the weapon's models, traces along its forward axis and hands the result to EmitBeam; the
 * two-point form reaches EmitBeam without a trace.
 */
#include "cgame/weapons/cg_lasers.h"

#include <cmath>
#include <cstring>

#include "anim/dobj.h"
#include "anim/dobj_query.h"
#include "anim/xmodel.h"
#include "anim/xmodel_types.h"
#include "bgame/bg_entity_types.h"
#include "bgame/weapons/bg_weapon_fields.h"
#include "bgame/weapons/bg_weapon_laser.h"
#include "bgame/weapons/bg_weapon_models.h"
#include "bgame/weapons/bg_weapon_rules.h"
#include "bgame/weapons/bg_weapons.h"
#include "cgame/cg_active_frame.h"
#include "cgame/cg_client_info.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_helpers.h"
#include "cgame/cg_module.h"
#include "cgame/entities/cg_pose.h"
#include "cgame/entities/cg_trace.h"
#include "cgame/predict/cg_predict.h"
#include "cgame/weapons/cg_view_model.h"
#include "client/cl_cgame.h"
#include "collision/cm_trace.h"
#include "core/math/math_vector.h"
#include "database/db_laser.h"
#include "fx/fx_beams.h"
#include "fx/fx_line_lights.h"
#include "fx/fx_spawn.h"
#include "fx/fx_types.h"
#include "script/scr_stringlist.h"

namespace {

constexpr uint32_t kWeaponFlagAlternate = 0x4000;
constexpr uint32_t kStatusSeesHiddenLasers = 0xC000;
constexpr int kNoOwner = CG_ENTITY_NONE;
constexpr uint8_t kBoneNotFound = 255;

struct LaserGlobals {
  const LaserDef* table[CG_LASER_TABLE_SIZE];
  CgLaserListEntry list[CG_LASER_LIST_LIMIT];
  int listCount;
  int viewWeaponEntity;  // the entity whose laser the view weapon drew this frame, or -1
};
LaserGlobals s_laser{{}, {}, 0, -1};

bool IsCharacter(int eType) { return eType == ET_PLAYER || eType == ET_AGENT; }

// The weapon whose models carry the tag, and its main model: the gun model for the predicted
// player, else the world model.
struct LaserWeapon {
  WeaponValue weapon;
  bool alt;
  const XModel* main;
};

const XModel* WeaponModel(const PlayerState* ps, WeaponValue weapon, bool alt) {
  bool variant = false;
  uint32_t camo = 0, emblem = 0;
  if (ps) {
    BG_GetWeaponModelVariant(weapon, alt, &variant, &camo, &emblem);
    return BG_GetWeaponGunModel(weapon, alt, variant ? 1 : 0);
  }
  BG_GetWeaponWorldModelVariant(weapon, alt, &variant, &camo, &emblem);
  return BG_GetWeaponWorldModel(weapon, alt, variant ? 1 : 0);
}

// With a player state given, the entity is not read. A weapon of 0 leaves main null, which ends
// the search in FindWeaponModelBone.
LaserWeapon FindLaserWeapon(const PlayerState* ps, const ClientEntity* ce) {
  LaserWeapon w{};
  if (ps) {
    w.weapon = BG_GetPlayerActiveWeapon(ps);
    w.alt = (ps->weapFlags & kWeaponFlagAlternate) != 0;
  } else {
    w.weapon = ce->currentState.weapon;
    w.alt = ce->currentState.weaponFlag != 0;
  }
  w.main = w.weapon ? WeaponModel(ps, w.weapon, w.alt) : nullptr;
  return w;
}

// An instance holds a composite model as its parts, one after the other.
bool IsOrHoldsModel(const XModel* wanted, const XModel* model) {
  return wanted && (wanted == model || DObj_IsPartOf(wanted, model));
}

// The attachment's model beside the main one: its view model on the gun, else its world model.
const XModel* AttachmentModel(const PlayerState* ps, const AttachmentDef* attachment) {
  return static_cast<const XModel*>(ps ? BG_GetAttachmentViewModel(attachment) : BG_GetAttachmentWorldModel(attachment));
}

// Steps 1-3 of the search: the tag among the weapon's own models of the instance, walked with a
// running bone base.
uint8_t FindWeaponModelBone(const PlayerState* ps, const ClientEntity* ce, const DObj* obj, uint32_t tag) {
  if (!tag || !obj || !obj->models) return kBoneNotFound;
  const LaserWeapon w = FindLaserWeapon(ps, ce);
  if (!w.main) return kBoneNotFound;
  const AttachmentDef* attachments[8] = {};
  const int attachmentCount = BG_GetWeaponAttachments(w.weapon, attachments);
  int base = 0;
  bool mainSeen = false, inMain = false;
  for (int m = 0; m < obj->numModels; m++) {
    const XModel* model = obj->models[m];
    if (!model) continue;
    bool searched = false;
    // The main model may be present as several parts in a row, and each of them is searched. Once
    // that run is broken, a later copy no longer counts as the main model. Models ahead of the run
    // are passed over, though their bones still count.
    if (IsOrHoldsModel(w.main, model) && (!mainSeen || inMain)) {
      mainSeen = inMain = searched = true;
    } else if (mainSeen) {
      inMain = false;
      for (int a = 0; a < attachmentCount && a < 8 && !searched; a++) {
        searched = attachments[a] && IsOrHoldsModel(AttachmentModel(ps, attachments[a]), model);
      }
    }
    uint8_t index = kBoneNotFound;
    if (searched && XModel_GetBoneIndex(model, tag, base, &index)) return index;
    // Added for searched and skipped models alike: with a 60-bone body, a 20-bone gun and then an
    // attachment, the bases are 0, 60 and 80. Leaving one out would shift the bone numbers of the
    // models after it.
    base += model->numBones;
  }
  return kBoneNotFound;
}

uint8_t FindInstanceBone(const DObj* obj, uint32_t tag) {
  // The look-up's in value is a cache: 255 would answer "not found" without searching.
  uint8_t index = DOBJ_NO_START_BONE;
  if (!tag || !obj || !DObj_GetBoneIndex(obj, tag, &index)) return kBoneNotFound;
  return index;
}

// The bone's world pose on whichever record owns the instance: the entity's, or the view model's
// pseudo entity when the instance is a hand of the view weapon.
bool LaserBoneWorldPose(int localClientNum, const ClientEntity* ce, const DObj* obj, int bone, CgLaserOrigin* out) {
  const int own = ce->currentState.number;
  // The owner is found by comparing pointers with the instances registered now, so an instance
  // that belongs to neither the entity nor a hand gives false.
  if (Com_GetClientDObj(own) == obj) return CG_DObjGetWorldBoneMatrix(localClientNum, own, bone, out->origin, out->axis);
  for (int hand = 0; hand < CG_VIEWMODEL_HANDS; hand++) {
    const int number = CG_ViewModelEntityNumber(localClientNum, hand);
    if (Com_GetClientDObj(number) != obj) continue;
    ClientEntity* record = CG_GetEntity(localClientNum, number);
    return record && CG_GetBoneWorldTransform(localClientNum, record, const_cast<DObj*>(obj), bone, out->origin,
                                              out->axis);
  }
  return false;
}

// dir has to be of unit length, since EmitBeam steps along it by distances.
struct BeamShape {
  float origin[3];
  float dir[3];
  float hitLen;    // where the light's end is measured from
  float fraction;  // of the range
  bool extendLight;
};

// Steps 4-7 of the beam, shared by the traced and the two-point forms.
void EmitBeam(int localClientNum, const BeamShape& s, const float (*axis)[3], const float* viewer, bool hasLight,
              const LaserDef* def, bool playEndEffect) {
  // The visible beam stops endOffset short of the hit, and the end effect is played at that same
  // point.
  const float beamLen = s.hitLen - def->endOffset;
  float end[3];
  Vec3_MA(s.origin, beamLen, s.dir, end);
  // Widens the far end with the viewer's distance from it: at 400 units and a growth of 0.5 the
  // factor is 1 + 400 * 0.5 * 0.01 = 3, so a width of 2 ends at 6. The light's radius takes the
  // same factor.
  const float widthFactor = 1.0f + std::sqrt(Vec3_DistanceSquared(end, viewer)) * def->widthGrowth * 0.01f;
  FxBeam beam{};
  beam.kind = FX_BEAM_TAPERED;
  Vec3_Copy(s.origin, beam.start);
  Vec3_Copy(end, beam.end);
  for (int c = 0; c < 2; c++) {
    for (int i = 0; i < 3; i++) beam.colours[c][i] = def->beamColor[i] * def->beamColorScale[i];
    beam.colours[c][3] = 1.0f;
  }
  beam.width = def->beamWidth;
  beam.noiseOrEndWidth = def->beamWidth * widthFactor;
  beam.material = def->beamMaterial;
  beam.segmentCount = 1;
  beam.texSpread = def->beamParam;
  beam.tube = static_cast<uint8_t>(def->beamFlags & 1);
  FX_AddBeam(&beam);
  if (def->endEffect && playEndEffect) {
    const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClientNum);
    FX_PlayEffectAt(localClientNum, def->endEffect, cgs ? cgs->time : 0, end, axis);
  }
  if (!hasLight) return;
  float ls = def->lightStartOffset;
  float le = s.hitLen - def->lightEndOffset;
  if (s.extendLight) le += def->lightEndExtension;
  // A light that its offsets leave too short, or turn inside out, is stretched about its middle:
  // ls 10 and le 4 give a middle of 7, with half the minimum length on either side. It can then
  // reach past the hit or behind the origin.
  if (le - ls < CG_LASER_MIN_LIGHT_LENGTH) {
    const float mid = (ls + le) * 0.5f;
    ls = mid - CG_LASER_MIN_LIGHT_LENGTH * 0.5f;
    le = mid + CG_LASER_MIN_LIGHT_LENGTH * 0.5f;
  }
  float from[3], to[3], color[3];
  Vec3_MA(s.origin, ls, s.dir, from);
  Vec3_MA(s.origin, le, s.dir, to);
  for (int i = 0; i < 3; i++) color[i] = def->lightColor[i] * def->lightColorScale[i];
  FX_AddLineLight(from, to, color, widthFactor * def->lightRadiusScale, 1.0f, def->light);
}

// The result is never null: without a frame it points to a static zero vector.
const float* ViewOrigin(int localClientNum) {
  const CgActiveFrameState* frame = CG_GetActiveFrameState(localClientNum);
  static const float kZero[3] = {};
  return frame ? frame->scene.viewOrigin : kZero;
}

}  // namespace

// Slot 0 has a fixed name and reads no config string, because it is the fallback for weapons
// without a laser of their own. A slot whose string is empty is set to null, which also clears
// what an earlier call left there.
void CG_RegisterLasers() {
  s_laser.table[0] = DB_FindLaserDef("defaultlaser");
  for (int n = 1; n < CG_LASER_TABLE_SIZE; n++) {
    const char* name = CL_ConfigstringText(CG_CS_LASERS + n);
    s_laser.table[n] = name && name[0] ? DB_FindLaserDef(name) : nullptr;
  }
}

const LaserDef* CG_GetLaserSlot(int index) {
  return index >= 0 && index < CG_LASER_TABLE_SIZE ? s_laser.table[index] : nullptr;
}

void CG_ClearLaserList() {
  s_laser.listCount = 0;
  s_laser.viewWeaponEntity = -1;
}

int CG_GetLaserListCount() { return s_laser.listCount; }

// Keeps the laser index the entity has now. An unknown entity or a full list is passed over
// without notice. Duplicates are not looked for, so an entity added twice is drawn twice.
void CG_AddLaserEntity(int localClientNum, int entityNum) {
  const ClientEntity* ce = CG_GetClientEntity(localClientNum, entityNum);
  if (!ce || s_laser.listCount >= CG_LASER_LIST_LIMIT) return;
  s_laser.list[s_laser.listCount++] = {static_cast<int16_t>(entityNum),
                                       static_cast<int16_t>(ce->currentState.esMember8)};
}

const LaserDef* CG_GetLaserDefForEntity(int localClientNum, const ClientEntity* ce, int laserIndex) {
  // The server's index selects a slot; one past the table means no laser.
  const LaserDef* def = CG_GetLaserSlot(laserIndex);
  if (!def || !def->friendlyLaser || !ce) return def;
  const EntityState& es = ce->currentState;
  // A turret is judged by the entity in its otherEntityNum. With none set it keeps the plain
  // definition, as do entities that are neither characters nor turrets.
  int owner;
  if (IsCharacter(es.eType)) {
    owner = es.number;
  } else if (es.eType == ET_TURRET && es.otherEntityNum != kNoOwner) {
    owner = es.otherEntityNum;
  } else {
    return def;
  }
  const PlayerState* ps = CG_PredictedPlayerState(localClientNum);
  if (ps && owner == ps->clientNum) return def->friendlyLaser;
  const CgClientInfo* theirs = CG_GetClientInfo(localClientNum, owner);
  const CgClientInfo* mine = ps ? CG_GetClientInfo(localClientNum, ps->clientNum) : nullptr;
  // Team 0 does not match itself: another client's laser stays plain when both are on team 0, and
  // turns friendly when both are on team 2. The local player's own laser is settled above without
  // looking at teams.
  if (theirs && mine && theirs->team != 0 && theirs->team == mine->team) return def->friendlyLaser;
  return def;
}

// The weapon's own models are tried for the given tag, tag_laser and tag_flash before the whole
// instance is, so that a flash tag on the gun wins over a laser tag elsewhere on the entity.
// Across the whole instance, tagName itself is looked up just for turrets. Use out only when the
// result is true, since the bone is written before the pose is known.
bool CG_FindLaserOriginTag(int localClientNum, const PlayerState* ps, const ClientEntity* ce, const DObj* obj,
                           uint32_t tagName, CgLaserOrigin* out) {
  if (!ce || !obj) return false;
  const uint32_t laserTag = SL_FindString("tag_laser");
  const uint32_t flashTag = SL_FindString("tag_flash");
  uint8_t bone = FindWeaponModelBone(ps, ce, obj, tagName);
  if (bone == kBoneNotFound) bone = FindWeaponModelBone(ps, ce, obj, laserTag);
  if (bone == kBoneNotFound) bone = FindWeaponModelBone(ps, ce, obj, flashTag);
  if (bone == kBoneNotFound && ce->currentState.eType == ET_TURRET) bone = FindInstanceBone(obj, tagName);
  if (bone == kBoneNotFound) bone = FindInstanceBone(obj, laserTag);
  if (bone == kBoneNotFound) bone = FindInstanceBone(obj, flashTag);
  if (bone == kBoneNotFound) return false;
  out->bone = bone;
  return LaserBoneWorldPose(localClientNum, ce, obj, bone, out);
}

void CG_DrawLaserBeam(int localClientNum, const float* origin, const float (*axis)[3], const PlayerState* ps,
                      const ClientEntity* ce, const float* viewer, bool hasLight, const LaserDef* def,
                      float rangeOverride) {
  // The override counts only if the definition allows it. 0 stands for no override, and NaN is
  // refused because it would spoil each position worked out from the range.
  const bool useOverride = def->useRangeOverride && rangeOverride != 0.0f && !std::isnan(rangeOverride);
  const float range = useOverride ? rangeOverride : def->range;
  float end[3];
  Vec3_MA(origin, range, axis[0], end);
  TraceResult trace{};
  CG_TracePoint(&trace, origin, end, ce->currentState.number, ps ? CG_LASER_CONTENTS_PLAYER : CG_LASER_CONTENTS);
  if (trace.startSolid) return;
  BeamShape s{};
  Vec3_Copy(origin, s.origin);
  Vec3_Copy(axis[0], s.dir);
  // With a range of 1000 and a fraction of 0.25 the hit lies 250 units out.
  s.hitLen = trace.fraction * range;
  s.fraction = trace.fraction;
  s.extendLight = (trace.surfaceFlags & CG_LASER_EXTEND_SURFACES) != 0;
  EmitBeam(localClientNum, s, axis, viewer, hasLight, def, true);
}

void CG_DrawLaserList(int localClientNum) {
  const PlayerState* ps = CG_PredictedPlayerState(localClientNum);
  for (int i = 0; i < s_laser.listCount; i++) {
    const CgLaserListEntry& entry = s_laser.list[i];
    const ClientEntity* ce = CG_GetClientEntity(localClientNum, entry.entityNum);
    const LaserDef* def = ce ? CG_GetLaserDefForEntity(localClientNum, ce, entry.laserIndex) : nullptr;
    if (!def || entry.entityNum == s_laser.viewWeaponEntity) continue;
    // On a character, a definition with hideForPlayers is drawn only if that character is the
    // local player and at least one of the two status bits is set. Other entity types are not
    // affected.
    if (def->hideForPlayers && IsCharacter(ce->currentState.eType) &&
        (!ps || !(ps->statusFlags & kStatusSeesHiddenLasers) || entry.entityNum != ps->clientNum)) {
      continue;
    }
    const DObj* obj = Com_GetClientDObj(entry.entityNum);
    CgLaserOrigin tag;
    // The null player state makes the search use world models, even for the local player's own
    // entity.
    if (!CG_FindLaserOriginTag(localClientNum, nullptr, ce, obj, def->tagName, &tag)) continue;
    CG_DrawLaserBeam(localClientNum, tag.origin, tag.axis, nullptr, ce, ViewOrigin(localClientNum), def->hasLight != 0,
                     def, 0.0f);
  }
}

void CG_DrawEntityLaser(int localClientNum, const PlayerState* ps, const ClientEntity* ce, const DObj* obj,
                        const float* viewer, int laserIndex, float rangeOverride) {
  // Claimed before the checks below, so that a view laser hidden by aiming or left without a tag
  // still keeps CG_DrawLaserList from drawing one on the same entity's world model.
  if (ps && ce) s_laser.viewWeaponEntity = ce->currentState.number;
  const LaserDef* def = ce ? CG_GetLaserDefForEntity(localClientNum, ce, laserIndex) : nullptr;
  // On the view weapon hideForPlayers hides the beam only while the player is fully aimed, unlike
  // its use in the list.
  if (!def || (def->hideForPlayers && ps && BG_IsPlayerFullyAds(ps))) return;
  CgLaserOrigin tag;
  if (!CG_FindLaserOriginTag(localClientNum, ps, ce, obj, def->tagName, &tag)) return;
  // A tag lower than the player's origin gives no beam: with the origin at height 64, a tag at 60
  // is dropped.
  if (ps && ps->origin[2] > tag.origin[2]) return;
  CG_DrawLaserBeam(localClientNum, tag.origin, tag.axis, ps, ce, viewer, def->hasLight != 0, def, rangeOverride);
}

// Without the laser flag this returns before the entity is claimed, so the player's entry in the
// list can still be drawn.
void CG_DrawViewWeaponLaser(int localClientNum, const PlayerState* ps, const ClientEntity* own, const DObj* hand,
                            const float* viewer) {
  if (!ps || !own || !hand || !(ps->eFlags & CG_ENTITY_FLAG_LASER)) return;
  // The player's name index byte, which its entity state carries as the laser index.
  CG_DrawEntityLaser(localClientNum, ps, own, hand, viewer, ps->psMember011, 0.0f);
}

void CG_DrawLaserBetweenPoints(int localClientNum, const float* start, const float* end, int entityNum,
                               WeaponValue weapon, bool altMode) {
  const LaserDef* def = BG_GetWeaponLaser(weapon, altMode);
  if (!def) def = s_laser.table[0];
  // The negated comparison turns away a NaN range along with 0 and negative ones, before the range
  // is divided by below.
  if (!def || !(def->range > 0.0f)) return;
  BeamShape s{};
  float delta[3];
  Vec3_Sub(end, start, delta);
  const float distance = Vec3NormalizeTo(delta, s.dir);
  // Points 300 apart with a range of 1000 give a fraction of 0.3 and an end effect. Points 1500
  // apart give a beam of 1000, a fraction of 1 and no effect, since the beam ends short of the
  // second point.
  float len = distance < def->range ? distance : def->range;
  if (len < 0.0f) len = 0.0f;
  if (len == 0.0f) return;
  Vec3_Copy(start, s.origin);
  s.hitLen = len;
  s.fraction = len / def->range;
  if (s.fraction > 1.0f) s.fraction = 1.0f;
  float axis[3][3];
  Vec3_Copy(s.dir, axis[0]);
  Vec3_Perpendicular(s.dir, axis[1], axis[2]);
  (void)entityNum;
  EmitBeam(localClientNum, s, axis, ViewOrigin(localClientNum), def->hasLight != 0, def, s.fraction < 1.0f);
}

// The attachment's query: the beam's origin on the entity's weapon, traced 8192 units along the
// tag's forward axis.
bool CG_GetLaserTagPoints(int localClientNum, int entityNum, WeaponValue weapon, bool altMode, uint32_t, uint32_t,
                          uint32_t, uint8_t, uint8_t, int, float* start, float* end, float* fraction) {
  const ClientEntity* ce = CG_GetClientEntity(localClientNum, entityNum);
  const DObj* obj = ce ? Com_GetClientDObj(entityNum) : nullptr;
  if (!obj) return false;
  // weapon and altMode choose just the definition, and with it the tag name; the models searched
  // are those of the weapon in the entity's own state.
  const LaserDef* def = BG_GetWeaponLaser(weapon, altMode);
  if (!def) def = s_laser.table[0];
  CgLaserOrigin tag;
  // With no definition at all the tag is 0, which finds nothing, so the search falls back to
  // tag_laser and tag_flash. The three outputs are not written when it fails.
  if (!CG_FindLaserOriginTag(localClientNum, nullptr, ce, obj, def ? def->tagName : 0, &tag)) return false;
  float far[3];
  Vec3_MA(tag.origin, CG_LASER_TAG_REACH, tag.axis[0], far);
  TraceResult trace{};
  CG_TracePoint(&trace, tag.origin, far, entityNum, CG_LASER_CONTENTS);
  Vec3_Copy(tag.origin, start);
  Vec3_MA(tag.origin, CG_LASER_TAG_REACH * trace.fraction, tag.axis[0], end);
  *fraction = std::sqrt(Vec3_DistanceSquared(end, start)) / CG_LASER_TAG_REACH;
  return true;
}
