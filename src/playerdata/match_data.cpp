/*
 * Fills in the live-storage fields of a match record during play, then compresses a record at the
 * match end and sends it through a chain of online tasks. LiveStorage_UploadMatchData takes the
 * buffer left by LiveStorage_SetMatchDataSource, builds the tags, deflates the record and starts
 * the first task. LiveStorage_OnMatchDataTask polls a slot and, once it has succeeded, starts the
 * step that follows its type. The steps share the tags, upload buffer and file ids in s_md, so one
 * chain has to end before another starts. Breadcrumb samples go straight into the script's running
 * record.
 */
#include "playerdata/match_data.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/config/dvar.h"
#include "core/memory/mem_file.h"
#include "core/platform/sys_console.h"
#include "core/text/ddl_buffer.h"
#include "core/text/ddl_def.h"
#include "core/text/ddl_state.h"
#include "game/g_entity.h"
#include "game/g_level.h"
#include "game/g_records.h"
#include "game/g_spawn.h"
#include "game/script/gsc_level_builtins.h"
#include "game/script/gsc_match_data.h"
#include "online/party/party.h"
#include "online/party/party_data.h"
#include "online/party/playlist.h"
#include "online/platform/live_main.h"
#include "online/platform/online_task.h"
#include "online/platform/zq_data_records.h"
#include "online/platform/zq_storage.h"
#include "online/services/qv_content_results.h"
#include "playerdata/ddl_files.h"
#include "playerdata/live_storage_stats.h"
#include "playerdata/live_storage_tasks.h"
#include "playerdata/match_rules.h"
#include "server/sv_configstring.h"
#include "server/sv_maplist.h"

namespace {

constexpr const char* MATCHDATA_DEF = "mp/matchdata.ddl";
constexpr const char* MATCHRULES_DEF = "mp/recipes.ddl";
constexpr int MATCHDATA_TEXT_SIZE = 64;

// The steps run in separate task callbacks, so what one leaves for the next has to live here and
// not on a stack.
struct MatchDataGlobals {
  // Setting tagCount to 0 does not erase the entries; StartRulesTags relies on still finding them.
  qvKeyValuePair tags[MATCHDATA_TAGS_MAX];
  int tagCount;
  // The compressed record: a u32 length, then the bytes.
  uint8_t upload[MATCHDATA_UPLOAD_SIZE];
  // Borrowed, not copied: the next upload call takes the pointer and sets it to null.
  uint8_t* source;
  int sourceSize;
  // The ids the server gives the uploaded match data and match rules.
  qvUInt64Result dataFile;
  qvUInt64Result rulesFile;
};
MatchDataGlobals s_md;

bool Bind(uint8_t* buffer, int size, DDLContext* context) {
  const DDLDef* def = DDL_LoadRequiredFile(MATCHDATA_DEF);
  return def && buffer && DDL_OpenOrCreateBuffer(buffer, size, def, context);
}

// The script's record of the running match.
bool BindRunningMatch(DDLContext* context) {
  const MatchDataRecordView record = GScr_MatchDataRecord();
  return Bind(record.data, record.size, context);
}

// A leaf has no members, so the move is not even tried on one. After false, the target state must
// not be used.
bool Member(const DDLState* from, DDLState* to, const char* name) {
  return DDL_StateIsLeaf(from) ? false : DDL_MoveToName(from, to, name);
}

// The value goes in as decimal text. A member the definition lacks is skipped silently, so callers
// need not check for it.
void SetNumber(const DDLState* parent, DDLContext* context, const char* name, int value) {
  DDLState member;
  if (!Member(parent, &member, name)) return;
  char text[16];
  snprintf(text, sizeof(text), "%d", value);
  DDL_SetFromString(&member, context, text);
}

// The id a player's playerID.xuid reads as; 0 for none.
uint64_t PlayerId(const DDLState* root, const DDLContext* context, int index) {
  // Walks players[index].playerID.xuid and parses the text as hexadecimal, so "1f" gives 31. A
  // failed step or unreadable text gives 0, which callers take as an empty entry.
  DDLState players, player, playerId, xuid;
  if (!Member(root, &players, "players") || !DDL_MoveToIndex(&players, &player, index) ||
      !Member(&player, &playerId, "playerID") || !Member(&playerId, &xuid, "xuid"))
    return 0;
  const char* text = DDL_GetString(&xuid, context);
  unsigned long long id = 0;
  if (!text || sscanf(text, "%llx", &id) != 1) return 0;
  return id;
}

// Returns out, terminated in every case: empty when the member is missing, cut to size - 1
// characters when it is too long.
const char* Text(const DDLState* root, const DDLContext* context, const char* name, char* out, int size) {
  DDLState member;
  const char* text = Member(root, &member, name) ? DDL_GetString(&member, context) : nullptr;
  snprintf(out, size, "%s", text ? text : "");
  return out;
}

// A full list drops the tag. The match data list stays well below the limit of 60: at most 30
// players, a map, a game type and a category make 33.
bool AddTag(uint64_t key, uint64_t value) {
  if (s_md.tagCount >= MATCHDATA_TAGS_MAX) return false;
  s_md.tags[s_md.tagCount].key = key;
  s_md.tags[s_md.tagCount].value = value;
  s_md.tagCount++;
  return true;
}

// Zeroes the length word too, so LiveStorage_GetMatchDataUpload then reports 0 bytes.
void ClearUpload() {
  memset(s_md.upload, 0, sizeof(s_md.upload));
}

// fmod leaves a value between -360 and 360, so one correction is enough: 270 becomes -90 and -200
// becomes 160.
float NormalisedAngle(float a) {
  a = std::fmod(a, 360.0f);
  if (a > 180.0f) a -= 360.0f;
  if (a < -180.0f) a += 360.0f;
  return a;
}

// NaN fails both range comparisons, so it is tested for and made 0; the callers convert the result
// to an integer, which is undefined for NaN.
float Clamp01(float v) { return v < 0.0f || std::isnan(v) ? 0.0f : v > 1.0f ? 1.0f : v; }

float NorthYaw() {
  char text[32];
  SV_GetConfigstring(CS_WORLD_NORTH, text, sizeof(text));
  return static_cast<float>(std::atof(text));
}

}  // namespace

