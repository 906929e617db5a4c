/*
 * Turns play requests into voices in g_snd.voices. The public wrappers fill a request with
 * SND_BaseRequest and end in SND_PlayAliasRequest, which refuses it, renews a matching looping
 * voice, or starts a real or else a virtual voice. The alias's secondary then goes through the
 * same function one level deeper, sharing a group id. A positive play id leads back to its voice
 * by a linear search, which is how durations and notifications find it. Notifications wait on the
 * voice until SND_ReportVoiceDuration supplies a length.
 */
#include "sound/snd_request.h"

#include <cfloat>
#include <cstring>

#include "core/config/dvar.h"
#include "core/math/math_random.h"
#include "core/platform/com_error.h"
#include "core/text/q_string.h"
#include "sound/engine/snd_output.h"
#include "sound/snd_alias.h"
#include "sound/snd_client_game.h"
#include "sound/snd_stream_source.h"
#include "sound/env/snd_ambience.h"
#include "sound/snd_init.h"
#include "sound/snd_virtual.h"
#include "sound/snd_voice_start.h"

namespace {

// Top of the uint8_t range; a request with maxPriority set gets it in place of the alias's
// masterpriority.
constexpr uint8_t SND_MAX_DUCK_PRIORITY = 255;

// A setting that is not registered reads as off.
bool SND_Setting(uint32_t hash) {
  const Dvar* dvar = Dvar_FindByHash(hash);
  return dvar && Dvar_GetBool(dvar);
}

bool SND_HasSecondary(const SndAlias* alias) {
  return alias->secondaryaliasname && alias->secondaryaliasname[0];
}

// Weight 0 gives a and weight 1 gives b; w is not clamped here. For example 0.4 and 0.8 at weight
// 0.25 give 0.75 * 0.4 + 0.25 * 0.8 = 0.5.
float SND_Blended(float a, float b, float w) { return (1.0f - w) * a + w * b; }

bool SND_InMutedGroup(const SndAlias* alias) {
  struct Muting {
    SndSpecialGroup group;
    uint32_t setting;
  };
  static const Muting kMuting[] = {
      {SND_GROUP_HIT_MARKER, SND_DVAR_HIT_MARKER_MUTED},
      {SND_GROUP_DIALOG, SND_DVAR_DIALOG_MUTED},
      {SND_GROUP_DIALOG_CRITICAL, SND_DVAR_DIALOG_CRITICAL_MUTED},
  };
  for (const Muting& m : kMuting) {
    const int group = SND_GetSpecialGroup(m.group);
    // A negative group index is skipped, so an alias whose vol_mod is also negative does not match
    // it and get muted. Both the group match and the setting are needed.
    if (group >= 0 && alias->vol_mod == group && SND_Setting(m.setting)) return true;
  }
  return false;
}


// A pack reference names its place in a sound pack; a loose one its folder and file.
bool SND_IsNullStreamReference(const SndFileLocation& location) {
  StreamFileId id;
  SND_MakeStreamFileId(&location, &id);
  return Stream_IsNullFileId(&id);
}

// Step 3: a sound file that can play.
bool SND_SoundFilePlayable(const SndAlias* alias) {
  const SndSoundFile* file = alias->soundFile;
  if (!file) return false;
  switch (file->kind) {
    case SND_SOURCE_STREAMED:
      return !SND_IsNullStreamReference(file->file);
    case SND_SOURCE_SOUND_FILE:
      return !SND_IsNullStreamReference(file->soundFile.location);
    case SND_SOURCE_LOADED:
      // A loaded sound needs its data, its present flag and a name other than "null" in any letter
      // case; one with no name at all passes.
      return file->loaded && file->present && !(file->loaded->name && !I_stricmp(file->loaded->name, "null"));
    default:
      return false;
  }
}

// The sum is done unsigned because signed overflow is undefined. After 2147483647 the result turns
// negative and the counter restarts at 0, so ids stay non-negative and -1 remains free to mean no
// group.
int32_t SND_NextGroupId() {
  const int32_t next = static_cast<int32_t>(static_cast<uint32_t>(g_snd.groupIdCounter) + 1u);
  g_snd.groupIdCounter = next < 0 ? 0 : next;
  return g_snd.groupIdCounter;
}

// Plays the primary's secondary alias, if it has one, by calling SND_PlayAliasRequest again, which
// may come back here for the next link. Returns that call's result, or -1 when the chain ends.
int32_t SND_PlaySecondaryAlias(const SndPlayRequest* primary, float drawnVolume, float drawnPitch, int32_t groupId,
                               int depth) {
  const SndAlias* alias = primary->alias;
  if (!SND_HasSecondary(alias)) return -1;
  SndAliasList* list = SND_FindLoadedAliasList(alias->secondaryaliasname);
  if (!list) {
    if (SND_Setting(SND_DVAR_SECONDARY_MISSING_IS_ERROR))
      Com_Error(ERR_DROP, "\x1f" "Error: unable to find '%s' secondary alias\n", alias->secondaryaliasname);
    return -1;
  }
  const SndAlias* picked = SND_PickSoundAlias(list, primary->entityNumber);
  if (!picked) return -1;
  // A looping secondary is accepted under a looping primary and from a list of exactly one alias;
  // a one-shot secondary has neither restriction.
  if (SND_IsAliasLooping(picked)) {
    if (!SND_IsAliasLooping(alias) || list->count != 1) return -1;
  }
  // Stops chains that are too long or that name each other in a circle: with the limit of 10, the
  // primary at depth 0 can be followed by secondaries at depths 1 to 10.
  const int newDepth = depth + 1;
  if (newDepth > SND_MAX_SECONDARY_DEPTH) return -1;

  // Entity, origin, offsets and priority carry over from the primary. Both alias pointers become
  // the picked one, so the inherited blend weight has no effect on its ranges.
  SndPlayRequest req = *primary;
  req.alias = req.blendAlias = picked;
  req.volume = drawnVolume;
  req.pitch = drawnPitch;
  req.playFlags = 0;
  req.groupId = groupId;
  // With this setting on, a secondary flagged as having its own volume or pitch gets the primary's
  // requested value instead of the randomly drawn one.
  if (SND_Setting(SND_DVAR_SECONDARY_INDEPENDENT)) {
    if (picked->flags & SND_ALIAS_OWN_VOLUME) req.volume = primary->volume;
    if (picked->flags & SND_ALIAS_OWN_PITCH) req.pitch = primary->pitch;
  }
  // The tie comes last, so it wins over the choices above. It passes on the primary's requested
  // volume, and it is the one play flag handed down, which keeps the rest of the chain tied too.
  if (primary->playFlags & SND_PLAY_TIE_SECONDARY_VOLUME) {
    req.volume = primary->volume;
    req.playFlags = SND_PLAY_TIE_SECONDARY_VOLUME;
  }
  return SND_PlayAliasRequest(&req, nullptr, newDepth);
}

// Step 9's group id: a new one when the alias has a secondary and the request none.
int32_t SND_RequestGroupId(const SndPlayRequest* request) {
  // A request that already carries a group keeps it, so a whole chain of secondaries shares the id
  // made for its first link.
  if (request->groupId < 0 && SND_HasSecondary(request->alias)) return SND_NextGroupId();
  return request->groupId;
}

// Step 5: a looping voice of the same entity playing the same pair of aliases.
int SND_FindRenewableVoice(const SndPlayRequest* request) {
  // Half-open index ranges that together cover the 2-D, 3-D, streamed and virtual voices. Their
  // order decides which voice is renewed when several match.
  static const int kRanges[][2] = {
      {SND_FIRST_3D_VOICE, SND_FIRST_STREAM_VOICE},
      {SND_FIRST_2D_VOICE, SND_FIRST_3D_VOICE},
      {SND_FIRST_STREAM_VOICE, SND_FIRST_VIRTUAL_VOICE},
      {SND_FIRST_VIRTUAL_VOICE, SND_MAX_VOICES},
  };
  for (const auto& range : kRanges) {
    for (int v = range[0]; v < range[1]; v++) {
      const SndVoice& voice = g_snd.voices[v];
      if (voice.state == SND_VOICE_FREE || voice.entityNumber != request->entityNumber || !voice.alias ||
          !voice.blendAlias || !SND_IsAliasLooping(voice.alias))
        continue;
      // Compares the name pointers, not the text, so two equal names stored at different addresses
      // do not match. Both aliases must agree, in the same order.
      if (voice.alias->name == request->alias->name && voice.blendAlias->name == request->blendAlias->name) return v;
    }
  }
  return -1;
}

// Updates a playing loop in place instead of restarting it. The ranges come from the voice's own
// aliases; the blend, volume, pitch and origin come from the request.
void SND_RenewVoice(int index, const SndPlayRequest* request) {
  SndVoice& v = g_snd.voices[index];
  const SndAlias* a0 = v.alias;
  const SndAlias* a1 = v.blendAlias;
  const float b = request->blend;
  const bool blended = a0 != a1;
  // A voice of two different aliases follows the blend on each renewal. Any other voice changes
  // volume only when the request asks for it and no fade with a rate above 0.001 is running, so a
  // renewal does not cut that fade short.
  if (blended || ((request->playFlags & SND_PLAY_RENEW_VOLUME) && v.volumeFade.rate <= 0.001f)) {
    // Uses the minimum instead of a random draw, so repeated renewals do not jitter. Minimums of
    // 0.4 and 0.8 at blend 0.25 give 0.5, and a request volume of 0.5 makes it 0.25.
    const float volume = SND_Clamp(SND_Blended(a0->vol_min, a1->vol_min, b) * request->volume, 0.0f, 1.0f);
    // Current and target are set together and the rate cleared, so the new value holds at once
    // with no fade left over.
    v.volumeFade.current = v.volumeFade.target = volume;
    v.volumeFade.rate = 0.0f;
  }
  if (blended || ((request->playFlags & SND_PLAY_RENEW_PITCH) && v.pitchFade.rate <= 0.001f)) {
    const float pitch = SND_Clamp(SND_Blended(a0->pitch_min, a1->pitch_min, b) * request->pitch, 0.001f, 2.0f);
    v.pitchFade.current = v.pitchFade.target = pitch;
    v.pitchFade.rate = 0.0f;
  }
  v.blend = b;
  // Taken on every renewal, even one that leaves volume, pitch and position alone.
  v.keepAliveStamp = g_snd.keepAliveStamp;
  // Voices in the 2-D range have no position to follow. A virtual voice can stand for either sort,
  // so its alias's 2-D flag decides.
  const bool followsOrigin = (index >= SND_FIRST_3D_VOICE && index < SND_FIRST_VIRTUAL_VOICE) ||
                             (index >= SND_FIRST_VIRTUAL_VOICE && !(a0->flags & SND_ALIAS_2D));
  if (!followsOrigin) return;
  SND_EntityLocalOffset(v.entityNumber, request->origin, v.localOffset);
  // A streamed voice has its origin stored directly; 3-D and virtual ones go through
  // SND_SetVoiceOrigin.
  if (index >= SND_FIRST_STREAM_VOICE && index < SND_FIRST_VIRTUAL_VOICE) {
    for (int i = 0; i < 3; i++) v.origin[i] = request->origin[i];
  } else {
    SND_SetVoiceOrigin(index, request->origin);
  }
}

// Must run after the draw has filled volume and pitch, since it replaces or scales them. An
// override changes the base value as well, while a scale leaves the base alone: override 0.5 with
// scale 3 gives base 0.5 and volume 1.0 after the clamp.
void SND_ApplyEntityParams(uint32_t entity, SndVoiceStartParams* params) {
  if (entity == SND_NO_ENTITY || entity == SND_WORLD_ENTITY) return;
  const SndEntityParams* ent = SND_FindEntityParams(entity);
  if (!ent) return;
  // A volume override of 0 counts and silences the sound; a negative one means none. For pitch, 0
  // already means none.
  if (ent->volumeOverride >= 0.0f) params->baseVolume = params->volume = ent->volumeOverride;
  if (ent->pitchOverride > 0.0f) params->basePitch = params->pitch = ent->pitchOverride;
  params->volume = SND_Clamp(params->volume * ent->volumeScale, 0.0f, 1.0f);
  params->pitch *= ent->pitchScale;
}

void SND_DeliverNotification(const SndVoiceNotify& n, int32_t durationMs) {
  switch (n.kind) {
    case SND_NOTIFY_SUBTITLE:
      // A subtitle with no duration is dropped, while the other kinds are told about a 0. The
      // value of a subtitle notification is an alias pointer carried as an integer.
      if (durationMs) g_sndClientGame.showSubtitle(durationMs, reinterpret_cast<const SndAlias*>(static_cast<uintptr_t>(n.value)));
      break;
    case SND_NOTIFY_ENTITY_DURATION:
      g_sndClientGame.entitySoundDuration(durationMs, n.value);
      break;
    case SND_NOTIFY_AMBIENT_ENDED:
      SND_OnAmbientSoundEnded(durationMs, n.value);
      break;
    default:
      break;
  }
}

int SND_FindVoiceByPlayId(int32_t playId) {
  // Zero is what a looping sound's request returns and -1 means nothing played, so neither
  // identifies a voice.
  if (playId <= 0) return -1;
  for (int v = 0; v < SND_MAX_VOICES; v++) {
    const SndVoice& voice = g_snd.voices[v];
    if (voice.state != SND_VOICE_FREE && static_cast<int32_t>(voice.playId) == playId) return v;
  }
  return -1;
}

// Defaults shared by the wrappers: one alias unblended, no group, no play flags, and the world's
// zero point when origin is null. Volume and pitch are stored as given.
SndPlayRequest SND_BaseRequest(const SndAlias* alias, float volume, float pitch, uint32_t entity,
                               const float origin[3], uint32_t startOffsetMs, uint32_t userValue) {
  SndPlayRequest req{};
  req.alias = req.blendAlias = alias;
  req.volume = volume;
  req.pitch = pitch;
  req.entityNumber = entity;
  for (int i = 0; i < 3; i++) req.origin[i] = origin ? origin[i] : 0.0f;
  req.startOffsetMs = startOffsetMs;
  req.timescaleWeight = 1.0f;
  req.userValue = userValue;
  req.groupId = -1;
  return req;
}

int32_t SND_Play(const SndPlayRequest& req) {
  // SND_PlayAliasRequest reads through both alias pointers before any check, so nulls have to stop
  // here.
  if (!req.alias || !req.blendAlias || !SND_IsInitialised()) return -1;
  return SND_PlayAliasRequest(&req, nullptr, 0);
}

}  // namespace

