/*
 * Serves file reads from an HTTP server through a fixed set of cached blocks. BeginRead queues the
 * one request a handle owns and WaitRead sleeps on the handle's event; in between, a background
 * thread polls the sockets, takes in finished blocks, matches requests to blocks and gives queued
 * blocks to connections. Requests move between the pending list, a block's waiting list and the
 * done list, whose callback signals the handle. The lists, blocks, connections and handles live in
 * s_http under one critical section, which the thread lets go while it polls or waits.
 * HttpNetFS_Create must run before the other calls, as it links the lists and starts the thread.
 */
#include "core/files/http_net_fs.h"

#include <cstddef>
#include <cstring>

#include "core/platform/com_error.h"
#include "core/platform/sys_paths.h"
#include "core/platform/sys_thread.h"
#include "core/text/q_string.h"
#include "platform/tcp_posix.h"
#include "platform/thread.h"

// In milliseconds, so a little under 28 hours.
constexpr uint32_t HTTP_NET_FS_IDLE_CLOSE_MS = 99999999;
// Bounds how long a new read can go unseen while transfers run, because the poll does not watch
// the wake event.
constexpr int HTTP_NET_FS_POLL_MS = 100;
constexpr int HTTP_NET_FS_WAKE_MS = 10;
constexpr int HTTP_NET_FS_HOST_SIZE = 256;

// Intrusive doubly linked lists: a link knows its owner and its list.
struct HttpNetFSList;
struct HttpNetFSLink {
  HttpNetFSLink* prev;
  HttpNetFSLink* next;
  // Null while the link is in no list; List_Remove relies on it to do nothing then.
  HttpNetFSList* list;
  // Set once in HttpNetFS_Create and kept through list moves, so a link leads back to the struct
  // that holds it.
  void* owner;
};
struct HttpNetFSList {
  HttpNetFSLink* front;
  HttpNetFSLink* back;
  int count;
};

// Each conditional picks the neighbour's pointer or, at an end of the list, the list's own front
// or back, so the first and last links need no separate branches.
static void List_Remove(HttpNetFSLink* link) {
  HttpNetFSList* list = link->list;
  if (!list) return;
  (link->prev ? link->prev->next : list->front) = link->next;
  (link->next ? link->next->prev : list->back) = link->prev;
  list->count--;
  link->prev = link->next = nullptr;
  link->list = nullptr;
}

// Unlinks first, so pushing also moves a link from another list, or from another place in this
// one.
static void List_PushBack(HttpNetFSList* list, HttpNetFSLink* link) {
  List_Remove(link);
  link->list = list;
  link->prev = list->back;
  link->next = nullptr;
  (list->back ? list->back->next : list->front) = link;
  list->back = link;
  list->count++;
}

static void List_PushFront(HttpNetFSList* list, HttpNetFSLink* link) {
  List_Remove(link);
  link->list = list;
  link->prev = nullptr;
  link->next = list->front;
  (list->front ? list->front->prev : list->back) = link;
  list->front = link;
  list->count++;
}

// Looks without removing. T must be the type the owner pointer was set from, because the cast is
// unchecked.
template <typename T>
static T* List_Front(const HttpNetFSList* list) {
  return list->front ? static_cast<T*>(list->front->owner) : nullptr;
}

// The file a handle, a block or a connection is about. Blocks and connections keep their own
// copy: they outlive the handle that asked for them.
struct HttpNetFSFileId {
  uint64_t hash;
  char name[HTTP_NET_FS_NAME_SIZE];
};

struct HttpNetFSRequest;
class IRequestCallback {
 public:
  // Called on the network thread with the lock held.
  virtual void OnRequestComplete(HttpNetFSRequest* request, uintptr_t user, uint32_t error) = 0;

 protected:
  // Protected, so a request's owner cannot be deleted through the interface.
  ~IRequestCallback() = default;
};

struct HttpNetFSBlock;
struct HttpNetFSRequest {
  struct HttpNetFSHandle* handle;
  uint64_t offset;
  uint64_t size;
  // Bytes already copied to the buffer; offset plus done is where the read goes on, so a read over
  // several blocks can resume after each one.
  uint64_t done;
  char* buffer;
  uint32_t error;
  // The block this request waits on, null when it waits on none.
  HttpNetFSBlock* block;
  HttpNetFSLink waitLink;  // in the block's waiting list
  HttpNetFSLink listLink;  // in the pending or the done list
  IRequestCallback* callback;
  uintptr_t user;
};

// The request is part of the handle, so a handle has at most one read under way and no read needs
// an allocation.
struct HttpNetFSHandle final : IRequestCallback {
  HttpNetFSFileId file;
  // HTTP_NET_FS_UNKNOWN_SIZE from opening until a reply or a cached block gives the size.
  uint64_t fileSize;
  uint64_t readOffset;
  HttpNetFSRequest request;
  HttpNetFSLink freeLink;
  PlatEvent event;
  uint32_t state;  // 0 idle, 1 read queued, 2 read complete
  uint32_t result;
  bool open;
  void OnRequestComplete(HttpNetFSRequest* request, uintptr_t user, uint32_t error) override;
};

// A block goes from queued (HttpNetFS_MatchRequests) to downloading (HttpNetFS_DispatchBlocks) to
// received (HttpNetFS_BlockComplete or HttpNetFS_FailConnection) and back to valid
// (HttpNetFS_ProcessReceivedBlocks). Valid is 0, so the zeroed blocks at start count as valid and
// can be handed out; hasFile keeps lookups from finding them.
enum HttpNetFSBlockState : uint32_t {
  BLOCK_VALID = 0,
  BLOCK_QUEUED = 1,
  BLOCK_DOWNLOADING = 2,
  BLOCK_RECEIVED = 3,
};

