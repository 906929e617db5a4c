/*
 * Turns script calls into reliable text for the players. A function reads its arguments from the
 * script stack, formats them into a local buffer, then either sends a server command
 * (announcement, print, cinematic) or writes a configstring (notice slots, timed sound, vector).
 * The hint and use-team methods work differently: they resolve a trigger, turret or mover from the
 * entity reference and write fields on that entity. A helper that returns null or -1 has already
 * dealt with the refusal, so its callers just leave.
 */
#include "game/script/gsc_player_messages.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "bgame/bg_entity_types.h"
#include "game/g_configstring.h"
#include "game/g_entity.h"
#include "game/g_init.h"
#include "game/g_level.h"
#include "game/g_records.h"
#include "game/g_scr_fields.h"
#include "game/script/gsc_builtins.h"
#include "game/script/gsc_helpers.h"
#include "game/script/gsc_message.h"
#include "script/scr_stringlist.h"
#include "script/scr_vm.h"
#include "server/server.h"
#include "server/sv_client_state.h"
#include "server/sv_commands.h"
#include "server/sv_configstring.h"

namespace {

// Stands in the client number argument when a command is meant for everybody.
constexpr int kAllClients = 255;
constexpr int kVectorConfigstring = 2;
constexpr int kTimedSoundConfigstring = 1194;
constexpr int kNoticeConfigstring = 1231;
// Serves both as the default kick reason and as the prefix that a reason given by the script must
// start with.
constexpr const char* kKickReason = "EXE_PLAYERKICKED";

// The client number of a player argument; -1 after the error.
int GScr_PlayerArg(uint32_t index) {
  GameEntity* ent = Scr_GetEntityArg(index);
  if (!ent || !ent->client) {
    Scr_Error();
    return -1;
  }
  // A player's entity number doubles as its client number, so it can go straight to
  // SV_GameSendServerCommand.
  return ent->s.number;
}

// The message is built from argument `first` up to the last one. The broadcast passes 0; the
// single-player form passes 1, because argument 0 names the player.
void GScr_SendAnnouncement(int clientNum, int first) {
  char message[GSC_GAME_MESSAGE_SIZE];
  Scr_ConstructMessageString(first, static_cast<int>(Scr_GetNumParam()) - 1, "Announcement", message, sizeof(message),
                             true, false);
  // The format adds six characters around the message, three before and three after, so the 16
  // spare bytes hold them and the terminator without cutting a full-length message.
  char command[GSC_GAME_MESSAGE_SIZE + 16];
  std::snprintf(command, sizeof(command), "%c \"%s\" 2", 'c', message);
  SV_GameSendServerCommand(clientNum, 0, command);
}

// Unlike an announcement, a print takes one string argument as it stands and joins no further
// arguments.
void GScr_SendPrint(int clientNum, uint32_t arg) {
  char command[GSC_GAME_MESSAGE_SIZE + 16];
  std::snprintf(command, sizeof(command), "%c \"%s\"", 'e', Scr_GetString(arg));
  SV_GameSendServerCommand(clientNum, 0, command);
}

// The mode sent is 0 for a plain play, 1 for looping and 2 for a play whose second argument is
// nonzero.
void GScr_SendCinematic(int mode) {
  char command[GSC_GAME_MESSAGE_SIZE];
  std::snprintf(command, sizeof(command), "%c \"%s\" %d", '9', Scr_GetString(0), mode);
  SV_GameSendServerCommand(kAllClients, 0, command);
}

template <int Slot>
void GScr_SetNoticeSlotN() {
  const uint32_t n = Scr_GetNumParam();
  if (n < 1 || n > 2) {
    Scr_Error();
    return;
  }
  // The optional second argument is in seconds and the text carries milliseconds: 2.5 is written
  // as 2500, and leaving it out gives 1000.
  const int ms = n == 2 ? Scr_SecondsToMsRounded(Scr_GetFloat(1)) : 1000;
  char text[GSC_GAME_MESSAGE_SIZE];
  std::snprintf(text, sizeof(text), "\"%s\" %i", Scr_GetString(0), ms);
  SV_SetConfigstring(kNoticeConfigstring + Slot, text);
}

// A use trigger's self: "trigger_use" or "trigger_use_touch", or a turret or script mover
// where allowed; null after the error.
GameEntity* GScr_GetUseSelf(uint32_t entref, bool moversToo) {
  GameEntity* ent = Scr_GetEntitySelf(entref);
  if (!ent) return nullptr;
  // Class names are compared as script string ids, not as text; the first test drops entities that
  // have no class name.
  const bool trigger = ent->classname && (ent->classname == scr_const.trigger_use ||
                                          ent->classname == scr_const.trigger_use_touch);
  const bool other = moversToo && (ent->s.eType == ET_TURRET || ent->s.eType == ET_SCRIPTMOVER);
  if (trigger || other) return ent;
  Scr_Error();
  return nullptr;
}

// The self of the hint-string methods, which take exactly one argument; null after the error.
GameEntity* GScr_GetHintStringSelf(uint32_t entref) {
  // The count is tested before the self is resolved, so a wrong count is refused whatever the
  // entity is.
  if (Scr_GetNumParam() != 1) {
    Scr_Error();
    return nullptr;
  }
  return GScr_GetUseSelf(entref, true);
}

// The hint-string index of argument 0: 0 for the empty string, else its message text registered.
uint8_t GScr_ComposedHintIndex() {
  // An empty string returns before G_HintStringIndex, so it takes up no hint-string entry.
  if (Scr_GetType(0) == VAR_STRING && !Scr_GetString(0)[0]) return 0;
  char text[GSC_GAME_MESSAGE_SIZE];
  Scr_ConstructMessageString(0, 0, "Hint String", text, sizeof(text), false, false);
  return static_cast<uint8_t>(G_HintStringIndex(text));
}

}  // namespace

