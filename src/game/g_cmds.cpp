/*
 * Runs the client commands that reach the game: chat, menu responses and a spectator's choice of
 * whom or what to watch. ClientConsoleCommand picks the handler by the command's first word, and
 * the handlers read the rest from the server's tokenized arguments. Chat is cleaned once and then
 * filtered and worded anew for each recipient. Interface responses go to script one per window:
 * the first is delivered at once, later ones wait in a ring until G_EndMenuResponseWindow opens
 * the next window and G_DeliverQueuedMenuResponse takes the oldest. The ring, its window flag and
 * the spectator cameras share one static record.
 */
#include "game/g_cmds.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/config/cmd_notify.h"
#include "core/config/cmd_tokenizer.h"
#include "core/config/dvar.h"
#include "core/text/q_string.h"
#include "game/g_client.h"
#include "game/g_client_state.h"
#include "game/g_entity.h"
#include "game/g_level.h"
#include "game/g_spectator.h"
#include "net/net_const_strings.h"
#include "script/scr_stringlist.h"
#include "script/scr_vm.h"
#include "server/server.h"
#include "server/sv_commands.h"
#include "server/sv_configstring.h"

namespace {

constexpr int G_SAY_NAME_SIZE = 64;
constexpr int G_SAY_TAG_SIZE = 64;
constexpr int G_SAY_HEADER_SIZE = 128;
// Counts the command word itself, so a complete response carries three arguments after it.
constexpr int G_MENU_ARGS = 4;

// A waiting response. It holds one reference on each of its two strings, which G_ReleaseEntry
// gives back. The response stays text even when isInteger is set and becomes a number on delivery.
struct MenuResponseEntry {
  GameEntity* ent;
  uint8_t isInteger;
  uint32_t menu;  // script strings
  uint32_t response;
};

struct GameCmdGlobals {
  MenuResponseEntry ring[G_MENU_RESPONSE_RING];
  // The next slot to write, while tail is the oldest entry. Equal indices mean empty, so one slot
  // stays unused and the ring holds one response fewer than its size.
  int32_t head;
  int32_t tail;
  // Set once the current window has had its response; until it is cleared, further ones can only
  // queue.
  bool delivered;
  float cameraOrigins[MAX_GAME_CLIENTS][G_SPECTATOR_CAMERAS][3];
  float cameraAngles[MAX_GAME_CLIENTS][G_SPECTATOR_CAMERAS][3];
};

GameCmdGlobals s_cmds;

void G_Arg(int i, char* out, int size) { Cmd_GetServerArg(i, out, size); }

// Arguments from 1 on, one blank apart; an argument that would fill the buffer is left out.
void G_ConcatArgs(char* out) {
  out[0] = '\0';
  int len = 0;
  char arg[G_COMMAND_ARGS_SIZE];
  for (int i = 1; i < Cmd_ServerArgc(); i++) {
    G_Arg(i, arg, sizeof(arg));
    const int add = static_cast<int>(std::strlen(arg)) + (len ? 1 : 0);
    // Skips only this argument, so a shorter one after it may still fit. For "say a b" the first
    // pass adds 1 and the second 2 with its blank, giving "a b" and a length of 3.
    if (len + add >= G_COMMAND_ARGS_SIZE - 1) continue;
    if (len) out[len++] = ' ';
    std::memcpy(out + len, arg, std::strlen(arg) + 1);
    len += static_cast<int>(std::strlen(arg));
  }
}

// Text that does not begin with a number reads as 0.
int G_ArgInt(int i) {
  char arg[G_COMMAND_ARGS_SIZE];
  G_Arg(i, arg, sizeof(arg));
  return std::atoi(arg);
}

bool G_IsServerId(int value) { return value == static_cast<int>(g_svServerId); }

// The player's own text may not carry colours, localisation marks, quotes or command breaks
// into the line the clients read.
void G_CleanChatText(const char* in, char* out, int size) {
  int n = 0;
  for (const char* p = in; *p && n < size - 1;) {
    if (I_IsColorString(p)) {
      p += 2;
      continue;
    }
    // Unsigned, so that bytes from 0x80 up are kept rather than compared as negative and dropped
    // as control characters.
    const unsigned char c = static_cast<unsigned char>(*p++);
    if (c < 0x20 || c == 0x7f || c == '"' || c == ';') continue;
    out[n++] = static_cast<char>(c);
  }
  out[n] = '\0';
}

// Colour codes are taken out so that the name shows in the team colour the header sets. The
// caller's buffer must hold a full name and its terminator.
void G_SenderName(GameClient* client, char* out) {
  const char* name = G_GetClientStateName(&client->cs);
  std::memcpy(out, name, strlen(name) + 1);
  I_StripColorCodes(out);
}

// The response is pushed before the menu, the same order in each notify here, and the 2 must match
// the number of values pushed.
void G_PushMenuResponse(GameEntity* ent, const char* menu, const char* response, bool isInteger) {
  if (isInteger) {
    Scr_AddInt(std::atoi(response));
  } else {
    Scr_AddString(response);
  }
  Scr_AddString(menu);
  G_NotifyEntityByName(ent, "luinotifyserver", 2);
}

// Notifies script directly, without the ring. A command with the wrong argument count still raises
// the notify, with an empty menu and the response "bad".
void G_OldMenuResponse(GameEntity* ent) {
  char menu[G_COMMAND_ARGS_SIZE] = "";
  char response[G_COMMAND_ARGS_SIZE] = "bad";
  if (Cmd_ServerArgc() == G_MENU_ARGS) {
    if (!G_IsServerId(G_ArgInt(1))) return;  // a response from an earlier map
    G_Arg(2, menu, sizeof(menu));
    const int index = std::atoi(menu);
    // A negative index reads no script menu: the configstring would lie outside their range.
    if (index < 0) return;
    // An index in the script menu range is replaced by the menu's name from its configstring; a
    // larger one leaves the argument's own text as the menu.
    if (index < G_SCRIPT_MENUS) SV_GetConfigstring(G_SCRIPT_MENU_CONFIGSTRINGS + index, menu, sizeof(menu));
    G_Arg(3, response, sizeof(response));
  }
  if (!Scr_IsSystemActive()) return;
  Scr_AddString(response);
  Scr_AddString(menu);
  G_NotifyEntityByName(ent, "menuresponse", 2);
}

// Here the server id is the third argument, not the first. A stale id ends the command silently,
// while a wrong argument count or an unknown index falls through to a "bad" notify that bypasses
// the ring and leaves the window flag alone.
void G_LuiResponse(GameEntity* ent, bool isInteger) {
  if (Cmd_ServerArgc() == G_MENU_ARGS) {
    if (!G_IsServerId(G_ArgInt(3))) return;
    const int index = G_ArgInt(1);
    const void* entry = nullptr;
    if (index >= 0 && NetConstStrings_GetString(NCS_CATEGORY_LUI, static_cast<uint32_t>(index), &entry) && entry) {
      char response[G_COMMAND_ARGS_SIZE];
      G_Arg(2, response, sizeof(response));
      G_QueueMenuResponse(ent, static_cast<const char*>(entry), response, isInteger);
      return;
    }
  }
  if (!Scr_IsSystemActive()) return;
  if (isInteger) {
    Scr_AddInt(-1);
  } else {
    Scr_AddString("");
  }
  Scr_AddString("bad");
  G_NotifyEntityByName(ent, "luinotifyserver", 2);
}

// Following is for a spectator that has neither a forced nor a pending target.
bool G_MayChooseFollow(const GameClient* client) {
  return client->sessionstate == G_SESSION_SPECTATOR && client->forcespectatorclient < 0 && client->follow[G_PENDING] < 0;
}

void G_FollowClientNum(GameEntity* ent) {
  char args[G_COMMAND_ARGS_SIZE];
  G_ConcatArgs(args);
  GameLevel* level = G_GetLevel();
  int n = std::atoi(args);
  // Clamped to a valid slot: with 18 clients, 40 becomes 17 and -3 becomes 0.
  if (n > level->maxclients - 1) n = level->maxclients - 1;
  if (n < 0) n = 0;
  if (!G_CanFollow(ent, n)) return;
  GameClient* client = ent->client;
  // Only records the wish. While it is pending, G_MayChooseFollow refuses another choice.
  client->follow[G_PENDING] = static_cast<int8_t>(n);
  client->followStartTime = level->time;
  client->followDirection = 0;
}

void G_SetTrzCamera(GameEntity* ent) {
  char args[G_COMMAND_ARGS_SIZE];
  G_ConcatArgs(args);
  int i = std::atoi(args);
  if (i < 0) i = 0;
  if (i > G_SPECTATOR_CAMERAS - 1) i = G_SPECTATOR_CAMERAS - 1;
  const int c = ent->s.number;
  // Uses the view G_SetSpectatorCamera last stored for this client and index, or zeros if none was
  // stored.
  G_ResetSpectatorState(ent, s_cmds.cameraOrigins[c][i], s_cmds.cameraAngles[c][i]);
}

void G_SayCommand(GameEntity* ent, int mode) {
  if (Cmd_ServerArgc() < 2) return;
  char text[G_COMMAND_ARGS_SIZE];
  G_ConcatArgs(text);
  G_Say(ent, nullptr, mode, text);
}

void G_ReleaseEntry(MenuResponseEntry* e) {
  SL_RemoveRefToString(e->menu);
  SL_RemoveRefToString(e->response);
  e->menu = e->response = 0;
  e->ent = nullptr;
}

}  // namespace

