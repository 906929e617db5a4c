/*
 * Fills a structure from backslash-separated key and value text, guided by a table of rows that
 * give a key, a byte offset and a type. The table is hashed and sorted once, in place, so that a
 * key can be found by binary search on its CRC-32. For a key that is found, the parse loop passes
 * its value to Com_ParseField for every row sharing the hash. Asset fields go through lookup
 * functions kept by type, which must be registered before a text that uses them is parsed.
 */
#include "core/text/field_table.h"

#include <zlib.h>

#include <cstdlib>
#include <cstring>

#include "core/platform/com_error.h"
#include "core/text/q_string.h"

// Set once at start-up, before any table is parsed.
static FieldAssetLookup s_fieldAssetLookups[FIELD_TYPE_COUNT];

void Com_SetFieldAssetLookup(int type, FieldAssetLookup lookup) {
  // A type outside the table is ignored; setting a type again replaces its lookup.
  if (type >= 0 && type < FIELD_TYPE_COUNT) s_fieldAssetLookups[type] = lookup;
}

static const void* Com_FindFieldAsset(int type, const char* name) {
  const FieldAssetLookup lookup = s_fieldAssetLookups[type];
  return lookup ? lookup(name) : nullptr;
}

static uint32_t Com_FieldNameHash(const char* name) {
  // A row without a name gets 0, the same value that marks an unprepared row. The CRC runs over
  // the raw bytes, so keys are case-sensitive.
  if (!name) return 0;
  return static_cast<uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(name), static_cast<uInt>(strlen(name))));
}

static int Com_CompareFieldHashes(const void* a, const void* b) {
  const uint32_t x = static_cast<const FieldDef*>(a)->nameHash;
  const uint32_t y = static_cast<const FieldDef*>(b)->nameHash;
  // Compared rather than subtracted: 0xF0000000 minus 1 would turn negative as an int and sort the
  // larger hash first.
  return x < y ? -1 : x > y ? 1 : 0;
}

void Com_PrepareFieldTable(FieldDef* fields, int count) {
  // A nonzero hash in the first row means the table was prepared before. Preparing reorders the
  // caller's rows, so the table must be writable and no code may rely on row positions.
  if (count <= 0 || fields[0].nameHash != 0) return;
  for (int i = 0; i < count; i++) fields[i].nameHash = Com_FieldNameHash(fields[i].name);
  qsort(fields, static_cast<size_t>(count), sizeof(FieldDef), Com_CompareFieldHashes);
}

template <typename T>
static void Com_SetField(void* structure, const FieldDef* row, T value) {
  // The type T fixes how many bytes are written, which must match the field. Copying bytes asks no
  // alignment of the row's offset.
  memcpy(static_cast<char*>(structure) + row->offset, &value, sizeof(value));
}

static void Com_CopyAssetName(char* name, const char* value) {
  I_strncpy(name, value, FIELD_ASSET_NAME_SIZE);
}

void Com_ParseField(void* structure, const FieldDef* row, const char* value, bool* failed,
                    FieldCallback callback) {
  char* field = static_cast<char*>(structure) + row->offset;
  // Static storage keeps these 8192 bytes off the stack; model, tracer and laser rows overwrite it
  // in turn.
  static char s_assetName[FIELD_ASSET_NAME_SIZE];
  switch (row->type) {
    case FIELD_TYPE_CALLBACK:
      if (callback) callback(field, value);
      break;
    // The sizes of the string types are fixed by the type, so the field at the offset must really
    // have that many bytes.
    case FIELD_TYPE_STRING_1024: I_strncpy(field, value, 1024); break;
    case FIELD_TYPE_STRING_64: I_strncpy(field, value, 64); break;
    case FIELD_TYPE_STRING_256: I_strncpy(field, value, 256); break;
    case FIELD_TYPE_INT: Com_SetField<int32_t>(structure, row, atoi(value)); break;
    case FIELD_TYPE_BOOL_INT: Com_SetField<int32_t>(structure, row, atoi(value) != 0 ? 1 : 0); break;
    case FIELD_TYPE_BOOL_BYTE: Com_SetField<uint8_t>(structure, row, atoi(value) != 0 ? 1 : 0); break;
    case FIELD_TYPE_FLOAT: Com_SetField<float>(structure, row, static_cast<float>(atof(value))); break;
    case FIELD_TYPE_MPH_TO_IPS:
      // A mile is 63360 inches and an hour 3600 seconds, which gives 17.6: "60" is stored as about
      // 1056.
      Com_SetField<float>(structure, row, static_cast<float>(atof(value)) * 17.6f);
      break;
    case FIELD_TYPE_MILLISECONDS:
      // Seconds may have a fraction, and what is left below a millisecond is cut off: "1.5"
      // becomes 1500.
      Com_SetField<int32_t>(structure, row,
                            static_cast<int32_t>(static_cast<float>(atof(value)) * 1000.0f));
      break;
    case FIELD_TYPE_EFFECT: Com_SetField(structure, row, Com_FindFieldAsset(row->type, value)); break;
    case FIELD_TYPE_MODEL: {
      Com_CopyAssetName(s_assetName, value);
      const void* model = Com_FindFieldAsset(row->type, s_assetName);
      Com_SetField(structure, row, model);
      // A missing model is the one asset that stops the parse; the others just leave null in their
      // field. The null is stored here as well, before the failure is reported.
      if (!model) *failed = true;
      break;
    }
    case FIELD_TYPE_NONE: break;
    case FIELD_TYPE_MATERIAL:
    case FIELD_TYPE_SOUND_ALIAS: Com_SetField(structure, row, Com_FindFieldAsset(row->type, value)); break;
    case FIELD_TYPE_TRACER:
    case FIELD_TYPE_LASER:
      Com_CopyAssetName(s_assetName, value);
      Com_SetField(structure, row, Com_FindFieldAsset(row->type, s_assetName));
      break;
    default: break;
  }
}

