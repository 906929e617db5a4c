/*
 * Writes and reads a buffer made of segments, each with a header giving its length and coding.
 * Unless a segment is raw, its bytes pass through a coder that shortens runs of zeros, and its
 * groups may pass through zlib as well. The zlib stream and group area are shared, so the
 * compression lock is held from the start of a segment to its end, and since the coder's counts
 * are per thread, one thread must do the whole segment. A write failure closes the stream, frees
 * the lock and marks the file, after which writes do nothing.
 */
#include "core/memory/mem_file.h"

#include <zlib.h>

#include <atomic>
#include <cstring>

#include "core/platform/com_error.h"
#include "core/platform/sys_thread.h"
#include "render/frontend/r_thread_context.h"
#include "script/scr_stringlist.h"

// The limits follow from the control byte before each group. Values 0 to 63 mean 1 to 64 literals.
// From 64 up, the top two bits hold 1 to 3 literals and the low six the number of zeros behind
// them, less one.
constexpr int MEMFILE_GROUP_MAX_LITERALS = 64;
constexpr int MEMFILE_RUN_MAX_LITERALS = 3;
constexpr int MEMFILE_RUN_MAX_ZEROS = 64;
constexpr int MEMFILE_GROUP_STAGING_SIZE = 66;
// Threads outside the context table (tools, tests) share the last set of buffers.
constexpr int MEMFILE_BUFFER_SETS = R_THREAD_CONTEXT_COUNT + 1;
constexpr int MEMFILE_DEFLATE_LEVEL = 1;

// Per-thread buffers, indexed by the thread's context number.
struct MemFileThreadBuffers {
  // Used in opposite directions: a writer looks up a script string's id to find its number in the
  // segment, a reader looks up the number to find the id. 0 marks an id not yet written.
  uint32_t stringTable[MEMFILE_STRING_TABLE_SIZE];
  // String text when reading, deflate input staging when writing.
  uint8_t text[MEMFILE_STAGING_SIZE];
};
static_assert(sizeof(MemFileThreadBuffers::stringTable) == 1024 * 1024);

// Per-thread counts.
struct MemFileCoder {
  // Writing: literal mode holds `literals` (0..64) with `zeros` zero bytes in a row at the end;
  // zero-run mode holds `literals` (1..3) followed by `zeros` (1..64) implied zeros.
  int literals;
  int zeros;
  bool zeroRun;
  int staged;  // bytes in the deflate staging buffer
  // Reading: what the current group still owes.
  int literalsDue;
  int zerosDue;
  // The number the next new script string gets. Writer and reader count alike from the start of
  // each segment, so the numbers of new strings are not stored.
  int nextStringRef;
  // Tells error recovery whether script string references taken by a read must be released too.
  int lockKind;
};

struct CompressionLock {
  std::atomic<int> holders;
  // The address of a thread-local variable, which differs between live threads.
  std::atomic<const void*> owner;  // identity of the holding thread
  SysLockPriority priority;
};

// The zlib stream and the group staging area are shared and used only under the lock.
struct MemFileGlobals {
  z_stream stream;
  bool streamActive;
  bool streamDeflates;
  uint8_t group[MEMFILE_GROUP_STAGING_SIZE];  // control byte, then up to 64 literals
  CompressionLock lock;
};

static MemFileGlobals s_memFile;
static MemFileThreadBuffers s_memFileBuffers[MEMFILE_BUFFER_SETS];
static thread_local MemFileCoder t_memFileCoder = {0, 0, false, 0, 0, 0,
                                                    MEMFILE_FIRST_STRING_REF, 0};
static thread_local char t_memFileThreadIdentity;

static MemFileThreadBuffers* MemFile_ThreadBuffers() {
  int context = R_GetThreadContextIndex();
  if (context < 0 || context >= R_THREAD_CONTEXT_COUNT) context = R_THREAD_CONTEXT_COUNT;
  return &s_memFileBuffers[context];
}

// Both the file and the segment decide: a file set up without compression does not use zlib,
// whatever coding a segment names.
static bool MemFile_Deflates(const MemFile* file) {
  return file->compression == MEMFILE_COMPRESS_DEFLATE && file->segmentCoding != MEMFILE_CODING_RAW;
}

// Whether the segment being written goes through the compressor. Asked of the shared stream,
// not the file: finishing a file stores the new coding before the open segment ends.
static bool MemFile_SegmentDeflates() { return s_memFile.streamActive && s_memFile.streamDeflates; }

