/*
 * Supplies the rows, texts, icons and colours of the player lists from the lobby party, the
 * private party and the game session. The row counts set the range that the cell functions accept;
 * a cell returns its text and gives its icon through the image pointer, which is cleared first. An
 * empty lobby falls back to the private party, and an empty party to the local player alone. Texts
 * built here share one static buffer, so each must be used before the next cell is asked for. The
 * mute functions work on the list that UI_BuildGamePlayerList has to fill first.
 */
#include "ui/menus/ui_player_lists.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "client/cl_controller.h"
#include "client/cl_local.h"
#include "client/cl_names.h"
#include "core/config/cmd_buffer.h"
#include "core/config/dvar.h"
#include "core/config/localize.h"
#include "core/text/info_string.h"
#include "core/text/q_string.h"
#include "online/party/party_host.h"
#include "online/party/party_lobby_members.h"
#include "online/party/party_matchmaking.h"
#include "online/party/party_members.h"
#include "online/party/party_session.h"
#include "online/party/party_voice.h"
#include "online/platform/live_main.h"
#include "online/platform/live_session.h"
#include "online/platform/live_user.h"
#include "playerdata/rank_table.h"
#include "render/resources/r_material.h"
#include "ui/menus/ui_context.h"
#include "ui/menus/ui_feeders.h"
#include "ui/menus/ui_lobby_members.h"
#include "ui/menus/ui_menu_def.h"
#include "ui/menus/ui_paint.h"
#include "ui/menus/ui_playlist_tree.h"
#include "ui/menus/ui_text.h"
#include "ui/menus/ui_voice.h"

