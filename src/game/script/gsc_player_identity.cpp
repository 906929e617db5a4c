// What game-type scripts manage of a player beyond its body: which views a spectator may take
// and its fixed view points, chat in the player's name, the weapon statistic announcement, the
// online and lobby identity, the match member table and a handful of per-client values.
#include "game/script/gsc_player_identity.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "ai/sv_agent_query.h"
#include "bgame/bg_player_queries.h"
#include "bgame/weapons/bg_weapon_names.h"
#include "client/cl_controller.h"
#include "core/config/dvar.h"
#include "database/db_stringtable.h"
#include "game/g_client.h"
#include "game/g_cmds.h"
#include "game/g_entity.h"
#include "game/g_init.h"
#include "game/g_level.h"
#include "game/g_records.h"
#include "game/g_scr_fields.h"
#include "game/g_spectator.h"
#include "game/g_weapon_name.h"
#include "game/script/gsc_builtins.h"
#include "game/script/gsc_message.h"
#include "game/script/gsc_player_methods.h"
#include "net/net_adr.h"
#include "online/party/party.h"
#include "online/party/party_groups.h"
#include "online/party/party_members.h"
#include "online/platform/live_main.h"
#include "online/platform/live_session.h"
#include "online/platform/live_user.h"
#include "script/scr_vm.h"
#include "server/server.h"
#include "server/sv_commands.h"
#include "server/sv_game.h"
#include "server/sv_main.h"
#include "server/sv_snapshot.h"