struct HttpNetFSConnection;
struct HttpNetFSBlock {
  uint32_t state;
  bool hasFile;  // false: holds nothing a lookup may find
  HttpNetFSFileId file;
  uint64_t index;
  // How many bytes of data belong to the file: less than a full block at the file's end, 0 past
  // it.
  uint64_t validSize;
  // The file's size as the reply that filled the block gave it: a handle opened later and
  // served from the cache learns it here, or a read past the end would ask the server.
  uint64_t fileSize;
  HttpNetFSConnection* connection;
  HttpNetFSList waiting;
  // Linked only while the block is valid, which keeps HttpNetFS_AllocBlock from reusing a block
  // that is queued or being filled.
  HttpNetFSLink lruLink;
  uint32_t error;
  uint32_t attempts;
  // Also takes the reply header; HttpNetFS_TakeReply then moves the body down over it.
  char data[HTTP_NET_FS_BLOCK_SIZE];
};

// The order matters: HttpNetFS_PumpSockets treats the range from CONN_CONNECTING to CONN_BODY as
// the states with a transfer under way.
enum HttpNetFSConnectionState : uint32_t {
  CONN_CLOSED = 0,
  CONN_CONNECTING = 2,
  CONN_HEADER = 3,
  CONN_BODY = 4,
  CONN_IDLE = 5,
};

struct HttpNetFSConnection {
  int sock;
  uint64_t startTime;  // of the transfer, moved on by every byte that comes
  uint64_t idleTime;
  uint32_t state;
  HttpNetFSBlock* block;
  HttpNetFSFileId file;
  // File offset of the next unread byte on an idle connection; a block that starts there can go on
  // with the same reply.
  uint64_t nextOffset;
  // Bytes in the block's buffer: header and early body while in CONN_HEADER, body alone
  // afterwards.
  uint32_t received;
  uint32_t error;
  HttpNetFSHeaderScan scan;
  uint64_t rangeStart;
  // Body length from rangeStart to the file's end, not just for this block, so rangeStart plus
  // expectedLength is the file's size.
  uint64_t expectedLength;
};

struct HttpNetFSServer {
  PlatTcpAddress address;
  char host[HTTP_NET_FS_HOST_SIZE];
  char path[HTTP_NET_FS_HOST_SIZE];
  uint16_t port;
};

struct HttpNetFSState {
  bool created;
  HttpNetFSServer server;
  HttpNetFSBlock blocks[HTTP_NET_FS_BLOCK_COUNT];
  HttpNetFSConnection connections[HTTP_NET_FS_CONNECTION_COUNT];
  HttpNetFSHandle handles[HTTP_NET_FS_MAX_HANDLES];
  HttpNetFSList recentlyUsed;  // valid blocks, front = most recent
  HttpNetFSList pending;
  HttpNetFSList done;
  HttpNetFSList freeHandles;
  PlatEvent wake;
  uint32_t stallMs = HTTP_NET_FS_DEFAULT_STALL_MS;
};

static HttpNetFSState s_http;
static HttpNetFS s_httpInstance;

static void HttpNetFS_Lock() { Sys_EnterCriticalSection(CRITSECT_HTTP_NET_FS); }
static void HttpNetFS_Unlock() { Sys_LeaveCriticalSection(CRITSECT_HTTP_NET_FS); }

static HttpNetFSHandle* HttpNetFS_Handle(DBFile* file) {
  return reinterpret_cast<HttpNetFSHandle*>(file);
}

static bool HttpNetFS_SameFile(const HttpNetFSFileId& a, const HttpNetFSFileId& b) {
  return a.hash == b.hash && I_stricmp(a.name, b.name) == 0;
}

// Lowers A to Z before hashing because HttpNetFS_SameFile compares names without case: names that
// differ in case must hash alike or the hash test would part them. The terminating zero is hashed
// too.
static uint64_t HttpNetFS_HashName(const char* name) {
  uint64_t hash = 0xcbf29ce484222325ull;
  for (const char* p = name;; p++) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c + ('a' - 'A'));
    hash = (hash ^ c) * 0x100000001b3ull;
    if (!*p) break;
  }
  return hash;
}

// ---- reply header ----

static char* HttpNetFS_Trim(char* text) {
  while (*text == ' ' || *text == '\t' || *text == '\r' || *text == '\n') text++;
  char* end = text + strlen(text);
  while (end > text && (end[-1] == ' ' || end[-1] == '\t' || end[-1] == '\r' || end[-1] == '\n')) {
    *--end = 0;
  }
  return text;
}

// Takes decimal digits alone: an empty text, a sign or trailing characters fail, and value is left
// untouched.
static bool HttpNetFS_ParseU64(const char* text, uint64_t* value) {
  if (*text < '0' || *text > '9') return false;
  uint64_t v = 0;
  for (; *text >= '0' && *text <= '9'; text++) {
    const uint64_t digit = static_cast<uint64_t>(*text - '0');
    // Tests before multiplying. The largest value ends in 1615: with v at 1844674407370955161 a
    // next digit of 5 passes, while a 6 lowers the bound to 1844674407370955160 and is refused.
    if (v > (UINT64_MAX - digit) / 10) return false;
    v = v * 10 + digit;
  }
  if (*text) return false;
  *value = v;
  return true;
}

