// The builtins that drive the clients' sound and UI state: reliable server commands whose
// first token selects the client game's handler (";" sound, "0" UI, "=" map objects), and the
// two music configstrings. Both ends must agree on every text. A command is built whole and
// every argument checked before anything is sent.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/text/info_string.h"
#include "core/text/q_string.h"
#include "game/g_configstring.h"
#include "game/g_level.h"
#include "game/g_records.h"
#include "game/g_scr_fields.h"
#include "game/script/gsc_builtins.h"
#include "game/script/gsc_client_commands.h"
#include "game/script/gsc_helpers.h"
#include "net/net_const_strings.h"
#include "script/scr_stringlist.h"
#include "script/scr_vm.h"
#include "server/sv_commands.h"
#include "server/sv_configstring.h"
#include "sound/snd_helpers.h"
#include "sound/snd_script.h"
#include "ui/lui/lui.h"

namespace {

constexpr char GSC_SOUND_GROUP = ';';
constexpr char GSC_MAP_OBJECT_GROUP = '=';
constexpr int GSC_LUI_NOTIFY_SIZE = 256;
// Counts names and values together, so at most 10 pairs.
constexpr int GSC_VOLMOD_PAIR_VALUES = 20;
// Sent in place of a group index. It cannot collide with one, because a negative result of
// SND_FindVolModGroup is refused before sending.
constexpr int GSC_VOLMOD_SET_ALL = -2;
// Channel 0 uses this configstring and channel 1 the next, 1193.
constexpr int GSC_CS_MUSIC = 1192;

// A command text built by appending; one that does not fit is refused whole.
struct GScrCommandText {
  // Stays terminated at text[length], also after an append that failed.
  char text[GSC_CLIENT_COMMAND_SIZE];
  int length;
  // Once set it stays set, and GScr_SendCommand then refuses the whole text.
  bool overflow;
};

// The format attribute lets the compiler check the arguments against the format, as it does for
// printf.
__attribute__((format(printf, 2, 3))) void GScr_Append(GScrCommandText* t, const char* format, ...) {
  // After one failure later pieces are dropped too; a shorter one might still fit and would leave
  // a command with a hole in it.
  if (t->overflow) return;
  va_list args;
  va_start(args, format);
  const int room = GSC_CLIENT_COMMAND_SIZE - t->length;
  const int n = std::vsnprintf(t->text + t->length, static_cast<size_t>(room), format, args);
  va_end(args);
  // vsnprintf returns the length it wanted, without the terminator. With 6 bytes of room, 5
  // characters fit and 6 are refused.
  if (n < 0 || n >= room) {
    t->overflow = true;
    // Cuts off the part that was written before the room ran out.
    t->text[t->length] = 0;
    return;
  }
  t->length += n;
}

// Sends the text unless it overflowed (then a script error, nothing sent).
void GScr_SendCommand(int clientNum, const GScrCommandText* t) {
  if (t->overflow) {
    Scr_Error();
    return;
  }
  // The 1 asks for the reliable form; GScr_SendToSpectators passes 0 for the droppable one.
  SV_GameSendServerCommand(clientNum, 1, t->text);
}

// For commands without arguments. The tail follows the letter directly, so passing "\n" gives ";
// j\n", with no space before the line end.
void GScr_SendSoundCommand(int clientNum, char letter, const char* tail = "") {
  GScrCommandText t{};
  GScr_Append(&t, "%c %c%s", GSC_SOUND_GROUP, letter, tail);
  GScr_SendCommand(clientNum, &t);
}

// The submix's index among the network constant strings of its category; false (after the
// script error) for a name that is not one.
bool GScr_SubmixIndex(uint32_t arg, int* index) {
  const char* name = Scr_GetString(arg);
  if (name && NetConstStrings_GetIndex(GSC_NCS_CATEGORY_SUBMIX, name, index)) return true;
  Scr_Error();
  return false;
}

// A fade of script seconds on the wire: its milliseconds, never below 0.
int32_t GScr_FadeMs(uint32_t arg) {
  const float seconds = Scr_GetFloat(arg);
  // The test is also false for NaN, which therefore becomes 0 like a negative fade. 1.5 seconds
  // gives 1500.
  return Scr_SecondsToMsTruncated(seconds > 0.0f ? seconds : 0.0f);
}

// The method forms go to the self's client; a self that is no player is refused.
int GScr_SelfClient(uint32_t entref) { return Scr_GetPlayerSelfClientNum(entref); }

// The clients that spectate clientNum in the world (in the droppable form).
void GScr_SendToSpectators(int clientNum, bool skipKillcam, const char* text) {
  const GameLevel* level = G_GetLevel();
  GameEntity* ents = G_GetEntities();
  // Client i owns entity i, so the loop index serves as the client number in the send below.
  for (int i = 0; i < level->maxclients && i < MAX_GAME_CLIENTS; i++) {
    const GameEntity* ent = &ents[i];
    if (!ent->inUse || !ent->client) continue;
    const GameClient* client = ent->client;
    // Only a client in the spectator state whose follow[0] names this player qualifies; a
    // spectator following someone else gets nothing.
    if (client->sessionstate != GSC_SESSION_SPECTATOR || client->follow[0] != clientNum) continue;
    if (skipKillcam && client->spectatekillcam) continue;
    SV_GameSendServerCommand(i, 0, text);
  }
}

// Music: the channels' texts are info strings whose keys are one letter each.
struct GScrMusicKeys {
  uint32_t name;
  uint32_t stop;
};
// The keys are hashed once, on first use, and the same hashes serve every later lookup.
const GScrMusicKeys& GScr_MusicKeys() {
  static const GScrMusicKeys keys = {Info_HashKeyName("n"), Info_HashKeyName("s")};
  return keys;
}

// Both copies must change together: the configstring carries the channel to the clients, while
// GScr_ReadMusicChannel reads the state back from the sound side's record.
void GScr_SetMusicChannel(int channel, const char* text) {
  SND_SetAmbienceInfo(channel, text);
  SV_SetConfigstring(GSC_CS_MUSIC + channel, text);
}

// A channel whose stop flag is set, or that plays nothing, is free.
struct GScrMusicChannel {
  char name[SND_AMBIENCE_INFO_SIZE];
  bool stopping;
};
GScrMusicChannel GScr_ReadMusicChannel(int channel) {
  GScrMusicChannel c{};
  const SndAmbienceInfo* record = SND_GetAmbienceInfo(channel);
  // A missing record reads as an empty text, so the channel comes out nameless and not stopping,
  // which counts as free.
  const char* info = record ? record->text : "";
  const char* stop = Info_ValueForKey(info, GScr_MusicKeys().stop);
  // The key may be absent or hold 0; both mean the channel is not stopping.
  c.stopping = stop[0] && std::strtol(stop, nullptr, 10) != 0;
  I_strncpy(c.name, Info_ValueForKey(info, GScr_MusicKeys().name), SND_AMBIENCE_INFO_SIZE);
  return c;
}

// A name inside an info string: not empty, no separator, and short enough that the channel's
// text always holds it with its other keys.
constexpr size_t GSC_MUSIC_NAME_LIMIT = 128;
bool GScr_ValidMusicName(const char* name) {
  // The backslash separates keys and values, so a name containing one would add keys of its own to
  // the channel's text.
  return name && name[0] && !std::strchr(name, '\\') && std::strlen(name) < GSC_MUSIC_NAME_LIMIT;
}

// With 500 ms and the name abc the text is t\500\n\abc\s\1. The name is kept beside the stop flag,
// so the channel counts as free and yet a new play of the same track finds it again.
void GScr_StopMusicChannel(int channel, int32_t ms, const char* name) {
  char text[SND_AMBIENCE_INFO_SIZE];
  std::snprintf(text, sizeof(text), "t\\%i\\n\\%s\\s\\%i", ms, name, 1);
  GScr_SetMusicChannel(channel, text);
}

}  // namespace

