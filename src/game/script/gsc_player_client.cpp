// The player methods whose effect happens on the player's own client: remote configuration
// variables, script menus, vision channels, splash notices, printed lines and the short
// commands the client game handles by their first character. Every argument is checked before
// anything is sent; a text from a script or a player never carries a '"' into a command.
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "ai/sv_agent_query.h"
#include "bgame/bg_callbacks.h"
#include "bgame/weapons/bg_weapon_state.h"
#include "cgame/art/cg_vision_fog.h"
#include "core/config/cmd_action.h"
#include "core/config/dvar.h"
#include "core/config/script_client_data.h"
#include "core/text/q_string.h"
#include "database/db_stringtable.h"
#include "game/g_configstring.h"
#include "game/g_entity.h"
#include "game/g_level.h"
#include "game/g_records.h"
#include "game/g_scr_fields.h"
#include "game/script/gsc_builtins.h"
#include "game/script/gsc_effects.h"
#include "game/script/gsc_helpers.h"
#include "game/script/gsc_message.h"
#include "game/script/gsc_notify.h"
#include "game/script/gsc_player_client.h"
#include "game/script/gsc_player_methods.h"
#include "net/omnvar.h"
#include "online/platform/live_session.h"
#include "playerdata/loot.h"
#include "script/scr_stringlist.h"
#include "script/scr_variable.h"
#include "script/scr_vm.h"
#include "server/sv_commands.h"
#include "server/sv_main.h"
#include "sound/snd_script.h"

