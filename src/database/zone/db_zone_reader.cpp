/*
 * Brings a zone's bytes in through two alternating buffers and decodes them into the caller's
 * memory. DB_IssueZoneRead fills one buffer while the stream cursor empties the other, and
 * DB_AdvanceZoneRead swaps them once the input is used up. Headers are copied raw by
 * DB_ReadZoneRaw; the payload then goes through DB_LoadZoneBytes, which decodes by mode, directly
 * or behind the signed stream. Everything shares s_reader, so one zone is read at a time, in the
 * order begin, header, start decoding, load, stop, end. Streamed reads use the same machinery over
 * a planned window of the file.
 */
#include "database/zone/db_zone_reader.h"

#include <lz4.h>

#include <algorithm>
#include <atomic>
#include <cstring>

#include "core/files/db_filesys.h"
#include "core/memory/com_crc32.h"
#include "core/platform/com_error.h"
#include "core/platform/sys_paths.h"
#include "core/platform/sys_thread.h"
#include "database/db_mark.h"
#include "database/db_progress.h"
#include "database/db_stream.h"
#include "database/zone/db_inflate.h"
#include "database/zone/db_stream.h"
#include "database/zone/db_zone_local.h"
#include "platform/file.h"

// Idle means no read is pending and no result is waiting to be taken; ready means the result lies
// in buffers[nextBuffer] but is not yet on the cursor.
static constexpr int DB_READ_IDLE = 0;
static constexpr int DB_READ_IN_FLIGHT = 1;
static constexpr int DB_READ_READY = 2;
// A remaining count that is never reduced: such a read goes on until a short read marks the end of
// the file.
static constexpr uint64_t DB_READ_UNBOUNDED = ~uint64_t{0};

// Mode-4 decoding: a segment, the block being decoded, and the staging area for headers and
// blocks that arrive split across inputs.
struct BlockDecoderState {
  uint64_t segmentRemaining;  // 0: a segment header is due
  uint8_t codec;
  bool haveBlock;
  uint32_t compressedSize;
  uint32_t uncompressedSize;
  // Stored bytes that follow the compressed data; they are gathered with the block but not given
  // to its decoder.
  uint32_t padding;
  // Decoded bytes from blockRead up to blockFill are still owed to the caller; when the two are
  // equal the block buffer is empty.
  uint32_t blockFill;
  uint32_t blockRead;
  uint32_t stagingFill;
  uint8_t block[ZONE_BLOCK_MAX_SIZE];
  uint8_t staging[ZONE_BLOCK_MAX_STORED];
};

static struct ZoneReaderGlobals {
  alignas(DB_READ_ALIGNMENT) uint8_t buffers[2][ZONE_READ_BUFFER_SIZE];
  ZoneRecord* zone;
  // The buffer the pending or next read fills. The cursor's input lies in the other one, so a read
  // ahead does not overwrite bytes still being decoded.
  int nextBuffer;
  // Moves only when a buffer is handed to the cursor, so during a read it is still that read's
  // start.
  uint64_t fileOffset;
  uint64_t remaining;
  uint64_t lastReadSize;
  // Bytes handed to the cursor since the read began; zero at a failure tells an empty file from a
  // truncated one.
  uint64_t delivered;
  int state;
  std::atomic<bool> inFlight;
  std::atomic<int> waiters;
  z_stream stream;  // the cursor of every mode: input is the read buffer, output the caller's
  bool decompressing;
  bool isSigned;
  int compression;  // fixed by the first zone, kept across zones
  StreamFileRecord records[ZONE_MAX_STREAM_FILE_RECORDS];
  uint32_t recordCount;
  uint32_t recordCursor;
  alignas(16) uint8_t inflateArena[ZONE_INFLATE_ARENA_SIZE];
  z_stream blockInflater;
  bool blockInflaterReady;
  bool arenaReady;
  BlockDecoderState blocks;
  DBReadZoneFileFn hook;
  // The planned range that is not yet committed. After a commit the length is 0 and the start is
  // the end of the committed range.
  uint64_t windowStart;
  uint64_t windowLength;
  bool seek;
  bool progress;
  FastFileSizes sizes;
  uint64_t partStart;
  ZoneRecord* memoZone;
  uint64_t memoEnd;
} s_reader;

void DB_SetZoneReaderHook(DBReadZoneFileFn read) { s_reader.hook = read; }

static void DB_DiscardInFlightRead();

