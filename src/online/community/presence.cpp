/*
 * Keeps one activity record per controller but sends only controller 0's. The setters store
 * activity, map and game type; each Presence_Frame then refreshes the session fields, compares the
 * record with the last one sent and, once the push interval has passed, hands a text to the
 * platform and the bytes to the status service. The same call collects a finished friends query
 * into a table, or starts a new one while a friends menu is open, and the friend lookups read that
 * table. Both jobs are asynchronous tasks held in one shared global, at most one of each kind.
 */
#include "online/community/presence.h"

#include <cstdio>
#include <cstring>

#include "client/cl_controller.h"
#include "client/cl_gamer_profile.h"
#include "core/config/dvar.h"
#include "core/config/loc_message.h"
#include "core/config/localize.h"
#include "core/platform/sys_time.h"
#include "online/party/party.h"
#include "online/platform/live_friends.h"
#include "online/platform/live_service.h"
#include "online/platform/live_session.h"
#include "online/platform/qz_steam.h"
#include "online/platform/qz_steam_lobby.h"
#include "online/platform/zq_lobby_service.h"
#include "online/services/qv_account_services.h"
#include "online/services/qv_remote_task.h"
#include "platform/platform_client.h"
#include "ui/lui/lui.h"
#include "ui/menus/ui_main.h"