namespace {

constexpr uint32_t UI_INFO_CLIENT_COUNT = 0x1EB0FF97;
constexpr int UI_SOURCE_NAME_SIZE = 43;  // a player name as the client keeps it: 42 characters
constexpr int UI_MEMBER_TEXT_SIZE = 64;
// The lowest status that counts as present; IsAway takes everything below it as away.
constexpr int UI_STATUS_IN_LOBBY = 5;
constexpr int UI_RANK_LEVEL_COLUMN = 14;
constexpr const char* UI_LOBBY_SIZE_DVAR = "party_maxplayers";

// The values are the lists' column numbers, and their order matters: the party list ends after
// COL_RANK, and UI_MemberListColor tests the range from COL_RANK_ICON to COL_EMPTY.
enum UIMemberColumn { COL_VOICE, COL_HOST, COL_NAME, COL_RANK_ICON, COL_RANK, COL_STAT, COL_EMPTY, COL_GROUP };

struct UIPlayerListGlobals {
  UIGamePlayerList game;
  char text[UI_MEMBER_TEXT_SIZE];
};
UIPlayerListGlobals s_lists;

PartyData* Lobby() { return Party_GetInstance(PARTY_LOBBY_INSTANCE); }
PartyData* Private() { return Party_GetInstance(PARTY_PRIVATE_INSTANCE); }

int Controller(int localClient) { return CL_GetLocalClientControllerIndex(localClient); }

// With a null image the material is not even registered, so a caller that wants only the text may
// pass null.
const Material* Image(const Material** image, const char* name) {
  if (image) *image = R_RegisterMaterial(name, 0);
  return image ? *image : nullptr;
}

bool IsAway(const PartyLobbyMember* m) { return m->status < UI_STATUS_IN_LOBBY; }
bool IsLocal(const PartyLobbyMember* m) { return Live_IsLocalXuid(m->playerId); }
bool InPrivateParty(const PartyLobbyMember* m) { return Party_FindMemberByXuid(Private(), m->playerId) >= 0; }

// The member's name with its tag, cut to the list's width with the item's font.
const char* MemberName(int localClient, const itemDef* item, const char* tagged) {
  // The copy comes first because the cut works on the shared buffer. Without an item there is no
  // font or scale to measure with, and the name is limited by the buffer alone.
  I_strncpy(s_lists.text, tagged, sizeof(s_lists.text));
  if (!item) return s_lists.text;
  return UI_TruncateTextWithEllipsis(s_lists.text, Item_GetFont(localClient, item), item->textScale,
                                     UI_MEMBER_NAME_WIDTH);
}

const char* LocalName(int localClient) {
  return Party_GetLocalDisplayName(Controller(localClient), s_lists.text, sizeof(s_lists.text));
}

const char* RankText(const PartyLobbyMember* m) {
  return Rank_GetTableValue(static_cast<int>(m->rank), static_cast<int>(m->prestige), UI_RANK_LEVEL_COLUMN);
}

const char* RankIcon(const PartyLobbyMember* m, const Material** image) {
  // Starts as null, so that the cell has no icon if the lookup sets none.
  Material* icon = nullptr;
  Rank_GetIcon(static_cast<int>(m->rank), static_cast<int>(m->prestige), 0, m->customRankIcon, &icon);
  if (image) *image = icon;
  return "";
}

void RecordSelected(const itemDef* item, int localClient, int row, const PartyLobbyMember* m) {
  // A side effect of asking for a name cell: the row under this client's cursor stores its
  // member's id, so the selection follows the cursor as the list is drawn and keeps its last value
  // otherwise.
  if (item && item->cursorPos[localClient] == row) UI_GetSelectedMember()->first = m->playerId;
}

// The voice column: away, muted, or talking with a headset.
const char* VoiceCell(const PartyData* party, int controller, int row, bool away, const Material** image,
                      float* coords) {
  // The first match wins: an away member shows the inactive icon even when muted, and a muted one
  // never shows as talking. With no match the image stays as the caller left it.
  if (away) {
    UI_AnimatedIcon(row, "party_inactive", coords, image);
  } else if (Party_IsMemberMuted(party, controller, row)) {
    Image(image, "voice_off");
  } else if (Party_HasMemberHeadset(party, controller, row) && Party_IsMemberTalking(party, controller, row)) {
    Image(image, "voice_on");
  }
  return "";
}

// One member of a whole-party list; lobby rows and private-party rows differ only in the
// columns 5 and 7 and in the away test.
const char* MemberCell(int localClient, const itemDef* item, const PartyData* party, int row, int column,
                       bool fallback, const Material** image, float* coords) {
  const PartyLobbyMember* m = Party_GetMemberAtPosition(party, row);
  if (!m) return "";
  const int controller = Controller(localClient);
  switch (column) {
    case COL_VOICE: {
      // In the fallback, private-party members fill the lobby's list: everyone but a local player
      // counts as away, and the stat column shows 0.
      const bool away = fallback ? !IsLocal(m) : Party_IsMemberAbsent(party, controller, row);
      return VoiceCell(party, controller, row, away, image, coords);
    }
    // The comma expression sets the icon and still yields an empty text.
    case COL_HOST: return Party_IsMemberPartyHost(party, controller, row) ? (Image(image, "ui_host"), "") : "";
    case COL_NAME:
      RecordSelected(item, localClient, row, m);
      return MemberName(localClient, item, Party_GetMemberDisplayName(party, controller, row));
    case COL_RANK_ICON:
      if (image) *image = Party_GetMemberRankIcon(party, controller, row);
      return "";
    case COL_RANK: return Party_GetMemberRankText(party, controller, row);
    case COL_STAT: return fallback ? "0" : Party_GetMemberStatText(party, controller, row, 0);
    default: return "";
  }
}

// The local player alone on row 0 of a list without members.
const char* LocalCell(int localClient, int column) {
  if (column == COL_NAME) return LocalName(localClient);
  if (column == COL_STAT) return "0";
  return "";
}

// The private party stands in for a lobby without present members. The row count, the cells and
// the colours all ask this, so that they agree on where a row comes from.
bool LobbyFallsBack() { return UI_LobbyMemberCount() == 0 && Party_IsInUse(Private()); }

int LobbySize() {
  const Dvar* d = Dvar_FindByName(UI_LOBBY_SIZE_DVAR);
  return d ? Dvar_GetInt(d) : PARTY_MAX_MEMBERS;
}

}  // namespace