// A playlists zone that cannot be read is a bad download: it goes, so that the next start
// fetches it again.
static void DB_DiscardPlaylistsZone() {
  // The pending read is finished before the handle is closed, and the handle is closed before the
  // file is removed. Clearing the handle keeps later cleanup from waiting on a closed file.
  ZoneRecord* zone = s_reader.zone;
  if (!zone || strcmp(zone->name, "mp_playlists") != 0) return;
  if (zone->fileHandle) {
    DB_DiscardInFlightRead();
    DB_ActiveFileSys->CloseFile(zone->fileHandle);
    zone->fileHandle = nullptr;
  }
  Plat_FileRemove(Sys_GetPlaylistsPath());
}

[[noreturn]] void DB_ZoneReadFailure() {
  DB_DiscardPlaylistsZone();
  Com_Error(ERR_DROP, "Disc read error '%s'", s_reader.zone ? s_reader.zone->name : "");
  throw ComErrorJump{ERR_DROP};  // not reached: Com_Error unwinds
}

// Reads

static bool DB_IsMemoryZone(const ZoneRecord* zone) { return !zone->fileHandle && !zone->diskCacheHandle; }

// Asks for at most one buffer. A memory zone is copied at once and is ready on return; a file read
// is left in flight. At the end of the data the state stays idle, which is an error only if more
// bytes are then asked for.
static void DB_IssueZoneRead() {
  ZoneRecord* zone = s_reader.zone;
  const uint64_t request = std::min<uint64_t>(s_reader.remaining, ZONE_READ_BUFFER_SIZE);
  uint8_t* buffer = s_reader.buffers[s_reader.nextBuffer];
  if (DB_IsMemoryZone(zone)) {
    const uint64_t n = std::min<uint64_t>(request, zone->dataSize);
    if (!n) return;
    memcpy(buffer, zone->data, n);
    zone->data += n;
    zone->dataSize -= n;
    s_reader.lastReadSize = n;
    s_reader.state = DB_READ_READY;
    return;
  }
  if (!zone->fileHandle) DB_ZoneReadFailure();  // the disk cache is not built
  const int result = DB_ActiveFileSys->BeginRead(zone->fileHandle, s_reader.fileOffset, request, buffer);
  s_reader.memoZone = zone;
  // The end of the range asked for; a short read may stop before it.
  s_reader.memoEnd = s_reader.fileOffset + request;
  if (result == DB_READ_OK) {
    s_reader.inFlight = true;
    s_reader.state = DB_READ_IN_FLIGHT;
  } else if (result != DB_READ_EOF) {
    Sys_Error("Read error of file '%s' (0x%08x)", zone->name, static_cast<unsigned>(result));
  }
}

static void DB_EmptyZoneFile() {
  DB_DiscardPlaylistsZone();
  Com_Error(ERR_DROP, "Fastfile for zone '%s' is empty.", s_reader.zone->name);
}

static void DB_WaitZoneRead() {
  uint64_t n = 0;
  const int result = DB_ActiveFileSys->WaitRead(s_reader.zone->fileHandle, &n);
  s_reader.inFlight = false;
  // A failed read counts as zero bytes, which DB_AdvanceZoneRead then handles like the end of the
  // file.
  if (result == DB_READ_ERROR) n = 0;
  s_reader.lastReadSize = std::min<uint64_t>(n, ZONE_READ_BUFFER_SIZE);
  s_reader.state = DB_READ_READY;
}

// Called only when the cursor's input is used up, since the cursor is overwritten. With full reads
// of B bytes, a file of 2B + 100 is delivered as B, B and 100; the last is short, so remaining
// becomes 0, no read follows, and a further call finds the reader idle and fails.
static void DB_AdvanceZoneRead() {
  if (s_reader.state == DB_READ_IDLE) {
    if (!s_reader.delivered) DB_EmptyZoneFile();
    DB_ZoneReadFailure();
  }
  if (s_reader.state == DB_READ_IN_FLIGHT) DB_WaitZoneRead();
  const uint64_t n = s_reader.lastReadSize;
  if (!n && !s_reader.delivered) DB_EmptyZoneFile();
  s_reader.stream.next_in = s_reader.buffers[s_reader.nextBuffer];
  s_reader.stream.avail_in = static_cast<uInt>(n);
  s_reader.fileOffset += n;
  s_reader.delivered += n;
  if (s_reader.progress && !DB_IsLoadProgressIdle()) DB_AddZoneProgressBytes(n);
  // A short read ends the file.
  if (n == ZONE_READ_BUFFER_SIZE && s_reader.remaining != DB_READ_UNBOUNDED) {
    s_reader.remaining -= n;
  } else if (n != ZONE_READ_BUFFER_SIZE) {
    // The last piece of a bounded read also lands here when it is smaller than a buffer, as the
    // request was cut to what remained.
    s_reader.remaining = 0;
  }
  // The swap comes before the next read is issued, so that read goes into the buffer the cursor
  // has finished with.
  s_reader.nextBuffer ^= 1;
  s_reader.state = DB_READ_IDLE;
  if (s_reader.remaining) DB_IssueZoneRead();
}