// Works on lines already cut and zero-terminated by HttpNetFS_ScanHeaderLines. The status is
// stored before it is judged, so that HttpNetFS_Receive can still tell a 416 from other refusals.
static int HttpNetFS_ParseReply(char* data, const HttpNetFSHeaderScan* scan, HttpNetFSReply* reply) {
  if (scan->lineCount < 1) return static_cast<int>(HTTP_NET_FS_ERR_MALFORMED);
  // The status is the second word of the first line.
  const char* statusLine = data + scan->lines[0];
  const char* space = strchr(statusLine, ' ');
  if (!space) return static_cast<int>(HTTP_NET_FS_ERR_MALFORMED);
  while (*space == ' ') space++;
  int status = 0;
  int digits = 0;
  // Stops after four digits so the number cannot overflow. "206 Partial" gives 206, "2000" falls
  // outside 200 to 299, and a fifth digit or a letter fails the test below.
  for (; space[digits] >= '0' && space[digits] <= '9' && digits < 4; digits++) {
    status = status * 10 + (space[digits] - '0');
  }
  if (!digits || (space[digits] && space[digits] != ' ')) {
    return static_cast<int>(HTTP_NET_FS_ERR_MALFORMED);
  }
  reply->status = status;
  if (status < 200 || status > 299) return static_cast<int>(HTTP_NET_FS_ERR_STATUS);
  bool hasLength = false;
  for (int i = 1; i < scan->lineCount; i++) {
    char* line = data + scan->lines[i];
    char* colon = strchr(line, ':');
    if (!colon) continue;
    *colon = 0;
    if (I_stricmp(HttpNetFS_Trim(line), "content-length") != 0) continue;
    if (!HttpNetFS_ParseU64(HttpNetFS_Trim(colon + 1), &reply->contentLength)) {
      return static_cast<int>(HTTP_NET_FS_ERR_MALFORMED);
    }
    hasLength = true;
  }
  // Without a length the file's size stays unknown and a short body cannot be told apart.
  return hasLength ? 0 : static_cast<int>(HTTP_NET_FS_ERR_MALFORMED);
}

// Called again with the same buffer each time more bytes come. Returns 0 once the header has ended
// and parsed well, HTTP_NET_FS_SCAN_MORE while it is incomplete, or an error code.
int HttpNetFS_ScanHeaderLines(char* data, uint32_t received, uint32_t capacity,
                              HttpNetFSHeaderScan* scan, HttpNetFSReply* reply) {
  // The line in progress starts after the last cut "\r\n" (or at 0).
  uint32_t lineStart = scan->position;
  // Looks at pairs, so a "\r" that came last is left for the next call: with "A: 1\r" received
  // nothing is cut and position stays at the line's start, and the line is found once "\n"
  // arrives.
  for (uint32_t i = scan->position; i + 1 < received; i++) {
    if (data[i] != '\r' || data[i + 1] != '\n') continue;
    // An empty line ends the header. For "HTTP/1.0 200 OK\r\n\r\n" the first line is cut at 15,
    // the next starts at 17, and the pair found at 17 puts bodyStart at 19.
    if (i == lineStart) {
      reply->bodyStart = i + 2;
      scan->position = i + 2;
      return HttpNetFS_ParseReply(data, scan, reply);
    }
    if (scan->lineCount >= HTTP_NET_FS_MAX_HEADER_LINES) {
      return static_cast<int>(HTTP_NET_FS_ERR_MALFORMED);
    }
    data[i] = data[i + 1] = 0;
    scan->lines[scan->lineCount++] = lineStart;
    lineStart = i + 2;
    i++;
  }
  scan->position = lineStart;
  // The buffer is full and the header has not ended, so waiting for more bytes could not help.
  if (received >= capacity) return static_cast<int>(HTTP_NET_FS_ERR_MALFORMED);
  return HTTP_NET_FS_SCAN_MORE;
}

// ---- connections ----

static void HttpNetFS_CloseSocket(HttpNetFSConnection* c) {
  PlatTcp_Close(c->sock);
  c->sock = PLATTCP_NONE;
}

// Hands the block on as received with an error, which lets HttpNetFS_ProcessReceivedBlocks choose
// between another attempt and failing the waiting reads. The connection itself becomes free for
// another block.
static void HttpNetFS_FailConnection(HttpNetFSConnection* c, uint32_t code) {
  c->error = code;
  if (HttpNetFSBlock* block = c->block) {
    block->error = code;
    block->connection = nullptr;
    block->state = BLOCK_RECEIVED;
  }
  c->block = nullptr;
  HttpNetFS_CloseSocket(c);
  c->state = CONN_CLOSED;
}

// For a file of two and a half blocks, blocks 0 and 1 are full, block 2 holds half and block 3
// holds nothing. The start is compared first because the subtraction would wrap past the end.
static uint64_t HttpNetFS_BlockValidSize(uint64_t fileSize, uint64_t index) {
  const uint64_t start = index << HTTP_NET_FS_BLOCK_SHIFT;
  if (start >= fileSize) return 0;
  return fileSize - start < HTTP_NET_FS_BLOCK_SIZE ? fileSize - start : HTTP_NET_FS_BLOCK_SIZE;
}

// Ties block and connection together before anything can fail, so that HttpNetFS_FailConnection
// finds the block to hand back.
static void HttpNetFS_Connect(HttpNetFSConnection* c, HttpNetFSBlock* block, uint64_t fileSize) {
  c->block = block;
  block->connection = c;
  c->startTime = PlatTcp_NowMs();
  // The connection may be an idle one whose socket still carries the rest of another reply.
  HttpNetFS_CloseSocket(c);
  c->file = block->file;
  c->rangeStart = block->index << HTTP_NET_FS_BLOCK_SHIFT;
  c->expectedLength = fileSize > c->rangeStart ? fileSize - c->rangeStart : 0;
  c->sock = PlatTcp_ConnectStart(&s_http.server.address);
  if (c->sock == PLATTCP_NONE) {
    HttpNetFS_FailConnection(c, HTTP_NET_FS_ERR_SOCKET);
    return;
  }
  c->state = CONN_CONNECTING;
}