namespace {

// The bits in spectatePermissions mark refusals: a set bit takes the view away, and a zero word
// refuses nothing. The first three values are also 1 shifted left by 0, 1 and 2, and
// GScr_CanSpectateClient relies on this when it turns a team number into a mask. Team 2, for
// example, is tested against 0x4, the allies bit.
constexpr uint32_t GSC_SPECTATE_NONE = 0x1;
constexpr uint32_t GSC_SPECTATE_AXIS = 0x2;
constexpr uint32_t GSC_SPECTATE_ALLIES = 0x4;
constexpr uint32_t GSC_VIEW_FIRST_PERSON = 0x20000000;
constexpr uint32_t GSC_VIEW_THIRD_PERSON = 0x10000000;
// The three view modes exclude each other, so a change clears this whole mask before it sets one
// bit.
constexpr uint32_t GSC_VIEW_MODES = GSC_VIEW_FIRST_PERSON | GSC_VIEW_THIRD_PERSON | G_STATUS_FREE_LOOK;
// These limits match the narrow fields in which GScr_SetRank stores the values: 1023 fits the
// 16-bit rank and 255 fills the 8-bit prestige, so its casts lose nothing.
constexpr uint32_t GSC_RANK_MAX = 1023;
constexpr uint32_t GSC_PRESTIGE_MAX = 255;
constexpr int GSC_CHAT_TEXT_SIZE = 1023;
constexpr char GSC_CHAT_LEAD = 0x1E;
constexpr int GSC_XUID_TEXT_SIZE = 128;
constexpr int GSC_WEAPON_NAME_SIZE = 128;
constexpr int GSC_STATS_NAME_COLUMN = 4;
constexpr int GSC_STATS_ANNOUNCE_COLUMN = 6;
constexpr float GSC_THIRD_PERSON_OFFSET = 0.35f;
constexpr uint32_t GSC_CLIENT_FLAG_MASK3 = 0x3;
constexpr int PM_TYPE_SPECTATOR_LIMIT = 7;
constexpr int PM_TYPE_NOT_FOLLOWABLE = 5;

// The two members have separate lifetimes: G_ClearMatchMembers leaves the party snapshot alone,
// and G_ResetPartyGroupSnapshot leaves the member table alone.
struct IdentityGlobals {
  GameMatchMember matchMembers[GSC_MATCH_MEMBERS];
  PartyGroupSnapshot partyGroups;
};

IdentityGlobals s_identity;

// The permission bit of a view name; 0 after the script error.
uint32_t GScr_SpectateViewBit(uint32_t index) {
  // The name is compared as a string id, not as text, so it must be read as a constant string.
  const uint32_t name = Scr_GetConstString(index);
  if (name == scr_const.axis) return GSC_SPECTATE_AXIS;
  if (name == scr_const.allies) return GSC_SPECTATE_ALLIES;
  if (name == scr_const.none) return GSC_SPECTATE_NONE;
  if (name == scr_const.freelook) return G_SPECTATE_NO_FREE_LOOK;
  Scr_Error();
  return 0;
}

// The player's entity and client with no argument allowed; null after the script error.
GameEntity* GScr_PlayerSelfNoArgs(uint32_t entref) {
  GameEntity* ent = Scr_GetPlayerSelf(entref);
  if (!ent) return nullptr;
  if (Scr_GetNumParam() != 0) {
    Scr_Error();
    return nullptr;
  }
  return ent;
}

// Shared by the two say methods: mode 0 comes from GScr_SayAll and mode 1 from GScr_SayTeam. The
// lead byte sits at index 0 and the message is built behind it, so G_Say receives both as one
// string.
void GScr_Say(uint32_t entref, int mode) {
  GameEntity* ent = Scr_GetPlayerSelf(entref);
  if (!ent) return;
  char text[1 + GSC_CHAT_TEXT_SIZE];
  text[0] = GSC_CHAT_LEAD;
  // Ends the string early, because a call without arguments skips the message build and must still
  // pass a finished text: the lead byte alone.
  text[1] = 0;
  const int count = static_cast<int>(Scr_GetNumParam());
  // The range is given as first and last argument, so three arguments are passed as 0 and 2. The
  // output starts at text + 1, and the size is therefore 1023, one less than the whole array.
  if (count > 0) Scr_ConstructMessageString(0, count - 1, "Client Chat Message", text + 1, GSC_CHAT_TEXT_SIZE, false, false);
  G_Say(ent, nullptr, mode, text);
}

// Column 6 of the last row whose column 4 is the name; "" when none.
const char* GScr_StatsAnnounceText(const char* baseName) {
  const StringTable* table = nullptr;
  StringTable_GetAsset(GSC_STATS_TABLE, &table);
  // Testing the higher column covers column 4 as well. A table with 6 columns ends at index 5 and
  // gives the empty text; 7 columns are enough.
  if (!table || table->columnCount <= GSC_STATS_ANNOUNCE_COLUMN) return "";
  for (int row = table->rowCount - 1; row >= 0; row--) {
    // The comparison is exact and case sensitive, so the caller has to strip the mode suffix from
    // the name first.
    if (!std::strcmp(StringTable_GetColumnValueForRow(table, row, GSC_STATS_NAME_COLUMN), baseName)) {
      return StringTable_GetColumnValueForRow(table, row, GSC_STATS_ANNOUNCE_COLUMN);
    }
  }
  return "";
}

// Script integers are signed 32-bit values, so an id is handed out in words. A word with its top
// bit set reaches the script as a negative number with the same bits.
void GScr_PushUserIdWord(uint32_t entref, int word) {
  GameEntity* ent = Scr_GetPlayerSelf(entref);
  if (ent) Scr_AddInt(static_cast<int32_t>(G_GetClientUserIdWord(ent->s.number, word)));
}

}  // namespace

// The weapon's base name for the statistics table: "_mp", "_sp" and "_so" dropped.
void G_WeaponStatsBaseName(char* name) {
  // Works in place and drops one suffix at most. For "gun_mp" n is 6, name[3] is the underscore
  // and the tail is "mp", so the cut at index 3 leaves "gun"; "gun_so_mp" becomes "gun_so".
  const size_t n = std::strlen(name);
  // The length test must come first: n is unsigned, so with a shorter name n - 3 would wrap to a
  // huge index.
  if (n < 3 || name[n - 3] != '_') return;
  const char* tail = name + n - 2;
  if (!std::strcmp(tail, "mp") || !std::strcmp(tail, "sp") || !std::strcmp(tail, "so")) name[n - 3] = 0;
}

