/*
 * Plays the receiving half of a connection so that tests can check what the server wrote: packets
 * pass through a client-side channel, are expanded, and are parsed operation by operation into
 * game states, reliable commands and snapshots. Loopback packets and datagrams both end in
 * ReadSequenced, which hands whole messages to ReadMessage and on to Parse. Decoded snapshots stay
 * in a ring keyed by message number and serve as bases for later ones, so messages have to be read
 * in the order they were sent. A game state resets the kept frames and the command sequence. A
 * parse error adds a test failure and is counted in errors.
 */
#pragma once
// The client's side of server messages, built on the message readers: the channel with its
// fragments, the decompression of everything after the first word, the reliable commands, the
// game state and the snapshots delta-decoded against the frames this client kept.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bgame/bg_entity_types.h"
#include "cgame/glass/cg_glass_states.h"
#include "core/memory/mem_file.h"
#include "game/g_snapshot_parts.h"
#include "net/huffman.h"
#include "net/msg.h"
#include "net/msg_delta.h"
#include "net/net_chan.h"
#include "net/net_loopback.h"
#include "net/omnvar.h"
#include "server/server.h"
#include "server/sv_snapshot.h"

namespace svtest {

// One snapshot in full, not as a delta: the maps hold what was carried over unchanged as well as
// what changed, so the frame can serve as a base on its own.
struct ClientFrame {
  bool valid = false;
  int32_t messageNum = 0;
  int32_t serverTime = 0;
  // Messages back to the base frame, 0 for none: message 40 with 3 here was coded against message
  // 37.
  int deltaNum = 0;
  uint32_t snapFlags = 0;
  PlayerState ps{};
  ClientScoreBlock match{};
  std::vector<OmnvarSlot> omnvars;
  std::map<int, EntityState> entities;
  std::map<int, ClientState> clients;
  std::map<int, AgentState> agents;
  std::vector<uint8_t> scriptable = std::vector<uint8_t>(G_SCRIPTABLE_STATE_SIZE);
};

// The fields are filled while reading, but received and count change only after the end mark was
// read correctly.
struct GameStateInfo {
  bool received = false;
  int count = 0;  // game states read: a map start or a restart sends a new one
  std::string mapName;
  std::string gameType;
  std::map<int, std::string> configstrings;
  int32_t clientNum = -1;
  int32_t checksumFeed = 0;
  int spawnToggle = -1;
};

class SnapshotReader {
 public:
  // A power of two, because the slot is messageNum & (kBackup - 1): messages 5 and 37 share slot
  // 5.
  static constexpr int kBackup = 32;

  explicit SnapshotReader(const NetAdr& server, int qport) {
    // Both buffers get their final size before the channel is given their addresses; a later
    // resize could move the storage.
    fragments_.resize(NETCHAN_MAX_MESSAGE);
    outgoing_.resize(NETCHAN_MAX_MESSAGE);
    Netchan_Setup(NETSRC_CLIENT, &chan_, server, qport, outgoing_.data(), static_cast<int>(outgoing_.size()),
                  fragments_.data(), static_cast<int>(fragments_.size()));
  }

  // Every sequenced packet in the client's loopback ring; connectionless ones are kept apart.
  int ReadLoopback() {
    int messages = 0;
    std::vector<uint8_t> buffer(NETCHAN_MAX_MESSAGE + 16);
    for (;;) {
      NetMsg msg;
      NetAdr from;
      // Every pass reuses the same buffer, which is why connectionless packets are copied out into
      // oob.
      MSG_Init(&msg, buffer.data(), static_cast<int>(buffer.size()));
      if (!NET_GetLoopPacket(NETSRC_CLIENT, &from, &msg)) break;
      if (NET_IsConnectionlessPacket(msg.data, msg.cursize)) {
        oob.emplace_back(msg.data + 4, msg.data + msg.cursize);
        continue;
      }
      if (ReadSequenced(&msg)) messages++;
    }
    return messages;
  }

