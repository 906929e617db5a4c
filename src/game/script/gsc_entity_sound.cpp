// Entity sounds for scripts: pitch and volume changes, stopping sounds and rumbles, all as
// entity events the snapshots carry; the fields of loaded sound aliases; the DSP buses.
#include "game/script/gsc_entity_sound.h"

#include <cstring>

#include "bgame/bg_entity_types.h"
#include "core/text/q_string.h"
#include "game/g_configstring.h"
#include "game/g_entity.h"
#include "game/g_utils.h"
#include "game/script/gsc_builtins.h"
#include "game/script/gsc_entity_query.h"
#include "script/scr_vm.h"
#include "sound/snd_alias.h"
#include "sound/snd_script.h"

namespace {

// Turns script sound and rumble calls into entity events or state changes, and reads or writes
// fields of loaded sound aliases. Pitch, volume, stop and entity rumble calls check their
// arguments, then add an event to the calling entity, while positional rumbles spawn an event
// entity of their own. Alias calls find the first alias of a list and a row in a field table,
// whose kind decides how the bytes at its offset are converted. Looping rumbles also keep a bit in
// the entity flags until it is cleared.
constexpr uint32_t kEntityFlagRumbleLoop = 0x8000;
// The largest value that fits in 15 bits, so a transition within this limit cannot spill into the
// fraction above it.
constexpr int32_t kMaxTransitionMs = 32767;

// An event on an entity that is not sent would not reach clients, so callers clear this bit when
// they add one.
void ClearNotSent(GameEntity* ent) { ent->svFlags &= static_cast<uint8_t>(~G_SVFLAG_NOT_SENT); }

// The fraction of [min, max] in bits 15-29, the transition in milliseconds in bits 0-14.
void PitchVolumeWorker(uint32_t entref, uint32_t event, float min, float max) {
  GameEntity* ent = Scr_GetEntitySelf(entref);
  if (!ent) return;
  const uint32_t argc = Scr_GetNumParam();
  if (argc < 1 || argc > 2) {
    Scr_Error();
    return;
  }
  const float v = Scr_GetFloat(0);
  // Written as a negated comparison so that NaN, which fails every ordered comparison, is refused
  // too. Values out of range are errors and are not clamped.
  if (!(v >= 0.0f) || v < min || v > max) {
    Scr_Error();
    return;
  }
  const float n = (v - min) / (max - min);
  int32_t ms = 0;
  if (argc == 2) {
    // Seconds from the script become milliseconds, so the longest accepted transition is 32.767
    // seconds. When the argument is left out, the transition stays 0.
    const float t = Scr_GetFloat(1) * 1000.0f;
    if (!(t >= 0.0f) || t > static_cast<float>(kMaxTransitionMs)) {
      Scr_Error();
      return;
    }
    ms = static_cast<int32_t>(t);
  }
  // For a volume scale of 1 in the range 0 to 4, n is 0.25 and the fraction is 8191 after
  // truncation. With a transition of half a second the event parameter is (8191 << 15) | 500. At n
  // = 1 the fraction is 32767, which still ends at bit 29.
  const uint32_t fraction = static_cast<uint32_t>(n * 32767.0f);
  G_AddEvent(ent, event, (fraction << 15) | static_cast<uint32_t>(ms));
}

// Null can mean a failed lookup or an entity that is itself an event; the second has already
// raised its error here, so callers just return.
GameEntity* NonEventSelf(uint32_t entref) {
  GameEntity* ent = Scr_GetEntitySelf(entref);
  if (ent && ent->s.eType >= ET_EVENTS) {
    Scr_Error();
    return nullptr;
  }
  return ent;
}

// The rumble's configstring slot; 0 (an empty name) is the script error.
int RumbleArg(uint32_t index) {
  const int rumble = G_RumbleIndex(Scr_GetString(index));
  if (!rumble) Scr_Error();
  return rumble;
}

// The entity rows: nothing for an agent; the entity is sent again before the argument count
// is checked.
void RumbleOnEntity(uint32_t entref, uint32_t event, bool loop) {
  GameEntity* ent = Scr_GetEntitySelf(entref);
  if (!ent || ent->agent) return;
  ClearNotSent(ent);
  if (Scr_GetNumParam() != 1) {
    Scr_Error();
    return;
  }
  const int rumble = RumbleArg(0);
  if (!rumble) return;
  G_AddEvent(ent, event, static_cast<uint32_t>(rumble));
  // Set only after the name has proved valid and the event is added. The bit stays on the entity
  // until StopRumble clears it.
  if (loop) *G_EntityFlagsWord(ent) |= static_cast<int32_t>(kEntityFlagRumbleLoop);
}

void RumbleAtPosition(uint32_t event) {
  // Arguments are checked and the rumble is looked up before the spawn, so a bad call leaves no
  // event entity behind.
  if (Scr_GetNumParam() != 2) {
    Scr_Error();
    return;
  }
  const int rumble = RumbleArg(0);
  if (!rumble) return;
  float at[3];
  Scr_GetVector(1, at);
  GameEntity* ev = G_SpawnEventEntityAt(at, event);
  // The new entity carries the rumble index in its own state byte rather than in an event
  // parameter.
  ev->s.esMember8 = static_cast<uint8_t>(rumble);
  G_StateFlagByte(&ev->s) = 0;
}

// Alias fields by script name, at their offsets in the stored alias record.
enum AliasFieldKind : uint8_t {
  AF_TEXT,        // string pointer, read-only
  AF_CONTEXT,     // record pointer whose first field is its name, read-only
  AF_SPEAKERMAP,  // record pointer, its name at 8; nothing pushed without one
  AF_LENGTH,
  AF_U8,
  // Same width as AF_U8 and read the same way; the separate kind only makes writes do nothing.
  AF_U8_RO,
  AF_I16,
  AF_I32,
  AF_F32,
  AF_ANGLE,  // u16, read as a float, written as an integer
  AF_LOOP,
  AF_VOL_MOD,
  AF_SPATIALIZE,
  AF_DSP_BUS,
  AF_REVERB,
};

// One row of the table below: the script's name for a field, its byte offset in SndAlias and the
// conversion to use. The kind must match the width stored at the offset, because reads and writes
// trust it.
struct AliasField {
  const char* name;
  uint16_t offset;
  AliasFieldKind kind;
};

constexpr uint16_t kAliasFlagsOffset = offsetof(SndAlias, flags);

// The loop, spatialize and reverb rows share the flags word and differ only in the bits their
// kinds touch. A new kind needs a case in both PushAliasField and WriteAliasField.
constexpr AliasField kAliasFields[] = {
    {"name", 0, AF_TEXT},
    {"subtitle", 8, AF_TEXT},
    {"secondaryaliasname", 16, AF_TEXT},
    {"chainaliasname", 24, AF_TEXT},
    {"squelchname", 40, AF_TEXT},
    {"context", 128, AF_CONTEXT},
    {"speakermap", 184, AF_SPEAKERMAP},
    {"length", 32, AF_LENGTH},
    {"sequence", 136, AF_U8_RO},
    {"playbackPercentage", 116, AF_U8},
    {"probability", 120, AF_F32},
    {"loop", kAliasFlagsOffset, AF_LOOP},
    {"vol_min", 68, AF_F32},
    {"vol_max", 72, AF_F32},
    {"vol_mod", 76, AF_VOL_MOD},
    {"masterpriority", 104, AF_U8},
    {"masterpercent", 108, AF_F32},
    {"slavepercent", 112, AF_F32},
    {"priority", 55, AF_U8},
    {"poly", 48, AF_I16},
    {"pitch_min", 80, AF_F32},
    {"pitch_max", 84, AF_F32},
    {"dist_min", 88, AF_F32},
    {"dist_max", 92, AF_F32},
    {"velocity_min", 96, AF_F32},
    {"spatialize", kAliasFlagsOffset, AF_SPATIALIZE},
    {"dsp_bus", 54, AF_DSP_BUS},
    {"reverb", kAliasFlagsOffset, AF_REVERB},
    {"reverbwetmixoverride", 192, AF_F32},
    {"startdelay", 148, AF_I32},
    {"lfe percentage", 140, AF_F32},
    {"center percentage", 144, AF_F32},
    {"smartpanDistance2d", 200, AF_F32},
    {"smartpanDistance3d", 204, AF_F32},
    {"smartpanAttenuation3d", 208, AF_F32},
    {"stereo3dAngle", 216, AF_ANGLE},
    {"stereo3dStart", 220, AF_F32},
    {"stereo3dEnd", 224, AF_F32},
};
// Most offsets above are plain numbers, so a change in the record's size must stop the build.
// Fields that trade places without changing the size are not caught here, and the table has to be
// updated by hand.
static_assert(sizeof(SndAlias) == 248);

const AliasField* FindAliasField(const char* name) {
  for (const AliasField& f : kAliasFields) {
    // Names match without regard to case, and the first matching row wins.
    if (!I_stricmp(f.name, name)) return &f;
  }
  return nullptr;
}

// The first alias of a loaded list; null when the list is missing, empty or has no alias.
uint8_t* FindFirstAlias(const char* name) {
  SndAliasList* list = SND_FindLoadedAliasList(name);
  if (!list || !list->count || !list->head) return nullptr;
  // Handed out as bytes because the fields are reached by offset. Only this first alias is read or
  // changed; others in the same list are not touched.
  return reinterpret_cast<uint8_t*>(list->head);
}

// Copying with memcpy lets a typed value be read at a raw byte offset without breaking the
// aliasing or alignment rules. WriteAt does the same in the other direction.
template <typename T>
T ReadAt(const uint8_t* record, uint16_t offset) {
  T v;
  std::memcpy(&v, record + offset, sizeof(T));
  return v;
}

template <typename T>
void WriteAt(uint8_t* record, uint16_t offset, T v) {
  std::memcpy(record + offset, &v, sizeof(T));
}

const char* TextOrEmpty(const char* text) { return text ? text : ""; }

// Streamed files keep their length; loaded ones have no frame count or rate in their record yet.
float AliasLength(const uint8_t* alias) {
  const SndSoundFile* source = ReadAt<const SndSoundFile*>(alias, 32);
  if (!source || !source->present) return 0.0f;
  return 0.0f;
}

// The kind picks the script type of the answer: text, integer or float. Null text is pushed as an
// empty string.
void PushAliasField(uint8_t* alias, const AliasField& f) {
  const uint32_t flags = ReadAt<uint32_t>(alias, kAliasFlagsOffset);
  switch (f.kind) {
    case AF_TEXT: Scr_AddString(TextOrEmpty(ReadAt<const char*>(alias, f.offset))); return;
    case AF_CONTEXT: {
      const SndContext* c = ReadAt<const SndContext*>(alias, f.offset);
      Scr_AddString(c ? TextOrEmpty(c->name) : "");
      return;
    }
    case AF_SPEAKERMAP: {
      const uint8_t* map = ReadAt<const uint8_t*>(alias, f.offset);
      if (map) Scr_AddString(TextOrEmpty(ReadAt<const char*>(map, 8)));
      return;
    }
    case AF_LENGTH: Scr_AddFloat(AliasLength(alias)); return;
    case AF_U8:
    case AF_U8_RO: Scr_AddInt(ReadAt<uint8_t>(alias, f.offset)); return;
    case AF_I16: Scr_AddInt(ReadAt<int16_t>(alias, f.offset)); return;
    case AF_I32: Scr_AddInt(ReadAt<int32_t>(alias, f.offset)); return;
    case AF_F32: Scr_AddFloat(ReadAt<float>(alias, f.offset)); return;
    case AF_ANGLE: Scr_AddFloat(static_cast<float>(ReadAt<uint16_t>(alias, f.offset))); return;
    case AF_LOOP: {
      const bool loop = flags & SND_ALIAS_LOOPING;
      const bool random = flags & SND_ALIAS_RANDOM_START;
      // The random start bit counts only together with looping; when it is set alone the answer is
      // still "nonlooping".
      Scr_AddString(loop ? (random ? "rlooping" : "looping") : "nonlooping");
      return;
    }
    case AF_VOL_MOD: {
      const char* group = SND_GetVolModGroupName(ReadAt<int16_t>(alias, f.offset));
      Scr_AddString(TextOrEmpty(group));
      return;
    }
    case AF_SPATIALIZE: Scr_AddString(flags & SND_ALIAS_2D ? "2d" : "3d"); return;
    case AF_DSP_BUS: Scr_AddString(TextOrEmpty(SND_GetDspBusName(ReadAt<uint8_t>(alias, f.offset)))); return;
    case AF_REVERB: Scr_AddString(flags & SND_ALIAS_FULL_DRY_LEVEL ? "fulldrylevel" : ""); return;
  }
}

// With flags 0x5 and bits 0x4, on leaves 0x5 and off gives 0x1.
uint32_t SetFlagBits(uint32_t flags, uint32_t bits, bool on) { return on ? (flags | bits) : (flags & ~bits); }

// The new value is argument 2. Kinds with storage of their own write it and return, while the flag
// kinds break out of the switch to the shared write at the end.
void WriteAliasField(uint8_t* alias, const AliasField& f) {
  uint32_t flags = ReadAt<uint32_t>(alias, kAliasFlagsOffset);
  switch (f.kind) {
    case AF_TEXT:
    case AF_CONTEXT:
    case AF_SPEAKERMAP:
    case AF_LENGTH:
    // Read-only kinds ignore the write without an error, and argument 2 is not even read.
    case AF_U8_RO: return;
    // The integer is narrowed without a range check, so 300 is stored as 44. The 16-bit kinds
    // narrow in the same way.
    case AF_U8: WriteAt<uint8_t>(alias, f.offset, static_cast<uint8_t>(Scr_GetInt(2))); return;
    case AF_I16: WriteAt<int16_t>(alias, f.offset, static_cast<int16_t>(Scr_GetInt(2))); return;
    case AF_I32: WriteAt<int32_t>(alias, f.offset, Scr_GetInt(2)); return;
    case AF_F32: WriteAt<float>(alias, f.offset, Scr_GetFloat(2)); return;
    case AF_ANGLE: WriteAt<uint16_t>(alias, f.offset, static_cast<uint16_t>(Scr_GetInt(2))); return;
    case AF_LOOP: {
      const char* word = Scr_GetString(2);
      // "rlooping" sets both bits and "looping" only the first. Any other word clears both, so a
      // misspelt word turns looping off.
      const bool rloop = !I_stricmp(word, "rlooping");
      const bool loop = rloop || !I_stricmp(word, "looping");
      flags = SetFlagBits(flags, SND_ALIAS_LOOPING, loop);
      flags = SetFlagBits(flags, SND_ALIAS_RANDOM_START, rloop);
      break;
    }
    case AF_VOL_MOD: {
      const int group = SND_FindVolModGroup(Scr_GetString(2));
      WriteAt<int16_t>(alias, f.offset, static_cast<int16_t>(group));
      return;
    }
    case AF_SPATIALIZE: flags = SetFlagBits(flags, SND_ALIAS_2D, !I_stricmp(Scr_GetString(2), "2d")); break;
    case AF_DSP_BUS: {
      const int bus = SND_FindDspBus(Scr_GetString(2));
      // An unknown bus name falls back to bus 0 instead of storing a negative number in an
      // unsigned byte.
      WriteAt<uint8_t>(alias, f.offset, static_cast<uint8_t>(bus < 0 ? 0 : bus));
      return;
    }
    case AF_REVERB:
      flags = SetFlagBits(flags, SND_ALIAS_FULL_DRY_LEVEL, !I_stricmp(Scr_GetString(2), "fulldrylevel"));
      break;
  }
  // Writes back the whole word; bits outside the chosen kind keep the value read at the top.
  WriteAt<uint32_t>(alias, kAliasFlagsOffset, flags);
}

}  // namespace