// A read cannot just be forgotten, because it is still writing into a buffer: it is waited for and
// its result dropped. The file offset has not moved, so the same range can be issued again.
static void DB_DiscardInFlightRead() {
  if (s_reader.inFlight && s_reader.zone && s_reader.zone->fileHandle) DB_WaitZoneRead();
  s_reader.inFlight = false;
  s_reader.state = DB_READ_IDLE;
}

void DB_BeginZoneRead(ZoneRecord* zone, uint64_t startOffset) {
  // Must come before the zone is replaced: the wait needs the handle of the zone that issued the
  // read.
  DB_DiscardInFlightRead();
  s_reader.zone = zone;
  s_reader.nextBuffer = 0;
  s_reader.fileOffset = startOffset;
  s_reader.remaining = DB_READ_UNBOUNDED;
  s_reader.lastReadSize = 0;
  s_reader.delivered = 0;
  s_reader.state = DB_READ_IDLE;
  // With no input on the cursor, the first request for bytes goes to DB_AdvanceZoneRead and takes
  // the read issued below.
  memset(&s_reader.stream, 0, sizeof(s_reader.stream));
  s_reader.decompressing = false;
  s_reader.isSigned = false;
  s_reader.progress = true;
  DB_IssueZoneRead();
}

void DB_EndZoneRead() {
  DB_DiscardInFlightRead();
  s_reader.zone = nullptr;
}

bool DB_IsZoneReadInFlight() { return s_reader.inFlight; }

// Completes the read if forced or if a thread is counted in waiters. The data is kept: the state
// becomes ready and the next advance takes it.
void DB_FinishPendingZoneRead(bool force) {
  if (!s_reader.inFlight || !s_reader.zone) return;
  if (force || s_reader.waiters.load() > 0) DB_WaitZoneRead();
}

// Polls until the read is completed elsewhere. Raising waiters is what makes an unforced
// DB_FinishPendingZoneRead act, and leaving the critical section around the sleep lets a thread
// that needs it get there. With releaseLock the caller must already hold it.
void DB_WaitForPendingZoneRead(bool releaseLock) {
  if (!s_reader.inFlight) return;
  s_reader.waiters++;
  while (s_reader.inFlight) {
    if (releaseLock) Sys_LeaveCriticalSection(CRITSECT_DB_ZONE_READ);
    Sys_Sleep(1);
    if (releaseLock) Sys_EnterCriticalSection(CRITSECT_DB_ZONE_READ);
  }
  s_reader.waiters--;
}

// Copies undecoded bytes, crossing buffers as needed; a null destination skips them. With 4 bytes
// of input left and 10 wanted, it takes 4, advances and takes 6. What is left on the cursor is
// where the decoder starts.
void DB_ReadZoneRaw(void* destination, uint64_t size) {
  uint8_t* out = static_cast<uint8_t*>(destination);
  for (;;) {
    const uint64_t take = std::min<uint64_t>(size, s_reader.stream.avail_in);
    if (out && take) {
      memcpy(out, s_reader.stream.next_in, take);
      out += take;
    }
    s_reader.stream.next_in += take;
    s_reader.stream.avail_in -= static_cast<uInt>(take);
    size -= take;
    if (!size) return;
    DB_AdvanceZoneRead();
  }
}

// Streamed reads

void DB_BeginStreamRead(ZoneRecord* zone) {
  DB_DiscardInFlightRead();
  s_reader.zone = zone;
  s_reader.nextBuffer = 0;
  // Differs from the start of an ordinary window, so the first commit asks for a seek. Nothing is
  // read until a window is committed and a read is started.
  s_reader.fileOffset = 0xFFFFFFFF;
  s_reader.remaining = 0;
  s_reader.lastReadSize = 0;
  s_reader.delivered = 0;
  memset(&s_reader.stream, 0, sizeof(s_reader.stream));
  s_reader.decompressing = false;
  s_reader.isSigned = false;
  s_reader.windowStart = 0;
  s_reader.windowLength = 0;
  s_reader.seek = false;
}

void DB_EndStreamRead() { DB_EndZoneRead(); }

