// The client game's sound, message and tag-effect helpers.

#include <cmath>

#include "anim/dobj.h"
#include "anim/dobj_query.h"
#include "anim/dobj_skel.h"
#include "bgame/bg_entity_types.h"
#include "cgame/cg_client_services.h"
#include "cgame/cg_configstrings.h"
#include "cgame/cg_dvars.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_main.h"
#include "cgame/entities/cg_event_services.h"
#include "cgame/entities/cg_sound.h"
#include "cgame/entities/cg_sound_helpers.h"
#include "cgame/predict/cg_predict.h"
#include "cgame/weapons/cg_fire_sounds.h"
#include "cgame/weapons/cg_weapon_events.h"
#include "client/cl_controller.h"
#include "client/cl_gamemsg.h"
#include "client/cl_local.h"
#include "client/con_channels.h"
#include "core/config/dvar.h"
#include "core/config/localize.h"
#include "core/math/math_quat.h"
#include "fx/fx_spawn.h"
#include "net/net_const_strings.h"
#include "script/scr_stringlist.h"
#include "sound/snd_alias.h"
#include "sound/snd_cgame_services.h"
#include "sound/snd_request.h"
#include "sound/snd_voice_control.h"
#include "ui/lui/lui.h"
#include "ui/lui/lui_event.h"

namespace {

constexpr float CG_WIDE_ASPECT = 1.3333334f;
// A packed tag-effect event holds the effect index in bits 0 to 8, the tag in bits 9 to 16 and the
// owner in bits 17 to 21. For example, 0x60A07 splits into effect 7, tag 5 and owner 3.
constexpr uint32_t CG_EFFECT_INDEX_MASK = 0x1FF;
constexpr int CG_EVENT_TAG_SHIFT = 9;
constexpr int CG_EVENT_OWNER_SHIFT = 17;
constexpr uint32_t CG_EVENT_OWNER_MASK = 0x1F;

// Indexed by entity number and shared by all local clients. The arrays are static, so they start
// out zero.
struct CgTurretSounds {
  int32_t counts[CG_MAX_ENTITIES];
  int32_t frames[CG_MAX_ENTITIES];  // the client-game time of the last addition
  // Tells a turret that was never counted from one counted at time 0, since its entry in frames
  // starts at 0 as well.
  bool counted[CG_MAX_ENTITIES];
};
CgTurretSounds s_turretSounds;

// Notes the voice against its alias and entity only when one really started, then hands the result
// through unchanged, so a caller can return it directly with negative values still meaning that
// nothing plays.
int32_t Started(const SndAlias* alias, int entityNum, int32_t voice) {
  if (voice >= 0) SND_NotePlayedAlias(alias, entityNum, voice);
  return voice;
}

// A missing list and an empty one both give null, which the play functions turn into -1.
const SndAlias* Pick(SndAliasList* list, int entityNum) {
  if (!list || list->count == 0) return nullptr;
  return SND_PickSoundAlias(list, static_cast<uint32_t>(entityNum));
}

const float* EntityOrigin(int localClient, int entityNum) {
  const ClientEntity* cent = CG_GetClientEntity(localClient, entityNum);
  return cent ? cent->lerpOrigin : nullptr;
}

// The event's owner, checked: five bits carry 0..31, but only 0..17 name a client.
int EventOwner(uint32_t packed) {
  // Owner 3 comes back as 3, while 18 to 31 become -1, which IsPredictedPlayer refuses, so such an
  // event is treated as belonging to nobody here.
  const int owner = static_cast<int>((packed >> CG_EVENT_OWNER_SHIFT) & CG_EVENT_OWNER_MASK);
  return owner < CG_MAX_CLIENTS ? owner : -1;
}

bool IsPredictedPlayer(int localClient, int clientNum) {
  // The test on clientNum comes before the comparison so that the -1 of an invalid owner can't
  // match any player state.
  const PlayerState* ps = CG_PredictedPlayerState(localClient);
  return ps && clientNum >= 0 && ps->clientNum == clientNum;
}

enum class TagEffect { kPlay, kKill, kStop };

// The effect of the packed event on the target's bone, or nothing. The event's entity says how
// its tag travels (a constant string for characters), the target holds the bone.
void ApplyTagEffect(int localClient, int entityNum, int target, uint32_t packed, TagEffect what) {
  // Index 0 means no effect, so real effects run from 1 to 511.
  const uint32_t index = packed & CG_EFFECT_INDEX_MASK;
  if (index == 0) return;
  const EffectDef* def = CG_GetEffectDef(localClient, static_cast<int>(index));
  if (!def) return;
  // The mask cuts off the owner bits that lie directly above the tag. The bone is looked up again
  // for stop and kill, so these must carry the same effect and tag as the play event to reach the
  // same effect.
  const uint8_t bone = CG_ResolveEventTag(localClient, entityNum, target, (packed >> CG_EVENT_TAG_SHIFT) & 0xFF);
  if (bone == CG_NO_EVENT_BONE) return;
  switch (what) {
    case TagEffect::kPlay: CG_PlayBoneEffect(localClient, def, target, bone, false); break;
    case TagEffect::kKill: FX_KillEffectOnTag(localClient, def, target, bone); break;
    case TagEffect::kStop: FX_StopEffectOnTag(localClient, def, target, bone); break;
  }
}

// The view form: the owner's own events go on the first hand's view model.
void ApplyViewTagEffect(int localClient, int entityNum, uint32_t packed, TagEffect what) {
  // Only the target changes for the owner. The event's own entity number is still passed on,
  // because its type decides how the tag is read, while the bone is then searched on the view
  // model. Everybody else gets the effect on the entity itself.
  const int target = IsPredictedPlayer(localClient, EventOwner(packed)) ? CG_ViewModelEntityNumber(localClient, 0)
                                                                        : entityNum;
  ApplyTagEffect(localClient, entityNum, target, packed, what);
}

// A dvar that isn't registered gives a width of 0.
int LineWidth(const Dvar* dvar) { return dvar ? Dvar_GetInt(dvar) : 0; }

// Each message goes out twice, to the Lua interface and to a console channel. The interface is
// addressed by controller index and the console by local client number, so the two must not be
// swapped.
void GameMessage(int localClient, const char* text, bool bold) {
  LUI_GameMessage(CL_GetLocalClientControllerIndex(localClient), text, bold, LUI_GetLuaState());
  CL_ConsolePrint(localClient, bold ? CON_CHANNEL_BOLDGAME : CON_CHANNEL_GAMENOTIFY, text, 0,
                  LineWidth(bold ? g_cgDvars.gameMessageBoldWidth : g_cgDvars.gameMessageWidth), 0);
}

}  // namespace