// Runs when a connecting socket turns writable.
static void HttpNetFS_SendRequest(HttpNetFSConnection* c) {
  // A socket also turns writable when its connect has failed, so the peer is checked before
  // sending.
  if (!PlatTcp_HasPeer(c->sock)) {
    HttpNetFS_FailConnection(c, HTTP_NET_FS_ERR_NOT_CONNECTED);
    return;
  }
  char request[HTTP_NET_FS_REQUEST_SIZE];
  int length = 0;
  // HTTP/1.0 has no chunked bodies, which suits a reader that counts plain bytes against the
  // content length.
  I_snprintfAppend(request, sizeof(request), &length, "GET %s/%s HTTP/1.0\r\n",
                   s_http.server.path, c->file.name);
  I_snprintfAppend(request, sizeof(request), &length, "Host: %s\r\n", s_http.server.host);
  // Full 64-bit offsets: a range cut to 32 bits would fetch the wrong bytes.
  if (c->rangeStart) {
    // The range runs to the file's end rather than the block's, so later blocks can follow on the
    // same connection. Its last position is inclusive, hence the minus 1.
    I_snprintfAppend(request, sizeof(request), &length, "Range: bytes=%llu-%llu\r\n",
                     static_cast<unsigned long long>(c->rangeStart),
                     static_cast<unsigned long long>(c->rangeStart + c->expectedLength - 1));
  }
  const int before = length;
  I_snprintfAppend(request, sizeof(request), &length, "\r\n");
  // Checks that the closing blank line went in whole with room to spare; a request cut short by
  // the buffer fails here instead of being sent.
  if (length != before + 2 || length >= static_cast<int>(sizeof(request)) - 1) {
    HttpNetFS_FailConnection(c, HTTP_NET_FS_ERR_SOCKET);
    return;
  }
  // A partial send counts as a failure, as nothing keeps the remainder for later.
  if (PlatTcp_Send(c->sock, request, length) != length) {
    HttpNetFS_FailConnection(c, HTTP_NET_FS_ERR_SOCKET);
    return;
  }
  c->state = CONN_HEADER;
  c->received = 0;
  c->scan = {};
}

// Updates each open handle on the file, not just the one whose read caused the transfer.
static void HttpNetFS_SetFileSize(const HttpNetFSFileId& file, uint64_t size) {
  for (HttpNetFSHandle& handle : s_http.handles) {
    if (handle.open && HttpNetFS_SameFile(handle.file, file)) handle.fileSize = size;
  }
}

static void HttpNetFS_BlockComplete(HttpNetFSConnection* c) {
  HttpNetFSBlock* block = c->block;
  const uint64_t fileSize = c->rangeStart + c->expectedLength;
  const uint64_t blockCount = (fileSize + HTTP_NET_FS_BLOCK_SIZE - 1) >> HTTP_NET_FS_BLOCK_SHIFT;
  // With two and a half blocks the count is 3: after block 0 the connection goes idle at the start
  // of block 1, and after block 2 it closes because no body is left.
  if (block->index + 1 >= blockCount) {
    HttpNetFS_CloseSocket(c);
    c->state = CONN_CLOSED;
  } else {
    c->state = CONN_IDLE;
    c->nextOffset = (block->index << HTTP_NET_FS_BLOCK_SHIFT) + c->received;
    c->idleTime = PlatTcp_NowMs();
  }
  // Clears what an earlier failed attempt may have left, or the good data would be delivered as an
  // error.
  block->error = 0;
  block->connection = nullptr;
  block->state = BLOCK_RECEIVED;
  c->block = nullptr;
}

// Ends the header: the body bytes that came with it move to the block's start.
static bool HttpNetFS_TakeReply(HttpNetFSConnection* c, const HttpNetFSReply* reply) {
  HttpNetFSBlock* block = c->block;
  // The first test keeps the sum of length and start below from wrapping round.
  if (reply->contentLength > UINT64_MAX - c->rangeStart ||
      (c->rangeStart && reply->status != 206)) {
    // A server that ignores the range answers with the file's start.
    HttpNetFS_FailConnection(c, reply->contentLength > UINT64_MAX - c->rangeStart
                                    ? HTTP_NET_FS_ERR_MALFORMED
                                    : HTTP_NET_FS_ERR_STATUS);
    return false;
  }
  const uint64_t fileSize = reply->contentLength + c->rangeStart;
  HttpNetFS_SetFileSize(c->file, fileSize);
  c->expectedLength = reply->contentLength;
  block->fileSize = fileSize;
  block->validSize = HttpNetFS_BlockValidSize(fileSize, block->index);
  // If 1200 bytes came and the body starts at 200, then 1000 bytes move to the front of the buffer
  // and received becomes 1000.
  const uint32_t body = c->received - reply->bodyStart;
  // Header and body together fit one block, so this happens only when more bytes came than the
  // reply's length promised.
  if (body > block->validSize) {
    HttpNetFS_FailConnection(c, HTTP_NET_FS_ERR_MALFORMED);
    return false;
  }
  // Source and destination can overlap, which memcpy does not allow.
  memmove(block->data, block->data + reply->bodyStart, body);
  c->received = body;
  c->state = CONN_BODY;
  return true;
}

// A range refused as unsatisfiable starts at or past the end of the file: a read at the end
// of a file whose size is a multiple of the block size asks for the block past it. That block
// holds nothing, and the reads waiting on it end there with what they have.
static void HttpNetFS_TakeRangePastEnd(HttpNetFSConnection* c) {
  c->block->validSize = 0;
  // With nothing expected, HttpNetFS_BlockComplete takes the file to end at rangeStart; the block
  // then lies past the last one and the socket is closed.
  c->expectedLength = 0;
  c->received = 0;
  HttpNetFS_BlockComplete(c);
}