// ent->client must not be null; LiveStorage_RecordBreadcrumb checks it first.
void LiveStorage_PackBreadcrumb(const GameEntity* ent, int firstValue, int lastValue,
                                uint8_t out[MATCHDATA_BREADCRUMB_SAMPLE]) {
  const GameClient* client = ent->client;
  const GScrMinimapArea* compass = G_GetMinimapArea();
  const float yaw = NorthYaw() * static_cast<float>(M_PI / 180.0);
  const float c = std::cos(yaw), s = std::sin(yaw);
  const float dx = ent->currentOrigin[0] - compass->corner[0];
  const float dy = ent->currentOrigin[1] - compass->corner[1];
  const float sizeX = compass->width, sizeY = compass->height;
  // The offset from the compass corner is turned by the north yaw, then scaled to 12 bits (0 to
  // 4095). Positions off the map stick to its edge, and a map without a size gives 0 in place of a
  // division by zero.
  const int x = sizeX != 0.0f ? static_cast<int>(Clamp01((s * dx - c * dy) / sizeX) * 4095.0f) : 0;
  const int y = sizeY != 0.0f ? static_cast<int>(Clamp01((-s * dy - c * dx) / sizeY) * 4095.0f) : 0;
  // Two 12-bit numbers share three bytes: x = 0xABC and y = 0x123 become AB, C1, 23.
  out[0] = static_cast<uint8_t>(x >> 4);
  out[1] = static_cast<uint8_t>((x & 0xF) << 4 | (y >> 8 & 0xF));
  out[2] = static_cast<uint8_t>(y);
  out[3] = static_cast<uint8_t>(Clamp01((ent->currentOrigin[2] - sizeX + 10000.0f) / 20000.0f) * 255.0f);
  // Maps -180..180 degrees to 0..15: -180 gives 0, 0 gives 7 (7.5 cut down), 90 gives 11 and 180
  // gives 15.
  const auto nibble = [](float a) {
    return static_cast<int>((NormalisedAngle(a) / 180.0f * 0.5f + 0.5f) * 15.0f) & 0xF;
  };
  out[4] = static_cast<uint8_t>(nibble(client->ps.viewAngles[1]) << 4 | nibble(client->ps.viewAngles[0]));
  // The motion state is at most 2 << 5 | 5 = 69, so doubling it still fits the byte and frees bit
  // 0 for bit 8 of firstValue. A firstValue of 300 (0x12C) puts 1 here and 0x2C in the next byte.
  out[5] = static_cast<uint8_t>(LiveStorage_GetMotionState(client) * 2 | (firstValue >> 8 & 1));
  out[6] = static_cast<uint8_t>(firstValue);
  const float health = client->maxhealth > 0 ? static_cast<float>(ent->health) / client->maxhealth : 0.0f;
  out[7] = static_cast<uint8_t>(static_cast<int>(Clamp01(health) * 7.0f) << 5 | (lastValue & 0xFF));
}

