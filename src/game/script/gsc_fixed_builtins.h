#pragma once
// The small general builtins: an animation's length and notetracks, the level's north, the
// online game's join-block flags, and the rows whose handlers do nothing, push a constant or
// always refuse.

#include <cstdint>

// Handlers that read no argument (a method's self is checked by the VM and ignored).
void GScr_NoOp();
void GScr_ReturnTrue();
void GScr_ReturnOne();
void GScr_ReturnZero();
void GScr_UnsupportedError();
void GScr_ReturnFloatZero();
void GScr_ReturnMinusOne();
void GScr_ReturnFalse();
void GScr_ReturnEmptyString();
void GScr_ReturnZeroText();
void GScr_ReturnTwoZeroVectors();
// The same as methods.
void GScr_NoOpMethod(uint32_t entref, uint32_t methodIndex);
void GScr_ReturnOneMethod(uint32_t entref, uint32_t methodIndex);
void GScr_ReturnZeroMethod(uint32_t entref, uint32_t methodIndex);
void GScr_UnsupportedErrorMethod(uint32_t entref, uint32_t methodIndex);
void GScr_ReturnFloatZeroMethod(uint32_t entref, uint32_t methodIndex);
void GScr_ReturnFalseMethod(uint32_t entref, uint32_t methodIndex);
void GScr_ReturnZeroTextMethod(uint32_t entref, uint32_t methodIndex);

void GScr_GetAnimLength();
void GScr_AnimHasNotetrack();
void GScr_GetNotetrackTimes();

void GScr_GetNorthYaw();
void GScr_SetNorthYaw();

// The join-block flags are taken by the server thread's builtins and by the main thread under
// one spin lock (1 ms sleeps while held elsewhere).
void GScr_SetJoinBlockPrimary();
void GScr_SetJoinBlockSecondary();
struct JoinBlockFlags {
  bool primary;
  bool secondary;
  bool pending;
};
// Map start and the client's connection reset: both flags and the pending mark cleared.
void GScr_ClearJoinBlockFlags();
// The flags and whether they changed since the last take (the mark is cleared).
JoinBlockFlags GScr_TakeJoinBlockFlags();
// Matchmaking's answer to a join request: 0 when joinable, else 40 (primary) or 41.
int GScr_JoinBlockRefusalReason();
