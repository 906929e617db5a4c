#pragma once
// The Lobby and LobbyMember libraries: how a script's member arguments (list kind, position,
// team, optional controller) are resolved to a player of the private party or the lobby, the
// row sets of each concern, and the per-controller lobby loadouts the game reads.

#include <cstdint>

extern "C" {
#include <lua.h>
}

struct LUILibraryRow;
struct PartyData;
struct PartyLobbyMember;

enum LobbyMemberList { LOBBY_LIST_NONE = 0, LOBBY_LIST_LOCAL = 1, LOBBY_LIST_PARTY = 2, LOBBY_LIST_LOBBY = 3 };
constexpr int LOBBY_TEAM_KIND = 3;  // the list kind whose positions count within one team

// Which list a position addresses: while the lobby has members every position below its count
// is the lobby's; otherwise the private party's (when in one), else position 0 is the local
// player alone.
LobbyMemberList LobbyMember_ResolveList(int position);

// The member arguments of a row, read from the stack: kind, position narrowed to 8 bits, team
// (0 when absent), controller (the UI's current one when absent or not a number).
struct LobbyMemberArgs {
  int kind;
  int position;
  int team;
  int controller;
  LobbyMemberList list;
  bool teamRelative() const { return kind == LOBBY_TEAM_KIND; }
};
// Checks the first `required` arguments are numbers (the argument error otherwise).
LobbyMemberArgs LobbyMember_ReadArgs(lua_State* L, int required);
// The member the arguments address when the looking user is shown it; null otherwise (list 1
// and invalid positions too).
const PartyLobbyMember* LobbyMember_FindShown(const LobbyMemberArgs& a);
// The same without the visibility test (a team position beyond the team gives null).
const PartyLobbyMember* LobbyMember_Find(const LobbyMemberArgs& a);
PartyData* LobbyMember_Party(LobbyMemberList list);
// The UI's current local client's controller.
int LobbyMember_CurrentController();
// Strangers' names and tags hidden (the setting of hash LOBBY_DVAR_HIDE_STRANGERS is 1) and the
// member neither a local user nor in the private party.
bool LobbyMember_IsHiddenStranger(uint64_t playerId);

constexpr uint32_t LOBBY_DVAR_HIDE_STRANGERS = 0xFEEBA516;
constexpr uint32_t LOBBY_DVAR_COUNTDOWN_SHOWN = 0x40EBC25D;
constexpr uint32_t LOBBY_DVAR_ENTRY_WINDOW = 0x31B3DB6E;
constexpr uint32_t LOBBY_DVAR_ENTRY_LIMIT = 0xDE28C2C7;
constexpr uint32_t LOBBY_DVAR_BOTS_CONNECT = 0xBF1DA77C;
constexpr uint32_t LOBBY_DVAR_PRIVATE_MATCH = 0x8DA26386;
void LUI_RegisterLobbyDvars();

// A controller's lobby loadout: indices into the game's tables, in record order.
struct LobbyLoadout {
  uint16_t primary, secondary;
  uint8_t primaryAttachment[3], primaryCamo, primaryReticle;
  uint8_t secondaryAttachment[2], secondaryCamo, secondaryReticle;
  uint16_t primaryAttachKit, secondaryAttachKit, primaryFurnitureKit, secondaryFurnitureKit;
  uint8_t lethal, tactical;
  uint8_t wildcard[3];
  uint8_t exoAttachment[2];
  uint8_t perk[6];
  uint16_t faction;
};
constexpr int LOBBY_LOADOUT_FIELDS = 29;
constexpr int LOBBY_MAX_CONTROLLERS = 4;
// Reads the table at index 1 into the record (nil keeps a field); the store of Lobby's
// BroadcastLoadout; true when anything was stored.
void Lobby_ReadLoadoutTable(lua_State* L, LobbyLoadout* loadout);
bool Lobby_StoreLoadoutForController(lua_State* L);
// A controller's record and its set flag, as the game's loadout broadcast reads them; false for
// a bad controller.
bool SV_GetLobbyLoadout(int controller, bool* set, LobbyLoadout* out);

// The row sets, each ended by a row of nulls.
const LUILibraryRow* LUI_GetLobbyMemberRows();
const LUILibraryRow* LUI_GetLobbyCardRows();
const LUILibraryRow* LUI_GetLobbyLoadoutRows();
const LUILibraryRow* LUI_GetLobbyPartyRows();
const LUILibraryRow* LUI_GetLobbyBotRows();
const LUILibraryRow* LUI_GetLobbyMemberLibraryRows();
