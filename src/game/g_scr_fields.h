#pragma once
// Script fields of native records: the row form, the field types, the generic reader and
// writer over the parameter stack, the entity field table and the dispatch of a field number
// to the record kind that holds it; and the bridge helpers between entities and scripts.

#include <cstddef>
#include <cstdint>

#include "game/g_records.h"

enum ScriptFieldType : uint32_t {
  F_INT = 0,
  F_SHORT = 1,
  F_USHORT = 2,
  F_BYTE = 3,
  F_FLOAT = 4,
  F_TEXT = 5,
  F_STRING = 6,  // canonical script string id
  F_VECTOR = 7,
  F_ENTITY = 8,
  F_ENTHANDLE = 9,
  F_ENTNUM = 10,
  F_CHAR = 11,
  F_CUSTOM_FIRST = 12,  // 12 to 15: only their getters and setters serve them
  F_CUSTOM_LAST = 15,
  F_YAW = 16,
  F_OBJECT = 17,
  F_MODEL = 18,
};

// The record kind of a field number of class "entity", in bits 13 to 15.
constexpr uint32_t FIELD_KIND_MASK = 0xE000;
constexpr uint32_t FIELD_KIND_SENTIENT = 0x2000;
constexpr uint32_t FIELD_KIND_CLIENT = 0x6000;
constexpr uint32_t FIELD_KIND_VEHICLE = 0x8000;
constexpr uint32_t FIELD_KIND_AGENT = 0xA000;
constexpr int ENTITY_FIELD_COUNT = 14;

// One row of a field table over records of one kind (entities, sentients, clients).
template <typename Record>
struct ScriptFieldRow {
  const uint32_t* name;  // the global holding the name's script string
  uint32_t canonicalId;
  size_t offset;
  ScriptFieldType type;
  void (*setter)(Record* record, int field);
  void (*getter)(Record* record, int field);
};
using ScriptFieldDef = ScriptFieldRow<GameEntity>;

// Rows in table order; a row whose name is null ends it.
extern const ScriptFieldDef g_entityFields[ENTITY_FIELD_COUNT + 1];
const ScriptFieldDef* G_FindEntityFieldByCanonicalId(uint32_t canonicalId);

void G_RegisterEntityFields();
void Scr_ReadFieldByType(void* record, ScriptFieldType type, size_t offset);
void Scr_WriteFieldByType(void* record, ScriptFieldType type, size_t offset);
// Registers the rows of a table ended by a null name on class "entity" with field numbers
// kind | row index.
void G_RegisterEntityClassField(uint32_t name, uint32_t canonicalId, uint32_t fieldNumber);
template <typename Record>
void G_RegisterFieldTable(const ScriptFieldRow<Record>* rows, uint32_t kind) {
  for (uint32_t i = 0; rows[i].name; i++) G_RegisterEntityClassField(*rows[i].name, rows[i].canonicalId, kind | i);
}
// A row's getter, or the generic reader with the row's type and offset.
template <typename Record>
void G_GetRowField(const ScriptFieldRow<Record>& row, Record* record, int field) {
  if (row.getter) {
    row.getter(record, field);
  } else {
    Scr_ReadFieldByType(record, row.type, row.offset);
  }
}
template <typename Record>
void G_SetRowField(const ScriptFieldRow<Record>& row, Record* record, int field) {
  if (row.setter) {
    row.setter(record, field);
  } else {
    Scr_WriteFieldByType(record, row.type, row.offset);
  }
}
void G_GetEntityField(uint32_t entnum, uint32_t field);
bool G_SetEntityField(uint32_t entnum, uint32_t field);
void Scr_GetObjectField(uint32_t classNum, uint32_t objectNum, uint32_t field);
bool Scr_SetObjectField(uint32_t classNum, uint32_t objectNum, uint32_t field);
void G_CopyEntityFields(GameEntity* dst, const GameEntity* src);
void G_CopyEntityScriptVariables(GameEntity* dst, const GameEntity* src);

// Field setters that scripts and the movers share.
void G_ScriptSetOrigin(GameEntity* ent, const float* origin);
void G_ScriptSetAngles(GameEntity* ent, const float* angles);

// Bridge helpers (class 0 "entity" unless said).
GameEntity* Scr_GetEntityArg(uint32_t index);
GameEntity* Scr_GetEntityArgOrNull(uint32_t index);
uint32_t Scr_StartEntityThread(GameEntity* ent, uint32_t handle, uint32_t paramCount);
// The game type's entity callback, with the entity as self (nothing before the game type's
// scripts give the handle).
void G_SetEntityCallbackHandle(uint32_t handle);
void G_RunEntityCallback(GameEntity* ent);
void G_FreeEntityScriptObject(GameEntity* ent);
