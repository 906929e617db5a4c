#pragma once
// The live-storage block: the local controller's two player-data images (source 0 ranked, kept
// online; source 1 private match and offline, kept in the offline stats file), their flags, the
// choice of the source in force, and the offline file.

#include <cstdint>

constexpr int LIVE_STORAGE_STATS_SIZE = 37888;
constexpr int LIVESTORAGE_SOURCE_RANKED = 0;
constexpr int LIVESTORAGE_SOURCE_PRIVATE = 1;
constexpr int LIVESTORAGE_SOURCE_COUNT = 2;
// The offline stats file: a u32 format word, then the image.
constexpr int LIVESTORAGE_OFFLINE_FORMAT = 2;
constexpr int LIVESTORAGE_OFFLINE_FILE_SIZE = 4 + LIVE_STORAGE_STATS_SIZE;
constexpr int LIVESTORAGE_FILE_NAME_SIZE = 64;

constexpr uint32_t LIVESTORAGE_DVAR_PARTY_GROUPS = 0x345BB354;
constexpr uint32_t LIVESTORAGE_DVAR_VO_ZONE = 0x043BD7B2;
constexpr uint32_t LIVESTORAGE_DVAR_PLAYLIST_TIMEOUT = 0x1ED06DEC;
constexpr uint32_t LIVESTORAGE_DVAR_READ_TIMEOUT = 0x7D787B13;
constexpr uint32_t LIVESTORAGE_DVAR_CLOCK_TIMEOUT = 0x34578B72;
constexpr uint32_t LIVESTORAGE_DVAR_DAILY_MASK_LOW = 0x23E6CAD6;
constexpr uint32_t LIVESTORAGE_DVAR_DAILY_MASK_HIGH = 0x55DD4214;
constexpr uint32_t LIVESTORAGE_DVAR_DAILY_PERIOD = 0x65779E8B;
constexpr uint32_t LIVESTORAGE_DVAR_FILE_SEED = 0x4CA1FABD;
constexpr uint32_t LIVESTORAGE_DVAR_POSITION_INTERVAL = 0x141F6F0F;

// What live storage asks of the menus, installed by the start-up; unset does nothing.
struct LiveStorageMenuHooks {
  // A popup of the controller's local client that only that controller answers.
  void (*openExclusivePopup)(int controller, const char* menu);
  bool (*isMenuOpen)(int controller, const char* menu);
  void (*closeMenu)(int controller, const char* menu);
  // A UI script event carrying the controller, sent at once.
  void (*notifyScript)(int controller, const char* event);
  void (*playerDataChanged)();
};
void LiveStorage_SetMenuHooks(const LiveStorageMenuHooks& hooks);
constexpr const char* LIVESTORAGE_RESET_WARNING_MENU = "menu_resetstats_warning";
constexpr const char* LIVESTORAGE_WRITING_DATA_POPUP = "popup_writingdata";
constexpr const char* LIVESTORAGE_RESET_LOADOUTS_EVENT = "reset_empty_loadouts";
// The menus' side of live storage through those hooks (nothing while unset).
bool LiveStorage_IsMenuOpen(int controller, const char* menu);
void LiveStorage_CloseMenu(int controller, const char* menu);
void LiveStorage_NotifyScript(int controller, const char* event);

void LiveStorage_RegisterCommands();
void LiveStorage_RegisterStatCommands();

int LiveStorage_GetStatsSource(int controller);
void LiveStorage_SetForcedStatsSource(int controller, int source);
void LiveStorage_ClearForcedStatsSource(int controller);
bool LiveStorage_AreStatsValid(int controller);
bool LiveStorage_IsSourceValid(int controller, int source);
bool LiveStorage_IsStatsReadPending(int controller);
// Dirty on the current source, and the menus are told.
void LiveStorage_MarkStatsChanged(int controller);
void LiveStorage_ClearStatsChanged(int controller);
bool LiveStorage_IsStatsChanged(int controller, int source);
// The section-written flags of the sections holding the first and the last byte of a range.
void LiveStorage_MarkSectionsWritten(int controller, int byteOffset, int byteCount);
void LiveStorage_SetSectionWritten(int controller, int source, int flagIndex, bool value);
bool LiveStorage_IsSectionWritten(int controller, int source, int flagIndex);
bool LiveStorage_IsPrivateMatchDataInUse();
bool LiveStorage_IsNotOnRemoteServer();
// Whether the controller's stats may be written now: loaded, and local client 0 off a server
// or active in its game.
bool LiveStorage_CanModifyStats(int controller);
// The current source's image (no validity test; null for a controller without one).
uint8_t* LiveStorage_GetStatsBlob(int controller);
int LiveStorage_GetStatsBlobSize(int controller);
// A source's image, with no validity test.
uint8_t* LiveStorage_GetSourceImage(int controller, int source);
void LiveStorage_UpdateChecksums(int controller, int source);
// The client's hooks around a connection: the source in force stays while connected.
void LiveStorage_BeginPlay(int localClient);
void LiveStorage_EndPlay(int localClient);
void LiveStorage_EnsureStatsLoaded(int controller);
// "q7_m%08x" of the CRC-32 of the seed setting's text with its zero, "_suffix" after it when given.
void LiveStorage_GetStatsFileName(char* out, int size, const char* suffix);
bool LiveStorage_UsesRankedSource(int controller);
bool LiveStorage_UsesSystemLinkSource(int controller);