// The last two arguments are the accepted range and also the scale of the encoded fraction, so the
// receiver of the event has to decode with the same pair.
void GScr_SetPitch(uint32_t entref, uint32_t) { PitchVolumeWorker(entref, EV_SOUND_ALIAS_SET_PITCH, 0.001f, 2.0f); }
void GScr_ScalePitch(uint32_t entref, uint32_t) {
  PitchVolumeWorker(entref, EV_SOUND_ALIAS_SCALE_PITCH, 0.01f, 4.0f);
}
void GScr_SetVolume(uint32_t entref, uint32_t) { PitchVolumeWorker(entref, EV_SOUND_ALIAS_SET_VOLUME, 0.0f, 1.0f); }
void GScr_ScaleVolume(uint32_t entref, uint32_t) {
  PitchVolumeWorker(entref, EV_SOUND_ALIAS_SCALE_VOLUME, 0.0f, 4.0f);
}

void GScr_StopSound(uint32_t entref, uint32_t) {
  GameEntity* ent = NonEventSelf(entref);
  if (!ent) return;
  const int index = G_SoundAliasIndex(Scr_GetString(0));
  // Index 0 stands for no alias and is a script error, raised before the entity's send state is
  // touched.
  if (!index) {
    Scr_Error();
    return;
  }
  ClearNotSent(ent);
  G_AddEvent(ent, EV_STOPSOUND, static_cast<uint32_t>(index));
}

