#pragma once
// A client of the listen server built on the message readers and writers: connectionless
// requests, sequenced packets with their acknowledgements, reliable client commands and
// moves. The loopback client goes through the local rings and the server's packet pass; any
// other address is handed to the server's packet entry directly, and its replies come back
// through the loopback ring only when it is local.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "bgame/bg_pmove.h"
#include "core/text/q_string.h"
#include "net/huffman.h"
#include "net/msg.h"
#include "net/msg_delta.h"
#include "net/net_adr.h"
#include "net/net_loopback.h"
#include "server/server.h"
#include "server/sv_client.h"
#include "server/sv_main.h"
#include "server/sv_packet.h"

namespace svtest {

constexpr const char* kPlayerId = "0110000100000001";

inline NetAdr LoopbackAdr() {
  NetAdr a{};
  NET_SetAddressType(&a, NA_LOOPBACK);
  return a;
}

inline NetAdr RemoteAdr(uint16_t registryIndex, uint16_t port) {
  NetAdr a{};
  NET_SetAddressType(&a, NA_IP);
  a.registryIndex = registryIndex;
  a.port = port;
  a.ip[0] = 10;
  a.ip[3] = static_cast<uint8_t>(registryIndex);
  return a;
}

// One operation of a client message, in the order the client writes them.
struct ClientOp {
  enum Kind { TEXT, BINARY, MOVE, MOVE_NO_DELTA };
  explicit ClientOp(Kind k) : kind(k) {}
  Kind kind;
  int32_t sequence = 0;
  std::string text;                // TEXT
  std::vector<uint8_t> bytes;      // BINARY
  int binaryLength = -1;           // BINARY: the length word, -1 for the real one
  std::vector<UserCmd> cmds;       // MOVE
  int count = -1;                  // MOVE: the count byte, -1 for the real one
};

class TestClient {
 public:
  TestClient(const NetAdr& adr, int qport) : adr_(adr), qport_(qport) {}

  const NetAdr& adr() const { return adr_; }
  int qport() const { return qport_; }
  bool Local() const { return adr_.type == NA_LOOPBACK; }

  // Delivers one packet to the server: through the loopback ring and a packet pass for the
  // local client, straight to the packet entry otherwise.
  void Deliver(const std::vector<uint8_t>& packet) {
    if (Local()) {
      NET_SendLoopPacket(NETSRC_CLIENT, static_cast<int>(packet.size()), packet.data(), adr_);
      SV_WaitAndReadPackets();
      return;
    }
    DeliverDirect(packet);
  }

  // Straight to the packet entry, whatever the address (and however long the packet).
  void DeliverDirect(const std::vector<uint8_t>& packet) {
    std::vector<uint8_t> copy(packet);
    copy.resize(packet.size() + 16);
    NetMsg msg;
    MSG_Init(&msg, copy.data(), static_cast<int>(copy.size()));
    msg.cursize = static_cast<int>(packet.size());
    SV_PacketEvent(adr_, &msg);
  }

  // A connectionless request: the header, the command line, then binary fields.
  void Request(const std::string& line, const std::vector<uint8_t>& fields = {}) {
    std::vector<uint8_t> packet = {0xFF, 0xFF, 0xFF, 0xFF};
    packet.insert(packet.end(), line.begin(), line.end());
    packet.push_back(0);
    packet.insert(packet.end(), fields.begin(), fields.end());
    Deliver(packet);
  }

  // Every reply the server sent the local client since the last call.
  static std::vector<std::vector<uint8_t>> Replies() {
    std::vector<std::vector<uint8_t>> replies;
    uint8_t buffer[NET_LOOPBACK_PACKET_SIZE];
    for (int i = 0; i < NET_CLIENT_LOOPBACK_SLOTS; i++) {
      NetMsg msg;
      NetAdr from;
      MSG_Init(&msg, buffer, sizeof(buffer));
      if (!NET_GetLoopPacket(NETSRC_CLIENT, &from, &msg)) break;
      replies.emplace_back(buffer, buffer + msg.cursize);
    }
    return replies;
  }

  // The text of a connectionless reply (after the header, up to its zero byte).
  static std::string ReplyText(const std::vector<uint8_t>& reply) {
    if (reply.size() < 4) return "";
    std::string text;
    for (size_t i = 4; i < reply.size() && reply[i]; i++) text.push_back(static_cast<char>(reply[i]));
    return text;
  }

  // The last reply's text, "" when none came.
  static std::string LastReplyText() {
    std::vector<std::vector<uint8_t>> replies = Replies();
    return replies.empty() ? "" : ReplyText(replies.back());
  }

  // A reader over the binary fields of a reply, after its text.
  static NetMsg ReplyFields(const std::vector<uint8_t>& reply) {
    NetMsg msg;
    MSG_InitReadOnly(&msg, reply.data(), static_cast<int>(reply.size()));
    MSG_BeginReading(&msg);
    MSG_ReadLong(&msg);
    MSG_ReadString(&msg);
    return msg;
  }