void UI_BuildGamePlayerList(int localClient) {
  UIGamePlayerList& list = s_lists.game;
  // A text that does not start with a number gives 0 and so an empty list. The loop below also
  // stops at UI_GAME_PLAYER_ROWS, whatever the count says.
  const int clients = atoi(Info_ValueForKey(CL_GetConfigstring(localClient, 0), UI_INFO_CLIENT_COUNT));
  list.count = 0;
  memset(list.slots, UI_NO_PLAYER_SLOT, sizeof(list.slots));
  for (int slot = 0; slot < clients && slot < UI_GAME_PLAYER_ROWS; slot++) {
    char name[UI_SOURCE_NAME_SIZE], clan[CL_AGENT_CLAN_SIZE + 8];
    // Slots without a name are left out, so a row is not a slot: with names in slots 0, 2 and 3,
    // rows 0 to 2 hold 0, 2 and 3, and the rest keep UI_NO_PLAYER_SLOT. The clan tag is fetched
    // but not kept.
    if (!CL_GetPlayerNameAndClanTagDefault(localClient, slot, name, sizeof(name), clan, sizeof(clan)) || !name[0]) {
      continue;
    }
    list.slots[list.count] = static_cast<uint8_t>(slot);
    I_strncpy(list.names[list.count], name, UI_GAME_PLAYER_NAME_SIZE);
    // Colour codes are removed after the copy, so they count towards the length at which the name
    // is cut.
    I_StripColorCodes(list.names[list.count]);
    list.count++;
  }
}

const UIGamePlayerList* UI_GetGamePlayerList() { return &s_lists.game; }

bool UI_IsGamePlayerMuted(int row) {
  if (row < 0 || row >= s_lists.game.count) return false;
  const SessionData* session = Session_GetGameSession();
  const int slot = s_lists.game.slots[row];
  // Registration is asked first: a slot the session does not know counts as not muted.
  return Session_IsMemberRegistered(session, slot) && Session_IsMemberMuted(session, slot);
}

void UI_SetMuteListSelection(int row) { s_lists.game.muteSelection = row; }

void UI_ToggleSelectedGamePlayerMute() {
  const int row = s_lists.game.muteSelection;
  SessionData* session = Session_GetGameSession();
  // UI_SetMuteListSelection stores any row as it comes; the range is tested here, at the time of
  // use.
  if (row < 0 || row >= s_lists.game.count || !Session_IsValid(session)) return;
  const int slot = s_lists.game.slots[row];
  const uint64_t id = Session_GetMemberXuid(session, slot);
  // A slot without an id has nobody to mute, and a local player cannot be muted.
  if (id == 0 || Live_IsLocalXuid(id)) return;
  Voice_ToggleMute(session, slot);
}

int UI_LobbyMemberCount() { return Party_CountPresentMembers(Lobby()); }
int UI_PartyMemberCount() { return Party_CountPresentMembers(Private()); }

int UI_LobbyListRowCount() {
  const int n = UI_LobbyMemberCount();
  // The fallback counts only while no match start is set: with an empty lobby and a private party
  // of 3 this gives 3 rows, but 1 once there is a start time. The minimum of 1 keeps a row for the
  // local player.
  const int rows = Party_GetMatchStartTime(Lobby()) == 0 && LobbyFallsBack() ? UI_PartyMemberCount() : n;
  return rows > 1 ? rows : 1;
}

int UI_PartyListRowCount() {
  int rows = UI_PartyMemberCount();
  // Capped first, raised to 1 after: 20 members with a lobby size of 18 give 18 rows, and no
  // members give 1.
  if (rows > LobbySize()) rows = LobbySize();
  return rows > 1 ? rows : 1;
}