namespace {

// Turns script method calls on a player into short text commands for that player's client, with a
// leading character that selects the client's handler. A typical builtin resolves its self from
// the entity reference, checks and converts its arguments, makes texts quote-safe, and hands one
// formatted line to the server together with a flag for reliable delivery. A failed check returns
// before anything is sent, usually after a script error. The omnvar and blur methods write into
// the player's own value slots instead, and the vision channels are also stored on the client
// record so that they can later be copied to another player.
constexpr int GSC_SHORT_COMMAND_SIZE = 64;
// These three bits decide whether a script may set a dvar on a client: the client bit must be set
// and neither of the other two may be. Flags of 0x10 pass, while 0x18 and 0x1010 are refused.
constexpr uint32_t GSC_DVAR_FLAG_SERVER = 0x8;
constexpr uint32_t GSC_DVAR_FLAG_CLIENT = 0x10;
constexpr uint32_t GSC_DVAR_FLAG_LOCKED = 0x1000;
// The highest kind accepted, so 0 to 4 are valid. The argument is compared as unsigned, which
// makes a negative number very large and refuses it with the same test.
constexpr int GSC_SPLASH_KIND_MAX = 4;
// Inclusive as well, and also compared as unsigned: 0 to 41 pass, -1 does not.
constexpr uint32_t GSC_ENTITY_H_MAX = 41;
// Indexed by vision channel, so channel 0 sends 'J' and channel 5 sends 'X'. The order must match
// the channel numbers passed by the builtins, and a new channel needs its letter here, or its
// command would start with a zero byte and be empty.
constexpr const char GSC_VISION_LETTERS[GAME_VISION_CHANNEL_COUNT + 1] = "JKLMNX";

// Formats into a fixed stack buffer, so a result longer than GSC_PLAYER_COMMAND_SIZE - 1
// characters is cut. It does no quoting of its own: callers pass texts through GScr_QuoteSafeCopy
// first. The attribute lets the compiler check the arguments against the format.
__attribute__((format(printf, 3, 4))) void GScr_SendPlayerCommand(int clientNum, int reliable, const char* format,
                                                                   ...) {
  char text[GSC_PLAYER_COMMAND_SIZE];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  SV_GameSendServerCommand(clientNum, reliable, text);
}

// Turns a null string into an empty one, so that callers can compare or copy the result without a
// test of their own.
const char* GScr_StringArg(uint32_t index) {
  const char* text = Scr_GetString(index);
  return text ? text : "";
}

// The self's client number when the self is a player; agents and everything else return -1,
// agents without the script error.
int GScr_PlayerClientOrAgent(uint32_t entref) {
  PlayerState* ps = nullptr;
  GameEntity* ent = Scr_GetPlayerOrAgentSelf(entref, &ps);
  return ent && ent->client ? ent->s.clientNum : -1;
}

// The dvar's client-data index for argument index; 0 after the script error.
int GScr_ClientDvarIndexArg(uint32_t index) {
  const char* name = GScr_StringArg(index);
  const Dvar* dvar = Dvar_IsValidName(name) ? Dvar_FindByName(name) : nullptr;
  int netIndex = 0;
  // The null test comes first because the flags are read next. Index 0 counts as a failure here,
  // which is what lets callers use 0 to mean that the error was already raised.
  if (!dvar || (dvar->flags & (GSC_DVAR_FLAG_SERVER | GSC_DVAR_FLAG_LOCKED)) ||
      !(dvar->flags & GSC_DVAR_FLAG_CLIENT) || !ScriptClientData_GetDvarIndex(dvar, &netIndex) || netIndex <= 0) {
    Scr_Error();
    return 0;
  }
  return netIndex;
}

// Sends letter and the menu's index while the client is connected; pushes 1 when sent.
void GScr_MenuCommand(uint32_t entref, char letter, const char* tail) {
  GameEntity* ent = Scr_GetPlayerSelf(entref);
  if (!ent) return;
  // Menu index 0 means that the name is not a known menu.
  const int index = G_MenuIndex(GScr_StringArg(0));
  if (index == 0) {
    Scr_Error();
    return;
  }
  // A client in another connection state is no script error: the script gets 0 and can try again
  // later.
  const bool sent = ent->client->connected == 2;
  // The tail follows the number directly and so brings its own leading space: index 7 with a tail
  // of " 1" gives "o 7 1".
  if (sent) GScr_SendPlayerCommand(ent->s.clientNum, 1, "%c %i%s", letter, index, tail);
  Scr_AddInt(sent ? 1 : 0);
}

// Stores the name and the duration on the client before sending them. The stored name keeps its
// original quotes and is what GScr_CopyVisionChannelsTo compares. The channel indexes the two
// stored arrays and the letter table, so it must be below GAME_VISION_CHANNEL_COUNT.
void GScr_SetVisionChannel(uint32_t entref, int channel) {
  GameEntity* ent = Scr_GetPlayerSelf(entref);
  if (!ent) return;
  const uint32_t count = Scr_GetNumParam();
  if (count < 1 || count > 2) {
    Scr_Error();
    return;
  }
  const char* name = GScr_StringArg(0);
  // Without a second argument the duration is one second, sent as 1000.
  const int32_t ms = Scr_SecondsToMsRounded(count > 1 ? Scr_GetFloat(1) : 1.0f);
  GameClient* client = ent->client;
  I_strncpy(client->visionNames[channel], name, GAME_VISION_NAME_SIZE);
  client->visionDurations[channel] = ms;
  char safe[GAME_VISION_NAME_SIZE];
  // Made from the stored name rather than the argument, so the client receives a name cut at the
  // same length as the one kept here.
  GScr_QuoteSafeCopy(client->visionNames[channel], safe, sizeof(safe));
  GScr_SendPlayerCommand(ent->s.clientNum, 1, "%c \"%s\" %i", GSC_VISION_LETTERS[channel], safe, ms);
}

// A non-negative seconds argument as truncated milliseconds; false after the script error.
bool GScr_NonNegativeMsArg(uint32_t index, int32_t* ms) {
  // Zero is accepted. On failure the caller's value is left untouched, which matters to callers
  // that preset it to -1.
  const float seconds = Scr_GetFloat(index);
  if (seconds < 0.0f) {
    Scr_Error();
    return false;
  }
  *ms = Scr_SecondsToMsTruncated(seconds);
  return true;
}

void GScr_SetVisionSetLayer(uint32_t entref, char which) {
  const int clientNum = Scr_GetPlayerSelfClientNum(entref);
  if (clientNum < 0) return;
  int32_t ms = 0;
  // Both the name and the time are required here; further arguments are ignored.
  if (Scr_GetNumParam() < 2) {
    Scr_Error();
    return;
  }
  if (!GScr_NonNegativeMsArg(1, &ms)) return;
  char safe[GSC_SHORT_COMMAND_SIZE];
  GScr_QuoteSafeCopy(GScr_StringArg(0), safe, sizeof(safe));
  // The time goes before the name: layer 'a' with "night" and 1.5 seconds gives 8 a 1500 "night".
  GScr_SendPlayerCommand(clientNum, 1, "%c %c %i \"%s\"", '8', which, ms, safe);
}

// The methods marked "none checked" address the client of the self's entity number.
int GScr_UncheckedClientNum(uint32_t entref) { return static_cast<int>(ScriptEntityRef::FromWord(entref).entnum); }

// Shared by the three sound methods. A null sub selects the plain 'h' form, and a given one is
// sent as the second token of an 'n' command.
void GScr_SendPlaySound(uint32_t entref, const char* sub) {
  const int clientNum = GScr_PlayerClientOrAgent(entref);
  // The client number doubles as the entity index. Bots and agents have no client to play the
  // sound, so they are skipped without an error.
  if (clientNum < 0 || SV_IsBotOrAgent(&G_GetEntities()[clientNum])) return;
  const char* name = GScr_StringArg(0);
  // For the forms with a sub command the name "null" is a quiet no-op; the plain form looks it up
  // like another alias.
  if (sub && std::strcmp(name, "null") == 0) return;
  const int index = G_SoundAliasIndex(name);
  if (index == 0) {
    Scr_Error();
    return;
  }
  // Both forms go out with the reliable flag at 0, unlike most commands here.
  if (sub) {
    GScr_SendPlayerCommand(clientNum, 0, "%c %s %i", 'n', sub, index);
  } else {
    GScr_SendPlayerCommand(clientNum, 0, "%c %i", 'h', index);
  }
}

}  // namespace