  // One datagram as a remote client's socket receives it: its length word and its checksum
  // around the packet.
  bool ReadDatagram(const std::vector<uint8_t>& datagram) {
    // Two bytes in front and two behind wrap the packet, so 8 bytes leave the 4 that the
    // connectionless marker needs.
    if (datagram.size() < 8) return false;
    std::vector<uint8_t> buffer(NETCHAN_MAX_MESSAGE + 16);
    std::memcpy(buffer.data(), datagram.data() + 2, datagram.size() - 4);
    NetMsg msg;
    MSG_Init(&msg, buffer.data(), static_cast<int>(buffer.size()));
    // The bytes were copied in directly instead of being written through the message, so its size
    // is set by hand.
    msg.cursize = static_cast<int>(datagram.size() - 4);
    if (NET_IsConnectionlessPacket(msg.data, msg.cursize)) {
      oob.emplace_back(msg.data + 4, msg.data + msg.cursize);
      return false;
    }
    return ReadSequenced(&msg);
  }

  // False means either that the channel completed no message or that reading it failed; rawSizes
  // grows only in the second case and on success, and holds the size before expansion.
  bool ReadSequenced(NetMsg* msg) {
    if (!Netchan_Process(&chan_, msg)) return false;
    rawSizes.push_back(msg->cursize);
    return ReadMessage(msg);
  }

  // One whole message after the channel header.
  bool ReadMessage(NetMsg* packet) {
    // The first 4 bytes travel as they are and only the rest is compressed, so the word can be
    // read before a decoder is chosen. A message of just those 4 bytes is valid.
    const int start = packet->readcount;
    const int length = packet->cursize - start;
    if (length < 4) return false;
    std::vector<uint8_t> plain(SV_MESSAGE_BUFFER_SIZE + 8);
    std::memcpy(plain.data(), packet->data + start, 4);
    uint32_t word;
    std::memcpy(&word, plain.data(), 4);
    int size = 0;
    if (length > 4) {
      // The top bit selects the decoder: a word of 0x80000005 sends the rest to the inflater, a
      // word of 5 to the Huffman decoder.
      if (word & 0x80000000u) {
        size = static_cast<int>(Com_InflateBuffer(packet->data + start + 4, static_cast<uint32_t>(length - 4),
                                                  plain.data() + 4, SV_MESSAGE_BUFFER_SIZE));
        deflated++;
      } else {
        size = Huff_Decompress(packet->data + start + 4, length - 4, plain.data() + 4, SV_MESSAGE_BUFFER_SIZE);
      }
      if (size < 0) return false;
    }
    sizes.push_back({size + 4, (word & 0x80000000u) != 0});
    NetMsg msg;
    // The word stays in front of the expanded bytes, so 300 expanded bytes are parsed as a message
    // of 304.
    MSG_InitReadOnly(&msg, plain.data(), size + 4);
    MSG_BeginReading(&msg);
    lastCommandWord = static_cast<uint32_t>(MSG_ReadLong(&msg));
    return Parse(&msg, static_cast<int32_t>(chan_.incomingSequence));
  }

  // The acknowledgement this client sends: its newest message.
  int32_t MessageAck() const { return static_cast<int32_t>(chan_.incomingSequence); }

  // Slots are shared by numbers 32 apart, so the stored number is compared too: once message 37 is
  // in, asking for message 5 gives null.
  const ClientFrame* Frame(int32_t messageNum) const {
    const ClientFrame& f = frames_[messageNum & (kBackup - 1)];
    return f.valid && f.messageNum == messageNum ? &f : nullptr;
  }
  // Null before the first snapshot, and again from a game state until the next snapshot, because
  // the game state invalidates the frames.
  const ClientFrame* Latest() const { return latest_ >= 0 ? Frame(latest_) : nullptr; }

  std::vector<std::vector<uint8_t>> oob;
  std::vector<std::string> commands;  // reliable text commands in order, each once
  std::vector<std::vector<uint8_t>> binaryCommands;
  std::vector<int32_t> snapshotMessages;
  std::vector<uint32_t> snapshotFlags;  // of each snapshot read, in the same order
  std::vector<int> rawSizes;
  struct MessageSize {
    int plain;  // the message before compression
    bool deflated;
  };
  std::vector<MessageSize> sizes;
  GameStateInfo gameState;
  std::map<int, std::string> configstrings;  // the game state's, then as changed by 'd' commands
  int32_t reliableSequence = 0;  // the newest reliable command seen
  int commandSpawnToggle = -1;  // the spawn toggle of the last commands read
  uint32_t lastCommandWord = 0;
  int deflated = 0;
  int errors = 0;