// Sound areas of an entity, to every client.
void GScr_AddEntitySoundArea(uint32_t entref, uint32_t) {
  const GameEntity* ent = Scr_GetEntitySelf(entref);
  if (!ent) return;
  if (Scr_GetNumParam() != 3) {
    Scr_Error();
    return;
  }
  const int32_t inner = Scr_GetInt(0);
  const int32_t outer = Scr_GetInt(1);
  // Rounded up, so a tiny positive time does not turn into 0: 0.0005 seconds gives 1 ms.
  const int32_t ms = Scr_SecondsToMsCeiled(Scr_GetFloat(2));
  GScrCommandText t{};
  // For entity 12 with 100, 300 and half a second this sends "; a 12 100 300 500".
  GScr_Append(&t, "%c %c %i %d %d %d", GSC_SOUND_GROUP, 'a', ent->s.number, inner, outer, ms);
  GScr_SendCommand(GSC_ALL_CLIENTS, &t);
}

void GScr_RemoveEntitySoundArea(uint32_t entref, uint32_t) {
  const GameEntity* ent = Scr_GetEntitySelf(entref);
  if (!ent) return;
  if (Scr_GetNumParam() != 1) {
    Scr_Error();
    return;
  }
  const int32_t ms = Scr_SecondsToMsCeiled(Scr_GetFloat(0));
  GScrCommandText t{};
  GScr_Append(&t, "%c %c %i %d", GSC_SOUND_GROUP, 'b', ent->s.number, ms);
  GScr_SendCommand(GSC_ALL_CLIENTS, &t);
}