// ---------------------------------------------------------------------------------------------
// Compression lock

void Com_AcquireCompressionLock(int kind) {
  CompressionLock& lock = s_memFile.lock;
  // The lock is not recursive: waiting for ourselves would never end.
  if (lock.owner.load() == &t_memFileThreadIdentity) {
    Com_Error(ERR_DROP, "Com_AcquireCompressionLock: already held by this thread");
    return;
  }
  SysLockPriority saved;
  // Raised before the wait, but kept in a local variable, because the lock's own field belongs to
  // the current holder until the exchange succeeds.
  Sys_RaisePriorityForLock(&saved);
  for (;;) {
    int expected = 0;
    if (lock.holders.compare_exchange_strong(expected, 1)) break;
    Sys_Sleep(0);
  }
  lock.priority = saved;
  lock.owner.store(&t_memFileThreadIdentity);
  t_memFileCoder.lockKind = kind;
}

void Com_ReleaseCompressionLock() {
  CompressionLock& lock = s_memFile.lock;
  // A release after the error recovery already forced the lock open is harmless.
  if (lock.owner.load() != &t_memFileThreadIdentity) return;
  t_memFileCoder.lockKind = COMPRESSION_LOCK_NONE;
  // Copied out before the lock opens, as the next holder overwrites the field.
  const SysLockPriority saved = lock.priority;
  // Cleared before `holders`; the other way round, this store could erase the name of a thread
  // that had just taken the lock.
  lock.owner.store(nullptr);
  lock.holders.store(0);
  Sys_RestorePriority(&saved);
}

bool Com_IsCompressionLockHeld() {
  return s_memFile.lock.owner.load() == &t_memFileThreadIdentity;
}

static void MemFile_EndStream() {
  // Makes repeated calls harmless, which the failure paths rely on: the stream may be closed
  // already or may not have been opened.
  if (!s_memFile.streamActive) return;
  if (s_memFile.streamDeflates) {
    deflateEnd(&s_memFile.stream);
  } else {
    inflateEnd(&s_memFile.stream);
  }
  s_memFile.streamActive = false;
}

// Called after an error has unwound the code that would have ended the segment. The kind is read
// first, as it is cleared on the way, and the priority is restored only when this thread is the
// holder.
void Com_ReleaseCompressionLockForError() {
  CompressionLock& lock = s_memFile.lock;
  if (lock.owner.load() == &t_memFileThreadIdentity) {
    const int kind = t_memFileCoder.lockKind;
    MemFile_EndStream();
    if (kind == COMPRESSION_LOCK_READ) SL_ReleaseUser(MEMFILE_SCRIPT_STRING_USER);
    t_memFileCoder.lockKind = COMPRESSION_LOCK_NONE;
    Sys_RestorePriority(&lock.priority);
  }
  // The holder was unwound; nobody else may be inside the shared stream now.
  MemFile_EndStream();
  lock.owner.store(nullptr);
  lock.holders.store(0);
}

// ---------------------------------------------------------------------------------------------
// Failures

static void MemFile_Fail(MemFile* file, const char* text) {
  // The stream is closed while the lock is still held, because another thread may start its own
  // stream once the lock is free.
  MemFile_EndStream();
  Com_ReleaseCompressionLock();
  file->failed = 1;
  // Comes last, as a drop does not return. With reporting off, `failed` is the only sign the
  // caller gets.
  if (file->reportErrors) Com_Error(ERR_DROP, "%s", text);
}

static void MemFile_SetOverflowed(MemFile* file) { MemFile_Fail(file, "MemFile_EndSegment: Out of memory"); }

[[noreturn]] static void MemFile_Corrupted() {
  Com_Error(ERR_DROP, "Trying to read corrupted file");
  // Level 1 always unwinds.
  Sys_Error("Trying to read corrupted file");
}

// ---------------------------------------------------------------------------------------------
// Writing

static void MemFile_ResetCoder() {
  MemFileCoder& c = t_memFileCoder;
  c.literals = 0;
  c.zeros = 0;
  c.zeroRun = false;
  c.staged = 0;
  c.literalsDue = 0;
  c.zerosDue = 0;
}