// A zero memberId marks an empty entry, which works because GScr_RecordMatchMember refuses to
// store id 0.
void G_ClearMatchMembers() { std::memset(s_identity.matchMembers, 0, sizeof(s_identity.matchMembers)); }
// Gives out the live table of GSC_MATCH_MEMBERS entries, not a copy, so later records and clears
// show through the pointer.
const GameMatchMember* G_GetMatchMembers() { return s_identity.matchMembers; }
// The source must hold GSC_MATCH_MEMBERS entries, since the whole table is copied whatever number
// of them is in use.
void G_RestoreMatchMembers(const GameMatchMember* members) {
  std::memcpy(s_identity.matchMembers, members, sizeof(s_identity.matchMembers));
}
void G_RegisterMatchRecordDvar() {
  // GScr_RecordMatchMember looks the setting up by the hash of this same name and stores nothing
  // while it is false.
  Dvar_RegisterBool(Dvar_HashName(GSC_DVAR_MATCH_RECORD_NAME), GSC_DVAR_MATCH_RECORD_NAME, false, 0);
}
void G_ResetPartyGroupSnapshot() { s_identity.partyGroups = PartyGroupSnapshot{}; }

// Spectating.

void GScr_AllowSpectateTeam(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetPlayerSelf(entref);
  if (!ent) return;
  const uint32_t bit = GScr_SpectateViewBit(0);
  if (!bit) return;
  GameClient* client = ent->client;
  // The argument says "allow" while the bit says "refuse", hence the reversed branches. From a
  // zero word, axis with 0 sets 0x2, and axis with 1 clears it again.
  if (Scr_GetInt(1) == 0) {
    client->spectatePermissions |= bit;
  } else {
    client->spectatePermissions &= ~bit;
  }
}

void GScr_CanSpectateTeam(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetPlayerSelf(entref);
  if (!ent) return;
  const uint32_t bit = GScr_SpectateViewBit(0);
  // The answer is the inverse of the refusal bit. After a bad view name no value is pushed.
  if (bit) Scr_AddBool(!(ent->client->spectatePermissions & bit));
}

void GScr_CanSpectateClient(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetPlayerSelf(entref);
  if (!ent) return;
  if (Scr_GetNumParam() != 1) {
    Scr_Error();
    return;
  }
  const int32_t n = Scr_GetInt(0);
  if (n < 0 || n >= MAX_GAME_CLIENTS) {
    Scr_Error();
    return;
  }
  const GameClient* client = ent->client;
  // The lookup takes the time by address, so it gets a local copy and the spectator's own
  // archivetime stays as it is.
  int archiveTime = client->archivetime;
  PlayerState ps{};
  ClientState cs{};
  float origin[3];
  int health = 0;
  uint32_t status = 0;
  bool can = SV_GetArchivedClientState(n, &archiveTime, &ps, &cs, origin, &health, &status);
  const uint32_t team = static_cast<uint32_t>(cs.csMember06);
  // The bound keeps the shift defined for a 32-bit value; a negative team turns into a large
  // unsigned number and fails it too. A number outside 0 to 31 skips the permission test. With
  // team 2 and permissions 0x4 the view is refused.
  if (can && team < 32 && (client->spectatePermissions & (1u << team))) can = false;
  // Of the movement types 0 to 7, types 0 to 4 and 6 can be watched, while 5 and 7 cannot. A
  // client that is itself spectating is refused as well.
  if (can) can = ps.pm_type < PM_TYPE_SPECTATOR_LIMIT && ps.pm_type != PM_TYPE_NOT_FOLLOWABLE &&
                 !(ps.statusFlags & G_STATUS_SPECTATING);
  Scr_AddBool(can);
}

void GScr_SetSpectatorView(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetPlayerSelf(entref);
  if (!ent) return;
  if (Scr_GetNumParam() != 2) {
    Scr_Error();
    return;
  }
  uint64_t id = 0;
  const char* idText = Scr_GetString(0);
  Com_HexStringToXuid(idText ? idText : "", &id);
  const uint32_t mode = Scr_GetConstString(1);
  PlayerState* ps = &ent->client->ps;
  // A zero id or a player who is not spectating ends the call quietly, before the mode name is
  // checked. The error for an unknown mode is therefore raised just for a spectating player with a
  // nonzero id.
  if (id == 0 || !(ps->statusFlags & G_STATUS_SPECTATING)) return;
  uint32_t bit = 0;
  if (mode == scr_const.first_person) {
    bit = GSC_VIEW_FIRST_PERSON;
  } else if (mode == scr_const.third_person) {
    bit = GSC_VIEW_THIRD_PERSON;
  } else if (mode == scr_const.freelook) {
    bit = G_STATUS_FREE_LOOK;
  } else {
    Scr_Error();
    return;
  }
  // Clearing the mask first leaves exactly one mode set and keeps the bits outside it. First
  // person, 0x20000000, followed by third person gives 0x10000000, not both.
  ps->statusFlags = (ps->statusFlags & ~GSC_VIEW_MODES) | bit;
}