// Submixes.
bool GScr_AppendVolModPairs(char* text, int size, int* length) {
  // The fourth argument is one flat array of alternating names and values, such as "set_all", 0.5,
  // then a group's name and its value.
  const uint32_t array = Scr_GetArrayArg(3);
  if (!array) return false;
  const uint32_t count = Scr_GetArraySize(array);
  // An odd count would leave a name without its value.
  if (count % 2 || count > GSC_VOLMOD_PAIR_VALUES) {
    Scr_Error();
    return false;
  }
  bool setAll = false;
  for (uint32_t i = 0; i < count; i += 2) {
    // Looked up by integer index, so the array must hold 0 to count - 1 without gaps; one filled
    // under other keys is refused here.
    const uint32_t nameVar = Scr_FindArrayVariable(array, static_cast<int32_t>(i));
    const uint32_t valueVar = Scr_FindArrayVariable(array, static_cast<int32_t>(i + 1));
    if (!nameVar || !valueVar || Scr_GetChildType(array, nameVar) != VAR_STRING) {
      Scr_Error();
      return false;
    }
    const char* name = SL_ConvertToString(Scr_GetChildValue(array, nameVar).stringValue);
    const uint32_t valueType = Scr_GetChildType(array, valueVar);
    const ScriptVariableUnion value = Scr_GetChildValue(array, valueVar);
    float f;
    if (valueType == VAR_FLOAT) {
      f = value.floatValue;
    } else if (valueType == VAR_INTEGER) {
      f = static_cast<float>(value.intValue);
    } else {
      Scr_Error();
      return false;
    }
    int group;
    if (!I_stricmp(name, "set_all")) {
      // set_all may appear once; other group names are not checked for repeats.
      if (setAll) {
        Scr_Error();
        return false;
      }
      setAll = true;
      group = GSC_VOLMOD_SET_ALL;
    } else {
      group = SND_FindVolModGroup(name);
      if (group < 0) {
        Scr_Error();
        return false;
      }
    }
    // Applies the same limit as GScr_Append, directly on the caller's buffer. On failure the pairs
    // already written stay there, so the caller must drop the text.
    const int room = size - *length;
    const int n = std::snprintf(text + *length, static_cast<size_t>(room), " %i %.2f", group, f);
    if (n < 0 || n >= room) {
      Scr_Error();
      return false;
    }
    *length += n;
  }
  return true;
}

