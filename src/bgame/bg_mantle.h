#pragma once
// Ledge mantling: finding a ledge in front of the player, starting a mantle, and moving him
// along the root motion of the mantle animations, rescaled to the ledge and quantised into
// the player state so that others can rebuild it.

#include <cstdint>

#include "bgame/bg_state.h"

struct PlayerMoveState;
struct PlayerMoveLocals;

constexpr int MANTLE_TYPE_COUNT = 7;
// Mantle flags (mantleFlags).
constexpr int32_t MANTLE_OVER = 0x1;
constexpr int32_t MANTLE_CROUCH_THROUGH = 0x2;
constexpr int32_t MANTLE_CROUCH_AT_CONTACT = 0x4;
constexpr int32_t MANTLE_STAND_AT_END = 0x8;
constexpr int32_t MANTLE_CLOSE_TO_WALL = 0x10;
constexpr int32_t MANTLE_ENDED = 0x20;
constexpr int32_t MANTLE_REQUESTED = 0x40;
constexpr int32_t MANTLE_OVER_DROP = 0x80;
constexpr int32_t MANTLE_LANDED = 0x100;
constexpr int32_t MANTLE_JUMP_REACHABLE = 0x200;
// Bits of the state word.
constexpr int32_t MANTLE_STATE_STARTED = 0x1;
constexpr int32_t MANTLE_STATE_SPRINT_ENDED = 0x2;
// Contents: the mantle trace mask, and the two kinds of mantle surfaces.
constexpr uint32_t CONTENTS_MANTLE = 0x1000000;
constexpr uint32_t CONTENTS_MANTLE_UP = 0x4000000;
constexpr uint32_t CONTENTS_MANTLE_OVER = 0x8000000;
constexpr float MANTLE_WALL_REACH = 34.9f;
constexpr float MANTLE_MAX_YAW_OFFSET = 60.0f;
constexpr float MANTLE_OFFSET_UNIT = 128.0f / 63.0f;

// Nodes of the mantle animation tree: the root, then up 57..21, then over 57..21.
constexpr int MANTLE_ANIM_ROOT = 0;
constexpr int MANTLE_ANIM_UP_FIRST = 1;
constexpr int MANTLE_ANIM_OVER_FIRST = 1 + MANTLE_TYPE_COUNT;
constexpr int MANTLE_ANIM_COUNT = 1 + 2 * MANTLE_TYPE_COUNT;

// PM_FindLedge's answers.
constexpr int MANTLE_LEDGE_NONE = 0;
constexpr int MANTLE_LEDGE_NOW = 1;
constexpr int MANTLE_LEDGE_BY_JUMP = 2;

struct MantleLedge {
  float wallDir[3];  // horizontal unit vector into the wall
  float startPoint[3];
  float ledgePoint[3];
  float targetPoint[3];
  float wallDistance;
  int32_t flags;
  uint16_t ledgeEntity;
  uint16_t standEntity;
};

// What another client rebuilds of a mantle from the networked words.
struct MantleDecoded {
  int32_t stateWord;
  int32_t endAnimKind;
  float rate;
  float offsets[4];  // units: start-ledge and ledge-target horizontal, then vertical
};

// Detection and start, every normal step; the flags and sprint record are the step's copies.
void PM_CheckMantle(PlayerMoveState* pm, PlayerMoveLocals* pml, uint32_t stepStartMoveFlags,
                    const int32_t* sprintStateCopy);
// checkPlayer applies the rules of a mantle start; jumpReach is how high a jump lifts him.
int PM_FindLedge(const PlayerState* ps, uint8_t module, uint32_t traceMask, bool checkPlayer,
                 float jumpReach, MantleLedge* ledge);
// A script's mantle check from where the player stands now: MANTLE_LEDGE_NOW for a ledge 60, 40
// or 20 units up, MANTLE_LEDGE_BY_JUMP for a ledge reached over a drop of at most maxDrop (0:
// none tried). With stateChecks the player's state must allow a mantle start; no reach test.
int BG_CheckMantle(const PlayerState* ps, uint8_t module, bool stateChecks, uint32_t traceMask, float maxDrop,
                   MantleLedge* ledge);
void PM_MantleMove(PlayerMoveState* pm, PlayerState* ps, PlayerMoveLocals* pml);
void PM_CancelMantle(PlayerState* ps);

// The quantised horizontal distance a-b in offset steps; a moves to b less that distance along
// a-b. The quantised vertical distance is returned in units.
float BG_QuantizeMantleOffset(float* a, const float* b, int32_t* outHorizontal,
                              int32_t* outVertical);
// The root offset of the mantle at a time into it, rotated by the mantle yaw.
void BG_MantleRootOffset(const PlayerMantleState* mantle, int32_t time, float* out);

// The tree is built once for both modules; a broken over animation is a drop error.
void BG_InitMantleAnims(uint8_t module);
void BG_ShutdownMantleAnims();
bool BG_MantleAnimsReady();

int BG_GetMantleType(float startZ, float ledgeZ);
float BG_GetMantleTypeHeight(int type);
bool BG_MantleAllowsWeapon(const PlayerState* ps);
void BG_RequestMantle(PlayerState* ps);
int32_t BG_GetMantleDuration(const PlayerState* ps);
int32_t BG_GetMantleElapsed(const PlayerMoveState* pm);
float BG_GetMantleRate(const PlayerState* ps);
int BG_GetMantleAnim(const PlayerState* ps);
bool BG_DecodeMantleState(const int32_t* words, MantleDecoded* out);
