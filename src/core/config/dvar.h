#pragma once
// Configuration variables: typed settings known only by the 32-bit hash of their name.
// One static registry shared by every thread; per-thread modified and permitted flag words.

#include <cstdint>

struct MemFile;

constexpr int DVAR_MAX_COUNT = 8192;
constexpr int DVAR_HASH_BUCKET_COUNT = 2048;
constexpr uint32_t DVAR_HASH_BUCKET_MASK = DVAR_HASH_BUCKET_COUNT - 1;
// The longest text a string setter keeps, and the longest text a from-text setter reads.
constexpr int DVAR_MAX_STRING_CHARS = 2047;
constexpr int DVAR_MAX_TEXT_CHARS = 1023;
// What Dvar_StringToEnum answers for a text that names no value (never a valid index).
constexpr int DVAR_INVALID_ENUM_INDEX = -1337;

// DvarType (the record's type byte).
constexpr uint8_t DVAR_TYPE_BOOL = 0;
constexpr uint8_t DVAR_TYPE_FLOAT = 1;
constexpr uint8_t DVAR_TYPE_VEC2 = 2;
constexpr uint8_t DVAR_TYPE_VEC3 = 3;
constexpr uint8_t DVAR_TYPE_VEC4 = 4;
constexpr uint8_t DVAR_TYPE_INT = 5;
constexpr uint8_t DVAR_TYPE_ENUM = 6;
constexpr uint8_t DVAR_TYPE_STRING = 7;
constexpr uint8_t DVAR_TYPE_COLOR = 8;
constexpr uint8_t DVAR_TYPE_VEC3_COLOR = 9;
constexpr uint8_t DVAR_TYPE_COUNT = 10;

// Flag bits of a record. Bits not named here (0x40, 0x4000, 0x10000) are carried as given.
constexpr uint32_t DVAR_ARCHIVE = 0x1;     // written to "config_mp.cfg"; "seta" adds it
constexpr uint32_t DVAR_LATCH = 0x2;       // outside changes wait in the latched value
constexpr uint32_t DVAR_PROTECTED = 0x4;   // console changes refused while the config guard is 0
constexpr uint32_t DVAR_SYSTEMINFO = 0x8;  // server configstrings; server script client data
constexpr uint32_t DVAR_CLIENT_SCRIPT = 0x10;  // client script client data
constexpr uint32_t DVAR_SAVED = 0x80;          // kept in the game-state archive
constexpr uint32_t DVAR_EXTERNAL = 0x100;      // created by a set before any registration
constexpr uint32_t DVAR_USERINFO = 0x200;
constexpr uint32_t DVAR_SERVERINFO = 0x400;
constexpr uint32_t DVAR_READONLY = 0x800;
constexpr uint32_t DVAR_SERVERINFO_BIG = 0x1000;
constexpr uint32_t DVAR_INIT = 0x2000;  // read-only; registration takes the default
constexpr uint32_t DVAR_UI_WATCHED = 0x20000;
constexpr uint32_t DVAR_ALL_FLAGS = 0xFFFFFFFFu;

// DvarSetSource: who asks for a change.
enum DvarSetSource : uint32_t {
  DVAR_SOURCE_INTERNAL = 0,   // code
  DVAR_SOURCE_EXTERNAL = 1,   // console and configuration-file commands
  DVAR_SOURCE_SCRIPT = 2,     // game scripts
  DVAR_SOURCE_UISCRIPT = 3,   // menu scripts
  DVAR_SOURCE_SERVERCMD = 4,  // script client data sent by the server
};

union DvarValue {
  bool enabled;
  int32_t integer;
  uint32_t unsignedInt;
  float value;
  float vector[4];
  const char* string;  // interned
  uint8_t color[4];
};
static_assert(sizeof(DvarValue) == 16);

union DvarLimits {
  struct {
    int32_t stringCount;
    const char* const* strings;
  } enumeration;
  struct {
    int32_t min;
    int32_t max;
  } integer;
  struct {
    float min;
    float max;
  } value;  // float, vectors; vec3 colour uses only max
};
static_assert(sizeof(DvarLimits) == 16);

struct Dvar;
// May refuse a proposed value by returning false.
typedef bool (*DvarDomainFunc)(Dvar* dvar, DvarValue newValue);

struct Dvar {
  uint32_t hash;
  uint32_t flags;
  uint8_t type;
  uint8_t modified;
  DvarValue current;
  DvarValue latched;
  DvarValue reset;
  DvarLimits domain;
  DvarDomainFunc domainFunc;
  Dvar* hashNext;
};

