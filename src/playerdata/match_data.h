#pragma once
// Live storage's part of the match data: the breadcrumb trail of player positions, the party
// grouping, the players' ids, and at the end of the match the upload chain (the compressed
// record with its tags, the playlist report, the match rules in use). Also the report of a
// failed peer authentication.

#include <cstdint>

struct DDLContext;
struct GameClient;
struct GameEntity;
class qvKeyValuePair;

constexpr int MATCHDATA_BREADCRUMB_CLIENTS = 12;
constexpr int MATCHDATA_BREADCRUMB_BYTES = 28800;
constexpr int MATCHDATA_BREADCRUMB_SAMPLE = 8;
constexpr int MATCHDATA_PLAYERS = 30;
constexpr int MATCHDATA_TAGS_MAX = 60;
// A tag list with more leading player tags than this leaves no room for the match rules' two.
constexpr int MATCHDATA_PLAYER_TAGS_MAX = 58;
// A u32 length, then the compressed record.
constexpr uint32_t MATCHDATA_UPLOAD_SIZE = 261124;
constexpr uint32_t MATCHDATA_UPLOAD_DATA_SIZE = MATCHDATA_UPLOAD_SIZE - 4;
constexpr int MATCHDATA_REPORT_SIZE = 128;

// Tag keys.
constexpr uint64_t MATCHDATA_TAG_GAMETYPE = 0;
constexpr uint64_t MATCHDATA_TAG_MAP = 1;
constexpr uint64_t MATCHDATA_TAG_PLAYER = 4;
constexpr uint64_t MATCHDATA_TAG_FILE = 7;
constexpr uint64_t MATCHDATA_TAG_CATEGORY = 8;

// Data records of the upload chain and the peer report.
constexpr uint32_t MATCHDATA_RECORD_PUBLIC = 1;
constexpr uint32_t MATCHDATA_RECORD_PRIVATE = 2;
constexpr uint32_t MATCHDATA_RECORD_RULES = 3;
constexpr uint32_t MATCHDATA_RECORD_REPORT = 4;
constexpr uint32_t MATCHDATA_RECORD_PEER_AUTH = 9;

// Live-storage task types of the chain, in order, and of the peer report.
constexpr uint32_t LIVESTORAGE_TASK_MATCHDATA_UPLOAD = 6;
constexpr uint32_t LIVESTORAGE_TASK_MATCHDATA_TAGS = 7;
constexpr uint32_t LIVESTORAGE_TASK_MATCHDATA_REPORT = 8;
constexpr uint32_t LIVESTORAGE_TASK_MATCHRULES_UPLOAD = 9;
constexpr uint32_t LIVESTORAGE_TASK_MATCHRULES_TAGS = 10;
constexpr uint32_t LIVESTORAGE_TASK_PEER_AUTH_REPORT = 30;

// Settings: the upload on or off (int 0..1), the room of the compressed record (int 14336 ..
// 0x3FC00), and the active playlist's number.
constexpr uint32_t LIVESTORAGE_DVAR_UPLOAD_MATCH_DATA = 0x9370FD4B;
constexpr uint32_t LIVESTORAGE_DVAR_MATCH_DATA_ROOM = 0xDB60F655;
constexpr uint32_t LIVESTORAGE_DVAR_PLAYLIST = 0xE2CFFDDD;

// The session's members as the party grouping reads them: 9-byte records, the list ending at the
// first party id of 0.
#pragma pack(push, 1)
struct PartyIdRecord {
  uint64_t partyId;
  uint8_t flag;
};
#pragma pack(pop)
static_assert(sizeof(PartyIdRecord) == 9);
struct PartyIdList {
  PartyIdRecord records[MATCHDATA_PLAYERS];
};
static_assert(sizeof(PartyIdList) == 270);

// The lobby party's members in their slots.
void PartyIdList_FromLobbyParty(PartyIdList* out);

// (stance << 5) | motion of a client's movement flags.
int LiveStorage_GetMotionState(const GameClient* client);
int LiveStorage_MotionStateOfFlags(uint32_t moveFlags);

// The breadcrumb header: its length, the sampling interval and the map's compass.
void LiveStorage_WriteBreadcrumbHeader();
// One sample of a client (below MATCHDATA_BREADCRUMB_CLIENTS) at a time value; the script's
// first value is 16 bits and the last a byte, -1 for out of range. A sample past the trail's
// end is dropped.
void LiveStorage_RecordBreadcrumb(int clientNum, int firstValue, int timeValue, int lastValue);
// The eight bytes of a player's sample: position on the compass, height, view, motion, the
// script's values and health.
void LiveStorage_PackBreadcrumb(const GameEntity* ent, int firstValue, int lastValue,
                                uint8_t out[MATCHDATA_BREADCRUMB_SAMPLE]);
// The party grouping into players[i].partyID (online games with the grouping setting on).
void LiveStorage_RecordPartyIds(DDLContext* context, const PartyIdList* list);
// The player whose playerID.xuid reads as the id, or -1 (never for id 0).
int LiveStorage_FindMatchDataPlayer(uint64_t id);

// The record the script hands over at the match end: its definition name and buffer, kept until
// the upload has compressed it.
void LiveStorage_SetMatchDataSource(const char* defName, uint8_t* buffer, int size);
// The start of the upload chain; runs from the command buffer of local client 0.
void LiveStorage_UploadMatchData(int localClient);
// The live-storage handler of the chain's slots (types 6 to 10).
int LiveStorage_OnMatchDataTask(int slot);

// "%llu %llu %llu %u %d" as data record 9.
void LiveStorage_ReportPeerAuthFailure(int controller, uint64_t reporter, uint64_t host, uint64_t accused,
                                       uint32_t kind, int32_t extra);

// The tag list of a bound record: the players' ids, the map's and the game type's indexes in
// the server's lists; false (no tags) when either is not there.
bool LiveStorage_BuildMatchDataTags(DDLContext* context);
const qvKeyValuePair* LiveStorage_GetMatchDataTags(int* count);
// Deflates a record into the upload buffer, within the room setting: the bytes produced, 0 when
// it does not fit.
uint32_t LiveStorage_CompressMatchData(const uint8_t* source, uint32_t size);
// The compressed record of the last upload (u32 length first), empty once the tags went out.
const uint8_t* LiveStorage_GetMatchDataUpload(uint32_t* length);
// Tests: the chain's state as at start-up.
void LiveStorage_ResetMatchDataForTest();