// Replaces characters one for one, so the length changes just by the cut at size - 1. The size
// must be at least 1 to leave room for the terminator. With a size of 4, the text "a"b (quotes
// included) becomes 'a'.
void GScr_QuoteSafeCopy(const char* src, char* out, int size) {
  int n = 0;
  for (; src[n] && n < size - 1; n++) {
    // Normalising comes before the quote test, so a '"' that came out of it would be replaced too.
    const char c = Com_NormalizeApostrophe(src[n]);
    out[n] = c == '"' ? '\'' : c;
  }
  out[n] = 0;
}

// The buffer at out must hold GSC_DVAR_VALUE_SIZE bytes. For a plain string, last and label have
// no effect.
void GScr_DvarValueArg(uint32_t index, uint32_t last, const char* label, char* out) {
  char raw[GSC_DVAR_VALUE_SIZE];
  if (Scr_GetType(index) == VAR_ISTRING) {
    Scr_ConstructMessageString(static_cast<int>(index), static_cast<int>(last), label, raw, sizeof(raw), false,
                               false);
  } else {
    I_strncpy(raw, GScr_StringArg(index), sizeof(raw));
  }
  // Applied after the message is composed, so quotes brought in by a localized text or its
  // parameters are replaced as well.
  GScr_QuoteSafeCopy(raw, out, GSC_DVAR_VALUE_SIZE);
}

void G_NotifyPlayerIfScriptsActive(GameEntity* ent, uint32_t notifyString) {
  if (Scr_IsSystemActive()) Scr_NotifyEntity(ent, notifyString, 0);
}

void Scr_PlayerCommandNotify(int clientNum, uint32_t notifyString) {
  // The range test must precede the indexing of the entity array. A free slot or an entity without
  // a client is ignored silently.
  if (clientNum < 0 || clientNum >= MAX_GAME_CLIENTS) return;
  GameEntity* ent = &G_GetEntities()[clientNum];
  if (!ent->inUse || !ent->client) return;
  G_NotifyPlayerIfScriptsActive(ent, notifyString);
}

void GScr_SetClientDvar(uint32_t entref, uint32_t) {
  const int clientNum = GScr_PlayerClientOrAgent(entref);
  if (clientNum < 0) return;
  const int index = GScr_ClientDvarIndexArg(0);
  if (!index) return;
  char value[GSC_DVAR_VALUE_SIZE];
  // A localized value takes the remaining arguments as its parameters: with three arguments in the
  // call, the message is composed from arguments 1 to 2.
  GScr_DvarValueArg(1, Scr_GetNumParam() - 1, "Client Dvar Value", value);
  GScr_SendPlayerCommand(clientNum, 1, "%c %i \"%s\"", 'q', index, value);
}

void GScr_SetClientDvars(uint32_t entref, uint32_t) {
  const int clientNum = Scr_GetPlayerSelfClientNum(entref);
  if (clientNum < 0) return;
  const uint32_t count = Scr_GetNumParam();
  // Arguments come as name and value pairs, so an odd count or none at all is an error.
  if (count == 0 || (count & 1)) {
    Scr_Error();
    return;
  }
  // Every pair is checked before the text is sent: a refused pair sends nothing.
  char text[GSC_DVAR_VALUE_SIZE];
  // The same 'q' command as for a single dvar, with further pairs appended: q 12 "a" 15 "b".
  int length = std::snprintf(text, sizeof(text), "q");
  for (uint32_t i = 0; i < count; i += 2) {
    const int index = GScr_ClientDvarIndexArg(i);
    if (!index) return;
    char value[GSC_DVAR_VALUE_SIZE];
    // First and last are the same argument, so a localized value cannot swallow the names and
    // values of the pairs behind it.
    GScr_DvarValueArg(i + 1, i + 1, "Client Dvar Value", value);
    // The room includes the terminator, so a room of 1 means the text is full. Later pairs are
    // still checked then, but not appended.
    const int room = static_cast<int>(sizeof(text)) - length;
    if (room > 1) {
      const int n = std::snprintf(text + length, static_cast<size_t>(room), " %i \"%s\"", index, value);
      // snprintf returns the length it wanted, not what it wrote, so a cut pair sets the length to
      // the last usable position. At length 1000 the room is 24; a pair of 30 characters moves
      // length to 1023, not 1030, and keeps the next write inside the buffer.
      length = n < room ? length + n : static_cast<int>(sizeof(text)) - 1;
    }
  }
  SV_GameSendServerCommand(clientNum, 1, text);
}

void GScr_NotifyOnPlayerCommand(uint32_t entref, uint32_t) {
  PlayerState* ps = nullptr;
  GameEntity* ent = Scr_GetPlayerOrAgentSelf(entref, &ps);
  if (!ent) return;
  if (Scr_GetNumParam() != 2) {
    Scr_Error();
    return;
  }
  // Argument 0 is the notify string and argument 1 the command.
  const char* command = GScr_StringArg(1);
  // An unknown command is ignored without an error. Testing it before the notify string is
  // interned means no reference is taken for a record that is not made.
  if (Cmd_FindActionCommand(command) == 0) return;
  // The record holds its own reference to the notify string.
  Cmd_AddActionNotify(ent->s.number, command, SL_GetString(GScr_StringArg(0), 0));
}