// The masks need the granule to be a power of two. With a granule of 4096, 5000 would round up to
// 8192 and down to 4096.
static uint64_t DB_GranuleUp(uint64_t v) { return (v + ZONE_STREAM_GRANULE - 1) & ~(ZONE_STREAM_GRANULE - 1); }
static uint64_t DB_GranuleDown(uint64_t v) { return v & ~(ZONE_STREAM_GRANULE - 1); }

// Returns 0 when the range is merged into the window, or 1 when it starts too far past the end, so
// the window has to be committed before the range is planned again. An open window grows only at
// its end.
int DB_PlanStreamReadRange(uint64_t start, uint64_t end) {
  if (end < start) end = start;
  if (!s_reader.windowLength) {
    // If the last commit's end lies within the range, it stays the start and reading can go on
    // without a seek. With that end at 0x2000, a range of 0x1800 to 0x2800 adds only the bytes
    // from 0x2000.
    if (start > s_reader.windowStart || s_reader.windowStart > end) s_reader.windowStart = DB_GranuleDown(start);
    s_reader.windowLength = DB_GranuleUp(end - s_reader.windowStart);
    return 0;
  }
  const uint64_t windowEnd = s_reader.windowStart + s_reader.windowLength;
  if (DB_GranuleDown(start) > windowEnd + ZONE_STREAM_MERGE_DISTANCE) return 1;
  if (end > windowEnd) s_reader.windowLength = DB_GranuleUp(end - s_reader.windowStart);
  return 0;
}

// Turns the window into a bounded read but does not issue it: the caller takes the seek flag, then
// starts the read ahead. The seek is needed only if the file offset is not already at the window's
// start.
void DB_CommitStreamReadRange() {
  s_reader.remaining = s_reader.windowLength;
  s_reader.progress = false;
  const uint64_t length = s_reader.windowLength;
  s_reader.windowLength = 0;
  if (s_reader.fileOffset != s_reader.windowStart) {
    s_reader.fileOffset = s_reader.windowStart;
    s_reader.seek = true;
  }
  s_reader.windowStart += length;
}

// Reports a seek once and drops the buffered input with it. A read must then be issued before
// bytes are loaded, because an advance on an idle reader is a failure.
bool DB_TakeStreamSeekFlag() {
  if (!s_reader.seek) return false;
  s_reader.seek = false;
  // Whatever was read or is being read belongs to the old offset.
  DB_DiscardInFlightRead();
  s_reader.stream.avail_in = 0;
  return true;
}

// The compression mode must already have been fixed by a zone header; streamed parts do not carry
// one here.
void DB_StartStreamDecompress() {
  s_reader.isSigned = false;
  s_reader.decompressing = true;
  DB_BeginModeDecoder(&s_reader.stream);
}

uint64_t DB_GetZoneReadOffset() { return s_reader.fileOffset; }
ZoneRecord* DB_GetZoneReadRecord() { return s_reader.zone; }
bool DB_IsZoneReadActive() { return s_reader.state != DB_READ_IDLE; }

// Issues the dropped range again from the unchanged offset. Still being idle afterwards means that
// nothing could be read there.
void DB_RestartZoneRead() {
  if (!s_reader.zone) return;
  DB_DiscardInFlightRead();
  DB_IssueZoneRead();
  if (s_reader.state == DB_READ_IDLE) Sys_Error("Read error of file '%s'", s_reader.zone->name);
}

// The file offset counts whole buffers, so input not yet decoded is taken off: offset 0x80000 with
// 0x300 bytes left gives 0x7FD00.
uint64_t DB_GetStreamReadPosition() { return s_reader.fileOffset - s_reader.stream.avail_in; }

void DB_StartStreamReadAhead() {
  if (s_reader.zone && s_reader.state == DB_READ_IDLE && s_reader.remaining) DB_IssueZoneRead();
}

void DB_BeginStreamPart() {
  s_reader.partStart = DB_GetStreamReadPosition();
  DB_StartStreamDecompress();
}

// The checksum covers the decoded bytes, whereas DB_GetStreamPartConsumed counts the stored bytes
// they came from.
uint32_t DB_ReadStreamPart(void* destination, uint64_t size) {
  DB_LoadZoneBytes(destination, size);
  return Com_Crc32(0, destination, static_cast<size_t>(size));
}

uint64_t DB_GetStreamPartConsumed() { return DB_GetStreamReadPosition() - s_reader.partStart; }

void DB_EndStreamPart() { DB_StopZoneDecompress(); }

ZoneRecord* DB_GetLastIssuedReadRecord() { return s_reader.memoZone; }
uint64_t DB_GetLastIssuedReadEnd() { return s_reader.memoEnd; }
// Only the record is cleared, so the remembered end means something only while the record is not
// null.
void DB_ClearZoneReadMemo() { s_reader.memoZone = nullptr; }