// Moves the staging buffer through the compressor into the file buffer.
static bool MemFile_DeflateStaged(MemFile* file, int flush) {
  MemFileCoder& c = t_memFileCoder;
  z_stream& s = s_memFile.stream;
  s.next_in = MemFile_ThreadBuffers()->text;
  s.avail_in = static_cast<uInt>(c.staged);
  const int result = deflate(&s, flush);
  c.staged = 0;
  // The stream keeps its own output pointer, so the file's position is taken from it after each
  // pass.
  file->position = static_cast<uint64_t>(s.next_out - file->buffer);
  if (flush == Z_FINISH) return result == Z_STREAM_END;
  // Full output counts as failure even if zlib reports success, since it may still hold bytes it
  // could not write. Z_BUF_ERROR just means there was nothing to do.
  return (result == Z_OK || result == Z_BUF_ERROR) && s.avail_out != 0 && s.avail_in == 0;
}

// The group's literals are in the shared area from index 1 already; the control byte goes in front
// and both leave as one piece.
static void MemFile_EmitGroup(MemFile* file, int control, int literals) {
  s_memFile.group[0] = static_cast<uint8_t>(control);
  const int length = 1 + literals;
  if (!MemFile_SegmentDeflates()) {
    if (file->position + length > file->size) {
      MemFile_SetOverflowed(file);
      return;
    }
    memcpy(file->buffer + file->position, s_memFile.group, static_cast<size_t>(length));
    file->position += static_cast<uint64_t>(length);
    // Fails the file early, while the group just copied did fit, when less than the set room
    // remains behind it.
    if (file->position + MEMFILE_GROUP_ROOM > file->size) MemFile_SetOverflowed(file);
    return;
  }
  MemFileCoder& c = t_memFileCoder;
  uint8_t* staging = MemFile_ThreadBuffers()->text;
  // A group may straddle two fillings of the staging buffer: with 10 bytes of room, a group of 65
  // puts 10 in, deflates the full buffer and puts 55 in the emptied one.
  for (int done = 0; done < length;) {
    const int n = length - done < MEMFILE_STAGING_SIZE - c.staged ? length - done
                                                                   : MEMFILE_STAGING_SIZE - c.staged;
    memcpy(staging + c.staged, s_memFile.group + done, static_cast<size_t>(n));
    c.staged += n;
    done += n;
    if (c.staged == MEMFILE_STAGING_SIZE && !MemFile_DeflateStaged(file, Z_SYNC_FLUSH)) {
      MemFile_SetOverflowed(file);
      return;
    }
  }
}

static void MemFile_StartLiteralGroup(uint8_t b) {
  MemFileCoder& c = t_memFileCoder;
  s_memFile.group[1] = b;
  c.literals = 1;
  c.zeros = b == 0 ? 1 : 0;
  c.zeroRun = false;
}

// Adds one byte to the open group and emits the group when the byte cannot join it. Nothing is
// written for a byte that joins, so the last group stays open until MemFile_EmitOpenGroup.
static void MemFile_CodeByte(MemFile* file, uint8_t b) {
  MemFileCoder& c = t_memFileCoder;
  if (!c.zeroRun) {
    // Tested first, since a full group has no room for the byte, zero or not.
    if (c.literals == MEMFILE_GROUP_MAX_LITERALS) {
      MemFile_EmitGroup(file, c.literals - 1, c.literals);
      // This byte opens the next group as a literal even when it is zero.
      MemFile_StartLiteralGroup(b);
    } else if (b == 0 && c.literals >= 1 && c.literals <= MEMFILE_RUN_MAX_LITERALS) {
      // With up to 3 literals the group can still become a zero run, whose control byte has two
      // bits for the literal count.
      c.zeroRun = true;
      c.zeros = 1;
    } else if (b == 0 && c.literals > MEMFILE_RUN_MAX_LITERALS && c.zeros == 2) {
      // The byte before the two zeros leads the new zero-run group.
      const uint8_t lead = s_memFile.group[1 + c.literals - 3];
      // The third zero in a row makes a run worthwhile. For A B C D 0 0 followed by 0, six
      // literals are held: control 2 goes out with A B C, and D opens a run of three zeros, later
      // coded as 64 + 3 - 1 = 66.
      MemFile_EmitGroup(file, c.literals - 4, c.literals - 3);
      s_memFile.group[1] = lead;
      c.literals = 1;
      c.zeros = 3;
      c.zeroRun = true;
    } else {
      s_memFile.group[1 + c.literals] = b;
      c.literals++;
      c.zeros = b == 0 ? c.zeros + 1 : 0;
    }
    return;
  }
  if (b == 0 && c.zeros < MEMFILE_RUN_MAX_ZEROS) {
    c.zeros++;
    return;
  }
  // Two literals and five zeros give 2 * 64 + 5 - 1 = 132. The run ends at a non-zero byte or
  // after 64 zeros.
  MemFile_EmitGroup(file, c.literals * 64 + c.zeros - 1, c.literals);
  MemFile_StartLiteralGroup(b);
}

