/*
 * Answers small script queries by pushing a constant, a fact about an animation or the level's
 * north yaw, and keeps two join-block flags. The method forms ignore their entity and mostly
 * forward to the plain functions. North lives in a configstring as text, with its sine and cosine
 * cached in the level. The flags sit behind one lock: script setters change them and raise a
 * pending mark, and a reader takes flags and mark together.
 */
#include "game/script/gsc_fixed_builtins.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "anim/xanim.h"
#include "core/platform/sys_thread.h"
#include "game/g_level.h"
#include "game/g_records.h"
#include "game/g_spawn.h"
#include "game/script/gsc_helpers.h"
#include "script/scr_animtree.h"
#include "script/scr_vm.h"
#include "server/sv_configstring.h"

// Fixed results

void GScr_NoOp() {}
void GScr_ReturnTrue() { Scr_AddBool(1); }
void GScr_ReturnOne() { Scr_AddInt(1); }
void GScr_ReturnZero() { Scr_AddInt(0); }
void GScr_UnsupportedError() { Scr_Error(); }
void GScr_ReturnFloatZero() { Scr_AddFloat(0.0f); }
void GScr_ReturnMinusOne() { Scr_AddInt(-1); }
void GScr_ReturnFalse() { Scr_AddBool(0); }
void GScr_ReturnEmptyString() { Scr_AddString(""); }
void GScr_ReturnZeroText() { Scr_AddString("0"); }
void GScr_ReturnTwoZeroVectors() {
  const float zero[3] = {0.0f, 0.0f, 0.0f};
  Scr_MakeArray();
  for (int i = 0; i < 2; i++) {
    Scr_AddVector(zero);
    Scr_AppendToArray();
  }
}

void GScr_NoOpMethod(uint32_t, uint32_t) {}
void GScr_ReturnOneMethod(uint32_t, uint32_t) { GScr_ReturnOne(); }
void GScr_ReturnZeroMethod(uint32_t, uint32_t) { GScr_ReturnZero(); }
void GScr_UnsupportedErrorMethod(uint32_t, uint32_t) { GScr_UnsupportedError(); }
void GScr_ReturnFloatZeroMethod(uint32_t, uint32_t) { GScr_ReturnFloatZero(); }
void GScr_ReturnFalseMethod(uint32_t, uint32_t) { GScr_ReturnFalse(); }
void GScr_ReturnZeroTextMethod(uint32_t, uint32_t) { GScr_ReturnZeroText(); }

// Animations

void GScr_GetAnimLength() {
  int node;
  const XAnimSet* anims = Scr_GetLeafAnimArg(0, &node);
  // A refused animation argument pushes no result.
  if (anims) Scr_AddFloat(XAnim_GetLength(anims, node));
}

void GScr_AnimHasNotetrack() {
  int node;
  const XAnimSet* anims = Scr_GetLeafAnimArg(0, &node);
  if (!anims) return;
  Scr_AddInt(XAnim_HasNotetrack(anims, node, Scr_GetConstString(1)) ? 1 : 0);
}

void GScr_GetNotetrackTimes() {
  int node;
  const XAnimSet* anims = Scr_GetLeafAnimArg(0, &node);
  if (!anims) return;
  const uint32_t name = Scr_GetConstString(1);
  Scr_MakeArray();
  XAnim_AddNotetrackTimes(anims, node, name);
}

// Level north

void GScr_GetNorthYaw() {
  char text[32];
  SV_GetConfigstring(CS_WORLD_NORTH, text, sizeof(text));
  // Text that does not start with a number reads as a yaw of 0.
  Scr_AddFloat(static_cast<float>(std::atof(text)));
}

void GScr_SetNorthYaw() {
  const float yaw = Scr_GetFloat(0);
  char text[64];
  // Six significant digits are kept, so 123.4567 is read back as 123.457.
  std::snprintf(text, sizeof(text), "%g", yaw);
  SV_SetConfigstring(CS_WORLD_NORTH, text);
  GameLevel* level = G_GetLevel();
  // The factor turns degrees into radians: a yaw of 90 gives a sine of 1 and a cosine of about 0.
  // Both use the unrounded yaw.
  level->northSin = std::sin(yaw * 0.017453292f);
  level->northCos = std::cos(yaw * 0.017453292f);
}

// Join-block flags

namespace {

struct JoinBlockGlobals {
  // 0 when free, 1 when held. The holder must not lock again, or it would wait for itself.
  std::atomic<uint32_t> lock;
  bool flags[2];
  uint8_t pending[2];  // set together
};
JoinBlockGlobals s_joinBlock;

void GScr_LockJoinBlock() {
  for (;;) {
    // Reset on each pass, because a failed exchange overwrites it with the value it found.
    uint32_t expected = 0;
    if (s_joinBlock.lock.compare_exchange_strong(expected, 1, std::memory_order_acquire)) return;
    Sys_Sleep(1);
  }
}
void GScr_UnlockJoinBlock() { s_joinBlock.lock.store(0, std::memory_order_release); }

void GScr_SetJoinBlock(int which) {
  // With no script running the refusal returns, and the value read is still stored.
  if (Scr_GetNumParam() != 1) Scr_Error();
  // Read before the lock is taken, so a script error raised here cannot leave it held.
  const bool on = Scr_GetInt(0) != 0;
  GScr_LockJoinBlock();
  // Setting a flag to the value it already has raises no pending mark.
  if (s_joinBlock.flags[which] != on) {
    s_joinBlock.flags[which] = on;
    s_joinBlock.pending[0] = s_joinBlock.pending[1] = 1;
  }
  GScr_UnlockJoinBlock();
}

}  // namespace

void GScr_SetJoinBlockPrimary() { GScr_SetJoinBlock(0); }
void GScr_SetJoinBlockSecondary() { GScr_SetJoinBlock(1); }

void GScr_ClearJoinBlockFlags() {
  GScr_LockJoinBlock();
  s_joinBlock.flags[0] = s_joinBlock.flags[1] = false;
  s_joinBlock.pending[0] = s_joinBlock.pending[1] = 0;
  GScr_UnlockJoinBlock();
}

JoinBlockFlags GScr_TakeJoinBlockFlags() {
  GScr_LockJoinBlock();
  const JoinBlockFlags f = {s_joinBlock.flags[0], s_joinBlock.flags[1], s_joinBlock.pending[0] != 0};
  // Cleared under the same lock as the copy, so a change falls into this take or the next and is
  // not lost between them.
  s_joinBlock.pending[0] = s_joinBlock.pending[1] = 0;
  GScr_UnlockJoinBlock();
  return f;
}

int GScr_JoinBlockRefusalReason() {
  GScr_LockJoinBlock();
  // The primary flag wins: with both set the answer is 40.
  const int reason = s_joinBlock.flags[0] ? 40 : s_joinBlock.flags[1] ? 41 : 0;
  GScr_UnlockJoinBlock();
  return reason;
}
