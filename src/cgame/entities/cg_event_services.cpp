// The client game's plays and stops of sounds and effects for events, shots and impacts.

#include "cgame/entities/cg_event_services.h"

#include <cstring>

#include "anim/dobj.h"
#include "bgame/weapons/bg_weapon_fields.h"
#include "bgame/weapons/bg_weapon_rules.h"
#include "bgame/weapons/bg_weapons.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_helpers.h"
#include "cgame/entities/cg_sound.h"
#include "cgame/entities/cg_tags.h"
#include "cgame/weapons/cg_weapon_fire.h"
#include "core/math/math_vector.h"
#include "fx/fx_spawn.h"
#include "fx/fx_types.h"
#include "online/party/party_voice.h"
#include "online/platform/live_session.h"
#include "script/scr_stringlist.h"
#include "sound/snd_alias.h"
#include "sound/snd_request.h"
#include "sound/snd_types.h"
#include "sound/snd_voice_control.h"

namespace {

// One observer at a time sees the outputs reported here; setting another replaces it.
struct CgEventServiceGlobals {
  CgEventObserver observer;
};
CgEventServiceGlobals s_eventServices;

}  // namespace

void CG_SetEventObserver(CgEventObserver observer) { s_eventServices.observer = observer; }

// The observer runs at once, inside the caller. The functions in this file pass a record on their
// own stack with a borrowed name pointer, so an observer that needs either later has to copy it.
void CG_ReportEventOutput(const CgEventOutput& out) {
  if (s_eventServices.observer) s_eventServices.observer(out);
}

void CG_ReportEventStep(int entityNum, const char* step) {
  CgEventOutput out{};
  out.kind = CG_OUT_STEP;
  out.entityNum = entityNum;
  out.name = step;
  CG_ReportEventOutput(out);
}

static void CG_ReportSound(CgEventOutputKind kind, int entityNum, const char* name, const float* origin) {
  CgEventOutput out{};
  out.kind = kind;
  out.entityNum = entityNum;
  out.name = name;
  // Without an origin the report carries the zeros of the cleared record, which look the same as a
  // sound at the world's origin.
  if (origin) memcpy(out.origin, origin, sizeof(out.origin));
  CG_ReportEventOutput(out);
}

// The entity's current origin; the world and unknown entities stand at the origin.
static void CG_EntityOrigin(int localClientNum, int entityNum, float* origin) {
  const ClientEntity* cent = CG_GetClientEntity(localClientNum, entityNum);
  for (int i = 0; i < 3; i++) origin[i] = cent ? cent->lerpOrigin[i] : 0.0f;
}

// The report goes out before the sound is started, so it shows what was asked for, even if no
// sound comes of it. A null list is neither reported nor played and gives -1.
int32_t CG_PlaySoundAliasAt(int localClientNum, int entityNum, const float* origin, SndAliasList* aliasList) {
  if (!aliasList) return -1;
  CG_ReportSound(CG_OUT_SOUND, entityNum, aliasList->name, origin);
  return CG_PlaySoundAtPosition(localClientNum, entityNum, origin, aliasList, 1.0f, 1.0f);
}

int32_t CG_PlaySoundAliasAtDelayed(int, int entityNum, const float* origin, SndAliasList* aliasList,
                                   uint32_t delayMs) {
  if (!aliasList) return -1;
  CgEventOutput out{};
  out.kind = CG_OUT_SOUND;
  out.entityNum = entityNum;
  out.name = aliasList->name;
  if (origin) memcpy(out.origin, origin, sizeof(out.origin));
  // The report carries the delay in milliseconds, while the sound call below takes hundredths of
  // one.
  out.value = static_cast<float>(delayMs);
  CG_ReportEventOutput(out);
  const SndAlias* alias = SND_PickSoundAlias(aliasList, static_cast<uint32_t>(entityNum));
  if (!alias) return -1;
  constexpr uint32_t kHundredthsPerMs = 100;
  // A delay of 250 ms is passed as 25000. The product is 32 bits wide, so delays up to 42,949,672
  // ms fit.
  return SND_PlayEntSoundAliasExtra(alias, static_cast<uint32_t>(entityNum), origin, 0, 0, delayMs * kHundredthsPerMs);
}

