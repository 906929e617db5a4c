#pragma once
// The script object classes of game records: per class a field array (the game fields that
// scripts see) and an entity array (record number -> entity object); the removed-entity list;
// the spawn-key type list; the game variable and the level-shutdown sweep.

#include <cstdint>

constexpr int SCR_CLASS_COUNT = 6;
constexpr uint32_t CLASS_NUM_ENTITY = 0;
constexpr uint32_t CLASS_NUM_HUDELEM = 1;
constexpr uint32_t CLASS_NUM_PATHNODE = 2;
constexpr uint32_t CLASS_NUM_VEHICLENODE = 3;
constexpr uint32_t CLASS_NUM_VEHICLETRACKSEGMENT = 4;
constexpr uint32_t CLASS_NUM_FXENTITY = 5;
constexpr const char* SCR_KEY_TYPE_LIST_NAME = "*";

struct ScriptClass {
  uint32_t fieldArray;
  uint32_t entityArray;
};

extern const char* const g_scrClassNames[SCR_CLASS_COUNT];

// A spawn-key record {u16 canonical string id, u8 field type}; a list ends with an id of 0.
struct ScriptKeyType {
  uint8_t id[2];
  uint8_t type;
};
static_assert(sizeof(ScriptKeyType) == 3);

// Object id -> save number (the level-shutdown marks), and back.
struct ScriptSaveIdMap {
  uint16_t forward[40960];
  uint16_t back[40960];
  uint16_t count;
  uint16_t tableMark;
};
extern ScriptSaveIdMap g_scrSaveIdMap;

void Scr_ClearClassIds();
void Scr_AllocClassArrays(uint32_t classNum);
void Scr_FreeClassArrays(uint32_t classNum);
// Whether the classes are set up (from VM reset to VM state release).
void Scr_SetClassesActive(bool active);
bool Scr_AreClassesActive();
uint32_t Scr_GetClassFieldArray(uint32_t classNum);
uint32_t Scr_GetClassEntityArray(uint32_t classNum);
void Scr_RegisterClassField(uint32_t classNum, uint32_t name, uint32_t canonicalId, int field);
// The field index of a name given as the text of a script string, or -1.
int Scr_GetClassFieldOffset(uint32_t classNum, const char* name);

uint32_t Scr_GetEntityId(uint32_t entnum, uint32_t classNum);
uint32_t Scr_GetEntityIdIfExists(uint32_t entnum, uint32_t classNum);
uint32_t Scr_GetEntityRefFromObject(uint32_t id);
void Scr_FreeEntityNum(uint32_t entnum, uint32_t classNum);
void Scr_FreeRemovedEntities();
uint32_t Scr_GetRemovedEntityHead();
// For the restore of saved state: the list's head and a class's entity array are replaced, the
// new ones taking the references the caller holds.
void Scr_SetRemovedEntityHead(uint32_t id);
void Scr_SetClassEntityArray(uint32_t classNum, uint32_t array);
void Scr_ClearEntityScriptState(uint32_t entnum, uint32_t classNum);
void Scr_CopyEntityFields(uint32_t fromNum, uint32_t toNum, uint32_t classNum);
// The last reference of a field-less entity object went: its element leaves the entity array.
void Scr_RemoveEntityArrayElement(uint32_t classNum, uint32_t entnum);

void Scr_LoadKeyTypeList();
// Forgets the list (its memory goes with the program user hunk).
void Scr_ForgetKeyTypeList();
// Reads the records of the list's raw file into out (count records, no terminator); false
// when one is cut short. With out null it only counts them.
bool Scr_ParseKeyTypeList(const uint8_t* data, uint32_t size, ScriptKeyType* out, uint32_t* count);
uint32_t Scr_FindKeyFieldType(uint32_t canonicalId, uint8_t* type);

void Scr_InitGameVariable();
void Scr_FreeGameVariable();
uint32_t Scr_GetGameVariable();  // its child index in pool 0, 0 when none
// A standalone variable of pool 0 becomes the game variable (the old one must be freed).
void Scr_SetGameVariable(uint32_t child);
void Scr_MarkFromGameVariable();
// Marks an object and every object its children hold, recursively, as kept.
void Scr_MarkObject(uint32_t id);
void Scr_SweepUnmarkedObjects();

struct ScriptChecksum {
  uint32_t checksum;
  uint32_t zero;
};
ScriptChecksum Scr_GetChecksum();