// The submix functions and methods share these bodies; only the client number differs. Arguments
// are the submix, then optionally the fade, the volume and the volume pairs.
void GScr_SubmixPlay(int clientNum) {
  const uint32_t count = Scr_GetNumParam();
  if (count == 0) {
    Scr_Error();
    return;
  }
  int index;
  if (!GScr_SubmixIndex(0, &index)) return;
  // -1 tells the client that no fade was given, which differs from a given fade of 0.
  const int32_t fade = count > 1 ? GScr_FadeMs(1) : -1;
  float volume = 1.0f;
  if (count > 2) {
    volume = Scr_GetFloat(2);
    // Negative volumes and NaN become 0. Values above 1 pass, unlike in GScr_SubmixSetVolume.
    if (!(volume > 0.0f)) volume = 0.0f;
  }
  GScrCommandText t{};
  GScr_Append(&t, "%c %c %i %i %.2f", GSC_SOUND_GROUP, 'c', index, fade, volume);
  // Checked here because the pairs are written straight into text and length, past the overflow
  // flag. Index 7 with a 2 second fade at half volume reads "; c 7 2000 0.50" so far.
  if (t.overflow) {
    Scr_Error();
    return;
  }
  if (count > 3 && !GScr_AppendVolModPairs(t.text, GSC_CLIENT_COMMAND_SIZE, &t.length)) return;
  GScr_SendCommand(clientNum, &t);
}

void GScr_SubmixStop(int clientNum) {
  const uint32_t count = Scr_GetNumParam();
  if (count < 1 || count > 2) {
    Scr_Error();
    return;
  }
  int index;
  if (!GScr_SubmixIndex(0, &index)) return;
  const int32_t fade = count > 1 ? GScr_FadeMs(1) : -1;
  GScrCommandText t{};
  GScr_Append(&t, "%c %c %i %i", GSC_SOUND_GROUP, 'd', index, fade);
  GScr_SendCommand(clientNum, &t);
}

static void GScr_SubmixStopAllTo(int clientNum) {
  if (Scr_GetNumParam() == 0) {
    Scr_Error();
    return;
  }
  GScrCommandText t{};
  // Here the fade is required, so there is no -1 case.
  GScr_Append(&t, "%c %c %i\n", GSC_SOUND_GROUP, 'e', GScr_FadeMs(0));
  GScr_SendCommand(clientNum, &t);
}

void GScr_SubmixSetVolume(int clientNum) {
  if (Scr_GetNumParam() != 3) {
    Scr_Error();
    return;
  }
  int index;
  if (!GScr_SubmixIndex(0, &index)) return;
  float volume = Scr_GetFloat(1);
  // Written as a negated test so that NaN also becomes 0; the next line then caps the volume at 1.
  if (!(volume > 0.0f)) volume = 0.0f;
  if (volume > 1.0f) volume = 1.0f;
  const int32_t fade = GScr_FadeMs(2);
  GScrCommandText t{};
  // %02f sets a minimum width, not two decimals: 0.5 is sent as 0.500000, where the play command
  // sends 0.50.
  GScr_Append(&t, "%c %c %i %02f %i\n", GSC_SOUND_GROUP, 'f', index, volume, fade);
  GScr_SendCommand(clientNum, &t);
}

// Setting and clearing send the same text apart from the letter.
static void GScr_SubmixPersistent(int clientNum, char letter) {
  int index;
  if (!GScr_SubmixIndex(0, &index)) return;
  GScrCommandText t{};
  GScr_Append(&t, "%c %c %i\n", GSC_SOUND_GROUP, letter, index);
  GScr_SendCommand(clientNum, &t);
}

void GScr_SubmixSetPersistent(int clientNum) { GScr_SubmixPersistent(clientNum, 'g'); }
void GScr_SubmixClearPersistent(int clientNum) { GScr_SubmixPersistent(clientNum, 'h'); }