// An entity without a record still gets its sound, played at the world's origin.
int32_t CG_PlaySoundOnEntity(int localClientNum, int entityNum, SndAliasList* aliasList) {
  float origin[3];
  CG_EntityOrigin(localClientNum, entityNum, origin);
  return CG_PlaySoundAliasAt(localClientNum, entityNum, origin, aliasList);
}

int32_t CG_PlayLocalSound(int localClientNum, SndAliasList* aliasList) {
  if (!aliasList) return -1;
  // A local sound belongs to no entity and no place, hence -1 and no origin.
  CG_ReportSound(CG_OUT_SOUND, -1, aliasList->name, nullptr);
  return SND_PlayLocalSoundAliasFromList(localClientNum, aliasList, 0);
}

// Index 0 is no sound for the events, and they carry at most 511.
const char* CG_GetSoundIndexName(int localClientNum, int soundIndex) {
  return soundIndex < 1 || soundIndex > CG_MAX_SOUND_INDEX ? nullptr : CG_GetSoundAliasName(localClientNum, soundIndex);
}

// Turns the index into a name and the name into an alias; either step can fail and give -1, but
// only a missing name also suppresses the report. master selects both the reported kind and the
// maximum-priority play call.
static int32_t CG_PlaySoundIndex(int localClientNum, int entityNum, const float* origin, int soundIndex, bool master) {
  const char* name = CG_GetSoundIndexName(localClientNum, soundIndex);
  if (!name) return -1;
  CG_ReportSound(master ? CG_OUT_SOUND_MASTER : CG_OUT_SOUND, entityNum, name, origin);
  const SndAlias* alias = SND_PickSoundAliasByName(name, static_cast<uint32_t>(entityNum));
  if (!alias) return -1;
  const uint32_t ent = static_cast<uint32_t>(entityNum);
  return master ? SND_PlayEntSoundAliasMaxPriority(alias, ent, origin, 0, 0, nullptr)
                : SND_PlayEntSoundAlias(alias, ent, origin, 0, 0, 0, nullptr);
}

int32_t CG_PlaySoundIndexOnEntity(int localClientNum, int entityNum, const float* origin, int soundIndex) {
  return CG_PlaySoundIndex(localClientNum, entityNum, origin, soundIndex, false);
}

int32_t CG_PlaySoundIndexAsMaster(int localClientNum, int entityNum, const float* origin, int soundIndex) {
  return CG_PlaySoundIndex(localClientNum, entityNum, origin, soundIndex, true);
}

// The stop goes by entity and alias name, found through the same index lookup as the play, so
// callers need not keep what the play returned.
void CG_StopSoundIndexOnEntity(int localClientNum, int entityNum, int soundIndex) {
  const char* name = CG_GetSoundIndexName(localClientNum, soundIndex);
  if (!name) return;
  CG_ReportSound(CG_OUT_STOP_SOUND, entityNum, name, nullptr);
  SND_StopSoundAliasOnEnt(static_cast<uint32_t>(entityNum), name);
}

void CG_StopSoundAliasOnEntity(int, int entityNum, const SndAliasList* aliasList) {
  if (!aliasList) return;
  CG_ReportSound(CG_OUT_STOP_SOUND, entityNum, aliasList->name, nullptr);
  SND_StopSoundAliasOnEnt(static_cast<uint32_t>(entityNum), aliasList->name);
}

void CG_StopSoundsOnEntity(int, int entityNum) {
  // A null name in the report sets this apart from the stop of a single alias.
  CG_ReportSound(CG_OUT_STOP_SOUND, entityNum, nullptr, nullptr);
  SND_StopEntSounds(static_cast<uint32_t>(entityNum));
}