int UI_SearchingRowCount() {
  const SessionData* session = Party_GetLobbySession();
  return session ? static_cast<int>(session->publicSlots + session->privateSlots) : 0;
}

bool UI_IsSearchingRow(int row) {
  // Searching rows are those past the present members, up to the session's slots: with 18 slots
  // and 3 members, rows 3 to 17. Row 0 never is one, as it belongs to a member or to the local
  // player.
  int present = UI_LobbyMemberCount();
  if (present == 0) present = UI_PartyMemberCount();
  return row >= 1 && row < UI_SearchingRowCount() && row >= present && Party_GetMatchStartTime(Lobby()) == 0 &&
         !Dvar_GetBoolByHash(LIVE_DVAR_PRIVATE_MATCH);
}

int UI_TeamMemberCount(int team) { return Party_CountTeamMembers(Lobby(), team); }

bool UI_GetTeamFeederTeam(int localClient, float feeder, int* team) {
  const int mine = Party_GetLocalPlayerTeam(Lobby(), Controller(localClient));
  // Only teams 1 and 2 have an opposing side, which 3 - mine gives: 1 becomes 2 and 2 becomes 1.
  // When the result is false, the team is left unwritten.
  if (mine != 1 && mine != 2) return false;
  if (feeder == UI_FEEDER_MY_TEAM) {
    *team = mine;
  } else if (feeder == UI_FEEDER_ENEMY_TEAM) {
    *team = 3 - mine;
  } else {
    return false;
  }
  return true;
}

const char* UI_LobbyListCell(int localClient, const itemDef* item, int row, int column, const Material** image,
                             float* coords) {
  if (image) *image = nullptr;
  if (row < 0 || row >= UI_LobbyListRowCount()) return "";
  if (row < UI_LobbyMemberCount()) {
    const char* text = MemberCell(localClient, item, Lobby(), row, column, false, image, coords);
    const PartyLobbyMember* m = Party_GetMemberAtPosition(Lobby(), row);
    // MemberCell has no icon for this column, so it is added here, for members other than local
    // players who are also in the private party.
    if (column == COL_GROUP && m && !IsLocal(m) && InPrivateParty(m)) Image(image, "group_icon");
    return text;
  }
  if (LobbyFallsBack() && row < UI_PartyMemberCount()) {
    // The group column stays blank, since each of these rows is a private-party member anyway.
    return column == COL_GROUP ? "" : MemberCell(localClient, item, Private(), row, column, true, image, coords);
  }
  return row == 0 ? LocalCell(localClient, column) : "";
}

const char* UI_PartyListCell(int localClient, const itemDef* item, int row, int column, const Material** image,
                             float* coords) {
  if (image) *image = nullptr;
  if (row < 0 || row >= UI_PartyListRowCount() || column > COL_RANK) return "";
  // The row count is at least 1, so an empty party still gets here with row 0.
  if (row >= UI_PartyMemberCount()) return row == 0 ? LocalCell(localClient, column) : "";
  return MemberCell(localClient, item, Private(), row, column, false, image, coords);
}