// Before the first byte, and in a raw segment, no literals are held and nothing is emitted.
static void MemFile_EmitOpenGroup(MemFile* file) {
  MemFileCoder& c = t_memFileCoder;
  if (c.zeroRun) {
    MemFile_EmitGroup(file, c.literals * 64 + c.zeros - 1, c.literals);
  } else if (c.literals > 0) {
    MemFile_EmitGroup(file, c.literals - 1, c.literals);
  }
  c.literals = 0;
  c.zeros = 0;
  c.zeroRun = false;
}

void MemFile_WriteData_NoCompress(MemFile* file, size_t count, const void* bytes) {
  if (file->failed) return;
  // Position never passes size; the difference cannot wrap where a sum with count could.
  if (count >= file->size - file->position) {
    MemFile_Fail(file, "MemFile_WriteData_NoCompress: Out of memory");
    return;
  }
  memcpy(file->buffer + file->position, bytes, count);
  file->position += count;
}

void MemFile_WriteData(MemFile* file, size_t count, const void* bytes) {
  if (file->failed || count == 0) return;
  if (file->currentSegment < 0) {
    MemFile_Fail(file, "MemFile_WriteData: no segment is open");
    return;
  }
  if (file->segmentCoding == MEMFILE_CODING_RAW) {
    MemFile_WriteData_NoCompress(file, count, bytes);
    return;
  }
  const auto* in = static_cast<const uint8_t*>(bytes);
  // Stops at the first failure, so no further byte is coded once the lock and stream are gone.
  for (size_t i = 0; i < count && !file->failed; i++) MemFile_CodeByte(file, in[i]);
}

static void MemFile_WriteTransfer(MemFile* file, size_t count, void* bytes) {
  MemFile_WriteData(file, count, bytes);
}

void MemFile_WriteSegmentMarker(MemFile* file, int n) {
  uint8_t marker[MEMFILE_SEGMENT_MARKER_SIZE] = {'X', 'X', static_cast<uint8_t>(n), 'X', 'X'};
  MemFile_Transfer(file, sizeof(marker), marker);
}

// The open group must reach the staging buffer before zlib finishes, and zlib must finish before
// the position gives the true length. The lock is freed once the shared stream is closed; the
// header belongs to the file and needs no lock.
void MemFile_EndSegment(MemFile* file) {
  if (file->failed) return;
  MemFile_EmitOpenGroup(file);
  if (file->failed) return;
  if (MemFile_SegmentDeflates()) {
    if (!MemFile_DeflateStaged(file, Z_FINISH)) {
      MemFile_Fail(file, "MemFile_EndSegment: Out of memory");
      return;
    }
  }
  MemFile_EndStream();
  Com_ReleaseCompressionLock();
  // Includes the header, so adding it to a segment's offset leads to the next one. It is stored
  // low byte first: 300 becomes 44, 1, 0, 0.
  const uint32_t length = static_cast<uint32_t>(file->position - file->segmentStart);
  uint8_t* header = file->buffer + file->segmentStart;
  header[0] = static_cast<uint8_t>(length);
  header[1] = static_cast<uint8_t>(length >> 8);
  header[2] = static_cast<uint8_t>(length >> 16);
  header[3] = static_cast<uint8_t>(length >> 24);
  file->currentSegment = -1;
}