static void HttpNetFS_Receive(HttpNetFSConnection* c) {
  HttpNetFSBlock* block = c->block;
  if (!block) {
    HttpNetFS_FailConnection(c, HTTP_NET_FS_ERR_SOCKET);
    return;
  }
  // While the body comes in, reading stops at the block's end, so the bytes of the following
  // blocks stay in the socket for whichever block continues the transfer.
  const uint64_t limit = c->state == CONN_HEADER ? HTTP_NET_FS_BLOCK_SIZE : block->validSize;
  if (c->received < limit) {
    const int got = PlatTcp_Recv(c->sock, block->data + c->received,
                                 static_cast<int>(limit - c->received));
    // A result of 0 means the peer closed before the block was complete.
    if (got == 0) {
      HttpNetFS_FailConnection(c, HTTP_NET_FS_ERR_CLOSED);
      return;
    }
    if (got == PLATTCP_WOULD_BLOCK) return;
    if (got < 0) {
      HttpNetFS_FailConnection(c, HTTP_NET_FS_ERR_SOCKET);
      return;
    }
    c->received += static_cast<uint32_t>(got);
    c->startTime = PlatTcp_NowMs();
  }
  if (c->state == CONN_HEADER) {
    HttpNetFSReply reply{};
    const int scan =
        HttpNetFS_ScanHeaderLines(block->data, c->received, HTTP_NET_FS_BLOCK_SIZE, &c->scan, &reply);
    if (scan == HTTP_NET_FS_SCAN_MORE) return;
    if (scan == static_cast<int>(HTTP_NET_FS_ERR_STATUS) && reply.status == 416 && c->rangeStart) {
      HttpNetFS_TakeRangePastEnd(c);
      return;
    }
    if (scan != 0) {
      HttpNetFS_FailConnection(c, static_cast<uint32_t>(scan));
      return;
    }
    if (!HttpNetFS_TakeReply(c, &reply)) return;
  }
  // Also reached right after the header: a small file can arrive whole with it, and an empty one
  // has nothing more to wait for.
  if (c->received == block->validSize) HttpNetFS_BlockComplete(c);
}

// One round of network work. Sockets are gathered under the lock, polled without it so that
// callers can queue or close reads meanwhile, and served under the lock again.
static void HttpNetFS_PumpSockets() {
  PlatTcpPoll entries[HTTP_NET_FS_CONNECTION_COUNT];
  HttpNetFSConnection* owners[HTTP_NET_FS_CONNECTION_COUNT];
  int count = 0;
  HttpNetFS_Lock();
  const uint64_t now = PlatTcp_NowMs();
  for (HttpNetFSConnection& c : s_http.connections) {
    if (c.state == CONN_IDLE && now - c.idleTime > HTTP_NET_FS_IDLE_CLOSE_MS) {
      HttpNetFS_CloseSocket(&c);
      c.state = CONN_CLOSED;
    }
    if (c.state < CONN_CONNECTING || c.state > CONN_BODY) continue;
    // Counts from the last byte received, not from the start of the transfer: with a limit of
    // 5000, a transfer whose last byte came at 20000 fails from 25000 on.
    if (now - c.startTime >= s_http.stallMs) {
      HttpNetFS_FailConnection(&c, HTTP_NET_FS_ERR_STALLED);
      continue;
    }
    entries[count] = {c.sock, c.state == CONN_CONNECTING, false, false, false};
    owners[count++] = &c;
  }
  HttpNetFS_Unlock();
  if (count) {
    PlatTcp_Poll(entries, count, HTTP_NET_FS_POLL_MS);
  } else {
    // With no transfer under way the thread sleeps here, and BeginRead can cut the wait short
    // through the event.
    Plat_EventWaitTimeout(&s_http.wake, HTTP_NET_FS_WAKE_MS);
  }
  HttpNetFS_Lock();
  for (int i = 0; i < count; i++) {
    HttpNetFSConnection* c = owners[i];
    // Goes by what the connection holds now; an entry whose socket or state has changed since it
    // was gathered is passed over.
    if (c->sock != entries[i].sock || c->state < CONN_CONNECTING || c->state > CONN_BODY) continue;
    if (entries[i].failed) Sys_Error("ManifestFS Failed to connect to HTTP chunk server.");
    if (c->state == CONN_CONNECTING) {
      if (entries[i].writable) HttpNetFS_SendRequest(c);
    } else if (entries[i].readable) {
      HttpNetFS_Receive(c);
    }
  }
  HttpNetFS_Unlock();
}

// ---- blocks and requests ----

static HttpNetFSBlock* HttpNetFS_FindBlock(const HttpNetFSFileId& file, uint64_t index) {
  for (HttpNetFSBlock& block : s_http.blocks) {
    if (block.hasFile && block.index == index && HttpNetFS_SameFile(block.file, file)) return &block;
  }
  return nullptr;
}

static uint64_t HttpNetFS_Position(const HttpNetFSRequest* r) { return r->offset + r->done; }

// Copies what the block holds from the request's position on; the count copied.
static uint64_t HttpNetFS_CopyFromBlock(HttpNetFSRequest* r, const HttpNetFSBlock* block) {
  if (r->handle->fileSize == HTTP_NET_FS_UNKNOWN_SIZE) r->handle->fileSize = block->fileSize;
  // Offset inside the block: a position 100 bytes into block 1 gives 100.
  const uint64_t within = HttpNetFS_Position(r) - (block->index << HTTP_NET_FS_BLOCK_SHIFT);
  if (within >= block->validSize) return 0;
  uint64_t count = block->validSize - within;
  if (count > r->size - r->done) count = r->size - r->done;
  memcpy(r->buffer + r->done, block->data + within, count);
  r->done += count;
  return count;
}

