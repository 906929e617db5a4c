#pragma once
// The end of a match as the game declares it.

#include <atomic>
#include <cstdint>

// Set when the game ends the match; cleared when the local server is killed and at start-up.
// Read by the engine's online frame (the inventory's fetches and the loot service wait while a
// match runs). Written on the server thread, read on the main thread.
extern std::atomic<uint8_t> MatchEndedFlag;

// Marks the match ended and tells the online layer.
void SV_MatchEnd();
void SV_ClearMatchEnded();
// The online layer's part in a match's end (the engine installs it; none: nothing).
void SV_SetMatchEndHook(void (*hook)());
