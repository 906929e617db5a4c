#pragma once
// The message bit stream: every packet is written into or read out of a NetMsg over a
// caller's buffer. Single bits are packed least significant first into bit bytes that stay
// where they were started; whole bytes, shorts, longs and strings are appended after them,
// so both ends must issue the same sequence of bit and byte operations. Multi-byte values
// are little-endian. Running past the end never fails: it sets the sticky `overflowed` flag
// and the primitive writes nothing or returns its fixed value.

#include <cstdint>
#include <cstring>

constexpr int MSG_MAX_STRING_CHARS = 1024;       // texts this long or longer go out empty
constexpr int MSG_READ_STRING_BUFFER_SIZE = 16384;
constexpr int MSG_BITS_MIN_FREE_BYTES = 4;       // MSG_WriteBits needs this much room, whatever n

struct MsgWriteLog;

struct NetMsg {
  int overflowed;
  int readOnly;
  uint8_t* data;
  const uint8_t* splitData;  // read after `data`; writers never touch it
  int maxsize;
  int cursize;
  int splitSize;
  int readcount;
  int bit;
  int lastEntityRef;
  int altCompression;  // meaning belongs to the packet senders and parsers
  MsgWriteLog* recording;  // set: the writes are logged, not made
};

// A coder's write calls logged instead of made, to be issued again on other messages: the same
// calls in the same order leave there exactly what the coder would have, whatever the bit
// position. A write the log cannot hold, or one past its capacity, overflows the recording.
enum MsgWriteOpKind : uint8_t { MSG_OP_BIT, MSG_OP_BITS, MSG_OP_BYTE, MSG_OP_SHORT, MSG_OP_LONG };
struct MsgWriteOp {
  uint32_t value;
  MsgWriteOpKind kind;
  uint8_t bits;
};
struct MsgWriteLog {
  MsgWriteOp* ops;
  int capacity;
  int count;
  bool readsTime;  // set by coders whose writes depend on the time they are given
};
void MSG_InitRecording(NetMsg* msg, MsgWriteLog* log);
void MSG_ReplayWrites(NetMsg* msg, const MsgWriteOp* ops, int count);
// Joins runs of bit fields (1 to 31 bits, no whole byte between them) into fields of up to 31
// bits, in place; the new count. Issued where they all fit (MSG_MaxBytesOfWrites more bytes than
// the message holds), the joined writes leave the same bytes; nearer the end a run could
// overflow where its parts would not.
int MSG_JoinBitWrites(MsgWriteOp* ops, int count);
int MSG_MaxBytesOfWrites(const MsgWriteOp* ops, int count);

// Set-up and state.
void MSG_Init(NetMsg* msg, uint8_t* buffer, int maxsize);
void MSG_InitReadOnly(NetMsg* msg, const uint8_t* buffer, int length);
void MSG_InitReadOnlySplit(NetMsg* msg, const uint8_t* buffer, int length, const uint8_t* split,
                           int splitLength);
void MSG_BeginReading(NetMsg* msg);
void MSG_DiscardRemaining(NetMsg* msg);
void MSG_RewindBytes(NetMsg* msg, int n);
int MSG_GetUsedBitCount(const NetMsg* msg);
void MSG_ClearLastEntityNum(NetMsg* msg);
void MSG_CopyWrittenData(const NetMsg* msg, uint8_t* dest, int max);
int MSG_BitsForValue(uint32_t v);

// Writing.
void MSG_WriteBit0(NetMsg* msg);
void MSG_WriteBit1(NetMsg* msg);
void MSG_WriteBit(NetMsg* msg, int b);
inline void MSG_WriteBits(NetMsg* msg, uint32_t value, int bits);
void MSG_WriteByte(NetMsg* msg, int b);
void MSG_WriteShort(NetMsg* msg, int s);
void MSG_WriteLong(NetMsg* msg, int32_t l);
void MSG_WriteInt64(NetMsg* msg, int64_t q);
void MSG_WriteData(NetMsg* msg, const void* block, int length);
void MSG_WriteString(NetMsg* msg, const char* s);
void MSG_WriteLongString(NetMsg* msg, const char* s);
void MSG_WriteAngle16(NetMsg* msg, float angle);

// Reading.
int MSG_ReadBit(NetMsg* msg);
inline uint32_t MSG_ReadBits(NetMsg* msg, int bits);
int MSG_ReadByte(NetMsg* msg);
int MSG_ReadShort(NetMsg* msg);
int32_t MSG_ReadLong(NetMsg* msg);
int64_t MSG_ReadInt64(NetMsg* msg);
void MSG_ReadData(NetMsg* msg, void* dest, int length);
// Returns one static buffer, overwritten by the next call: main thread only.
char* MSG_ReadString(NetMsg* msg);
char* MSG_ReadStringToBuffer(NetMsg* msg, char* buffer, int size);
char* MSG_ReadStringLine(NetMsg* msg, char* buffer, int size);
float MSG_ReadAngle16(NetMsg* msg);

// Copies a text for sending: apostrophes normalised, '%' made '.', at most size - 1
// characters, always terminated. Returns the number of characters kept.
int Com_CopyCleanString(const char* src, char* dest, int size);

// The whole of MSG_WriteBits and MSG_ReadBits a byte at a time; they take the word path below
// where it applies and these everywhere else.
void MSG_WriteBitsBytewise(NetMsg* msg, uint32_t value, int bits);
uint32_t MSG_ReadBitsBytewise(NetMsg* msg, int bits);

// Packets are written and parsed a field at a time, so the common case is inline. Where a
// field's bits run on from the current bit byte into the bytes appended after it (the bit byte
// is the last byte written, or there is none to fill), bit byte and new bytes are one
// little-endian run: one 64-bit store writes them, the bit byte's own bits included, when eight
// bytes of the buffer are there. The store may pass the bytes written, never the buffer: what
// lies past the message is the writer's to reuse. The reader mirrors it with one 64-bit load
// from the main buffer.
inline void MSG_WriteBits(NetMsg* msg, uint32_t value, int bits) {
  // The stream position of the field's first bit: in the bit byte, or at a new byte.
  const int pos = (msg->bit & 7) ? msg->bit : 8 * msg->cursize;
  const int start = pos >> 3;
  if (static_cast<unsigned>(bits - 1) < 31u && (pos + 7) >> 3 == msg->cursize && msg->maxsize - start >= 8) {
    const int used = pos & 7;
    // A fresh byte has no bits to keep: then no load waits on the store before.
    const uint64_t keep = used ? msg->data[start] : 0u;
    const uint64_t word = keep | (static_cast<uint64_t>(value & ((1u << bits) - 1u)) << used);
    std::memcpy(msg->data + start, &word, 8);
    msg->bit = pos + bits;
    msg->cursize = (pos + bits + 7) >> 3;
    return;
  }
  MSG_WriteBitsBytewise(msg, value, bits);
}

inline uint32_t MSG_ReadBits(NetMsg* msg, int bits) {
  const int pos = (msg->bit & 7) ? msg->bit : 8 * msg->readcount;
  const int start = pos >> 3;
  if (static_cast<unsigned>(bits - 1) < 31u && (pos + 7) >> 3 == msg->readcount && start >= 0 &&
      msg->cursize - start >= 8) {
    uint64_t word;
    std::memcpy(&word, msg->data + start, 8);
    msg->bit = pos + bits;
    msg->readcount = (pos + bits + 7) >> 3;
    return static_cast<uint32_t>(word >> (pos & 7)) & ((1u << bits) - 1u);
  }
  return MSG_ReadBitsBytewise(msg, bits);
}