namespace {

constexpr int PRESENCE_CONTROLLERS = 4;
constexpr int PRESENCE_UI_EVENT = 3;  // the UI's "social_presence" event
constexpr uint32_t PRESENCE_SESSION_PRIVATE = 0x100;  // a session flag: invitation only

// The record's game type byte is an index into this list, so the order is part of the data that
// friends exchange. After entry 0 come twelve plain types, then the same twelve as PRESENCE_HC_
// and again as PRESENCE_OS_, so a variant is its plain index plus 12 or 24: PRESENCE_TDM is 11,
// PRESENCE_HC_TDM 23 and PRESENCE_OS_TDM 35.
const char* const GAME_TYPE_KEYS[PRESENCE_GAME_TYPE_COUNT] = {
    "PRESENCE_VLOBBY",    "PRESENCE_UPLINK",    "PRESENCE_CONF_TDM",  "PRESENCE_DD",        "PRESENCE_FFA",
    "PRESENCE_DOM",       "PRESENCE_GUN",       "PRESENCE_HP",        "PRESENCE_KOTH",      "PRESENCE_SAB",
    "PRESENCE_SD",        "PRESENCE_TDM",       "PRESENCE_CTF",       "PRESENCE_HC_UPLINK", "PRESENCE_HC_CONF_TDM",
    "PRESENCE_HC_DD",     "PRESENCE_HC_FFA",    "PRESENCE_HC_DOM",    "PRESENCE_HC_GUN",    "PRESENCE_HC_HP",
    "PRESENCE_HC_KOTH",   "PRESENCE_HC_SAB",    "PRESENCE_HC_SD",     "PRESENCE_HC_TDM",    "PRESENCE_HC_CTF",
    "PRESENCE_OS_UPLINK", "PRESENCE_OS_CONF_TDM", "PRESENCE_OS_DD",   "PRESENCE_OS_FFA",    "PRESENCE_OS_DOM",
    "PRESENCE_OS_GUN",    "PRESENCE_OS_HP",     "PRESENCE_OS_KOTH",   "PRESENCE_OS_SAB",    "PRESENCE_OS_SD",
    "PRESENCE_OS_TDM",    "PRESENCE_OS_CTF",
};

// A list shorter than its count would still compile and end in null pointers, so the names and the
// count must change together.
const char* const MP_MAP_KEYS[PRESENCE_MP_MAP_COUNT] = {
    "PRESENCE_UNKNOWN_MAP", "PRESENCE_MP_VLOBBY_ROOM", "PRESENCE_MP_BACKLOT",   "PRESENCE_MP_BLOC",
    "PRESENCE_MP_BOG",      "PRESENCE_MP_CARGOSHIP",   "PRESENCE_MP_CITYSTREETS", "PRESENCE_MP_CONVOY",
    "PRESENCE_MP_COUNTDOWN", "PRESENCE_MP_CRASH",      "PRESENCE_MP_CROSSFIRE", "PRESENCE_MP_FARM",
    "PRESENCE_MP_OVERGROWN", "PRESENCE_MP_PIPELINE",   "PRESENCE_MP_SHIPMENT",  "PRESENCE_MP_SHOWDOWN",
    "PRESENCE_MP_STRIKE",   "PRESENCE_MP_VACANT",
};

// The same map byte is read against this list for PRESENCE_PLAYING_SP, so a map number means
// nothing without its activity: 3 is PRESENCE_SP_CLIFFHANGER here and PRESENCE_MP_BLOC in the list
// above.
const char* const SP_LEVEL_KEYS[PRESENCE_SP_LEVEL_COUNT] = {
    "PRESENCE_UNKNOWN_MAP", "PRESENCE_SP_TRAINER",   "PRESENCE_SP_ROADKILL",  "PRESENCE_SP_CLIFFHANGER",
    "PRESENCE_SP_AIRPORT",  "PRESENCE_SP_FAVELA",    "PRESENCE_SP_INVASION",  "PRESENCE_SP_FAVELA_ESCAPE",
    "PRESENCE_SP_ARCADIA",  "PRESENCE_SP_OILRIG",    "PRESENCE_SP_GULAG",     "PRESENCE_SP_DCBURNING",
    "PRESENCE_SP_CONTINGENCY", "PRESENCE_SP_DCEMP",  "PRESENCE_SP_DC_WHITEHOUSE", "PRESENCE_SP_ESTATE",
    "PRESENCE_SP_BONEYARD", "PRESENCE_SP_AF_CAVES",  "PRESENCE_SP_AF_CHASE",  "PRESENCE_SP_ENDING",
    "PRESENCE_SP_MUSEUM",   "PRESENCE_SP_EPILOGUE",  "PRESENCE_SP_CREDITS",
};

const char* const SO_MISSION_KEYS[PRESENCE_SO_MISSION_COUNT] = {
    "PRESENCE_UNKNOWN_MAP",     "PRESENCE_SO_ALPHA_1", "PRESENCE_SO_ALPHA_2", "PRESENCE_SO_ALPHA_3",
    "PRESENCE_SO_ALPHA_4",      "PRESENCE_SO_ALPHA_5", "PRESENCE_SO_BRAVO_1", "PRESENCE_SO_BRAVO_2",
    "PRESENCE_SO_BRAVO_3",      "PRESENCE_SO_BRAVO_4", "PRESENCE_SO_BRAVO_5", "PRESENCE_SO_CHARLIE_1",
    "PRESENCE_SO_CHARLIE_2",    "PRESENCE_SO_CHARLIE_3", "PRESENCE_SO_CHARLIE_4", "PRESENCE_SO_DELTA_1",
    "PRESENCE_SO_DELTA_2",
};

struct PresenceGlobals {
  PresenceState states[PRESENCE_CONTROLLERS];
  // Copy of the record in the last push that started; an equal record is not sent again.
  PresenceState lastPushed;
  // Not always the time of a real push: ApplyPushDelay moves it to shift the next one.
  int32_t lastPush;
  int32_t lastQuery;
  bool firstQuerySent;
  qvReference<qvRemoteTask> pushTask;
  qvReference<qvRemoteTask> queryTask;
  // Ids, count and result blobs belong to the running query and must stay untouched until it ends,
  // because answer i is matched to id i.
  uint64_t queryIds[PRESENCE_TABLE_MAX];
  uint32_t queryCount;
  qvStatusBlob queryResults[PRESENCE_TABLE_MAX];
  FriendPresenceTable table;
  uint32_t (*clock)();
};
PresenceGlobals s_presence;

// Signed, so that time differences can be negative, as when lastPush has been moved ahead of the
// present.
int32_t Now() { return static_cast<int32_t>(s_presence.clock ? s_presence.clock() : Sys_GetTimeMs()); }

PresenceState* State(int controller) {
  return controller >= 0 && controller < PRESENCE_CONTROLLERS ? &s_presence.states[controller] : nullptr;
}

// An index out of range takes entry 0, so a map or game type received from a friend cannot read
// past the table: map 40 among 18 maps gives PRESENCE_UNKNOWN_MAP.
const char* Entry(const char* const* table, int count, int index) { return table[index >= 0 && index < count ? index : 0]; }

// The key and its parameter keys of an activity; null key: no text.
const char* ActivityKey(int activity, int map, int gameType, const char** p1, const char** p2) {
  *p1 = *p2 = nullptr;
  switch (activity) {
    case PRESENCE_NOT_IN_GAME:
    case PRESENCE_NOT_IN_GAME_2: return "PRESENCE_NOTINGAME";
    case PRESENCE_PLAYING_MP:
      *p1 = Entry(GAME_TYPE_KEYS, PRESENCE_GAME_TYPE_COUNT, gameType);
      *p2 = Entry(MP_MAP_KEYS, PRESENCE_MP_MAP_COUNT, map);
      return "PRESENCE_PLAYINGMP";
    case PRESENCE_PLAYING_SP:
      *p1 = Entry(SP_LEVEL_KEYS, PRESENCE_SP_LEVEL_COUNT, map);
      return "PRESENCE_PLAYINGSP";
    case PRESENCE_LOBBY: return "PRESENCE_LOBBY";
    case PRESENCE_PARTY: return "PRESENCE_PARTY";
    case PRESENCE_WATCHING_CREDITS: return "PRESENCE_WATCHINGCREDITS";
    case PRESENCE_PLAYING_SO:
      *p1 = Entry(SO_MISSION_KEYS, PRESENCE_SO_MISSION_COUNT, map);
      return "PRESENCE_PLAYINGSO";
    case PRESENCE_SO_LOBBY: return "PRESENCE_SO_LOBBY";
    // Survival shares the multiplayer map list, not the mission list.
    case PRESENCE_PLAYING_SO_SURVIVAL:
      *p1 = Entry(MP_MAP_KEYS, PRESENCE_MP_MAP_COUNT, map);
      return "PRESENCE_PLAYINGSO_SURVIVAL";
    case PRESENCE_PLAYING_THEATRE: return "PRESENCE_PLAYINGTHEATRE";
    default: return nullptr;
  }
}

// The translation of key (with the dialog suffix) into out.
void Translate(const char* key, bool dialog, char* out, int size) {
  char full[96];
  snprintf(full, sizeof(full), "%s%s", key, dialog ? "_SYSTEM_DIALOG" : "");
  // The translation goes through "%s" because a percent sign in it would otherwise be taken as a
  // format.
  snprintf(out, static_cast<size_t>(size), "%s", Loc_TranslateOrCopy(full));
}

// The next push comes `delay` after the change, never sooner.
void ApplyPushDelay() {
  const int32_t delay = Dvar_GetIntByHash(PRESENCE_DVAR_PUSH_DELAY);
  const int32_t interval = Dvar_GetIntByHash(PRESENCE_DVAR_PUSH_INTERVAL);
  const int32_t now = Now();
  // Push waits until more than the interval has passed since lastPush, so moving lastPush moves
  // the next push. With interval 30000, delay 5000 and now 100000, a lastPush of 60000 becomes
  // 75000 and the push opens after 105000. A lastPush of 90000 stays, since its push is not due
  // until after 120000 anyway. Repeated calls keep postponing the push.
  if (now + delay - (s_presence.lastPush + interval) > 0) s_presence.lastPush = now + delay - interval;
}

// The reference must not be empty; callers test it first.
bool IsPending(const qvReference<qvRemoteTask>& task) { return task->getStatus() == QV_TASK_PENDING; }

void FillSession(PresenceState* state) {
  const SessionData* session = Live_GetCurrentSession();
  // Assigned, not or-ed, so that bits of the previous frame drop out. Without a session the result
  // is 8 | 4 = 12; a full private one gives 8 | 1 | 2 = 11.
  state->flags = PRESENCE_FLAG_THIS_PROGRAM;
  if (!session) {
    state->lobbyId = 0;
    state->flags |= PRESENCE_FLAG_NO_SESSION;
    return;
  }
  state->lobbyId = QZSteam_GetLobbyId();
  if (Session_IsFull(session)) state->flags |= PRESENCE_FLAG_FULL;
  // An active party's own session counts as private even without the session flag; an open private
  // party then lifts the mark in either case.
  const bool privateSession = (session->flags & PRESENCE_SESSION_PRIVATE) != 0 ||
                              (session == Session_GetPartySession() && Party_IsActive());
  if (privateSession && !GamerProfile_IsPrivatePartyOpen(0)) state->flags |= PRESENCE_FLAG_PRIVATE;
}

void SetPlatformStatus(const char* text) {
  // The 2 counts name and value pairs, not the four strings.
  const char* pairs[] = {"key", "status", "value", text};
  QZSteam_SendFields(PLATFORM_LINK_CLIENT, "rich_presence", pairs, 2);
}

void Push() {
  if (s_presence.pushTask) {
    if (IsPending(s_presence.pushTask)) return;
    // Raised once the task is no longer pending, whether or not it succeeded.
    LUI_SetPendingEvent(0, PRESENCE_UI_EVENT);
    s_presence.pushTask.reset();
  }
  if (!Live_IsOnlineServiceConnected(0)) return;
  PresenceState* state = &s_presence.states[0];
  // Must come before the comparison, so that a change of lobby or of the flags alone also causes a
  // push.
  FillSession(state);
  // Comparing raw bytes works because the struct is packed and has no padding.
  if (memcmp(state, &s_presence.lastPushed, sizeof(*state)) == 0) return;
  if (Now() - s_presence.lastPush <= Dvar_GetIntByHash(PRESENCE_DVAR_PUSH_INTERVAL)) return;
  char text[PRESENCE_TEXT_SIZE];
  Presence_BuildText(state->activity, state->map, state->gameType, text, sizeof(text), false);
  SetPlatformStatus(text);
  qvService68* service = zqLobbyService_GetService68(0);
  if (!service) return;
  uint8_t bytes[PRESENCE_RECORD_SIZE];
  Presence_WriteRecord(*state, bytes);
  s_presence.pushTask = service->task1(qvStatusBlob(bytes, sizeof(bytes)));
  if (!s_presence.pushTask) return;
  // Time and copy are stored only once a task exists, so a push that could not start is tried
  // again on a later frame.
  s_presence.lastPush = Now();
  s_presence.lastPushed = *state;
}

void TakeQueryResults() {
  qvRemoteTask* task = s_presence.queryTask.get();
  // A failed query leaves the table of the previous one in place.
  if (task->getStatus() != QV_TASK_DONE || task->getErrorCode() != 0) return;
  FriendPresenceTable& table = s_presence.table;
  uint32_t results = task->getNumResults();
  // Ids past queryCount are not part of this query, so further results would have no owner.
  if (results > s_presence.queryCount) results = s_presence.queryCount;
  for (uint32_t i = 0; i < results; i++) {
    const qvStatusBlob& blob = s_presence.queryResults[i];
    table.ids[i] = s_presence.queryIds[i];
    table.records[i] = {};
    // A record of another size is not ours: it stays invalid.
    table.records[i].valid = blob.flag && Presence_ReadRecord(blob.bytes, blob.length, &table.records[i].state);
  }
  table.count = results;
  table.total = task->getTotalNumResults();
}

bool FriendsMenuOpen() {
  return UI_IsMenuOpen(0, "FriendsMenu") || UI_IsMenuOpen(0, "popup_vault_friends_load") ||
         UI_IsMenuOpen(0, "popup_vault_friends_browse");
}

void QueryFriends() {
  if (s_presence.queryTask) {
    if (IsPending(s_presence.queryTask)) return;
    TakeQueryResults();
    s_presence.queryTask.reset();
  }
  int32_t interval = Dvar_GetIntByHash(PRESENCE_DVAR_QUERY_INTERVAL);
  const int32_t first = Dvar_GetIntByHash(PRESENCE_DVAR_FIRST_QUERY);
  // Until one query has started, the shorter of the two waits applies: with 60000 and 5000 the
  // first needs only 5000 since lastQuery.
  if (!s_presence.firstQuerySent && first < interval) interval = first;
  if (!Live_IsOnlineServiceConnected(0) || !CL_AnyLocalClientActive() || !FriendsMenuOpen()) return;
  if (Now() - s_presence.lastQuery < interval) return;
  qvService68* service = zqLobbyService_GetService68(0);
  if (!service) return;
  const FriendsList* friends = Friends_GetList(0);
  uint32_t count = 0;
  for (uint32_t i = 0; friends && i < friends->count && i < FRIENDS_MAX && count < PRESENCE_TABLE_MAX; i++) {
    s_presence.queryIds[count++] = friends->ids[i];
  }
  // No friends means no request, and lastQuery stays, so the list is looked at again on the next
  // frame.
  if (count == 0) return;
  s_presence.queryCount = count;
  // Fresh blobs keep answers of the previous query from passing for answers of this one.
  for (uint32_t i = 0; i < count; i++) s_presence.queryResults[i] = qvStatusBlob();
  s_presence.queryTask = service->task2(s_presence.queryIds, count, s_presence.queryResults);
  if (!s_presence.queryTask) return;
  s_presence.lastQuery = Now();
  s_presence.firstQuerySent = true;
}

void ReleaseTasks() {
  s_presence.pushTask.reset();
  s_presence.queryTask.reset();
}

}  // namespace

