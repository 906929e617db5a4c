/*
 * Keeps two match records in memory, one that is uploaded and one that goes to the clients, and
 * lets scripts choose their layout, read and write them, log lives and deaths, and send them off.
 * Each record is a fixed buffer plus the name of a DDL definition, which has to be set before the
 * record can be read or written. Calls that touch a record bind a context over its buffer, then
 * walk from the root by member name. Logging a life pushes its index, and logging the death takes
 * that index back.
 */
#include "game/script/gsc_match_data.h"

#include <strings.h>
#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "bgame/weapons/bg_weapon_fields.h"
#include "bgame/weapons/bg_weapons.h"
#include "core/config/cmd_buffer.h"
#include "core/platform/sys_time.h"
#include "core/text/ddl_buffer.h"
#include "core/text/ddl_def.h"
#include "game/g_entity.h"
#include "game/g_level.h"
#include "game/g_match_rivals.h"
#include "game/g_records.h"
#include "game/g_scr_fields.h"
#include "game/g_weapon_name.h"
#include "game/script/gsc_builtins.h"
#include "game/script/gsc_player_data.h"
#include "net/net_adr.h"
#include "online/party/party.h"
#include "online/party/party_members.h"
#include "online/platform/live_session.h"
#include "playerdata/ddl_files.h"
#include "playerdata/match_data.h"
#include "playerdata/match_rules.h"
#include "playerdata/player_data_sections.h"
#include "script/scr_vm.h"
#include "server/server.h"
#include "server/sv_configstring.h"
#include "server/sv_gamestate.h"

namespace {

constexpr int kMatchIdConfigstring = 1191;
// The order matches the team numbers 0 to 3 that index it, and the texts are written as enum
// values of the record.
constexpr const char* kTeamNames[4] = {"none", "axis", "allies", "spectator"};

// An empty defName means no layout has been chosen yet, so zeroing the struct both clears the data
// and unsets the definition.
struct MatchDataRecord {
  char defName[MATCH_DATA_DEF_NAME_SIZE];
  uint8_t buffer[MATCH_DATA_SIZE];
};
struct ClientMatchDataRecord {
  char defName[MATCH_DATA_DEF_NAME_SIZE];
  uint8_t buffer[CLIENT_MATCH_DATA_SIZE];
};

MatchDataRecord s_matchData;
ClientMatchDataRecord s_clientMatchData;

bool GScr_MatchRefuse() {
  Scr_Error();
  return false;
}

// The record's definition and a context over its buffer; false (after the error) without one.
bool GScr_BindRecord(const char* defName, uint8_t* buffer, int size, DDLContext* context) {
  if (!defName[0]) return GScr_MatchRefuse();
  const DDLDef* def = DDL_LoadRequiredFile(defName);
  return (def && DDL_OpenOrCreateBuffer(buffer, size, def, context)) || GScr_MatchRefuse();
}

bool GScr_BindMatchData(DDLContext* context) {
  return GScr_BindRecord(s_matchData.defName, s_matchData.buffer, MATCH_DATA_SIZE, context);
}

void GScr_SetRecordDef(char* defName, uint8_t* buffer, int size) {
  if (Scr_GetNumParam() != 1) {
    Scr_Error();
    return;
  }
  const char* name = Scr_GetString(0);
  // The definition can be named once. Giving the same name again, in any letter case, does
  // nothing; a different one raises the error and the first stays until the record is reset.
  if (defName[0]) {
    if (strcasecmp(defName, name) != 0) Scr_Error();
    return;
  }
  // Room for the terminating zero is counted, so the copy below never cuts a name short.
  if (std::strlen(name) >= MATCH_DATA_DEF_NAME_SIZE) {
    Scr_Error();
    return;
  }
  std::snprintf(defName, MATCH_DATA_DEF_NAME_SIZE, "%s", name);
  DDLContext context;
  GScr_BindRecord(defName, buffer, size, &context);
}

// Walk helpers: a member by name, an element by index; false when the step does not exist.
bool GScr_Member(const DDLState* from, DDLState* to, const char* name) {
  return DDL_StateMoveToNameHash(from, to, DDL_HashName(name));
}

bool GScr_Element(const DDLState* from, DDLState* to, const char* name, int index) {
  DDLState array;
  return GScr_Member(from, &array, name) && DDL_StateMoveToIndex(&array, to, index);
}

// Leaf writes of the life and death records; a member the definition lacks is left out.
void GScr_WriteByte(const DDLState* at, DDLContext* c, const char* name, int value) {
  DDLState s;
  if (GScr_Member(at, &s, name)) DDL_SetByte(&s, c, static_cast<uint8_t>(value));
}
void GScr_WriteShort(const DDLState* at, DDLContext* c, const char* name, int value) {
  DDLState s;
  if (GScr_Member(at, &s, name)) DDL_SetShort(&s, c, static_cast<int16_t>(value));
}
void GScr_WriteBool(const DDLState* at, DDLContext* c, const char* name, bool value) {
  DDLState s;
  if (GScr_Member(at, &s, name)) DDL_SetBool(&s, c, value);
}
void GScr_WriteEnum(const DDLState* at, DDLContext* c, const char* name, const char* value) {
  DDLState s;
  if (GScr_Member(at, &s, name)) DDL_SetEnum(&s, c, value);
}
void GScr_WriteUInt(const DDLState* at, DDLContext* c, const char* name, uint32_t value) {
  DDLState s;
  if (GScr_Member(at, &s, name)) DDL_SetUInt(&s, c, value);
}
void GScr_WriteFloat(const DDLState* at, DDLContext* c, const char* name, float value) {
  DDLState s;
  if (GScr_Member(at, &s, name)) DDL_SetFloat(&s, c, value);
}
// Three shorts, each component rounded half up.
void GScr_WriteVector(const DDLState* at, DDLContext* c, const char* name, const float* v) {
  for (int i = 0; i < 3; i++) {
    DDLState s;
    // Adding a half before the floor sends 10.5 to 11 and -10.5 to -10.
    if (GScr_Element(at, &s, name, i)) DDL_SetShort(&s, c, static_cast<int16_t>(std::floor(v[i] + 0.5f)));
  }
}

// Unlike the leaf writes, which skip what the definition lacks, a life that can't be reached
// raises the script error and ends the caller's work.
bool GScr_GetRootLife(DDLContext* context, int index, DDLState* life) {
  DDLState root;
  DDL_StateInit(&root, context->def);
  return GScr_Element(&root, life, "lives", index) || GScr_MatchRefuse();
}

}  // namespace

