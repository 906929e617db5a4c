#pragma once
// The body yaw of a player's legs, kept in 1/256 turn: it faces the ladder while climbing,
// follows the movement while running, and while idle lags the view and catches up in discrete
// turns. Also the spine and root controller angles that twist the upper body towards the view.

#include <cstdint>

struct DObj;

constexpr int32_t BG_TURN_STEPS = 71;
constexpr int32_t BG_TURN_START_STEPS = 46;  // more than this behind the view starts a turn
constexpr int32_t BG_MAX_BODY_LAG_STEPS = 50;
constexpr int32_t BG_TURN_REPEAT_MS = 650;  // a turn may start this long after the last one

enum BodyTurnReport : int32_t {
  BG_TURN_NONE = 0,
  BG_TURN_TURNING = 1,
  BG_TURN_BEGAN = 2,
};

// The movement flags and stance bits the body yaw reads.
constexpr uint32_t BG_BODY_FACE_VIEW = 0x1;
constexpr uint32_t BG_BODY_ON_LADDER = 0x8;
constexpr uint32_t BG_BODY_BACKWARDS = 0x20;
constexpr uint32_t BG_BODY_CROUCHED = 0x4;
constexpr uint32_t BG_BODY_PRONE = 0x8;

// The player-state fields of the body yaw.
struct BodyYawState {
  uint32_t bodyYaw;  // 0..255
  int32_t turnStartTime;
  int32_t turnRemaining;
  int32_t turnDirection;  // 1: towards larger angles (to the left)
};

// What one movement step gives the body yaw.
struct BodyYawStep {
  uint32_t moveFlags;
  uint32_t stanceFlags;
  bool onGround;
  float viewYaw;
  float ladderDir[3];
  float moveDir[3];  // horizontal movement direction
  float origin[3];
  float oldOrigin[3];
  int8_t forwardMove;
  int8_t rightMove;
  int32_t strafeDirection;  // 1 left, 2 right, else none
  int32_t commandTime;
  float frameTime;  // s
  int32_t msec;
  int32_t animMoveType;
  // The move type is a transition whose script turns prone, or idle prone with a torso
  // animation that keeps the body on the view.
  bool proneFacesView;
  int32_t turnState;  // out: BodyTurnReport
};

uint32_t BG_AngleToByte(float degrees);
float BG_ByteToAngle(uint32_t byte);

void BG_UpdateBodyYaw(BodyYawState* state, BodyYawStep* step, bool force);
uint32_t BG_IdleTurn(BodyYawState* state, BodyYawStep* step, bool snap);

// The controller angles, degrees except the root offset: back_low, back_mid, back_up, pelvis,
// root angles, root offset.
constexpr int BG_CONTROLLER_VALUE_COUNT = 18;
enum PlayerControllerVector : int {
  BG_CTRL_BACK_LOW = 0,
  BG_CTRL_BACK_MID = 1,
  BG_CTRL_BACK_UP = 2,
  BG_CTRL_PELVIS = 3,
  BG_CTRL_ROOT_ANGLES = 4,
  BG_CTRL_ROOT_OFFSET = 5,
};

// What the controller angles read of the entity and its client info.
struct PlayerControllerInput {
  int32_t eFlags;
  bool crouched;
  float legsYaw;
  float torsoYaw;
  float torsoPitch;
  float lean;
  float viewYaw;
  float tiltA;
  float tiltB;
};

void BG_ComputePlayerControllerAngles(const PlayerControllerInput* in, float out[BG_CONTROLLER_VALUE_COUNT]);
// Eases current towards the computed angles over a frame of frameTime ms.
void BG_UpdatePlayerControllers(const PlayerControllerInput* in, float current[BG_CONTROLLER_VALUE_COUNT],
                                int32_t frameTime);
// The same towards angles computed elsewhere.
void BG_EaseControllerAngles(const float target[BG_CONTROLLER_VALUE_COUNT], float current[BG_CONTROLLER_VALUE_COUNT],
                             int32_t frameTime);
void BG_ApproachVec3PerComponent(const float* target, float step, float* value);
void BG_ApproachVec3(const float* target, float step, float* value);

// The bone controllers of a model instance: the angle source and the bones they turn.
constexpr uint8_t BG_CONTROLLER_NO_BONE = 254;
enum BoneControllerType : uint16_t {
  BG_CONTROLLER_PLAYER = 1,    // four spine bones, then the root
  BG_CONTROLLER_ROOT_YAW = 2,  // the root only
};
struct BoneControllerRecord {
  const float* angles;  // BG_CONTROLLER_VALUE_COUNT values
  uint8_t bones[4];     // back_low, back_mid, back_up, pelvis
  uint16_t type;
};

// bones is the set being computed.
void BG_ApplyBoneControllers(const BoneControllerRecord* record, DObj* dobj, const uint32_t* bones);
void BG_ApplyPlayerControllers(const BoneControllerRecord* record, DObj* dobj, const uint32_t* bones);
void BG_ApplyYawController(const BoneControllerRecord* record, DObj* dobj, const uint32_t* bones);
