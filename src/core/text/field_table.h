#pragma once
// Key-value field tables: texts of backslash-separated keys and values set the fields of a
// structure described by rows {key, byte offset, type}, matched by the CRC-32 of the key.

#include <cstdint>

enum FieldType : int32_t {
  FIELD_TYPE_CALLBACK = 0,     // the caller's callback does the work
  FIELD_TYPE_STRING_1024 = 1,  // char[1024]
  FIELD_TYPE_STRING_64 = 2,    // char[64]
  FIELD_TYPE_STRING_256 = 3,   // char[256]
  FIELD_TYPE_INT = 4,
  FIELD_TYPE_BOOL_INT = 5,
  FIELD_TYPE_BOOL_BYTE = 6,
  FIELD_TYPE_FLOAT = 7,
  FIELD_TYPE_MPH_TO_IPS = 8,    // f32, miles per hour to inches per second
  FIELD_TYPE_MILLISECONDS = 9,  // i32, seconds to milliseconds
  FIELD_TYPE_EFFECT = 10,
  FIELD_TYPE_MODEL = 11,
  FIELD_TYPE_NONE = 12,
  FIELD_TYPE_MATERIAL = 13,
  FIELD_TYPE_SOUND_ALIAS = 14,
  FIELD_TYPE_TRACER = 15,
  FIELD_TYPE_LASER = 16,
  FIELD_TYPE_COUNT = 17,
};

constexpr int FIELD_TOKEN_SIZE = 1024;
constexpr int FIELD_ASSET_NAME_SIZE = 8192;
constexpr uint32_t FIELD_ASSET_TYPE_TRACER = 56;
constexpr uint32_t FIELD_ASSET_TYPE_LASER = 67;

struct FieldDef {
  const char* name;
  int32_t offset;
  int32_t type;       // FieldType
  uint32_t nameHash;  // 0 until the table is prepared
};

using FieldCallback = void (*)(void* field, const char* value);

// The fields that name assets (effect, model, material, sound alias, tracer, laser) hold what
// the asset database's lookup of that type finds: the database registers them as it starts. A
// type with no lookup leaves its field null.
using FieldAssetLookup = const void* (*)(const char* name);
void Com_SetFieldAssetLookup(int type, FieldAssetLookup lookup);
// Custom types are not used: every type from 17 on is refused.
using FieldCustomSetter = void (*)(void* structure, const FieldDef* row, const char* value);

// 1 on success, 0 when a field could not be set.
int32_t Com_ParseFieldString(void* structure, FieldDef* fields, int count, const char* text,
                             int customTypeCount, FieldCustomSetter customSetter,
                             FieldCallback callback);
int32_t Com_ParseFieldsIntoStruct(void* structure, FieldDef* fields, int count, const char* text,
                                  int customTypeCount, FieldCustomSetter customSetter,
                                  FieldCallback callback);
void Com_PrepareFieldTable(FieldDef* fields, int count);
void Com_ParseField(void* structure, const FieldDef* row, const char* value, bool* failed,
                    FieldCallback callback);
