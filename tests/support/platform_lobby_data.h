#pragma once
// What a member reads from the test platform service's lobbies: their numbering and the texts of
// a lobby_data frame.

#include <cstdint>
#include <string>

namespace q7test {

// The platform service numbers its lobbies from this base: the first a host creates has it.
inline constexpr uint64_t kFirstPlatformLobbyId =
    (uint64_t{1} << 56) | (uint64_t{8} << 52) | (uint64_t{1} << 50) | 1001;

// The text of a key in a lobby_data frame; "" when absent.
inline std::string LobbyValue(const std::string& frame, const std::string& key) {
  const std::string head = "\"" + key + "\": \"";
  const size_t at = frame.find(head);
  if (at == std::string::npos) return "";
  const size_t from = at + head.size();
  const size_t end = frame.find('"', from);
  return end == std::string::npos ? "" : frame.substr(from, end - from);
}

}  // namespace q7test
