#pragma once
// Omnvars: networked game variables defined by the omnvar table. Definitions are sorted
// global first, then per client, then those carried in the player state.

#include <cstdint>

constexpr int OMNVAR_MAX_COUNT = 330;
constexpr int OMNVAR_MAX_PLAYERSTATE_COUNT = 95;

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
  uint8_t defaultValue[8];
  const char* defaultText;
  int32_t encodeBase;
  int32_t bits;  // on the wire; negative for a signed value
  int32_t minValue;
  int32_t maxValue;
  uint32_t row;
};

// One value: a time word and the value word.
struct OmnvarSlot {
  uint32_t time;
  uint32_t value;
};

// Not built yet: the definitions of the omnvar table; none are loaded.
const OmnvarDef* Omnvar_GetDef(int index);
int Omnvar_GetGlobalCount();
int Omnvar_GetClientCount();
int Omnvar_GetPlayerStateCount();
int Omnvar_GetPlayerStateStartIndex();
int Omnvar_GetIndexBits();             // for an index below the player-state start
int Omnvar_GetPlayerStateIndexBits();  // for an index below the player-state count
// Not built yet: stands in for the table loader so that the coders can be exercised.
void Omnvar_SetDefinitionsForTest(const OmnvarDef* defs, int globalCount, int clientCount,
                                  int playerStateCount);
