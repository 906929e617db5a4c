#pragma once
// The per-user data records sent to the online services (service 67): starters that keep the
// call in an online task slot, their polls, and sends that keep no slot.

#include <cstdint>

class qvDataRecord;
class qvRemoteTask;
class qvTaskResult;
struct OnlineTask;

// The room of a formatted record's text.
constexpr uint32_t ZQ_DATA_RECORD_TEXT_SIZE = 2048;

// Each needs the controller's lobby connected, the lobby service connected and the user's id;
// without them, or when the call cannot start, the slot is released and the answer is 0. With
// the call in the slot: 1.
int zqDataRecords_StartUploadBlob(OnlineTask* task, uint32_t recordId, const void* data, uint32_t size,
                                  qvTaskResult* results);
int zqDataRecords_StartUploadText(OnlineTask* task, uint32_t recordId, const char* text);
int zqDataRecords_StartUploadList(OnlineTask* task, qvDataRecord* records, uint32_t count);
// The ids the server has switched off.
int zqDataRecords_StartTask6(OnlineTask* task);
// 2 while the controller's lobby is not connected or the slot holds no call; 2 on an error code
// (the caller releases).
int zqDataRecords_Poll(OnlineTask* task);
// The same needing only an existing lobby service.
int zqDataRecords_PollAnyState(OnlineTask* task);

// The call without a slot: the remote task, or null (nothing connected, the call refused).
qvRemoteTask* zqDataRecords_Upload(int controller, qvDataRecord* records, uint32_t count, qvTaskResult* results);
// One text record, its task dropped at once.
void zqDataRecords_SendText(int controller, const char* text, uint32_t recordId);
// printf-style, cut to ZQ_DATA_RECORD_TEXT_SIZE.
void zqDataRecords_SendFormatted(int controller, const char* format, uint32_t recordId, ...)
    __attribute__((format(printf, 2, 4)));
// Only over an existing, connected lobby service: whether a task was made.
bool zqDataRecords_SendTextIfConnected(const char* text, uint32_t recordId);
