#pragma once
// What the shared rules ask of the folders above them that both modules share, defined by the
// engine: whether the game is online or a system link, whether the server is only a lobby, the
// content of the day's checksum, and the network constant strings (animation class names).

#include <cstdint>

struct BgEnvironmentHooks {
  bool (*isOnlineGame)();
  bool (*isSystemLink)();
  bool (*virtualLobbyMode)();
  // The checksum of the content of the day's tables, carried on from the seed.
  uint32_t (*contentChecksum)(uint32_t seed);
  // A network constant string's entry of a category; false for none.
  bool (*netConstString)(uint32_t category, uint32_t index, const void** entry);
};

// Defined by the engine.
extern const BgEnvironmentHooks g_bgEnvironment;
