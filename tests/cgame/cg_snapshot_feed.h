#pragma once
// The client's side of a connection written by hand for the client game: snapshots in the
// client's ring (entities and clients in its parse rings) and reliable server commands in its
// command ring, as the client's parser leaves them.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "cgame/cg_globals.h"
#include "cgame/cg_servercmds.h"
#include "client/cl_local.h"
#include "core/config/cmd_tokenizer.h"
#include "core/text/q_string.h"

namespace q7test {

class ClientFeed {
 public:
  // A new connection: the client's snapshot and command records empty, the client game's too,
  // and no command's arguments held, as the recovery from an earlier test's error leaves them.
  ClientFeed() {
    Cmd_ResetTokenizer();
    memset(&g_clSnap[0], 0, sizeof(g_clSnap[0]));
    memset(g_clConn[0].serverCommands, 0, sizeof(g_clConn[0].serverCommands));
    memset(g_clConn[0].serverCommandFlags, 0, sizeof(g_clConn[0].serverCommandFlags));
    g_clConn[0].gameStateBit = 0;
    g_clConn[0].serverCommandSequence = 0;
    memset(&cgameGlob[0], 0, sizeof(cgameGlob[0]));
    memset(g_cgEntities[0], 0, sizeof(g_cgEntities[0]));
  }

  // Starts the next snapshot; it reaches the client with Publish.
  ClientSnapshot& Begin(int32_t serverTime, uint32_t flags = 0) {
    ClientSnapshotState* st = &g_clSnap[0];
    snap_ = {};
    snap_.valid = 1;
    snap_.messageNum = ++messageNum_;
    snap_.serverTime = serverTime;
    snap_.snapFlags = static_cast<int32_t>(flags);
    snap_.firstEntity = st->parseEntitiesNum;
    snap_.firstClient = st->parseClientsNum;
    snap_.serverCommandNum = g_clConn[0].serverCommandSequence;
    return snap_;
  }
  EntityState& AddEntity(int number, uint8_t type, int32_t eFlags = 0) {
    ClientSnapshotState* st = &g_clSnap[0];
    EntityState& es = st->parseEntities[st->parseEntitiesNum++ & (CL_MAX_PARSE_ENTITIES - 1)];
    es = {};
    es.number = static_cast<uint16_t>(number);
    es.eType = type;
    es.eFlags = eFlags;
    snap_.numEntities++;
    return es;
  }
  ClientState& AddClient(uint8_t clientNum, const char* name) {
    ClientSnapshotState* st = &g_clSnap[0];
    ClientState& cs = st->parseClients[st->parseClientsNum++ % CL_MAX_PARSE_CLIENTS];
    cs = {};
    cs.clientNum = clientNum;
    char* text = reinterpret_cast<char*>(&cs) + offsetof(ClientState, csMember48);
    strncpy(text, name, CG_NET_NAME_SIZE);
    snap_.numClients++;
    return cs;
  }
  void Publish() {
    ClientSnapshotState* st = &g_clSnap[0];
    st->snapshots[snap_.messageNum & CL_PACKET_MASK] = snap_;
    st->snap = snap_;
  }
  // A snapshot the client lost: its number is taken, its slot never filled.
  void Lose() { ++messageNum_; }

  // A text command received after the others, with the spawn toggle of the game state held
  // unless another is given; the next snapshot begun carries it.
  int Command(const std::string& text) { return Command(text, g_clConn[0].gameStateBit); }
  int Command(const std::string& text, uint8_t spawnToggle) {
    const int n = ++g_clConn[0].serverCommandSequence;
    I_strncpy(g_clConn[0].serverCommands[n & CL_RELIABLE_MASK], text.c_str(), CL_COMMAND_SIZE);
    g_clConn[0].serverCommandFlags[n & CL_RELIABLE_MASK] = spawnToggle;
    return n;
  }
  // A configstring change, run at once as the client game runs its commands.
  void Configstring(int index, const std::string& text) {
    Command("d " + std::to_string(index) + " " + text);
    CG_RunServerCommands(0, g_clConn[0].serverCommandSequence);
  }
  // A binary command: 'Z', 0, the payload's length and the payload, as the client stores it.
  int Binary(const std::string& payload) {
    const int n = ++g_clConn[0].serverCommandSequence;
    char* slot = g_clConn[0].serverCommands[n & CL_RELIABLE_MASK];
    g_clConn[0].serverCommandFlags[n & CL_RELIABLE_MASK] = g_clConn[0].gameStateBit;
    slot[0] = 'Z';
    slot[1] = 0;
    slot[2] = static_cast<char>(payload.size() & 0xFF);
    slot[3] = static_cast<char>(payload.size() >> 8);
    memcpy(slot + 4, payload.data(), payload.size());
    return n;
  }

 private:
  ClientSnapshot snap_{};
  int32_t messageNum_ = 0;
};

}  // namespace q7test