void GScr_ResetMatchDataRecords() {
  std::memset(&s_matchData, 0, sizeof(s_matchData));
  std::memset(&s_clientMatchData, 0, sizeof(s_clientMatchData));
}

const uint8_t* GScr_GetMatchDataBuffer() { return s_matchData.buffer; }
MatchDataRecordView GScr_MatchDataRecord() { return {s_matchData.defName, s_matchData.buffer, MATCH_DATA_SIZE}; }
MatchDataRecordView GScr_ClientMatchDataRecord() {
  return {s_clientMatchData.defName, s_clientMatchData.buffer, CLIENT_MATCH_DATA_SIZE};
}

uint32_t GScr_MatchIdFromValue(uint64_t value) {
  char text[17];
  Com_XuidToHexString(value, text);
  // The terminating zero is part of the checked bytes.
  return static_cast<uint32_t>(crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(text), sizeof(text)));
}

int GScr_GetStanceCode(uint32_t moveFlags) { return LiveStorage_MotionStateOfFlags(moveFlags); }

void GScr_SetMatchDataDef() { GScr_SetRecordDef(s_matchData.defName, s_matchData.buffer, MATCH_DATA_SIZE); }

void GScr_SetClientMatchDataDef() {
  GScr_SetRecordDef(s_clientMatchData.defName, s_clientMatchData.buffer, CLIENT_MATCH_DATA_SIZE);
}

// Only the uploaded record is cleared; the client record keeps its data and definition. A
// definition has to be set again before the next read or write.
void GScr_ResetMatchData() { std::memset(&s_matchData, 0, sizeof(s_matchData)); }

void GScr_InitMatchDataID() {
  DDLContext context;
  if (!GScr_BindMatchData(&context)) return;
  uint64_t host = 0;
  if (const SessionData* session = Session_GetGameSession()) {
    const int slot = Session_GetHostMemberIndex(session);
    if (slot >= 0 && slot < SESSION_MAX_MEMBERS) host = session->members[slot].playerId;
  }
  // The host's ID is added to the clock, so the same host gets another value at another time. The
  // cast to 32 unsigned bits comes first to stop sign extension: a clock of -1 adds 4294967295,
  // not a 64-bit value of all ones.
  const uint32_t id = GScr_MatchIdFromValue(host + static_cast<uint64_t>(static_cast<uint32_t>(Sys_GetTimeMsRaw())));
  char text[16];
  // The configstring shows the number as signed while the record is given it unsigned: 0xFFFFFFFF
  // reads "-1" in one and 4294967295 in the other.
  std::snprintf(text, sizeof(text), "%d", static_cast<int32_t>(id));
  SV_SetConfigstring(kMatchIdConfigstring, text);
  DDLState root, member;
  DDL_StateInit(&root, context.def);
  if (GScr_Member(&root, &member, "matchID")) DDL_SetUInt(&member, &context, id);
}