 private:
  bool Parse(NetMsg* msg, int32_t messageNum) {
    for (;;) {
      // The overflow test comes before the switch, since bits read past the end could pass for a
      // real operation.
      const uint32_t op = MSG_ReadBits(msg, 3);
      if (msg->overflowed) return Fail("message cut short");
      switch (op) {
        case SVC_SERVER_COMMAND:
        case SVC_SERVER_COMMANDS:
          if (!ReadCommands(msg, op == SVC_SERVER_COMMANDS)) return false;
          break;
        case SVC_GAMESTATE:
          if (!ReadGameState(msg)) return false;
          // ReadGameState has already consumed the end mark, so there is no further operation to
          // look for.
          return true;
        case SVC_SNAPSHOT:
          if (!ReadSnapshot(msg, messageNum)) return false;
          break;
        case SVC_MATCH_DATA: {
          // Read only to move the position on; the next operation starts right behind these bytes.
          char name[256];
          MSG_ReadStringToBuffer(msg, name, sizeof(name));
          std::vector<uint8_t> data(1744);
          MSG_ReadData(msg, data.data(), 1744);
          break;
        }
        case SVC_PLAYER_VALUES: {
          const int count = MSG_ReadByte(msg);
          for (int i = 0; i < count; i++) {
            MSG_ReadInt64(msg);
            MSG_ReadShort(msg);
          }
          break;
        }
        case SVC_EOF:
          return true;
        default:
          return Fail("unknown operation");
      }
    }
  }

  bool Fail(const char* what) {
    ADD_FAILURE() << what;
    errors++;
    return false;
  }

  bool ReadCommands(NetMsg* msg, bool several) {
    // The count is stored less one, so 7 bits cover 1 to 128 commands. Only the first sequence is
    // sent: three commands from 12 are 12, 13 and 14.
    const int count = several ? static_cast<int>(MSG_ReadBits(msg, 7)) + 1 : 1;
    const int32_t first = MSG_ReadLong(msg);
    commandSpawnToggle = static_cast<int>(MSG_ReadBit(msg));
    for (int i = 0; i < count; i++) {
      const int32_t sequence = first + i;
      const bool binary = MSG_ReadBit(msg) == 1;
      std::string text;
      std::vector<uint8_t> bytes;
      if (binary) {
        const int length = MSG_ReadShort(msg);
        // Checked before the resize, where a negative length would turn into a huge size.
        if (length < 0 || length > SV_RELIABLE_COMMAND_SIZE) return Fail("binary command length");
        bytes.resize(static_cast<size_t>(length));
        MSG_ReadData(msg, bytes.data(), length);
      } else {
        char buffer[SV_RELIABLE_COMMAND_SIZE + 1];
        MSG_ReadStringToBuffer(msg, buffer, sizeof(buffer));
        text = buffer;
      }
      if (msg->overflowed) return Fail("command cut short");
      // A command can arrive again in a later message. It must still be read in full to keep the
      // bit position, and is skipped only here: with 7 seen, a batch of 6, 7 and 8 adds just 8.
      if (sequence <= reliableSequence) continue;
      reliableSequence = sequence;
      if (binary) {
        binaryCommands.push_back(bytes);
      } else {
        commands.push_back(text);
        // 'd', the index, the text: a configstring changed.
        if (text.size() > 2 && text[0] == 'd' && text[1] == ' ') {
          // The search starts behind the index's first character, so "d 500 two" stores "two"
          // under 500; atoi stops at the space by itself.
          const size_t space = text.find(' ', 2);
          if (space != std::string::npos) configstrings[std::atoi(text.c_str() + 2)] = text.substr(space + 1);
        }
      }
    }
    return true;
  }