// True means the command was recognised, even if its handler then did nothing, as when a spectator
// with a forced target asks to follow someone.
bool ClientConsoleCommand(int clientNum) {
  if (clientNum < 0 || clientNum >= MAX_GAME_CLIENTS) return false;
  GameEntity* ent = &G_GetEntities()[clientNum];
  GameClient* client = ent->client;
  if (!client) return false;
  char cmd[G_COMMAND_ARGS_SIZE];
  G_Arg(0, cmd, sizeof(cmd));
  if (I_stricmp(cmd, "n") == 0) {
    Cmd_NumberNotifies(clientNum);
    return true;
  }
  if (I_stricmp(cmd, "say") == 0) {
    G_SayCommand(ent, G_SAY_ALL);
    return true;
  }
  if (I_stricmp(cmd, "say_team") == 0) {
    G_SayCommand(ent, G_SAY_TEAM);
    return true;
  }
  // The commands above still work for a frozen player; each one below is reported as unknown.
  if (client->ps.pm_type == PM_TYPE_FROZEN) return false;
  if (I_stricmp(cmd, "mr") == 0) {
    G_OldMenuResponse(ent);
  } else if (std::strcmp(cmd, "lui") == 0) {
    G_LuiResponse(ent, true);
  } else if (std::strcmp(cmd, "luis") == 0) {
    G_LuiResponse(ent, false);
  } else if (I_stricmp(cmd, "follownext") == 0) {
    G_FollowCycle(ent, 1);
  } else if (I_stricmp(cmd, "followprev") == 0) {
    G_FollowCycle(ent, -1);
  } else if (I_stricmp(cmd, "followclientnum") == 0) {
    if (G_MayChooseFollow(client)) G_FollowClientNum(ent);
  } else if (I_stricmp(cmd, "settrzcamera") == 0) {
    if (G_MayChooseFollow(client)) G_SetTrzCamera(ent);
  } else if (I_stricmp(cmd, "stopfollow") == 0) {
    if (G_MayChooseFollow(client)) G_SetSpectatorFree(ent, true);
  } else {
    return false;
  }
  return true;
}

