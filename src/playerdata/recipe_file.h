#pragma once
// The saved-recipe files ("cmr_save", "cmr_history"): a CRC-32 of everything after it, a
// version (3 written; 2 and 3 read), ten entry headers, then the non-empty entries' data in entry
// order. Images come from disk: every length is checked against the image's end.

#include <cstddef>
#include <cstdint>

constexpr int RECIPE_SLOT_COUNT = 10;
constexpr uint32_t RECIPE_FILE_MAX_BYTES = 62048;
constexpr uint32_t RECIPE_FILE_VERSION = 3;
constexpr int RECIPE_GAMETYPE_BYTES = 10;
constexpr int RECIPE_TRZ_VERSION_BYTES = 20;
constexpr int RECIPE_NAME_BYTES = 20;
// Outcomes of reading a file.
constexpr int RECIPE_FILE_READ = 1;
constexpr int RECIPE_FILE_BAD = -1;     // missing, cut or of an unknown version
constexpr int RECIPE_FILE_CORRUPT = -3;  // the checksum does not match

struct RecipeSlotEntry {
  uint16_t size;        // 0: empty slot
  const uint8_t* data;  // into the file image; null when only the headers were read
  uint32_t time;        // seconds since 1 January 2010 UTC
  uint32_t identity;    // CRC-32 of the match-rules data; 0 in version 2
  char gametype[RECIPE_GAMETYPE_BYTES];
  char trzVersion[RECIPE_TRZ_VERSION_BYTES];  // "" in version 2
  char name[RECIPE_NAME_BYTES];
};

struct RecipeSlotHeader {
  uint32_t fileCrc;
  uint32_t version;
  uint32_t fileSize;
  RecipeSlotEntry entries[RECIPE_SLOT_COUNT];
};

// Bytes of a header on disk in version 3: 2 when empty, 60 when not.
constexpr uint32_t RECIPE_ENTRY_EMPTY_BYTES = 2;
constexpr uint32_t RECIPE_ENTRY_V3_BYTES = 2 + 4 + 4 + RECIPE_GAMETYPE_BYTES + RECIPE_TRZ_VERSION_BYTES + RECIPE_NAME_BYTES;
constexpr uint32_t RECIPE_ENTRY_V2_BYTES = 2 + 4 + RECIPE_GAMETYPE_BYTES + RECIPE_NAME_BYTES;
static_assert(RECIPE_ENTRY_V3_BYTES == 60 && RECIPE_ENTRY_V2_BYTES == 36);

// Reads the headers (and, unless headerOnly, places each entry's data) of an image of size bytes:
// RECIPE_FILE_READ, RECIPE_FILE_BAD or RECIPE_FILE_CORRUPT. The texts read are zero-terminated.
int MatchRules_ParseSlotImage(const uint8_t* image, uint32_t size, RecipeSlotHeader* header, bool headerOnly);
// Writes the header's entries (data from their pointers, which must not lie in out) in version 3
// with the checksum: the bytes written, or -1 when they do not fit in capacity.
int MatchRules_WriteSlotImage(const RecipeSlotHeader* header, uint8_t* out, uint32_t capacity);

// Reads a recipe file of the player folder (at most maximum bytes into image) and parses it.
int MatchRules_ReadSlotFile(const char* name, int controller, RecipeSlotHeader* header, uint8_t* image,
                            uint32_t maximum, bool headerOnly);

// Words of the menus: the file a slot kind names (1 the history, any other the save file) and
// the metadata asked for (MatchRulesMetaField values).
constexpr int RECIPE_KIND_SAVE_ANY = 0;
constexpr int RECIPE_KIND_HISTORY = 1;
constexpr int RECIPE_KIND_SAVE = 2;
// "history" 1, "save" 2, another word 0, none 2.
int MatchRules_GetSlotKind(const char* name);
// "timestamp" 0, "rawgametype" 1, "gametype" 2, "name" 3, another word or none 5.
int MatchRules_GetMetaDataKind(const char* name);
