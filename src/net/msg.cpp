/*
 * Builds and reads network messages as one stream that mixes whole bytes with bit fields. Writers
 * append at cursize and readers advance readcount, while bit holds the absolute position inside
 * the byte that bit fields are filling, so whole bytes can follow without closing that byte. A
 * reader must therefore repeat the writer's kinds and widths in the same order. Running out of
 * room or data sets overflowed and gives a fallback value, so a caller can make many calls and
 * test the flag once. Writes can also go to a log, to be joined, sized and replayed into a real
 * buffer.
 */
#include "net/msg.h"

#include <cmath>
#include <cstring>

#include "core/text/q_string.h"

namespace {

struct MsgGlobals {
  char readString[MSG_READ_STRING_BUFFER_SIZE];
};

// Shared by every MSG_ReadString call: the next call overwrites the text the previous one
// returned, and two threads must not read strings this way at once.
MsgGlobals s_msg;

uint8_t MSG_NormalizeApostrophe(uint8_t c) {
  return static_cast<uint8_t>(Com_NormalizeApostrophe(static_cast<char>(c)));
}

int MSG_ReadLimit(const NetMsg* msg) {
  return msg->cursize + msg->splitSize;
}

// Stream position p lies in the main buffer below cursize, in the continuation after it.
// Callers keep p below MSG_ReadLimit.
uint8_t MSG_ByteAt(const NetMsg* msg, int p) {
  // With cursize 100, position 99 is the last byte of data and position 103 is splitData[3].
  if (p < msg->cursize) return msg->data[p];
  return msg->splitData[p - msg->cursize];
}

// Compares against the remaining room instead of adding n to cursize, so a huge n cannot wrap past
// the test. The flag is set but not consulted here: after a refused long, a single byte may still
// fit and be written.
bool MSG_HasFree(NetMsg* msg, int n) {
  if (n < 0 || msg->maxsize - msg->cursize < n) {
    msg->overflowed = 1;
    return false;
  }
  return true;
}

// True when the write was taken by the recording (or refused by it).
bool MSG_Recorded(NetMsg* msg, MsgWriteOpKind kind, uint32_t value, int bits) {
  MsgWriteLog* log = msg->recording;
  if (!log) [[likely]] return false;
  // A full log still answers true, because the caller must not go on to the buffer path: a
  // recording message has no buffer.
  if (log->count >= log->capacity) {
    msg->overflowed = 1;
    return true;
  }
  log->ops[log->count++] = {value, kind, static_cast<uint8_t>(bits)};
  return true;
}

// Writes the log has no form for.
bool MSG_Unrecordable(NetMsg* msg) {
  if (!msg->recording) [[likely]] return false;
  msg->overflowed = 1;
  return true;
}

// Counts both buffers together and moves nothing, so a refused read leaves readcount where it was.
bool MSG_HasUnread(NetMsg* msg, int n) {
  if (n < 0 || MSG_ReadLimit(msg) - msg->readcount < n) {
    msg->overflowed = 1;
    return false;
  }
  return true;
}

// Does no room check, so MSG_HasFree must have passed first. It leaves bit alone, and the shifts
// give the same bytes on any host: 0x1234 in two bytes is 34 12.
void MSG_PutLittleEndian(NetMsg* msg, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; i++) msg->data[msg->cursize++] = static_cast<uint8_t>(v >> (8 * i));
}

// Goes through MSG_ByteAt byte by byte because a value may start in the main buffer and end in the
// continuation.
uint64_t MSG_GetLittleEndian(NetMsg* msg, int bytes) {
  uint64_t v = 0;
  for (int i = 0; i < bytes; i++) v |= static_cast<uint64_t>(MSG_ByteAt(msg, msg->readcount++)) << (8 * i);
  return v;
}

// Shifting a 32-bit value by 32 is undefined, hence the separate case; 5 bits give 31.
uint32_t MSG_LowMask(int bits) {
  return bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1u;
}

int MSG_ClampBitCount(int bits) {
  return bits < 0 ? 0 : (bits > 32 ? 32 : bits);
}

// Flags that combine with OR; the apostrophe rule applies whatever the flags.
enum MsgStringRule { MSG_STRING_PLAIN = 0, MSG_STRING_PERCENT = 1, MSG_STRING_LINE = 2 };