void G_Say(GameEntity* sender, GameEntity* target, int mode, const char* text) {
  GameClient* client = sender->client;
  if (!client) return;
  const int team = G_GetSessionTeam(client);
  // Without one of the two playing teams there is nobody to address as a team, so the message goes
  // to all. This has to precede the team name and colour, which depend on the mode.
  if (mode == G_SAY_TEAM && team != 1 && team != 2) mode = G_SAY_ALL;
  char name[G_SAY_NAME_SIZE];
  G_SenderName(client, name);
  const char* teamName = "";
  if (mode == G_SAY_TEAM) teamName = Dvar_GetStringByHash(team == 1 ? G_DVAR_TEAM1_NAME : G_DVAR_TEAM2_NAME);
  char line[G_SAY_MAX_CHARS + 1];
  G_CleanChatText(text, line, sizeof(line));
  const char colour = mode == G_SAY_ALL ? '7' : mode == G_SAY_TEAM ? '5' : '3';
  if (target) {
    G_SayTo(sender, target, mode, colour, teamName ? teamName : "", name, line);
    return;
  }
  GameLevel* level = G_GetLevel();
  // Covers the sender's own slot too; G_SayTo decides who hears it.
  for (int n = 0; n < level->maxclients; n++) {
    G_SayTo(sender, &G_GetEntities()[n], mode, colour, teamName ? teamName : "", name, line);
  }
}

