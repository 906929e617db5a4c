#pragma once
// The rows of the lobby, party and in-game player lists behind the member feeders: the in-game
// player list, the member cells with their voice, host, name and rank columns, the searching
// rows and the flip-book icons.

#include <cstdint>

struct Material;
struct itemDef;

constexpr int UI_GAME_PLAYER_ROWS = 18;
constexpr int UI_GAME_PLAYER_NAME_SIZE = 32;  // 31 characters and the end
constexpr uint8_t UI_NO_PLAYER_SLOT = 0xFF;
constexpr int UI_MEMBER_NAME_WIDTH = 130;  // pixels before the ellipsis

// Colour variables of the member names.
constexpr uint32_t UI_DVAR_COLOR_LOCAL = 0x4FF7CF50;
constexpr uint32_t UI_DVAR_COLOR_PARTY_IN_LOBBY = 0x629D660F;
constexpr uint32_t UI_DVAR_COLOR_PARTY_AWAY = 0x8194F498;
constexpr uint32_t UI_DVAR_COLOR_AWAY = 0x2129FE43;
constexpr uint32_t UI_DVAR_COLOR_PAST_MEMBERS = 0xF3E61BDB;
// The flip-book: frame count, milliseconds per frame, atlas columns and rows.
constexpr uint32_t UI_DVAR_ICON_FRAMES = 0xD48E4400;
constexpr uint32_t UI_DVAR_ICON_FRAME_MS = 0xF400ED9F;
constexpr uint32_t UI_DVAR_ICON_COLUMNS = 0xE580E880;
constexpr uint32_t UI_DVAR_ICON_ROWS = 0x185A5C31;

struct UIGamePlayerList {
  int count;
  char names[UI_GAME_PLAYER_ROWS][UI_GAME_PLAYER_NAME_SIZE];
  uint8_t slots[UI_GAME_PLAYER_ROWS];
  int muteSelection;
};

void UI_BuildGamePlayerList(int localClient);
const UIGamePlayerList* UI_GetGamePlayerList();
// The player of an in-game row has a registered, muted session slot.
bool UI_IsGamePlayerMuted(int row);
void UI_SetMuteListSelection(int row);
// The voice mute of the mute list's selected player toggles, unless the row is gone, the game
// session is not running or the player is nobody or this machine's user.
void UI_ToggleSelectedGamePlayerMute();

int UI_LobbyMemberCount();
int UI_PartyMemberCount();
// The row counts of the lobby list, the party list, the searching rows and a team.
int UI_LobbyListRowCount();
int UI_PartyListRowCount();
int UI_SearchingRowCount();
bool UI_IsSearchingRow(int row);
int UI_TeamMemberCount(int team);
// Feeders 27 and 28: the local player's team and the other of teams 1 and 2.
bool UI_GetTeamFeederTeam(int localClient, float feeder, int* team);

// Cells: a text, or a material in image (and, for the flip-books, its texture coordinates
// left, top, right, bottom in coords). image and coords may be null.
const char* UI_LobbyListCell(int localClient, const itemDef* item, int row, int column, const Material** image,
                             float* coords);
const char* UI_PartyListCell(int localClient, const itemDef* item, int row, int column, const Material** image,
                             float* coords);
const char* UI_TeamListCell(int localClient, const itemDef* item, float feeder, int row, int column,
                            const Material** image, float* coords);
const char* UI_SearchingRowCell(int localClient, int row, int column, const Material** image, float* coords);
// The row's frame of a flip-book atlas; its phase depends on the row.
void UI_AnimatedIcon(int row, const char* materialName, float* coords, const Material** image);
// The text colour of a member cell; leaves color (the item's) when the cell has none of its own.
void UI_MemberListColor(int localClient, float feeder, int row, int column, float* color);

// Starts the lobby for the controller's local client: "xstartlobby" and "updategamerprofile" at
// the front of its command buffer.
void UI_RequestLobbyStart(int controller);