// Consumes the whole text even when the buffer is smaller; a read past the end ends the
// text as a zero byte would (MSG_ReadByte has set `overflowed`).
char* MSG_ReadStringInto(NetMsg* msg, char* buffer, int size, int rules) {
  int kept = 0;
  for (;;) {
    int c = MSG_ReadByte(msg);
    if (c <= 0) break;
    // The newline is consumed but not stored, so the next read starts on the following line.
    if ((rules & MSG_STRING_LINE) && c == '\n') break;
    c = MSG_NormalizeApostrophe(static_cast<uint8_t>(c));
    if ((rules & MSG_STRING_PERCENT) && c == '%') c = '.';
    // Keeps one place for the terminator; with size 0 or less nothing is stored at all.
    if (kept < size - 1) buffer[kept++] = static_cast<char>(c);
  }
  if (size > 0) {
    buffer[kept] = 0;
    buffer[size - 1] = 0;
  }
  return buffer;
}

}  // namespace

void MSG_Init(NetMsg* msg, uint8_t* buffer, int maxsize) {
  std::memset(msg, 0, sizeof(*msg));
  msg->data = buffer;
  msg->maxsize = maxsize;
}

void MSG_InitRecording(NetMsg* msg, MsgWriteLog* log) {
  // No room at all: the inline word path of MSG_WriteBits never applies, so every write
  // reaches a logging primitive.
  MSG_Init(msg, nullptr, 0);
  log->count = 0;
  log->readsTime = false;
  // Must come after MSG_Init, which zeroes this pointer along with the rest of the message.
  msg->recording = log;
}

// The log holds values, not placed bits, so the same operations can be replayed at whatever bit
// offset the target has reached.
void MSG_ReplayWrites(NetMsg* msg, const MsgWriteOp* ops, int count) {
  for (int i = 0; i < count; i++) {
    const MsgWriteOp& op = ops[i];
    switch (op.kind) {
      case MSG_OP_BIT: MSG_WriteBit(msg, static_cast<int>(op.value)); break;
      case MSG_OP_BITS: MSG_WriteBits(msg, op.value, op.bits); break;
      case MSG_OP_BYTE: MSG_WriteByte(msg, static_cast<int>(op.value)); break;
      case MSG_OP_SHORT: MSG_WriteShort(msg, static_cast<int>(op.value)); break;
      case MSG_OP_LONG: MSG_WriteLong(msg, static_cast<int32_t>(op.value)); break;
    }
  }
}

// Merges neighbouring bit fields in place and returns the new count; out never passes i, so no
// unread operation is overwritten. Fields are sent low bits first, so the merged field lays down
// the same bits: a bit 1 followed by the 3-bit value 5 becomes the 4-bit value 1 | 5 << 1 = 11.
// Byte, short and long writes end a run.
int MSG_JoinBitWrites(MsgWriteOp* ops, int count) {
  auto fieldBits = [](const MsgWriteOp& op) {
    if (op.kind == MSG_OP_BIT) return 1;
    // Widths 0 and 32 stay apart because the writer treats them specially: 0 appends a byte when
    // no bit byte is open, and 32 goes out as four whole bytes.
    return op.kind == MSG_OP_BITS && op.bits >= 1 && op.bits <= 31 ? static_cast<int>(op.bits) : 0;
  };
  int out = 0;
  for (int i = 0; i < count; i++) {
    const int bits = fieldBits(ops[i]);
    // Logged values are unmasked, so stray high bits would otherwise spill into the neighbouring
    // field.
    const uint32_t value = bits ? ops[i].value & MSG_LowMask(bits) : 0;
    MsgWriteOp* last = out > 0 ? &ops[out - 1] : nullptr;
    const int lastBits = last ? fieldBits(*last) : 0;
    if (bits && lastBits && lastBits + bits <= 31) {
      last->value = (last->value & MSG_LowMask(lastBits)) | (value << lastBits);
      last->kind = MSG_OP_BITS;
      last->bits = static_cast<uint8_t>(lastBits + bits);
      continue;
    }
    ops[out++] = ops[i];
  }
  return out;
}

