#pragma once
// The player-data storage calls of the online platform: the storage request record, reads and
// writes of the user-storage service (context "r1" for the player data) and the service's clock.
// Each start keeps the remote task in the online task; each poll answers 0 pending, 1 done,
// 2 failed.

#include <cstdint>

#include "online/services/foundation/qv_account_id.h"
#include "online/services/qv_content_results.h"
#include "online/services/qv_user_storage.h"

struct OnlineTask;

constexpr uint32_t ZQ_STORAGE_MAX_FILES = 8;
constexpr uint32_t ZQ_STORAGE_CONTEXT_SIZE = 16;
// A request's error code when the owner has no such records.
constexpr uint32_t ZQ_STORAGE_NO_RECORDS = 1000;
// Setting (float seconds): the time-out of the player-data reads.
constexpr uint32_t ZQ_STORAGE_DVAR_READ_TIMEOUT = 0x7D787B13;
// Setting (float seconds): the time-out of the read by name (the playlist file).
constexpr uint32_t ZQ_STORAGE_DVAR_NAMED_READ_TIMEOUT = 0x1ED06DEC;

struct zqStorageRequest {
  uint32_t count;
  const char* names[ZQ_STORAGE_MAX_FILES];
  uint32_t errorCode;
  // The records a finished read returned (at most count), the listings a file-info read did.
  uint32_t resultCount;
  uint32_t values[ZQ_STORAGE_MAX_FILES];
  qvUserFileReceipt receipts[ZQ_STORAGE_MAX_FILES];
  qvUserFileReceiptData receiptData[ZQ_STORAGE_MAX_FILES];
  qvUserFileListing listings[ZQ_STORAGE_MAX_FILES];
  qvBlobResult blobs[ZQ_STORAGE_MAX_FILES];
  qvUserFileContents contents[ZQ_STORAGE_MAX_FILES];
  uint32_t readSizes[ZQ_STORAGE_MAX_FILES];
  uint8_t* readBuffers[ZQ_STORAGE_MAX_FILES];
  uint32_t writeSizes[ZQ_STORAGE_MAX_FILES];
  const uint8_t* writeData[ZQ_STORAGE_MAX_FILES];
  char context[ZQ_STORAGE_CONTEXT_SIZE];
  qvAccountId owner;
};

// Count 0, every entry cleared, an empty owner, the context "unknown".
void zqStorageRequest_Reset(zqStorageRequest* request);
// One file's information: its name (terminated within its room), its data, value and flag.
void zqFileInfo_Assign(qvUserFileUpload* destination, const qvUserFileUpload& source);
// Sets the context text, cut to its room.
void zqStorage_SetContext(zqStorageRequest* request, const char* context);
// A read gets the buffer and its size to read into, a write the data and its size; false when
// the request already holds ZQ_STORAGE_MAX_FILES files.
bool zqStorageRequest_AddFile(zqStorageRequest* request, const char* name, uint32_t value, uint8_t* buffer, uint32_t size,
                       bool write);
// Every pool buffer the request's files read into goes back; their pointers are cleared.
void zqStorageRequest_FreeBuffers(zqStorageRequest* request);

// Every file of the request for its owner in one call; needs the user's id.
bool zqUserStorage_StartReadFiles(OnlineTask* task, zqStorageRequest* request);
// The first file by name alone.
bool zqUserStorage_StartReadNamedFile(OnlineTask* task, zqStorageRequest* request);
// The first file of the owner; needs the user's id.
bool zqUserStorage_StartReadUserFile(OnlineTask* task, zqStorageRequest* request);
// The poll of the three reads. Done: each file's value becomes its stored size when the result
// count is 1 or the file count, another count fails. Error 1000 fails keeping the slot.
int zqUserStorage_PollFiles(OnlineTask* task, zqStorageRequest* request);
// Every file in one call (receipts with data with the flag), or the first one alone.
bool zqUserStorage_StartUploadFiles(OnlineTask* task, zqStorageRequest* request, bool receiptData);
bool zqUserStorage_StartUploadFile(OnlineTask* task, zqStorageRequest* request, bool receiptData);
int zqUserStorage_PollUpload(OnlineTask* task, zqStorageRequest* request);
// The listing of the first file's name into the request's listings.
bool zqUserStorage_StartTask20(OnlineTask* task, zqStorageRequest* request);
int zqUserStorage_Poll(OnlineTask* task, zqStorageRequest* request);

// The service's clock (u32 seconds) into the result; without a remote task the slot is released
// and lobby connection error 6 reported.
void zqService12_StartTask6(int controller, OnlineTask* task, qvUInt32Result* result);
// 2 while the controller's service 12 is missing (the lobby is not connected); an error code
// releases the slot. The second polls for the task's own controller.
int zqService12_Poll(int controller, OnlineTask* task);
int zqService12_PollTask(OnlineTask* task);

// The kind of the pairs call of service 52.
constexpr uint32_t ZQ_SERVICE52_KIND = 2;
// Service 52's pairs under the id; needs the lobby connected and the user's id. 1 with the call
// in the slot; 0 without, the slot left to the caller.
int zqService52_StartTask2(OnlineTask* task, uint64_t id, const qvKeyValuePair* pairs, uint32_t count);
