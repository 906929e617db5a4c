#pragma once
// A test's platform user in a lobby, as the platform service would report it: with the lobby
// calls taken (steam_matchmaking.h) and the user logged on, the lobby is entered and its state
// arrives, so that the lobby can send invitations.

#include <cstdint>
#include <string>

#include "online/platform/qz_steam.h"
#include "online/platform/qz_steam_lobby.h"

namespace q7test {

inline constexpr uint64_t kTestLobbyId = (uint64_t{1} << 56) | (uint64_t{8} << 52) | (uint64_t{1} << 50) | 4242;
inline constexpr uint64_t kTestLobbyOwner = 0x0110000100004242ull;

inline bool EnterTestLobby() {
  if (!QZSteam_JoinLobby(kTestLobbyId, true)) return false;
  std::string state = "{\"type\":\"lobby_state\",\"lobbyId\":\"" + std::to_string(kTestLobbyId) + "\",\"owner\":\"" +
                      std::to_string(kTestLobbyOwner) + "\",\"members\":\"" + std::to_string(kTestLobbyOwner) + "\"}";
  QZSteam_HandleMessage(state.data(), static_cast<uint32_t>(state.size()));
  return QZSteam_CanInviteToLobby();
}

}  // namespace q7test