// Hands out the records in header order, then null. The pointers lead into s_reader and are
// overwritten by the next zone's header.
const StreamFileRecord* DB_NextStreamFileRecord() {
  if (s_reader.recordCursor >= s_reader.recordCount) return nullptr;
  return &s_reader.records[s_reader.recordCursor++];
}

// Compression

void DB_SetZoneCompression(int mode) {
  if (mode != ZONE_COMPRESSION_ZLIB && mode != ZONE_COMPRESSION_STORED && mode != ZONE_COMPRESSION_BLOCKS) {
    Com_Error(ERR_FATAL, "Unknown compression type");
  }
  // The first zone sets the mode and later ones must match it, until DB_ResetZoneCompression
  // allows a new choice.
  if (s_reader.compression == ZONE_COMPRESSION_NONE) s_reader.compression = mode;
  if (s_reader.compression != mode) Com_Error(ERR_FATAL, "Mixed compression types are not supported");
}

int DB_GetZoneCompression() { return s_reader.compression; }

void DB_ResetZoneCompression() { s_reader.compression = ZONE_COMPRESSION_NONE; }

// Every inflater of the reader takes its memory from the one arena, stack-wise.
static void DB_UseInflateArena(z_stream* stream) {
  // The arena is set up once. Later streams only borrow it, as the block inflater may still have
  // its memory there.
  if (!s_reader.arenaReady) {
    DB_InitInflateScratch(stream, s_reader.inflateArena, ZONE_INFLATE_ARENA_SIZE);
    s_reader.arenaReady = true;
    return;
  }
  stream->zalloc = DB_InflateAlloc;
  stream->zfree = DB_InflateFree;
  stream->opaque = s_reader.inflateArena;
}

void DB_InitBlockInflater() {
  if (s_reader.blockInflaterReady) return;
  // The order matters: clearing wipes the allocators, and inflateInit falls back to zlib's own
  // when none are set.
  memset(&s_reader.blockInflater, 0, sizeof(s_reader.blockInflater));
  // Made once and never ended: it stays at the bottom of the arena's allocation stack.
  DB_UseInflateArena(&s_reader.blockInflater);
  if (inflateInit(&s_reader.blockInflater) != Z_OK) Sys_Error("Failed to set up the zone block inflater");
  s_reader.blockInflaterReady = true;
}

// The cursor's input is left alone, as it may already hold payload read along with the header.
// Stored mode needs no state.
void DB_BeginModeDecoder(z_stream* stream) {
  stream->total_in = 0;
  stream->total_out = 0;
  if (s_reader.compression == ZONE_COMPRESSION_ZLIB) {
    DB_UseInflateArena(stream);
    if (inflateInit(stream) != Z_OK) DB_ZoneReadFailure();
  } else if (s_reader.compression == ZONE_COMPRESSION_BLOCKS) {
    DB_InitBlockInflater();
    BlockDecoderState* b = &s_reader.blocks;
    // Each payload starts with a segment header; resetting the counts also drops whatever an
    // abandoned zone left half decoded.
    b->segmentRemaining = 0;
    b->haveBlock = false;
    b->blockFill = b->blockRead = b->stagingFill = 0;
  }
}

void DB_EndModeDecoder(z_stream* stream) {
  // The state is null if inflateInit never succeeded. In block mode the shared inflater is kept
  // for the next stream.
  if (s_reader.compression == ZONE_COMPRESSION_ZLIB && stream->state) inflateEnd(stream);
  stream->zalloc = nullptr;
  stream->zfree = nullptr;
  stream->opaque = nullptr;
}

// n bytes of input, whole: straight from the input when they are there, else gathered in the
// staging area across calls. Null while more input is needed.
static const uint8_t* DB_GatherBlockBytes(z_stream* stream, uint32_t n) {
  BlockDecoderState* b = &s_reader.blocks;
  // Input may be used in place only while staging is empty, or bytes gathered earlier would be
  // passed over. Wanting 8 with 3 present stages 3 and returns null; the next call must ask for 8
  // again and takes the other 5. The result holds until the next gather or refill.
  if (!b->stagingFill && stream->avail_in >= n) {
    const uint8_t* at = stream->next_in;
    stream->next_in += n;
    stream->avail_in -= n;
    return at;
  }
  const uint32_t take = std::min<uint32_t>(n - b->stagingFill, stream->avail_in);
  if (take) memcpy(b->staging + b->stagingFill, stream->next_in, take);
  stream->next_in += take;
  stream->avail_in -= take;
  b->stagingFill += take;
  if (b->stagingFill < n) return nullptr;
  b->stagingFill = 0;
  return b->staging;
}