namespace {

// Ends the chain: the slot and what the chain holds are given back.
int EndChain(OnlineTask* task, int result) {
  // A null task means the slot has already gone back, so only the shared state is left to clear.
  if (task && task->active) TaskManager_ReleaseTask(task);
  s_md.tagCount = 0;
  ClearUpload();
  return result;
}

// The type given here is what LiveStorage_OnMatchDataTask later uses to choose the following step.
// Callers must handle a null slot.
OnlineTask* Alloc(int controller, uint32_t type) {
  return TaskManager_AllocTask(LiveStorage_GetTaskSet(), static_cast<uint8_t>(controller), type);
}

// Chain steps 2 to 6, by the type of the slot that finished.
void StartTags(int controller, uint64_t file, bool rules) {
  OnlineTask* next = Alloc(controller, rules ? LIVESTORAGE_TASK_MATCHRULES_TAGS : LIVESTORAGE_TASK_MATCHDATA_TAGS);
  // Ends the chain both when no slot was free and when the start was refused; EndChain accepts the
  // null.
  if (!next || !zqService52_StartTask2(next, file, s_md.tags, static_cast<uint32_t>(s_md.tagCount))) EndChain(next, 0);
}

// Only the count is emptied. The entries stay in place because StartRulesTags reads the player
// tags from them two steps later.
void StartReport(int controller) {
  s_md.tagCount = 0;
  OnlineTask* next = Alloc(controller, LIVESTORAGE_TASK_MATCHDATA_REPORT);
  if (!next) return;
  const int playlist = Playlist_GetIndexFromNumber(controller, Dvar_GetIntByHash(LIVESTORAGE_DVAR_PLAYLIST));
  char text[MATCHDATA_REPORT_SIZE];
  // With playlist index 3 and file id 42 the text is "pl:3,id:42".
  snprintf(text, sizeof(text), "pl:%d,id:%llu", playlist, static_cast<unsigned long long>(s_md.dataFile.value));
  zqDataRecords_StartUploadText(next, MATCHDATA_RECORD_REPORT, text);
}

void StartRules(int controller) {
  MatchRulesData* rules = MatchRules_GetActiveData();
  // For a match played without match rules the chain ends here, with the tag count already 0.
  if (!rules || !rules->usingMatchRules) return;
  const DDLDef* def = DDL_LoadRequiredFile(MATCHRULES_DEF);
  // The upload reads byteSize bytes from the rules area, so a definition larger than the area is
  // refused.
  if (!def || def->byteSize <= 0 || def->byteSize > MATCH_RULES_DATA_SIZE) return;
  OnlineTask* next = Alloc(controller, LIVESTORAGE_TASK_MATCHRULES_UPLOAD);
  if (!next) return;
  s_md.rulesFile.value = 0;
  zqDataRecords_StartUploadBlob(next, MATCHDATA_RECORD_RULES, rules->data, static_cast<uint32_t>(def->byteSize),
                                &s_md.rulesFile);
}

void StartRulesTags(int controller) {
  // The report emptied the count, not the list: its leading player tags are still there, and
  // the file and category take the places of the map and game type after them.
  int players = 0;
  while (players < MATCHDATA_TAGS_MAX && s_md.tags[players].key == MATCHDATA_TAG_PLAYER) players++;
  // The two tags added below need room: 58 players and 2 make the full 60.
  if (players > MATCHDATA_PLAYER_TAGS_MAX) {
    s_md.tagCount = 0;
    return;
  }
  // With 12 players, entries 0 to 11 are kept, the file goes to 12 and the category to 13, and the
  // count becomes 14.
  s_md.tagCount = players;
  AddTag(MATCHDATA_TAG_FILE, s_md.dataFile.value);
  AddTag(MATCHDATA_TAG_CATEGORY, 3);
  StartTags(controller, s_md.rulesFile.value, true);
}

}  // namespace

