/*
 * Puts the transient asset lists of the current map and three common zones into the registry's
 * transient tables, and takes them out again. The same walker goes over a list's bytes twice:
 * first with a visitor that only judges names and counts, then, under the registry write lock,
 * with one that registers what it meets. Both see categories, files and models in stored order.
 * One flag records that the lists are in place, and loading and resetting both return early on it.
 */
#include "database/db_asslist.h"

#include <cstring>

#include "core/memory/scratch.h"
#include "core/platform/com_error.h"
#include "core/text/q_string.h"
#include "database/db_local.h"
#include "database/db_mapzones.h"
#include "database/db_mark.h"
#include "database/db_rawfile.h"
#include "database/db_registry.h"
#include "database/db_transient.h"
#include "database/db_zonelist.h"
#include "script/scr_stringlist.h"

namespace {

constexpr uint32_t DB_TRANSIENT_STRING_USER = 64;
const char* const s_commonListZones[] = {"common_mp", "common_core_mp", "common_horde_mp"};

struct DBAssListGlobals {
  bool applied;
};

DBAssListGlobals s_assList;

// Reads forward through bytes it does not own. pos never passes size, so Left cannot wrap, and
// each read tests the room before it moves pos.
struct DBAssListCursor {
  const uint8_t* data;
  uint32_t size;
  uint32_t pos;
  std::string* why;

