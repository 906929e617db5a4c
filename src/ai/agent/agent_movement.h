#pragma once
// The movement of animation-class agents: the move state machine (idle, move, traverse, melee,
// scripted) that plans and follows a path over the path nodes and tells the agent scripts what
// happens, and the motion step that turns the animation and the chosen modes into a position and
// angles each level frame. One movement block per agent slot. Server thread only.

#include <cstdint>

#include "ai/ai_enthandle.h"
#include "ai/path/path_record.h"

struct GameEntity;
struct PathNode;
struct Sentient;

constexpr int AGENT_MOTION_HISTORY_SLOTS = 10;
constexpr uint16_t AGENT_BLOCKER_NONE = 2047;

// moveFlags.
constexpr uint8_t AGENT_MOVE_WAYPOINT = 0x2;
constexpr uint8_t AGENT_MOVE_STOP_SOON_SENT = 0x4;
constexpr uint8_t AGENT_MOVE_TRAVERSE_SOON_SENT = 0x8;
constexpr uint8_t AGENT_MOVE_FACE_REL_GIVEN = 0x10;
constexpr uint8_t AGENT_MOVE_IN_SOLID = 0x20;
constexpr uint8_t AGENT_MOVE_STATE_LOCKED = 0x40;
constexpr uint8_t AGENT_MOVE_AVOID_OTHERS = 0x80;
// optionFlags.
constexpr uint8_t AGENT_OPTION_COLLIDE_AGENTS = 0x1;
constexpr uint8_t AGENT_OPTION_BODY_FOLLOWS_GROUND = 0x2;
constexpr uint8_t AGENT_OPTION_SCRIPT = 0x4;
constexpr uint8_t AGENT_OPTION_CLAIM_NODES = 0x8;
constexpr uint8_t AGENT_OPTION_KEEP_SIDEWAYS = 0x10;
// navFlags.
constexpr uint16_t AGENT_NAV_ALLOW_JUMP = 0x1;
constexpr uint16_t AGENT_NAV_ALLOW_LADDERS = 0x2;
constexpr uint16_t AGENT_NAV_ALLOW_CROUCH = 0x4;
constexpr uint16_t AGENT_NAV_ALLOW_PRONE = 0x8;
constexpr uint16_t AGENT_NAV_REPLAN_OPTION = 0x10;

constexpr uint32_t AGENT_PATH_CLIP_MASK = 0x2820011;
constexpr uint32_t AGENT_COLLIDE_CLIP_MASK = 0x2824011;

enum AgentAnimMode : int32_t {
  AGENT_ANIM_CODE_MOVE,
  AGENT_ANIM_CODE_MOVE_SLIDE,
  AGENT_ANIM_DELTAS,
  AGENT_ANIM_ANGLE_DELTA,
  AGENT_ANIM_JUMP,
  AGENT_ANIM_LERP,
  AGENT_ANIM_ALIGNED,
  AGENT_ANIM_LINKED,
};
enum AgentOrientMode : int32_t {
  AGENT_ORIENT_FACE_MOTION,
  AGENT_ORIENT_FACE_ANGLE_ABS,
  AGENT_ORIENT_FACE_ANGLE_REL,
  AGENT_ORIENT_FACE_ENEMY,
  AGENT_ORIENT_LINKED,
};

// The special motion of the mode in use; one storage serves them all.
struct AgentJump {
  float start[3];
  float end[3];
  float speed;  // horizontal, units/s
  float vz0;    // initial vertical speed, units/s
  int32_t startTime;
  int32_t endTime;
  uint32_t cleared;
  uint8_t clearedByte;
  uint8_t landed;
};
struct AgentLerp {
  float start[3];
  float end[3];
  int32_t startTime;
  int32_t endTime;
  float animZ;  // the vertical animation accumulated so far
};
struct AgentAlignment {
  float axis[3][3];
  float origin[3];
  float correction[3];  // what is left to bring the agent onto the aligned animation
  uint16_t anim;
};
struct AgentLink {
  float posBlend;    // seconds
  float angleBlend;  // seconds
  GameEntity* target;
  uint32_t ownTag;
  uint32_t targetTag;
};
union AgentSpecialMotion {
  AgentJump jump;
  AgentLerp lerp;
  AgentAlignment align;
  AgentLink link;
};