// A read ends when it has its bytes or reaches the file's end, so a read of size 0 finishes
// without touching the network.
static bool HttpNetFS_RequestFinished(const HttpNetFSRequest* r) {
  return r->done >= r->size || HttpNetFS_Position(r) >= r->handle->fileSize;
}

static void HttpNetFS_Attach(HttpNetFSRequest* r, HttpNetFSBlock* block) {
  List_Remove(&r->listLink);
  r->block = block;
  List_PushBack(&block->waiting, &r->waitLink);
}

// Reuses the least recently used valid block, or returns null when the list is empty because the
// blocks are all in flight. The caller must set the state, as the block has just left the list of
// valid ones.
static HttpNetFSBlock* HttpNetFS_AllocBlock(const HttpNetFSRequest* r, uint64_t index) {
  const HttpNetFSLink* back = s_http.recentlyUsed.back;
  if (!back) return nullptr;
  HttpNetFSBlock* block = static_cast<HttpNetFSBlock*>(back->owner);
  List_Remove(&block->lruLink);
  block->hasFile = true;
  block->file = r->handle->file;
  block->index = index;
  block->attempts = 0;
  block->error = 0;
  block->fileSize = r->handle->fileSize;
  block->validSize = HttpNetFS_BlockValidSize(r->handle->fileSize, index);
  return block;
}

// Works in two passes: cached data is copied for the pending reads first, and only then are blocks
// reused for the misses, so a miss cannot push out a block another pending read could still take.
static void HttpNetFS_MatchRequests() {
  // One place per handle is enough, since each handle owns a single request.
  HttpNetFSRequest* misses[HTTP_NET_FS_MAX_HANDLES];
  int missCount = 0;
  while (HttpNetFSRequest* r = List_Front<HttpNetFSRequest>(&s_http.pending)) {
    List_Remove(&r->listLink);
    // Goes round once per cached block. A read over three blocks with the first two cached copies
    // twice, then leaves the loop as a miss on the third.
    for (;;) {
      if (HttpNetFS_RequestFinished(r)) {
        List_PushBack(&s_http.done, &r->listLink);
        break;
      }
      const uint64_t index = HttpNetFS_Position(r) >> HTTP_NET_FS_BLOCK_SHIFT;
      HttpNetFSBlock* block = HttpNetFS_FindBlock(r->handle->file, index);
      if (block && block->state == BLOCK_VALID) {
        List_PushFront(&s_http.recentlyUsed, &block->lruLink);
        if (HttpNetFS_CopyFromBlock(r, block)) continue;
        // The block is shorter than the file said: nothing more will come.
        List_PushBack(&s_http.done, &r->listLink);
        break;
      }
      if (block) {
        HttpNetFS_Attach(r, block);
        break;
      }
      misses[missCount++] = r;
      break;
    }
  }
  for (int i = 0; i < missCount; i++) {
    HttpNetFSRequest* r = misses[i];
    const uint64_t index = HttpNetFS_Position(r) >> HTTP_NET_FS_BLOCK_SHIFT;
    // Looked up again because an earlier miss in this pass may have claimed the same block; both
    // reads then wait on one download.
    HttpNetFSBlock* block = HttpNetFS_FindBlock(r->handle->file, index);
    if (!block || block->state == BLOCK_VALID) {
      if (block) List_Remove(&block->lruLink);
      block = block ? block : HttpNetFS_AllocBlock(r, index);
      if (!block) {
        // No block is free, so the read goes back to pending and is tried again on the next round.
        List_PushBack(&s_http.pending, &r->listLink);
        continue;
      }
      block->state = BLOCK_QUEUED;
    }
    HttpNetFS_Attach(r, block);
  }
}

// Continuing idle transfers comes first, for the blocks as a whole. The second pass takes a
// connection that has no block, idle ones included, and could otherwise close the very one another
// block was able to continue.
static void HttpNetFS_DispatchBlocks() {
  for (HttpNetFSBlock& block : s_http.blocks) {
    if (block.state != BLOCK_QUEUED) continue;
    for (HttpNetFSConnection& c : s_http.connections) {
      // The idle connection must carry the same file and stand exactly at this block's first byte.
      if (c.state != CONN_IDLE || c.block || !HttpNetFS_SameFile(c.file, block.file) ||
          c.nextOffset != block.index << HTTP_NET_FS_BLOCK_SHIFT) {
        continue;
      }
      block.state = BLOCK_DOWNLOADING;
      block.connection = &c;
      block.fileSize = c.rangeStart + c.expectedLength;
      block.validSize = HttpNetFS_BlockValidSize(block.fileSize, block.index);
      c.block = &block;
      // Straight to the body: these bytes belong to the reply whose header was read earlier.
      c.state = CONN_BODY;
      c.startTime = PlatTcp_NowMs();
      c.received = 0;
      break;
    }
  }
  for (HttpNetFSBlock& block : s_http.blocks) {
    if (block.state != BLOCK_QUEUED) continue;
    for (HttpNetFSConnection& c : s_http.connections) {
      if (c.block) continue;
      block.state = BLOCK_DOWNLOADING;
      // The size as the waiting reads know it; unknown until a reply gave it.
      const HttpNetFSRequest* first = List_Front<HttpNetFSRequest>(&block.waiting);
      // The waiting list can be empty here, as CloseFile takes a request out of it while its block
      // is still queued.
      HttpNetFS_Connect(&c, &block, first ? first->handle->fileSize : HTTP_NET_FS_UNKNOWN_SIZE);
      break;
    }
  }
}