const char* CG_GetSoundAliasName(int localClient, int soundIndex) {
  // The range is checked before the cast to 16 bits below, which would turn a negative index into
  // a large valid-looking one: -1 would become 65535.
  if (soundIndex < 0 || soundIndex > CG_SOUND_INDEX_MAX) return nullptr;
  const char* name = nullptr;
  // Once the constant strings know the index their answer is final: an empty name gives null and
  // the configstrings are not tried.
  if (NetConstStrings_GetSoundName(static_cast<uint16_t>(soundIndex), &name)) return name && name[0] ? name : nullptr;
  // The alias configstrings end at 2839: a larger index would read the next range.
  if (soundIndex >= CG_SOUND_ALIAS_CONFIGSTRINGS) return nullptr;
  name = CL_GetConfigstring(localClient, CG_CS_SOUND_ALIASES + soundIndex);
  // An empty configstring is an unused slot and is reported as null, so callers need to test for
  // null alone.
  return name[0] ? name : nullptr;
}

// The base of the list-driven play functions: one alias is picked from the list for this entity
// and started at the position. The result is the voice, or -1 when there was nothing to pick.
int32_t CG_PlaySoundAtPosition(int, int entityNum, const float* position, SndAliasList* list, float volume,
                               float pitch) {
  const SndAlias* alias = Pick(list, entityNum);
  if (!alias) return -1;
  return Started(alias, entityNum,
                 SND_PlaySoundAlias(alias, volume, pitch, static_cast<uint32_t>(entityNum), position, 0, 0));
}