// Ends the open segment and begins segment n, or with a negative n finishes the file. On success
// the lock stays held until the segment ends.
void MemFile_StartSegment(MemFile* file, int n, uint32_t coding) {
  file->segmentCoding = coding;
  if (file->failed) return;
  if (file->currentSegment >= 0) {
    MemFile_EndSegment(file);
    if (file->failed) return;
  }
  file->currentSegment = n;
  if (n < 0) {
    // From here the size is the number of bytes written, no longer the capacity.
    file->size = file->position;
    return;
  }
  // Numbers start afresh, so each segment can be read without the ones before it.
  MemFile_ResetStringTable();
  file->segmentStart = file->position;
  if (file->position + MEMFILE_SEGMENT_START_ROOM > file->size) {
    file->currentSegment = -1;
    MemFile_Fail(file, "MemFile_StartSegment: Out of memory");
    return;
  }
  // Space for the header is skipped now; its length is filled in by MemFile_EndSegment, when it is
  // known.
  file->position += MEMFILE_SEGMENT_HEADER_SIZE;
  file->buffer[file->segmentStart + 4] = static_cast<uint8_t>(coding);
  Com_AcquireCompressionLock(COMPRESSION_LOCK_WRITE);
  if (MemFile_Deflates(file)) {
    z_stream& s = s_memFile.stream;
    memset(&s, 0, sizeof(s));
    if (deflateInit(&s, MEMFILE_DEFLATE_LEVEL) != Z_OK) {
      // Set before the failure is reported, as the report may not return. The stream is not marked
      // active yet, so the failure path does not try to end it.
      file->currentSegment = -1;
      MemFile_Fail(file, "MemFile_StartSegment: Out of memory");
      return;
    }
    s_memFile.streamActive = true;
    s_memFile.streamDeflates = true;
    // zlib counts output in 32 bits, so a larger room is offered as the most it can hold.
    const uint64_t room = file->size - file->position;
    s.next_out = file->buffer + file->position;
    s.avail_out = room > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uInt>(room);
  }
  MemFile_ResetCoder();
  MemFile_WriteSegmentMarker(file, n);
}

void MemFile_StartSegmentSameMode(MemFile* file, int n) { MemFile_StartSegment(file, n, file->compression); }

// ---------------------------------------------------------------------------------------------
// Reading

static uint8_t MemFile_ReadStreamByte(MemFile* file) {
  if (!MemFile_Deflates(file)) {
    if (file->position >= file->size) MemFile_Corrupted();
    return file->buffer[file->position++];
  }
  // Asks zlib for one byte at a time, so nothing is decoded beyond what the caller wants. No byte
  // out means that the input has ended or is damaged.
  z_stream& s = s_memFile.stream;
  uint8_t b = 0;
  s.next_out = &b;
  s.avail_out = 1;
  inflate(&s, Z_SYNC_FLUSH);
  file->position = static_cast<uint64_t>(s.next_in - file->buffer);
  if (s.avail_out != 0) MemFile_Corrupted();
  return b;
}

// What the current group still owes is kept between calls, so a read may end inside a group and
// the next one goes on from there.
void MemFile_ReadData(MemFile* file, size_t count, void* bytes) {
  if (count == 0 || file->failed) return;
  auto* out = static_cast<uint8_t*>(bytes);
  if (file->currentSegment < 0) {
    memset(out, 0, count);
    MemFile_Corrupted();
  }
  if (file->segmentCoding == MEMFILE_CODING_RAW) {
    // The first test keeps the subtraction in the second from wrapping. The output is cleared
    // before the error, so the caller's buffer does not keep old bytes.
    if (count > file->size || file->position > file->size - count) {
      memset(out, 0, count);
      MemFile_Corrupted();
    }
    memcpy(out, file->buffer + file->position, count);
    file->position += count;
    return;
  }
  MemFileCoder& c = t_memFileCoder;
  for (size_t i = 0; i < count;) {
    // Literals are paid out before zeros, the order in which the group was coded.
    if (c.literalsDue > 0) {
      out[i++] = MemFile_ReadStreamByte(file);
      c.literalsDue--;
    } else if (c.zerosDue > 0) {
      const size_t n = count - i < static_cast<size_t>(c.zerosDue) ? count - i : c.zerosDue;
      memset(out + i, 0, n);
      i += n;
      c.zerosDue -= static_cast<int>(n);
    } else {
      const uint8_t control = MemFile_ReadStreamByte(file);
      if (control < 64) {
        c.literalsDue = control + 1;
      } else {
        // Control 132 gives 132 >> 6 = 2 literals and (132 & 63) + 1 = 5 zeros.
        c.literalsDue = control >> 6;
        c.zerosDue = (control & 63) + 1;
      }
    }
  }
}

static void MemFile_ReadTransfer(MemFile* file, size_t count, void* bytes) {
  MemFile_ReadData(file, count, bytes);
}

void MemFile_ReadSegmentMarker(MemFile* file) {
  uint8_t marker[MEMFILE_SEGMENT_MARKER_SIZE];
  MemFile_Transfer(file, sizeof(marker), marker);
  // The segment number byte is not compared.
  if (marker[0] != 'X' || marker[1] != 'X' || marker[3] != 'X' || marker[4] != 'X') {
    Com_Error(ERR_DROP, "MENU_SAVEDATA_CORRUPTED");
  }
}

