#pragma once
// The server commands' handlers of the client game's state: script menus and their responses,
// the chat history, splashes, UI data events, client settings set by the server, local sounds
// and sound-system commands, vision and HUD helpers. Each reads its arguments from the current
// tokenizer level; a missing token reads as the empty string.

#include <cstdint>

constexpr int CG_CS_SCRIPT_MENUS = 3432;  // script menu n is configstring 3432 + n, n = 1..49
constexpr int CG_SCRIPT_MENU_LAST = 49;
constexpr int CG_MENU_NAME_SIZE = 64;
constexpr int CG_CHAT_LINES = 8;
constexpr int CG_CHAT_LINE_SIZE = 160;
constexpr int CG_CHAT_LINE_CHARS = 52;  // a line breaks once more are on it
constexpr int CG_CHAT_TEXT_CHARS = 149;
constexpr int CG_SPLASH_SLOTS = 4;
constexpr int CG_OBJECTIVE_TEXT_SIZE = 1024;
constexpr int CG_SERVER_NAME_SIZE = 256;
constexpr int CG_HUD_MENU_SETS = 6;
constexpr int CG_CLIENT_DVAR_INDEX_MAX = 256;

struct CgPendingMenuResponse {
  uint8_t active;
  char menu[CG_MENU_NAME_SIZE];
  int32_t id;
  uint8_t flag;
};

struct CgChatHistory {
  char lines[CG_CHAT_LINES][CG_CHAT_LINE_SIZE];
  int32_t times[CG_CHAT_LINES];
  int32_t head;
  int32_t tail;
};

// A start time of 0 marks a free slot.
struct CgSplash {
  int32_t row;
  int32_t startTime;
  int32_t durationMs;
  int32_t param;
};

struct CgViewOverride {
  float values[3];
  uint8_t set;
};

struct CgHudTimer {
  int32_t start;
  int32_t end;
  int32_t value;
  int32_t mode;  // 1: real time, else the client game's time
  int32_t priority;
  int32_t clockOffset;
};

void CG_OpenScriptMenu(int localClient);
void CG_CloseScriptMenu(int localClient);
void CG_OpenScriptMenuWithResponse(int localClient);
void CG_CheckPendingMenuResponse(int localClient);
void CG_ClearMenuResponse(int localClient, int flag);
void CG_AddChatLine(int localClient, const char* text, int clientNum);
void CG_ChatCommand(int localClient);  // 'T' and 'U'
void CG_ShowSplash(int localClient, int slot, int row, int param);
void CG_HordeUpdateCommand(int localClient);  // 'y'
// Each frame of a running client game: splashes past their duration are taken down.
void CG_ExpireSplashes(int localClient);
void CG_UpdateSplashes(int localClient);
void CG_SendLuiDataEvent(int localClient);
void CG_SetClientDvar(int localClient, int index, const char* value);
void CG_SetClientDvarsCommand(int localClient);  // 'q': every pair
void CG_PlayLocalSound(int localClient);
void CG_AddEntitySoundZone(int localClient);
void CG_StartSubmix(int localClient);
void CG_StartAmbientComponent(int localClient);
void CG_FadeSoundChannel(int localClient);
void CG_SwitchSoundZone(int localClient);
void CG_SetSoundCurveDistances(int localClient);
void CG_SetSoundCurveValues(int localClient);
void CG_SoundCommand(int localClient);  // ';' with its sub-letter
void CG_ResetVisionSlots(int localClient);
void CG_SetViewOverride(int localClient);
void CG_SetAimAssistOverride(int localClient);
void CG_StartHudTimer(int localClient);
void CG_ClearHudTimer(int localClient);
void CG_RefreshHudMenu(int localClient, int set);
const char* CG_GetObjectiveText(int localClient);
// A map restart: the old round's objective is not shown in the new one.
void CG_ClearObjectiveText(int localClient);
// 'Y': another player of this machine's party left the game; the party follows him out.
void CG_FollowPartyMemberOut(int localClient, int client);
void CG_RegisterVoiceIcons();

// Start-up: everything empty, the HUD visible.
void CG_ResetServerHandlerState(int localClient);
const CgPendingMenuResponse* CG_GetPendingMenuResponse(int localClient);
const CgChatHistory* CG_GetChatHistory(int localClient);
// The same ring for the game-message lines to write.
CgChatHistory* CG_GetGameMessageRing(int localClient);
const CgSplash* CG_GetSplash(int localClient, int slot);
const CgViewOverride* CG_GetViewOverride(int localClient);
CgHudTimer* CG_GetHudTimer(int localClient);
int32_t CG_GetHudVisible(int localClient);
// Across a renderer restart, by the memory file's direction: the HUD-visible flag, the objective
// text and the server name, in that order.
void CG_ArchiveObjectiveState(int localClient, struct MemFile* file);