int32_t CG_PlaySound(int localClient, int entityNum, const float* position, SndAliasList* list) {
  return CG_PlaySoundAtPosition(localClient, entityNum, position, list, 1.0f, 1.0f);
}

int32_t CG_PlayEntitySound(int localClient, int entityNum, SndAliasList* list) {
  const float* origin = EntityOrigin(localClient, entityNum);
  return origin ? CG_PlaySound(localClient, entityNum, origin, list) : -1;
}

// Takes the position from the predicted player state, not from the client entity's interpolated
// origin as CG_PlayEntitySound does.
int32_t CG_PlayLocalPlayerSound(int localClient, SndAliasList* list) {
  const PlayerState* ps = CG_PredictedPlayerState(localClient);
  return ps ? CG_PlaySound(localClient, ps->clientNum, ps->origin, list) : -1;
}

// The pitch falls with the square of the fraction, slowly at first and then faster: 1.5 at 0,
// 1.125 at 0.5 and 0 at 1.
int32_t CG_PlayUavPing(int localClient, int entityNum, const float* position, float fraction) {
  return CG_PlaySoundAtPosition(localClient, entityNum, position, SND_FindAliasList("uav_ping"), 1.0f,
                                1.5f * (1.0f - fraction * fraction));
}

int32_t CG_PlayTimedSound(int localClient, int entityNum, const float* position, SndAliasList* list,
                          int32_t startTime) {
  // A sound whose start lies before the snapshot start is dropped rather than played late. One
  // that starts exactly then still plays.
  if (CG_IsBeforeSnapshotStart(localClient, startTime)) return -1;
  return CG_PlaySound(localClient, entityNum, position, list);
}

int32_t CG_PlaySoundFlagged(int, int entityNum, const float* position, SndAliasList* list, float volume, float pitch) {
  const SndAlias* alias = Pick(list, entityNum);
  if (!alias) return -1;
  return Started(alias, entityNum,
                 SND_PlaySoundAliasFlagged(alias, volume, pitch, static_cast<uint32_t>(entityNum), position, 0, 0));
}

int32_t CG_PlaySoundWithParams(int, int entityNum, const float* position, SndAliasList* list, uint32_t startOffset,
                               uint32_t userValue, uint32_t extraTime) {
  const SndAlias* alias = Pick(list, entityNum);
  if (!alias) return -1;
  return Started(alias, entityNum,
                 SND_PlayEntSoundAliasExtra(alias, static_cast<uint32_t>(entityNum), position, startOffset, userValue,
                                            extraTime));
}

// Skips the alias list and picks by name. A null name is accepted and gives -1, which
// CG_PlayEntitySoundByIndex relies on when an index has no name.
int32_t CG_PlayEntitySoundByName(int, int entityNum, const float* position, const char* aliasName) {
  if (!aliasName || !aliasName[0]) return -1;
  const SndAlias* alias = CL_PickSoundAliasByName(aliasName, static_cast<uint32_t>(entityNum));
  if (!alias) return -1;
  return Started(alias, entityNum,
                 SND_PlayEntSoundAlias(alias, static_cast<uint32_t>(entityNum), position, 0, 0, 0, nullptr));
}

int32_t CG_PlayEntitySoundByIndex(int localClient, int entityNum, const float* position, int soundIndex) {
  return CG_PlayEntitySoundByName(localClient, entityNum, position, CG_GetSoundAliasName(localClient, soundIndex));
}

// Resolves the index as CG_PlayEntitySoundByIndex does, but starts the voice through
// SND_PlaySoundAlias, the call used for lists, with volume and pitch at 1.
int32_t CG_PlaySoundByIndexAt(int localClient, int entityNum, const float* position, int soundIndex) {
  const char* name = CG_GetSoundAliasName(localClient, soundIndex);
  const SndAlias* alias = name ? CL_PickSoundAliasByName(name, static_cast<uint32_t>(entityNum)) : nullptr;
  if (!alias) return -1;
  return Started(alias, entityNum,
                 SND_PlaySoundAlias(alias, 1.0f, 1.0f, static_cast<uint32_t>(entityNum), position, 0, 0));
}