void G_SayTo(GameEntity* sender, GameEntity* target, int mode, char colour, const char* teamName, const char* name,
             const char* text) {
  GameClient* to = target->client;
  if (!target->inUse || !to || to->connected != G_CONNECTION_CONNECTED) return;
  const GameClient* from = sender->client;
  const int team = G_GetSessionTeam(from);
  if (mode == G_SAY_TEAM && (team == 0 || G_GetSessionTeam(to) != team)) return;
  const bool playing = from->sessionstate == G_SESSION_PLAYING;
  // Unless the setting allows it, a sender who is not playing is not heard by those who are.
  // Others who are not playing still hear him.
  if (!Dvar_GetBoolByHash(G_DVAR_DEAD_CHAT) && !playing && to->sessionstate == G_SESSION_PLAYING) return;
  const char* teamColour = "";
  // Relative to the recipient, "^8" for the sender's own team and "^9" otherwise, which is why the
  // header is built per recipient.
  if (team == 1 || team == 2) teamColour = G_GetSessionTeam(to) == team ? "^8" : "^9";
  char tag[G_SAY_TAG_SIZE];
  if (team == static_cast<int>(G_TEAM_SPECTATOR)) {
    std::snprintf(tag, sizeof(tag), "\x1f(\x1eGAME_SPECTATOR\x1f)");
  } else if (!playing) {
    std::snprintf(tag, sizeof(tag), "\x1f%s(\x1eGAME_DEAD\x1f)", teamColour);
  } else {
    std::snprintf(tag, sizeof(tag), "\x1f%s", teamColour);
  }
  char header[G_SAY_HEADER_SIZE];
  if (mode == G_SAY_TEAM) {
    std::snprintf(header, sizeof(header), "%s(\x1e%s\x1f)%s%s: ", tag, teamName, name, "^7");
  } else if (mode == G_SAY_TELL) {
    std::snprintf(header, sizeof(header), "%s[%s]%s: ", tag, name, "^7");
  } else {
    std::snprintf(header, sizeof(header), "%s%s%s: ", tag, name, "^7");
  }
  char command[G_SAY_HEADER_SIZE + G_SAY_MAX_CHARS + 32];
  // The quotes keep the chat line one argument, followed by the sender's entity number. If player
  // 3, "Bob" of team 1, says "hi" to all, a living opponent gets T, then ^9Bob^7: ^7hi in quotes
  // after the \x1f marks, then 3.
  std::snprintf(command, sizeof(command), "%c \"\x1f%s%c%c%s\" %i", mode == G_SAY_TEAM ? 'U' : 'T', header, '^', colour,
                text, sender->s.number);
  SV_GameSendServerCommand(target->s.number, 0, command);
}