// The function forms address every client; the method forms further down address the client of
// self.
void GScr_SubmixPlayFunction() { GScr_SubmixPlay(GSC_ALL_CLIENTS); }
void GScr_SubmixStopFunction() { GScr_SubmixStop(GSC_ALL_CLIENTS); }
void GScr_SubmixStopAllFunction() { GScr_SubmixStopAllTo(GSC_ALL_CLIENTS); }
void GScr_SubmixSetVolumeFunction() { GScr_SubmixSetVolume(GSC_ALL_CLIENTS); }
void GScr_SubmixSetPersistentFunction() { GScr_SubmixSetPersistent(GSC_ALL_CLIENTS); }
void GScr_SubmixClearPersistentFunction() { GScr_SubmixClearPersistent(GSC_ALL_CLIENTS); }

// A negative client number means that self was refused, and the method forms then return without
// sending.
static bool GScr_HasSelfClient(uint32_t entref, int* clientNum) {
  *clientNum = GScr_SelfClient(entref);
  return *clientNum >= 0;
}

void GScr_SubmixPlayMethod(uint32_t entref, uint32_t) {
  int c;
  if (GScr_HasSelfClient(entref, &c)) GScr_SubmixPlay(c);
}
void GScr_SubmixStopMethod(uint32_t entref, uint32_t) {
  int c;
  if (GScr_HasSelfClient(entref, &c)) GScr_SubmixStop(c);
}
void GScr_SubmixStopAllMethod(uint32_t entref, uint32_t) {
  int c;
  if (GScr_HasSelfClient(entref, &c)) GScr_SubmixStopAllTo(c);
}
void GScr_SubmixSetVolumeMethod(uint32_t entref, uint32_t) {
  int c;
  if (GScr_HasSelfClient(entref, &c)) GScr_SubmixSetVolume(c);
}
void GScr_SubmixSetPersistentMethod(uint32_t entref, uint32_t) {
  int c;
  if (GScr_HasSelfClient(entref, &c)) GScr_SubmixSetPersistent(c);
}
void GScr_SubmixClearPersistentMethod(uint32_t entref, uint32_t) {
  int c;
  if (GScr_HasSelfClient(entref, &c)) GScr_SubmixClearPersistent(c);
}

// Sound contexts travel as the context name's script-string id.
static void GScr_SetSoundContextTo(int clientNum) {
  if (Scr_GetNumParam() == 0) {
    Scr_Error();
    return;
  }
  // The client receives a number and not the name, so it must resolve that id to the same string
  // as the server.
  const uint32_t context = Scr_GetConstString(0);
  GScrCommandText t{};
  GScr_Append(&t, "%c %c %i\n", GSC_SOUND_GROUP, 'i', static_cast<int>(context));
  GScr_SendCommand(clientNum, &t);
}

void GScr_SetSoundContext() { GScr_SetSoundContextTo(GSC_ALL_CLIENTS); }
void GScr_ClearSoundContext() { GScr_SendSoundCommand(GSC_ALL_CLIENTS, 'j', "\n"); }
void GScr_SetSoundContextMethod(uint32_t entref, uint32_t) {
  int c;
  if (GScr_HasSelfClient(entref, &c)) GScr_SetSoundContextTo(c);
}
void GScr_ClearSoundContextMethod(uint32_t entref, uint32_t) {
  int c;
  if (GScr_HasSelfClient(entref, &c)) GScr_SendSoundCommand(c, 'j', "\n");
}

// Audio zones, to the self's client.
void GScr_SetAudioZone(uint32_t entref, uint32_t) {
  int c;
  if (!GScr_HasSelfClient(entref, &c)) return;
  const uint32_t count = Scr_GetNumParam();
  if (count < 1 || count > 2) {
    Scr_Error();
    return;
  }
  const char* zone = Scr_GetString(0);
  if (!zone) return;
  GScrCommandText t{};
  // An absent second argument is left out of the command instead of being sent as a default, so
  // the client can tell the forms apart by their tokens. %g writes 0.5 as 0.5 and 1.0 as 1.
  if (count == 1) {
    GScr_Append(&t, "%c %c %s", GSC_SOUND_GROUP, 'k', zone);
  } else {
    GScr_Append(&t, "%c %c %s %g", GSC_SOUND_GROUP, 'k', zone, Scr_GetFloat(1));
  }
  GScr_SendCommand(c, &t);
}