  bool Fail(const char* text) {
    // The first reason stays: when the checker has named the bad file name, the walker's broader
    // "a file is refused" does not replace it.
    if (why && why->empty()) *why = text;
    return false;
  }
  uint32_t Left() const { return size - pos; }
  bool ReadU8(uint8_t* out) {
    if (Left() < 1) return Fail("it ends inside a count");
    *out = data[pos++];
    return true;
  }
  bool ReadU32(uint32_t* out) {
    if (Left() < 4) return Fail("it ends inside a count");
    // memcpy because names of any length come before the numbers and can leave them unaligned.
    memcpy(out, data + pos, 4);
    pos += 4;
    return true;
  }
  bool ReadName(const char** out) {
    // The search stops at the end of the data, and the name handed out points into it. With pos 5
    // and the bytes "ab" and a zero, the zero is at 7 and pos becomes 8.
    const void* end = memchr(data + pos, 0, Left());
    if (!end) return Fail("a name runs past its end");
    *out = reinterpret_cast<const char*>(data + pos);
    pos = static_cast<uint32_t>(static_cast<const uint8_t*>(end) - data) + 1;
    return true;
  }
  // count x size bytes must still be there.
  bool Room(uint32_t count, uint32_t elementSize, const char* what) {
    // Multiplied in 64 bits: a count of 0x40000000 with 4-byte elements gives 0x100000000, where
    // 32 bits would wrap to 0 and pass.
    if (static_cast<uint64_t>(count) * elementSize > Left()) return Fail(what);
    return true;
  }
};

struct DBAssListVisitor {
  virtual ~DBAssListVisitor() = default;
  virtual bool Category(const char* name, uint32_t slotSize, uint32_t fileCount) = 0;
  virtual bool File(const char* name, uint32_t ordinal) = 0;
  virtual void Model(uint32_t hash) = 0;
};

bool DB_WalkTransientAssetList(DBAssListCursor* c, DBAssListVisitor* visit) {
  uint8_t unused;
  uint32_t categories;
  if (!c->ReadU8(&unused) || !c->ReadU32(&categories)) return false;
  for (uint32_t k = 0; k < categories; k++) {
    const char* name;
    uint32_t slotSize;
    uint32_t files;
    if (!c->ReadName(&name) || !c->ReadU32(&slotSize) || !c->ReadU32(&files)) return false;
    if (!c->Room(files, 4, "a file count is larger than the list")) return false;
    // The file sizes are stepped over unread. Room has just shown that files * 4 fits in what is
    // left, so the product cannot wrap.
    c->pos += files * 4;
    if (!visit->Category(name, slotSize, files)) return c->Fail("a category is refused");
    for (uint32_t f = 0; f < files; f++) {
      const char* fileName;
      uint8_t models;
      if (!c->ReadName(&fileName) || !c->ReadU8(&models)) return false;
      if (!c->Room(models, 4, "a model count is larger than the list")) return false;
      if (!visit->File(fileName, f)) return c->Fail("a file is refused");
      for (uint8_t m = 0; m < models; m++) {
        uint32_t hash;
        memcpy(&hash, c->data + c->pos, 4);
        c->pos += 4;
        visit->Model(hash);
      }
    }
  }
  if (c->Left()) return c->Fail("bytes follow the last file");
  return true;
}

// The check: names that can be used as they are, and what the tables can take.
struct DBAssListChecker final : DBAssListVisitor {
  std::string* why;
  int newCategories = 0;
  const char* seen[DB_TRANSIENT_MAX_CATEGORIES] = {};
  int seenCount = 0;
  bool Category(const char* name, uint32_t, uint32_t) override {
    if (!name[0] || strlen(name) >= DB_TRANSIENT_CATEGORY_NAME_SIZE) return Fail("a category name is empty or too long");
    for (int i = 0; i < DB_GetTransientCategoryCount(); i++) {
      if (strcmp(DB_GetTransientCategory(i)->name, name) == 0) return true;
    }
    for (int i = 0; i < seenCount; i++) {
      if (strcmp(seen[i], name) == 0) return true;
    }
    // seen holds just the names absent from the tables, each once, so the sum is the number of
    // categories after registration. Its pointers lead into the list's bytes, which must outlive
    // the walk.
    if (DB_GetTransientCategoryCount() + seenCount >= DB_TRANSIENT_MAX_CATEGORIES) return Fail("too many categories");
    seen[seenCount++] = name;
    return true;
  }
  bool File(const char* name, uint32_t) override {
    // A cut name would load another zone, and the empty name is the sync batch's.
    if (!name[0] || strlen(name) >= DB_TRANSIENT_FILE_NAME_SIZE) return Fail("a file name is empty or too long");
    return true;
  }
  void Model(uint32_t) override {}
  bool Fail(const char* text) {
    if (why && why->empty()) *why = text;
    return false;
  }
};

// Registers as it walks and refuses nothing, so the bytes must have passed the checker. Category
// must run before File and File before Model, since each uses what the former left in the members.
struct DBAssListRegistrar final : DBAssListVisitor {
  bool checkExisting;
  bool overBudget = false;
  uint8_t category = DB_TRANSIENT_NO_CATEGORY;
  uint32_t firstFile = 0;
  uint16_t file = DB_TRANSIENT_NONE;
  explicit DBAssListRegistrar(bool check) : checkExisting(check) {}
  bool Category(const char* name, uint32_t slotSize, uint32_t fileCount) override {
    overBudget |= DB_RegisterTransientCategory(name, fileCount, slotSize, &category, &firstFile);
    return true;
  }
  bool File(const char* name, uint32_t ordinal) override {
    // A file's place is its category's first file plus its ordinal: first file 10 and ordinal 2
    // give 12.
    file = DB_RegisterTransientFile(name, category, firstFile + ordinal, checkExisting);
    return true;
  }
  void Model(uint32_t hash) override { DB_RegisterTransientModel(hash, file, checkExisting); }
};

// The registry's writer side for as long as it lives, released too when an error unwinds.
struct DBRegistryWriteScope {
  DBRegistryWriteScope() { DB_LockRegistryWrite(); }
  ~DBRegistryWriteScope() { DB_UnlockRegistryWrite(); }
  DBRegistryWriteScope(const DBRegistryWriteScope&) = delete;
  DBRegistryWriteScope& operator=(const DBRegistryWriteScope&) = delete;
};

struct DBScratchScope {
  ScratchBuffer buffer{};
  explicit DBScratchScope(uint64_t size) { Scratch_Begin(&buffer, size); }
  ~DBScratchScope() { Scratch_End(&buffer); }
  DBScratchScope(const DBScratchScope&) = delete;
  DBScratchScope& operator=(const DBScratchScope&) = delete;
};

bool DB_ApplyTransientAssetListIfPresent(const char* rawFileName, int checkExisting) {
  // A zone without a list is normal: it gives false here and no error.
  if (!DB_XAssetExists(ASSET_TYPE_RAWFILE, rawFileName)) return false;
  DB_ApplyTransientAssetList(rawFileName, checkExisting);
  return true;
}

bool DB_NameStartsWithNoCase(const char* name, const char* prefix) {
  // An empty prefix matches nothing; otherwise having no map name would make each zone look like a
  // listed one.
  return prefix && prefix[0] && I_strnicmp(name, prefix, static_cast<int>(strlen(prefix))) == 0;
}

}  // namespace