void GScr_GetSpectatingPlayer(uint32_t entref, uint32_t) {
  GameEntity* ent = GScr_PlayerSelfNoArgs(entref);
  if (!ent) return;
  const GameClient* client = ent->client;
  const int followed = client->follow[G_FOLLOWED];
  // The followed number counts only in the spectator session state, and its range is checked
  // before it indexes the entities. Otherwise nothing is pushed.
  if (client->sessionstate == G_SESSION_SPECTATOR && followed >= 0 && followed < MAX_GAME_CLIENTS) {
    Scr_PushEntity(&G_GetEntities()[followed]);
  }
}

void GScr_SetSpectatorFixedView(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetPlayerSelf(entref);
  if (!ent) return;
  float origin[3];
  float angles[3];
  Scr_GetVector(0, origin);
  Scr_GetVector(1, angles);
  G_SetClientSpectatorView(ent->s.number, origin, angles);
}

void GScr_SetSpectatorCamera(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetPlayerSelf(entref);
  if (!ent) return;
  const int32_t index = Scr_GetInt(0);
  float origin[3];
  float angles[3];
  Scr_GetVector(1, origin);
  Scr_GetVector(2, angles);
  // Index 0 is not accepted here, so the valid range is 1 to G_SPECTATOR_CAMERAS - 1. Other
  // indexes are ignored without a script error, after the vectors have been read.
  if (index >= 1 && index < G_SPECTATOR_CAMERAS) G_SetSpectatorCamera(ent->s.number, index, origin, angles);
}

void GScr_GetSpectatorFollowFlag(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetPlayerSelf(entref);
  if (ent) Scr_AddInt(G_GetClientUserinfoFlag(ent->s.number) ? 1 : 0);
}

void GScr_SetSpectatorFollowFlag(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetPlayerSelf(entref);
  // The test is greater than zero, so -1 turns the flag off just as 0 does.
  if (ent) G_SetClientUserinfoFlag(ent->s.number, Scr_GetInt(0) > 0);
}

// Chat and announcements.

void GScr_SayAll(uint32_t entref, uint32_t) { GScr_Say(entref, 0); }
void GScr_SayTeam(uint32_t entref, uint32_t) { GScr_Say(entref, 1); }

void GScr_AnnounceWeaponStat(uint32_t entref, uint32_t) {
  // The player is needed only as a valid caller; the announcement itself does not use it.
  if (!Scr_GetPlayerSelf(entref)) return;
  const char* weaponName = Scr_GetString(0);
  const WeaponValue weapon = G_GetWeaponForName(weaponName ? weaponName : "");
  char name[GSC_WEAPON_NAME_SIZE];
  // Going from name to weapon and back gives the weapon system's own name for it, which is then
  // cut to the form used in the table.
  BG_GetWeaponName(weapon, name, sizeof(name));
  G_WeaponStatsBaseName(name);
  // A weapon without a table row still sends the command, with an empty text after the bracket.
  SV_SendServerCommand(nullptr, 1, "%c %s", ']', GScr_StatsAnnounceText(name));
}

// Identity, lobby and session.

void GScr_GetGuid(uint32_t entref, uint32_t) {
  PlayerState* ps = nullptr;
  // GScr_PlayerSelfNoArgs would not do here, because it accepts players and not agents, so the
  // argument count is checked separately below.
  GameEntity* ent = Scr_GetPlayerOrAgentSelf(entref, &ps);
  if (!ent) return;
  if (Scr_GetNumParam() != 0) {
    Scr_Error();
    return;
  }
  if (ent->client) {
    Scr_AddString(SV_GetClientIdText(ent->s.number));
  } else {
    // Agents carry no identifier of their own yet.
    Scr_AddString("");
  }
}