void GScr_StopSounds(uint32_t entref, uint32_t) {
  GameEntity* ent = NonEventSelf(entref);
  if (!ent) return;
  ClearNotSent(ent);
  G_AddEvent(ent, EV_STOPSOUNDS, 0);
}

void GScr_StopLoopSound(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetEntitySelf(entref);
  if (!ent) return;
  ClearNotSent(ent);
  // A looping sound is held in the entity state rather than started by an event here, so writing
  // index 0, meaning none, is what ends it.
  G_StateLoopSound(&ent->s) = 0;
}

// Looks only among loaded alias lists, so the answer is about what is loaded now.
void GScr_SoundExists() { Scr_AddInt(SND_FindLoadedAliasList(Scr_GetString(0)) ? 1 : 0); }

void GScr_PlayRumbleOnEntity(uint32_t entref, uint32_t) { RumbleOnEntity(entref, EV_PLAY_RUMBLE_ON_ENT, false); }
void GScr_PlayRumbleLoopOnEntity(uint32_t entref, uint32_t) {
  RumbleOnEntity(entref, EV_PLAY_RUMBLELOOP_ON_ENT, true);
}

// The loop bit is cleared before the argument count is checked, so even a call that ends in an
// error stops the loop flag. Unlike the play calls, this one does not turn agents away.
void GScr_StopRumble(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetEntitySelf(entref);
  if (!ent) return;
  ClearNotSent(ent);
  *G_EntityFlagsWord(ent) &= ~static_cast<int32_t>(kEntityFlagRumbleLoop);
  if (Scr_GetNumParam() != 1) {
    Scr_Error();
    return;
  }
  const int rumble = RumbleArg(0);
  if (rumble) G_AddEvent(ent, EV_STOP_RUMBLE, static_cast<uint32_t>(rumble));
}