// The first matching bit wins, so the order of the tests is the priority. Flags 0x9 give stance 2
// and motion 5, hence 2 << 5 | 5 = 69.
int LiveStorage_MotionStateOfFlags(uint32_t moveFlags) {
  const int stance = (moveFlags & 0x1) ? 2 : (moveFlags & 0x2) ? 1 : 0;
  int motion = 0;
  if (moveFlags & 0x4) motion = 4;
  else if (moveFlags & 0x8) motion = 5;
  else if (moveFlags & 0x40) motion = 1;
  else if (moveFlags & 0x4000) motion = 2;
  else if (moveFlags & 0x2000) motion = 3;
  return stance << 5 | motion;
}

int LiveStorage_GetMotionState(const GameClient* client) {
  return client ? LiveStorage_MotionStateOfFlags(client->ps.moveFlags) : 0;
}

void LiveStorage_WriteBreadcrumbHeader() {
  DDLContext context;
  if (!BindRunningMatch(&context)) return;
  DDLState root, header;
  DDL_StateInit(&root, context.def);
  if (!Member(&root, &header, "breadCrumbHeader")) return;
  const int interval = Dvar_GetIntByHash(LIVESTORAGE_DVAR_POSITION_INTERVAL);
  // The setting counts seconds and is raised to at least one: 0 is stored as 1 and 5 as 5, while
  // -1 is stored as 255.
  const int ms = interval * 1000 < 1000 ? 1000 : interval * 1000;
  const GScrMinimapArea* compass = G_GetMinimapArea();
  SetNumber(&header, &context, "dataLength", MATCHDATA_BREADCRUMB_BYTES);
  SetNumber(&header, &context, "frequency", interval == -1 ? 255 : ms / 1000);
  SetNumber(&header, &context, "compassUpperLeftX", static_cast<int>(compass->corner[0]));
  SetNumber(&header, &context, "compassUpperLeftY", static_cast<int>(compass->corner[1]));
  SetNumber(&header, &context, "compassWorldSizeX", static_cast<int>(compass->width));
  SetNumber(&header, &context, "compassWorldSizeY", static_cast<int>(compass->height));
  SetNumber(&header, &context, "compassNorthYaw", static_cast<int>(NorthYaw()));
}

void LiveStorage_RecordBreadcrumb(int clientNum, int firstValue, int timeValue, int lastValue) {
  if (clientNum < 0 || clientNum >= MATCHDATA_BREADCRUMB_CLIENTS) return;
  // Two time values share a row of 12 samples; a negative one has no row.
  const int64_t row = timeValue >= 0 ? timeValue / 2 : -1;
  // Client 3 at time value 5 is in row 2, so its sample starts at (3 + 2 * 12) * 8 = 216. Time
  // value 4 gives the same place, and the later call overwrites the earlier. The trail holds 28800
  // / 96 = 300 rows, time values 0 to 599. The 64-bit arithmetic keeps a huge time value from
  // wrapping back into range.
  const int64_t offset = (clientNum + row * MATCHDATA_BREADCRUMB_CLIENTS) * MATCHDATA_BREADCRUMB_SAMPLE;
  if (row < 0 || offset + MATCHDATA_BREADCRUMB_SAMPLE > MATCHDATA_BREADCRUMB_BYTES) return;
  const GameEntity* ent = &G_GetEntities()[clientNum];
  if (!ent->client) return;
  DDLContext context;
  if (!BindRunningMatch(&context)) return;
  uint8_t sample[MATCHDATA_BREADCRUMB_SAMPLE];
  LiveStorage_PackBreadcrumb(ent, firstValue, lastValue, sample);
  DDLState root, positions;
  DDL_StateInit(&root, context.def);
  if (!Member(&root, &positions, "playerPositions")) return;
  for (int k = 0; k < MATCHDATA_BREADCRUMB_SAMPLE; k++) {
    DDLState byte;
    if (DDL_MoveToIndex(&positions, &byte, static_cast<int>(offset) + k)) DDL_SetByte(&byte, &context, sample[k]);
  }
}

