#pragma once
// Constant entity baselines: per map and game type a file of entity states that server and
// client both use as the delta base of entities never sent before.

#include "bgame/bg_state.h"

constexpr int CONST_BASELINE_MAX = 300;
constexpr int CONST_BASELINE_MAP_COUNT = 16;
constexpr int CONST_BASELINE_GAMETYPES_PER_MAP = 11;
constexpr int CONST_BASELINE_NAME_SIZE = 64;

int ConstBaselines_GetMax();
int ConstBaselines_GetCount();
// Null past the count.
const EntityState* ConstBaselines_Get(int index);
// The pair has baselines: it is listed and its file is in the zones.
bool ConstBaselines_Exist(const char* map, const char* gameType);
// False, with no baselines, when the pair is not listed, its file is missing or a default, or
// the file's length is not a whole number of records between 1 and CONST_BASELINE_MAX.
bool ConstBaselines_Load(const char* map, const char* gameType);
// The server's snapshot code keeps whether it sends against them.
bool ConstBaselines_GetFlag();
void ConstBaselines_SetFlag(bool on);
