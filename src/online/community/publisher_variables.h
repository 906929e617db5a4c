#pragma once
// The publisher variables: settings the publisher's files give after sign-in, and the game's
// reads of the documents the publisher-variable service keeps.

#include <cstdint>

#include "online/services/qv_remote_task.h"

// The four key/value files, by index (the index is also the task type of the fetch).
constexpr int PUBLISHER_FILE_COUNT = 4;
constexpr int PUBLISHER_FILE_MP = 0;
constexpr int PUBLISHER_FILE_MM = 1;
constexpr int PUBLISHER_FILE_MM_COUNTRY = 2;
constexpr int PUBLISHER_FILE_QOS = 3;
// Keys and values of a file are read cut to this size.
constexpr uint32_t PUBLISHER_TEXT_SIZE = 64;
// The longest retry wait of a failed fetch.
constexpr uint32_t PUBLISHER_BACKOFF_CAP_MS = 30000;
// The lobby's answer for a file it does not have.
constexpr uint32_t PUBLISHER_FILE_NOT_FOUND = 9501;

// Online start-up: the task set "Publisher_Variables", cleared file records, the settings.
void Publisher_Variables();
// On connecting to the lobby service: files 0, 1 and 3.
void PublisherVariables_FetchInitial(int controller);
// One fetch when no task of the file runs, the file is not loaded or wants a refresh, and the
// back-off allows; false when none started.
bool PublisherVariables_Fetch(int controller, int fileIndex);
// Whether a fetch of the file runs for the controller.
bool PublisherVariables_IsFetchPending(int controller, int fileIndex);
// On leaving the online services.
void PublisherVariables_CancelTasks(int controller);
// The lobby's notice that a file changed (the name as requested, file 2's with its country).
void PublisherVariables_OnVersionNotice(const char* fileName, uint16_t major, uint16_t minor);
// The lobby's push that a publisher file changed (the two halves of its version).
void PublisherFiles_OnFileChanged(const char* fileName, uint16_t high, uint16_t low);
// Every online frame: completions, then retries and minor refreshes between matches.
void PublisherVariables_Frame();
// Files 0, 1 and 3 loaded and file 2 loaded or known to be missing.
bool PublisherVariables_AreReady();
// The loaded version of a file; 0 while not loaded or for another index.
uint16_t PublisherVariables_GetMajor(int fileIndex);
uint16_t PublisherVariables_GetMinor(int fileIndex);
// The request name of a file (file 2's with the country once known).
const char* PublisherVariables_GetFileName(int fileIndex);
// Whether the client game runs a match (other than the lobby room): no fetch then. Null: never.
void PublisherVariables_SetMatchCheck(bool (*isInMatch)());
// After file 0, the two social timers are re-armed (now + value, or the value when negative).
void PublisherVariables_SetSocialTimerHook(void (*rearm)(uint32_t hash, int deadlineMs));
// After files 1 and 2, matchmaking's settings are checked again.
void PublisherVariables_SetMatchmakingHook(void (*revalidate)());
// Tests: every file loaded (or none), and the clock (null: the system's).
void PublisherVariables_SetReadyForTest(bool ready);
void PublisherVariables_SetClockForTest(uint32_t (*now)());

constexpr uint32_t PUBLISHER_DOCUMENT_NAME_SIZE = 16;

// A walk over the members of one stored document. It names the document and counts members, so
// a document fetched again, or a lobby service gone, ends the walk instead of leaving it on
// freed members.
struct PublisherVariablesIterator {
  char document[PUBLISHER_DOCUMENT_NAME_SIZE];
  uint32_t member;
  bool valid;
};

// The raw request: fetches the document of the name through the controller's publisher-variable service; none
// without a logged-in lobby service.
qvReference<qvRemoteTask> PublisherVariables_Fetch(int controller, const char* documentName);
// False when the controller has no service or the store no document of the name.
bool PublisherVariables_OpenDocument(int controller, const char* documentName, PublisherVariablesIterator* iterator);
// Copies the current member's name and its value as text (each cut to its size - 1 and
// terminated) and moves to the next member; false for an invalid iterator, zero sizes, or a walk
// past the last member.
bool PublisherVariables_ReadMember(int controller, PublisherVariablesIterator* iterator, char* key, uint32_t keySize,
                                   char* value, uint32_t valueSize);