void GScr_BlendAudioZones(uint32_t entref, uint32_t) {
  int c;
  if (!GScr_HasSelfClient(entref, &c)) return;
  if (Scr_GetNumParam() != 3) {
    Scr_Error();
    return;
  }
  const char* a = Scr_GetString(0);
  const char* b = Scr_GetString(1);
  const float fraction = Scr_GetFloat(2);
  if (!a || !b) return;
  GScrCommandText t{};
  // The fraction goes out as the script gave it; no range is applied here.
  GScr_Append(&t, "%c %c %s %s %g", GSC_SOUND_GROUP, 'l', a, b, fraction);
  GScr_SendCommand(c, &t);
}

void GScr_SetAudioZonePartial(uint32_t entref, uint32_t) {
  // One bit per part, joined into the mask the client reads: "reverb" with "filter" gives 1 | 4 =
  // 5. Naming a part twice changes nothing.
  static const struct {
    const char* word;
    int bit;
  } kParts[] = {{"reverb", 1},     {"mix", 2},      {"filter", 4},
                {"occlusion", 8},  {"ambient", 16}, {"ambient_events", 32}};
  int c;
  if (!GScr_HasSelfClient(entref, &c)) return;
  const char* zone = Scr_GetString(0);
  if (!zone) return;
  int mask = 0;
  // With no words after the zone the mask is 0 and the command is still sent.
  for (uint32_t i = 1; i < Scr_GetNumParam(); i++) {
    const char* word = Scr_GetString(i);
    int bit = 0;
    for (const auto& p : kParts) {
      if (word && !I_stricmp(word, p.word)) bit = p.bit;
    }
    // Reached with 0 for an unknown word and for a missing one; either refuses the whole call.
    if (!bit) {
      Scr_Error();
      return;
    }
    mask |= bit;
  }
  GScrCommandText t{};
  GScr_Append(&t, "%c %c %s %d", GSC_SOUND_GROUP, 'm', zone, mask);
  GScr_SendCommand(c, &t);
}

void GScr_ClearAudioZone(uint32_t entref, uint32_t) {
  int c;
  if (!GScr_HasSelfClient(entref, &c)) return;
  const uint32_t count = Scr_GetNumParam();
  if (count > 1) {
    Scr_Error();
    return;
  }
  GScrCommandText t{};
  if (count == 0) {
    GScr_Append(&t, "%c %c", GSC_SOUND_GROUP, 'n');
  } else {
    GScr_Append(&t, "%c %c %g", GSC_SOUND_GROUP, 'n', Scr_GetFloat(0));
  }
  GScr_SendCommand(c, &t);
}

void GScr_SetClientSoundFlag(uint32_t entref, uint32_t) {
  int c;
  if (GScr_HasSelfClient(entref, &c)) GScr_SendSoundCommand(c, 'o', "\n");
}

void GScr_ClearClientSoundFlag(uint32_t entref, uint32_t) {
  int c;
  if (GScr_HasSelfClient(entref, &c)) GScr_SendSoundCommand(c, 'p', "\n");
}

// Map objects and the Lua UI.
void GScr_LinkClientMapObject(uint32_t entref, uint32_t) {
  int c;
  if (!GScr_HasSelfClient(entref, &c)) return;
  if (Scr_GetNumParam() != 2) {
    Scr_Error();
    return;
  }
  const char* name = Scr_GetString(0);
  const GameEntity* target = Scr_GetEntityArg(1);
  if (!name || !target) return;
  // An empty name would vanish between the spaces, and the entity number would be read as the
  // name.
  if (!name[0] || !target->inUse) {
    Scr_Error();
    return;
  }
  GScrCommandText t{};
  GScr_Append(&t, "%c %s %d", GSC_MAP_OBJECT_GROUP, name, target->s.number);
  GScr_SendCommand(c, &t);
}