int32_t CG_PlayLocalPlayerSoundByName(int localClient, const char* aliasName) {
  const PlayerState* ps = CG_PredictedPlayerState(localClient);
  return ps ? CG_PlayEntitySoundByName(localClient, ps->clientNum, ps->origin, aliasName) : -1;
}

int32_t CG_PlayLocalPlayerSoundByIndex(int localClient, int soundIndex) {
  const PlayerState* ps = CG_PredictedPlayerState(localClient);
  return ps ? CG_PlayEntitySoundByIndex(localClient, ps->clientNum, ps->origin, soundIndex) : -1;
}

// Voices are found by entity and alias name, so no voice handle from the play call has to be kept.
void CG_StopEntitySound(int, int entityNum, const SndAliasList* list) {
  if (list && list->name) SND_StopSoundAliasOnEnt(static_cast<uint32_t>(entityNum), list->name);
}

void CG_StopEntitySoundByIndex(int localClient, int entityNum, int soundIndex) {
  // Uses the same lookup as the play functions, so an index stops what it started as long as its
  // configstring still holds the same name.
  if (const char* name = CG_GetSoundAliasName(localClient, soundIndex)) {
    SND_StopSoundAliasOnEnt(static_cast<uint32_t>(entityNum), name);
  }
}

void CG_StopLocalPlayerSoundByIndex(int localClient, int soundIndex) {
  if (const PlayerState* ps = CG_PredictedPlayerState(localClient)) {
    CG_StopEntitySoundByIndex(localClient, ps->clientNum, soundIndex);
  }
}

void CG_StopAllEntitySounds(int, int entityNum) {
  SND_StopEntSounds(static_cast<uint32_t>(entityNum));
  // The fire records know an entity by its number + 1 (0 is a free record).
  CG_StopFireLoopsForEntity(static_cast<uint64_t>(entityNum) + 1);
}

void CG_UpdateEntitySoundByName(int entityNum, const SndAliasList* list, float value) {
  if (list && list->name) SND_UpdateEntityAlias(static_cast<uint32_t>(entityNum), list->name, value);
}

bool CG_GetSoundEntityPosition(int entityNum, float* origin, float (*axis)[3]) {
  // Numbers from CG_AMBIENT_ENTITY_FIRST up are not client entities. They are rebased to start at
  // 0 and answered by the ambient sound code, so this test has to come before the entity lookup.
  if (entityNum >= CG_AMBIENT_ENTITY_FIRST) return CG_GetAmbientSoundEntityPosition(entityNum - CG_AMBIENT_ENTITY_FIRST, origin, axis);
  const ClientEntity* cent = CG_GetClientEntity(0, entityNum);
  // On this path origin and axis are left untouched when the result is false, so the caller must
  // check it before using them.
  if (!cent) return false;
  for (int i = 0; i < 3; i++) origin[i] = cent->lerpOrigin[i];
  Math_AnglesToAxis(cent->lerpAngles, axis);
  return true;
}

bool CG_GetSoundEntityOrientation(int, int entityNum, float* origin, float (*axis)[3]) {
  return CG_GetSoundEntityPosition(entityNum, origin, axis);
}

void CG_AddTurretSoundCount(int amount, uint32_t packedOwner) {
  // The entity number sits in the upper 16 bits, so 0x00C80000 names entity 200. The lower 16 bits
  // are not used here.
  const int n = static_cast<int>(packedOwner >> 16);
  const ClientEntity* cent = CG_GetClientEntity(0, n);
  const ClientGameGlobals* cg = CG_GetLocalClientGlobals(0);
  if (!cent || !cg || cent->currentState.eType != ET_TURRET) return;
  // A turret is counted at most once per client-game time. A second call at the same time is
  // dropped whatever its amount, so repeated handling within one frame doesn't add twice.
  if (s_turretSounds.counted[n] && s_turretSounds.frames[n] == cg->time) return;
  s_turretSounds.counted[n] = true;
  s_turretSounds.frames[n] = cg->time;
  // The amounts add up across frames into a running total, which CG_GetTurretSoundCount reads.
  s_turretSounds.counts[n] += amount;
}

int32_t CG_GetTurretSoundCount(int, int entityNum) {
  return entityNum >= 0 && entityNum < CG_MAX_ENTITIES ? s_turretSounds.counts[entityNum] : 0;
}