void GScr_NotifyOnPlayerCommandRemove(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetEntitySelf(entref);
  if (!ent) return;
  if (Scr_GetNumParam() != 2) {
    Scr_Error();
    return;
  }
  // Looks the string up instead of interning it: a text that is not in the string table cannot
  // belong to a record, and no reference has to be released afterwards.
  const uint32_t notifyString = SL_FindString(GScr_StringArg(0));
  if (notifyString) Cmd_RemoveActionNotify(ent->s.number, GScr_StringArg(1), notifyString);
}

// The plain and the flagged open share the letter 'o' and differ in the trailing 1.
void GScr_OpenMenu(uint32_t entref, uint32_t) { GScr_MenuCommand(entref, 'o', ""); }
void GScr_OpenMenuFlagged(uint32_t entref, uint32_t) { GScr_MenuCommand(entref, 'o', " 1"); }
void GScr_CloseMenu(uint32_t entref, uint32_t) { GScr_MenuCommand(entref, 's', ""); }
void GScr_SendMenuCommandT(uint32_t entref, uint32_t) { GScr_MenuCommand(entref, 't', ""); }

void GScr_CloseAllMenus(uint32_t entref, uint32_t) {
  const int clientNum = Scr_GetPlayerSelfClientNum(entref);
  // Names no menu, and unlike GScr_MenuCommand it neither tests the connection state nor pushes a
  // result.
  if (clientNum >= 0) GScr_SendPlayerCommand(clientNum, 1, "%c", 'p');
}

void GScr_PlayLocalSound(uint32_t entref, uint32_t) { GScr_SendPlaySound(entref, nullptr); }
void GScr_PlaySoundCommandL(uint32_t entref, uint32_t) { GScr_SendPlaySound(entref, "l"); }
void GScr_PlaySoundCommandA(uint32_t entref, uint32_t) { GScr_SendPlaySound(entref, "a"); }

void GScr_SetVisionChannelJ(uint32_t entref, uint32_t) { GScr_SetVisionChannel(entref, 0); }
void GScr_SetVisionChannelK(uint32_t entref, uint32_t) { GScr_SetVisionChannel(entref, 1); }
void GScr_SetVisionChannelL(uint32_t entref, uint32_t) { GScr_SetVisionChannel(entref, 2); }
void GScr_SetVisionChannelM(uint32_t entref, uint32_t) { GScr_SetVisionChannel(entref, 3); }
void GScr_SetVisionChannelN(uint32_t entref, uint32_t) { GScr_SetVisionChannel(entref, 4); }
void GScr_SetVisionChannelX(uint32_t entref, uint32_t) { GScr_SetVisionChannel(entref, 5); }

// Sends the self's channels to the client of the entity in argument 0. Channel 0 is left out,
// since the loop starts at 1. The other player's stored names are read for the comparison but not
// updated.
void GScr_CopyVisionChannelsTo(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetPlayerSelf(entref);
  if (!ent) return;
  GameEntity* other = Scr_GetEntityArg(0);
  if (!other || !other->client) {
    Scr_Error();
    return;
  }
  for (int channel = 1; channel < GAME_VISION_CHANNEL_COUNT; channel++) {
    const char* name = ent->client->visionNames[channel];
    // A channel whose names already match is skipped, which saves a reliable command. Durations
    // play no part in the comparison.
    if (std::strncmp(name, other->client->visionNames[channel], GAME_VISION_NAME_SIZE) == 0) continue;
    char safe[GAME_VISION_NAME_SIZE];
    GScr_QuoteSafeCopy(name, safe, sizeof(safe));
    // Addressed to the other player, with a duration of 0 instead of the stored one.
    GScr_SendPlayerCommand(other->s.clientNum, 1, "%c \"%s\" %i", GSC_VISION_LETTERS[channel], safe, 0);
  }
}

void GScr_ShowSplash(uint32_t entref, uint32_t) {
  const int clientNum = Scr_GetPlayerSelfClientNum(entref);
  if (clientNum < 0) return;
  const char* name = GScr_StringArg(0);
  const uint32_t kind = static_cast<uint32_t>(Scr_GetInt(1));
  if (kind > GSC_SPLASH_KIND_MAX) {
    Scr_Error();
    return;
  }
  const int32_t extra = Scr_GetNumParam() > 2 ? Scr_GetInt(2) : 0;
  const StringTable* table = nullptr;
  StringTable_GetAsset(GSC_SPLASH_TABLE, &table);
  // Without the table the row is -1, and the command is still sent with it.
  const int row = table ? StringTable_LookupRowNum(table, 0, name) : -1;
  GScr_SendPlayerCommand(clientNum, 0, "%c %i %i %i", 'u', static_cast<int>(kind), row, extra);
}