// Gives an upper bound, not the exact size: each single bit is charged a whole byte although eight
// can share one.
int MSG_MaxBytesOfWrites(const MsgWriteOp* ops, int count) {
  int bytes = 0;
  for (int i = 0; i < count; i++) {
    switch (ops[i].kind) {
      case MSG_OP_BIT: bytes += 1; break;
      // The reserve is added because the writer refuses a field when fewer bytes than that are
      // free, even if the field needs less. A 12-bit field counts the reserve plus 2.
      case MSG_OP_BITS: bytes += MSG_BITS_MIN_FREE_BYTES + ops[i].bits / 8 + 1; break;
      case MSG_OP_BYTE: bytes += 1; break;
      case MSG_OP_SHORT: bytes += 2; break;
      case MSG_OP_LONG: bytes += 4; break;
    }
  }
  return bytes;
}

// Does not touch readcount, bit or overflowed, so a message that was used before needs
// MSG_BeginReading as well. The buffer is not copied and must outlive the reads.
void MSG_InitReadOnly(NetMsg* msg, const uint8_t* buffer, int length) {
  // Readers never write through `data`.
  msg->recording = nullptr;
  msg->data = const_cast<uint8_t*>(buffer);
  msg->splitData = nullptr;
  msg->maxsize = length;
  msg->cursize = length;
  msg->splitSize = 0;
  msg->altCompression = 0;
  msg->readOnly = 1;
}

// Presents two separate buffers as one stream, buffer first and split after it, without copying
// either. As with MSG_InitReadOnly, the read position is left alone.
void MSG_InitReadOnlySplit(NetMsg* msg, const uint8_t* buffer, int length, const uint8_t* split,
                           int splitLength) {
  msg->recording = nullptr;
  msg->data = const_cast<uint8_t*>(buffer);
  msg->cursize = length;
  msg->splitData = split;
  msg->splitSize = splitLength;
  msg->maxsize = length + splitLength;
  msg->altCompression = 0;
  msg->readOnly = 1;
}

void MSG_BeginReading(NetMsg* msg) {
  msg->overflowed = 0;
  msg->readcount = 0;
  msg->bit = 0;
  msg->altCompression = 0;
}

void MSG_DiscardRemaining(NetMsg* msg) {
  // The stream ends at the read position. When that lies in the continuation, the end is
  // kept there: moving cursize past the main buffer would let later reads index beyond it.
  if (msg->readcount <= msg->cursize) {
    msg->cursize = msg->readcount;
    msg->splitSize = 0;
  } else {
    // With cursize 100, splitSize 40 and readcount 110, splitSize becomes 10, so the read limit
    // equals readcount and further whole-byte reads fail.
    msg->splitSize = msg->readcount - msg->cursize;
  }
  msg->overflowed = 1;
}

// Moves only the byte position; an open bit byte stays open, and bit fields carry on from it.
void MSG_RewindBytes(NetMsg* msg, int n) {
  msg->readcount -= n;
  if (msg->readcount < 0) msg->readcount = 0;
}

// Takes the last byte as the open bit byte: 5 bytes with 3 bits in use give 8 * 4 + 3 = 35.
int MSG_GetUsedBitCount(const NetMsg* msg) {
  int bytes = msg->cursize + msg->splitSize;
  if ((msg->bit & 7) == 0) return 8 * bytes;
  return 8 * (bytes - 1) + (msg->bit & 7);
}

void MSG_ClearLastEntityNum(NetMsg* msg) {
  msg->lastEntityRef = -1;
}

// Copies from the main buffer only, never the continuation; a max of zero or less copies nothing.
void MSG_CopyWrittenData(const NetMsg* msg, uint8_t* dest, int max) {
  int n = max < msg->cursize ? max : msg->cursize;
  if (n > 0) std::memcpy(dest, msg->data, static_cast<size_t>(n));
}

// __builtin_clz is undefined for 0, hence the separate case. 5 needs 3 bits, 255 needs 8 and 256
// needs 9.
int MSG_BitsForValue(uint32_t v) {
  return v == 0 ? 0 : 32 - __builtin_clz(v);
}

// ---------------------------------------------------------------------------------------
// Writing