static bool DB_DecodeBlockInto(const uint8_t* source, uint8_t* destination) {
  BlockDecoderState* b = &s_reader.blocks;
  if (b->codec == ZONE_CODEC_LZ4 || b->codec == ZONE_CODEC_LZ4_ALT) {
    const int n = LZ4_decompress_safe(reinterpret_cast<const char*>(source), reinterpret_cast<char*>(destination),
                                      static_cast<int>(b->compressedSize), static_cast<int>(b->uncompressedSize));
    // LZ4 returns the decoded size, or a negative number on bad data, so this one test catches
    // both a damaged and a short block.
    return n == static_cast<int>(b->uncompressedSize);
  }
  z_stream* z = &s_reader.blockInflater;
  // Resetting reuses the inflater's memory, so a block costs no new allocation.
  if (inflateReset(z) != Z_OK) return false;
  z->next_in = const_cast<Bytef*>(source);
  z->avail_in = b->compressedSize;
  z->next_out = destination;
  z->avail_out = b->uncompressedSize;
  // Input and output are both whole, so one call has to reach the end of the stream and fill the
  // output exactly.
  return inflate(z, Z_FINISH) == Z_STREAM_END && z->avail_out == 0;
}

// 1 a block (or a header) was taken, 0 more input is needed.
static int DB_DecodeNextBlock(z_stream* stream) {
  BlockDecoderState* b = &s_reader.blocks;
  // Progress is kept in the decoder state, so a call that runs out of input resumes at the same
  // header or block body.
  if (!b->segmentRemaining) {
    const uint8_t* at = DB_GatherBlockBytes(stream, sizeof(FastFileSegmentHeader));
    if (!at) return 0;
    FastFileSegmentHeader header;
    memcpy(&header, at, sizeof(header));
    if (header.codec == 0 || header.codec > ZONE_CODEC_LZ4_ALT) {
      Com_Error(ERR_FATAL, "Unknown block compression type: %d", header.codec);
    }
    b->codec = header.codec;
    // Joins the two 32-bit halves: low 0x10 and high 1 give 0x100000010.
    b->segmentRemaining = uint64_t{header.uncompressedLow} | (uint64_t{header.uncompressedHigh} << 32);
    return 1;
  }
  if (!b->haveBlock) {
    const uint8_t* at = DB_GatherBlockBytes(stream, sizeof(FastFileBlockHeader));
    if (!at) return 0;
    FastFileBlockHeader header;
    memcpy(&header, at, sizeof(header));
    b->compressedSize = header.compressedSize;
    b->uncompressedSize = header.uncompressedSize;
    b->padding = DB_ZoneBlockPadding(header.compressedSize);
    // The sum is taken in 64 bits so that a huge size cannot wrap past the limit. These limits
    // keep the staging and block buffers from overflowing and segmentRemaining from going below
    // zero.
    if (uint64_t{b->compressedSize} + b->padding > ZONE_BLOCK_MAX_STORED ||
        b->uncompressedSize > ZONE_BLOCK_MAX_SIZE || b->uncompressedSize > b->segmentRemaining) {
      DB_ZoneReadFailure();
    }
    b->haveBlock = true;
  }
  const uint8_t* source = DB_GatherBlockBytes(stream, b->compressedSize + b->padding);
  if (!source) return 0;
  // A block that fits is decoded straight into the output. Otherwise it goes to the block buffer:
  // with room for 100 bytes, DB_DecodeBlocks copies 100 and the next call goes on from blockRead
  // 100.
  if (stream->avail_out >= b->uncompressedSize) {
    if (!DB_DecodeBlockInto(source, stream->next_out)) DB_ZoneReadFailure();
    stream->next_out += b->uncompressedSize;
    stream->avail_out -= b->uncompressedSize;
    stream->total_out += b->uncompressedSize;
  } else {
    if (!DB_DecodeBlockInto(source, b->block)) DB_ZoneReadFailure();
    b->blockFill = b->uncompressedSize;
    b->blockRead = 0;
  }
  // Segments are measured in decoded bytes; at zero the next step reads a new segment header.
  b->segmentRemaining -= b->uncompressedSize;
  b->haveBlock = false;
  return 1;
}

