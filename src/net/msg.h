#pragma once
// The message bit stream: every packet is written into or read out of a NetMsg over a
// caller's buffer. Single bits are packed least significant first into bit bytes that stay
// where they were started; whole bytes, shorts, longs and strings are appended after them,
// so both ends must issue the same sequence of bit and byte operations. Multi-byte values
// are little-endian. Running past the end never fails: it sets the sticky `overflowed` flag
// and the primitive writes nothing or returns its fixed value.

#include <cstdint>

constexpr int MSG_MAX_STRING_CHARS = 1024;       // texts this long or longer go out empty
constexpr int MSG_READ_STRING_BUFFER_SIZE = 16384;
constexpr int MSG_BITS_MIN_FREE_BYTES = 4;       // MSG_WriteBits needs this much room, whatever n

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
};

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
void MSG_WriteBits(NetMsg* msg, uint32_t value, int bits);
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
uint32_t MSG_ReadBits(NetMsg* msg, int bits);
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