// Each output takes its own random number. With one alias of volume range 0.4 to 0.8, a random
// value of 0.5 and v of 0.5, the volume is 0.5 * 0.6 = 0.3. The request's pitch is not applied
// here; SND_PlayAliasRequest multiplies it in after the entity's overrides.
void SND_DrawVolumeAndPitch(const SndPlayRequest* request, float v, float* volume, float* pitch) {
  const SndAlias* a = request->alias;
  const SndAlias* b = request->blendAlias;
  const float w = request->blend;
  const float volLo = SND_Blended(a->vol_min, b->vol_min, w);
  const float volHi = SND_Blended(a->vol_max, b->vol_max, w);
  *volume = SND_Clamp(v * (volLo + Math_RandomUnit() * (volHi - volLo)), 0.0f, 1.0f);
  const float pitchLo = SND_Blended(a->pitch_min, b->pitch_min, w);
  const float pitchHi = SND_Blended(a->pitch_max, b->pitch_max, w);
  *pitch = pitchLo + Math_RandomUnit() * (pitchHi - pitchLo);
}

void SND_FillStartParams(const SndPlayRequest* request, SndVoiceStartParams* params) {
  const SndAlias* alias = request->alias;
  params->alias = alias;
  params->blendAlias = request->blendAlias;
  params->blend = request->blend;
  params->entityNumber = request->entityNumber;
  for (int i = 0; i < 3; i++) params->origin[i] = request->origin[i];
  params->startOffsetMs = request->startOffsetMs;
  params->startFraction = 0.0f;
  // A zero or negative delay becomes 0 before the cast, which would otherwise turn a negative one
  // into a huge wait.
  params->startDelayMs = alias->startdelay > 0 ? static_cast<uint32_t>(alias->startdelay) : 0u;
  params->timescaleWeight = SND_GetBusTimescaleWeight(alias->dsp_bus) * request->timescaleWeight;
  params->userValue = request->userValue;
  params->extraTime = request->extraTime;
  params->extraFlag = request->extraFlag;
  params->protectMs = request->protectMs;
  params->priority = request->maxPriority ? SND_MAX_DUCK_PRIORITY : alias->masterpriority;
  // Strictly lower priority is ducked; a sound equal to the current duck priority is not.
  params->ducked = params->priority < g_snd.duckPriority ? 1.0f : 0.0f;
  params->skipVoice = -1;
}

