/*
 * Holds the player's stat images in memory, one per source, and moves them between the offline
 * files, the ranked record format and the rest of the game. Most calls first ask which source is
 * current: a forced one wins, then one frozen for the length of play, then the online state
 * decides. A loaded image is checked section by section, checksum before version, and a failure
 * raises a warning and replaces the whole image with defaults. Changes mark a source dirty, and an
 * upload later writes it out, unless a reset warning is still unanswered. One staging buffer is
 * shared by the writers and claimed through its busy flag.
 */
#include <zlib.h>

#include <cstdio>
#include <cstring>

#include "core/config/cmd_buffer.h"
#include "core/config/cmd_tokenizer.h"
#include "core/config/dvar.h"
#include "core/config/loc_message.h"
#include "core/config/localize.h"
#include "core/files/fs.h"
#include "core/memory/mem_file.h"
#include "core/platform/com_error.h"
#include "core/text/ddl_buffer.h"
#include "online/platform/live_getting_data.h"
#include "online/platform/live_main.h"
#include "online/community/online_account.h"
#include "online/platform/live_pending_join.h"
#include "online/platform/live_user.h"
#include "online/platform/online_task.h"
#include "online/platform/qz_steam.h"
#include "online/platform/qz_steam_stats_file.h"
#include "playerdata/division.h"
#include "playerdata/live_storage.h"
#include "playerdata/live_storage_content_server.h"
#include "playerdata/live_storage_init.h"
#include "playerdata/live_storage_stats.h"
#include "playerdata/live_storage_tasks.h"
#include "playerdata/player_data.h"
#include "playerdata/player_data_access.h"
#include "playerdata/player_data_sections.h"
#include "playerdata/live_storage_items.h"
#include "playerdata/inventory.h"
#include "playerdata/live_storage_prestige.h"

#include <initializer_list>

