/*
 * Answers the UI's reads of game values by watch id: numbers through LUI_GetIntWatch, icons and
 * text through calls of their own. A number comes from its row's cache when valid; otherwise
 * ComputeWatch fetches it and the result is kept until LUI_AgeIntWatchCaches has counted the row
 * down. Rows and entries live in s_luiWatch, which LUI_InitIntWatchCaches must lay out first:
 * until then no row has a cache and each read computes. The last two functions read script
 * arguments into the upper half of an element's spacing field.
 */
#include "ui/lui/lui_watch.h"

#include <cstring>

extern "C" {
#include <lua.h>
}

#include "bgame/bg_state.h"
#include "cgame/cg_client_info.h"
#include "cgame/cg_client_queries.h"
#include "cgame/cg_player_answers.h"
#include "cgame/cg_scores.h"
#include "cgame/entities/cg_event_services.h"
#include "cgame/hud/cg_hud_state.h"
#include "cgame/predict/cg_predict.h"
#include "client/cl_controller.h"
#include "core/text/q_string.h"
#include "online/community/friends.h"
#include "online/party/party_voice.h"
#include "online/platform/live_session.h"
#include "playerdata/live_storage_download.h"
#include "ui/lui/lui_element.h"
#include "ui/lui/lui_game.h"
#include "ui/lui/lui_library.h"
#include "ui/lui/lui_vm.h"
#include "ui/menus/ui_voice.h"