bool SND_IsAliasAudible(const SndAlias* alias, const SndAlias* blendAlias, float blend, const float origin[3]) {
  // The gate turns the minimum distance into a hole around the listener: with limits 100 and 500 a
  // gated alias is refused at 50 and accepted at 300. The first alias's flags decide for both.
  const bool gated = alias->flags & SND_ALIAS_DISTANCE_GATE;
  if ((alias->flags & SND_ALIAS_2D) && !gated) return true;
  const float minDist = SND_Blended(alias->dist_min, blendAlias->dist_min, blend);
  const float maxDist = SND_Blended(alias->dist_max, blendAlias->dist_max, blend);
  // Left at the largest float when no listener is active, so that the maximum distance test fails.
  // Distances are compared squared, which saves a square root.
  float d2 = FLT_MAX;
  const SndListener& listener = g_snd.listener;
  if (listener.active) {
    d2 = 0.0f;
    for (int i = 0; i < 3; i++) {
      const float d = origin[i] - listener.origin[i];
      d2 += d * d;
    }
  }
  if (gated && d2 < minDist * minDist) return false;
  if (d2 > maxDist * maxDist) return false;
  // The listener must also move at least this fast; ungated 2-D aliases returned earlier and skip
  // this test.
  return listener.speed >= alias->velocity_min;
}

