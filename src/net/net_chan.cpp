/*
 * Sends out-of-band packets, which carry no sequence, and channel packets, which open with a
 * sequence word. After Netchan_Setup, Netchan_Transmit sends a short message at once, or copies a
 * long one into the unsent buffer and sends its first fragment; the owner then calls
 * Netchan_TransmitNextFragment until unsentFragments is 0. On the receiving side Netchan_Process
 * strips the header, gathers fragments and returns true only when msg holds a whole message ready
 * to read. Apart from the qport kept here, the state lives in the caller's NetChan.
 */
#include "net/net_chan.h"

#include <cstring>
#include <memory>

#include "core/platform/com_error.h"
#include "net/msg.h"
#include "net/net_loopback.h"
#include "net/net_socket.h"

namespace {

struct NetChanGlobals {
  int qport;
};

NetChanGlobals s_chan;

// Loopback packets go to the ring and count as sent; bots and bad addresses send nothing.
bool Netchan_SendPacket(int source, const NetAdr& to, int length, const uint8_t* data) {
  switch (to.type) {
    case NA_LOOPBACK:
      NET_SendLoopPacket(source, length, data, to);
      return true;
    case NA_BROADCAST:
    case NA_IP:
      return NET_SendPacket(length, data, to);
    default:
      return false;
  }
}

// The buffer must hold the header and the payload, and a negative length has to be refused here
// because the copy below casts it to size_t.
bool NET_OutOfBandSend(int source, const NetAdr& to, const void* data, int length, uint8_t* buffer,
                       int bufferSize) {
  // Refused before anything is copied.
  if (length < 0 || length > bufferSize - NET_OOB_HEADER_SIZE) return false;
  std::memset(buffer, 0xFF, NET_OOB_HEADER_SIZE);
  if (length > 0) std::memcpy(buffer + NET_OOB_HEADER_SIZE, data, static_cast<size_t>(length));
  return Netchan_SendPacket(source, to, length + NET_OOB_HEADER_SIZE, buffer);
}

// Netchan_Process must mirror this layout: the qport follows the sequence only in packets from a
// client, so only a server-side channel reads it back.
void Netchan_WriteHeader(const NetChan* chan, NetMsg* msg, uint32_t sequence) {
  MSG_WriteLong(msg, static_cast<int32_t>(sequence));
  if (chan->source == NETSRC_CLIENT) MSG_WriteShort(msg, chan->qport);
}

}  // namespace

bool NET_OutOfBandData(int source, const NetAdr& to, const void* data, int length) {
  if (to.type == NA_BOT || to.type == NA_BAD) return false;
  uint8_t buffer[NET_OOB_BUFFER_SIZE];
  return NET_OutOfBandSend(source, to, data, length, buffer, sizeof(buffer));
}

// The terminator is sent too: "status" gives 7 payload bytes and an 11-byte packet. Text longer
// than 2043 characters is refused, since 2048 bytes must also hold the header and the terminator.
bool NET_OutOfBandPrint(int source, const NetAdr& to, const char* text) {
  return NET_OutOfBandData(source, to, text, static_cast<int>(std::strlen(text)) + 1);
}

bool NET_OutOfBandDataLarge(int source, const NetAdr& to, const void* data, int length) {
  if (to.type == NA_BOT || to.type == NA_BAD) return false;
  if (length < 0 || length > NET_OOB_LARGE_BUFFER_SIZE - NET_OOB_HEADER_SIZE) return false;
  // The allocation is exactly payload plus header, so the size check in NET_OutOfBandSend passes
  // without slack. The length was bounded above, before it sizes the allocation.
  std::unique_ptr<uint8_t[]> buffer(new uint8_t[static_cast<size_t>(length) + NET_OOB_HEADER_SIZE]);
  return NET_OutOfBandSend(source, to, data, length, buffer.get(), length + NET_OOB_HEADER_SIZE);
}

bool NET_IsConnectionlessPacket(const uint8_t* data, int length) {
  if (length < NET_OOB_HEADER_SIZE) return false;
  int32_t first = 0;
  std::memcpy(&first, data, 4);
  return first == -1;
}

