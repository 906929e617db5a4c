#pragma once
// The back-end that reads files from an HTTP/1.0 server with Range requests. Reads are cut
// into 8 KiB blocks kept in a small cache; one thread drives up to eight connections, each of
// which streams a file from a block's offset on and hands the following blocks to later reads.

#include <cstdint>

#include "core/files/db_filesys.h"

constexpr int HTTP_NET_FS_BLOCK_COUNT = 8;
constexpr int HTTP_NET_FS_BLOCK_SHIFT = 13;
constexpr uint32_t HTTP_NET_FS_BLOCK_SIZE = 1u << HTTP_NET_FS_BLOCK_SHIFT;
constexpr int HTTP_NET_FS_CONNECTION_COUNT = 8;
constexpr int HTTP_NET_FS_MAX_HANDLES = 128;
constexpr int HTTP_NET_FS_NAME_SIZE = 512;
constexpr int HTTP_NET_FS_MAX_HEADER_LINES = 64;
constexpr int HTTP_NET_FS_REQUEST_SIZE = 1024;
constexpr uint32_t HTTP_NET_FS_MAX_ATTEMPTS = 3;
constexpr uint64_t HTTP_NET_FS_UNKNOWN_SIZE = 0xFFFFFFFFFFFFull;
// A transfer that makes no progress for this long fails (code 8) and is tried again.
constexpr uint32_t HTTP_NET_FS_DEFAULT_STALL_MS = 15000;

// Transfer error codes.
constexpr uint32_t HTTP_NET_FS_ERR_SOCKET = 3;
constexpr uint32_t HTTP_NET_FS_ERR_NOT_CONNECTED = 4;
constexpr uint32_t HTTP_NET_FS_ERR_CLOSED = 5;
constexpr uint32_t HTTP_NET_FS_ERR_MALFORMED = 6;
constexpr uint32_t HTTP_NET_FS_ERR_STATUS = 7;
constexpr uint32_t HTTP_NET_FS_ERR_STALLED = 8;

// The reply header scan over a connection's block buffer. Header lines are cut in place.
struct HttpNetFSHeaderScan {
  uint32_t position;
  int lineCount;
  uint32_t lines[HTTP_NET_FS_MAX_HEADER_LINES];  // offsets of the lines' starts
};
struct HttpNetFSReply {
  int status;
  uint64_t contentLength;
  uint32_t bodyStart;  // offset of the first body byte
};
constexpr int HTTP_NET_FS_SCAN_MORE = -1;
// Scans the received bytes (data holds capacity bytes) from where the last scan stopped:
// HTTP_NET_FS_SCAN_MORE until the empty line, then 0 with the reply filled, or an error code
// (6 malformed, 7 status not 2xx).
int HttpNetFS_ScanHeaderLines(char* data, uint32_t received, uint32_t capacity,
                              HttpNetFSHeaderScan* scan, HttpNetFSReply* reply);

class HttpNetFS final : public DB_FileSysInterface {
 public:
  DBFile* OpenFile(int pathKind, const char* name) override;
  int BeginRead(DBFile* file, uint64_t offset, uint64_t size, void* buffer) override;
  int WaitRead(DBFile* file, uint64_t* bytesRead) override;
  uint64_t GetFileSize(DBFile* file) override;
  void CloseFile(DBFile* file) override;
  bool FileExists(int pathKind, const char* name) override;
};

// Resolves the server ("host[:port][/path]") and starts the "Http Net FS" thread once.
DB_FileSysInterface* HttpNetFS_Create(const char* serverName);
void HttpNetFS_SetStallTimeout(uint32_t ms);
// Handle records in use (for checks).
int HttpNetFS_CountOpenFiles();
