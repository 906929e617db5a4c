#pragma once
// Out-of-band packets (four 0xFF bytes, then a text command or a binary block) and the
// sequenced channel between a client and the server, which fragments long messages and
// reassembles them on the other side.

#include <cstdint>

#include "net/net_adr.h"

struct NetMsg;

constexpr int NET_OOB_BUFFER_SIZE = 2048;
constexpr int NET_OOB_LARGE_BUFFER_SIZE = 0x20000;
constexpr int NET_OOB_HEADER_SIZE = 4;
constexpr int NETCHAN_MAX_MESSAGE = 0x20000;
constexpr int NETCHAN_FRAGMENT_SIZE = 1246;
constexpr int NETCHAN_LOOPBACK_FRAGMENT_SIZE = 1248;
constexpr int NETCHAN_PACKET_BUFFER_SIZE = 1262;
constexpr uint32_t NETCHAN_FRAGMENT_BIT = 0x80000000u;

struct NetChan {
  uint32_t outgoingSequence;
  int32_t source;   // network source of this side
  int32_t dropped;  // sequences skipped before the last accepted packet
  uint32_t incomingSequence;
  NetAdr remoteAddress;
  int32_t qport;    // written by clients only
  int32_t fragmentSequence;
  int32_t fragmentLength;
  uint8_t* fragmentBuffer;  // owned by the caller
  int32_t fragmentBufferSize;
  int32_t unsentFragments;
  int32_t unsentFragmentStart;
  int32_t unsentLength;
  uint8_t* unsentBuffer;  // owned by the caller
  int32_t unsentBufferSize;
};

bool NET_OutOfBandData(int source, const NetAdr& to, const void* data, int length);
bool NET_OutOfBandPrint(int source, const NetAdr& to, const char* text);
bool NET_OutOfBandDataLarge(int source, const NetAdr& to, const void* data, int length);
bool NET_IsConnectionlessPacket(const uint8_t* data, int length);

void Netchan_Init(int qport);
int Netchan_GetQport();
void Netchan_Setup(int source, NetChan* chan, const NetAdr& address, int qport, uint8_t* unsentBuffer,
                   int unsentBufferSize, uint8_t* fragmentBuffer, int fragmentBufferSize);
void Netchan_SetBuffers(NetChan* chan, uint8_t* unsentBuffer, int unsentBufferSize, uint8_t* fragmentBuffer,
                        int fragmentBufferSize);
int NET_GetChannelFragmentSize(const NetChan* chan);
bool Netchan_Transmit(NetChan* chan, int length, const uint8_t* data);
bool Netchan_TransmitNextFragment(NetChan* chan);
bool Netchan_Process(NetChan* chan, NetMsg* msg);