namespace {

// Must equal the sum of clients times entriesPerClient over kWatchRows; the static_assert below
// stops the build when a row changes without it.
constexpr int LUI_WATCH_CACHE_ENTRIES = 156;  // the entries of every row, in row order
constexpr int LUI_TALKER_SLOTS = 4;
// The client number that marks a talker slot as empty; ComputeWatch then reports no value.
constexpr int LUI_NO_LISTED_CLIENT = 255;
// Both ranges are inclusive and are tested against the state of hand 0 alone: 5 still counts as
// switching, 6 does not.
constexpr uint32_t LUI_WEAPON_STATE_SWITCH_FIRST = 1;
constexpr uint32_t LUI_WEAPON_STATE_SWITCH_LAST = 5;
constexpr uint32_t LUI_WEAPON_STATE_RELOAD_FIRST = 9;
constexpr uint32_t LUI_WEAPON_STATE_RELOAD_LAST = 13;

// The value means something only while valid is nonzero; ageing clears the flag and leaves the old
// number behind.
struct LUIWatchCacheEntry {
  uint8_t valid;
  int32_t value;
};

// A row with zero clients or entries has no cache, so its number, if it has one, is computed at
// each read. The countdown belongs to the whole row: storing one entry restarts it for its
// neighbours too, and they all expire together.
struct LUIWatchRow {
  const char* name;
  int32_t id;
  uint16_t period;  // frames a computed value is kept
  uint8_t clients;
  uint8_t entriesPerClient;
  LUIWatchCacheEntry* cache;
  // Ageing calls left before the entries are dropped; zero means the row holds nothing valid.
  uint16_t countdown;
};

// A row's position must equal its id, because LUI_GetIntWatch uses the id as an index into the
// copy of this table. The cache pointers stay null here and are filled in the copy at start-up.
constexpr LUIWatchRow kWatchRows[LUI_WATCH_COUNT] = {
    {"Unknown", 0, 0, 0, 0, nullptr, 0},
    {"ClipAmmoLeft", 1, 1, 1, 1, nullptr, 0},
    {"ClipAmmoRight", 2, 1, 1, 1, nullptr, 0},
    {"ClipAmmoMax", 3, 1, 1, 1, nullptr, 0},
    {"StockAmmo", 4, 1, 1, 1, nullptr, 0},
    {"AltModeAmmo", 5, 1, 1, 1, nullptr, 0},
    {"LethalCount", 6, 1, 1, 1, nullptr, 0},
    {"TacticalCount", 7, 1, 1, 1, nullptr, 0},
    {"PlayerWeaponClass", 8, 1, 1, 1, nullptr, 0},
    {"ShotCountRight", 9, 1, 1, 1, nullptr, 0},
    {"ShotCountLeft", 10, 1, 1, 1, nullptr, 0},
    {"Jammed", 11, 1, 1, 1, nullptr, 0},
    {"RadarEnabled", 12, 1, 1, 1, nullptr, 0},
    {"Stunned", 13, 1, 1, 1, nullptr, 0},
    {"PlayerStance", 14, 9, 1, 1, nullptr, 0},
    {"PlayerMelee", 15, 1, 1, 1, nullptr, 0},
    {"PlayerActionSlotAmmo", 16, 1, 1, 4, nullptr, 0},
    {"PlayerActionSlotMaterial", 17, 0, 0, 0, nullptr, 0},
    {"PlayerActionSlotActive", 18, 1, 1, 4, nullptr, 0},
    {"FragMaterial", 19, 0, 0, 0, nullptr, 0},
    {"FlashMaterial", 20, 0, 0, 0, nullptr, 0},
    {"IsGamepadEnabled", 21, 31, 1, 1, nullptr, 0},
    {"IsReticleZoom", 22, 1, 1, 1, nullptr, 0},
    {"PlayerADS", 23, 1, 1, 1, nullptr, 0},
    {"PlayerReloading", 24, 1, 1, 1, nullptr, 0},
    {"PlayerSwitchingWeapon", 25, 1, 1, 1, nullptr, 0},
    {"PlayerMovementFlags", 26, 1, 1, 1, nullptr, 0},
    {"PlayerOnTurret", 27, 1, 1, 1, nullptr, 0},
    {"PlayerDrivingVehicle", 28, 1, 1, 1, nullptr, 0},
    {"CountOnlineFriends", 29, 1, 1, 1, nullptr, 0},
    {"TeamScoreFriendly", 30, 1, 1, 1, nullptr, 0},
    {"TeamScoreEnemy", 31, 1, 1, 1, nullptr, 0},
    {"PlayerHealth", 32, 1, 1, 1, nullptr, 0},
    {"PlayerMaxHealth", 33, 1, 1, 1, nullptr, 0},
    {"PlayerArmor", 34, 1, 1, 1, nullptr, 0},
    {"Talking", 35, 9, 1, 1, nullptr, 0},
    {"Talker", 36, 9, 1, 4, nullptr, 0},
    {"DownloadProgress", 37, 1, 1, 1, nullptr, 0},
    {"PrivatePartyStatus", 38, 0, 0, 0, nullptr, 0},
    {"ClientVoiceStatus", 39, 0, 0, 0, nullptr, 0},
    {"PlayerPerkChanged", 40, 1, 1, 102, nullptr, 0},
    {"JavelinActive", 41, 1, 1, 1, nullptr, 0},
    {"AttackButton", 42, 1, 1, 1, nullptr, 0},
    {"PerkSlotChanged", 43, 1, 1, 9, nullptr, 0},
};

// Runs at compile time. The row of 102 entries makes up most of the total of 156.
constexpr int CountWatchEntries() {
  int total = 0;
  for (const LUIWatchRow& row : kWatchRows) total += row.clients * row.entriesPerClient;
  return total;
}
static_assert(CountWatchEntries() == LUI_WATCH_CACHE_ENTRIES, "every cached row has its run of entries");

// The rows as the start-up laid them out over the shared entries.
struct LUIWatchGlobals {
  LUIWatchRow rows[LUI_WATCH_COUNT];
  LUIWatchCacheEntry entries[LUI_WATCH_CACHE_ENTRIES];
  uint32_t computeCount;
};
// Static storage starts zeroed, so before the layout each cache pointer is null and reads go
// straight to ComputeWatch.
LUIWatchGlobals s_luiWatch;

// The score of a client's row, false when the scoreboard has none.
bool ClientScore(int localClient, int clientNum, int32_t* score) {
  // On a missing row the caller's score is left as it was, which is how TeamScore falls back to
  // its initial 0.
  const ScoreRow* row = CG_GetScoreRowForClient(localClient, clientNum);
  if (!row) return false;
  *score = static_cast<int32_t>(row->score);
  return true;
}

// The best-placed row other than the client's own: the first, or the second when the first is it.
bool BestOtherScore(int localClient, int clientNum, int32_t* score) {
  // Row indices start at 1. If client 5 leads, client 5 gets row 2 and everyone else gets row 1;
  // one comparison is enough because only the leader can be its own best row.
  const ScoreRow* first = CG_GetScoreRowByIndex(localClient, 1);
  const ScoreRow* row = first && first->clientNum == clientNum ? CG_GetScoreRowByIndex(localClient, 2) : first;
  if (!row) return false;
  *score = static_cast<int32_t>(row->score);
  return true;
}

// Teams 1 and 2 read team scores. With any other team number the friendly score is the client's
// own row and the enemy score is the best other row. Without a predicted player state, or without
// a matching row, the answer is 0.
int32_t TeamScore(int localClient, bool friendly) {
  if (!CG_PredictedPlayerState(localClient)) return 0;
  int team = LUI_GetLocalPlayerTeam(localClient);
  int clientNum = CG_LocalClientNumber(localClient);
  if (team == CG_TEAM_SPECTATOR) {
    // A spectator sees the scores of the player the view follows.
    clientNum = CG_GetFollowedClient(localClient);
    // With no info for the followed client the team becomes 0, so the scores come from scoreboard
    // rows, still looked up with the followed client's number.
    const CgClientInfo* followed = CG_GetClientInfo(localClient, clientNum);
    team = followed ? static_cast<int>(followed->team) : 0;
  }
  int32_t score = 0;
  if (team == 1 || team == 2) {
    // 3 - team swaps the sides: 1 gives 2 and 2 gives 1. This holds only under the test for 1 or 2
    // above.
    LUI_GetTeamScore(localClient, friendly ? team : 3 - team, &score);
  } else if (friendly) {
    ClientScore(localClient, clientNum, &score);
  } else {
    BestOtherScore(localClient, clientNum, &score);
  }
  return score;
}

// A whole percentage, rounded down. A zero total is answered with 0 before the division.
int32_t DownloadProgress(int localClient) {
  const uint32_t total = LiveStorage_DownloadProgress(localClient);
  uint32_t received = 0;
  uint32_t second = 0;
  LiveStorage_DownloadProgress(localClient, &received, &second);
  if (total == 0) return 0;
  // The product needs 64 bits: 50,000,000 received times 100 is 5,000,000,000, beyond a uint32_t.
  // With a total of 200,000,000 the result is 25.
  return static_cast<int32_t>(static_cast<uint64_t>(received) * 100 / total);
}

// 0 is silent, 1 talking, 2 muted. The player's own number is tested first, so it never yields 2,
// and for others a mute hides whether they are talking.
int32_t VoiceStatus(int localClient, int clientNum) {
  const PlayerState* ps = CG_PredictedPlayerState(localClient);
  // Without a player state -1 matches no real client number, so the client is treated as someone
  // else.
  const int own = ps ? ps->clientNum : -1;
  // Only local client 0 exists: a local client number is the player's own.
  if (clientNum == own) return UI_IsLocalPlayerTalking(localClient) ? 1 : 0;
  if (Session_IsMemberMuted(Session_GetGameSession(), clientNum)) return 2;
  return UI_IsClientTalking(clientNum) ? 1 : 0;
}

bool InRange(uint32_t v, uint32_t first, uint32_t last) { return v >= first && v <= last; }

// The value of a watch computed now; false for a watch without a number.
bool ComputeWatch(int localClient, int id, int index, int32_t* value) {
  const PlayerState* ps = CG_PredictedPlayerState(localClient);
  const CgClientGameState* s = CG_ClientGameState(localClient);
  // The cases here work without a player state, check for it themselves or leave that to the
  // function they call. The others fall to default and reach the second switch after a shared null
  // test; a new case that reads ps belongs there or needs its own check.
  switch (id) {
    case LUI_WATCH_CLIP_AMMO_LEFT:
    case LUI_WATCH_CLIP_AMMO_RIGHT:
    case LUI_WATCH_CLIP_AMMO_MAX:
    case LUI_WATCH_STOCK_AMMO:
    case LUI_WATCH_ALT_MODE_AMMO:
    case LUI_WATCH_LETHAL_COUNT:
    case LUI_WATCH_TACTICAL_COUNT:
    case LUI_WATCH_WEAPON_CLASS:
    case LUI_WATCH_ACTION_SLOT_AMMO:
    case LUI_WATCH_ACTION_SLOT_ACTIVE:
      return LUI_GetWeaponWatchValue(localClient, id, index, value);
    case LUI_WATCH_ONLINE_FRIENDS:
      *value = FriendsOnlineCount();
      return true;
    case LUI_WATCH_TEAM_SCORE_FRIENDLY:
    case LUI_WATCH_TEAM_SCORE_ENEMY:
      *value = TeamScore(localClient, id == LUI_WATCH_TEAM_SCORE_FRIENDLY);
      return true;
    case LUI_WATCH_TALKING:
      *value = UI_IsLocalPlayerTalking(localClient) ? 1 : 0;
      return true;
    case LUI_WATCH_TALKER:
      if (index >= LUI_TALKER_SLOTS) return false;
      *value = UI_GetListedClientNum(localClient, index);
      // An empty slot returns false although value has been written. LUI_GetIntWatch then stores
      // nothing, so the slot is asked again at the next read.
      return *value != LUI_NO_LISTED_CLIENT;
    case LUI_WATCH_DOWNLOAD_PROGRESS:
      *value = DownloadProgress(localClient);
      return true;
    case LUI_WATCH_VOICE_STATUS:
      *value = VoiceStatus(localClient, index);
      return true;
    case LUI_WATCH_GAMEPAD_ENABLED:
      *value = CL_IsGamepadEnabled(localClient) ? 1 : 0;
      return true;
    case LUI_WATCH_JAMMED:
      *value = CG_IsEmpJammed(localClient) ? 1 : 0;
      return true;
    case LUI_WATCH_STUNNED:
      *value = LUI_IsStunned(localClient) ? 1 : 0;
      return true;
    case LUI_WATCH_JAVELIN_ACTIVE:
      *value = CG_IsJavelinActive(localClient) ? 1 : 0;
      return true;
    case LUI_WATCH_ATTACK_BUTTON:
      *value = LUI_GetLatestButtons(localClient, 1) ? 1 : 0;
      return true;
    case LUI_WATCH_PERK_SLOT_CHANGED:
      if (!ps || index >= LUI_PERK_SLOTS) return false;
      *value = LUI_GetPerkInSlot(localClient, index);
      return true;
    case LUI_WATCH_RADAR_ENABLED:
      if (!s) return false;
      *value = s->radarState == 1 ? 1 : 0;
      return true;
    case LUI_WATCH_PLAYER_MAX_HEALTH:
      if (!s) return false;
      *value = s->maxHealth;
      return true;
    case LUI_WATCH_RETICLE_ZOOM: {
      float zoom = 0.0f;
      if (!ps) return false;
      *value = CG_GetReticleZoom(ps, &zoom) ? 1 : 0;
      return true;
    }
    default:
      break;
  }
  // Everything below dereferences ps.
  if (!ps) return false;
  switch (id) {
    case LUI_WATCH_SHOT_COUNT_RIGHT:
      *value = static_cast<int32_t>(ps->hands[0].weaponShotCount);
      return true;
    case LUI_WATCH_SHOT_COUNT_LEFT:
      *value = static_cast<int32_t>(ps->hands[1].weaponShotCount);
      return true;
    case LUI_WATCH_PLAYER_STANCE:
      *value = LUI_PlayerStance(ps);
      return true;
    // Bit 16 of moveFlags, shifted down to give 0 or 1.
    case LUI_WATCH_PLAYER_MELEE:
      *value = (ps->moveFlags >> 16) & 1;
      return true;
    case LUI_WATCH_PLAYER_ADS:
      *value = LUI_PlayerADSFull(ps) ? 1 : 0;
      return true;
    case LUI_WATCH_PLAYER_RELOADING:
      *value = InRange(ps->hands[0].weaponState, LUI_WEAPON_STATE_RELOAD_FIRST, LUI_WEAPON_STATE_RELOAD_LAST);
      return true;
    case LUI_WATCH_PLAYER_SWITCHING:
      *value = InRange(ps->hands[0].weaponState, LUI_WEAPON_STATE_SWITCH_FIRST, LUI_WEAPON_STATE_SWITCH_LAST);
      return true;
    case LUI_WATCH_MOVEMENT_FLAGS:
      *value = static_cast<int32_t>(ps->moveFlags);
      return true;
    case LUI_WATCH_ON_TURRET:
      *value = (ps->eFlags & 0x3800) ? 1 : 0;
      return true;
    case LUI_WATCH_DRIVING_VEHICLE:
      *value = (ps->eFlags & 0x200000) ? 1 : 0;
      return true;
    case LUI_WATCH_PLAYER_HEALTH:
      *value = ps->stats[0];
      return true;
    case LUI_WATCH_PERK_CHANGED:
      if (index >= LUI_PERK_BITS) return false;
      *value = (ps->perks[index >> 5] >> (index & 31)) & 1;
      return true;
    default:
      return false;  // Unknown, the material and text watches, PlayerArmor
  }
}


}  // namespace