// GScr_SendGameMessage does the sending; this method and the bold one differ in the letter they
// pass.
void GScr_PrintLineToPlayer(uint32_t entref, uint32_t) {
  const int clientNum = Scr_GetPlayerSelfClientNum(entref);
  if (clientNum >= 0) GScr_SendGameMessage(clientNum, "f");
}

void GScr_PrintBoldLineToPlayer(uint32_t entref, uint32_t) {
  const int clientNum = Scr_GetPlayerSelfClientNum(entref);
  if (clientNum >= 0) GScr_SendGameMessage(clientNum, "g");
}

void GScr_ClearWeaponStateReset(uint32_t entref, uint32_t) {
  const int clientNum = Scr_GetPlayerSelfClientNum(entref);
  // The counterpart of the "7 1" that GScr_ResetWeaponStates sends.
  if (clientNum >= 0) GScr_SendPlayerCommand(clientNum, 1, "%c 0", '7');
}

void GScr_SendClientCommandR(uint32_t entref, uint32_t) {
  const int clientNum = Scr_GetPlayerSelfClientNum(entref);
  if (clientNum < 0) return;
  if (Scr_GetNumParam() != 3) {
    Scr_Error();
    return;
  }
  float v[3];
  // Values below 1 are raised to 1, so (0.5, 2, -3) is sent as R 1 2 1.
  for (int i = 0; i < 3; i++) v[i] = std::fmax(Scr_GetFloat(static_cast<uint32_t>(i)), 1.0f);
  GScr_SendPlayerCommand(clientNum, 1, "%c %g %g %g", 'R', v[0], v[1], v[2]);
}

void GScr_SendClientCommandS(uint32_t entref, uint32_t) {
  if (Scr_GetNumParam() != 3) {
    Scr_Error();
    return;
  }
  // The three values are forced into rising order with gaps of at least 0.01, starting from 0 or
  // more: (2, 1, 1) becomes 2, 2.01 and 2.02, while (0, 1, 5) stays as it is.
  const float a = std::fmax(Scr_GetFloat(0), 0.0f);
  const float b = std::fmax(Scr_GetFloat(1), a + 0.01f);
  const float c = std::fmax(Scr_GetFloat(2), b + 0.01f);
  GScr_SendPlayerCommand(GScr_UncheckedClientNum(entref), 1, "%c %g %g %g", 'S', a, b, c);
}

void GScr_SendClientCommandB(uint32_t entref, uint32_t) {
  const uint32_t count = Scr_GetNumParam();
  if (count < 3 || count > 4) {
    Scr_Error();
    return;
  }
  char first[GSC_SHORT_COMMAND_SIZE];
  char last[GSC_SHORT_COMMAND_SIZE];
  GScr_QuoteSafeCopy(GScr_StringArg(0), first, sizeof(first));
  float v[3];
  Scr_GetVector(1, v);
  // Rounds to the nearest integer with halves going up, so 2.5 gives 3 and -2.5 gives -2, before
  // the conversion to int.
  const int number = Scr_SaturateToInt(std::floor(Scr_GetFloat(2) + 0.5f));
  // An omitted fourth argument is sent as an empty quoted token, so the command has the same
  // number of tokens either way.
  GScr_QuoteSafeCopy(count > 3 ? GScr_StringArg(3) : "", last, sizeof(last));
  GScr_SendPlayerCommand(GScr_UncheckedClientNum(entref), 1, "%c \"%s\" %1.2f %1.2f %1.2f %i \"%s\"", 'B', first,
                         v[0], v[1], v[2], number, last);
}

void GScr_SetClientSoundEnvironment(uint32_t entref, uint32_t) {
  if (Scr_GetNumParam() != 1) {
    Scr_Error();
    return;
  }
  // Names longer than 63 characters are cut.
  char safe[GSC_SHORT_COMMAND_SIZE];
  GScr_QuoteSafeCopy(GScr_StringArg(0), safe, sizeof(safe));
  GScr_SendPlayerCommand(GScr_UncheckedClientNum(entref), 1, "%c \"%s\"", 'C', safe);
}

void GScr_SendClientCommandM(uint32_t entref, uint32_t) {
  const uint32_t count = Scr_GetNumParam();
  // The defaults stand when no argument is given. Two arguments fill both halves, so (0.2, 0.3)
  // becomes 0.2 0.3 0.2 0.3, and four are used as they are. One or three are an error.
  float v[4] = {0.1f, 0.13f, 0.1f, 0.13f};
  if (count == 2) {
    v[0] = v[2] = Scr_GetFloat(0);
    v[1] = v[3] = Scr_GetFloat(1);
  } else if (count == 4) {
    for (int i = 0; i < 4; i++) v[i] = Scr_GetFloat(static_cast<uint32_t>(i));
  } else if (count != 0) {
    Scr_Error();
    return;
  }
  char text[GSC_SHORT_COMMAND_SIZE];
  // The 1 after the letter marks the values as set; GScr_ClearClientCommandM sends 0 in its place.
  // The defaults take 39 characters of the buffer, and a longer text is cut at 63.
  std::snprintf(text, sizeof(text), "%c 1 %f %f %f %f", 'm', v[0], v[1], v[2], v[3]);
  SV_GameSendServerCommand(GScr_UncheckedClientNum(entref), 1, text);
}