static uint32_t MemFile_ReadU32At(const uint8_t* p) {
  // The top byte is made unsigned before the shift, which would otherwise reach the sign bit of an
  // int.
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Offset of segment n's header, or false when a header on the way lies outside the data.
static bool MemFile_FindSegment(const MemFile* file, int n, uint64_t* start, uint32_t* size) {
  uint64_t offset = 0;
  for (int i = 0;; i++) {
    if (offset > file->size || file->size - offset < MEMFILE_SEGMENT_HEADER_SIZE) return false;
    const uint32_t length = MemFile_ReadU32At(file->buffer + offset);
    // A length counts its own header, so a smaller one is damage; the upper limit keeps the next
    // offset within the data.
    if (length < MEMFILE_SEGMENT_HEADER_SIZE || length > file->size - offset) return false;
    if (i == n) {
      *start = offset;
      *size = length;
      return true;
    }
    offset += length;
  }
}

// Closes the segment being read and opens segment n; a negative n ends the reading. The lock stays
// held until the next call, even if the caller reads no further.
void MemFile_BeginSegmentRead(MemFile* file, int n) {
  if (file->failed) return;
  if (file->currentSegment >= 0) {
    MemFile_EndStream();
    Com_ReleaseCompressionLock();
  }
  file->currentSegment = n;
  if (n < 0) {
    // Drops the references MemFile_ReadCString took for script strings, so a caller that keeps one
    // needs its own reference before this.
    SL_ReleaseUser(MEMFILE_SCRIPT_STRING_USER);
    return;
  }
  MemFile_ResetStringTable();
  uint64_t start = 0;
  uint32_t size = 0;
  if (!MemFile_FindSegment(file, n, &start, &size)) {
    file->currentSegment = -1;
    MemFile_Corrupted();
  }
  file->segmentStart = start;
  file->segmentSize = size;
  // Taken from the data, so segments of one file may differ in coding.
  file->segmentCoding = file->buffer[start + 4];
  file->position = start + MEMFILE_SEGMENT_HEADER_SIZE;
  Com_AcquireCompressionLock(COMPRESSION_LOCK_READ);
  if (MemFile_Deflates(file)) {
    z_stream& s = s_memFile.stream;
    memset(&s, 0, sizeof(s));
    s.next_in = file->buffer + file->position;
    // Covers this segment alone, so zlib cannot run on into the next one.
    s.avail_in = size - MEMFILE_SEGMENT_HEADER_SIZE;
    if (inflateInit(&s) != Z_OK) {
      // Freed before the error, which unwinds past any later release.
      Com_ReleaseCompressionLock();
      file->currentSegment = -1;
      Com_Error(ERR_DROP, "MemFile_BeginSegmentRead: no memory for the zlib stream");
      return;
    }
    s_memFile.streamActive = true;
    s_memFile.streamDeflates = false;
  }
  MemFile_ResetCoder();
  MemFile_ReadSegmentMarker(file);
}

// ---------------------------------------------------------------------------------------------
// Files and strings

void MemFile_InitForWriting(MemFile* file, uint64_t size, void* buffer, bool reportErrors,
                            bool compress) {
  memset(file, 0, sizeof(*file));
  file->buffer = static_cast<uint8_t*>(buffer);
  file->size = size;
  file->initialSize = size;
  file->currentSegment = -1;
  file->compression = compress ? MEMFILE_COMPRESS_DEFLATE : MEMFILE_COMPRESS_NONE;
  file->reportErrors = reportErrors;
  file->transfer = MemFile_WriteTransfer;
  MemFile_StartSegment(file, 0, file->compression);
}

void MemFile_InitForReading(MemFile* file, uint64_t size, void* buffer, bool compressed) {
  memset(file, 0, sizeof(*file));
  file->buffer = static_cast<uint8_t*>(buffer);
  file->size = size;
  file->initialSize = size;
  file->currentSegment = -1;
  file->compression = compressed ? MEMFILE_COMPRESS_DEFLATE : MEMFILE_COMPRESS_NONE;
  file->reportErrors = 1;
  file->transfer = MemFile_ReadTransfer;
  MemFile_BeginSegmentRead(file, 0);
}

// The transfer function doubles as the file's direction, so shared code can serve both.
bool MemFile_IsWriting(const MemFile* file) { return file->transfer == MemFile_WriteTransfer; }

uint64_t MemFile_GetPosition(const MemFile* file) { return file->position; }

// Gives everything from segment n's header to the end of the file, not that segment alone. A null
// destination just returns the size, so a caller can ask first and then copy.
uint64_t MemFile_CopyFromSegment(const MemFile* file, int n, void* destination) {
  uint64_t offset = 0;
  for (int i = 0; i < n; i++) {
    if (offset > file->size || file->size - offset < MEMFILE_SEGMENT_HEADER_SIZE) return 0;
    offset += MemFile_ReadU32At(file->buffer + offset);
  }
  if (offset > file->size) return 0;
  const uint64_t count = file->size - offset;
  if (destination) memcpy(destination, file->buffer + offset, count);
  return count;
}

void MemFile_ResetStringTable() {
  memset(MemFile_ThreadBuffers()->stringTable, 0, sizeof(MemFileThreadBuffers::stringTable));
  t_memFileCoder.nextStringRef = MEMFILE_FIRST_STRING_REF;
}

static void MemFile_WriteKind(MemFile* file, uint32_t kind) {
  uint8_t bytes[2] = {static_cast<uint8_t>(kind), static_cast<uint8_t>(kind >> 8)};
  MemFile_Transfer(file, sizeof(bytes), bytes);
}

static void MemFile_WriteText(MemFile* file, uint32_t kind, const char* text) {
  MemFile_WriteKind(file, kind);
  // The terminator is written too, as the reader finds the end of the text by it.
  MemFile_Transfer(file, strlen(text) + 1, const_cast<char*>(text));
}

// Writes a two-byte kind, followed by the text when needed. Null and empty are kinds of their own,
// so they stay distinct when read back.
void MemFile_WriteCString(MemFile* file, const char* text) {
  if (!text) {
    MemFile_WriteKind(file, MEMFILE_STRING_NULL);
    return;
  }
  if (!text[0]) {
    MemFile_WriteKind(file, MEMFILE_STRING_EMPTY);
    return;
  }
  if (SL_IsInMemoryTree(text)) {
    const uint32_t id = SL_GetIdFromText(text);
    MemFileCoder& c = t_memFileCoder;
    // Ids beyond the table and strings beyond the last number go as plain text.
    if (id < MEMFILE_STRING_TABLE_SIZE) {
      uint32_t* table = MemFile_ThreadBuffers()->stringTable;
      // Written earlier in this segment, so its number alone is enough.
      if (table[id]) {
        MemFile_WriteKind(file, table[id]);
        return;
      }
      if (c.nextStringRef <= MEMFILE_LAST_STRING_REF) {
        table[id] = static_cast<uint32_t>(c.nextStringRef++);
        MemFile_WriteText(file, MEMFILE_STRING_SCRIPT, text);
        return;
      }
    }
  }
  MemFile_WriteText(file, MEMFILE_STRING_TEXT, text);
}

// Plain text is returned in the thread's buffer, which the next text read and deflated writing on
// this thread overwrite; a repeated script string comes from the string table instead.
const char* MemFile_ReadCString(MemFile* file) {
  uint8_t bytes[2];
  MemFile_Transfer(file, sizeof(bytes), bytes);
  const uint32_t kind = bytes[0] | (bytes[1] << 8);
  if (kind == MEMFILE_STRING_NULL) return nullptr;
  if (kind == MEMFILE_STRING_EMPTY) return "";
  MemFileThreadBuffers* buffers = MemFile_ThreadBuffers();
  MemFileCoder& c = t_memFileCoder;
  if (kind >= MEMFILE_FIRST_STRING_REF) {
    // A number that no earlier string of this segment received can only come from damaged data.
    if (kind >= static_cast<uint32_t>(c.nextStringRef)) MemFile_Corrupted();
    return SL_ConvertToString(buffers->stringTable[kind]);
  }
  char* text = reinterpret_cast<char*>(buffers->text);
  for (int i = 0;; i++) {
    // The terminator has to be among the first MEMFILE_STRING_SIZE bytes, which keeps the write
    // within the buffer.
    if (i == MEMFILE_STRING_SIZE) MemFile_Corrupted();
    MemFile_Transfer(file, 1, &text[i]);
    if (!text[i]) break;
  }
  // The same limit as in the writer; if the two counted differently, later numbers would name the
  // wrong strings.
  if (kind == MEMFILE_STRING_SCRIPT && c.nextStringRef <= MEMFILE_LAST_STRING_REF) {
    buffers->stringTable[c.nextStringRef++] = SL_GetString(text, MEMFILE_SCRIPT_STRING_USER);
  }
  return text;
}

// ---------------------------------------------------------------------------------------------
// One-shot compressors

// One stream per level, kept between calls: a reset stream compresses exactly as a new one,
// without allocating and clearing a new one for every message.
struct OneShotDeflater {
  z_stream stream;
  bool ready;
};
static OneShotDeflater s_oneShotDeflaters[2];  // best, fast

// Runs one whole-buffer pass over the level's stream; the lock is held by the caller.
static bool Com_DeflateShared(int level, const void* source, uint32_t sourceLength,
                              void* destination, uint32_t capacity, uint32_t* produced) {
  // The level is fixed when a stream is set up, hence one stream for the fastest level and one for
  // best compression.
  OneShotDeflater& d = s_oneShotDeflaters[level == Z_BEST_SPEED ? 1 : 0];
  z_stream& s = d.stream;
  *produced = 0;
  if (!d.ready) {
    memset(&s, 0, sizeof(s));
    if (deflateInit(&s, level) != Z_OK) return false;
    // Set only after success, so a failed set-up is tried again on the next call.
    d.ready = true;
  } else if (deflateReset(&s) != Z_OK) {
    return false;
  }
  s.next_in = static_cast<Bytef*>(const_cast<void*>(source));
  s.avail_in = sourceLength;
  s.next_out = static_cast<Bytef*>(destination);
  s.avail_out = capacity;
  // The whole input is given with Z_FINISH, so anything but Z_STREAM_END means that the output did
  // not fit or the pass failed.
  const int result = deflate(&s, Z_FINISH);
  *produced = static_cast<uint32_t>(s.total_out);
  return result == Z_STREAM_END;
}

// A stream that did not fit is no compressed buffer: both forms report 0 for it.
uint32_t Com_DeflateBufferBest(const void* source, uint32_t sourceLength, void* destination,
                               uint32_t capacity) {
  // The lock is not recursive, so these calls must not be made on a thread that has a segment
  // open.
  Com_AcquireCompressionLock(COMPRESSION_LOCK_WRITE);
  uint32_t produced = 0;
  const bool ended = Com_DeflateShared(Z_BEST_COMPRESSION, source, sourceLength, destination,
                                       capacity, &produced);
  Com_ReleaseCompressionLock();
  return ended ? produced : 0;
}

uint32_t Com_DeflateBufferFast(const void* source, uint32_t sourceLength, void* destination,
                               uint32_t capacity) {
  Com_AcquireCompressionLock(COMPRESSION_LOCK_WRITE);
  uint32_t produced = 0;
  const bool ended = Com_DeflateShared(Z_BEST_SPEED, source, sourceLength, destination, capacity,
                                       &produced);
  Com_ReleaseCompressionLock();
  return ended ? produced : 0;
}

static int Com_InflateWith(z_stream* s, const void* source, uint32_t sourceLength,
                           void* destination, uint32_t capacity, uint32_t* produced) {
  memset(s, 0, sizeof(*s));
  *produced = 0;
  if (inflateInit(s) != Z_OK) return Z_MEM_ERROR;
  s->next_in = static_cast<Bytef*>(const_cast<void*>(source));
  s->avail_in = sourceLength;
  s->next_out = static_cast<Bytef*>(destination);
  s->avail_out = capacity;
  const int result = inflate(s, Z_FINISH);
  *produced = static_cast<uint32_t>(s->total_out);
  inflateEnd(s);
  return result;
}

// Uses a stream of its own on the stack and so needs no lock. It returns the bytes produced even
// when the input is cut short or damaged, so the count alone does not prove a complete result.
uint32_t Com_InflateBuffer(const void* source, uint32_t sourceLength, void* destination,
                           uint32_t capacity) {
  z_stream s;
  uint32_t produced = 0;
  Com_InflateWith(&s, source, sourceLength, destination, capacity, &produced);
  return produced;
}

uint32_t Com_InflateBufferChecked(const void* source, uint32_t sourceLength, void* destination,
                                  uint32_t capacity) {
  // Works on the stream that segments use, so a thread with a segment open cannot call it.
  Com_AcquireCompressionLock(COMPRESSION_LOCK_READ);
  uint32_t produced = 0;
  const int result =
      Com_InflateWith(&s_memFile.stream, source, sourceLength, destination, capacity, &produced);
  Com_ReleaseCompressionLock();
  // Partial output counts as nothing: the end of the stream must have been reached within the
  // capacity.
  return result == Z_STREAM_END ? produced : 0;
}