// The order of the steps matters. A muted or unplayable alias ends the request with no secondary,
// whereas one that is out of range, or that finds no voice, still lets its secondary play.
int32_t SND_PlayAliasRequest(const SndPlayRequest* request, int* outVoice, int depth) {
  const SndAlias* alias = request->alias;
  if (outVoice) *outVoice = -1;
  float v = request->volume;
  // An independent, untied secondary draws from its own range at full volume, whatever volume the
  // primary handed down.
  if (depth >= 1 && SND_Setting(SND_DVAR_SECONDARY_INDEPENDENT) && !(request->playFlags & SND_PLAY_TIE_SECONDARY_VOLUME))
    v = 1.0f;
  if (SND_InMutedGroup(alias)) return -1;
  if (!SND_IsInitialised() || !SND_SoundFilePlayable(alias)) return -1;
  // A zone's alias naming a bus or group that the routing files do not define never plays.
  if (!SND_AliasRoutingValid(alias) || !SND_AliasRoutingValid(request->blendAlias)) return -1;

  if (!SND_IsAliasAudible(alias, request->blendAlias, request->blend, request->origin)) {
    const int32_t groupId = SND_RequestGroupId(request);
    // Nothing was drawn for the silent primary, so the secondary gets the requested values, and
    // its result becomes this call's result.
    return SND_PlaySecondaryAlias(request, request->volume, request->pitch, groupId, depth);
  }

  const int renew = SND_FindRenewableVoice(request);
  if (renew >= 0) {
    SND_RenewVoice(renew, request);
    if (outVoice) *outVoice = renew;
    SndPlayRequest kept = *request;
    // The copy takes over the voice's group, so a secondary started or renewed now joins the group
    // the loop already has.
    kept.groupId = g_snd.voices[renew].groupId;
    const int32_t groupId = SND_RequestGroupId(&kept);
    // The secondary is requested again on each renewal; a looping one is thereby renewed in turn.
    g_snd.voices[renew].secondaryPlayId =
        SND_PlaySecondaryAlias(&kept, request->volume, request->pitch, groupId, depth);
    return 0;
  }

  SndVoiceStartParams params{};
  float drawnVolume;
  float drawnPitch;
  SND_DrawVolumeAndPitch(request, v, &drawnVolume, &drawnPitch);
  params.volume = params.baseVolume = drawnVolume;
  params.pitch = params.basePitch = drawnPitch;
  // Entity overrides replace the drawn values, then the request's pitch multiplies the result but
  // not basePitch. With override 0.5, scale 2 and request pitch 1.5, basePitch is 0.5 and pitch is
  // 1.5.
  SND_ApplyEntityParams(request->entityNumber, &params);
  params.pitch *= request->pitch;
  SND_FillStartParams(request, &params);

  int voice = -1;
  int32_t playId = SND_StartVoice(&params, &voice, false);
  // A virtual voice is the fallback, tried when no real one could be had and the parameters allow
  // it.
  if (playId < 0 && SND_CanStartVirtual(&params)) playId = SND_StartVoice(&params, &voice, true);
  if (outVoice) *outVoice = voice;

  const int32_t groupId = SND_RequestGroupId(request);
  // Gets the values drawn before the entity's overrides. The secondary has the same entity number,
  // so those are applied to it in its own call and would otherwise count twice.
  const int32_t secondary = SND_PlaySecondaryAlias(request, drawnVolume, drawnPitch, groupId, depth);
  if (voice >= 0) {
    g_snd.voices[voice].secondaryPlayId = secondary;
    g_snd.voices[voice].groupId = groupId;
  }
  return playId;
}