// The match is exact and case-sensitive; null and unmatched names give LUI_WATCH_UNKNOWN. Material
// and text rows are found too, so a known id does not promise that LUI_GetIntWatch has a number
// for it.
int LUI_FindIntWatch(const char* name) {
  if (!name) return LUI_WATCH_UNKNOWN;
  for (const LUIWatchRow& row : kWatchRows) {
    if (strcmp(row.name, name) == 0) return row.id;
  }
  return LUI_WATCH_UNKNOWN;
}

// Returns false for an id out of range or a watch that has no number at the moment. A failed
// computation is not cached, and value may have been written all the same, so callers must go by
// the result.
bool LUI_GetIntWatch(int localClient, int id, int index, int32_t* value) {
  if (id < 1 || id >= LUI_WATCH_COUNT) return false;
  LUIWatchRow* row = &s_luiWatch.rows[id];
  // A sub-index beyond the row's entries is computed every time, never stored past its run.
  LUIWatchCacheEntry* entry = nullptr;
  if (row->cache && index >= 0 && index < row->entriesPerClient && localClient >= 0 && localClient < row->clients) {
    // Entries are grouped by client, then by sub-index. The table gives one client per cached row,
    // so reads for another local client are computed each time.
    entry = &row->cache[index + row->entriesPerClient * localClient];
    if (entry->valid) {
      *value = entry->value;
      return true;
    }
  }
  // Counts attempts, failed ones included; cache hits return before it.
  s_luiWatch.computeCount++;
  if (!ComputeWatch(localClient, id, index, value)) return false;
  if (entry) {
    entry->valid = 1;
    entry->value = *value;
    // Period is at least 1 for a row with a cache, so a stored value always has a countdown that
    // will end it.
    row->countdown = row->period;
  }
  return true;
}