void GScr_GetXuid(uint32_t entref, uint32_t) {
  GameEntity* ent = GScr_PlayerSelfNoArgs(entref);
  if (!ent) return;
  const GameClient* client = ent->client;
  // In offline split screen the id comes from the player's own controller, found through the
  // session member index. This case has to come before the local server case, which answers with
  // controller 0 whichever member asks.
  if (Live_IsSplitscreen() && !Live_IsOnlineGame() && !Live_GetMatchSettingFlag()) {
    Scr_AddString(Live_GetXuidString(CL_GetLocalClientControllerIndex(client->sessionMemberIndex)));
    return;
  }
  if (SV_IsLocalServerRunning() && client->localClient == 1) {
    Scr_AddString(Live_GetXuidString(CL_GetLocalClientControllerIndex(0)));
    return;
  }
  const SessionData* session = Live_GetActiveSession();
  // Without an active session the id is 0 and the script gets the text "0", not an error.
  const uint64_t xuid = session ? Session_GetRegisteredMemberXuid(session, client->sessionMemberIndex) : 0;
  char text[GSC_XUID_TEXT_SIZE];
  // The text is lower-case hexadecimal without prefix or padding: 255 becomes "ff". A 64-bit id
  // needs at most 16 digits, so the buffer cannot cut it.
  std::snprintf(text, sizeof(text), "%" PRIx64, xuid);
  Scr_AddString(text);
}

void GScr_IsHostMember(uint32_t entref, uint32_t) {
  GameEntity* ent = GScr_PlayerSelfNoArgs(entref);
  if (!ent) return;
  const SessionData* session = Live_GetActiveSession();
  Scr_AddBool(session && Session_IsHostMember(session, ent->client->sessionMemberIndex));
}

void GScr_GetPartyMemberByte(uint32_t entref, uint32_t) {
  GameEntity* ent = GScr_PlayerSelfNoArgs(entref);
  if (!ent) return;
  uint8_t value = 0;
  const PartyData* party = Party_GetLobbyParty();
  // The value is set back to 0 on failure, so the result does not depend on what a failed lookup
  // left in it.
  if (!party || !Party_GetMemberByte(party, ent->s.number, &value)) value = 0;
  Scr_AddInt(value);
}

void GScr_RecordMatchMember(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetPlayerSelf(entref);
  if (!ent) return;
  // The setting is tested before the argument count, so with recording off even a wrong call
  // passes without an error.
  if (!Dvar_GetBoolByHash(Dvar_HashName(GSC_DVAR_MATCH_RECORD_NAME))) return;
  if (Scr_GetNumParam() != 1) {
    Scr_Error();
    return;
  }
  if (!Live_IsOnlineGame()) return;
  const PartyData* party = Party_GetLobbyParty();
  const uint64_t id = party ? Party_GetMemberId(party, ent->s.number) : 0;
  if (id == 0) return;
  // The unsigned cast lets one comparison refuse both ends: -1 becomes 4294967295 and fails like
  // 30 does. A second record for the same index replaces the first.
  const uint32_t index = static_cast<uint32_t>(Scr_GetInt(0));
  if (index >= GSC_MATCH_MEMBERS) return;
  s_identity.matchMembers[index] = {id, static_cast<uint8_t>(G_GetClientMatchRecordFlag(ent->s.number) ? 1 : 0)};
}

void GScr_GetPartyGroupMembers(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetPlayerSelf(entref);
  if (!ent) return;
  if (!Live_IsOnlineGame()) {
    Scr_Error();
    return;
  }
  // The array is made before the bot test, so bots and agents get an empty array rather than no
  // result.
  Scr_MakeArray();
  if (SV_IsBotOrAgent(ent)) return;
  // The snapshot is shared by all callers and kept between calls, so it is refreshed before the
  // mates are read from it.
  Party_RefreshGroupSnapshot(&s_identity.partyGroups);
  int mates[PARTY_MAX_CLIENT_GROUPS];
  const int count = Party_GetGroupMates(&s_identity.partyGroups, ent->s.number, mates);
  for (int i = 0; i < count; i++) {
    // The snapshot holds client numbers 0 to 17 only: both arrays below are that long.
    if (mates[i] >= g_svs.clientCount || g_svs.clients[mates[i]].state < CS_ACTIVE) continue;
    Scr_PushEntity(&G_GetEntities()[mates[i]]);
    Scr_AppendToArray();
  }
}