void MSG_WriteBit0(NetMsg* msg) {
  MSG_WriteBit(msg, 0);
}

void MSG_WriteBit1(NetMsg* msg) {
  MSG_WriteBit(msg, 1);
}

void MSG_WriteBit(NetMsg* msg, int b) {
  if (MSG_Recorded(msg, MSG_OP_BIT, b ? 1u : 0u, 1)) return;
  if ((msg->bit & 7) == 0) {
    if (!MSG_HasFree(msg, 1)) return;
    // With cursize 10 the bit position becomes 80. If a whole byte is then written it lands in
    // data[11], yet the next bit still goes to data[10].
    msg->bit = 8 * msg->cursize;
    // Later bits are only ORed in, so the byte has to start at zero.
    msg->data[msg->cursize++] = 0;
  }
  if (b) msg->data[msg->bit >> 3] |= static_cast<uint8_t>(1u << (msg->bit & 7));
  msg->bit++;
}

void MSG_WriteBitsBytewise(NetMsg* msg, uint32_t value, int bits) {
  // Recording must be tried before the room check, since a recording message has a maxsize of 0
  // and would fail it.
  if (MSG_Recorded(msg, MSG_OP_BITS, value, MSG_ClampBitCount(bits))) return;
  if (!MSG_HasFree(msg, MSG_BITS_MIN_FREE_BYTES)) return;
  bits = MSG_ClampBitCount(bits);
  // A full word leaves the open bit byte untouched; MSG_ReadBitsBytewise mirrors this by calling
  // MSG_ReadLong.
  if (bits == 32) {
    MSG_PutLittleEndian(msg, value, 4);
    return;
  }
  uint32_t v = value & MSG_LowMask(bits);
  int used = msg->bit & 7;
  if (used != 0) {
    msg->data[msg->bit >> 3] |= static_cast<uint8_t>(v << used);
    int room = 8 - used;
    if (bits <= room) {
      msg->bit += bits;
      return;
    }
    // With 5 bits used, a 12-bit field puts 3 bits here and has 9 left. If cursize is 20, bit
    // becomes 169 and bytes 20 and 21 are appended, so the next field starts at bit 1 of byte 21.
    v >>= room;
    bits -= room;
  }
  // The last byte appended becomes the current bit byte; at least one byte is appended,
  // which the reader mirrors by consuming one.
  msg->bit = 8 * msg->cursize + bits;
  do {
    msg->data[msg->cursize++] = static_cast<uint8_t>(v);
    v >>= 8;
    bits -= 8;
  } while (bits > 0);
}

// Only the low 8 bits travel: 300 arrives as 44.
void MSG_WriteByte(NetMsg* msg, int b) {
  if (MSG_Recorded(msg, MSG_OP_BYTE, static_cast<uint32_t>(b), 0)) return;
  if (!MSG_HasFree(msg, 1)) return;
  MSG_PutLittleEndian(msg, static_cast<uint32_t>(b), 1);
}

void MSG_WriteShort(NetMsg* msg, int s) {
  if (MSG_Recorded(msg, MSG_OP_SHORT, static_cast<uint32_t>(s), 0)) return;
  if (!MSG_HasFree(msg, 2)) return;
  MSG_PutLittleEndian(msg, static_cast<uint32_t>(s), 2);
}

void MSG_WriteLong(NetMsg* msg, int32_t l) {
  if (MSG_Recorded(msg, MSG_OP_LONG, static_cast<uint32_t>(l), 0)) return;
  if (!MSG_HasFree(msg, 4)) return;
  MSG_PutLittleEndian(msg, static_cast<uint32_t>(l), 4);
}

void MSG_WriteInt64(NetMsg* msg, int64_t q) {
  if (MSG_Unrecordable(msg)) return;
  if (!MSG_HasFree(msg, 8)) return;
  MSG_PutLittleEndian(msg, static_cast<uint64_t>(q), 8);
}

void MSG_WriteData(NetMsg* msg, const void* block, int length) {
  if (MSG_Unrecordable(msg)) return;
  if (!MSG_HasFree(msg, length)) return;
  if (length > 0) std::memcpy(msg->data + msg->cursize, block, static_cast<size_t>(length));
  msg->cursize += length;
}