// ---------------------------------------------------------------------------------------
// Channel

void Netchan_Init(int qport) {
  // Only 16 bits are kept because the header carries the qport as a short; 70000 becomes 4464.
  s_chan.qport = qport & 0xFFFF;
}

int Netchan_GetQport() {
  return s_chan.qport;
}

void Netchan_Setup(int source, NetChan* chan, const NetAdr& address, int qport, uint8_t* unsentBuffer,
                   int unsentBufferSize, uint8_t* fragmentBuffer, int fragmentBufferSize) {
  std::memset(chan, 0, sizeof(*chan));
  chan->source = source;
  chan->remoteAddress = address;
  chan->qport = qport;
  chan->unsentBuffer = unsentBuffer;
  chan->unsentBufferSize = unsentBufferSize;
  chan->fragmentBuffer = fragmentBuffer;
  chan->fragmentBufferSize = fragmentBufferSize;
  chan->incomingSequence = 0;
  // Incoming starts at 0 and outgoing at 1, because Netchan_Process accepts only sequences above
  // the last one; a first packet numbered 0 would be dropped.
  chan->outgoingSequence = 1;
}

// Only the pointers and sizes change. Sequences and fragment progress stay, and no buffered bytes
// move to the new buffers.
void Netchan_SetBuffers(NetChan* chan, uint8_t* unsentBuffer, int unsentBufferSize, uint8_t* fragmentBuffer,
                        int fragmentBufferSize) {
  chan->unsentBuffer = unsentBuffer;
  chan->unsentBufferSize = unsentBufferSize;
  chan->fragmentBuffer = fragmentBuffer;
  chan->fragmentBufferSize = fragmentBufferSize;
}

// Sender and receiver must get the same size here, since a fragment of exactly this size tells
// Netchan_Process that more follow. The largest packet is 1248 bytes plus 12 of client header,
// 1260 in a 1262-byte buffer.
int NET_GetChannelFragmentSize(const NetChan* chan) {
  return chan->remoteAddress.type == NA_LOOPBACK ? NETCHAN_LOOPBACK_FRAGMENT_SIZE : NETCHAN_FRAGMENT_SIZE;
}

bool Netchan_TransmitNextFragment(NetChan* chan) {
  // Only a message that was accepted into the unsent buffer has fragments.
  if (!chan->unsentFragments || !chan->unsentBuffer || chan->unsentLength > chan->unsentBufferSize ||
      chan->unsentFragmentStart > chan->unsentLength) {
    return false;
  }
  uint8_t packet[NETCHAN_PACKET_BUFFER_SIZE];
  NetMsg msg;
  MSG_Init(&msg, packet, sizeof(packet));
  // Each fragment of a message carries the same sequence number; it advances only after the last
  // one.
  Netchan_WriteHeader(chan, &msg, chan->outgoingSequence | NETCHAN_FRAGMENT_BIT);

  int fragmentSize = NET_GetChannelFragmentSize(chan);
  int n = chan->unsentLength - chan->unsentFragmentStart;
  if (n > fragmentSize) n = fragmentSize;
  MSG_WriteLong(&msg, chan->unsentFragmentStart);
  MSG_WriteShort(&msg, n);
  MSG_WriteData(&msg, chan->unsentBuffer + chan->unsentFragmentStart, n);
  bool sent = Netchan_SendPacket(chan->source, chan->remoteAddress, msg.cursize, packet);

  // Progress moves on even when the send failed, so a lost fragment is not repeated. With
  // fragments of 1246 bytes, a 2492-byte message goes out at offsets 0, 1246 and 2492, the last
  // one empty.
  chan->unsentFragmentStart += n;
  // A message whose length is a multiple of the fragment size ends with an empty fragment.
  if (chan->unsentFragmentStart == chan->unsentLength && n != fragmentSize) {
    chan->outgoingSequence++;
    chan->unsentFragments = 0;
  }
  return sent;
}