void GScr_GetMatchData() {
  DDLContext context;
  if (GScr_BindMatchData(&context))
    GScr_GetDDLValueFromRoot(context.def, &context, "GetMatchData", PLAYERDATA_SECTION_INVALID, 0);
}

void GScr_SetMatchData() {
  DDLContext context;
  if (GScr_BindMatchData(&context))
    GScr_SetDDLValueFromRoot(context.def, &context, -1, "SetMatchData", PLAYERDATA_SECTION_INVALID, 0);
}

void GScr_GetClientMatchData() {
  DDLContext context;
  if (GScr_BindRecord(s_clientMatchData.defName, s_clientMatchData.buffer, CLIENT_MATCH_DATA_SIZE, &context))
    GScr_GetDDLValueFromRoot(context.def, &context, "GetClientMatchData", PLAYERDATA_SECTION_INVALID, 0);
}

void GScr_SetClientMatchData() {
  DDLContext context;
  if (GScr_BindRecord(s_clientMatchData.defName, s_clientMatchData.buffer, CLIENT_MATCH_DATA_SIZE, &context))
    GScr_SetDDLValueFromRoot(context.def, &context, -1, "SetClientMatchData", PLAYERDATA_SECTION_INVALID, 0);
}

void GScr_SendMatchData() {
  DDLContext context;
  if (!GScr_BindMatchData(&context)) return;
  // The order counts: whatever the rivals step adds has to be in place before the record is named
  // as the source, and the source has to be named before the upload is queued as a command buffer
  // callback.
  MatchData_WriteRivals();
  LiveStorage_SetMatchDataSource(s_matchData.defName, s_matchData.buffer, MATCH_DATA_SIZE);
  CmdBuf_AddCallback(0, &LiveStorage_UploadMatchData);
}

void GScr_GetMatchRulesData() {
  MatchRulesData* rules = MatchRules_GetActiveData();
  // Rules data that exists but isn't in use counts as none. The buffer belongs to the active
  // rules, so neither record here needs a definition for this call.
  if (!rules || !rules->usingMatchRules) {
    Scr_Error();
    return;
  }
  const DDLDef* def = DDL_LoadRequiredFile("mp/recipes.ddl");
  DDLContext context;
  if (!def || !DDL_OpenOrCreateBuffer(rules->data, MATCH_RULES_DATA_SIZE, def, &context)) {
    Scr_Error();
    return;
  }
  GScr_GetDDLValueFromRoot(def, &context, "GetMatchRulesData", PLAYERDATA_SECTION_INVALID, 0);
}

void GScr_IsUsingMatchRulesData() {
  const MatchRulesData* rules = MatchRules_GetActiveData();
  Scr_AddBool(rules && rules->usingMatchRules ? 1 : 0);
}

void GScr_SendClientMatchData() {
  if (!s_clientMatchData.defName[0]) return;
  // The record is handed to the server before any client is started on it. Slots below
  // CS_CONNECTED are passed over.
  SV_SetMatchData(s_clientMatchData.defName, s_clientMatchData.buffer);
  for (int i = 0; i < SV_MAX_CLIENTS && i < g_svs.clientCount; i++) {
    if (g_svs.clients[i].state >= CS_CONNECTED) SV_StartMatchData(i);
  }
}

void GScr_LogMatchDataLife(uint32_t entref, uint32_t) {
  if (Scr_GetNumParam() < 4) {
    Scr_Error();
    return;
  }
  GameEntity* self = Scr_GetPlayerSelf(entref);
  DDLContext context;
  if (!self || !GScr_BindMatchData(&context)) return;
  DDLState root, count;
  DDL_StateInit(&root, context.def);
  // The member's type is checked before it is read, so a definition that holds the count in
  // another type is refused.
  if (!GScr_Member(&root, &count, "lifeCount") || DDL_GetMemberType(&count) != DDL_SHORT_TYPE) {
    Scr_Error();
    return;
  }
  // The old count is the new life's index: with lifeCount 7 the count becomes 8, life 7 is filled
  // and 7 is pushed for the later death call. At MATCH_DATA_MAX_LIVES nothing is written and the
  // count stays, but the number is still pushed.
  const int n = DDL_GetShort(&count, &context);
  if (n < MATCH_DATA_MAX_LIVES) {
    DDL_SetShort(&count, &context, static_cast<int16_t>(n + 1));
    DDLState life;
    if (!GScr_GetRootLife(&context, n, &life)) return;
    float spawnPos[3];
    Scr_GetVector(1, spawnPos);
    const int spawnTime = Scr_GetInt(2);
    GScr_WriteByte(&life, &context, "player", Scr_GetInt(0));
    GScr_WriteVector(&life, &context, "spawnPos", spawnPos);
    GScr_WriteShort(&life, &context, "spawnTimeDeciSecondsFromMatchStart", spawnTime);
    GScr_WriteShort(&life, &context, "durationDeciSeconds", (G_GetLevel()->time & 0xffff) - spawnTime);
    GScr_WriteBool(&life, &context, "wasTacticalInsertion", Scr_GetInt(3) != 0);
    const int team = self->client->cs.csMember06;
    if (team >= 0 && team < 4) GScr_WriteEnum(&life, &context, "team", kTeamNames[team]);
  }
  Scr_AddInt(n);
}