// Falls back to the index of "unknown" when the name is missing or not registered. If even that is
// not registered, nothing is pushed.
void GScr_GetLuiEventIndex() {
  const char* name = Scr_GetString(0);
  int index;
  if ((name && NetConstStrings_GetIndex(NCS_CATEGORY_LUI, name, &index)) ||
      NetConstStrings_GetIndex(NCS_CATEGORY_LUI, "unknown", &index)) {
    Scr_AddInt(index);
  }
}

// Called on the server thread while the main thread runs the UI: the UI lock makes the two
// take turns, and it is let go before the refusal unwinds.
void GScr_LoadLuiFile() {
  const char* name = Scr_GetString(0);
  if (!name) return;
  LUI_Lock("GScr_LoadLuiFile");
  const bool loaded = LUI_Require(name, LUI_GetLuaState());
  LUI_Unlock();
  // Script errors carry no text here: the file's name is not reported.
  if (!loaded) Scr_Error();
}

// Arguments are the event name, the count of values, then the values. With event index 5 and the
// arguments 2, 10, 20 the text is "0 a 5 2 10 20".
void GScr_SendLuiNotify(int clientNum, bool toSpectators, bool skipKillcam) {
  const uint32_t count = Scr_GetNumParam();
  if (count < 1) {
    Scr_Error();
    return;
  }
  // An undefined event name is allowed and goes out as index 0; a defined name must be registered.
  int event = 0;
  if (Scr_GetType(0) != VAR_UNDEFINED) {
    const char* name = Scr_GetIString(0);
    if (!name || !NetConstStrings_GetIndex(NCS_CATEGORY_LUI, name, &event)) {
      Scr_Error();
      return;
    }
  }
  int extra = 0;
  if (count >= 2) {
    extra = Scr_GetInt(1);
    // The stated count must match the values that follow: 4 arguments need a count of 2. The sum
    // is made in 64 bits so that a count near the int limit cannot overflow and a negative one
    // compares correctly.
    if (static_cast<int64_t>(extra) + 2 != count) {
      Scr_Error();
      return;
    }
  }
  char text[GSC_LUI_NOTIFY_SIZE];
  int length = std::snprintf(text, sizeof(text), "%c %c %d %d", '0', 'a', event, extra);
  for (uint32_t i = 2; i < count; i++) {
    int value;
    const uint32_t type = Scr_GetType(i);
    if (type == VAR_INTEGER) {
      value = Scr_GetInt(i);
    } else if (type == VAR_ISTRING) {
      // A localized string travels as its configstring index, so the command itself holds only
      // integers.
      value = G_FindConfigstringIndex(Scr_GetIString(i), G_CS_LOCALIZED_STRINGS, G_CS_LOCALIZED_STRING_COUNT, false,
                                      "LUI NOTIFY EVENT ERROR:");
    } else {
      Scr_Error();
      return;
    }
    const int room = static_cast<int>(sizeof(text)) - length;
    const int n = std::snprintf(text + length, static_cast<size_t>(room), " %d", value);
    // A text that outgrows the buffer is refused before the send, so no client gets a shortened
    // list.
    if (n < 0 || n >= room) {
      Scr_Error();
      return;
    }
    length += n;
  }
  if (toSpectators) {
    // The spectators get the text in place of the player, who is not sent a copy.
    GScr_SendToSpectators(clientNum, skipKillcam, text);
  } else {
    SV_GameSendServerCommand(clientNum, 1, text);
  }
}

void GScr_LuiNotifyAll() { GScr_SendLuiNotify(GSC_ALL_CLIENTS, false, false); }
void GScr_LuiNotify(uint32_t entref, uint32_t) {
  int c;
  if (GScr_HasSelfClient(entref, &c)) GScr_SendLuiNotify(c, false, false);
}
void GScr_LuiNotifySpectators(uint32_t entref, uint32_t) {
  int c;
  if (GScr_HasSelfClient(entref, &c)) GScr_SendLuiNotify(c, true, false);
}
void GScr_LuiNotifySpectatorsNotInKillcam(uint32_t entref, uint32_t) {
  int c;
  if (GScr_HasSelfClient(entref, &c)) GScr_SendLuiNotify(c, true, true);
}