  // The key of the user commands, computed as the client does: the acknowledged message, the
  // map's feed and the text of the reliable command it acknowledged last.
  uint32_t Key(const char* ackedCommandText) const {
    return static_cast<uint32_t>(messageAck) ^ static_cast<uint32_t>(g_sv.checksumFeed) ^
           static_cast<uint32_t>(Com_HashStringWeighted(ackedCommandText, 32));
  }

  // A sequenced packet: the channel header, server id, acknowledgements, then the Huffman
  // coded operations. from is the command the first move is coded against.
  std::vector<uint8_t> Packet(const std::vector<ClientOp>& ops, const UserCmd& from, const char* ackedText = "",
                              bool endOp = true) {
    uint8_t bits[SV_CLIENT_MESSAGE_SIZE * 2];
    NetMsg body;
    MSG_Init(&body, bits, sizeof(bits));
    for (const ClientOp& op : ops) {
      if (op.kind == ClientOp::TEXT || op.kind == ClientOp::BINARY) {
        MSG_WriteBits(&body, CLC_CLIENT_COMMAND, 2);
        MSG_WriteLong(&body, op.sequence);
        if (op.kind == ClientOp::TEXT) {
          MSG_WriteString(&body, op.text.c_str());
        } else {
          MSG_WriteByte(&body, CLC_BINARY_MARKER);
          MSG_WriteShort(&body, op.binaryLength >= 0 ? op.binaryLength : static_cast<int>(op.bytes.size()));
          MSG_WriteData(&body, op.bytes.data(), static_cast<int>(op.bytes.size()));
        }
        continue;
      }
      MSG_WriteBits(&body, op.kind == ClientOp::MOVE ? CLC_MOVE : CLC_MOVE_NO_DELTA, 2);
      MSG_WriteByte(&body, op.count >= 0 ? op.count : static_cast<int>(op.cmds.size()));
      const uint32_t key = Key(ackedText);
      const UserCmd* previous = &from;
      for (const UserCmd& cmd : op.cmds) {
        MSG_WriteDeltaUsercmdKey(&body, key, previous, &cmd);
        previous = &cmd;
      }
      for (int i = 0; i < 4; i++) MSG_WriteLong(&body, 0x3F800000 + i);
      endOp = false;  // reading stops at the move
    }
    if (endOp) MSG_WriteBits(&body, CLC_END, 2);
    std::vector<uint8_t> packet(8 + 1 + 4 + 4 + sizeof(bits));
    NetMsg head;
    MSG_Init(&head, packet.data(), static_cast<int>(packet.size()));
    MSG_WriteLong(&head, static_cast<int32_t>(++sequence_));
    MSG_WriteShort(&head, qport_);
    MSG_WriteByte(&head, serverId);
    MSG_WriteLong(&head, messageAck);
    MSG_WriteLong(&head, reliableAck);
    const int packed = Huff_Compress(body.data, body.cursize, packet.data() + head.cursize,
                                     static_cast<int>(packet.size()) - head.cursize);
    EXPECT_GE(packed, 0);
    packet.resize(static_cast<size_t>(head.cursize + packed));
    return packet;
  }

  void Send(const std::vector<ClientOp>& ops, const UserCmd& from = UserCmd{}, const char* ackedText = "") {
    Deliver(Packet(ops, from, ackedText));
  }

  int serverId = 0;
  int32_t messageAck = 0;
  int32_t reliableAck = 0;

 private:
  NetAdr adr_;
  int qport_;
  uint32_t sequence_ = 0;
};

inline ClientOp Text(int32_t sequence, const std::string& text) {
  ClientOp op{ClientOp::TEXT};
  op.sequence = sequence;
  op.text = text;
  return op;
}

inline ClientOp Move(std::vector<UserCmd> cmds, int count = -1) {
  ClientOp op{ClientOp::MOVE};
  op.cmds = std::move(cmds);
  op.count = count;
  return op;
}

inline UserCmd Cmd(int32_t serverTime) {
  UserCmd cmd{};
  cmd.serverTime = serverTime;
  return cmd;
}

// A little-endian field list for connectionless requests.
struct Fields {
  std::vector<uint8_t> bytes;
  Fields& Byte(int v) {
    bytes.push_back(static_cast<uint8_t>(v));
    return *this;
  }
  Fields& Short(int v) { return Byte(v & 0xFF).Byte((v >> 8) & 0xFF); }
  Fields& Long(int64_t v) { return Short(static_cast<int>(v & 0xFFFF)).Short(static_cast<int>((v >> 16) & 0xFFFF)); }
  Fields& Int64(int64_t v) { return Long(v & 0xFFFFFFFF).Long((v >> 32) & 0xFFFFFFFF); }
  Fields& Data(const std::vector<uint8_t>& d) {
    bytes.insert(bytes.end(), d.begin(), d.end());
    return *this;
  }
};

}  // namespace svtest
