#pragma once
// What the network asks of the folders above it, defined where the engine is put together: the
// predicting client's player states, the game's omnvar blocks, which local client a controller
// plays, the online platform's peer stack, what a lost reliable peer costs its party, and
// whether the video may restart.

#include <cstdint>

#include "online/peer/qv_peer_stub.h"

struct NetAdr;
struct OmnvarSlot;
struct PlayerState;

struct NetHooks {
  // The predicted player state of a local client, null without one.
  PlayerState* (*predictedPlayerState)(int localClient);
  // The server time the predicted state's times count from.
  int32_t (*predictedPlayerStateTimeBase)(int localClient);
  // The predicted state at a command time; false when the client kept none for that time.
  bool (*predictedPlayerStateAtTime)(int localClient, int commandTime, PlayerState* out);
  int (*localClientForController)(int controller);
  // The game's global omnvar slots, and a client's (null for a client outside the slots).
  OmnvarSlot* (*globalOmnvars)();
  OmnvarSlot* (*clientOmnvars)(int clientNum);
  // The online platform's peer stack: each null (false) while there is none.
  qvPeerNetwork* (*netStack)();
  bool (*waitForNetStack)(qvPeerAddress* out);
  qvStandInConnectionManager* (*connectionManager)();
  qvAddressMap* (*addressMap)();
  bool (*localPeerAddress)(qvPeerAddress* out);
  qvKeyStore* (*keyStore)();
  qvQoSProber* (*qosProber)();
  bool (*isSystemLink)();
  // A reliable peer's messages overflowed: a hosted lobby's member at that address is kicked
  // from the local server, or leaves the party.
  void (*reliablePeerLost)(const NetAdr& address);
  // No lobby is active, and the local client is disconnected or the server only a lobby.
  bool (*videoRestartAllowed)();
};

// Defined by the engine.
extern const NetHooks g_netHooks;