void GScr_ClearClientCommandM(uint32_t entref, uint32_t) {
  GScr_SendPlayerCommand(GScr_UncheckedClientNum(entref), 1, "%c 0", 'm');
}

void GScr_SendClientOnlineText(uint32_t entref, uint32_t) {
  const int clientNum = Scr_GetPlayerSelfClientNum(entref);
  if (clientNum < 0) return;
  if (Scr_GetNumParam() != 1) {
    Scr_Error();
    return;
  }
  GScr_SendPlayerCommand(clientNum, 1, "%c %s", '4', GScr_StringArg(0));
}

void GScr_SendClientTimedValue(uint32_t entref, uint32_t) {
  const int clientNum = Scr_GetPlayerSelfClientNum(entref);
  if (clientNum < 0) return;
  if (Scr_GetNumParam() != 2) {
    Scr_Error();
    return;
  }
  const int32_t value = Scr_GetInt(0);
  // Seconds become rounded milliseconds: the value 5 with 2.5 seconds is sent as 3 5 2500.
  GScr_SendPlayerCommand(clientNum, 1, "%c %i %i", '3', value, Scr_SecondsToMsRounded(Scr_GetFloat(1)));
}

void GScr_SendClientCommandXA(uint32_t entref, uint32_t) {
  const int clientNum = Scr_GetPlayerSelfClientNum(entref);
  if (clientNum < 0) return;
  if (Scr_GetNumParam() == 0) {
    Scr_Error();
    return;
  }
  // The 'x' commands share one letter and are told apart by the second token, 'a', 'b' or 'c'.
  char safe[GSC_SHORT_COMMAND_SIZE];
  GScr_QuoteSafeCopy(GScr_StringArg(0), safe, sizeof(safe));
  GScr_SendPlayerCommand(clientNum, 1, "%c %c \"%s\"", 'x', 'a', safe);
}

void GScr_SendClientCommandXB(uint32_t entref, uint32_t) {
  const int clientNum = Scr_GetPlayerSelfClientNum(entref);
  if (clientNum < 0) return;
  const uint32_t count = Scr_GetNumParam();
  if (count == 0) {
    Scr_Error();
    return;
  }
  // -1 tells the client that no time was given. It cannot clash with a real time, because negative
  // seconds are refused.
  int32_t ms = -1;
  if (count > 1 && !GScr_NonNegativeMsArg(1, &ms)) return;
  char safe[GSC_SHORT_COMMAND_SIZE];
  GScr_QuoteSafeCopy(GScr_StringArg(0), safe, sizeof(safe));
  GScr_SendPlayerCommand(clientNum, 1, "%c %c \"%s\" %i", 'x', 'b', safe, ms);
}

void GScr_SendClientCommandXC(uint32_t entref, uint32_t) {
  const int clientNum = Scr_GetPlayerSelfClientNum(entref);
  if (clientNum < 0) return;
  // This form has no text, so the optional time is argument 0; -1 again stands for an omitted one.
  int32_t ms = -1;
  if (Scr_GetNumParam() > 0 && !GScr_NonNegativeMsArg(0, &ms)) return;
  GScr_SendPlayerCommand(clientNum, 1, "%c %c %i", 'x', 'c', ms);
}

// The layers are 'a' and 'b'. The same '8' command with 'c' comes from GScr_ClearVisionSetLayers
// and carries a time but no name.
void GScr_SetVisionSetLayerA(uint32_t entref, uint32_t) { GScr_SetVisionSetLayer(entref, 'a'); }
void GScr_SetVisionSetLayerB(uint32_t entref, uint32_t) { GScr_SetVisionSetLayer(entref, 'b'); }

void GScr_ClearVisionSetLayers(uint32_t entref, uint32_t) {
  const int clientNum = Scr_GetPlayerSelfClientNum(entref);
  if (clientNum < 0) return;
  int32_t ms = 0;
  if (Scr_GetNumParam() == 0) {
    Scr_Error();
    return;
  }
  if (GScr_NonNegativeMsArg(0, &ms)) GScr_SendPlayerCommand(clientNum, 1, "%c %c %i", '8', 'c', ms);
}

void GScr_SendClientToggleZ(uint32_t entref, uint32_t) {
  const int clientNum = Scr_GetPlayerSelfClientNum(entref);
  if (clientNum < 0) return;
  if (Scr_GetNumParam() != 1) {
    Scr_Error();
    return;
  }
  // Zero and negative numbers both select 'b'.
  GScr_SendPlayerCommand(clientNum, 1, "%c %c", 'z', Scr_GetInt(0) > 0 ? 'a' : 'b');
}