// The effect reported for the entity it plays on (-1: at a point); an impact mark it leaves goes
// on markTarget (2047: the world only).
static void CG_PlayEffectFor(int localClientNum, int entityNum, const EffectDef* effect, const float* origin,
                             const float (*axis)[3], int markTarget = 2047) {
  if (!effect) return;
  CgEventOutput out{};
  out.kind = CG_OUT_EFFECT;
  out.entityNum = entityNum;
  out.name = effect->name;
  // Unlike for the sounds, the origin is required here: it is copied unconditionally.
  memcpy(out.origin, origin, sizeof(out.origin));
  CG_ReportEventOutput(out);
  Mat33 m;
  for (int i = 0; i < 3; i++) {
    // A caller without an orientation gets the identity matrix.
    for (int j = 0; j < 3; j++) m[i][j] = axis ? axis[i][j] : (i == j ? 1.0f : 0.0f);
  }
  const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClientNum);
  // The effect starts at the client's current game time, or at 0 when the client has no globals.
  FX_PlayImpactEffect(localClientNum, effect, cgs ? cgs->time : 0, origin, m, static_cast<int16_t>(markTarget), false);
}

// Reported with entity -1, and any mark it leaves goes on the world only.
void CG_PlayEffectAt(int localClientNum, const EffectDef* effect, const float* origin, const float (*axis)[3]) {
  CG_PlayEffectFor(localClientNum, -1, effect, origin, axis);
}

// Row 0 is dir as given, not normalised here, and the other two rows are derived from it to
// complete the frame.
static void AxisAlongDir(const float* dir, float (*axis)[3]) {
  memcpy(axis[0], dir, sizeof(axis[0]));
  Vec3_Perpendicular(axis[0], axis[1], axis[2]);
}

void CG_PlayEffectAlongDir(int localClientNum, const EffectDef* effect, const float* origin, const float* dir) {
  float axis[3][3];
  AxisAlongDir(dir, axis);
  CG_PlayEffectAt(localClientNum, effect, origin, axis);
}

void CG_PlayImpactEffectOn(int localClientNum, const EffectDef* effect, const float* origin, const float* dir,
                           int hitEntity) {
  // Negative numbers and everything from 2047 up collapse into the world value.
  if (hitEntity < 0 || hitEntity >= 2047) hitEntity = 2047;
  float axis[3][3];
  AxisAlongDir(dir, axis);
  // The two entity arguments differ for the world: a hit on entity 40 passes 40 twice, a hit on
  // the world reports -1 but marks 2047.
  CG_PlayEffectFor(localClientNum, hitEntity == 2047 ? -1 : hitEntity, effect, origin, axis, hitEntity);
}

void CG_PlayEffectOnTag(int localClientNum, const EffectDef* effect, int entityNum, const char* tag) {
  if (!effect || !tag) return;
  // The view-model pseudo entities have records of their own.
  ClientEntity* cent = CG_GetEntity(localClientNum, entityNum);
  DObj* obj = cent ? Com_GetClientDObj(entityNum) : nullptr;
  // A name of 0 means the tag is not in the string table, so there is no bone to look for.
  const uint32_t name = SL_FindString(tag);
  float axis[3][3], origin[3];
  // axis and origin are filled only when the bone lookup succeeds. Every failure here ends without
  // an effect and without a report. The tag's position is read once, at the time of the call.
  if (!obj || !name || !CG_DObjGetWorldBoneMatrixByName(cent, obj, name, axis, origin)) return;
  CG_PlayEffectFor(localClientNum, entityNum, effect, origin, axis);
}

// Entity number and weapon come from the entity's current state, so cent must not be null.
void CG_PlayMuzzleFlash(int localClientNum, ClientEntity* cent, const char* tag, float) {
  CG_PlayWeaponFireEffects(localClientNum, cent->currentState.number, cent->currentState.weapon,
                           cent->currentState.weaponFlag != 0, tag, false);
}

bool CG_IsClientInMyParty(int, int clientNum) {
  const SessionData* session = Session_GetGameSession();
  // The client number indexes the session's member array directly, so it has to be checked against
  // the array's size first.
  if (!session || clientNum < 0 || clientNum >= SESSION_MAX_MEMBERS) return false;
  const SessionMember& member = session->members[clientNum];
  // The registered test comes first, so the player id of an unregistered slot is never looked up
  // in the party.
  return member.registered && Party_IsPlayerInParty(member.playerId);
}