// Music channels.
void GScr_MusicPlay() {
  const uint32_t count = Scr_GetNumParam();
  const char* name = Scr_GetString(0);
  int32_t fade = 0;
  // Volume is in thousandths, so the seconds conversion below doubles as the scaling: 0.8 becomes
  // 800, and anything above 1.0 is refused.
  int32_t volume = 1000;
  int32_t exclusive = 1;
  if (count > 1) fade = Scr_SecondsToMsRounded(Scr_GetFloat(1));
  if (count > 2) volume = Scr_SecondsToMsRounded(Scr_GetFloat(2));
  if (count > 3) {
    exclusive = Scr_GetInt(3);
    exclusive = exclusive < 0 ? 0 : exclusive > 1 ? 1 : exclusive;
  }
  if (!GScr_ValidMusicName(name) || fade < 0 || volume > 1000) {
    Scr_Error();
    return;
  }
  // Both channels are read before either is written; the other channel's old name is still needed
  // after the new track is set.
  GScrMusicChannel channels[SND_AMBIENCE_INFO_COUNT];
  int match = -1;
  int lastFree = -1;
  for (int i = 0; i < SND_AMBIENCE_INFO_COUNT; i++) {
    channels[i] = GScr_ReadMusicChannel(i);
    // Does not stop at the first hit, so the highest free channel wins: with both free, a new
    // track goes to channel 1.
    if (channels[i].stopping || !channels[i].name[0]) lastFree = i;
    // A stopping channel can match too, so replaying a track that is fading out takes its own
    // channel back.
    if (match < 0 && !std::strcmp(channels[i].name, name)) match = i;
  }
  // The track's own channel comes first, then a free one; the sound code picks only when both are
  // busy with other tracks.
  const int channel = match >= 0 ? match : lastFree >= 0 ? lastFree : SND_PickAmbienceInfoSlot();
  char text[SND_AMBIENCE_INFO_SIZE];
  // Leaving out the s key clears an earlier stop flag. With a fade of 500 and volume 0.8 the track
  // abc gives n\abc\t\500\v\800\e\1.
  std::snprintf(text, sizeof(text), "n\\%s\\t\\%i\\v\\%i\\e\\%i", name, fade, volume, exclusive);
  GScr_SetMusicChannel(channel, text);
  if (exclusive != 1) return;
  // Relies on there being exactly two channels, 0 and 1.
  const int other = 1 - channel;
  if (channels[other].name[0]) {
    // The old track fades out over the same time the new one fades in, which makes a crossfade.
    GScr_StopMusicChannel(other, fade, channels[other].name);
  } else {
    GScr_SetMusicChannel(other, "");
  }
}

void GScr_MusicStop() {
  const uint32_t count = Scr_GetNumParam();
  if (count > 2) {
    Scr_Error();
    return;
  }
  const int32_t fade = count > 0 ? Scr_SecondsToMsRounded(Scr_GetFloat(0)) : 0;
  const char* name = count > 1 ? Scr_GetString(1) : nullptr;
  if (fade < 0 || (count > 1 && !GScr_ValidMusicName(name))) {
    Scr_Error();
    return;
  }
  // Without a name all music stops: channel 0 carries just the fade time and channel 1 is emptied.
  // Neither keeps a name, so both read as free afterwards.
  if (count < 2) {
    char text[SND_AMBIENCE_INFO_SIZE];
    std::snprintf(text, sizeof(text), "t\\%i", fade);
    GScr_SetMusicChannel(0, text);
    GScr_SetMusicChannel(1, "");
    return;
  }
  for (int i = 0; i < SND_AMBIENCE_INFO_COUNT; i++) {
    const GScrMusicChannel c = GScr_ReadMusicChannel(i);
    // A channel already stopping is left alone, so a second stop does not restart its fade. If no
    // channel plays the name, nothing changes and no error is raised.
    if (!c.stopping && !std::strcmp(c.name, name)) GScr_StopMusicChannel(i, fade, name);
  }
}
