/*
 * Lets scripts read and write a client's fields through a table of rows that give a name, a
 * number, an offset, a type and optional accessors. Client_GetField and Client_SetField check the
 * row number and hand the row to the shared record-field code. The setters take the new value from
 * script argument 0, check or clamp it and store it; the getters push their result to the script.
 * Teams, session states and radar modes are stored as an index into a name list, so the order of
 * those lists is part of the data. Some setters also update the player state, the entity or the
 * client order.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>

#include "game/g_client.h"
#include "game/g_configstring.h"
#include "game/g_init.h"
#include "game/g_level.h"
#include "game/script/gsc_record_fields.h"
#include "script/scr_vm.h"
#include "server/sv_configstring.h"
#include "server/sv_game.h"

namespace {

constexpr int PS_STAT_HEALTH = 0;
constexpr int PS_STAT_MAX_HEALTH = 1;
constexpr int32_t EF_INTERMISSION_TOGGLE = 0x2;
// The head-icon word of a player's entity state: the icon in bits 0-3, its team in bits 4-5.
constexpr uint32_t HEAD_ICON_MASK = 0xF;
constexpr uint32_t HEAD_ICON_TEAM_SHIFT = 4;
constexpr uint32_t HEAD_ICON_TEAM_MASK = 0x3u << HEAD_ICON_TEAM_SHIFT;
constexpr int MAX_KILLCAM_ENTITY = 2047;
// Position of the radarmode row in g_clientFields, counted from 0. Adding or removing a row above
// it means changing this number too, or RadarModeOf picks the wrong field.
constexpr int kRadarModeRow = 18;  // the next row is the enemy radar mode

// The index of argument 0's string among the names, or -1 after a script error.
int ArgNameIndex(const uint32_t* const* names, int count) {
  const uint32_t id = Scr_GetConstString(0);
  for (int i = 0; i < count; i++) {
    // The test for a non-zero id keeps a zero argument from matching a name whose own constant is
    // zero.
    if (id && id == *names[i]) return i;
  }
  Scr_Error();
  return -1;
}

void PushName(const uint32_t* const* names, int count, int index) {
  // An index outside the list pushes nothing, so a stored value without a name does not read past
  // the array.
  if (index >= 0 && index < count) Scr_AddConstString(*names[index]);
}

// The position is the stored team value. It has to stay within 0 to 3, because the head-icon word
// keeps it in two bits.
const uint32_t* const kTeamNames[] = {&scr_const.none, &scr_const.axis, &scr_const.allies, &scr_const.spectator};
const uint32_t* const kSessionNames[] = {&scr_const.playing, &scr_const.dead, &scr_const.spectator,
                                         &scr_const.intermission};
const uint32_t* const kRadarNames[] = {&scr_const.normal_radar, &scr_const.fast_radar};
constexpr int kTeamCount = static_cast<int>(std::size(kTeamNames));
constexpr int kSessionCount = static_cast<int>(std::size(kSessionNames));
constexpr int kRadarCount = static_cast<int>(std::size(kRadarNames));

// A pointer difference from client 0, so the client must be an element of that array. ClientEntity
// relies on client n having entity n.
int ClientNum(const GameClient* client) { return static_cast<int>(client - G_GetClient(0)); }
GameEntity* ClientEntity(const GameClient* client) { return &G_GetEntities()[ClientNum(client)]; }

// An integer argument within [low, high], or a script error.
bool ArgIntInRange(int32_t low, int32_t high, int32_t* out) {
  *out = Scr_GetInt(0);
  // Both ends are allowed. The value is written even when it is refused, so callers use it only
  // after true.
  if (*out >= low && *out <= high) return true;
  Scr_Error();
  return false;
}

void ReadOnly(GameClient*, int) { Scr_Error(); }

void SetSessionTeam(GameClient* client, int) {
  const int team = ArgNameIndex(kTeamNames, kTeamCount);
  if (team < 0) return;
  const int n = ClientNum(client);
  // Tested before anything is stored, so a refused change leaves the old team in place.
  if (SV_IsClientTeamFixedByLobby(n)) {
    Scr_Error();
    return;
  }
  // The team goes in first, since the calls below are not handed the new value.
  client->cs.csMember06 = static_cast<uint32_t>(team);
  G_SetClientTeamInfo(n);
  G_SortClients();
}

void GetSessionTeam(GameClient* client, int) {
  PushName(kTeamNames, kTeamCount, static_cast<int>(client->cs.csMember06));
}

void SetSessionState(GameClient* client, int) {
  const int state = ArgNameIndex(kSessionNames, kSessionCount);
  if (state < 0) return;
  client->sessionstate = state;
  // A byte copy of the same state; the two have to change together.
  client->sessionStateByte = static_cast<uint8_t>(state);
  // An exclusive or, so each assignment of intermission flips the bit, even when the client is
  // already in that state. The other states leave it alone.
  if (state == G_SESSION_INTERMISSION) client->ps.eFlags ^= EF_INTERMISSION_TOGGLE;
}

void GetSessionState(GameClient* client, int) { PushName(kSessionNames, kSessionCount, client->sessionstate); }

void SetMaxHealth(GameClient* client, int) {
  // Zero and negative values become 1 instead of raising an error.
  const int32_t v = std::max(Scr_GetInt(0), 1);
  client->maxhealth = v;
  client->ps.stats[PS_STAT_MAX_HEALTH] = v;
  // Health is lowered here but not raised: with health 150, a new maximum of 100 gives 100, while
  // a maximum of 200 leaves 150. The entity then gets the same figure, so both copies agree.
  if (client->ps.stats[PS_STAT_HEALTH] > v) client->ps.stats[PS_STAT_HEALTH] = v;
  ClientEntity(client)->health = client->ps.stats[PS_STAT_HEALTH];
}

void SetScore(GameClient* client, int) {
  int32_t v;
  // The upper limit is what the 16-bit score slot holds, so 65536 is refused instead of wrapping
  // to 0. Sorting comes after the store so that it can see the new score.
  if (!ArgIntInRange(0, 65535, &v)) return;
  client->scoreboard[0] = static_cast<uint16_t>(v);
  G_SortClients();
}

// Icon and icon team share this word, so each setter clears and fills only its own bits. Icon 5
// with team allies (index 2) is 0x5 | 2 << 4 = 0x25.
uint32_t* HeadIconWord(GameClient* client) { return &ClientEntity(client)->s.typeData[9]; }

void SetHeadIcon(GameClient* client, int) {
  const char* name = Scr_GetString(0);
  if (!name) return;  // refused
  const int index = G_HeadIconIndex(name);
  uint32_t* word = HeadIconWord(client);
  *word = (*word & ~HEAD_ICON_MASK) | (static_cast<uint32_t>(index) & HEAD_ICON_MASK);
}

void GetHeadIcon(GameClient* client, int) {
  const uint32_t index = *HeadIconWord(client) & HEAD_ICON_MASK;
  // Index 0 skips the configstring lookup. Any other index is counted from G_CS_HEAD_ICONS, so
  // icon 3 is read at G_CS_HEAD_ICONS + 3.
  if (!index) {
    Scr_AddString("");
    return;
  }
  Scr_AddConstString(SV_GetConfigstringConst(G_CS_HEAD_ICONS + static_cast<int>(index)));
}

void SetHeadIconTeam(GameClient* client, int) {
  const int team = ArgNameIndex(kTeamNames, kTeamCount);
  if (team < 0) return;
  uint32_t* word = HeadIconWord(client);
  *word = (*word & ~HEAD_ICON_TEAM_MASK) | (static_cast<uint32_t>(team) << HEAD_ICON_TEAM_SHIFT);
}

void GetHeadIconTeam(GameClient* client, int) {
  const uint32_t team = (*HeadIconWord(client) & HEAD_ICON_TEAM_MASK) >> HEAD_ICON_TEAM_SHIFT;
  PushName(kTeamNames, kTeamCount, static_cast<int>(team));
}

// Taking the table row lets one setter and one getter serve both radar fields. Any row other than
// kRadarModeRow selects the enemy mode.
uint32_t* RadarModeOf(GameClient* client, int field) {
  return field == kRadarModeRow ? &client->radarmode : &client->enemyradarmode;
}

void SetRadarMode(GameClient* client, int field) {
  const int mode = ArgNameIndex(kRadarNames, kRadarCount);
  if (mode >= 0) *RadarModeOf(client, field) = static_cast<uint32_t>(mode);
}

void GetRadarMode(GameClient* client, int field) {
  PushName(kRadarNames, kRadarCount, static_cast<int>(*RadarModeOf(client, field)));
}

void SetForceSpectatorClient(GameClient* client, int) {
  int32_t v;
  // Minus 1 is accepted as well as a client number, so the field has to stay signed.
  if (ArgIntInRange(-1, MAX_GAME_CLIENTS - 1, &v)) client->forcespectatorclient = static_cast<int8_t>(v);
}

void SetKillcamEntity(GameClient* client, int) {
  int32_t v;
  if (ArgIntInRange(-1, MAX_KILLCAM_ENTITY, &v)) client->killcamentity = static_cast<int16_t>(v);
}

void SetKillcamEntityLookAt(GameClient* client, int) {
  int32_t v;
  // Unlike killcamentity, this field refuses -1.
  if (ArgIntInRange(0, MAX_KILLCAM_ENTITY, &v)) client->killcamentitylookat = static_cast<int16_t>(v);
}

// Script numbers beyond what the millisecond fields hold stop at the limits.
void SetArchiveTime(GameClient* client, int) {
  const double ms = Scr_GetFloat(0) * 1000.0f;  // float product; the clamp in double, which holds the int limits exactly
  // NaN would pass through the clamp, and converting it to an integer is undefined, so it is
  // tested first and becomes 0. A script value of 2.5 is stored as 2500.
  client->archivetime = std::isnan(ms) ? 0 : static_cast<int32_t>(std::clamp(ms, static_cast<double>(INT32_MIN), static_cast<double>(INT32_MAX)));
}

void GetArchiveTime(GameClient* client, int) { Scr_AddFloat(static_cast<float>(client->archivetime) * 0.001f); }

void SetPsOffsetTime(GameClient* client, int) {
  // Stores the argument plus 25, so 100 becomes 125. The sum is made in 64 bits because a value
  // near INT32_MAX would overflow an int; the result is capped there instead.
  client->psoffsettime = static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(Scr_GetInt(0)) + 25, INT32_MAX));
}

// What scripts expect of this read is open: it answers the archive time.
void GetPsOffsetTime(GameClient* client, int) { Scr_AddInt(client->archivetime); }

// Keeps the address of the name's string id, not its value, so the table does not depend on when
// scr_const is filled.
#define CLIENT_ROW(field, id, member, type, setter, getter) \
  {&scr_const.field, id, offsetof(GameClient, member), type, setter, getter}

}  // namespace

// Order counts, because callers address a row by its position. A row with a null accessor offers
// just its offset and type for that direction. The two headicon rows name ps as their member, but
// their accessors work on the entity state. The extra element at the end is an empty row that the
// bounds checks below keep out of reach.
const ScriptFieldRow<GameClient> g_clientFields[CLIENT_FIELD_COUNT + 1] = {
    CLIENT_ROW(name, 679, name, F_TEXT, ReadOnly, nullptr),
    CLIENT_ROW(sessionteam, 957, cs.csMember06, F_STRING, SetSessionTeam, GetSessionTeam),
    CLIENT_ROW(sessionstate, 956, sessionstate, F_STRING, SetSessionState, GetSessionState),
    CLIENT_ROW(maxhealth, 625, maxhealth, F_INT, SetMaxHealth, nullptr),
    CLIENT_ROW(score, 909, scoreboard[0], F_USHORT, SetScore, nullptr),
    CLIENT_ROW(kills, 569, scoreboard[1], F_USHORT, nullptr, nullptr),
    CLIENT_ROW(assists, 79, scoreboard[3], F_USHORT, nullptr, nullptr),
    CLIENT_ROW(deaths, 269, scoreboard[2], F_USHORT, nullptr, nullptr),
    CLIENT_ROW(extrascore0, 359, scoreboard[4], F_USHORT, nullptr, nullptr),
    CLIENT_ROW(extrascore1, 360, scoreboard[5], F_USHORT, nullptr, nullptr),
    CLIENT_ROW(killstreakcount, 571, scoreboard[6], F_USHORT, nullptr, nullptr),
    CLIENT_ROW(objective, 722, scoreboard[7], F_USHORT, nullptr, nullptr),
    CLIENT_ROW(headicon, 483, ps, F_STRING, SetHeadIcon, GetHeadIcon),
    CLIENT_ROW(headiconteam, 484, ps, F_STRING, SetHeadIconTeam, GetHeadIconTeam),
    CLIENT_ROW(hasradar, 480, hasradar, F_INT, nullptr, nullptr),
    CLIENT_ROW(isradarblocked, 528, isradarblocked, F_INT, nullptr, nullptr),
    CLIENT_ROW(radarstrength, 848, radarstrength, F_INT, nullptr, nullptr),
    CLIENT_ROW(radarshowenemydirection, 847, radarshowenemydirection, F_INT, nullptr, nullptr),
    CLIENT_ROW(radarmode, 846, radarmode, F_STRING, SetRadarMode, GetRadarMode),
    CLIENT_ROW(enemyradarmode, 328, enemyradarmode, F_STRING, SetRadarMode, GetRadarMode),
    CLIENT_ROW(forcespectatorclient, 406, forcespectatorclient, F_CHAR, SetForceSpectatorClient, nullptr),
    CLIENT_ROW(killcamentity, 567, killcamentity, F_ENTNUM, SetKillcamEntity, nullptr),
    CLIENT_ROW(killcamentitylookat, 568, killcamentitylookat, F_ENTNUM, SetKillcamEntityLookAt, nullptr),
    CLIENT_ROW(spectatekillcam, 990, spectatekillcam, F_INT, nullptr, nullptr),
    CLIENT_ROW(archivetime, 73, archivetime, F_FLOAT, SetArchiveTime, GetArchiveTime),
    CLIENT_ROW(psoffsettime, 843, psoffsettime, F_INT, SetPsOffsetTime, GetPsOffsetTime),
    CLIENT_ROW(pers, 776, pers, F_OBJECT, ReadOnly, nullptr),
    CLIENT_ROW(game_extrainfo, 431, gameExtraInfo, F_INT, nullptr, nullptr),
    CLIENT_ROW(playercardpatch, 796, cs.csMember91, F_USHORT, nullptr, nullptr),
    CLIENT_ROW(playercardbackground, 795, cs.csMember92, F_USHORT, nullptr, nullptr),
    {},
};

void G_RegisterClientFields() { G_RegisterFieldTable(g_clientFields, FIELD_KIND_CLIENT); }

void Client_GetField(GameClient* client, int row) {
  if (row >= 0 && row < CLIENT_FIELD_COUNT) G_GetRowField(g_clientFields[row], client, row);
}

// True means that the row exists, not that the value was taken: a setter that refuses its argument
// reports it only through the script error.
bool Client_SetField(GameClient* client, int row) {
  if (row < 0 || row >= CLIENT_FIELD_COUNT) return false;
  G_SetRowField(g_clientFields[row], client, row);
  return true;
}