void Presence_WriteRecord(const PresenceState& state, uint8_t out[PRESENCE_RECORD_SIZE]) {
  // Copies the bytes in the machine's own order; the packed layout and the size assertion in the
  // header make the struct the wire format.
  memcpy(out, &state, PRESENCE_RECORD_SIZE);
}

bool Presence_ReadRecord(const uint8_t* bytes, size_t length, PresenceState* out) {
  if (!bytes || !out || length != PRESENCE_RECORD_SIZE) return false;
  memcpy(out, bytes, PRESENCE_RECORD_SIZE);
  return true;
}

void Presence_SetActivity(int controller, int activity, uint32_t map) {
  PresenceState* state = State(controller);
  if (!state) return;
  // Activity and map keep only their low eight bits. Nothing is sent here: the next Presence_Frame
  // notices the difference, and without ApplyPushDelay only the interval holds it back.
  state->activity = static_cast<uint8_t>(activity);
  state->map = static_cast<uint8_t>(map);
}

void Presence_SetGameType(int controller, uint32_t gameType) {
  PresenceState* state = State(controller);
  if (state) state->gameType = static_cast<uint8_t>(gameType);
}

void Presence_SetInLobby(int controller) {
  Presence_SetActivity(controller, PRESENCE_LOBBY, 0);
  ApplyPushDelay();
}