// Team lists show no away state and so no animated icon; the texture coordinates are ignored. The
// row counts within the team, not within the lobby, hence the team versions of the party calls.
const char* UI_TeamListCell(int localClient, const itemDef* item, float feeder, int row, int column,
                            const Material** image, float*) {
  if (image) *image = nullptr;
  int team = 0;
  if (!UI_GetTeamFeederTeam(localClient, feeder, &team) || row < 0 || row >= UI_TeamMemberCount(team)) return "";
  const int controller = Controller(localClient);
  const PartyLobbyMember* m = Party_GetTeamMember(Lobby(), controller, team, row);
  if (!m) return "";
  switch (column) {
    case COL_VOICE:
      if (Party_IsTeamMemberMuted(Lobby(), controller, team, row)) {
        Image(image, "voice_off");
      } else if (Party_IsTeamMemberHeadsetConnected(Lobby(), controller, team, row) &&
                 Party_IsTeamMemberTalking(Lobby(), controller, team, row)) {
        Image(image, "voice_on");
      }
      return "";
    case COL_HOST: return Party_ShowTeamMemberPrivatePartyHostIcon(Lobby(), team, row) ? (Image(image, "ui_host"), "") : "";
    case COL_NAME: RecordSelected(item, localClient, row, m); return MemberName(localClient, item, Party_FormatMemberName(m));
    case COL_RANK_ICON: return RankIcon(m, image);
    case COL_RANK: return RankText(m);
    case COL_STAT: return Party_GetTeamMemberStatText(Lobby(), controller, team, row, 0);
    case COL_GROUP:
      if (!IsLocal(m) && InPrivateParty(m)) Image(image, "group_icon");
      return "";
    default: return "";
  }
}

const char* UI_SearchingRowCell(int, int row, int column, const Material** image, float* coords) {
  if (image) *image = nullptr;
  if (!UI_IsSearchingRow(row)) return "";
  if (column != 0) {
    UI_AnimatedIcon(row, "searching_for_player", coords, image);
    return "";
  }
  static const char kSpinner[4] = {'/', '-', '\\', '|'};
  // Each row turns at its own pace, 300 to 449 ms per character. Row 1 gives 83 + 300 = 383; at
  // time 1000 that is step 2, the backslash.
  const int period = (row * 20483) % 150 + 300;
  const int now = UI_GetUIContext()->realTime;
  snprintf(s_lists.text, sizeof(s_lists.text), "%s %c", Loc_TranslateOrCopy("MP_SEARCHING_FOR_PLAYER"),
           kSpinner[(now / period) % 4]);
  return s_lists.text;
}

void UI_AnimatedIcon(int row, const char* materialName, float* coords, const Material** image) {
  Image(image, materialName);
  if (!coords) return;
  // Missing settings fall back to 30 frames of 30 ms each on a sheet of 8 by 4 cells.
  const int frames = Dvar_FindByHash(UI_DVAR_ICON_FRAMES) ? Dvar_GetIntByHash(UI_DVAR_ICON_FRAMES) : 30;
  const int frameMs = Dvar_FindByHash(UI_DVAR_ICON_FRAME_MS) ? Dvar_GetIntByHash(UI_DVAR_ICON_FRAME_MS) : 30;
  const int columns = Dvar_FindByHash(UI_DVAR_ICON_COLUMNS) ? Dvar_GetIntByHash(UI_DVAR_ICON_COLUMNS) : 8;
  const int rows = Dvar_FindByHash(UI_DVAR_ICON_ROWS) ? Dvar_GetIntByHash(UI_DVAR_ICON_ROWS) : 4;
  // A setting of 0 would divide by zero: the first cell then stands still.
  if (frames <= 0 || frameMs <= 0 || columns <= 0 || rows <= 0 || row < 0) {
    coords[0] = coords[1] = 0.0f;
    coords[2] = columns > 0 ? 1.0f / static_cast<float>(columns) : 1.0f;
    coords[3] = rows > 0 ? 1.0f / static_cast<float>(rows) : 1.0f;
    return;
  }
  // The cast keeps a clock that has passed the signed range from turning negative, which would
  // give a negative frame.
  const int64_t now = static_cast<uint32_t>(UI_GetUIContext()->realTime);
  const int64_t phase = (static_cast<int64_t>(row) * 4139) % 5807;
  // Row 1 at time 0 with the default settings: phase 4139 plus 7523 / 30 = 250 makes 4389, and
  // modulo 30 that is frame 9. On 8 columns it is column 1 of row 1, with the corners (0.125,
  // 0.25) and (0.25, 0.5). The row's offsets keep neighbouring icons from moving in step.
  const int64_t frame = (phase + (static_cast<int64_t>(row) * 7523 + now % (frames * frameMs)) / frameMs) % frames;
  const float w = 1.0f / static_cast<float>(columns), h = 1.0f / static_cast<float>(rows);
  coords[0] = static_cast<float>(frame % columns) * w;
  // The modulo sends frames beyond the sheet's cells back to its top row.
  coords[1] = static_cast<float>((frame / columns) % rows) * h;
  coords[2] = coords[0] + w;
  coords[3] = coords[1] + h;
}