struct AgentMoveBlock {
  GameEntity* ent;
  Sentient* sentient;
  uint32_t perceptionHandle;
  float sightRangeSq;
  uint32_t ignoreclosefoliage;
  float desiredAngles[3];
  Path path;
  int32_t moveState;
  int32_t animMode;
  int32_t physicsMode;
  int32_t orientMode;
  uint16_t stateThread;
  float goalPos[3];
  float goalRadius;
  PathNode* goalNode;
  EntHandle goalEnt;
  float waypointPos[3];
  uint16_t blockerEnt;
  float animScaleXY;
  float animScaleZ;
  float faceRefAngles[3];
  float motionHistory[AGENT_MOTION_HISTORY_SLOTS][3];
  uint8_t motionHistoryIndex;
  uint8_t moveFlags;
  uint8_t optionFlags;
  float turnRate;          // radians per step
  float approachTurnRate;  // radians per step
  float traverseCost;
  float runCost;
  float arrivalDistSq;
  AgentSpecialMotion special;
  int16_t traversesoonnotifydist;
  int16_t stopsoonnotifydist;
  int16_t sharpturnnotifydist;
  uint16_t navFlags;
  uint16_t agentType;
  EntHandle looktarget;
  float hindlegstraceoffset;
  uint16_t surfacetype;
  // The yaw and pitch by which the head turns toward `looktarget`.
  float lookOffsets[2];
  // The turn point of the last "path_dir_change" (2-D) and the lookahead index it was sent at.
  float lastDirChangePoint[2];
  int8_t lastDirChangeIndex;
  // Non-zero while the block is in use (the record's inactive word).
  uint32_t inactive;
};

// The movement block of an agent entity, null for one that has none.
AgentMoveBlock* SV_AgentMoveBlock(const GameEntity* ent);
AgentMoveBlock* SV_AgentMoveBlockByIndex(int slot);

// Set-up at spawn and release at a brain agent's spawn, at death and at free.
void SV_AgentInitMovement(AgentMoveBlock* rec, GameEntity* ent);
void SV_AgentReleaseMovement(AgentMoveBlock* rec, GameEntity* ent);
void SV_AgentMoveInit();

// The state machine.
void SV_AgentUpdateMoveState(GameEntity* ent);
bool SV_AgentUpdatePath(GameEntity* ent, bool force);
struct PathRequest;
// False when the request has no start or no goal node.
bool SV_AgentBuildPathRequest(GameEntity* ent, PathRequest* req, const float* goal);
bool SV_AgentCheckTraverseStart(GameEntity* ent, Path* path);
void SV_AgentCheckPathDirChange(GameEntity* ent, AgentMoveBlock* rec, bool replanned);
void SV_AgentGetGoalPos(const AgentMoveBlock* rec, float* out);
void SV_AgentGetScriptGoalPos(const AgentMoveBlock* rec, float* out);
bool SV_AgentBlockerAtPoint(const GameEntity* ent, const AgentMoveBlock* rec, const float* point);
void SV_AgentNotifyPathBlocked(GameEntity* ent, const AgentMoveBlock* rec);
void SV_AgentClearPath(GameEntity* ent, AgentMoveBlock* rec);
void SV_AgentClaimNode(AgentMoveBlock* rec, PathNode* node);
void SV_AgentReleaseNodeIfClaimed(AgentMoveBlock* rec, PathNode* node);
bool SV_AgentMayRideMover(const GameEntity* ent);

// The motion step.
void SV_AgentMotionStep(GameEntity* ent);
void SV_AgentComputeMotion(GameEntity* ent, float* translation, float* rotation);
bool SV_AgentSteer(GameEntity* ent, AgentMoveBlock* rec, const float* dir, float* out);
float SV_AgentApproachTurnRate(const AgentMoveBlock* rec, const float* pos);
void SV_AgentUpdateDesiredAngles(GameEntity* ent, const float* translation, const float* rotation, bool* facingSet);
void SV_AgentOrient(GameEntity* ent, const float* translation, const float* rotation);
void SV_AgentApplyAnimFrame(GameEntity* ent, float* translation);
void SV_AgentAddMotionHistory(AgentMoveBlock* rec, const float* v);
void SV_AgentSumMotionHistory(const AgentMoveBlock* rec, float* out);
void SV_AgentAlignToGround(GameEntity* ent);
void SV_AgentRefreshPath(GameEntity* ent);
void SV_AgentRefreshPathAfterMove(GameEntity* ent, const float* translation);
void SV_AgentScriptedAlignmentStep(GameEntity* ent, AgentMoveBlock* rec, float* origin, float* angles);
bool SV_AgentLinkedStep(GameEntity* ent, float* translation);
// Where the entity stands and faces with its own tag (model space) put onto the target transform.
void SV_AgentTagAlignment(const float ownTag[4][3], const float target[4][3], float* pos, float* angles);
// Where this step's root motion takes the entity, in its own frame.
void SV_AgentTagDelta(GameEntity* ent, float* pos, float* angles);
// The bounded quaternion blend: at most maxAngle (arccos of the dot product) from `from`.
void Quat_TurnToward(const float* from, const float* to, float maxAngle, float* out);
// Moves point by the correction, at most maxStep of it; a correction of 1 unit or less is left.
void Vec3_ApplyBoundedStep(float* point, float* correction, float maxStep);