void GScr_Announcement() { GScr_SendAnnouncement(kAllClients, 0); }

void GScr_AnnouncementToPlayer() {
  const int clientNum = GScr_PlayerArg(0);
  if (clientNum >= 0) GScr_SendAnnouncement(clientNum, 1);
}

void GScr_GameMessage() { GScr_SendGameMessage(kAllClients, "f"); }
void GScr_BoldGameMessage() { GScr_SendGameMessage(kAllClients, "g"); }

// A call without arguments is ignored without a script error; the player form below does the same
// with fewer than two.
void GScr_PrintMessageToAll() {
  if (Scr_GetNumParam() >= 1) GScr_SendPrint(kAllClients, 0);
}

void GScr_PrintMessageToPlayer() {
  if (Scr_GetNumParam() < 2) return;
  const int clientNum = GScr_PlayerArg(0);
  if (clientNum >= 0) GScr_SendPrint(clientNum, 1);
}

void GScr_PlayCinematic() { GScr_SendCinematic(Scr_GetNumParam() >= 2 && Scr_GetInt(1) != 0 ? 2 : 0); }
void GScr_PlayLoopingCinematic() { GScr_SendCinematic(1); }

void GScr_StopCinematic() {
  char command[4];
  std::snprintf(command, sizeof(command), "%c", ':');
  SV_GameSendServerCommand(kAllClients, 0, command);
}

void GScr_WriteLeaderboards(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetPlayerSelf(entref);
  if (!ent) return;
  char command[4];
  std::snprintf(command, sizeof(command), "%c", 'I');
  // The second argument is 1 here, while the other commands sent from this file pass 0. Keep the
  // difference when copying this call.
  SV_GameSendServerCommand(ent->s.number, 1, command);
}

void GScr_SetNoticeSlot0() { GScr_SetNoticeSlotN<0>(); }
void GScr_SetNoticeSlot1() { GScr_SetNoticeSlotN<1>(); }
void GScr_SetNoticeSlot2() { GScr_SetNoticeSlotN<2>(); }
void GScr_SetNoticeSlot3() { GScr_SetNoticeSlotN<3>(); }
void GScr_SetNoticeSlot4() { GScr_SetNoticeSlotN<4>(); }
void GScr_SetNoticeSlot5() { GScr_SetNoticeSlotN<5>(); }