bool DB_CheckTransientAssetList(const uint8_t* data, uint32_t size, std::string* why) {
  DBAssListCursor cursor = {data, size, 0, why};
  DBAssListChecker checker;
  checker.why = why;
  return DB_WalkTransientAssetList(&cursor, &checker);
}

void DB_ApplyTransientAssetList(const char* rawFileName, int checkExisting) {
  const RawFile* rawfile = static_cast<const RawFile*>(DB_FindXAssetHeader(ASSET_TYPE_RAWFILE, rawFileName, 0));
  if (!rawfile) return;
  bool overBudget = false;
  {
    DBScratchScope scratch(DB_TRANSIENT_LIST_MAX_SIZE);
    char* buffer = static_cast<char*>(Scratch_GetBuffer(&scratch.buffer));
    DB_InflateRawFile(rawfile, buffer, DB_TRANSIENT_LIST_MAX_SIZE);
    const uint8_t* data = reinterpret_cast<const uint8_t*>(buffer);
    std::string why;
    // Checked before the lock is taken and before any table changes, so a malformed list leaves
    // nothing half registered.
    if (!DB_CheckTransientAssetList(data, rawfile->len, &why)) {
      Com_Error(ERR_DROP, "Transient asset list '%s' is malformed: %s", rawFileName, why.c_str());
    }
    DBRegistryWriteScope lock;
    DBAssListCursor cursor = {data, rawfile->len, 0, nullptr};
    DBAssListRegistrar registrar(checkExisting != 0);
    // The result can be ignored: the same bytes have just passed, and the registrar returns true
    // throughout.
    DB_WalkTransientAssetList(&cursor, &registrar);
    overBudget = registrar.overBudget;
    DB_ResetXModelResidency();
    g_markState.databaseIdle = 1;
    DB_MarkLoadedXAssets();
  }
  // Raised only after the block has closed, when the scratch buffer and the write lock are already
  // given back.
  if (overBudget) {
    Com_Error(ERR_DROP, "\x1f" "Exceeded transient resident memory budget when allocating pools. See console log for details");
  }
}

void DB_LoadTransientAssetList(const char* zoneName, int checkExisting) {
  // The fixed text takes at most 24 characters ("transient/", "patch_" and ".asslist") and the
  // terminator one, which the 32 spare bytes cover.
  char name[DB_ZONE_NAME_SIZE + 32];
  I_snprintf(name, sizeof(name), "transient/%s.asslist", zoneName);
  bool applied = DB_ApplyTransientAssetListIfPresent(name, checkExisting);
  I_snprintf(name, sizeof(name), "transient/%s%s.asslist", "patch_", zoneName);
  applied |= DB_ApplyTransientAssetListIfPresent(name, checkExisting);
  if (applied) DB_BuildTransientComposites();
}

void DB_LoadTransientAssetLists() {
  if (s_assList.applied) return;
  DB_ResetTransientModels();
  DB_ResetTransientFiles();
  const char* map = DB_GetMapZoneName();
  if (map[0]) DB_LoadTransientAssetList(map, 0);
  for (const char* zone : s_commonListZones) DB_LoadTransientAssetList(zone, 0);
  // Without slots the flag stays false, so a later call starts again from the two resets.
  if (!DB_CreateTransientSlots()) return;
  const ZoneLoadRequest request = {"", DB_ZONE_FLAG_TRANSIENT, 0};
  DB_LoadZones(&request, 1, DB_LOAD_ASYNC);
  s_assList.applied = true;
}

void DB_ResetTransientAssetLists() {
  if (!s_assList.applied) return;
  s_assList.applied = false;
  DB_ResetTransientModels();
  DB_FreeTransientMemory();
  DB_ResetTransientFiles();
  SL_ReleaseUser(DB_TRANSIENT_STRING_USER);
}

void DB_CheckTransientListZone(const char* zoneName) {
  if (!s_assList.applied || !zoneName) return;
  bool listed = DB_NameStartsWithNoCase(zoneName, DB_GetMapZoneName());
  for (const char* zone : s_commonListZones) listed |= DB_NameStartsWithNoCase(zoneName, zone);
  if (listed) DB_ResetTransientAssetLists();
}

bool DB_AreTransientAssetListsApplied() { return s_assList.applied; }