void GScr_GetUserIdAHigh(uint32_t entref, uint32_t) { GScr_PushUserIdWord(entref, 0); }
void GScr_GetUserIdALow(uint32_t entref, uint32_t) { GScr_PushUserIdWord(entref, 1); }
void GScr_GetUserIdBHigh(uint32_t entref, uint32_t) { GScr_PushUserIdWord(entref, 2); }
void GScr_GetUserIdBLow(uint32_t entref, uint32_t) { GScr_PushUserIdWord(entref, 3); }

// Client values.

void GScr_SetRank(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetPlayerSelf(entref);
  if (!ent) return;
  // A negative rank becomes a large unsigned number, so the single upper limit rejects it too.
  // Prestige below is checked the same way.
  const uint32_t rank = static_cast<uint32_t>(Scr_GetInt(0));
  if (rank > GSC_RANK_MAX) {
    Scr_Error();
    return;
  }
  // The rank is stored before the optional prestige is looked at. With one argument the prestige
  // stays unchanged, and with rank 10 and prestige 300 the rank is already 10 when the error is
  // raised.
  ent->client->rank = static_cast<uint16_t>(rank);
  if (Scr_GetNumParam() < 2) return;
  const uint32_t prestige = static_cast<uint32_t>(Scr_GetInt(1));
  if (prestige > GSC_PRESTIGE_MAX) {
    Scr_Error();
    return;
  }
  ent->client->prestige = static_cast<uint8_t>(prestige);
}

void GScr_SetClientIntValue(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetPlayerSelf(entref);
  if (ent) ent->client->intValue = static_cast<uint32_t>(Scr_GetInt(0));
}

void GScr_SetClientByteFlagB(uint32_t entref, uint32_t) {
  PlayerState* ps = nullptr;
  GameEntity* ent = Scr_GetPlayerOrAgentSelf(entref, &ps);
  if (!ent) return;
  if (Scr_GetNumParam() != 1) {
    Scr_Error();
    return;
  }
  const uint8_t value = Scr_GetInt(0) != 0 ? 1 : 0;
  // Players and agents keep this flag in different structures, so the one that is present decides
  // where it goes.
  if (ent->client) {
    ent->client->flagByteB = value;
  } else if (ent->agent) {
    ent->agent->flagByteB = value;
  }
}

void GScr_IsClientFlagMask3(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetPlayerSelf(entref);
  // True when either of the two lowest bits is set: 0x1, 0x2 and 0x3 give true, 0x4 alone gives
  // false.
  if (ent) Scr_AddBool((ent->client->clientFlags & GSC_CLIENT_FLAG_MASK3) != 0);
}

void GScr_IsWithinClientTimeWindow(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetPlayerSelf(entref);
  if (!ent) return;
  // Widened to 64 bits before the subtraction, so times far apart do not overflow.
  const int64_t since = static_cast<int64_t>(G_GetLevel()->time) - ent->client->windowStartTime;
  // The window includes its start and excludes its end. With a start of 5000 and a length of 3000,
  // times 5000 to 7999 give true and 8000 gives false; a start still in the future gives a
  // negative difference and false.
  Scr_AddBool(since >= 0 && since < Dvar_GetIntByHash(GSC_DVAR_CLIENT_TIME_WINDOW));
}

void GScr_GetThirdPersonOffsetFraction(uint32_t entref, uint32_t) {
  GameEntity* ent = Scr_GetPlayerSelf(entref);
  if (!ent) return;
  // The method is tied to the third person setting: while that is off the call is a script error,
  // not a fraction of 0.
  if (!Dvar_GetBoolByHash(GSC_DVAR_THIRD_PERSON)) {
    Scr_Error();
    return;
  }
  Scr_AddFloat(BG_IsThirdPerson(&ent->client->ps) ? GSC_THIRD_PERSON_OFFSET : 0.0f);
}
