#pragma once
// The game session with its first slots registered to players first + slot, for the length of a
// test; the session is put back as it was afterwards.

#include <cstdint>

#include "online/platform/live_session.h"

namespace q7test {

class GameSessionMembers {
 public:
  GameSessionMembers(int slots, uint64_t firstPlayerId) : session_(Session_GetGameSession()), saved_(*session_) {
    for (int slot = 0; slot < slots && slot < SESSION_MAX_MEMBERS; slot++) {
      session_->members[slot] = SessionMember{};
      session_->members[slot].registered = 1;
      session_->members[slot].playerId = firstPlayerId + static_cast<uint64_t>(slot);
    }
  }
  ~GameSessionMembers() { *session_ = saved_; }
  GameSessionMembers(const GameSessionMembers&) = delete;
  GameSessionMembers& operator=(const GameSessionMembers&) = delete;
  SessionData* operator->() const { return session_; }

 private:
  SessionData* session_;
  SessionData saved_;
};

}  // namespace q7test