// Empties the waiting list. Reads that need further blocks return to pending, where
// HttpNetFS_MatchRequests picks them up in the same round.
static void HttpNetFS_DeliverBlock(HttpNetFSBlock* block) {
  while (HttpNetFSRequest* r = List_Front<HttpNetFSRequest>(&block->waiting)) {
    List_Remove(&r->waitLink);
    r->block = nullptr;
    r->error = block->error;
    if (!r->error) {
      HttpNetFS_CopyFromBlock(r, block);
      if (!HttpNetFS_RequestFinished(r)) {
        List_PushBack(&s_http.pending, &r->listLink);
        continue;
      }
    }
    List_PushBack(&s_http.done, &r->listLink);
  }
}

static void HttpNetFS_ProcessReceivedBlocks() {
  for (HttpNetFSBlock& block : s_http.blocks) {
    if (block.state != BLOCK_RECEIVED) continue;
    block.state = BLOCK_VALID;
    List_PushFront(&s_http.recentlyUsed, &block.lruLink);
    // If the limit were 3, the first and second failures would queue the block again with its
    // reads still attached, and the third would deliver the error.
    if (block.error && ++block.attempts < HTTP_NET_FS_MAX_ATTEMPTS) {
      List_Remove(&block.lruLink);
      block.state = BLOCK_QUEUED;
      continue;
    }
    HttpNetFS_DeliverBlock(&block);
    // A block that failed for good holds nothing: a later read asks the server again.
    if (block.error) {
      block.hasFile = false;
      // Moves it to the back, where it is the next block to be reused.
      List_PushBack(&s_http.recentlyUsed, &block.lruLink);
    }
  }
}

static void HttpNetFS_Thread(unsigned int) {
  for (;;) {
    HttpNetFS_PumpSockets();
    HttpNetFS_Lock();
    // This order lets one round do the whole step: received blocks free their reads, the reads
    // claim new blocks, and those blocks get the connections that just fell free.
    HttpNetFS_ProcessReceivedBlocks();
    HttpNetFS_MatchRequests();
    HttpNetFS_DispatchBlocks();
    while (HttpNetFSRequest* r = List_Front<HttpNetFSRequest>(&s_http.done)) {
      List_Remove(&r->listLink);
      r->callback->OnRequestComplete(r, r->user, r->error);
    }
    HttpNetFS_Unlock();
  }
}

void HttpNetFSHandle::OnRequestComplete(HttpNetFSRequest* r, uintptr_t, uint32_t error) {
  if (error) {
    result = DB_READ_ERROR;
    // The caller is told of no bytes on an error, even if earlier blocks were already copied into
    // its buffer.
    r->done = 0;
  } else {
    result = DB_READ_OK;
    readOffset = r->offset + r->done;
  }
  state = 2;
  // Set last, because WaitRead reads result and done without the lock once the event is signalled.
  Plat_EventSet(&event);
}

// ---- start ----

static bool HttpNetFS_ResolveServer(const char* serverName, HttpNetFSServer* server) {
  const char* slash = strchr(serverName, '/');
  const size_t hostLength = slash ? static_cast<size_t>(slash - serverName) : strlen(serverName);
  if (!hostLength || hostLength >= sizeof(server->host)) return false;
  memcpy(server->host, serverName, hostLength);
  server->host[hostLength] = 0;
  server->port = 80;
  if (char* colon = strrchr(server->host, ':')) {
    uint64_t port = 0;
    if (!HttpNetFS_ParseU64(colon + 1, &port) || port == 0 || port > 65535) return false;
    server->port = static_cast<uint16_t>(port);
    *colon = 0;
  }
  if (slash && strlen(slash) >= sizeof(server->path)) return false;
  I_strncpy(server->path, slash ? slash : "", sizeof(server->path));
  const size_t pathLength = strlen(server->path);
  // The request line puts its own slash between path and name.
  if (pathLength && server->path[pathLength - 1] == '/') server->path[pathLength - 1] = 0;
  return server->host[0] && PlatTcp_Resolve(server->host, server->port, &server->address);
}

DB_FileSysInterface* HttpNetFS_Create(const char* serverName) {
  // A later call gets the same instance, and its server name is ignored.
  if (s_http.created) return &s_httpInstance;
  if (!HttpNetFS_ResolveServer(serverName, &s_http.server)) {
    Sys_Error("Failed to initialize HTTP FS. Maybe the server name was wrong? (%s)", serverName);
  }
  for (HttpNetFSBlock& block : s_http.blocks) {
    block.lruLink.owner = &block;
    List_PushBack(&s_http.recentlyUsed, &block.lruLink);
  }
  // A zeroed socket would read as descriptor 0, which can be a real one.
  for (HttpNetFSConnection& c : s_http.connections) c.sock = PLATTCP_NONE;
  for (HttpNetFSHandle& handle : s_http.handles) {
    handle.freeLink.owner = &handle;
    handle.request.waitLink.owner = &handle.request;
    handle.request.listLink.owner = &handle.request;
    List_PushBack(&s_http.freeHandles, &handle.freeLink);
  }
  Plat_EventInit(&s_http.wake, false, true);
  s_http.created = true;
  // Started last: the set-up above takes no lock, so the lists must be complete before the thread
  // sees them.
  if (!Sys_StartHttpThreadSlot(HttpNetFS_Thread)) Sys_Error("Failed to start the Http Net FS thread");
  return &s_httpInstance;
}

// Holds for running transfers too, from the next round on. A value of 0 fails each of them at
// once.
void HttpNetFS_SetStallTimeout(uint32_t ms) {
  HttpNetFS_Lock();
  s_http.stallMs = ms;
  HttpNetFS_Unlock();
}

