#pragma once
// The content-streaming calls (service 50) kept in online task slots: the listings of a user's
// and the publisher's files and the download of one file, their poll, and the state and
// progress of the service's transfer.

#include <cstdint>

class qvContentFileInfo;
class qvDownloadInterceptor;
struct OnlineTask;

// What the caller asks and where the answer goes; the fields are forwarded unchanged.
struct zqContentRequest {
  uint64_t userId;  // a user listing's owner
  uint32_t value;
  uint16_t firstValue;
  uint16_t secondValue;
  const char* nameFilter;
  qvContentFileInfo* results;
  uint16_t maximum;
  uint64_t fileId;  // a download's file, into the interceptor when one is set, else the buffer
  qvDownloadInterceptor* interceptor;
  void* buffer;
  uint32_t bufferSize;
  uint32_t rangeStart;
  uint32_t rangeEnd;
  uint32_t errorCode;  // written by the poll
};

// Each fails the slot with code 5 when the call cannot start (no service, none made).
void zqContent_StartTask2(OnlineTask* task, zqContentRequest* request);
void zqContent_StartTask3(OnlineTask* task, zqContentRequest* request);
void zqContent_StartTask10(OnlineTask* task, zqContentRequest* request);
// The slot's call into the request's error code. No call: slot released, 2; no content
// streaming: the slot failed with code 2. With pumpLobby the lobby service runs its frame first.
int zqContent_PollInto(OnlineTask* task, zqContentRequest* request, bool pumpLobby);

// The service's transfer state, 0 without a service.
uint32_t zqContent_GetTransferState(int controller);
// The bytes transferred and the rate; false (0 and 0.0) without a service.
bool zqContent_GetProgress(int controller, uint32_t* count, float* progress);