int32_t SND_PlaySoundAliasInternal(const SndAlias* alias, float volume, float pitch, uint32_t entity,
                                   const float origin[3], uint32_t startOffsetMs, uint32_t userValue, bool flagged) {
  SndPlayRequest req =
      SND_BaseRequest(alias, SND_Clamp(volume, 0.0f, 1.0f), pitch, entity, origin, startOffsetMs, userValue);
  // The renew flag lets a repeated call change the volume of a loop already playing. Pitch has no
  // such flag here, so an unblended loop keeps its pitch.
  req.playFlags = SND_PLAY_RENEW_VOLUME | (flagged ? SND_PLAY_TIE_SECONDARY_VOLUME : 0);
  return SND_Play(req);
}

int32_t SND_PlaySoundAlias(const SndAlias* alias, float volume, float pitch, uint32_t entity, const float origin[3],
                           uint32_t startOffsetMs, uint32_t userValue) {
  return SND_PlaySoundAliasInternal(alias, volume, pitch, entity, origin, startOffsetMs, userValue, false);
}

int32_t SND_PlaySoundAliasFlagged(const SndAlias* alias, float volume, float pitch, uint32_t entity,
                                  const float origin[3], uint32_t startOffsetMs, uint32_t userValue) {
  return SND_PlaySoundAliasInternal(alias, volume, pitch, entity, origin, startOffsetMs, userValue, true);
}