namespace {

// This program has one local controller; the others have no image.
constexpr int LIVESTORAGE_CONTROLLERS = 1;
constexpr int LIVESTORAGE_DOWNLOAD_NAME_SIZE = 1024;
constexpr uint32_t LIVESTORAGE_DVAR_PLATFORM_RANKED = 0xA3C69226;
constexpr uint32_t LIVESTORAGE_DVAR_PRIVATE_MATCH = 0x8DA26386;
// The offline file is kept in this many places, with the same name and bytes in each; the read
// picks one of the results.
constexpr int LIVESTORAGE_OFFLINE_PLACES = 2;

// An image is a run of sections, each led by a 4-byte checksum with its DDL bytes after it. The
// flags are independent of each other: an offline write needs valid, dirty and offlineWritable
// together.
struct StatsSource {
  uint8_t image[LIVE_STORAGE_STATS_SIZE];
  bool sectionWritten[PLAYERDATA_FLAG_COUNT];
  bool valid;
  bool writeFailed;
  bool dirty;
  bool offlineWritable;
};

// The buffer holds a 4-byte format word followed by a whole image when an offline file is written.
struct StagingRecord {
  bool busy;
  uint8_t buffer[LIVESTORAGE_OFFLINE_FILE_SIZE];
};

// Cleared as one piece with memset, so it must stay plain data without constructors or owned
// pointers.
struct LiveStoragePlayerData {
  StatsSource sources[LIVESTORAGE_SOURCE_COUNT];
  StagingRecord staging;
};

// Both pairs can be set at once. A forced source hides a frozen one, and the frozen one shows
// again when the force is cleared.
struct SourceOverride {
  bool frozen;
  int32_t frozenSource;
  bool forced;
  int32_t forcedSource;
};

// warnedSource has meaning once a reset warning was opened: it steers the choice of source while
// the warning is pending, and names the source to shut off if the player refuses the defaults.
struct LiveStorageGlobals {
  LiveStoragePlayerData block;
  SourceOverride overrides[LIVESTORAGE_CONTROLLERS];
  bool warningPending;
  int32_t warnedSource;
  char downloadName[LIVESTORAGE_DOWNLOAD_NAME_SIZE];
  bool downloadRequested;
  LiveStorageMenuHooks menus;
};
LiveStorageGlobals s_ls;
OnlineTaskSet s_lsTasks;

CmdFunction s_commands[5];

bool HasController(int controller) { return controller >= 0 && controller < LIVESTORAGE_CONTROLLERS; }

// The controller is only checked, not used as an index, because there is a single block. Null for
// an index out of range, which callers must test.
StatsSource* SourceOf(int controller, int source) {
  if (!HasController(controller) || source < 0 || source >= LIVESTORAGE_SOURCE_COUNT) return nullptr;
  return &s_ls.block.sources[source];
}

StatsSource* CurrentSource(int controller) { return SourceOf(controller, LiveStorage_GetStatsSource(controller)); }

// The size counts the checksum itself, so a section of 100 bytes is summed over its bytes 4 to 99.
// A size under 4 would wrap around, hence the test callers make where the size comes from a
// lookup.
uint32_t SectionCrc(const uint8_t* image, uint32_t offset, uint32_t size) {
  return static_cast<uint32_t>(crc32(crc32(0, nullptr, 0), image + offset + 4, size - 4));
}

// Written byte by byte so the stored order does not depend on the machine: 0x11223344 becomes 44
// 33 22 11.
void StoreLE32(uint8_t* out, uint32_t value) {
  for (int i = 0; i < 4; i++) out[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t LoadLE32(const uint8_t* in) {
  return static_cast<uint32_t>(in[0]) | static_cast<uint32_t>(in[1]) << 8 | static_cast<uint32_t>(in[2]) << 16 |
         static_cast<uint32_t>(in[3]) << 24;
}

void OfflineFileName(char* out, int size) {
  LiveStorage_GetStatsFileName(out, size, Dvar_GetStringByHash(FS_DVAR_GAME));
}

// The size test comes first so that a section without room for a checksum fails instead of being
// summed.
bool SectionChecksumHolds(const uint8_t* image, int section) {
  const uint32_t offset = LiveStorage_GetSectionOffset(section);
  const uint32_t size = LiveStorage_GetSectionSize(section);
  return size >= 4 && LoadLE32(image + offset) == SectionCrc(image, offset, size);
}

// Opens (and converts) the section's DDL bytes without creating them.
bool SectionVersionOpens(uint8_t* image, int section) {
  // A section without a definition counts as one that does not open.
  const DDLDef* def = LiveStorage_GetSectionDef(section);
  DDLContext context;
  return def && DDL_OpenBuffer(image + LiveStorage_GetSectionOffset(section) + 4,
                               static_cast<int>(LiveStorage_GetSectionDDLSize(section)), def, &context, nullptr, nullptr);
}

// The pending flag is set even when no popup hook is installed, and it alone is enough to hold
// uploads back.
void OpenResetWarningMenu(int controller) {
  s_ls.warningPending = true;
  if (s_ls.menus.openExclusivePopup) s_ls.menus.openExclusivePopup(controller, LIVESTORAGE_RESET_WARNING_MENU);
}

// The source is noted before the menu opens, so whatever the menu triggers already finds the right
// one.
void OpenResetWarning(int controller, int source, const char* text) {
  s_ls.warnedSource = source;
  Com_ShowErrorMessage(text);
  OpenResetWarningMenu(controller);
}

void TellPlayerDataChanged() {
  if (s_ls.menus.playerDataChanged) s_ls.menus.playerDataChanged();
}

void Cmd_UploadStats() { LiveStorage_UploadStats(Cmd_ControllerIndex()); }

void Cmd_ReadStats() {
  const int controller = Cmd_ControllerIndex();
  // A ranked read is started only while that image is invalid, so repeating the command does not
  // replace stats already in use.
  if (LiveStorage_GetStatsSource(controller) == LIVESTORAGE_SOURCE_RANKED &&
      !LiveStorage_IsSourceValid(controller, LIVESTORAGE_SOURCE_RANKED)) {
    LiveStorage_StartStatsRead(controller);
  }
  if (LiveStorage_UsesSystemLinkSource(controller)) LiveStorage_ReadPlatformStats(controller);
}

void Cmd_DefaultStatsInit() { LiveStorage_InitDefaultStats(Cmd_ControllerIndex(), true); }

void Cmd_StatsDownloadCancel() {
  s_ls.downloadName[0] = 0;
  s_ls.downloadRequested = false;
}

// The lock state is computed and not shown.
void Cmd_GetItemLockState() {
  // The count includes the command's own name, so exactly one argument is wanted: the item id in
  // hexadecimal, cut to its low 32 bits.
  if (Cmd_Argc() != 2) return;
  LiveStorage_GetItemLockStateById(0, static_cast<uint32_t>(PlayerData_ParseHex64(Cmd_GetArg(1))));
}

}  // namespace

// Registers the settings before the commands, then empties the block, so both sources start
// invalid and clean of changes. Source overrides and menu hooks are left as they are.
void LiveStorage_Init() {
  Dvar_RegisterBool(LIVESTORAGE_DVAR_PARTY_GROUPS, "", true, 0);
  Dvar_RegisterInt(LIVESTORAGE_DVAR_VO_ZONE, "", 0, 0, 1, 0);
  Dvar_RegisterFloat(LIVESTORAGE_DVAR_PLAYLIST_TIMEOUT, "", 20.0f, 0.0f, 3.40282347e38f, 0);
  Dvar_RegisterFloat(LIVESTORAGE_DVAR_READ_TIMEOUT, "", 20.0f, 0.0f, 3.40282347e38f, 0);
  Dvar_RegisterFloat(LIVESTORAGE_DVAR_CLOCK_TIMEOUT, "", 20.0f, 0.0f, 3.40282347e38f, 0);
  Dvar_RegisterInt(LIVESTORAGE_DVAR_DAILY_MASK_LOW, "", 0x3FFFFFFF, 0, 0x7FFFFFFF, 0);
  Dvar_RegisterInt(LIVESTORAGE_DVAR_DAILY_MASK_HIGH, "", 0, 0, 0x7FFFFFFF, 0);
  Dvar_RegisterInt(LIVESTORAGE_DVAR_DAILY_PERIOD, "", 86400, 0, 0x7FFFFFFF, 0);
  Dvar_RegisterString(LIVESTORAGE_DVAR_FILE_SEED, "", "", 0);
  LiveStorage_RegisterCommands();
  Dvar_RegisterInt(LIVESTORAGE_DVAR_PLAYLIST_CHECK, "", 5, 0, 0x7FFFFFFF, 0);
  Dvar_RegisterInt(LIVESTORAGE_DVAR_POSITION_INTERVAL, "", 2, -1, 127, 0);
  s_ls.warningPending = false;
  // A set number of zero marks a task set not yet constructed, so a second start does not
  // construct it again.
  if (!s_lsTasks.setNumber) TaskManager_ConstructTaskSet(&s_lsTasks, "LiveStorage_Init");
  memset(&s_ls.block, 0, sizeof(s_ls.block));
  Live_SetStorageHooks({LiveStorage_OnlineFrame, LiveStorage_PumpTasks, LiveStorage_IsContentServerReady});
  TaskManager_SetFlushHandler(LiveStorage_TaskFailed);
  LiveStorage_CS_AllocMemory();
}

// Each command takes its own element of s_commands; another one added here needs a larger array.
void LiveStorage_RegisterCommands() {
  Cmd_AddCommand("uploadStats", Cmd_UploadStats, &s_commands[0]);
  Cmd_AddCommand("readStats", Cmd_ReadStats, &s_commands[1]);
  Cmd_AddCommand("defaultStatsInit", Cmd_DefaultStatsInit, &s_commands[2]);
  Cmd_AddCommand("statsdownloadcancel", Cmd_StatsDownloadCancel, &s_commands[3]);
  Cmd_AddCommand("getItemLockState", Cmd_GetItemLockState, &s_commands[4]);
  LiveStorage_RegisterPrestigeCommands();
  LiveStorage_RegisterCostumeCommands();
  LiveStorage_RegisterStatCommands();
}

// The order of the tests is the priority. The overrides come first so that a reset, or play
// already begun, is not redirected when the online state changes in the middle.
int LiveStorage_GetStatsSource(int controller) {
  if (HasController(controller)) {
    const SourceOverride& o = s_ls.overrides[controller];
    if (o.forced) return o.forcedSource;
    if (o.frozen) return o.frozenSource;
  }
  if (Live_IsJoinInProgress() || Live_IsOnlineGame()) return LIVESTORAGE_SOURCE_RANKED;
  // The setting is looked up before it is read because this can be asked before it is registered.
  // It selects ranked stats only for a logged-on player who is not a guest.
  if (Dvar_FindByHash(LIVESTORAGE_DVAR_PLATFORM_RANKED) && Dvar_GetBoolByHash(LIVESTORAGE_DVAR_PLATFORM_RANKED) &&
      QZSteam_IsLoggedOn() && !Live_IsGuest(controller)) {
    return LIVESTORAGE_SOURCE_RANKED;
  }
  if (Live_IsSystemLink()) return LIVESTORAGE_SOURCE_PRIVATE;
  if (Dvar_FindByHash(LIVE_DVAR_ONLINE_DATA_REQUEST) && Dvar_GetIntByHash(LIVE_DVAR_ONLINE_DATA_REQUEST) == 1) {
    return LIVESTORAGE_SOURCE_RANKED;
  }
  // While a warning about ranked stats waits for its answer, ranked stays current even if nothing
  // online asks for it any more.
  if (s_ls.warningPending && s_ls.warnedSource == LIVESTORAGE_SOURCE_RANKED) return LIVESTORAGE_SOURCE_RANKED;
  return LIVESTORAGE_SOURCE_PRIVATE;
}

void LiveStorage_SetForcedStatsSource(int controller, int source) {
  // The values follow the order of the struct's fields. The frozen pair is copied over so that
  // forcing a source during play does not lose it.
  if (HasController(controller)) s_ls.overrides[controller] = {s_ls.overrides[controller].frozen,
                                                               s_ls.overrides[controller].frozenSource, true, source};
}

void LiveStorage_ClearForcedStatsSource(int controller) {
  if (HasController(controller)) s_ls.overrides[controller].forced = false;
}

bool LiveStorage_AreStatsValid(int controller) {
  const StatsSource* s = CurrentSource(controller);
  return s && s->valid;
}

bool LiveStorage_IsSourceValid(int controller, int source) {
  const StatsSource* s = SourceOf(controller, source);
  return s && s->valid;
}

// Also true when no read is running but the ranked image is not valid, so it means "not usable
// yet" rather than "a task is active".
bool LiveStorage_IsStatsReadPending(int controller) {
  return !LiveStorage_IsSourceValid(controller, LIVESTORAGE_SOURCE_RANKED) ||
         TaskManager_IsTaskActiveForController(&s_lsTasks, 3, static_cast<uint8_t>(controller));
}

void LiveStorage_MarkStatsChanged(int controller) {
  StatsSource* s = CurrentSource(controller);
  if (s) s->dirty = true;
}

void LiveStorage_ClearStatsChanged(int controller) {
  StatsSource* s = CurrentSource(controller);
  if (s) s->dirty = false;
}

bool LiveStorage_IsStatsChanged(int controller, int source) {
  const StatsSource* s = SourceOf(controller, source);
  return s && s->dirty;
}

// Looks up the two ends of the written range, which marks both sections when a write crosses from
// one into the next.
void LiveStorage_MarkSectionsWritten(int controller, int byteOffset, int byteCount) {
  const int source = LiveStorage_GetStatsSource(controller);
  // A count of zero or less is taken as one byte. Offset 100 with count 8 gives 107 as the last
  // byte.
  const int last = byteOffset + (byteCount > 0 ? byteCount : 1) - 1;
  for (const int byte : {byteOffset, last}) {
    // A negative offset is caught before the cast, which would turn it into a very large one.
    const int section = byte < 0 ? PLAYERDATA_SECTION_INVALID : LiveStorage_GetSectionForOffset(static_cast<uint32_t>(byte));
    LiveStorage_SetSectionWritten(controller, source, LiveStorage_GetSectionFlagIndex(section), true);
  }
}

// An index out of range is ignored, so callers can pass on the result of a section lookup without
// testing it.
void LiveStorage_SetSectionWritten(int controller, int source, int flagIndex, bool value) {
  StatsSource* s = SourceOf(controller, source);
  if (s && flagIndex >= 0 && flagIndex < PLAYERDATA_FLAG_COUNT) s->sectionWritten[flagIndex] = value;
}

bool LiveStorage_IsSectionWritten(int controller, int source, int flagIndex) {
  const StatsSource* s = SourceOf(controller, source);
  return s && flagIndex >= 0 && flagIndex < PLAYERDATA_FLAG_COUNT && s->sectionWritten[flagIndex];
}

// Private match data is in use in any game that is not online, and online only when the private
// match setting is on.
bool LiveStorage_IsPrivateMatchDataInUse() {
  return !Live_IsOnlineGame() ||
         (Dvar_FindByHash(LIVESTORAGE_DVAR_PRIVATE_MATCH) && Dvar_GetBoolByHash(LIVESTORAGE_DVAR_PRIVATE_MATCH));
}

// The pointer leads into the live image, not a copy, and is given out whether or not the source is
// valid.
uint8_t* LiveStorage_GetSourceImage(int controller, int source) {
  StatsSource* s = SourceOf(controller, source);
  return s ? s->image : nullptr;
}

uint8_t* LiveStorage_GetStatsBlob(int controller) {
  StatsSource* s = CurrentSource(controller);
  return s ? s->image : nullptr;
}

int LiveStorage_GetStatsBlobSize(int) { return LIVE_STORAGE_STATS_SIZE; }

// Needed after the last change to an image and before it is stored, or the next load finds a
// mismatch and resets it. A checksum does not cover its own four bytes, so storing it does not
// alter its result.
void LiveStorage_UpdateChecksums(int controller, int source) {
  StatsSource* s = SourceOf(controller, source);
  if (!s) return;
  StoreLE32(s->image + PLAYERDATA_COMMON_OFFSET, SectionCrc(s->image, PLAYERDATA_COMMON_OFFSET, PLAYERDATA_COMMON_SIZE));
  StoreLE32(s->image + PLAYERDATA_MATCH_OFFSET, SectionCrc(s->image, PLAYERDATA_MATCH_OFFSET, PLAYERDATA_MATCH_SIZE));
}

void LiveStorage_BeginPlay(int localClient) {
  const int controller = LiveStorage_GetControllerOfClient(localClient);
  if (!HasController(controller)) return;
  SourceOverride& o = s_ls.overrides[controller];
  // Only the first call freezes; a repeated one keeps the source that play began with. Freezing
  // comes before loading so that the source loaded is the one play will use.
  if (!o.frozen) {
    o.frozenSource = LiveStorage_GetStatsSource(controller);
    o.frozen = true;
  }
  LiveStorage_EnsureStatsLoaded(controller);
}

void LiveStorage_EndPlay(int localClient) {
  const int controller = LiveStorage_GetControllerOfClient(localClient);
  if (!HasController(controller)) return;
  SourceOverride& o = s_ls.overrides[controller];
  // Nothing is stamped or synced for a guest, without a begun play, or when the frozen source
  // never became valid.
  if (!Live_IsGuest(controller) && o.frozen && LiveStorage_IsSourceValid(controller, o.frozenSource)) {
    LiveStorage_StampLastPlayed(controller);
    LiveStorage_UpdateRankInProfile(controller);
    LiveStorage_SyncGamerProfile(controller, o.frozenSource);
  }
  // Released last, so that lookups of the current source during the calls above still answer the
  // one that was played.
  o.frozen = false;
}

// Does nothing when the current source is already valid, so it can be called repeatedly without
// overwriting changes held in memory.
void LiveStorage_EnsureStatsLoaded(int controller) {
  if (!HasController(controller) || LiveStorage_AreStatsValid(controller)) return;
  if (LiveStorage_GetStatsSource(controller) == LIVESTORAGE_SOURCE_RANKED) {
    // Bounded: without a lobby source 0 stays invalid and the online frame retries.
    LiveStorage_ReadStatsBlocking(controller);
    return;
  }
  // The read below returns silently while on a remote server, so the error is raised here instead
  // of going on without stats.
  if (!LiveStorage_IsNotOnRemoteServer()) {
    Com_Error(ERR_DROP, "Unable to read offline stats because we are connected to a server\n");
  }
  LiveStorage_ReadPlatformStats(controller);
}

void LiveStorage_GetStatsFileName(char* out, int size, const char* suffix) {
  const char* seed = Dvar_FindByHash(LIVESTORAGE_DVAR_FILE_SEED) ? Dvar_GetStringByHash(LIVESTORAGE_DVAR_FILE_SEED) : "";
  // The terminating zero is part of the checksum. A changed seed or suffix gives another file
  // name, so stats stored under the old name are no longer found.
  const uint32_t crc = static_cast<uint32_t>(
      crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(seed), static_cast<uInt>(strlen(seed) + 1)));
  if (suffix && suffix[0]) {
    // The checksum is padded to eight digits: 0x1a2b with the suffix "abc" gives
    // "q7_m00001a2b_abc".
    snprintf(out, static_cast<size_t>(size), "q7_m%08x_%s", crc, suffix);
  } else {
    snprintf(out, static_cast<size_t>(size), "q7_m%08x", crc);
  }
}

bool LiveStorage_UsesRankedSource(int controller) {
  return LiveStorage_GetStatsSource(controller) == LIVESTORAGE_SOURCE_RANKED;
}

// A ranked source that is forced or frozen makes this false even during system-link play.
bool LiveStorage_UsesSystemLinkSource(int controller) {
  return LiveStorage_GetStatsSource(controller) == LIVESTORAGE_SOURCE_PRIVATE && Live_IsSystemLink();
}

// Loads the private source from the offline files. Each branch leaves the source marked valid,
// holding either the stored stats or defaults.
void LiveStorage_ReadPlatformStats(int controller) {
  StatsSource* s = SourceOf(controller, LIVESTORAGE_SOURCE_PRIVATE);
  if (!s || !LiveStorage_IsNotOnRemoteServer()) return;
  s->valid = true;
  // Set nowhere else, so an image that did not go through this read is not written to the offline
  // files.
  s->offlineWritable = true;
  char name[LIVESTORAGE_FILE_NAME_SIZE];
  OfflineFileName(name, sizeof(name));
  // Static, so the two copies are not on the stack; each call overwrites them, and the function
  // must not be entered twice at once.
  static uint8_t files[LIVESTORAGE_OFFLINE_PLACES][LIVESTORAGE_OFFLINE_FILE_SIZE];
  int results[LIVESTORAGE_OFFLINE_PLACES];
  for (int place = 0; place < LIVESTORAGE_OFFLINE_PLACES; place++) {
    results[place] = QZSteam_ReadStatsFileSlot(place, name, files[place], LIVESTORAGE_OFFLINE_FILE_SIZE, true);
  }
  // Both good: the remote copy wins.
  const int place = results[0] == QZSTEAM_STATS_READ && results[1] != QZSTEAM_STATS_READ ? 0 : 1;
  // Place 0 is taken only when it was read and place 1 was not. With both missing the choice is
  // place 1, whose missing result means a new player: defaults without a warning. With place 0
  // missing and place 1 unreadable, the warning branch runs.
  if (results[place] == QZSTEAM_STATS_MISSING) {
    LiveStorage_ResetStatsToDefaults(controller, LIVESTORAGE_SOURCE_PRIVATE);
  } else if (results[place] == QZSTEAM_STATS_READ &&
             LiveStorage_TakeOfflineFile(files[place], LIVESTORAGE_OFFLINE_FILE_SIZE, s->image)) {
    LiveStorage_VerifyStats(controller, LIVESTORAGE_SOURCE_PRIVATE);
  } else {
    // A file that was read but refused for its format gets the wrong-version text (2); one that
    // could not be read gets the offline corruption text (0). Both end in defaults.
    LiveStorage_CheckStatsIntegrity(controller, LIVESTORAGE_SOURCE_PRIVATE, results[place] == QZSTEAM_STATS_READ ? 2 : 0, 0);
  }
}

void LiveStorage_WritePlatformStats(int controller) {
  StatsSource* s = SourceOf(controller, LIVESTORAGE_SOURCE_PRIVATE);
  // A busy staging buffer only postpones the write: dirty stays set, so a later call tries again.
  if (!s || !s->valid || !s->dirty || !s->offlineWritable || s_ls.block.staging.busy) return;
  LiveStorage_UpdateChecksums(controller, LIVESTORAGE_SOURCE_PRIVATE);
  StagingRecord& staging = s_ls.block.staging;
  staging.busy = true;
  // The format word comes first because the loader compares it before it copies anything.
  StoreLE32(staging.buffer, LIVESTORAGE_OFFLINE_FORMAT);
  memcpy(staging.buffer + 4, s->image, LIVE_STORAGE_STATS_SIZE);
  char name[LIVESTORAGE_FILE_NAME_SIZE];
  OfflineFileName(name, sizeof(name));
  for (int place = 0; place < LIVESTORAGE_OFFLINE_PLACES; place++) {
    QZSteam_WriteStatsFileSlot(place, name, staging.buffer, LIVESTORAGE_OFFLINE_FILE_SIZE);
  }
  staging.busy = false;
  s->dirty = false;
}

void LiveStorage_UploadStats(int controller) {
  // Unanswered, the warning keeps the defaults home even where its menu is not shown.
  if (s_ls.warningPending || LiveStorage_IsMenuOpen(controller, LIVESTORAGE_RESET_WARNING_MENU)) return;
  // The ranked source goes to the online services, the private one to the offline files.
  if (LiveStorage_GetStatsSource(controller) == LIVESTORAGE_SOURCE_RANKED) {
    LiveStorage_WriteStats(controller);
    return;
  }
  LiveStorage_WritePlatformStats(controller);
}

// Fills the current source, so a caller that means a particular one must force it first. With
// either definition not loaded it returns before changing anything.
void LiveStorage_InitDefaultStats(int controller, bool createFresh) {
  const DDLDef* match = DDL_GetLatestDefByName("mp/playerdata.ddl");
  const DDLDef* common = DDL_GetLatestDefByName("mp/commondata.ddl");
  const int source = LiveStorage_GetStatsSource(controller);
  StatsSource* s = SourceOf(controller, source);
  if (!match || !common || !s) return;
  // Without createFresh the existing DDL bytes stay, and the steps below are applied over them.
  if (createFresh) {
    DDLContext context;
    // The first four bytes are skipped for the checksum, which is brought up to date only when the
    // image is about to be stored.
    DDL_BufferInit(s->image + PLAYERDATA_MATCH_OFFSET + 4, PLAYERDATA_MATCH_SIZE - 4, match, &context, nullptr, nullptr);
    DDL_BufferInit(s->image + PLAYERDATA_COMMON_OFFSET + 4, PLAYERDATA_COMMON_SIZE - 4, common, &context, nullptr, nullptr);
    s->sectionWritten[1] = true;
    s->sectionWritten[0] = true;
  }
  Division_InitMMR(controller);
  // The scripts run immediately, not through the command queue, so the steps after them see their
  // values.
  for (const char* file : {"exec mp/stats_init.cfg", "exec mp/stats_init_common.cfg", "exec mp/stats_init_privatematch.cfg"}) {
    Cmd_ExecuteString(0, controller, file);
  }
  DDLContext ranked;
  // The context itself is not used; opening it tests that the ranked section is there before the
  // challenges are set.
  if (LiveStorage_GetPlayerDataRoot(&ranked, controller, PLAYERDATA_SECTION_RANKED)) {
    LiveStorage_InitChallengeStates(controller, false);
  }
  LiveStorage_InitClassSlots(controller);
  LiveStorage_StoreIdHalves(controller, "playerXuidHigh", "playerXuidLow", Live_GetXuid(controller));
}

// Splits a 64-bit id into two 32-bit members written as decimal text: 0x0000000100000002 is stored
// as "1" and "2".
void LiveStorage_StoreIdHalves(int controller, const char* upperMember, const char* lowerMember, uint64_t id) {
  DDLContext context;
  if (!LiveStorage_GetPlayerDataRoot(&context, controller, PLAYERDATA_SECTION_COMMON)) return;
  // Each member is an array with an element per platform, so the ids of other platforms are left
  // alone.
  const uint32_t element = static_cast<uint32_t>(Online_GetPlatformIndex());
  char text[16];
  snprintf(text, sizeof(text), "%u", static_cast<uint32_t>(id >> 32));
  const uint32_t upper[2] = {LiveStorage_HashSectionNameX31(upperMember), element};
  PlayerData_SetIfPresent(&context, upper, 2, text, PLAYERDATA_SECTION_COMMON);
  snprintf(text, sizeof(text), "%u", static_cast<uint32_t>(id));
  const uint32_t lower[2] = {LiveStorage_HashSectionNameX31(lowerMember), element};
  PlayerData_SetIfPresent(&context, lower, 2, text, PLAYERDATA_SECTION_COMMON);
}

void LiveStorage_InitClassSlots(int controller) {
  static const struct {
    int section;
    const char* member;
    int count;
  } kSlots[] = {{PLAYERDATA_SECTION_RANKED, "customClasses", 15}, {PLAYERDATA_SECTION_PRIVATE, "privateMatchCustomClasses", 10}};
  for (const auto& slots : kSlots) {
    DDLContext context;
    // A section that cannot be opened is skipped, and the other one still gets its names.
    if (!LiveStorage_GetPlayerDataRoot(&context, controller, slots.section)) continue;
    for (int i = 1; i <= slots.count; i++) {
      // Keys count from 1 and array elements from 0: "CLASS_SLOT1" names element 0, "CLASS_SLOT15"
      // element 14.
      char key[32];
      snprintf(key, sizeof(key), "CLASS_SLOT%i", i);
      const char* text = Loc_LocalizeTextMessage(key, "custom class name", 0);
      const uint32_t path[3] = {LiveStorage_HashSectionNameX31(slots.member), static_cast<uint32_t>(i - 1),
                                LiveStorage_HashSectionNameX31("name")};
      // A missing or empty translation falls back to the key, so no slot is given an empty name.
      PlayerData_SetIfPresent(&context, path, 3, text && text[0] ? text : key, slots.section);
    }
  }
}

void LiveStorage_ResetStatsToDefaults(int controller, int source) {
  StatsSource* s = SourceOf(controller, source);
  if (!s) return;
  // The defaults are written to whichever source is current, so this one is forced for the
  // duration. The force is cleared at the end, and does not go back to one set by the caller.
  LiveStorage_SetForcedStatsSource(controller, source);
  // A ranked read still running could otherwise land on top of the new defaults.
  if (source == LIVESTORAGE_SOURCE_RANKED) LiveStorage_WaitForStatsRead(controller);
  s->valid = true;
  LiveStorage_InitDefaultStats(controller, true);
  LiveStorage_SyncGamerProfile(controller, source);
  LiveStorage_NotifyScript(controller, LIVESTORAGE_RESET_LOADOUTS_EVENT);
  LiveStorage_ClearForcedStatsSource(controller);
  // Defaults are not uploaded until something changes them.
  s->dirty = false;
  // Comes after the force is lifted and dirty is cleared, so listeners see the final state.
  TellPlayerDataChanged();
}

int LiveStorage_CheckStatsImage(uint8_t* image) {
  for (const int section : {PLAYERDATA_SECTION_COMMON, PLAYERDATA_SECTION_RANKED}) {
    // The checksum is tested first because opening may convert the bytes in place, after which the
    // stored checksum need not match them.
    if (!SectionChecksumHolds(image, section)) return LIVESTORAGE_IMAGE_CORRUPT;
    if (!SectionVersionOpens(image, section)) return LIVESTORAGE_IMAGE_WRONG_VERSION;
  }
  return LIVESTORAGE_IMAGE_GOOD;
}

bool LiveStorage_CheckPersistentDataVersion(int controller, int section, int source) {
  if (!LiveStorage_IsNotOnRemoteServer()) LiveStorage_ErrorIfConnected(0, "LiveStorage_CheckPersistentDataVersion");
  uint8_t* image = LiveStorage_GetSourceImage(controller, source);
  // A missing image gives the same answer as a wrong version.
  return image && SectionVersionOpens(image, section);
}

// False means the warning has been raised and the image already replaced by defaults, so a caller
// has nothing left to repair.
bool LiveStorage_VerifySection(int controller, int section, int source) {
  StatsSource* s = SourceOf(controller, source);
  if (!s) return false;
  s->valid = true;
  Live_CloseGettingDataPopup();
  if (!SectionChecksumHolds(s->image, section)) {
    // This call also does the reset, unlike the version branch below, which warns and resets in
    // two steps.
    LiveStorage_CheckStatsIntegrity(controller, source, source == LIVESTORAGE_SOURCE_RANKED ? 1 : 0, 0);
    return false;
  }
  if (!LiveStorage_CheckPersistentDataVersion(controller, section, source)) {
    OpenResetWarning(controller, source, "MENU_STATS_WRONG_VERSION_WARNING");
    LiveStorage_ResetStatsToDefaults(controller, source);
    return false;
  }
  return true;
}

void LiveStorage_OnStatsLoaded(int controller, int source) {
  // The flag depends on the inventory, so it is left alone until that is ready.
  if (Inventory_IsReady(controller)) LiveStorage_UpdateDoubleXPFlag(controller);
  LiveStorage_SyncGamerProfile(controller, source);
  TellPlayerDataChanged();
}

void LiveStorage_VerifyStats(int controller, int source) {
  StatsSource* s = SourceOf(controller, source);
  if (!s) return;
  s->valid = true;
  // A failed section has already reset the image to defaults: the next one is not checked.
  if (LiveStorage_VerifySection(controller, PLAYERDATA_SECTION_COMMON, source) &&
      LiveStorage_VerifySection(controller, PLAYERDATA_SECTION_RANKED, source)) {
    // Reached only with stored stats that passed. After a reset it is not needed, since the reset
    // syncs the profile and tells the listeners itself.
    LiveStorage_OnStatsLoaded(controller, source);
  }
}

// Returns 0 and leaves the image untouched when the file is too short or of another format.
int LiveStorage_TakeOfflineFile(const uint8_t* file, int size, uint8_t* image) {
  if (!file || size < 4 || LoadLE32(file) != LIVESTORAGE_OFFLINE_FORMAT) return 0;
  // A shorter file is padded with zeros and a longer one cut: a size of 10 gives 6 bytes of stats
  // and zeros after them.
  const int bytes = size - 4 < LIVE_STORAGE_STATS_SIZE ? size - 4 : LIVE_STORAGE_STATS_SIZE;
  memcpy(image, file + 4, static_cast<size_t>(bytes));
  memset(image + bytes, 0, static_cast<size_t>(LIVE_STORAGE_STATS_SIZE - bytes));
  return 1;
}

// A record is the checksum of the uncompressed bytes, then those bytes deflated. The result counts
// both, so 300 packed bytes give 304; 0 means failure.
uint32_t LiveStorage_PackStatsRecord(const uint8_t* image, int section, uint8_t* out, uint32_t capacity) {
  const uint32_t offset = LiveStorage_GetSectionOffset(section);
  const uint32_t size = LiveStorage_GetSectionSize(section);
  if (!image || !out || size < 4 || capacity <= 4) return 0;
  // Computed afresh, so the checksum stored in the image may be out of date here.
  StoreLE32(out, SectionCrc(image, offset, size));
  const uint32_t packed = Com_DeflateBufferFast(image + offset + 4, size - 4, out + 4, capacity - 4);
  return packed ? 4 + packed : 0;
}

// The image is changed only after the stream has passed its checks. The record's checksum is
// copied but not compared, so verifying the section is left to the caller.
int LiveStorage_ReadStatsRecord(int section, const uint8_t* record, uint32_t size, uint8_t* image, uint32_t* number) {
  static uint8_t scratch[LIVE_STORAGE_STATS_SIZE];
  const uint32_t room = LiveStorage_GetSectionDDLSize(section);
  if (!record || !room || size > LIVESTORAGE_RECORD_MAX) return LIVESTORAGE_RECORD_CORRUPT;
  // Exactly four bytes is not a stats record but a notice that the stats were reset, and its value
  // is a number to report. The image is left as it was.
  if (size == 4) {
    if (number) *number = LoadLE32(record);
    return LIVESTORAGE_RECORD_RESET;
  }
  if (size < 4) return LIVESTORAGE_RECORD_CORRUPT;
  // One byte more than the section holds: a stream that fills it is data that would spill into
  // the next section, and is refused as corrupt.
  const uint32_t produced = Com_InflateBuffer(record + 4, size - 4, scratch, room + 1);
  if (!produced || produced > room) return LIVESTORAGE_RECORD_CORRUPT;
  uint8_t* start = image + LiveStorage_GetSectionOffset(section);
  memcpy(start, record, 4);
  memcpy(start + 4, scratch, produced);
  return LIVESTORAGE_RECORD_GOOD;
}

// Examines nothing itself: the caller has found the problem, and kind selects the text shown
// before the defaults go in. Kind 4 is the reset notice, which shows the number.
void LiveStorage_CheckStatsIntegrity(int controller, int source, int kind, uint32_t number) {
  static const char* const kTexts[] = {"MENU_CORRUPT_STATS_WARNING_OFFLINE", "MENU_CORRUPT_STATS_WARNING_ONLINE",
                                       "MENU_STATS_WRONG_VERSION_WARNING", "MENU_STATS_WRONG_VERSION_WARNING"};
  if (kind == 4) {
    char digits[16];
    snprintf(digits, sizeof(digits), "%u", number);
    char text[1024];
    // Copied through "%s" so that a percent sign in the translated text is not read as a format.
    snprintf(text, sizeof(text), "%s", Loc_FormatWithString(Loc_TranslateOrCopy("MENU_ONLINE_STATS_RESET"), digits));
    // This branch does not go through OpenResetWarning, so it must note the source itself.
    s_ls.warnedSource = source;
    Com_SetErrorPopup(text, "MENU_ERROR");
    OpenResetWarningMenu(controller);
  } else {
    // An unknown kind falls back to the offline corruption text.
    OpenResetWarning(controller, source, kTexts[kind >= 0 && kind < 4 ? kind : 0]);
  }
  LiveStorage_ResetStatsToDefaults(controller, source);
}

bool LiveStorage_IsResetWarningPending() { return s_ls.warningPending; }

void LiveStorage_ResetStatsConfirm() {
  // Cleared before the error, which may not return here. From then on the defaults can be uploaded
  // once something changes them.
  s_ls.warningPending = false;
  Com_Error(ERR_DROP, "MENU_RESETCUSTOMCLASSES");
}

void LiveStorage_ResetStatsCancel() {
  s_ls.warningPending = false;
  StatsSource* s = SourceOf(0, s_ls.warnedSource);
  // With the warning cleared, uploads are no longer held back by it. Dropping these flags keeps
  // the refused defaults from being written over the offline files before the program quits.
  if (s) s->valid = s->dirty = s->offlineWritable = false;
  // Queued, not run: the menu script that refuses would otherwise shut its own runtime down
  // under itself.
  CmdBuf_AddText(0, "quit\n");
}

OnlineTaskSet* LiveStorage_GetTaskSet() { return &s_lsTasks; }

void LiveStorage_SetSourceValid(int controller, int source, bool valid) {
  StatsSource* s = SourceOf(controller, source);
  if (s) s->valid = valid;
}

void LiveStorage_SetStatsDirty(int controller, int source, bool dirty) {
  StatsSource* s = SourceOf(controller, source);
  if (s) s->dirty = dirty;
}

bool LiveStorage_IsWriteFailed(int controller, int source) {
  const StatsSource* s = SourceOf(controller, source);
  return s && s->writeFailed;
}

void LiveStorage_SetWriteFailed(int controller, int source, bool failed) {
  StatsSource* s = SourceOf(controller, source);
  if (s) s->writeFailed = failed;
}

// Claims the shared buffer, or gives null while another writer has it. A successful claim must be
// ended with LiveStorage_EndStaging, or later offline writes are skipped.
uint8_t* LiveStorage_BeginStaging() {
  if (s_ls.block.staging.busy) return nullptr;
  s_ls.block.staging.busy = true;
  return s_ls.block.staging.buffer;
}

void LiveStorage_EndStaging() { s_ls.block.staging.busy = false; }

bool LiveStorage_IsStagingBusy() { return s_ls.block.staging.busy; }

// Any hook may be left null; the calls here test each one before using it.
void LiveStorage_SetMenuHooks(const LiveStorageMenuHooks& hooks) { s_ls.menus = hooks; }

// Without a hook a menu counts as closed.
bool LiveStorage_IsMenuOpen(int controller, const char* menu) {
  return s_ls.menus.isMenuOpen && s_ls.menus.isMenuOpen(controller, menu);
}

void LiveStorage_CloseMenu(int controller, const char* menu) {
  if (s_ls.menus.closeMenu) s_ls.menus.closeMenu(controller, menu);
}

void LiveStorage_NotifyScript(int controller, const char* event) {
  if (s_ls.menus.notifyScript) s_ls.menus.notifyScript(controller, event);
}

// Menu hooks, the task set, registered commands and the download request survive this; only the
// stats, overrides and warning state are cleared.
void LiveStorage_ResetForTest() {
  memset(&s_ls.block, 0, sizeof(s_ls.block));
  memset(s_ls.overrides, 0, sizeof(s_ls.overrides));
  s_ls.warningPending = false;
  s_ls.warnedSource = 0;
}

void LiveStorage_SetSourceValidForTest(int controller, int source, bool valid) {
  StatsSource* s = SourceOf(controller, source);
  if (s) s->valid = valid;
}