void GScr_SendClientCommandF(uint32_t entref, uint32_t) {
  const int clientNum = Scr_GetPlayerSelfClientNum(entref);
  if (clientNum >= 0) GScr_SendPlayerCommand(clientNum, 1, "%c", 'F');
}

void GScr_SendClientVectorQ(uint32_t entref, uint32_t) {
  const int clientNum = Scr_GetPlayerSelfClientNum(entref);
  if (clientNum < 0) return;
  float v[3];
  Scr_GetVector(0, v);
  // The components are sent as whole numbers, and without reliable delivery.
  GScr_SendPlayerCommand(clientNum, 0, "%c %i %i %i", 'Q', Scr_SaturateToInt(v[0]), Scr_SaturateToInt(v[1]),
                         Scr_SaturateToInt(v[2]));
}

void GScr_SendClientEntityH(uint32_t entref, uint32_t) {
  const int clientNum = Scr_GetPlayerSelfClientNum(entref);
  if (clientNum < 0) return;
  GameEntity* other = Scr_GetEntityArg(0);
  const uint32_t value = static_cast<uint32_t>(Scr_GetInt(1));
  // The target must be a player or an agent.
  if (!other || (!other->client && !other->agent) || value > GSC_ENTITY_H_MAX) {
    Scr_Error();
    return;
  }
  // Sends the entity number rather than a client number, because an agent has no client record.
  GScr_SendPlayerCommand(clientNum, 1, "%c %i %i", 'H', other->s.number, static_cast<int>(value));
}

// Per-player omnvars.

namespace {

// Both names must belong to per-client omnvars, the target a float and the duration an integer;
// GScr_SetBlur raises a script error otherwise.
constexpr const char* GSC_OMNVAR_BLUR_TARGET = "blur_target";
constexpr const char* GSC_OMNVAR_BLUR_DURATION = "blur_duration_ms";

// The player's value slot of the per-client omnvar index; null for a global one or an unknown
// index.
OmnvarSlot* GScr_ClientOmnvarSlot(int index, GameEntity* ent) {
  // The result of a name lookup may be passed in unchecked, as an index without a definition ends
  // here. The entity must have a client, which callers test beforehand.
  const OmnvarDef* def = Omnvar_GetDef(index);
  if (!def || !(def->flags & OMNVAR_FLAG_PER_CLIENT)) return nullptr;
  return Omnvar_GetServerValuePtr(index, ent->s.number, &ent->client->ps);
}

}  // namespace

void GScr_SetClientOmnvar(uint32_t entref, uint32_t) {
  PlayerState* ps = nullptr;
  GameEntity* ent = Scr_GetPlayerOrAgentSelf(entref, &ps);
  if (!ent || !ent->client) return;
  const int index = Omnvar_FindIndexByName(GScr_StringArg(0));
  OmnvarSlot* slot = GScr_ClientOmnvarSlot(index, ent);
  if (!slot) {
    Scr_Error();
    return;
  }
  // Written on a copy: a refused value leaves the omnvar as it was.
  OmnvarSlot value = *slot;
  if (Scr_SetOmnvarFromArg(index, &value)) *slot = value;
}

void GScr_GetClientOmnvar(uint32_t entref, uint32_t) {
  PlayerState* ps = nullptr;
  GameEntity* ent = Scr_GetPlayerOrAgentSelf(entref, &ps);
  if (!ent || !ent->client) return;
  const int index = Omnvar_FindIndexByName(GScr_StringArg(0));
  const OmnvarSlot* slot = GScr_ClientOmnvarSlot(index, ent);
  // On success the value has been pushed for the script; an unknown name, a global omnvar and a
  // value that cannot be pushed all end in the same error.
  if (!slot || !Scr_AddOmnvarValue(Omnvar_GetDef(index), slot)) Scr_Error();
}

void GScr_SetBlur(uint32_t entref, uint32_t) {
  PlayerState* ps = nullptr;
  GameEntity* ent = Scr_GetPlayerOrAgentSelf(entref, &ps);
  if (!ent) return;
  const float target = Scr_GetFloat(0);
  const float seconds = Scr_GetFloat(1);
  // Checked before the client test, so negative values are an error on an agent too, while valid
  // ones do nothing there.
  if (target < 0.0f || seconds < 0.0f) {
    Scr_Error();
    return;
  }
  if (!ent->client) return;
  const int targetIndex = Omnvar_FindIndexByName(GSC_OMNVAR_BLUR_TARGET);
  const int durationIndex = Omnvar_FindIndexByName(GSC_OMNVAR_BLUR_DURATION);
  const OmnvarDef* targetDef = Omnvar_GetDef(targetIndex);
  const OmnvarDef* durationDef = Omnvar_GetDef(durationIndex);
  OmnvarSlot* targetSlot = GScr_ClientOmnvarSlot(targetIndex, ent);
  OmnvarSlot* durationSlot = GScr_ClientOmnvarSlot(durationIndex, ent);
  // Both slots are checked before either is written, so a blur is not left half set. A non-null
  // slot also proves that its definition exists, which makes reading the types valid.
  if (!targetSlot || !durationSlot || targetDef->type != OMNVAR_TYPE_FLOAT || durationDef->type != OMNVAR_TYPE_INT) {
    Scr_Error();
    return;
  }
  // The slot holds an integer word, so the float's bits are copied unchanged instead of being
  // converted.
  std::memcpy(&targetSlot->value, &target, sizeof(target));
  const int32_t ms = Scr_SecondsToMsTruncated(seconds);
  // Integer omnvars are stored relative to their base: 1.5 seconds with a base of 100 is stored as
  // 1400. Subtracting as unsigned wraps instead of overflowing.
  durationSlot->value = static_cast<uint32_t>(ms) - static_cast<uint32_t>(durationDef->encodeBase);
}