// The offline file of source 1: read (place 1 wins when both read), and written to both places.
void LiveStorage_ReadPlatformStats(int controller);
void LiveStorage_UploadStats(int controller);
// Both sources from defaults: fresh DDL buffers, then the stats_init configuration files.
void LiveStorage_InitDefaultStats(int controller, bool createFresh);
void LiveStorage_ResetStatsToDefaults(int controller, int source);
// The custom classes' names from "CLASS_SLOT%i": 15 ranked, 10 private.
void LiveStorage_InitClassSlots(int controller);
// A 64-bit id's halves into common data at this platform's element of two per-platform arrays;
// nothing when the definition lacks them.
void LiveStorage_StoreIdHalves(int controller, const char* upperMember, const char* lowerMember, uint64_t id);
// The checks of one section of a read image: its checksum, then its version opening; a failure
// warns and resets the source to defaults.
bool LiveStorage_VerifySection(int controller, int section, int source);
bool LiveStorage_CheckPersistentDataVersion(int controller, int section, int source);
// Good data's follow-up: the gamer profile and the menus follow the source.
void LiveStorage_OnStatsLoaded(int controller, int source);
// False while a reset warning is pending or the stats are not valid; else when the client is off
// a server or playing.
bool LiveStorage_IsStatsReadyForPlay(int controller);
// The checks of a read image, commonData first: each section's checksum, then its DDL buffer
// opened (an older version converted in place).
constexpr int LIVESTORAGE_IMAGE_GOOD = 0;
constexpr int LIVESTORAGE_IMAGE_CORRUPT = 1;
constexpr int LIVESTORAGE_IMAGE_WRONG_VERSION = 2;
int LiveStorage_CheckStatsImage(uint8_t* image);
// Good data: the gamer profile follows it. Bad: the warning of its kind, then defaults.
void LiveStorage_VerifyStats(int controller, int source);
// The image of an offline file of format 2 (a short file is zero-padded); 0 for another format.
int LiveStorage_TakeOfflineFile(const uint8_t* file, int size, uint8_t* image);
// An online record (a CRC-32 word, then the section's DDL bytes deflated) into its section of
// the image: good, corrupt (above LIVESTORAGE_RECORD_MAX bytes, not inflating, or inflating to
// more than the section holds), or the service's reset (4 bytes: the number).
constexpr uint32_t LIVESTORAGE_RECORD_MAX = 32768;
constexpr int LIVESTORAGE_RECORD_GOOD = 0;
constexpr int LIVESTORAGE_RECORD_CORRUPT = 1;
constexpr int LIVESTORAGE_RECORD_RESET = 4;
// The record of a section as it is uploaded: the CRC-32 word of its DDL bytes, then those bytes
// deflated at level 1. The bytes written, 0 when they do not fit the capacity.
uint32_t LiveStorage_PackStatsRecord(const uint8_t* image, int section, uint8_t* out, uint32_t capacity);
int LiveStorage_ReadStatsRecord(int section, const uint8_t* record, uint32_t size, uint8_t* image, uint32_t* number);
// Bad data: the warning of its kind (0 corrupt offline, 1 corrupt online, 2 and 3 wrong version,
// 4 reset by the service with its number), then defaults.
void LiveStorage_CheckStatsIntegrity(int controller, int source, int kind, uint32_t number);
bool LiveStorage_IsResetWarningPending();
void LiveStorage_ResetStatsConfirm();
void LiveStorage_ResetStatsCancel();

// The client as live storage asks it: the local client's controller, and the gamer profile
// following a source's data.
int LiveStorage_GetControllerOfClient(int localClient);
void LiveStorage_SyncGamerProfile(int controller, int source);

// The block's flags as the online read and write move them: a source's valid, dirty and
// write-failed flags, and the staging record the packed records are built in (null while busy).
void LiveStorage_SetSourceValid(int controller, int source, bool valid);
void LiveStorage_SetStatsDirty(int controller, int source, bool dirty);
bool LiveStorage_IsWriteFailed(int controller, int source);
void LiveStorage_SetWriteFailed(int controller, int source, bool failed);
uint8_t* LiveStorage_BeginStaging();
void LiveStorage_EndStaging();
bool LiveStorage_IsStagingBusy();

// Tests: the block as at start-up, and a source's valid flag.
void LiveStorage_ResetForTest();
void LiveStorage_SetSourceValidForTest(int controller, int source, bool valid);