void Presence_SetInParty(int controller) {
  Presence_SetActivity(controller, PRESENCE_PARTY, 0);
  ApplyPushDelay();
}

void Presence_SetNotInGame(int controller) {
  Presence_SetActivity(controller, PRESENCE_NOT_IN_GAME, 0);
  ApplyPushDelay();
}

void Presence_BuildText(int activity, int map, int gameType, char* out, int size, bool dialog) {
  if (!out || size <= 0) return;
  // Emptied first, so that an unknown activity yields an empty text and not the buffer's old
  // content.
  out[0] = '\0';
  const char* p1;
  const char* p2;
  const char* key = ActivityKey(activity, map, gameType, &p1, &p2);
  if (!key) return;
  char text[PRESENCE_FRIEND_TEXT_SIZE];
  char param1[PRESENCE_TEXT_SIZE] = "";
  char param2[PRESENCE_TEXT_SIZE] = "";
  Translate(key, dialog, text, sizeof(text));
  if (p1) Translate(p1, dialog, param1, sizeof(param1));
  if (p2) Translate(p2, dialog, param2, sizeof(param2));
  // The parameter count follows the keys: 2 for a multiplayer match (game type, map), 1 for a
  // level or mission, 0 for a lobby.
  LocParams params = {p2 ? 2 : p1 ? 1 : 0, {param1, param2}};
  Loc_SubstituteParams(text, &params, out, size);
}

