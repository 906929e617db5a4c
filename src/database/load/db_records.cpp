#include "database/load/db_records.h"

#include <cstring>


const DBAssetDef* DB_GetAssetDef(uint32_t type) {
  for (int i = 0; i < g_scriptTextAssetDefCount; i++) {
    if (g_scriptTextAssetDefs[i].type == type) return &g_scriptTextAssetDefs[i];
  }
  for (int i = 0; i < g_dataAssetDefCount; i++) {
    if (g_dataAssetDefs[i].type == type) return &g_dataAssetDefs[i];
  }
  return nullptr;
}

bool DB_HasXAssetLoader(uint32_t type) { return DB_GetAssetDef(type) != nullptr; }

static uint32_t DB_ReadU32(const uint8_t* at) {
  uint32_t v;
  memcpy(&v, at, 4);
  return v;
}

bool DB_GetFieldCount(const DBFieldDef* field, const uint8_t* record, uint32_t* count) {
  const DBCount& c = field->count;
  switch (c.kind) {
    case DB_COUNT_FIXED:
      *count = c.fixed;
      return true;
    case DB_COUNT_U8:
      *count = record[c.offset];
      return true;
    case DB_COUNT_U16: {
      uint16_t v;
      memcpy(&v, record + c.offset, 2);
      *count = v;
      return true;
    }
    case DB_COUNT_I32: {
      const int32_t v = static_cast<int32_t>(DB_ReadU32(record + c.offset));
      *count = static_cast<uint32_t>(v);
      return v >= 0;
    }
    case DB_COUNT_U32:
      *count = DB_ReadU32(record + c.offset);
      return true;
    case DB_COUNT_U32_PRODUCT: {
      // Two u32 make at most 64 bits unsigned. The stored product is taken as a signed 32-bit
      // value: anything past it is refused.
      const uint64_t v = uint64_t{DB_ReadU32(record + c.offset)} * DB_ReadU32(record + c.offset2);
      *count = static_cast<uint32_t>(v);
      return v <= INT32_MAX;
    }
  }
  return false;
}

static uint32_t DB_FieldElementSize(const DBFieldDef* field) {
  return field->kind == DB_FIELD_RECORDS || field->kind == DB_FIELD_EMBEDDED ? field->record->size
                                                                              : field->elementSize;
}

bool DB_GetFieldTargetSize(const DBFieldDef* field, uint32_t count, uint64_t* size) {
  *size = static_cast<uint64_t>(count) * DB_FieldElementSize(field);
  return *size <= DB_RECORD_MAX_TARGET_BYTES;
}