void GScr_PlayRumbleOnPosition() { RumbleAtPosition(EV_PLAY_RUMBLE_ON_POS); }
void GScr_PlayRumbleLoopOnPosition() { RumbleAtPosition(EV_PLAY_RUMBLELOOP_ON_POS); }

// The event concerns no single rumble or place, so the position, the rumble index and the flag
// byte are all zero.
void GScr_StopAllRumbles() {
  const float origin[3] = {0.0f, 0.0f, 0.0f};
  GameEntity* ev = G_SpawnEventEntityAt(origin, EV_STOP_ALL_RUMBLES);
  ev->s.esMember8 = 0;
  G_StateFlagByte(&ev->s) = 0;
}

void GScr_GetSoundAliasValue() {
  if (Scr_GetNumParam() != 2) {
    Scr_Error();
    return;
  }
  uint8_t* alias = FindFirstAlias(Scr_GetString(0));
  const AliasField* field = FindAliasField(Scr_GetString(1));
  // An alias that is not loaded and an unknown field name give the same empty string, so a script
  // cannot tell them apart; only a wrong argument count is an error.
  if (!alias || !field) {
    Scr_AddString("");
    return;
  }
  PushAliasField(alias, *field);
}

void GScr_SetSoundAliasValue() {
  if (Scr_GetNumParam() != 3) {
    Scr_Error();
    return;
  }
  uint8_t* alias = FindFirstAlias(Scr_GetString(0));
  const AliasField* field = FindAliasField(Scr_GetString(1));
  // A missing alias or field is ignored silently. The write goes into the loaded record itself, so
  // later reads of that alias see the new value.
  if (alias && field) WriteAliasField(alias, *field);
}

void GScr_GetDspBusCount() { Scr_AddInt(SND_GetDspBusCount()); }

void GScr_GetDspBusName() {
  if (Scr_GetNumParam() != 1) {
    Scr_Error();
    return;
  }
  const int index = Scr_GetInt(0);
  // The index is checked against the count before the lookup, so valid numbers run from 0 to count
  // - 1. A bad index and a bus without a name end in the same error.
  const char* name = index >= 0 && index < SND_GetDspBusCount() ? SND_GetDspBusName(index) : nullptr;
  if (!name) {
    Scr_Error();
    return;
  }
  Scr_AddString(name);
}