void G_QueueMenuResponse(GameEntity* ent, const char* menu, const char* response, bool isInteger) {
  // Immediate delivery needs an empty ring as well as an open window, or a new response would
  // overtake older ones still waiting.
  if (s_cmds.head == s_cmds.tail && !s_cmds.delivered) {
    if (!Scr_IsSystemActive()) return;
    G_PushMenuResponse(ent, menu, response, isInteger);
    s_cmds.delivered = true;
    return;
  }
  const int next = (s_cmds.head + 1) % G_MENU_RESPONSE_RING;
  if (next == s_cmds.tail) return;  // full: the newest response is dropped
  MenuResponseEntry& e = s_cmds.ring[s_cmds.head];
  e.ent = ent;
  e.isInteger = isInteger ? 1 : 0;
  // Takes the references that keep both texts alive until delivery, since the caller's response
  // buffer is gone by then.
  e.menu = SL_GetString(menu, 0);
  e.response = SL_GetString(response, 0);
  s_cmds.head = next;
}

void G_DeliverQueuedMenuResponse() {
  if (s_cmds.head == s_cmds.tail || s_cmds.delivered) return;
  MenuResponseEntry& e = s_cmds.ring[s_cmds.tail];
  // An entity freed since the response came has nobody left to hear it.
  if (Scr_IsSystemActive() && e.ent->inUse && e.ent->client) {
    G_PushMenuResponse(e.ent, SL_ConvertToString(e.menu), SL_ConvertToString(e.response), e.isInteger);
  }
  // Set even when the entry was discarded, so each window removes at most one entry from the ring.
  s_cmds.delivered = true;
  // Must follow the push, which reads the text through these references.
  G_ReleaseEntry(&e);
  s_cmds.tail = (s_cmds.tail + 1) % G_MENU_RESPONSE_RING;
}

void G_EndMenuResponseWindow() { s_cmds.delivered = false; }

void G_ClearMenuResponses() {
  // Releases only the occupied slots, wrapping at the end of the ring; resetting the indices alone
  // would leak their string references.
  for (int i = s_cmds.tail; i != s_cmds.head; i = (i + 1) % G_MENU_RESPONSE_RING) G_ReleaseEntry(&s_cmds.ring[i]);
  s_cmds.head = s_cmds.tail = 0;
  s_cmds.delivered = false;
}

void G_SetAtmosphere(const char* text, int size, bool prefix) {
  char value[256];
  // A size from 1 to 255 limits the whole value, prefix included, to that many characters, with
  // one more byte for the terminator. Any other size allows 255.
  const int cap = size > 0 && size < static_cast<int>(sizeof(value)) ? size + 1 : static_cast<int>(sizeof(value));
  if (prefix) {
    std::snprintf(value, static_cast<size_t>(cap), "atmosfog %s", text);
  } else {
    std::snprintf(value, static_cast<size_t>(cap), "%s", text);
  }
  SV_SetConfigstring(G_ATMOSPHERE_CONFIGSTRING, value);
  GameLevel* level = G_GetLevel();
  // The largest finite float, so no finite value lies above either limit.
  level->atmosphereLimits[0] = 3.4028235e38f;
  level->atmosphereLimits[1] = 3.4028235e38f;
}

void G_SetSpectatorCamera(int clientNum, int index, const float* origin, const float* angles) {
  if (clientNum < 0 || clientNum >= MAX_GAME_CLIENTS || index < 0 || index >= G_SPECTATOR_CAMERAS) return;
  std::memcpy(s_cmds.cameraOrigins[clientNum][index], origin, sizeof(float) * 3);
  std::memcpy(s_cmds.cameraAngles[clientNum][index], angles, sizeof(float) * 3);
}
