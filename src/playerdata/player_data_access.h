#pragma once
// Typed access to player data: a member by a path of name hashes and indices below a section's
// root, checked for the type the caller expects (a wrong type or a missing path is a drop
// error); the per-controller forms over the current source; the stat commands; text defaults.

#include <cstdint>

struct DDLContext;
struct DDLState;

constexpr int PLAYERDATA_MAX_PATH = 16;
constexpr int PLAYERDATA_TEXT_DEFAULTS_MAX = 0x18000;

// An integer leaf (types 0 to 3) read by its type.
int32_t PlayerData_ReadInt(const DDLState* state, const DDLContext* context);

bool PlayerData_GetBool(const DDLContext* context, const uint32_t* path, int count, int section);
bool PlayerData_GetBool(const DDLContext* context, uint32_t member, int section);
uint8_t PlayerData_GetByte(const DDLContext* context, const uint32_t* path, int count, int section);
uint8_t PlayerData_GetByte(const DDLContext* context, uint32_t member, int section);
float PlayerData_GetFloat(const DDLContext* context, const uint32_t* path, int count, int section);
float PlayerData_GetFloat(const DDLContext* context, uint32_t member, int section);
int32_t PlayerData_GetInt(const DDLContext* context, const uint32_t* path, int count, int section);
int32_t PlayerData_GetInt(const DDLContext* context, uint32_t member, int section);
const char* PlayerData_GetString(const DDLContext* context, const uint32_t* path, int count, int section);
const char* PlayerData_GetString(const DDLContext* context, uint32_t member, int section);

// Setters mark the member's bytes in the bitmap (may be null) before the type test.
bool PlayerData_SetSmallNumber(DDLContext* context, const uint32_t* path, int count, int value, uint8_t* bitmap,
                               int section);
bool PlayerData_SetSmallNumber(DDLContext* context, uint32_t member, int value, uint8_t* bitmap, int section);
bool PlayerData_SetByte(DDLContext* context, const uint32_t* path, int count, uint8_t value, uint8_t* bitmap,
                        int section);
bool PlayerData_SetByte(DDLContext* context, uint32_t member, uint8_t value, uint8_t* bitmap, int section);
bool PlayerData_SetInt(DDLContext* context, const uint32_t* path, int count, int32_t value, uint8_t* bitmap,
                       int section);
bool PlayerData_SetInt(DDLContext* context, uint32_t member, int32_t value, uint8_t* bitmap, int section);
bool PlayerData_SetString(DDLContext* context, const uint32_t* path, int count, const char* text, uint8_t* bitmap,
                          int section);
bool PlayerData_SetString(DDLContext* context, uint32_t member, const char* text, uint8_t* bitmap, int section);

// A named member (a script string) and its element by index or by element name; section 7 is
// the definition's root. A missing member or element drops.
bool PlayerData_GetBoolAt(const DDLContext* context, uint32_t member, int index, int section);
bool PlayerData_GetBoolAtName(const DDLContext* context, uint32_t member, uint32_t element, int section);
int32_t PlayerData_GetIntAt(const DDLContext* context, uint32_t member, int index, int section);
bool PlayerData_SetBoolAt(DDLContext* context, uint32_t member, int index, bool value, uint8_t* bitmap, int section);
bool PlayerData_SetBoolAtName(DDLContext* context, uint32_t member, uint32_t element, bool value, uint8_t* bitmap,
                              int section);
bool PlayerData_SetIntAt(DDLContext* context, uint32_t member, int index, int32_t value, uint8_t* bitmap, int section);
bool PlayerData_SetIntAtName(DDLContext* context, uint32_t member, uint32_t element, int32_t value, uint8_t* bitmap,
                             int section);

// Per controller, over its current source: defaults (false, 0, "") when it cannot be bound.
bool LiveStorage_GetBool(int controller, const uint32_t* path, int count, int section);
uint8_t LiveStorage_GetByte(int controller, const uint32_t* path, int count, int section);
float LiveStorage_GetFloat(int controller, const uint32_t* path, int count, int section);
int32_t LiveStorage_GetInt(int controller, const uint32_t* path, int count, int section);
int32_t LiveStorage_GetIntByHash(int controller, uint32_t member, int section);
const char* LiveStorage_GetString(int controller, const uint32_t* path, int count, int section);
// A drop error "we don't have stats yet" when the section cannot be bound.
bool LiveStorage_SetByte(int controller, const uint32_t* path, int count, uint8_t value, int section);
bool LiveStorage_SetInt(int controller, const uint32_t* path, int count, int32_t value, int section);
bool LiveStorage_SetPlayerDataByHash(int controller, uint32_t member, int32_t value, int section);

// Path text split in place at '.' and ' ' ("a.[3].b": member a, element 3, member b); more than
// the maximum is the fatal "Illegal specifier". True when at least one element was found.
bool PlayerData_SplitPath(char* text, const char** elements, int maximum, int* count);
// "path = value" lines of a raw file set from the definition's root; false without the file.
bool PlayerData_ApplyTextDefaults(DDLContext* context, const char* rawFileName);

// The member at the path below the section's root set from text by its type, when the
// definition has such a leaf; false (no error) when it has not: for members older data lacks.
bool PlayerData_SetIfPresent(DDLContext* context, const uint32_t* path, int count, const char* text, int section);
// Every top-level member not beginning with '_' walked as text, with nothing done per line;
// returns the characters the walk formatted.
int PlayerData_WalkMembers(const DDLContext* context, bool flag);
