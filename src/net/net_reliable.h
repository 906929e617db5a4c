#pragma once
// Reliable out-of-band messages: per remote peer a queue of connectionless messages, all of
// them resent together in one "RM" packet every 300 ms until the peer answers "RA" with the
// last sequence it took. Delivery is at least once and in order; the receiver keeps no state.

#include <cstdint>

#include "net/msg.h"
#include "net/net_adr.h"

constexpr int NET_RELIABLE_PEER_COUNT = 36;
constexpr int NET_RELIABLE_DATA_SIZE = 8192;
constexpr int NET_RELIABLE_SLOT_COUNT = 32;
constexpr int NET_RELIABLE_STATUS_COUNT = 50;
constexpr int NET_RELIABLE_PACKET_SIZE = 1246;
constexpr int NET_RELIABLE_MAX_RECEIVED = 1247;   // a received length this long or longer ends the packet
constexpr int NET_RELIABLE_RECEIVE_BUFFER = 1248;
constexpr int NET_RELIABLE_COMMAND_LINE = 1024;
constexpr uint32_t NET_RELIABLE_RESEND_MS = 300;
constexpr uint32_t NET_RELIABLE_TIMEOUT_MS = 30000;

// Status handle states.
constexpr uint32_t NET_RELIABLE_FREE = 0;
constexpr uint32_t NET_RELIABLE_PENDING = 1;
constexpr uint32_t NET_RELIABLE_DELIVERED = 2;
constexpr uint32_t NET_RELIABLE_FAILED = 3;

struct ReliableMsgSlot {
  uint8_t inUse;
  uint32_t sequence;
  NetMsg msg;  // over the message's bytes in the peer's data area
  uint32_t handle;
};

struct ReliableMsgPeer {
  NetAdr address;
  uint32_t lastSendTime;   // 0 after a queue, so that the next pump sends at once
  uint32_t lastQueueTime;
  uint32_t nextSequence;   // 0..255
  uint32_t firstUnacked;   // 0..255
  int32_t dataUsed;        // 0: idle, may be taken over
  int32_t dataConsumed;    // acknowledged bytes at the front
  uint8_t data[NET_RELIABLE_DATA_SIZE];
  ReliableMsgSlot slots[NET_RELIABLE_SLOT_COUNT];
};

// The caller's connectionless dispatcher.
using NetReliableHandler = bool (*)(int source, const NetAdr& from, const char* commandLine, NetMsg* msg,
                                    uint32_t time);

void NET_ReliableInit();
int NET_ReliableSendMsg(const NetAdr& to, const NetMsg* msg, int source);
int NET_ReliableSendString(const NetAdr& to, const char* text, int source);
int NET_ReliableSendMsgWithHandle(const NetAdr& to, const NetMsg* msg, uint32_t* outHandle, int source);
uint32_t NET_ReliableGetHandleState(uint32_t handle);
void NET_ReliableFreeHandle(uint32_t* inOutHandle);
void NET_ReliableCancelHandle(uint32_t handle);
void NET_ReliableDropPeer(const NetAdr& address);
void NET_ReliableAck(const NetAdr& from, uint32_t sequence);
bool NET_ReliableHandleAck(const NetAdr& from, const char* command, NetMsg* msg);
bool NET_ReliableHandleMessages(int source, const char* command, const NetAdr& from, NetMsg* msg, uint32_t time,
                                NetReliableHandler handler, bool* outHandled);
void NET_ReliableFrame();

// The peer record of an address, null when it has none (for inspection).
const ReliableMsgPeer* NET_ReliableFindPeer(const NetAdr& address);