bool Netchan_Transmit(NetChan* chan, int length, const uint8_t* data) {
  if (length > NETCHAN_MAX_MESSAGE) Com_Error(ERR_DROP, "\x1FNetchan_Transmit: length = %i", length);
  if (length < 0) return false;
  chan->unsentFragmentStart = 0;

  // Strictly less: a message of exactly one fragment size takes the fragment path and is closed by
  // an empty fragment.
  if (length < NET_GetChannelFragmentSize(chan)) {
    uint8_t packet[NETCHAN_PACKET_BUFFER_SIZE];
    NetMsg msg;
    MSG_Init(&msg, packet, sizeof(packet));
    Netchan_WriteHeader(chan, &msg, chan->outgoingSequence);
    chan->outgoingSequence++;
    MSG_WriteData(&msg, data, length);
    return Netchan_SendPacket(chan->source, chan->remoteAddress, msg.cursize, packet);
  }

  // A refused message leaves no fragment state for the owner to keep sending from.
  if (!chan->unsentBuffer || chan->unsentBufferSize < length) {
    chan->unsentFragments = 0;
    chan->unsentLength = 0;
    return false;
  }
  chan->unsentFragments = 1;
  chan->unsentLength = length;
  std::memcpy(chan->unsentBuffer, data, static_cast<size_t>(length));
  return Netchan_TransmitNextFragment(chan);
}

bool Netchan_Process(NetChan* chan, NetMsg* msg) {
  MSG_BeginReading(msg);
  uint32_t word = static_cast<uint32_t>(MSG_ReadLong(msg));
  bool fragmented = (word & NETCHAN_FRAGMENT_BIT) != 0;
  // With the top bit masked off the value cannot be negative, so the signed comparison below
  // holds.
  int32_t sequence = static_cast<int32_t>(word & ~NETCHAN_FRAGMENT_BIT);
  if (chan->source == NETSRC_SERVER) MSG_ReadShort(msg);
  int32_t fragmentStart = 0;
  int fragmentLength = 0;
  if (fragmented) {
    fragmentStart = MSG_ReadLong(msg);
    fragmentLength = MSG_ReadShort(msg);
  }
  // A header cut short is dropped before any of it is believed.
  if (msg->overflowed) return false;

  if (sequence <= static_cast<int32_t>(chan->incomingSequence)) return false;
  // After sequence 5, a packet numbered 8 gives 2 dropped.
  chan->dropped = sequence - static_cast<int32_t>(chan->incomingSequence) - 1;

  if (fragmented) {
    if (sequence != chan->fragmentSequence) {
      chan->fragmentSequence = sequence;
      chan->fragmentLength = 0;
    }
    // Fragments are taken only in order. A repeated one, or one after a gap, does not start where
    // the gathered data ends and is ignored; a new sequence discards the unfinished message.
    if (fragmentStart != chan->fragmentLength || fragmentLength < 0) return false;
    if (fragmentLength > msg->cursize - msg->readcount) return false;
    if (!chan->fragmentBuffer || fragmentLength > chan->fragmentBufferSize - chan->fragmentLength) return false;
    MSG_ReadData(msg, chan->fragmentBuffer + chan->fragmentLength, fragmentLength);
    chan->fragmentLength += fragmentLength;
    // A full-size fragment means more to come, so the sequence is not yet accepted and the next
    // fragment can still pass the check above.
    if (fragmentLength == NET_GetChannelFragmentSize(chan)) return false;
    // The rebuilt message holds the sequence word as well.
    if (chan->fragmentLength > msg->maxsize - 4) return false;

    // The payload is already in the fragment buffer, so msg can be overwritten. Reading the
    // sequence back leaves the cursor at the payload, just as for an unfragmented packet.
    msg->cursize = 0;
    msg->overflowed = 0;
    MSG_WriteLong(msg, sequence);
    MSG_WriteData(msg, chan->fragmentBuffer, chan->fragmentLength);
    chan->fragmentLength = 0;
    MSG_BeginReading(msg);
    MSG_ReadLong(msg);
  }

  chan->incomingSequence = static_cast<uint32_t>(sequence);
  return true;
}