int32_t SND_PlayEntSoundAlias(const SndAlias* alias, uint32_t entity, const float origin[3], uint32_t startOffsetMs,
                              uint32_t userValue, uint32_t playFlags, const uint32_t* protectMs, int* outVoice) {
  // Set before the checks below, so the caller reads -1 on an early return as well.
  if (outVoice) *outVoice = -1;
  SndPlayRequest req = SND_BaseRequest(alias, 1.0f, 1.0f, entity, origin, startOffsetMs, userValue);
  req.playFlags = playFlags;
  if (protectMs) req.protectMs = *protectMs;
  if (!req.alias || !SND_IsInitialised()) return -1;
  return SND_PlayAliasRequest(&req, outVoice, 0);
}

// Does not start anything. The request has no renew flags, so a voice whose two alias pointers are
// the same keeps its volume and pitch and has just its blend, stamp and position refreshed.
bool SND_RenewLoopingVoice(const SndAlias* alias, uint32_t entity, const float origin[3]) {
  if (!alias) return false;
  const SndPlayRequest req = SND_BaseRequest(alias, 1.0f, 1.0f, entity, origin, 0, 0);
  const int voice = SND_FindRenewableVoice(&req);
  if (voice < 0) return false;
  SND_RenewVoice(voice, &req);
  return true;
}

int32_t SND_PlayEntSoundAliasMaxPriority(const SndAlias* alias, uint32_t entity, const float origin[3],
                                         uint32_t startOffsetMs, uint32_t userValue, const uint32_t* protectMs) {
  SndPlayRequest req = SND_BaseRequest(alias, 1.0f, 1.0f, entity, origin, startOffsetMs, userValue);
  req.maxPriority = 1;
  if (protectMs) req.protectMs = *protectMs;
  return SND_Play(req);
}

