#pragma once
// Reference fields of the records the game-state archive stores as images: each record type
// has a list of the fields that name other objects. Writing turns each into an index or a flag
// in a copy of the record and appends its text; reading puts the image into the live record
// and turns every reference back, with range checks.

#include <cstddef>
#include <cstdint>

struct MemFile;
struct GameEntity;
struct GameClient;
struct Sentient;
struct TurretInfo;

enum ArchiveFieldKind : uint32_t {
  AF_END = 0,
  AF_SCRIPT_STRING = 1,  // u32 script string
  AF_MODEL = 2,          // XModel pointer
  AF_ENTITY = 3,         // GameEntity pointer
  AF_ENTHANDLE = 4,
  AF_CLIENT = 5,
  AF_AGENT = 6,
  AF_VEHICLE = 7,
  AF_TURRET = 8,
  AF_SCRIPT_OBJECT = 9,  // u16 script object
  AF_BODY = 10,          // wqBodyHandle
  AF_SENTIENT = 11,
  AF_SENTIENT_HANDLE = 12,
  AF_PATH_NODE = 13,
  AF_ANIM_TREE = 14,
  AF_TAG_LINK = 15,  // 128-byte TagLink pointer
  AF_WEAPON = 16,    // WeaponValue
  AF_KIND_COUNT
};

struct ArchiveFieldDef {
  int32_t offset;
  uint32_t kind;
};

// Limits of the arrays that pointer fields index.
constexpr int G_ARCHIVE_MAX_VEHICLES = 8;
constexpr int G_ARCHIVE_MAX_SENTIENTS = 66;
constexpr int G_ARCHIVE_MAX_AGENTS = 24;
constexpr int G_ARCHIVE_MAX_TURRETS = 64;

// The archive's 1024-byte header, little-endian; bytes not named are zero.
struct GameStateArchiveHeader {
  uint32_t version;
  uint32_t mapChecksum;
  uint32_t dataChecksum;  // Adler-32 of the memory file's used bytes
  uint32_t migrationCount;
  uint32_t zero16;
  uint32_t scriptCheck[3];
  char mapName[256];
  char build[128];  // "%d %s": build number and date
  uint32_t globalOmnvarCount;
  uint32_t clientOmnvarCount;
  char gameType[128];
  char empty[16];
  uint32_t protocol;
  char text1[64];
  char text2[256];
  char text3[64];
  uint32_t callerWord;
  int32_t localTime[9];  // seconds, minutes, hours, day, month, year, weekday, yearday, dst
  uint32_t usedLength;
  uint8_t zero1000[24];
};
static_assert(sizeof(GameStateArchiveHeader) == 1024);
static_assert(offsetof(GameStateArchiveHeader, scriptCheck) == 20 && offsetof(GameStateArchiveHeader, mapName) == 32);
static_assert(offsetof(GameStateArchiveHeader, build) == 288 && offsetof(GameStateArchiveHeader, globalOmnvarCount) == 416);
static_assert(offsetof(GameStateArchiveHeader, gameType) == 424 && offsetof(GameStateArchiveHeader, protocol) == 568);
static_assert(offsetof(GameStateArchiveHeader, text1) == 572 && offsetof(GameStateArchiveHeader, text2) == 636);
static_assert(offsetof(GameStateArchiveHeader, text3) == 892 && offsetof(GameStateArchiveHeader, callerWord) == 956);
static_assert(offsetof(GameStateArchiveHeader, localTime) == 960 && offsetof(GameStateArchiveHeader, usedLength) == 996);

// The archive a level start reads: its header and memory file.
struct GameStateArchive {
  uint8_t header[sizeof(GameStateArchiveHeader)];
  MemFile* file;
};

extern const ArchiveFieldDef g_entityArchiveFields[];
extern const ArchiveFieldDef g_tagLinkArchiveFields[];
extern const ArchiveFieldDef g_clientArchiveFields[];
extern const ArchiveFieldDef g_agentArchiveFields[];
extern const ArchiveFieldDef g_sentientArchiveFields[];
extern const ArchiveFieldDef g_turretArchiveFields[];

// The copy in scratch is converted, written, then the live record's trailing data follows.
void G_WriteArchiveRecord(const ArchiveFieldDef* fields, const void* record, void* scratch, size_t size,
                          MemFile* file);
// Converts one field of the copy; an index out of range is a drop error.
void WriteField1(const ArchiveFieldDef* field, uint8_t* copy, const uint8_t* record);
void WriteField2(const ArchiveFieldDef* field, const uint8_t* record, MemFile* file);
// Reads the image into the live record and resolves its fields; a bad reference clears every
// reference field of the record and is the drop error "ReadField: %s".
void ReadField(const ArchiveFieldDef* fields, void* record, size_t size, GameStateArchive* archive);
// The error text, or null when the field resolved.
const char* G_ResolveArchiveField(const ArchiveFieldDef* field, uint8_t* record, GameStateArchive* archive);
void G_ArchiveRead(void* buffer, size_t count, GameStateArchive* archive);

// A 1-byte length for limits up to 256, else 2 bytes; then the bytes without terminator.
void G_WriteArchiveString(const char* text, int limit, MemFile* file);
// A length not below the limit is "GAME_ERR_SAVEGAME_BAD".
void G_ReadArchiveString(char* buffer, int limit, GameStateArchive* archive);

// Drops the script strings and entity handles a record holds.
void G_FreeRecordFields(const ArchiveFieldDef* fields, void* record);
void G_FreeClientFields(GameClient* client);
void G_FreeEntityFields(GameEntity* ent);
void G_FreeSentientFields(Sentient* sentient);
void G_FreeTurretFields(TurretInfo* turret);

// Formats at most 512 characters; every level is a drop error here (the archive comes from
// another host: it ends the restoring level start, not the process).
void G_ArchiveError(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