// Owed bytes go out before another block is decoded, since that block could overwrite them.
// Running out of input is not a failure: the caller sees it in avail_out.
static int DB_DecodeBlocks(z_stream* stream) {
  BlockDecoderState* b = &s_reader.blocks;
  while (stream->avail_out) {
    if (b->blockRead < b->blockFill) {
      const uint32_t take = std::min<uint32_t>(b->blockFill - b->blockRead, stream->avail_out);
      memcpy(stream->next_out, b->block + b->blockRead, take);
      b->blockRead += take;
      stream->next_out += take;
      stream->avail_out -= take;
      stream->total_out += take;
      continue;
    }
    if (!DB_DecodeNextBlock(stream)) break;
  }
  return DB_DECODE_OK;
}

static int DB_InflatePayload(z_stream* stream) {
  if (!stream->avail_in || !stream->avail_out) return DB_DECODE_OK;
  const int result = inflate(stream, Z_PARTIAL_FLUSH);
  // Z_BUF_ERROR only means that no progress was possible; DB_LoadZoneBytes catches a real stall.
  if (result == Z_OK || result == Z_BUF_ERROR) return DB_DECODE_OK;
  // The end of the stream with output still wanted: the payload is shorter than it says.
  if (result == Z_STREAM_END && !stream->avail_out) return DB_DECODE_OK;
  return DB_DECODE_FAILED;
}

int DB_DecodeByMode(z_stream* stream) {
  switch (s_reader.compression) {
    case ZONE_COMPRESSION_ZLIB:
      return DB_InflatePayload(stream);
    case ZONE_COMPRESSION_STORED: {
      const uInt take = std::min(stream->avail_in, stream->avail_out);
      if (take) memcpy(stream->next_out, stream->next_in, take);
      stream->next_in += take;
      stream->avail_in -= take;
      stream->next_out += take;
      stream->avail_out -= take;
      stream->total_out += take;
      return DB_DECODE_OK;
    }
    case ZONE_COMPRESSION_BLOCKS:
      return DB_DecodeBlocks(stream);
    default:
      return DB_DECODE_FAILED;
  }
}

void DB_StartZoneDecompress(bool isSigned) {
  // Remembered so that DB_StopZoneDecompress ends the same decoder that was begun. For a signed
  // zone the reader's stream carries only raw chunks, and the signed stream decodes them on its
  // own cursor.
  s_reader.isSigned = isSigned;
  s_reader.decompressing = true;
  if (isSigned) {
    DB_BeginSignedStream(s_reader.zone->name);
  } else {
    DB_BeginModeDecoder(&s_reader.stream);
  }
}

void DB_StopZoneDecompress() {
  // Does nothing when no decoder is running, so DB_AbandonZoneRead can call it whatever stage the
  // load had reached.
  if (!s_reader.decompressing) return;
  s_reader.decompressing = false;
  if (s_reader.isSigned) {
    DB_EndSignedStream();
  } else {
    DB_EndModeDecoder(&s_reader.stream);
  }
}

void DB_LoadZoneBytes(void* destination, uint64_t size) {
  if (!s_reader.decompressing) DB_ZoneReadFailure();
  uint8_t* out = static_cast<uint8_t*>(destination);
  // zlib counts in 32 bits: large reads go in steps.
  while (size) {
    // A request of 0x50000000 bytes takes two steps, 0x40000000 and 0x10000000.
    const uInt step = static_cast<uInt>(std::min<uint64_t>(size, 0x40000000));
    s_reader.stream.next_out = out;
    s_reader.stream.avail_out = step;
    for (;;) {
      const uInt before = s_reader.stream.avail_in;
      const uInt wanted = s_reader.stream.avail_out;
      const int result = s_reader.isSigned ? DB_ReadSignedStream(&s_reader.stream) : DB_DecodeByMode(&s_reader.stream);
      if (result != DB_DECODE_OK) DB_ZoneReadFailure();
      if (!s_reader.stream.avail_out) break;
      // Input left over with room to spare: the decoder can go no further.
      if (s_reader.stream.avail_in && before == s_reader.stream.avail_in && wanted == s_reader.stream.avail_out) {
        DB_ZoneReadFailure();
      }
      // Refilled only when empty, as an advance replaces the input. Input left after the last step
      // stays for the next load.
      if (!s_reader.stream.avail_in) DB_AdvanceZoneRead();
    }
    out += step;
    size -= step;
  }
}

void DB_CopyZoneSignature(uint8_t* destination) {
  if (s_reader.isSigned) {
    DB_CopySignedStreamSignature(destination);
  } else {
    // An unsigned zone gives zeros, so the caller's buffer is filled either way.
    memset(destination, 0, ZONE_SIGNATURE_SIZE);
  }
}

// The zone