// Reads up to the next backslash (consumed) or the end, at most FIELD_TOKEN_SIZE - 1
// characters; a longer token stops before its rest.
static const char* Com_ReadFieldToken(const char* text, char* token, bool* endedByText) {
  int n = 0;
  while (*text && *text != '\\' && n < FIELD_TOKEN_SIZE - 1) token[n++] = *text++;
  token[n] = '\0';
  *endedByText = *text == '\0';
  if (*text == '\\') text++;
  return text;
}

// Rows with the hash form one run in the sorted table; the first comes out, or -1.
static int Com_FindFieldRun(const FieldDef* fields, int count, uint32_t hash) {
  int low = 0, high = count - 1;
  while (low <= high) {
    const int mid = low + (high - low) / 2;
    if (fields[mid].nameHash < hash) {
      low = mid + 1;
    } else if (fields[mid].nameHash > hash) {
      high = mid - 1;
    } else {
      // The search may land anywhere in a run, so it steps back to the start: for 9 in the hashes
      // 9, 9, 9, 12 it hits position 1 and returns 0.
      int first = mid;
      while (first > 0 && fields[first - 1].nameHash == hash) first--;
      return first;
    }
  }
  return -1;
}

int32_t Com_ParseFieldsIntoStruct(void* structure, FieldDef* fields, int count, const char* text,
                                  int, FieldCustomSetter, FieldCallback callback) {
  Com_PrepareFieldTable(fields, count);
  bool failed = false;
  if (!text || !*text) return 1;
  char key[FIELD_TOKEN_SIZE];
  char value[FIELD_TOKEN_SIZE];
  while (*text) {
    bool ended = false;
    text = Com_ReadFieldToken(text, key, &ended);
    // A leading backslash yields an empty key; skipping it lets "\speed\10" and "speed\10" read
    // the same.
    if (!key[0]) continue;
    // A last key with no backslash behind it has no value and is dropped without an error.
    if (ended) return 1;
    const uint32_t hash = static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(key), static_cast<uInt>(strlen(key))));
    const int first = Com_FindFieldRun(fields, count, hash);
    text = Com_ReadFieldToken(text, value, &ended);
    // A token that fills the buffer cannot be told from one that was cut, so 1022 characters is
    // the longest value accepted.
    if (strlen(value) >= FIELD_TOKEN_SIZE - 1) {
      Com_Error(ERR_DROP, "\x1fToo many characters (max %d) in token %s\n", FIELD_TOKEN_SIZE, value);
      return 0;
    }
    // Unknown keys are passed over, and an empty value leaves the field as it was. The value has
    // been read by now, so the text stands at the next key.
    if (first < 0 || !value[0]) continue;
    // Several rows may share a key, so that one value fills several fields; they must agree on the
    // type.
    for (int i = first; i < count && fields[i].nameHash == hash; i++) {
      if (fields[i].type != fields[first].type) {
        Com_Error(ERR_DROP, "\x1f" "Forbidden : Fields sharing same data but not the same types.\n");
        return 0;
      }
      if (fields[i].type >= FIELD_TYPE_COUNT) {
        Com_Error(ERR_DROP, "\x1f" "Bad field type %i\n", fields[i].type);
        return 0;
      }
      Com_ParseField(structure, &fields[i], value, &failed, callback);
      // Fields set before the failure keep their new values.
      if (failed) return 0;
    }
  }
  return 1;
}

int32_t Com_ParseFieldString(void* structure, FieldDef* fields, int count, const char* text,
                             int customTypeCount, FieldCustomSetter customSetter,
                             FieldCallback callback) {
  return Com_ParseFieldsIntoStruct(structure, fields, count, text, customTypeCount, customSetter,
                                   callback);
}