void CG_PrintSubtitle(int32_t durationMs, const char* text) {
  // A duration of 0 means no subtitle at all, so it is tested before the minimum time could raise
  // it.
  if (durationMs == 0 || !text || !text[0]) return;
  const Dvar* minTime = g_cgDvars.subtitleMinTime;
  // The dvar is in seconds and the duration in milliseconds. With a minimum of 1.5, a subtitle of
  // 800 ms stays for 1500 and one of 4000 keeps its 4000. Without the dvar the minimum is 0.
  const int32_t least = minTime ? static_cast<int32_t>(std::lround(Dvar_GetFloat(minTime) * 1000.0f)) : 0;
  // The comparison is strict, so a 4:3 screen takes the narrow width and 16:9, about 1.78, the
  // wide one.
  const bool wide = CG_GetStatic()->screenAspect > CG_WIDE_ASPECT;
  const char* translated = Loc_Translate(text);
  // Text without a translation is shown as it came. The line goes to local client 0.
  CL_ConsolePrint(0, CON_CHANNEL_SUBTITLE, translated ? translated : text, durationMs > least ? durationMs : least,
                  LineWidth(wide ? g_cgDvars.subtitleWidthWide : g_cgDvars.subtitleWidthNarrow), 0);
}

void CG_ShowSubtitle(int32_t durationMs, const SndAlias* alias) {
  if (alias) CG_PrintSubtitle(durationMs, alias->subtitle);
}

void CG_GameMessageBold(int localClient, const char* text) { GameMessage(localClient, text, true); }

void CG_GameMessage(int localClient, const char* text) { GameMessage(localClient, text, false); }

// Note the order of the last two parameters: the maximum comes before the minimum.
void CG_ApplySoundParamEvent(int, int entityNum, uint32_t packed, CgSoundParamSetter setter, float maximum,
                             float minimum) {
  if (!setter) return;
  // The bits from 15 up hold the value, where 32767 stands for the maximum, and the low 15 bits go
  // to the setter as an integer. With a range of 0.5 to 1.5, a value of 16383 over low bits of 200
  // calls the setter with about 1.0 and 200.
  const float fraction = static_cast<float>(packed >> 15) / 32767.0f;
  setter(static_cast<uint32_t>(entityNum), minimum + (maximum - minimum) * fraction, static_cast<int>(packed & 0x7FFF));
}

void CG_EntityEventHook(int, int, uint32_t) {}

bool CG_IsBeforeSnapshotStart(int localClient, int32_t time) {
  const ClientGameGlobals* cg = CG_GetLocalClientGlobals(localClient);
  // Subtracting as unsigned and reading the sign keeps the order right when the clock wraps. With
  // a start of 5000, time 4990 gives -10 and is before it; time 2147483647 against a start of
  // -2147483648 gives -1 and is before it too. Without client globals the answer is false, so
  // timed sounds still play.
  return cg && static_cast<int32_t>(static_cast<uint32_t>(time) - static_cast<uint32_t>(cg->snapshotStartTime)) < 0;
}

// Takes two entities: the type of entityNum decides what the tag number means, and boneEntityNum
// supplies the skeleton that is searched. They differ when an owner's effect goes on the view
// model. Every failure gives CG_NO_EVENT_BONE.
uint8_t CG_ResolveEventTag(int localClient, int entityNum, int boneEntityNum, uint32_t tag) {
  const ClientEntity* cent = CG_GetClientEntity(localClient, entityNum);
  if (!cent) return CG_NO_EVENT_BONE;
  const uint8_t eType = cent->currentState.eType;
  // For anything but players and agents the tag already is the bone index and is returned without
  // checking it against a model.
  if (eType != ET_PLAYER && eType != ET_AGENT) return static_cast<uint8_t>(tag);
  const void* entry = nullptr;
  // The server numbers a character's tags among the client tag strings, as the character
  // records' attachment tags are.
  if (!NetConstStrings_GetString(NCS_CATEGORY_CLIENT_TAGS, tag, &entry) || !entry) return CG_NO_EVENT_BONE;
  const uint32_t name = SL_FindLowercaseString(static_cast<const char*>(entry));
  const DObj* obj = Com_GetClientDObj(boneEntityNum);
  // A lookup that starts from "known missing" answers missing without looking.
  uint8_t bone = DOBJ_NO_START_BONE;
  // The order matters: the bone is looked up only once both the name and the model are known to
  // exist.
  if (!name || !obj || !DObj_GetBoneIndex(obj, name, &bone)) return CG_NO_EVENT_BONE;
  return bone;
}