const PresenceState* Presence_FindFriend(int controller, uint64_t playerId) {
  // Only controller 0's friends are queried, so other controllers have no answers.
  if (controller != 0 || !Dvar_GetBoolByHash(PRESENCE_DVAR_ENABLED)) return nullptr;
  const FriendPresenceTable& table = s_presence.table;
  for (uint32_t i = 0; i < table.count; i++) {
    // The pointer leads into the shared table, which the next finished query overwrites, so use it
    // at once and do not keep it.
    if (table.ids[i] == playerId && table.records[i].valid) return &table.records[i].state;
  }
  return nullptr;
}

void Presence_GetFriendText(int controller, uint64_t playerId, char* out, int size) {
  if (!out || size <= 0) return;
  const PresenceState* state = Presence_FindFriend(controller, playerId);
  if (!state) {
    snprintf(out, static_cast<size_t>(size), "%s", Loc_TranslateOrCopy("XBOXLIVE_OFFLINE"));
    return;
  }
  Presence_BuildText(state->activity, state->map, state->gameType, out, size, false);
}

// Leaves lastPush, lastQuery and the test clock alone, so the waiting times carry on across a new
// start.
void Presence_Init() {
  ReleaseTasks();
  for (PresenceState& state : s_presence.states) state = {};
  s_presence.lastPushed = {};
  s_presence.lastPushed.zero = 255;  // the first push always differs
  s_presence.table.count = 0;
  s_presence.firstQuerySent = false;
}

void Presence_Shutdown() { ReleaseTasks(); }

void Presence_Frame() {
  if (!Dvar_GetBoolByHash(PRESENCE_DVAR_ENABLED)) {
    // Dropping the tasks here means that a query begun before presence was switched off never
    // reaches the table.
    ReleaseTasks();
    return;
  }
  Push();
  QueryFriends();
}

const PresenceState* Presence_GetStateForTest(int controller) { return State(controller); }
int32_t Presence_GetLastPushForTest() { return s_presence.lastPush; }
bool Presence_IsPushPendingForTest() { return s_presence.pushTask && IsPending(s_presence.pushTask); }
FriendPresenceTable* Presence_GetTableForTest() { return &s_presence.table; }
void Presence_SetClockForTest(uint32_t (*clock)()) { s_presence.clock = clock; }