int32_t SND_PlayEntSoundAliasExtra(const SndAlias* alias, uint32_t entity, const float origin[3],
                                   uint32_t startOffsetMs, uint32_t userValue, uint32_t extraTime) {
  SndPlayRequest req = SND_BaseRequest(alias, 1.0f, 1.0f, entity, origin, startOffsetMs, userValue);
  req.extraTime = extraTime;
  req.extraFlag = 1;
  return SND_Play(req);
}

int32_t SND_PlayLocalSoundAlias(int localClient, const SndAlias* alias, uint32_t userValue) {
  (void)localClient;  // one listener, local client 0's
  // Played on entity 0 at the listener's own origin, which makes the distance 0 while the listener
  // is active.
  return SND_Play(SND_BaseRequest(alias, 1.0f, 1.0f, 0, g_snd.listener.origin, 0, userValue));
}

int32_t SND_PlayLocalSoundAliasFromList(int localClient, SndAliasList* list, uint32_t userValue) {
  if (!list || !SND_IsInitialised()) return -1;
  // A pick that finds nothing passes on as null and is turned into -1 by SND_Play.
  return SND_PlayLocalSoundAlias(localClient, SND_PickSoundAlias(list, static_cast<uint32_t>(localClient)), userValue);
}

int32_t SND_PlayLocalSoundAliasByName(int localClient, const char* name, uint32_t userValue) {
  if (!name || !SND_IsInitialised()) return -1;
  const SndAlias* alias = SND_PickSoundAliasByName(name, static_cast<uint32_t>(localClient));
  if (!alias) return -1;
  return SND_PlayLocalSoundAlias(localClient, alias, userValue);
}

// A blend of 0 is all alias and 1 all blendAlias. No renew flags are needed for two different
// aliases, since SND_RenewVoice updates such a loop each time.
int32_t SND_PlayBlendedSoundAliases(const SndAlias* alias, const SndAlias* blendAlias, float blend, float volume,
                                    float pitch, uint32_t entity, const float origin[3], uint32_t startOffsetMs,
                                    uint32_t userValue) {
  SndPlayRequest req = SND_BaseRequest(alias, volume, pitch, entity, origin, startOffsetMs, userValue);
  req.blendAlias = blendAlias;
  req.blend = blend;
  return SND_Play(req);
}

void SND_AddVoiceNotification(int32_t playId, uint64_t value, uint32_t kind) {
  const SndVoiceNotify n{kind, value};
  const int v = SND_FindVoiceByPlayId(playId);
  if (v < 0) {
    // No voice means the sound ended or did not start: entity and ambient listeners hear a
    // duration of 0, and a subtitle is not shown.
    SND_DeliverNotification(n, 0);
    return;
  }
  SndVoice& voice = g_snd.voices[v];
  // A negative duration means not known yet, so the notification is queued. The ambient kind
  // queues even when the length is known.
  if (voice.durationMs >= 0 && kind != SND_NOTIFY_AMBIENT_ENDED) {
    SND_DeliverNotification(n, voice.durationMs);
    return;
  }
  // The same kind and value is queued once, so a caller may register it repeatedly without extra
  // deliveries.
  for (int i = 0; i < voice.notifyCount; i++) {
    if (voice.notifies[i].kind == kind && voice.notifies[i].value == value) return;
  }
  // A fourth notification has no room: it is refused rather than written past the three.
  if (voice.notifyCount < 0 || voice.notifyCount >= SND_MAX_VOICE_NOTIFIES) return;
  voice.notifies[voice.notifyCount++] = n;
}

// Delivers what was waiting and closes the gaps in place. With an entity duration and an ambient
// end queued, 1500 delivers the first and moves the second to slot 0; a duration of 0 delivers
// both.
void SND_ReportVoiceDuration(int voice, int32_t durationMs) {
  SndVoice& v = g_snd.voices[voice];
  v.durationMs = durationMs;
  int kept = 0;
  const int count = v.notifyCount < SND_MAX_VOICE_NOTIFIES ? v.notifyCount : SND_MAX_VOICE_NOTIFIES;
  for (int i = 0; i < count; i++) {
    // Copied out because kept notifications are moved down into earlier slots; kept cannot pass i,
    // so no unread entry is overwritten.
    const SndVoiceNotify n = v.notifies[i];
    if (n.kind == SND_NOTIFY_AMBIENT_ENDED && durationMs != 0) {
      v.notifies[kept++] = n;
      continue;
    }
    SND_DeliverNotification(n, durationMs);
  }
  v.notifyCount = kept;
}