void MSG_WriteString(NetMsg* msg, const char* s) {
  if (MSG_Unrecordable(msg)) return;
  size_t len = strnlen(s, MSG_MAX_STRING_CHARS);
  // Text that reaches the limit is sent as an empty string, not cut short.
  if (len >= static_cast<size_t>(MSG_MAX_STRING_CHARS)) len = 0;
  int n = static_cast<int>(len) + 1;
  if (!MSG_HasFree(msg, n)) return;
  for (size_t i = 0; i < len; i++) msg->data[msg->cursize++] = MSG_NormalizeApostrophe(static_cast<uint8_t>(s[i]));
  msg->data[msg->cursize++] = 0;
}

void MSG_WriteLongString(NetMsg* msg, const char* s) {
  if (MSG_Unrecordable(msg)) return;
  // Bytes are stored beyond cursize and count only once cursize is moved at the end, so an
  // overflow adds nothing to the message. With 10 bytes free, the longest accepted text is 8
  // characters plus the terminator.
  int pos = msg->cursize;
  for (int i = 0; pos < msg->maxsize; i++) {
    uint8_t c = MSG_NormalizeApostrophe(static_cast<uint8_t>(s[i]));
    msg->data[pos++] = c;
    if (c == 0) break;
  }
  // Filling the buffer exactly counts as overflow even when the terminator fitted.
  if (pos >= msg->maxsize) {
    msg->overflowed = 1;
    return;
  }
  msg->cursize = pos;
}

void MSG_WriteAngle16(NetMsg* msg, float angle) {
  // Scales by 65536 / 360 and rounds to the nearest unit: 90 degrees becomes 16384, and -90
  // becomes -16384, sent as 49152.
  float units = std::floor(angle * 182.04445f + 0.5f);
  // Only the low 16 bits travel; out-of-range values must not reach an undefined cast.
  int64_t whole = std::isfinite(units) && std::fabs(units) < 4.0e18f ? static_cast<int64_t>(units) : 0;
  MSG_WriteShort(msg, static_cast<int>(whole & 0xFFFF));
}

// ---------------------------------------------------------------------------------------
// Reading

int MSG_ReadBit(NetMsg* msg) {
  // An aligned position means no byte is open, so the next unread one is taken, matching
  // MSG_WriteBit. The failure value -1 counts as true in a plain condition.
  if ((msg->bit & 7) == 0) {
    if (!MSG_HasUnread(msg, 1)) return -1;
    msg->bit = 8 * msg->readcount;
    msg->readcount++;
  }
  int index = msg->bit >> 3;
  // The position can be stale, for instance when MSG_InitReadOnly supplies a shorter buffer
  // without resetting bit.
  if (index < 0 || index >= MSG_ReadLimit(msg)) {
    msg->overflowed = 1;
    return -1;
  }
  int value = (MSG_ByteAt(msg, index) >> (msg->bit & 7)) & 1;
  msg->bit++;
  return value;
}

// Returns all ones on failure whatever the width. Below 32 bits no real value looks like that; at
// 32 bits only overflowed tells them apart.
uint32_t MSG_ReadBitsBytewise(NetMsg* msg, int bits) {
  bits = MSG_ClampBitCount(bits);
  if (bits == 32) return static_cast<uint32_t>(MSG_ReadLong(msg));

  int used = msg->bit & 7;
  uint32_t value = 0;
  int remaining = bits;
  int shift = 0;
  if (used != 0) {
    int index = msg->bit >> 3;
    if (index < 0 || index >= MSG_ReadLimit(msg)) {
      msg->overflowed = 1;
      return 0xFFFFFFFFu;
    }
    int room = 8 - used;
    uint32_t first = static_cast<uint32_t>(MSG_ByteAt(msg, index) >> used);
    if (bits <= room) {
      msg->bit += bits;
      return first & MSG_LowMask(bits);
    }
    value = first;
    shift = room;
    remaining -= room;
  }
  int bytes = remaining > 0 ? (remaining + 7) / 8 : 1;
  // Neither bit nor readcount has changed yet, so a failure here consumes nothing, even when part
  // of the field was already picked up from the open byte.
  if (!MSG_HasUnread(msg, bytes)) return 0xFFFFFFFFu;
  msg->bit = 8 * msg->readcount + remaining;
  for (int i = 0; i < bytes; i++, shift += 8) {
    uint32_t b = MSG_ByteAt(msg, msg->readcount++);
    if (shift < 32) value |= b << shift;
  }
  // The last byte may also hold the start of the next field, which the mask removes.
  return value & MSG_LowMask(bits);
}