// One entry of a variable list read from or written to text.
struct DvarListEntry {
  uint32_t hash;
  uint32_t unused;
  const char* name;
};
static_assert(sizeof(DvarListEntry) == 16);

// Names and registry.
uint32_t Dvar_HashName(const char* name);
const char* Dvar_HashToText(const Dvar* dvar);
bool Dvar_IsValidName(const char* text);
Dvar* Dvar_FindByHash(uint32_t hash);
Dvar* Dvar_FindByHashAny(uint32_t hash);
Dvar* Dvar_FindByName(const char* name);
void Dvar_ForEach(void (*callback)(Dvar* dvar, void* userData), void* userData);
void Dvar_Init();
void Dvar_Shutdown();
void Dvar_ResetLocks();

// Registration: the existing record, or a new one. The name text is used only in the
// creation error message.
Dvar* Dvar_RegisterBool(uint32_t hash, const char* name, bool value, uint32_t flags);
Dvar* Dvar_RegisterFloat(uint32_t hash, const char* name, float value, float min, float max,
                         uint32_t flags);
Dvar* Dvar_RegisterInt(uint32_t hash, const char* name, int value, int min, int max,
                       uint32_t flags);
// valueList ends with a null entry.
Dvar* Dvar_RegisterEnum(uint32_t hash, const char* name, const char* const* valueList,
                        int defaultIndex, uint32_t flags);
Dvar* Dvar_RegisterString(uint32_t hash, const char* name, const char* value, uint32_t flags);
Dvar* Dvar_RegisterVec2(uint32_t hash, const char* name, float x, float y, float min, float max,
                        uint32_t flags);
Dvar* Dvar_RegisterVec3(uint32_t hash, const char* name, float x, float y, float z, float min,
                        float max, uint32_t flags);
Dvar* Dvar_RegisterVec3v(uint32_t hash, const char* name, const float* v, float min, float max,
                         uint32_t flags);
Dvar* Dvar_RegisterVec4(uint32_t hash, const char* name, float x, float y, float z, float w,
                        float min, float max, uint32_t flags);
Dvar* Dvar_RegisterVec3Color(uint32_t hash, const char* name, float x, float y, float z, float max,
                             uint32_t flags);
Dvar* Dvar_RegisterColor(uint32_t hash, const char* name, float r, float g, float b, float a,
                         uint32_t flags);

// Setting.
void Dvar_SetVariant(Dvar* dvar, DvarValue value, DvarSetSource source);
void Dvar_SetBoolWithSource(Dvar* dvar, bool value, DvarSetSource source);
void Dvar_SetIntWithSource(Dvar* dvar, int value, DvarSetSource source);
void Dvar_SetFloatWithSource(Dvar* dvar, float value, DvarSetSource source);
void Dvar_SetVec3WithSource(Dvar* dvar, float x, float y, float z, DvarSetSource source);
void Dvar_SetColorWithSource(Dvar* dvar, float r, float g, float b, float a, DvarSetSource source);
void Dvar_SetStringWithSource(Dvar* dvar, const char* value, DvarSetSource source);
void Dvar_SetFromStringWithSource(Dvar* dvar, const char* text, DvarSetSource source);
void Dvar_SetBool(Dvar* dvar, bool value);
void Dvar_SetInt(Dvar* dvar, int value);
void Dvar_SetFloat(Dvar* dvar, float value);
void Dvar_SetVec3(Dvar* dvar, float x, float y, float z);
void Dvar_SetColor(Dvar* dvar, float r, float g, float b, float a);
void Dvar_SetString(Dvar* dvar, const char* value);
void Dvar_SetFromString(Dvar* dvar, const char* text);
void Dvar_SetFromReset(Dvar* dvar, DvarSetSource source);

// By hash or name: an absent variable is created as a string variable with DVAR_EXTERNAL.
void Dvar_SetBoolByHash(uint32_t hash, const char* name, bool value);
void Dvar_SetIntByHash(uint32_t hash, const char* name, int value);
void Dvar_SetFloatByHash(uint32_t hash, const char* name, float value);
void Dvar_SetStringByHash(uint32_t hash, const char* name, const char* value);
void Dvar_SetFromStringByHash(uint32_t hash, const char* name, const char* text,
                              DvarSetSource source);
void Dvar_SetFromStringByName(const char* name, const char* text, DvarSetSource source);
void Dvar_SetCommand(uint32_t hash, const char* name, const char* text);
void Dvar_SetCommandByName(const char* name, const char* text);