int HttpNetFS_CountOpenFiles() {
  HttpNetFS_Lock();
  const int count = HTTP_NET_FS_MAX_HANDLES - s_http.freeHandles.count;
  HttpNetFS_Unlock();
  return count;
}

// ---- the back-end ----

// The name goes into the request line: nothing that could end it or add a header line.
static bool HttpNetFS_BuildName(int pathKind, const char* name, char* out) {
  if (pathKind < 0 || pathKind >= DB_PATH_KIND_COUNT || !name || !name[0]) return false;
  // Kinds beyond the base folders get no prefix, so their name is used as given.
  const char* prefix = pathKind < SYS_BASE_FOLDER_COUNT ? Sys_GetBaseFolder(pathKind) : "";
  const int length = I_snprintf(out, HTTP_NET_FS_NAME_SIZE, "%s%s%s", prefix, name, "");
  // A cut name could be that of another file, so it is refused.
  if (length < 0 || length >= HTTP_NET_FS_NAME_SIZE) return false;
  for (char* p = out; *p; p++) {
    if (*p == '\\') *p = '/';
    if (static_cast<unsigned char>(*p) <= ' ' || *p == 0x7f) return false;
  }
  return true;
}

// Sends nothing to the server: the size stays unknown and a missing file does not show until a
// read is made.
DBFile* HttpNetFS::OpenFile(int pathKind, const char* name) {
  char path[HTTP_NET_FS_NAME_SIZE];
  if (!HttpNetFS_BuildName(pathKind, name, path)) return nullptr;
  HttpNetFS_Lock();
  HttpNetFSHandle* handle = List_Front<HttpNetFSHandle>(&s_http.freeHandles);
  if (!handle) {
    HttpNetFS_Unlock();
    Sys_Error("Too many files open simultaneously. Maybe there is a file handle leak?");
  }
  List_Remove(&handle->freeLink);
  I_strncpy(handle->file.name, path, sizeof(handle->file.name));
  handle->file.hash = HttpNetFS_HashName(path);
  handle->fileSize = HTTP_NET_FS_UNKNOWN_SIZE;
  handle->readOffset = 0;
  handle->state = 0;
  handle->result = DB_READ_OK;
  handle->request.handle = handle;
  handle->request.done = 0;
  handle->open = true;
  // Starts signalled, so the first BeginRead does not wait, and a WaitRead before it returns at
  // once with 0 bytes.
  Plat_EventInit(&handle->event, true, true);
  HttpNetFS_Unlock();
  return reinterpret_cast<DBFile*>(handle);
}

int HttpNetFS::BeginRead(DBFile* file, uint64_t offset, uint64_t size, void* buffer) {
  HttpNetFSHandle* handle = HttpNetFS_Handle(file);
  // Signalled unless a read is queued: the state need not be read outside the lock.
  Plat_EventWait(&handle->event);
  HttpNetFS_Lock();
  handle->state = 1;
  handle->readOffset = offset;
  // Reset before the request is queued and under the lock; a later reset could wipe out the
  // thread's signal and leave WaitRead asleep.
  Plat_EventReset(&handle->event);
  Plat_EventSet(&s_http.wake);
  HttpNetFSRequest* r = &handle->request;
  const uint64_t left = offset < handle->fileSize ? handle->fileSize - offset : 0;
  r->offset = offset;
  // Cut to the known size: in a file of 1000 bytes, 200 from offset 900 become 100, and a read
  // from 1000 becomes 0 and completes empty.
  r->size = size < left ? size : left;
  r->done = 0;
  // The thread writes here until the read completes or the file is closed, so the caller must keep
  // the buffer alive that long.
  r->buffer = static_cast<char*>(buffer);
  r->error = 0;
  r->block = nullptr;
  r->callback = handle;
  r->user = 0;
  List_PushBack(&s_http.pending, &r->listLink);
  HttpNetFS_Unlock();
  // Says only that the read is queued; failures come out of WaitRead.
  return DB_READ_OK;
}

int HttpNetFS::WaitRead(DBFile* file, uint64_t* bytesRead) {
  HttpNetFSHandle* handle = HttpNetFS_Handle(file);
  Plat_EventWait(&handle->event);
  if (bytesRead) *bytesRead = handle->request.done;
  return static_cast<int>(handle->result);
}

// Gives HTTP_NET_FS_UNKNOWN_SIZE until a read has brought the size.
uint64_t HttpNetFS::GetFileSize(DBFile* file) {
  HttpNetFS_Lock();
  const uint64_t size = HttpNetFS_Handle(file)->fileSize;
  HttpNetFS_Unlock();
  return size;
}

void HttpNetFS::CloseFile(DBFile* file) {
  HttpNetFSHandle* handle = HttpNetFS_Handle(file);
  HttpNetFS_Lock();
  // The request may be in either kind of list or in none. Once it is out of both, the thread no
  // longer writes to the caller's buffer; a download already started goes on and fills the cache.
  List_Remove(&handle->request.waitLink);
  List_Remove(&handle->request.listLink);
  handle->request.block = nullptr;
  handle->open = false;
  handle->state = 0;
  List_PushBack(&s_http.freeHandles, &handle->freeLink);
  Plat_EventDestroy(&handle->event);
  HttpNetFS_Unlock();
}

// Answers through OpenFile, so true means that the name could be built; the server is not asked.
// It takes a handle for a moment and so needs a free one.
bool HttpNetFS::FileExists(int pathKind, const char* name) {
  DBFile* file = OpenFile(pathKind, name);
  if (!file) return false;
  CloseFile(file);
  return true;
}