void GScr_SetVolModForPlayer(uint32_t entref, uint32_t) {
  const int clientNum = Scr_GetPlayerSelfClientNum(entref);
  if (clientNum < 0) return;
  const uint32_t count = Scr_GetNumParam();
  if (count < 2 || count > 3) {
    Scr_Error();
    return;
  }
  const int group = SND_FindVolModGroup(GScr_StringArg(0));
  if (group < 0) {
    Scr_Error();
    return;
  }
  const float value = Scr_GetFloat(1);
  // An omitted or negative time becomes 0.
  const float seconds = count > 2 ? std::fmax(Scr_GetFloat(2), 0.0f) : 0.0f;
  GScr_SendPlayerCommand(clientNum, 1, "%c %i %g %g", 'W', group, value, seconds);
}

void GScr_PlayFxForPlayer(uint32_t entref, uint32_t) {
  const int clientNum = Scr_GetPlayerSelfClientNum(entref);
  if (clientNum < 0) return;
  GameEntity* ev = GScr_PlayFxFromArgs();
  if (!ev) return;
  // A set bit hides the effect from that client, so all bits but the player's own are set: client
  // 3 gives 0xFFFFFFF7. Masking with 31 keeps the shift within the word.
  ev->s.clientMask = ~(1u << (clientNum & 31));
  Scr_PushEntity(ev);
}

void GScr_SetVisionSetFog(uint32_t entref, uint32_t) {
  const int clientNum = Scr_GetPlayerSelfClientNum(entref);
  if (clientNum < 0) return;
  const uint32_t count = Scr_GetNumParam();
  if (count == 0) {
    Scr_Error();
    return;
  }
  const int index = VisionSetFog_FindIndex(GScr_StringArg(0));
  // The time is read when exactly two arguments are given and is 0 otherwise.
  const float seconds = count == 2 ? Scr_GetFloat(1) : 0.0f;
  GScr_SendPlayerCommand(clientNum, 1, "%c %d %g", 'A', index, seconds);
}

void GScr_ResetWeaponStates(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetPlayerSelf(entref);
  if (!ent) return;
  PlayerState* ps = &ent->client->ps;
  // The server's own player state is reset first, then the client is told to do its part with "7
  // 1".
  BG_ResetWeaponStates(ps, GAME_MODULE_GAME);
  if (SV_IsLocalServerRunning()) BG_UpdatePlayerWeaponAnimTable(ps, GAME_MODULE_GAME);
  GScr_SendPlayerCommand(ent->s.clientNum, 1, "%c 1", '7');
}

void GScr_RequestClientY(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetPlayerSelf(entref);
  if (!ent) return;
  // Needs both an active loot system and a connected client; the script learns from the pushed 1
  // or 0 whether the request went out.
  const bool sent = Loot_IsActive() && ent->client->connected == 2;
  if (sent) GScr_SendPlayerCommand(ent->s.clientNum, 1, "%c %c", 'y', '1');
  Scr_AddInt(sent ? 1 : 0);
}

void GScr_SendClientValueY2(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetPlayerSelf(entref);
  if (!ent) return;
  const int32_t value = Scr_GetInt(0);
  // These cases return without an error or a result.
  if (SV_IsLocalServerRunning() || value < 0 || SV_IsBotOrAgent(ent) || !Loot_IsActive() ||
      ent->client->connected != 2) {
    return;
  }
  const SessionData* session = Live_GetActiveSession();
  // The player's online id comes from the session member index kept on the client. Without a
  // session, or with an id of 0, nothing is sent.
  const uint64_t id = session ? Session_GetMemberXuid(session, ent->client->sessionMemberIndex) : 0;
  if (id) Loot_SendLootCode(id, value);
}

void GScr_SendLootCommand(uint64_t userId, const char* text) {
  // A session member's index is its client slot.
  const int member = Session_FindMemberByXuid(Live_GetActiveSession(), userId);
  // A negative member means that the user is not in the session, and the text is dropped. The text
  // is passed as it is, not as a format, so a '%' in it stays literal.
  if (member >= 0) SV_GameSendServerCommand(member, 1, text);
}
