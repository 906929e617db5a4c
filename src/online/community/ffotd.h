#pragma once
// The content of the day read as title files while online: the fast file of the day (a small
// zone kept in memory and loaded with every online map) and the message of the day.

#include <cstdint>

struct OnlineTask;

constexpr uint32_t FFOTD_VERSION_NOT_APPLICABLE = 255;
constexpr uint32_t FFOTD_VERSION_NONE_LOADED = 254;
// The checksum when it does not apply (system link, no online party) and when none is loaded.
constexpr uint32_t FFOTD_CHECKSUM_NOT_APPLICABLE = 4919;
constexpr uint32_t FFOTD_CHECKSUM_NONE_LOADED = 8194;
constexpr uint32_t FFOTD_BUFFER_SIZE = 128000;
constexpr uint32_t FFOTD_HEADER_SIZE = 4;
constexpr uint32_t MOTD_BUFFER_SIZE = 1024;
// The title-file service's answer for a file it does not have.
constexpr uint32_t TITLE_FILE_NOT_FOUND = 1000;
// Failed attempts wait min(2^attempts, this) seconds.
constexpr uint32_t CONTENT_OF_THE_DAY_BACKOFF_CAP_S = 60;

bool FFOTD_IsReady();
// Starts the read when due: not loaded, expected, none running, online, the back-off over.
void FFOTD_StartDownload(int controller);
// The read's completion: 0 pending (also while the lobby reconnects), 1 done, 2 failed.
int FFOTD_OnReadDone(OnlineTask* task);
// The zone file after the header and its size; null and 0 when none is loaded.
const uint8_t* FFOTD_GetData(uint32_t* size);
uint32_t FFOTD_GetChecksum();
uint32_t FFOTD_GetVersion();
uint32_t FFOTD_GetVersionOnline();
uint32_t FFOTD_GetVersionAny();
bool FFOTD_IsLoaded();
bool FFOTD_IsExpected();
bool FFOTD_IsLoadedOnline();
// Once loaded or given up: expected again with nothing received; false (nothing changed) while
// a read may still come.
bool FFOTD_Reset();
// The running read of the fast file of the day, if any.
OnlineTask* FFOTD_GetTask();

// Starts the read of the message of the day when due.
void MOTD_StartDownload(int controller);
// The read's completion: 0 pending, 1 done, 2 failed.
int MOTD_OnReadDone(OnlineTask* task);
OnlineTask* MOTD_GetTask();
bool MOTD_IsDone();

// The online frame's content steps while the lobby is connected: the message, then the fast
// file. Their reads are tasks of live storage's set, completed by its pump.
void ContentOfTheDay_Frame(int controller);
// Tests: the clock (null: the system's) and a fresh record (as at program start).
void ContentOfTheDay_SetClockForTest(uint32_t (*now)());
void ContentOfTheDay_ResetForTest();
void FFOTD_SetExpectedForTest(bool expected);