  bool ReadGameState(NetMsg* msg) {
    // Taken over as it is, even when lower than the old value, so that commands after the game
    // state count as new.
    reliableSequence = MSG_ReadLong(msg);
    char text[0x4000];
    gameState.mapName = MSG_ReadStringToBuffer(msg, text, sizeof(text));
    MSG_ReadLong(msg);
    gameState.gameType = MSG_ReadStringToBuffer(msg, text, sizeof(text));
    MSG_ReadLong(msg);
    if (MSG_ReadBits(msg, 3) != SVC_CONFIGSTRINGS) return Fail("no configstrings");
    const int count = MSG_ReadShort(msg);
    gameState.configstrings.clear();
    // A set bit means one past the previous index, a clear bit is followed by a full 13-bit index.
    // Starting at -1 lets a first set bit mean index 0.
    int index = -1;
    for (int i = 0; i < count && !msg->overflowed; i++) {
      index = MSG_ReadBit(msg) ? index + 1 : static_cast<int>(MSG_ReadBits(msg, 13));
      gameState.configstrings[index] = MSG_ReadStringToBuffer(msg, text, sizeof(text));
    }
    configstrings = gameState.configstrings;
    if (MSG_ReadBits(msg, 3) != SVC_EOF) return Fail("no game state trailer");
    gameState.clientNum = MSG_ReadLong(msg);
    gameState.checksumFeed = MSG_ReadLong(msg);
    gameState.spawnToggle = static_cast<int>(MSG_ReadBit(msg));
    if (MSG_ReadBits(msg, 3) != SVC_EOF || msg->overflowed) return Fail("game state end");
    gameState.received = true;
    gameState.count++;
    // Every frame kept is of the old map now.
    for (ClientFrame& f : frames_) f.valid = false;
    // Otherwise the next snapshot without a delta frame would start from the old map's entities.
    initialEntities_.clear();
    return true;
  }

  static std::vector<OmnvarSlot> OmnvarDefaults() {
    std::vector<OmnvarSlot> slots(OMNVAR_MAX_COUNT);
    Omnvar_CopyGlobalDefaults(slots.data());
    Omnvar_CopyClientDefaults(slots.data() + Omnvar_GetGlobalCount());
    return slots;
  }

  // The parts follow each other without lengths, so they must be read in exactly this order. The
  // frame is built locally and stored at the end, so a failed snapshot never becomes a base.
  bool ReadSnapshot(NetMsg* msg, int32_t messageNum) {
    ClientFrame f;
    f.messageNum = messageNum;
    f.serverTime = MSG_ReadLong(msg);
    f.deltaNum = MSG_ReadByte(msg);
    f.snapFlags = static_cast<uint32_t>(MSG_ReadByte(msg));
    const bool psBase = MSG_ReadBit(msg) == 1;
    const ClientFrame* base = nullptr;
    if (f.deltaNum) {
      base = Frame(messageNum - f.deltaNum);
      if (!base) return Fail("delta from a frame the client does not have");
    }
    // The player state has a flag of its own: a delta snapshot may carry it against nothing, but
    // it cannot have a base when the snapshot has none.
    if (psBase && !base) return Fail("player-state base without a frame");
    const MsgClientContext who = {0, gameState.clientNum};
    MSG_ReadDeltaPlayerstate(&who, msg, f.serverTime, psBase ? &base->ps : nullptr, &f.ps, true);
    static const ClientScoreBlock zero = {};
    MSG_ReadClientScores(msg, base ? &base->match : &zero, &f.match);
    // Values of an initial snapshot are not carried on: a snapshot decoded against one starts from
    // the defaults again.
    f.omnvars = base && !(base->snapFlags & SNAPFLAG_INITIAL) ? base->omnvars : OmnvarDefaults();
    const std::vector<OmnvarSlot> omnFrom = f.omnvars;
    MSG_ReadDeltaClientOmnvars(msg, f.serverTime, omnFrom.data(), f.omnvars.data());
    const bool initial = (f.snapFlags & SNAPFLAG_INITIAL) != 0;
    const std::map<int, EntityState> noEntities;
    // Without a base frame, an initial snapshot starts from nothing and any other from the
    // entities of the last initial one.
    const std::map<int, EntityState>& oldEntities = base ? base->entities : (initial ? noEntities : initialEntities_);
    if (!ReadEntities(msg, f.serverTime, oldEntities, &f.entities)) return false;
    int clientDelta = f.deltaNum;
    // Clients may be coded against a frame even when the rest is not; only then is a distance of
    // their own sent.
    if (f.deltaNum == 0) clientDelta = MSG_ReadByte(msg);
    const ClientFrame* clientBase = base;
    if (!clientBase && clientDelta) clientBase = Frame(messageNum - clientDelta);
    static const std::map<int, ClientState> noClients;
    if (!ReadList<ClientState>(msg, f.serverTime, clientBase ? clientBase->clients : noClients, &f.clients, 5,
                               MSG_ReadDeltaClient)) {
      return false;
    }
    static const std::map<int, AgentState> noAgents;
    if (!ReadList<AgentState>(msg, f.serverTime, base ? base->agents : noAgents, &f.agents, 6, MSG_ReadDeltaAgent)) {
      return false;
    }
    // Nothing of this is kept in the frame, but the parts behind it cannot be reached without
    // reading it.
    CG_ParseGlassStates(0, msg);
    const uint8_t* scriptFrom = base ? base->scriptable.data() : (initial ? nullptr : initialScriptable_.data());
    if (scriptFrom) std::copy(scriptFrom, scriptFrom + G_SCRIPTABLE_STATE_SIZE, f.scriptable.begin());
    if (!MSG_ReadScriptablePartNetState(msg, scriptFrom, f.scriptable.data())) return Fail("scriptables");
    if (msg->overflowed) return Fail("snapshot cut short");
    if (initial) {
      // Kept outside the ring, because snapshots without a delta frame still need them after the
      // slot has been overwritten.
      initialEntities_ = f.entities;
      initialScriptable_ = f.scriptable;
    }
    f.valid = true;
    frames_[messageNum & (kBackup - 1)] = f;
    latest_ = messageNum;
    snapshotMessages.push_back(messageNum);
    snapshotFlags.push_back(f.snapFlags);
    return true;
  }