// A missing icon gives false with material set to null; an id that is no material watch gives
// false and leaves material untouched.
bool LUI_GetMaterialWatch(int localClient, int id, int index, const Material** material) {
  switch (id) {
    case LUI_WATCH_ACTION_SLOT_MATERIAL:
      *material = LUI_GetActionSlotMaterial(localClient, index);
      break;
    case LUI_WATCH_FRAG_MATERIAL:
      *material = CG_GetLethalIcon(localClient);
      break;
    case LUI_WATCH_FLASH_MATERIAL:
      *material = CG_GetTacticalIcon(localClient);
      break;
    default:
      return false;
  }
  return *material != nullptr;
}

// The buffer must have room for LUI_WATCH_TEXT_SIZE characters. A null status text becomes an
// empty string and still counts as an answer.
bool LUI_GetTextWatch(int localClient, int id, int, char* buffer) {
  if (id != LUI_WATCH_PARTY_STATUS) return false;
  const char* text = UI_GetLobbyStatusText(localClient);
  I_strncpy(buffer, text ? text : "", LUI_WATCH_TEXT_SIZE);
  return true;
}

// Hands out the shared entries as consecutive runs. Ids 1 to 15 take entries 0 to 14,
// PlayerActionSlotAmmo takes 15 to 18, id 17 takes none and PlayerActionSlotActive starts at 19.
// Running it again drops all cached values but keeps computeCount.
void LUI_InitIntWatchCaches() {
  memcpy(s_luiWatch.rows, kWatchRows, sizeof(kWatchRows));
  int next = 0;
  for (int id = 1; id < LUI_WATCH_COUNT; id++) {
    LUIWatchRow* row = &s_luiWatch.rows[id];
    const int entries = row->clients * row->entriesPerClient;
    row->countdown = 0;
    if (entries == 0) {
      row->cache = nullptr;
      continue;
    }
    row->cache = &s_luiWatch.entries[next];
    memset(row->cache, 0, sizeof(LUIWatchCacheEntry) * entries);
    next += entries;
    // A period of 0 would store values with a countdown of 0, which ageing skips, so they would
    // stay valid for good.
    if (row->period == 0) row->period = 1;
  }
}