void PartyIdList_FromLobbyParty(PartyIdList* out) {
  // Zeroing supplies the id of 0 that ends a list of fewer than 30 records, and leaves each flag
  // at 0.
  memset(out, 0, sizeof(*out));
  const PartyData* party = Party_GetLobbyParty();
  if (!party) return;
  int n = 0;
  for (int slot = 0; slot < PARTY_MEMBER_SLOTS && n < MATCHDATA_PLAYERS; slot++) {
    const PartyMember& m = party->members[slot];
    // A member without a party id must be left out, because a 0 in the middle would end the list
    // for its reader.
    if (!m.status || !m.info.partyId) continue;
    out->records[n++].partyId = m.info.partyId;
  }
}

// Numbers the parties that have at least two listed members, from 1 in order of first appearance;
// a player alone gets 0. Party ids A, B, A, C, B become groups 1, 2, 1, 0, 2.
void LiveStorage_RecordPartyIds(DDLContext* context, const PartyIdList* list) {
  if (!context || !list || !Dvar_GetBoolByHash(LIVESTORAGE_DVAR_PARTY_GROUPS) || !Live_IsOnlineGame()) return;
  int count = 0;
  while (count < MATCHDATA_PLAYERS && list->records[count].partyId != 0) count++;
  int groups[MATCHDATA_PLAYERS] = {};
  int next = 1;
  for (int i = 0; i < count; i++) {
    if (groups[i]) continue;
    bool partnered = false;
    for (int j = i + 1; j < count; j++) {
      if (list->records[j].partyId != list->records[i].partyId) continue;
      groups[j] = next;
      partnered = true;
    }
    if (partnered) groups[i] = next++;
  }
  DDLState root, players;
  DDL_StateInit(&root, context->def);
  if (!Member(&root, &players, "players")) return;
  // Runs past the end of the list on purpose: players without a record get 0 written over whatever
  // partyID held.
  for (int i = 0; i < MATCHDATA_PLAYERS; i++) {
    DDLState player;
    if (!DDL_MoveToIndex(&players, &player, i)) break;
    // At most 15 groups can form from 30 players, so bit 0x80 is free to carry the flag.
    const int group = groups[i] && list->records[i].flag ? groups[i] | 0x80 : groups[i];
    SetNumber(&player, context, "partyID", group);
  }
}

int LiveStorage_FindMatchDataPlayer(uint64_t id) {
  DDLContext context;
  // Id 0 has to be refused here, since PlayerId returns 0 for empty entries and the first of them
  // would match.
  if (id == 0 || !BindRunningMatch(&context)) return -1;
  DDLState root;
  DDL_StateInit(&root, context.def);
  for (int i = 0; i < MATCHDATA_PLAYERS; i++) {
    if (PlayerId(&root, &context, i) == id) return i;
  }
  return -1;
}

// The context must already be bound. On failure the count goes back to 0, though player tags may
// remain in the entries.
bool LiveStorage_BuildMatchDataTags(DDLContext* context) {
  ClearUpload();
  s_md.tagCount = 0;
  for (qvKeyValuePair& tag : s_md.tags) tag.key = tag.value = 0;
  DDLState root;
  DDL_StateInit(&root, context->def);
  // Players go in first, without gaps, because StartRulesTags counts the leading player tags.
  for (int i = 0; i < MATCHDATA_PLAYERS; i++) {
    if (const uint64_t id = PlayerId(&root, context, i)) AddTag(MATCHDATA_TAG_PLAYER, id);
  }
  char text[MATCHDATA_TEXT_SIZE];
  const int map = MapList_GetArenaIndex(Text(&root, context, "map", text, sizeof(text)));
  if (map == -1) {
    s_md.tagCount = 0;
    return false;
  }
  AddTag(MATCHDATA_TAG_MAP, static_cast<uint64_t>(map));
  // The hardcore form of a game type shares its index: " hc" at the end is not part of the name.
  Text(&root, context, "gametype", text, sizeof(text));
  const size_t length = strlen(text);
  if (strstr(text, " hc") && length >= 3) text[length - 3] = '\0';
  const int gametype = MapList_GetGameTypeIndex(text);
  if (gametype == -1) {
    s_md.tagCount = 0;
    return false;
  }
  AddTag(MATCHDATA_TAG_GAMETYPE, static_cast<uint64_t>(gametype));
  return true;
}

