/*
 * Reads and writes the byte image of a recipe slot file and maps two kinds of names to codes. An
 * image is a CRC-32 word, a version word, the entries in order, and then the data of the non-empty
 * entries in that same order. Parsing accepts older versions, while writing produces the version 3
 * entry layout. Parsed entries point into the image instead of copying it, so the image must
 * outlive the header.
 */
#include "playerdata/recipe_file.h"

#include <zlib.h>

#include <cstring>

namespace {

uint32_t Crc(const uint8_t* bytes, uint32_t size) {
  return static_cast<uint32_t>(crc32(crc32(0, nullptr, 0), bytes, size));
}

uint32_t ReadU32(const uint8_t* at) {
  uint32_t v;
  // Copied because fields can lie at unaligned addresses.
  memcpy(&v, at, 4);
  return v;
}

// A zero-padded text field, kept zero-terminated whatever the file holds.
void ReadText(char* out, int bytes, const uint8_t* at) {
  memcpy(out, at, static_cast<size_t>(bytes));
  out[bytes - 1] = 0;
}

void WriteText(uint8_t* at, const char* text, int bytes) {
  memset(at, 0, static_cast<size_t>(bytes));
  // Copies at most bytes - 1 characters, so longer text is cut and the last byte stays zero.
  strncpy(reinterpret_cast<char*>(at), text, static_cast<size_t>(bytes - 1));
}

}  // namespace

int MatchRules_ParseSlotImage(const uint8_t* image, uint32_t size, RecipeSlotHeader* header, bool headerOnly) {
  memset(header, 0, sizeof(*header));
  header->fileSize = size;
  if (!image || size < 4) return RECIPE_FILE_BAD;
  header->fileCrc = ReadU32(image);
  const uint32_t expected = size == 4 ? 0 : Crc(image + 4, size - 4);
  // Checked before the version, so a damaged version word is reported as corrupt, not as bad.
  if (header->fileCrc != expected) return RECIPE_FILE_CORRUPT;
  if (size < 8) return RECIPE_FILE_BAD;
  header->version = ReadU32(image + 4);
  if (header->version < 2 || header->version > RECIPE_FILE_VERSION) return RECIPE_FILE_BAD;
  const bool v3 = header->version == 3;
  const uint32_t full = v3 ? RECIPE_ENTRY_V3_BYTES : RECIPE_ENTRY_V2_BYTES;
  uint32_t at = 8;
  for (RecipeSlotEntry& e : header->entries) {
    // The offset never passes size, because each step is checked before it is taken; the unsigned
    // subtraction therefore cannot wrap.
    if (size - at < RECIPE_ENTRY_EMPTY_BYTES) return RECIPE_FILE_BAD;
    memcpy(&e.size, image + at, 2);
    if (e.size == 0) {
      at += RECIPE_ENTRY_EMPTY_BYTES;
      continue;
    }
    if (size - at < full) return RECIPE_FILE_BAD;
    const uint8_t* p = image + at + 2;
    e.time = ReadU32(p);
    p += 4;
    // Older entries lack this field and trzVersion, which keep their zeros from the memset.
    if (v3) {
      e.identity = ReadU32(p);
      p += 4;
    }
    ReadText(e.gametype, RECIPE_GAMETYPE_BYTES, p);
    p += RECIPE_GAMETYPE_BYTES;
    if (v3) {
      ReadText(e.trzVersion, RECIPE_TRZ_VERSION_BYTES, p);
      p += RECIPE_TRZ_VERSION_BYTES;
    }
    ReadText(e.name, RECIPE_NAME_BYTES, p);
    at += full;
  }
  // In this mode the data pointers stay null and the payload lengths are not checked.
  if (headerOnly) return RECIPE_FILE_READ;
  for (RecipeSlotEntry& e : header->entries) {
    if (!e.size) continue;
    if (e.size > size - at) return RECIPE_FILE_BAD;
    e.data = image + at;
    at += e.size;
  }
  return RECIPE_FILE_READ;
}

int MatchRules_WriteSlotImage(const RecipeSlotHeader* header, uint8_t* out, uint32_t capacity) {
  uint32_t total = 8;
  for (const RecipeSlotEntry& e : header->entries) {
    total += e.size ? RECIPE_ENTRY_V3_BYTES + e.size : RECIPE_ENTRY_EMPTY_BYTES;
    // All checks come before the first write, so a failure leaves the output untouched.
    if (e.size && !e.data) return -1;
  }
  if (total > capacity || total > RECIPE_FILE_MAX_BYTES) return -1;
  const uint32_t version = RECIPE_FILE_VERSION;
  memcpy(out + 4, &version, 4);
  uint32_t at = 8;
  for (const RecipeSlotEntry& e : header->entries) {
    memcpy(out + at, &e.size, 2);
    if (!e.size) {
      at += RECIPE_ENTRY_EMPTY_BYTES;
      continue;
    }
    uint8_t* p = out + at + 2;
    memcpy(p, &e.time, 4);
    memcpy(p + 4, &e.identity, 4);
    p += 8;
    WriteText(p, e.gametype, RECIPE_GAMETYPE_BYTES);
    WriteText(p + RECIPE_GAMETYPE_BYTES, e.trzVersion, RECIPE_TRZ_VERSION_BYTES);
    WriteText(p + RECIPE_GAMETYPE_BYTES + RECIPE_TRZ_VERSION_BYTES, e.name, RECIPE_NAME_BYTES);
    at += RECIPE_ENTRY_V3_BYTES;
  }
  for (const RecipeSlotEntry& e : header->entries) {
    if (!e.size) continue;
    memcpy(out + at, e.data, e.size);
    at += e.size;
  }
  // Computed last because it covers everything after its own word, payloads included.
  const uint32_t crc = at == 4 ? 0 : Crc(out + 4, at - 4);
  memcpy(out, &crc, 4);
  return static_cast<int>(at);
}

// Null counts as "save"; other unknown names give the any-save kind.
int MatchRules_GetSlotKind(const char* name) {
  if (!name) return RECIPE_KIND_SAVE;
  if (!strcmp(name, "history")) return RECIPE_KIND_HISTORY;
  return strcmp(name, "save") ? RECIPE_KIND_SAVE_ANY : RECIPE_KIND_SAVE;
}

int MatchRules_GetMetaDataKind(const char* name) {
  static const char* const kWords[] = {"timestamp", "rawgametype", "gametype", "name"};
  for (int i = 0; name && i < 4; i++) {
    // The position in kWords is the returned code, so the order of the words must not change. Null
    // or an unknown word gives 5.
    if (!strcmp(name, kWords[i])) return i;
  }
  return 5;
}