// Meant to run once a frame. Calls for other local clients are ignored, so rows age by the calls
// for client 0 alone. A value with period 1 is dropped at the next such call, one with period 9 at
// the ninth.
void LUI_AgeIntWatchCaches(int localClient) {
  if (localClient != 0) return;
  for (LUIWatchRow& row : s_luiWatch.rows) {
    // Also keeps the loop below away from rows without a cache, whose countdown never leaves 0.
    if (row.countdown == 0) continue;
    if (--row.countdown == 0) {
      for (int i = 0; i < row.clients * row.entriesPerClient; i++) row.cache[i].valid = 0;
    }
  }
}

uint32_t LUI_GetIntWatchComputeCount() { return s_luiWatch.computeCount; }

// The upper 16 bits of spacing hold the sub-index and the switch bit; the lower 16 are kept. The
// old index is cleared first, so a missing or nil argument means index 0.
void LUI_ReadWatchIndexArgument(int argIndex, LUIElement* element, lua_State* L) {
  uint32_t half = element->props.spacing >> 16;
  half &= LUI_WATCH_SWITCH_BIT;
  if (lua_gettop(L) >= argIndex && !lua_isnil(L, argIndex)) {
    // The type must be a real number: a numeric string such as "3" is refused. The raise does not
    // return, so spacing, written last, is unchanged after an error.
    if (lua_type(L, argIndex) != LUA_TNUMBER) LUI_RaiseEmptyError(L);
    half |= static_cast<uint32_t>(LUI_TruncToInt(static_cast<float>(lua_tonumber(L, argIndex)))) &
            LUI_WATCH_INDEX_MASK;
  }
  element->props.spacing = (element->props.spacing & 0xffffu) | (half << 16);
}

// The counterpart for the switch bit: the index is kept and the old switch dropped, so a missing,
// nil or false argument leaves it off. Anything but a boolean raises before spacing is written.
void LUI_ReadWatchSwitchArgument(int argIndex, LUIElement* element, lua_State* L) {
  uint32_t half = (element->props.spacing >> 16) & LUI_WATCH_INDEX_MASK;
  if (lua_gettop(L) >= argIndex && !lua_isnil(L, argIndex)) {
    if (lua_type(L, argIndex) != LUA_TBOOLEAN) LUI_RaiseEmptyError(L);
    if (lua_toboolean(L, argIndex)) half |= LUI_WATCH_SWITCH_BIT;
  }
  element->props.spacing = (element->props.spacing & 0xffffu) | (half << 16);
}