// Points into the shared list: entries from count onwards may be left from an earlier step, and
// the next chain overwrites them.
const qvKeyValuePair* LiveStorage_GetMatchDataTags(int* count) {
  if (count) *count = s_md.tagCount;
  return s_md.tags;
}

const uint8_t* LiveStorage_GetMatchDataUpload(uint32_t* length) {
  uint32_t n = 0;
  memcpy(&n, s_md.upload, 4);
  if (length) *length = n;
  return s_md.upload + 4;
}

uint32_t LiveStorage_CompressMatchData(const uint8_t* source, uint32_t size) {
  // Without the setting, or with one that is negative or above 261120, the whole buffer is the
  // limit.
  const int setting = Dvar_FindByHash(LIVESTORAGE_DVAR_MATCH_DATA_ROOM) ? Dvar_GetIntByHash(LIVESTORAGE_DVAR_MATCH_DATA_ROOM)
                                                                        : static_cast<int>(MATCHDATA_UPLOAD_DATA_SIZE);
  const uint32_t room = setting < 0 || static_cast<uint32_t>(setting) > MATCHDATA_UPLOAD_DATA_SIZE
                            ? MATCHDATA_UPLOAD_DATA_SIZE
                            : static_cast<uint32_t>(setting);
  const uint32_t produced = Com_DeflateBufferFast(source, size, s_md.upload + 4, room);
  // Written for a result of 0 as well, so a failed attempt reads as an empty upload.
  memcpy(s_md.upload, &produced, 4);
  return produced;
}

// The buffer must stay valid until LiveStorage_UploadMatchData has compressed it. The name is not
// used.
void LiveStorage_SetMatchDataSource(const char*, uint8_t* buffer, int size) {
  s_md.source = buffer;
  s_md.sourceSize = size;
}

void LiveStorage_UploadMatchData(int localClient) {
  uint8_t* source = s_md.source;
  const int sourceSize = s_md.sourceSize;
  // Taken before the first early return, so a skipped upload cannot leave an old pointer for a
  // later match; Bind refuses a null buffer.
  s_md.source = nullptr;
  if (!Dvar_GetIntByHash(LIVESTORAGE_DVAR_UPLOAD_MATCH_DATA)) return;
  // One chain at a time: its tags and buffer are shared by every step.
  for (uint32_t type = LIVESTORAGE_TASK_MATCHDATA_UPLOAD; type <= LIVESTORAGE_TASK_MATCHRULES_TAGS; type++) {
    if (TaskManager_IsTaskActive(LiveStorage_GetTaskSet(), type)) {
      Sys_Print("LiveStorage_UploadMatchData: the previous match's upload still runs\n");
      return;
    }
  }
  const int controller = localClient;
  // From here on the slot is held, and an exit before the upload starts has to give it back.
  OnlineTask* task = Alloc(controller, LIVESTORAGE_TASK_MATCHDATA_UPLOAD);
  if (!task) return;
  DDLContext context;
  if (!Bind(source, sourceSize, &context)) {
    EndChain(task, 0);
    return;
  }
  PartyIdList parties;
  PartyIdList_FromLobbyParty(&parties);
  // Must come before the compression, or the groups would be missing from the uploaded bytes.
  LiveStorage_RecordPartyIds(&context, &parties);
  // Also clears the upload buffer, so it cannot be moved below the compression.
  if (!LiveStorage_BuildMatchDataTags(&context)) {
    EndChain(task, 0);
    return;
  }
  // Opens the script's record, not source, so the header is part of the upload when both are the
  // same buffer.
  LiveStorage_WriteBreadcrumbHeader();
  const int byteSize = context.def->byteSize;
  // The compression reads byteSize bytes from source, so the definition must not claim more than
  // the buffer holds.
  if (byteSize <= 0 || byteSize > sourceSize) {
    char text[128];
    snprintf(text, sizeof(text), "LiveStorage_UploadMatchData: a definition of %d bytes over a record of %d\n",
             byteSize, sourceSize);
    Sys_Print(text);
    EndChain(task, 0);
    return;
  }
  const uint32_t produced = LiveStorage_CompressMatchData(source, static_cast<uint32_t>(byteSize));
  if (produced == 0) {
    EndChain(task, 0);
    return;
  }
  if (!Live_IsOnlineGame()) {
    // EndChain is not used here, as it would wipe the tags and compressed bytes that the getters
    // can still return.
    TaskManager_ReleaseTask(task);  // offline: the record stays here
    return;
  }
  const bool privateMatch = Dvar_GetBoolByHash(LIVE_DVAR_PRIVATE_MATCH);
  if (privateMatch) AddTag(MATCHDATA_TAG_CATEGORY, 2);
  // Zeroed so that an id from the previous match cannot be taken for this one.
  s_md.dataFile.value = 0;
  if (!zqDataRecords_StartUploadBlob(task, privateMatch ? MATCHDATA_RECORD_PRIVATE : MATCHDATA_RECORD_PUBLIC,
                                     s_md.upload + 4, produced, &s_md.dataFile)) {
    EndChain(nullptr, 0);  // the wrapper gave the slot back
  }
}

