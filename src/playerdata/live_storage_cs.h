#pragma once
// The content-server client as the community services use it: the readiness of a controller's
// client, whether one of its operations runs, the listing and the download of a publisher file,
// and the reset of a controller's client.

#include <cstdint>

class qvContentFileInfo;

// A listing of publisher files: the results go into info (at most maxResults of them), their
// number into resultCount; then exactly one of the two callbacks runs.
struct LiveStorageCSListRequest {
  uint16_t category;
  qvContentFileInfo* info;
  uint16_t maxResults;
  uint32_t* resultCount;
  uint16_t offset;
  const char* fileName;
  void (*onSuccess)(int controller, uint16_t category);
  void (*onFailure)(int controller, uint16_t category, uint32_t code);
};

// A download of one publisher file, into buffer (bufferSize) or, with stream set, chunk by chunk
// through onData (which may run on a transfer thread). fromCache is set when the client answered
// it from its own cache.
struct LiveStorageCSDownloadRequest {
  uint64_t fileId;
  uint32_t size;
  void* buffer;
  uint32_t bufferSize;
  qvContentFileInfo* info;
  bool* fromCache;
  bool stream;
  void (*onData)(const void* data, uint32_t length, uint32_t offset, uint32_t total, uint64_t fileId);
  void (*onDone)(int controller, uint64_t fileId, uint32_t size);
  void (*onFailure)(int controller, uint32_t code);
};

bool LiveStorage_CS_IsReady(int controller);
// Operation names: "getlisting", "getdescriptors", "readfile", "removefile", "writefile",
// "settags", "copyotherfile", "uploadsummary", "listpublisherfiles", "downloadpublisherfile".
bool LiveStorage_CS_IsOperationActive(int controller, const char* operation);
// False when the request could not start (no free task, client not ready).
bool LiveStorage_CS_ListPublisherFiles(int controller, const LiveStorageCSListRequest* request);
bool LiveStorage_CS_DownloadPublisherFile(int controller, const LiveStorageCSDownloadRequest* request);
void LiveStorage_CS_ResetController(int controller);