void GScr_SetTimedSoundAlias() {
  const uint32_t n = Scr_GetNumParam();
  if (n < 1 || n > 2) {
    Scr_Error();
    return;
  }
  const char* name = Scr_GetString(0);
  const float delay = n == 2 ? Scr_GetFloat(1) : 0.0f;
  // An empty name or a negative delay is refused before the configstring is touched, so the
  // previous sound entry stays.
  if (!name[0] || delay < 0.0f) {
    Scr_Error();
    return;
  }
  // The level time plus the delay, held to the int range.
  const int64_t at = std::min<int64_t>(int64_t{G_GetLevel()->time} + Scr_SecondsToMsRounded(delay), INT32_MAX);
  char text[GSC_GAME_MESSAGE_SIZE];
  // The text is a list of backslash-separated keys and values. At level time 5000 with a delay of
  // 1.5 the key t holds 6500, while v and e are fixed at 1000 and 1.
  std::snprintf(text, sizeof(text), "n\\%s\\t\\%i\\v\\%i\\e\\%i", name, static_cast<int>(at), 1000, 1);
  SV_SetConfigstring(kTimedSoundConfigstring, text);
}

void GScr_SetVectorConfigstring() {
  if (Scr_GetNumParam() != 3) {
    Scr_Error();
    return;
  }
  char text[96];
  // %g keeps six significant digits, so larger or finer values arrive rounded: 1234567 is written
  // as 1.23457e+06.
  std::snprintf(text, sizeof(text), "%g %g %g", Scr_GetFloat(0), Scr_GetFloat(1), Scr_GetFloat(2));
  SV_SetConfigstring(kVectorConfigstring, text);
}

void GScr_ClearVectorConfigstring() {
  if (Scr_GetNumParam() != 0) {
    Scr_Error();
    return;
  }
  SV_SetConfigstring(kVectorConfigstring, "");
}

void GScr_SetComposedHintString(uint32_t entref, uint32_t) {
  GameEntity* ent = GScr_GetHintStringSelf(entref);
  if (ent) ent->use.hintString = GScr_ComposedHintIndex();
}

void GScr_SetSecondaryHintString(uint32_t entref, uint32_t) {
  GameEntity* ent = GScr_GetHintStringSelf(entref);
  if (ent) ent->use.secondaryHintString = GScr_ComposedHintIndex();
}

void GScr_SetUseTeam(uint32_t entref, uint32_t) {
  // Turrets and script movers are refused here, although the hint methods accept them.
  GameEntity* ent = GScr_GetUseSelf(entref, false);
  if (!ent) return;
  const uint32_t name = Scr_GetConstString(0);
  if (name == scr_const.allies) {
    ent->team = 2;
  } else if (name == scr_const.axis) {
    ent->team = 1;
  } else if (name == scr_const.none) {
    ent->team = 0;
  } else {
    // An unknown team name leaves the trigger's current team as it was.
    Scr_Error();
  }
}

void GScr_SetHintFlag(uint32_t entref, uint32_t) {
  if (Scr_GetNumParam() != 1 || Scr_GetType(0) != VAR_INTEGER) {
    Scr_Error();
    return;
  }
  GameEntity* ent = GScr_GetUseSelf(entref, true);
  if (!ent) return;
  // Bit 0x80 shares its byte with the hint type, so the low seven bits must survive: 0x05 becomes
  // 0x85 when set and 0x05 again when cleared. Zero and negative values both clear it.
  if (Scr_GetInt(0) >= 1) {
    ent->use.hintType |= 0x80;
  } else {
    ent->use.hintType &= 0x7f;
  }
}

void GScr_Kick() {
  const uint32_t n = Scr_GetNumParam();
  if (n < 1 || n > 2) {
    Scr_Error();
    return;
  }
  const int clientNum = Scr_GetInt(0);
  const char* reason = n == 2 ? Scr_GetString(1) : kKickReason;
  // The comparison covers just the 16 characters of kKickReason and ignores case, so a longer
  // reason with that prefix passes and is handed on whole. The client number must lie from 0 to
  // clientCount - 1 before it reaches SV_KickClientNum.
  if (strncasecmp(reason, kKickReason, std::strlen(kKickReason)) != 0 || clientNum < 0 ||
      clientNum >= g_svs.clientCount) {
    Scr_Error();
    return;
  }
  SV_KickClientNum(clientNum, reason);
}