// Other record operations.
void Dvar_AddFlags(Dvar* dvar, uint32_t flags);
void Dvar_SetFlags(Dvar* dvar, uint32_t flags);
void Dvar_ClearModified(Dvar* dvar);
void Dvar_MarkModified(Dvar* dvar);
void Dvar_SetDomainFunc(Dvar* dvar, DvarDomainFunc callback);
// Called after each change of a variable that carries DVAR_UI_WATCHED (null: none).
void Dvar_SetWatchedChangeHook(void (*hook)(const Dvar* dvar));
void Dvar_SetConfigFileGuard(uint8_t guard);
void Dvar_SetLatchedValue(Dvar* dvar, DvarValue value);
void Dvar_UpdateValue(Dvar* dvar, DvarValue value);
void Dvar_UpdateResetValue(Dvar* dvar, DvarValue value);
bool Dvar_AnyLatchedPending();

// Getters: a null record or an absent hash gives false, 0 or the empty text.
bool Dvar_GetBool(const Dvar* dvar);
bool Dvar_GetBoolByHash(uint32_t hash);
int Dvar_GetInt(const Dvar* dvar);
int Dvar_GetIntByHash(uint32_t hash);
int Dvar_GetIntAnyByHash(uint32_t hash);
float Dvar_GetFloat(const Dvar* dvar);
float Dvar_GetFloatByHash(uint32_t hash);
const char* Dvar_GetString(const Dvar* dvar);
const char* Dvar_GetStringByHash(uint32_t hash);
void Dvar_GetColor(const Dvar* dvar, float* color);
void Dvar_GetColorByHash(uint32_t hash, float* color);  // white when absent
const char* Dvar_GetValueText(const Dvar* dvar);
const char* Dvar_GetValueTextByHash(uint32_t hash);
const char* Dvar_GetCurrentText(const Dvar* dvar);
const char* Dvar_GetLatchedText(const Dvar* dvar);
const char* Dvar_GetValueTextOr(uint32_t hash, const char* fallback);
void Dvar_GetValueTextToBuffer(uint32_t hash, char* buffer, int size);
const char* Dvar_EnumNameFromIndexText(const Dvar* dvar, const char* text);

// Conversions. Texts come back in va buffers.
const char* Dvar_ValueToString(const Dvar* dvar, DvarValue value);
void Dvar_ValueToStringBuffer(const Dvar* dvar, DvarValue value, char* buffer, int size);
// A string result is the text pointer itself, not a copy.
DvarValue Dvar_StringToValue(uint8_t type, DvarLimits domain, const char* text);
int Dvar_StringToEnum(const DvarLimits* domain, const char* text);
void Dvar_StringToColor(const char* text, uint8_t* color);
bool Dvar_ValueInDomain(uint8_t type, DvarValue value, DvarLimits domain);
DvarValue Dvar_ClampValueToDomain(uint8_t type, DvarValue value, int fallbackIndex,
                                  DvarLimits domain);
bool Dvar_ValuesEqual(uint8_t type, DvarValue a, DvarValue b);

// Tables of variables in text, and the saved-state form in memory files. Loading sets every
// listed variable to its reset value first, then takes a value for each line that names one;
// strict loading is true only when every row was named. The list forms are the same three:
// loading strictly, loading not strictly, writing.
bool Dvar_LoadTableFromText(const DvarListEntry* table, int count, const char* text,
                            const char* sessionName, bool strict);
bool Dvar_WriteTableToText(const DvarListEntry* table, int count, char* buffer, int size);
bool Dvar_LoadListFromText(const DvarListEntry* list, int count, const char* text,
                           const char* sessionName);
bool Dvar_LoadListFromTextPartial(const DvarListEntry* list, int count, const char* text,
                                  const char* sessionName);
bool Dvar_WriteListToText(const DvarListEntry* list, int count, char* buffer, int size);
void Dvar_WriteToMemFile(MemFile* file, uint32_t mask);
void Dvar_ReadFromMemFile(MemFile* file);

// Advances at every change of any variable's value (a reader sees that something changed).
uint32_t Dvar_GetChangeCount();
// Per-thread flag words of the calling thread.
uint32_t Dvar_GetModifiedFlags();
void Dvar_AddModifiedFlags(uint32_t flags);
void Dvar_ClearModifiedFlags(uint32_t flags);
uint32_t Dvar_GetPermittedFlags();
void Dvar_SetPermittedFlags(uint32_t flags);
// Called by the server thread at its start: the main thread's changes to server-owned
// variables are then accounted to this thread's modified flags.
void Dvar_PublishServerThreadModifiedFlags();
