// The platform service's frames and the messages in them, with the peer packets they queue and
// the peer authentication's messages and verdicts among them, and the lobby answers (a join
// armed as call 1 for each input) and the game server's callbacks.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "online/platform/p2p_auth.h"
#include "online/platform/qz_steam.h"
#include "online/platform/qz_steam_lobby.h"
#include "online/platform/qz_steam_server.h"
#include "online/platform/steam_matchmaking.h"
#include "platform/platform_client.h"

namespace {
// Each frame to the platform client and, as another copy, to the game server.
void OnFrame(char* text, uint32_t length, void*) {
  static char copy[PLATFORM_FRAME_MAX + 1];
  memcpy(copy, text, length + 1);
  QZSteam_HandleMessage(text, length);
  QZSteamServer_HandleMessage(copy, length);
}
void OnPacket(uint64_t sender, int kind, const uint8_t* payload, uint32_t size) {
  if (kind == 1) P2PAuth_ReceivePacket(sender, payload, size);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static PlatformFrameReader reader;
  QZSteam_SetP2PHandler(OnPacket);
  PlatformFrame_Reset(&reader);
  QZSteam_ResetLobby();
  SteamMatchmaking_SetCallsForTest(true);
  QZSteam_SetLoggedOnForTest(true);
  QZSteam_JoinLobby((1ull << 56) | (8ull << 52) | (1ull << 50) | 77, false);
  QZSteamServer_Start();
  // Half the input as it comes, the rest a byte at a time: the reader keeps its place between.
  const size_t half = size / 2;
  PlatformFrame_Feed(&reader, data, static_cast<uint32_t>(half), OnFrame, nullptr);
  for (size_t i = half; i < size; i++) PlatformFrame_Feed(&reader, data + i, 1, OnFrame, nullptr);
  QZSteam_ReadP2PPackets();
  return 0;
}