namespace {

// The weapon's recorded name: without "_lefthand", then without "_mp", where the rule asks.
void GScr_StripSuffix(char* name, const char* suffix) {
  const size_t n = std::strlen(name), s = std::strlen(suffix);
  if (n >= s && std::strcmp(name + n - s, suffix) == 0) name[n - s] = 0;
}

void GScr_WriteKillersWeapon(const DDLState* life, DDLContext* context, const char* weaponName) {
  // Tested before the weapon lookup, on the first eleven letters, so "destructible_car" is stored
  // as plain "destructible".
  if (std::strncmp(weaponName, "destructibl", 11) == 0) {
    GScr_WriteEnum(life, context, "killersWeapon", "destructible");
    return;
  }
  const WeaponValue weapon = G_GetWeaponForName(weaponName);
  if (BG_GetWeaponIndex(weapon) == 0) {
    GScr_WriteEnum(life, context, "killersWeapon", "none");
    return;
  }
  const bool alt = strncasecmp(weaponName, "alt_", 4) == 0;
  char name[256];
  std::snprintf(name, sizeof(name), "%s", alt ? weaponName + 4 : weaponName);
  const uint32_t type = BG_GetWeaponInventoryType(weapon, alt);
  if (!alt && (type == 1 || type == 2)) GScr_StripSuffix(name, "_mp");
  // The order of the two cuts matters: "gun_mp_lefthand" becomes "gun_mp" and then "gun", whereas
  // trying "_mp" first would leave "gun_mp". An alternate mode has already lost its "alt_" prefix,
  // so "alt_gun_mp" also ends as "gun".
  if (alt || type == 0 || type == 3) {
    GScr_StripSuffix(name, "_lefthand");
    GScr_StripSuffix(name, "_mp");
  }
  GScr_WriteEnum(life, context, "killersWeapon", name);
  if (!alt && type != 0 && type != 3) return;
  const uint32_t weaponClass = BG_GetWeaponClass(weapon, alt);
  // Weapon classes outside this list get no alternate mode flag at all, which leaves the member's
  // old value in place.
  if (weaponClass <= 7 || weaponClass == 12 || weaponClass == 13) GScr_WriteBool(life, context, "killersWeaponAltMode", alt);
}

}  // namespace