// -1 lies outside 0..255, so the end of the data differs from a byte of 255. For MSG_ReadShort and
// MSG_ReadLong -1 is also a real value, and overflowed must decide.
int MSG_ReadByte(NetMsg* msg) {
  if (!MSG_HasUnread(msg, 1)) return -1;
  return static_cast<int>(MSG_GetLittleEndian(msg, 1));
}

int MSG_ReadShort(NetMsg* msg) {
  if (!MSG_HasUnread(msg, 2)) return -1;
  return static_cast<int16_t>(MSG_GetLittleEndian(msg, 2));
}

int32_t MSG_ReadLong(NetMsg* msg) {
  if (!MSG_HasUnread(msg, 4)) return -1;
  return static_cast<int32_t>(MSG_GetLittleEndian(msg, 4));
}

// Fails with 0, unlike the shorter reads.
int64_t MSG_ReadInt64(NetMsg* msg) {
  if (!MSG_HasUnread(msg, 8)) return 0;
  return static_cast<int64_t>(MSG_GetLittleEndian(msg, 8));
}

void MSG_ReadData(NetMsg* msg, void* dest, int length) {
  if (length <= 0) {
    if (length < 0) msg->overflowed = 1;
    return;
  }
  uint8_t* out = static_cast<uint8_t*>(dest);
  if (!MSG_HasUnread(msg, length)) {
    // The destination is filled even on failure, so the caller never sees leftover memory.
    std::memset(out, 0xFF, static_cast<size_t>(length));
    return;
  }
  // With cursize 100 and readcount 90, a 16-byte read takes 10 bytes here and 6 from the start of
  // splitData. Once readcount is past cursize the difference is negative and clamps to 0.
  int fromMain = msg->cursize - msg->readcount;
  if (fromMain < 0) fromMain = 0;
  if (fromMain > length) fromMain = length;
  if (fromMain > 0) std::memcpy(out, msg->data + msg->readcount, static_cast<size_t>(fromMain));
  int rest = length - fromMain;
  if (rest > 0) {
    std::memcpy(out + fromMain, msg->splitData + (msg->readcount + fromMain - msg->cursize),
                static_cast<size_t>(rest));
  }
  msg->readcount += length;
}

char* MSG_ReadString(NetMsg* msg) {
  return MSG_ReadStringInto(msg, s_msg.readString, MSG_READ_STRING_BUFFER_SIZE, MSG_STRING_PERCENT);
}

// Keeps percent signs, unlike the other two string readers.
char* MSG_ReadStringToBuffer(NetMsg* msg, char* buffer, int size) {
  return MSG_ReadStringInto(msg, buffer, size, MSG_STRING_PLAIN);
}

char* MSG_ReadStringLine(NetMsg* msg, char* buffer, int size) {
  return MSG_ReadStringInto(msg, buffer, size, MSG_STRING_PERCENT | MSG_STRING_LINE);
}

// The short is signed, so results run from -180 to just under 180: 270 degrees written comes back
// as about -90.
float MSG_ReadAngle16(NetMsg* msg) {
  return static_cast<float>(MSG_ReadShort(msg)) * 0.005493164f;
}

// Applies the same character rules as MSG_ReadString to text in memory. Returns the length without
// the terminator, cuts text that is too long, and reads at most size - 1 characters of src; a size
// of 0 or less leaves dest untouched.
int Com_CopyCleanString(const char* src, char* dest, int size) {
  if (size <= 0) return 0;
  int kept = 0;
  while (kept < size - 1 && src[kept] != 0) {
    uint8_t c = MSG_NormalizeApostrophe(static_cast<uint8_t>(src[kept]));
    dest[kept++] = static_cast<char>(c == '%' ? '.' : c);
  }
  dest[kept] = 0;
  return kept;
}