int LiveStorage_OnMatchDataTask(int slot) {
  OnlineTask* task = &LiveStorage_GetTaskSet()->tasks[slot];
  // Type and controller are copied out first, because the slot is released before the next step
  // needs them.
  const uint32_t type = task->taskType;
  const int controller = task->controller;
  const int result =
      type == LIVESTORAGE_TASK_MATCHDATA_TAGS ? zqDataRecords_PollAnyState(task) : zqDataRecords_Poll(task);
  if (result == ONLINE_TASK_IN_PROGRESS) return result;
  // Released before the next step allocates its own slot. A failed step ends the chain, so later
  // steps can rely on the file ids of earlier ones.
  TaskManager_ReleaseTask(task);
  if (result != ONLINE_TASK_SUCCEEDED) return EndChain(nullptr, result);
  switch (type) {
    case LIVESTORAGE_TASK_MATCHDATA_UPLOAD:
      ClearUpload();
      StartTags(controller, s_md.dataFile.value, false);
      break;
    case LIVESTORAGE_TASK_MATCHDATA_TAGS: StartReport(controller); break;
    case LIVESTORAGE_TASK_MATCHDATA_REPORT: StartRules(controller); break;
    case LIVESTORAGE_TASK_MATCHRULES_UPLOAD: StartRulesTags(controller); break;
    default: s_md.tagCount = 0; break;
  }
  // Tells how the finished step went, not whether the next one could start.
  return result;
}

// Stands outside the chain: its type is not among those LiveStorage_UploadMatchData checks, so a
// pending report does not hold up an upload. The longest text is 85 characters and fits the
// buffer.
void LiveStorage_ReportPeerAuthFailure(int controller, uint64_t reporter, uint64_t host, uint64_t accused,
                                       uint32_t kind, int32_t extra) {
  char text[MATCHDATA_REPORT_SIZE];
  snprintf(text, sizeof(text), "%llu %llu %llu %u %d", static_cast<unsigned long long>(reporter),
           static_cast<unsigned long long>(host), static_cast<unsigned long long>(accused), kind, extra);
  OnlineTask* task = Alloc(controller, LIVESTORAGE_TASK_PEER_AUTH_REPORT);
  if (task) zqDataRecords_StartUploadText(task, MATCHDATA_RECORD_PEER_AUTH, text);
}

// Resets s_md alone; task slots still in use are not released.
void LiveStorage_ResetMatchDataForTest() {
  s_md.tagCount = 0;
  s_md.source = nullptr;
  s_md.sourceSize = 0;
  s_md.dataFile.value = 0;
  s_md.rulesFile.value = 0;
  ClearUpload();
}