void CG_PlayTagEffectEvent(int localClient, int entityNum, uint32_t packed) {
  ApplyTagEffect(localClient, entityNum, entityNum, packed, TagEffect::kPlay);
}

// Plays for the owning client alone, but on the entity's own model, unlike
// CG_PlayViewTagEffectEvent, which plays for everyone and moves the owner's copy to the view
// model.
void CG_PlayOwnerTagEffectEvent(int localClient, int entityNum, uint32_t packed) {
  if (IsPredictedPlayer(localClient, EventOwner(packed))) CG_PlayTagEffectEvent(localClient, entityNum, packed);
}

void CG_PlayViewTagEffectEvent(int localClient, int entityNum, uint32_t packed) {
  ApplyViewTagEffect(localClient, entityNum, packed, TagEffect::kPlay);
}

void CG_KillTagEffectEvent(int localClient, int entityNum, uint32_t packed) {
  ApplyTagEffect(localClient, entityNum, entityNum, packed, TagEffect::kKill);
}

void CG_StopTagEffectEvent(int localClient, int entityNum, uint32_t packed) {
  ApplyTagEffect(localClient, entityNum, entityNum, packed, TagEffect::kStop);
}

// The owner test is the same as for playing, so a client that ignored the play event ignores its
// stop as well.
void CG_StopOwnerTagEffectEvent(int localClient, int entityNum, uint32_t packed, bool kill) {
  if (!IsPredictedPlayer(localClient, EventOwner(packed))) return;
  ApplyTagEffect(localClient, entityNum, entityNum, packed, kill ? TagEffect::kKill : TagEffect::kStop);
}

void CG_StopViewTagEffectEvent(int localClient, int entityNum, uint32_t packed, bool kill) {
  ApplyViewTagEffect(localClient, entityNum, packed, kill ? TagEffect::kKill : TagEffect::kStop);
}

void CG_FadeEntitySoundAlias(int, int entityNumber, const SndAliasList* aliasList, int ms) {
  if (aliasList) SND_FadeOutSoundAliasOnEnt(static_cast<uint32_t>(entityNumber), aliasList->name, ms);
}

// Routes nine events in three groups: on the entity for everyone, on the entity for the owner
// alone, and on the weapon with the view model for the owner. The stop and kill events of the last
// two groups share a function and differ in its final argument. Other events are ignored.
void CG_TagEffectEvent(int localClient, ClientEntity* cent, int event, uint32_t parameter) {
  const int n = cent->currentState.number;
  switch (event) {
    case EV_PLAY_FX_ON_TAG: CG_PlayTagEffectEvent(localClient, n, parameter); return;
    case EV_STOP_FX_ON_TAG: CG_StopTagEffectEvent(localClient, n, parameter); return;
    case EV_KILL_FX_ON_TAG: CG_KillTagEffectEvent(localClient, n, parameter); return;
    case EV_PLAY_FX_ON_TAG_FOR_CLIENTS: CG_PlayOwnerTagEffectEvent(localClient, n, parameter); return;
    case EV_STOP_FX_ON_TAG_FOR_CLIENT: CG_StopOwnerTagEffectEvent(localClient, n, parameter, false); return;
    case EV_KILL_FX_ON_TAG_FOR_CLIENT: CG_StopOwnerTagEffectEvent(localClient, n, parameter, true); return;
    case EV_PLAY_FX_ON_WEAPON: CG_PlayViewTagEffectEvent(localClient, n, parameter); return;
    case EV_STOP_FX_ON_WEAPON: CG_StopViewTagEffectEvent(localClient, n, parameter, false); return;
    case EV_KILL_FX_ON_WEAPON: CG_StopViewTagEffectEvent(localClient, n, parameter, true); return;
    default: return;
  }
}