void UI_MemberListColor(int localClient, float feeder, int row, int column, float* color) {
  // A hash still 0 at the end means no special colour, and the caller's colour stays as it came
  // in.
  uint32_t hash = 0;
  if (feeder == UI_FEEDER_LOBBY_MEMBERS) {
    const int n = UI_LobbyMemberCount();
    const PartyLobbyMember* m = row < n ? Party_GetMemberAtPosition(Lobby(), row) : nullptr;
    const bool fallback = !m && LobbyFallsBack() && row < UI_PartyMemberCount();
    if (fallback) m = Party_GetMemberAtPosition(Private(), row);
    // Row 0 of a list without any member is the local player's, matching LocalCell.
    const bool local = m ? IsLocal(m) : row == 0 && n == 0;
    const bool away = m && (fallback ? !local : IsAway(m));
    if (column == COL_NAME) {
      // The order decides: a local player keeps the local colour in any state, then come rows
      // without a member, then the private party, and plain absence last. Fallback rows of other
      // players take the party's away colour.
      if (local) hash = UI_DVAR_COLOR_LOCAL;
      else if (!m) hash = UI_DVAR_COLOR_PAST_MEMBERS;
      else if (fallback || (InPrivateParty(m) && away)) hash = UI_DVAR_COLOR_PARTY_AWAY;
      else if (InPrivateParty(m)) hash = UI_DVAR_COLOR_PARTY_IN_LOBBY;
      else if (away) hash = UI_DVAR_COLOR_AWAY;
    } else if (column == COL_HOST || (column >= COL_RANK_ICON && column <= COL_EMPTY)) {
      // These columns change only for an away member; voice and group are never tinted here.
      if (away) hash = UI_DVAR_COLOR_AWAY;
    }
  } else if (feeder == UI_FEEDER_PARTY_MEMBERS) {
    const PartyLobbyMember* m = row < UI_PartyMemberCount() ? Party_GetMemberAtPosition(Private(), row) : nullptr;
    const bool local = m ? IsLocal(m) : row == 0;
    const bool away = m && IsAway(m);
    if (column == COL_NAME) hash = local ? UI_DVAR_COLOR_LOCAL : away ? UI_DVAR_COLOR_PARTY_AWAY : m ? UI_DVAR_COLOR_PARTY_IN_LOBBY : 0;
    else if (m && !local && away) hash = UI_DVAR_COLOR_AWAY;
  } else {
    int team = 0;
    if (!UI_GetTeamFeederTeam(localClient, feeder, &team)) return;
    const PartyLobbyMember* m = Party_GetTeamMember(Lobby(), Controller(localClient), team, row);
    // The column is not looked at for a team list, so the colour applies to the whole row.
    if (m && IsLocal(m)) hash = UI_DVAR_COLOR_LOCAL;
    else if (m && InPrivateParty(m)) hash = UI_DVAR_COLOR_PARTY_IN_LOBBY;
  }
  if (hash) Dvar_GetColorByHash(hash, color);
}

void UI_RequestLobbyStart(int controller) {
  CmdBuf_InsertText(CL_GetLocalClientForController(controller), "xstartlobby\nupdategamerprofile");
  // Only the requesting controller's client starts the lobby; a second local player, if there is
  // one, gets just the profile update.
  const int second = UI_GetSecondLocalController();
  if (second >= 0) CmdBuf_InsertText(CL_GetLocalClientForController(second), "updategamerprofile");
}