void GScr_LogMatchDataDeath(uint32_t entref, uint32_t) {
  GameEntity* self = Scr_GetPlayerSelf(entref);
  DDLContext context;
  if (!self || !GScr_BindMatchData(&context)) return;
  DDLState life;
  if (!GScr_GetRootLife(&context, Scr_GetInt(0), &life)) return;
  GScr_WriteUInt(&life, &context, "kill_timestamp", Sys_SecondsSince2010());
  GScr_WriteByte(&life, &context, "player", Scr_GetInt(1));
  GScr_WriteVector(&life, &context, "victimPos", self->currentOrigin);
  GScr_WriteVector(&life, &context, "victimAngles", self->currentAngles);
  // An undefined killer is allowed, so the type is tested before the argument is read as an
  // entity.
  GameEntity* killer = Scr_GetType(2) == VAR_UNDEFINED ? nullptr : Scr_GetEntityArg(2);
  // A killer without a client is recorded like no killer: number 255, and the victim's own origin
  // as the killer's. Arguments 3 and 7 are then not read and dotOfDeath isn't written.
  if (!killer || !killer->client) {
    GScr_WriteByte(&life, &context, "killer", 255);
    GScr_WriteVector(&life, &context, "killerPos", self->currentOrigin);
  } else {
    GScr_WriteByte(&life, &context, "killer", Scr_GetInt(3));
    GScr_WriteVector(&life, &context, "killerPos", killer->currentOrigin);
    const float yaw = self->currentAngles[1] * static_cast<float>(M_PI / 180.0);
    float dx = self->currentOrigin[0] - killer->currentOrigin[0];
    float dy = self->currentOrigin[1] - killer->currentOrigin[1];
    const float length = std::sqrt(dx * dx + dy * dy);
    // Killer and victim at the same spot give length 0; skipping the division keeps dx and dy at
    // 0, and the dot comes out as 0.
    if (length > 0) {
      dx /= length;
      dy /= length;
    }
    // This is the cosine between the victim's facing and the line from killer to victim, height
    // ignored. With the victim at (100, 0) facing yaw 0 and the killer at (0, 0) it is 1, a kill
    // from behind; a victim turned to face the killer gives -1.
    GScr_WriteFloat(&life, &context, "dotOfDeath", std::cos(yaw) * dx + std::sin(yaw) * dy);
    GScr_WriteBool(&life, &context, "killerIsJuggernaut", Scr_GetInt(7) != 0);
  }
  GScr_WriteEnum(&life, &context, "meansOfDeath", Scr_GetString(5));
  DDLState modifiers;
  if (GScr_Member(&life, &modifiers, "modifiers")) GScr_WriteBool(&modifiers, &context, "killstreak", Scr_GetInt(6) != 0);
  GScr_WriteKillersWeapon(&life, &context, Scr_GetString(4));
}

namespace {

// Argument 0, a player, when the call has exactly count arguments; null after the error.
GameEntity* GScr_PlayerArgOfCall(uint32_t count) {
  GameEntity* ent = Scr_GetNumParam() == count ? Scr_GetEntityArg(0) : nullptr;
  if (ent && ent->client) return ent;
  Scr_Error();
  return nullptr;
}

}  // namespace

void GScr_LogPlayerPosition() {
  GameEntity* ent = GScr_PlayerArgOfCall(4);
  if (!ent) return;
  int flags = Scr_GetInt(1);
  // Values too large are replaced by -1, so 0xFFFF is the highest kept here and 255 the highest
  // for the last argument. Negative values pass through.
  if (flags >= 0x10000) flags = -1;
  int extra = Scr_GetInt(3);
  if (extra >= 256) extra = -1;
  LiveStorage_RecordBreadcrumb(ent->s.number, flags, Scr_GetInt(2), extra);
}

void GScr_SetMatchDataPlayerInfo() {
  DDLContext context;
  if (!GScr_BindMatchData(&context)) return;
  GameEntity* ent = GScr_PlayerArgOfCall(2);
  if (!ent) return;
  const int clientNum = ent->s.number;
  DDLState root, player;
  DDL_StateInit(&root, context.def);
  // The client number indexes the server's client array below, so it is bounded here. The place in
  // the record comes from argument 1 and may differ from it.
  if (clientNum >= SV_MAX_CLIENTS || !GScr_Element(&root, &player, "players", Scr_GetInt(1))) {
    Scr_Error();
    return;
  }
  NetAdr adr;
  DDLState ip;
  // The address is optional: without one, or without the member, the matchmaking values are still
  // written.
  if (Party_GetMemberAddress(Party_GetLobbyParty(), clientNum, &adr) && GScr_Member(&player, &ip, "playerIP")) {
    const char* octets[4] = {"a", "b", "c", "d"};
    for (int i = 0; i < 4; i++) GScr_WriteByte(&ip, &context, octets[i], adr.ip[i]);
  }
  const ServerClientMatchmaking& m = g_svs.clients[clientNum].matchmaking;
  GScr_WriteShort(&player, &context, "skillRating", m.skillRating);
  GScr_WriteByte(&player, &context, "skillRatingType", m.skillRatingType);
  GScr_WriteByte(&player, &context, "skillBucket", m.skillBucket);
  GScr_WriteByte(&player, &context, "assignedBucket", m.assignedBucket);
  GScr_WriteByte(&player, &context, "lobbyBucket", m.lobbyBucket);
  GScr_WriteByte(&player, &context, "partyBucket", m.partyBucket);
  GScr_WriteByte(&player, &context, "forcePartySkillIgnore", m.forcePartySkillIgnore);
  GScr_WriteByte(&player, &context, "teamBalanced", m.teamBalanced);
  GScr_WriteBool(&player, &context, "lobbyHost", m.lobbyHost != 0);
}

void GScr_GetPlayerStanceCode() {
  GameEntity* ent = GScr_PlayerArgOfCall(1);
  if (ent) Scr_AddInt(GScr_GetStanceCode(ent->client->ps.moveFlags));
}