bool SND_GetSoundDuration(int32_t playId, int32_t* outMs) {
  *outMs = 0;
  // These are the results for a looping sound and for nothing played; both answer at once with 0
  // instead of leaving the caller waiting.
  if (playId == 0 || playId == -1) return true;
  const int v = SND_FindVoiceByPlayId(playId);
  if (v < 0 || g_snd.voices[v].durationMs < 0) return false;
  *outMs = g_snd.voices[v].durationMs;
  return true;
}

bool SND_CheckBlendCompatible(const SndAlias* a, const SndAlias* b, bool report) {
  // An alias always blends with itself, even if it has a secondary or a random range that would
  // fail below.
  if (a == b) return true;
  const uint32_t loadA = a->flags & SND_ALIAS_LOAD_TYPE_MASK;
  const uint32_t loadB = b->flags & SND_ALIAS_LOAD_TYPE_MASK;
  // Load types from 2 up count as streamed, so two different types on the same side of that line
  // still agree.
  const bool streamedA = (loadA >> SND_ALIAS_LOAD_TYPE_SHIFT) >= 2;
  const bool streamedB = (loadB >> SND_ALIAS_LOAD_TYPE_SHIFT) >= 2;
  const uint32_t reverbA = a->flags & SND_ALIAS_REVERB_WET_OVERRIDE;
  const uint32_t reverbB = b->flags & SND_ALIAS_REVERB_WET_OVERRIDE;
  // Random ranges matter just for loops, because a renewal uses the minimum and would jump away
  // from a randomly drawn start.
  const bool loops = SND_IsAliasLooping(a) && SND_IsAliasLooping(b);
  struct Check {
    bool agree;
    const char* message;
  };
  // The table is built in full before the loop reads it, and the first entry that disagrees
  // supplies the message. Numbers are compared exactly, without tolerance.
  const Check checks[] = {
      {a->velocity_min == b->velocity_min, "they do not have the same velocity min.\n"},
      {a->volumeFalloffCurve == b->volumeFalloffCurve, "they do not have the same volume falloff curve\n"},
      {a->speakermap == b->speakermap, "they do not have the same speaker map\n"},
      {SND_IsAliasLooping(a) == SND_IsAliasLooping(b), "they do not have the same looping status\n"},
      {streamedA == streamedB, "they are not both loaded or both streamed\n"},
      {a->dsp_bus == b->dsp_bus, "they don't use the same dsp bus\n"},
      {(a->flags & SND_ALIAS_FULL_DRY_LEVEL) == (b->flags & SND_ALIAS_FULL_DRY_LEVEL),
       "they don't use the same fulldrylevel setting\n"},
      {reverbA == reverbB && (!reverbA || a->reverbwetmixoverride == b->reverbwetmixoverride),
       "they don't use the same reverb override value\n"},
      {a->masterpriority == b->masterpriority, "they do not have the same master priority\n"},
      {a->masterpercent == b->masterpercent, "they do not have the same master percentages.\n"},
      {a->slavepercent == b->slavepercent, "they do not have the same slave percentages.\n"},
      {a->startdelay == b->startdelay, "they do not have the same start delay.\n"},
      {!loops || (a->pitch_min == a->pitch_max && b->pitch_min == b->pitch_max),
       "they are looping and at least one of them has a random pitch\n"},
      {!loops || (a->vol_min == a->vol_max && b->vol_min == b->vol_max),
       "they are looping and at least one of them has a random volume\n"},
      {!SND_HasSecondary(a) && !SND_HasSecondary(b), "one or both has a secondary alias.\n"},
  };
  for (const Check& c : checks) {
    if (c.agree) continue;
    if (report) {
      Com_Error(ERR_DROP, "\x1f" "tried to blend between sound aliases '%s' and '%s', but %s", a->name ? a->name : "",
                b->name ? b->name : "", c.message);
    }
    return false;
  }
  return true;
}