  // Merges two lists ordered by number. With 3, 7 and 9 in the old one and 7 and 12 in the
  // message, 3 and 9 are copied, 7 is decoded against its old state and 12 against an empty one.
  bool ReadEntities(NetMsg* msg, int time, const std::map<int, EntityState>& old, std::map<int, EntityState>* out) {
    MSG_ClearLastEntityNum(msg);
    auto o = old.begin();
    for (;;) {
      const int number = MSG_ReadEntityIndex(msg, MSG_ENTITY_NUM_BITS);
      if (msg->overflowed) return Fail("entity list cut short");
      msg->lastEntityRef = number;
      for (; o != old.end() && o->first < number; ++o) (*out)[o->first] = o->second;
      if (number == MSG_ENTITY_NONE) break;
      EntityState to{};
      if (o != old.end() && o->first == number) {
        // A nonzero result means the entity is gone; it disappears by not being put into the new
        // list.
        if (!MSG_ReadDeltaEntity(msg, time, &o->second, &to, number, false)) (*out)[number] = to;
        ++o;
      } else {
        EntityState from{};
        // Must equal the base the writer used, since fields that match the base are not sent.
        from.number = static_cast<uint16_t>(number);
        from.otherEntityNum = MSG_ENTITY_NONE;
        if (!MSG_ReadDeltaEntity(msg, time, &from, &to, number, true)) {
          (*out)[number] = to;
          // A new corpse carries one more bit: 1 for the viewer's own body at its feet.
          if (to.eType == ET_CORPSE) MSG_ReadBit(msg);
        }
      }
      if (msg->overflowed) return Fail("entity cut short");
    }
    for (; o != old.end(); ++o) (*out)[o->first] = o->second;
    return true;
  }

  // The same merge as in ReadEntities, but a 1 bit announces each entry and a 0 bit ends the list.
  // An entry without an old state is decoded against null, and width is the bits of a full number:
  // 5 for clients, 6 for agents.
  template <typename T>
  bool ReadList(NetMsg* msg, int time, const std::map<int, T>& old, std::map<int, T>* out, int width,
                int (*read)(NetMsg*, int, const T*, T*, int)) {
    MSG_ClearLastEntityNum(msg);
    auto o = old.begin();
    while (MSG_ReadBit(msg) == 1) {
      const int number = MSG_ReadEntityIndex(msg, width);
      msg->lastEntityRef = number;
      if (msg->overflowed) return Fail("list cut short");
      for (; o != old.end() && o->first < number; ++o) (*out)[o->first] = o->second;
      const T* from = o != old.end() && o->first == number ? &o->second : nullptr;
      T to{};
      if (!read(msg, time, from, &to, number)) (*out)[number] = to;
      if (from) ++o;
    }
    for (; o != old.end(); ++o) (*out)[o->first] = o->second;
    return !msg->overflowed || Fail("list overflow");
  }

  NetChan chan_{};
  std::vector<uint8_t> fragments_;
  std::vector<uint8_t> outgoing_;
  ClientFrame frames_[kBackup];
  int32_t latest_ = -1;
  std::map<int, EntityState> initialEntities_;
  std::vector<uint8_t> initialScriptable_ = std::vector<uint8_t>(G_SCRIPTABLE_STATE_SIZE);
};

}  // namespace svtest