static bool DB_CheckZoneVersion(ZoneRecord* zone, uint32_t version, bool skip) {
  if (version == ZONE_VERSION) return true;
  // A memory zone, or a caller that asked to skip, gets a quiet refusal; for a zone file a wrong
  // version is an error.
  if (DB_IsMemoryZone(zone) || skip) return false;
  if (!zone->fileHandle) DB_ZoneReadFailure();
  if (version < ZONE_VERSION) {
    Com_Error(ERR_DROP, "Fastfile for zone '%s' is out of date (version %d, expecting %d)", zone->name,
              static_cast<int>(version), static_cast<int>(ZONE_VERSION));
  }
  Com_Error(ERR_DROP, "Fastfile for zone '%s' is newer than client executable (version %d, expecting %d)",
            zone->name, static_cast<int>(version), static_cast<int>(ZONE_VERSION));
  return false;
}

// Reads the header; false when the zone ends quietly.
static bool DB_ReadZoneHeader(ZoneRecord* zone, bool skip, bool* isSigned) {
  FastFileHeader header;
  DB_ReadZoneRaw(header.magic, sizeof(header.magic));
  *isSigned = memcmp(header.magic, ZONE_MAGIC_SIGNED, 8) == 0;
  if (!*isSigned && memcmp(header.magic, ZONE_MAGIC_UNSIGNED, 8) != 0) DB_ZoneReadFailure();
  // The version is checked before the later fields are read, because their layout is known only
  // for this version.
  DB_ReadZoneRaw(&header.version, 4);
  if (!DB_CheckZoneVersion(zone, header.version, skip)) return false;
  DB_ReadZoneRaw(&header.byte12, 4);
  DB_ReadZoneRaw(&header.field16, 8);
  DB_SetZoneCompression(header.compression);
  DB_ReadZoneRaw(&header.streamFileCount, 4);
  // The count comes from the file and sizes the next read, so it is checked against the array
  // first.
  if (header.streamFileCount > ZONE_MAX_STREAM_FILE_RECORDS) DB_ZoneReadFailure();
  DB_ReadZoneRaw(s_reader.records, uint64_t{header.streamFileCount} * sizeof(StreamFileRecord));
  s_reader.recordCount = header.streamFileCount;
  s_reader.recordCursor = 0;
  FastFileSizes sizes;
  DB_ReadZoneRaw(&sizes, sizeof(sizes));
  s_reader.sizes = sizes;
  // Only zones held in memory (or in the disk cache) may come unsigned.
  if (!*isSigned && zone->fileHandle) DB_ZoneReadFailure();
  return true;
}

// A refused zone leaves nothing behind: its registered assets and its memory go.
static void DB_AbandonZoneRead(ZoneMemory* memory) {
  // The decoder and any pending read are finished first, then the assets go before the memory that
  // holds them. Index 0 means that no zone is current.
  DB_StopZoneDecompress();
  DB_EndZoneRead();
  const uint16_t index = DB_GetCurrentZoneIndex();
  if (index) DB_DiscardZoneAssets(index);
  DB_ReleaseLoadingZoneMemory(memory);
}

void DB_ReadZoneFile(ZoneMemory* memory, ZoneRecord* zone, uint8_t* signature, bool skip) {
  if (s_reader.hook) {
    s_reader.hook(memory, zone, signature, skip);
    return;
  }
  // Cleared up front so that a zone failing before its records are read does not offer the
  // previous zone's.
  s_reader.recordCount = 0;
  s_reader.recordCursor = 0;
  try {
    DB_BeginZoneRead(zone, 0);
    bool isSigned = false;
    // On a quiet refusal the signature is not written and the memory is left to the caller.
    if (!DB_ReadZoneHeader(zone, skip, &isSigned)) {
      DB_EndZoneRead();
      return;
    }
    // The packs that earlier zones opened are verified before anything reads from them.
    DB_LoadImagePackIndexes();
    DB_StartZoneDecompress(isSigned);
    if (!DB_IsLoadProgressIdle()) {
      const FastFileSizes& sizes = s_reader.sizes;
      // The second size is passed as what it adds to the first: 100 and 500 give 100 and 400,
      // while 100 and 80 give 100 and 0.
      DB_SetZoneProgressSizes(sizes.first, sizes.second > sizes.first ? sizes.second - sizes.first : 0);
    }
    DB_LoadZonePayload(memory);
    DB_CopyZoneSignature(signature);
    DB_StopZoneDecompress();
    DB_EndZoneRead();
    DB_ReleaseZoneTempBlock(memory);
  } catch (const ComErrorJump&) {
    DB_AbandonZoneRead(memory);
    // Thrown on after the cleanup, so the error still reaches whoever handles the drop.
    throw;
  }
}
