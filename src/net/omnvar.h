#pragma once
// Omnvars: networked game variables defined by "mp/omnvars.csv", set by the game scripts on
// the server and read by name by the client game and the UI. Each value is a slot of two
// words {time, value}; the definition fixes its type, range and width on the wire. Definitions
// are sorted global first, then per client, then the per-client ones carried in the player
// state.

#include <cstdint>

#include "bgame/bg_omnvar_slot.h"

struct PlayerState;
struct StringTable;

constexpr int OMNVAR_MAX_COUNT = 330;
constexpr int OMNVAR_NAME_POOL_SIZE = 16384;
constexpr int OMNVAR_MAX_LOCAL_CLIENTS = 1;
constexpr const char* OMNVAR_TABLE = "mp/omnvars.csv";
// Columns 0 to 5 (name, the four flag columns, type) must be present.
constexpr int OMNVAR_REQUIRED_COLUMNS = 6;
// The game mode whose omnvars the filter letter Z selects.
constexpr uint32_t OMNVAR_Z_GAME_MODE = 6;

constexpr uint32_t OMNVAR_FLAG_REPORTED = 0x1;
constexpr uint32_t OMNVAR_FLAG_TIMED = 0x2;  // the slot's time travels with the value
constexpr uint32_t OMNVAR_FLAG_PER_CLIENT = 0x4;
constexpr uint32_t OMNVAR_FLAG_PLAYERSTATE = 0x8;

enum OmnvarType : uint32_t {
  OMNVAR_TYPE_BOOL = 1,
  OMNVAR_TYPE_FLOAT = 2,
  OMNVAR_TYPE_INT = 3,
  OMNVAR_TYPE_TIME = 4,
  OMNVAR_TYPE_STRING = 5,
};

struct OmnvarDef {
  const char* name;
  uint32_t flags;
  uint32_t type;
  // bool: one byte; float: f32; integer: the default less encodeBase as u32; time: the
  // default as u32; string: the index of the default among the "lui" constant strings.
  uint8_t defaultValue[8];
  const char* defaultText;
  int32_t encodeBase;
  int32_t bits;  // on the wire; negative for a signed value
  int32_t minValue;
  int32_t maxValue;
  uint32_t row;
};

void Omnvar_LoadDefinitions();
// As Omnvar_LoadDefinitions from the given table (null: none) for a game mode. Numbers that do
// not parse and names that do not fit the name pool are drop errors naming the table and row.
void Omnvar_LoadDefinitionsFromTable(const StringTable* table, uint32_t gameModeId);
void Omnvar_ResolveStringDefaults();

// Null for an index out of range.
const OmnvarDef* Omnvar_GetDef(int index);
int Omnvar_FindIndexByName(const char* name);
OmnvarSlot* Omnvar_GetValueForClient(int localClient, int index);
OmnvarSlot* Omnvar_GetServerValuePtr(int index, int clientNum, PlayerState* ps);
void Omnvar_InitClientValues(int localClient);
void Omnvar_CopyGlobalDefaults(OmnvarSlot* out);
void Omnvar_CopyClientDefaults(OmnvarSlot* out);
void Omnvar_CopyPlayerStateDefaults(OmnvarSlot* out);
bool Omnvar_GetStringValue(const OmnvarDef* def, const OmnvarSlot* slot, const char** text);
bool Omnvar_SetStringValue(const OmnvarDef* def, OmnvarSlot* slot, const char* text);
uint32_t Omnvar_GetClientTimeValue(const OmnvarDef* def, const OmnvarSlot* slot, int localClient);

int Omnvar_GetGlobalCount();
int Omnvar_GetClientCount();
int Omnvar_GetPlayerStateCount();
int Omnvar_GetPlayerStateStartIndex();
int Omnvar_GetIndexBits();
int Omnvar_GetPlayerStateIndexBits();
void Omnvar_GetClientBlockCount(int* count);
// Tests of the coders: these definitions in place of a loaded table, in their sorted order.
void Omnvar_SetDefinitionsForTest(const OmnvarDef* defs, int globalCount, int clientCount,
                                  int playerStateCount);
