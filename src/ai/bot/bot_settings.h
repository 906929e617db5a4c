#pragma once
// What the game scripts set on a bot or brain agent from outside: its goal (a point or a path
// node, ordered by goal type), a forced enemy, a look point, a scripted move, the difficulty and
// its single settings, the personality with the movement style it implies, the awareness scale
// and the script flags; with the name tables that turn script words into brain values.
// Server thread only.

#include <cstdint>

struct BotBrain;
struct GameEntity;
struct PathNode;

constexpr int BOT_DIFFICULTY_NOT_FOUND = 5;
constexpr int BOT_PERSONALITY_NOT_FOUND = 4;
constexpr int BOT_SCRIPT_FLAG_NOT_FOUND = 17;
constexpr float BOT_GOAL_MIN_APPROACH = 80.0f;
constexpr uint32_t BOT_STATE_EXTRA_GOAL = 0x4000000;
constexpr uint32_t BOT_STATE_GOAL_CLEARED_BITS = 0x4 | 0x100000 | BOT_STATE_EXTRA_GOAL;

int SV_BotDifficultyFromName(const char* word);
const char* SV_BotDifficultyName(int index);
int SV_BotPersonalityFromName(const char* word);
const char* SV_BotPersonalityName(const BotBrain* brain);
const char* SV_BotGoalTypeName(const BotBrain* brain);

void SV_BotClearGoal(BotBrain* brain);
// False when the goal type ranks below the current one, or nothing would change. yaw may be null.
bool SV_BotSetGoalPos(BotBrain* brain, const float* pos, float radius, int goalType, const float* yaw,
                      float objectiveRadius, bool extraFlag);
bool SV_BotSetGoalNode(BotBrain* brain, int nodeNum, float radius, int goalType, const float* yaw,
                       float objectiveRadius, bool extraFlag);
void SV_BotGetGoalPos(const BotBrain* brain, float* out);
PathNode* SV_BotGetGoalNode(const BotBrain* brain);
bool SV_BotHasGoal(const BotBrain* brain);
float SV_BotGetGoalRadius(const BotBrain* brain);
float SV_BotGetGoalYaw(const BotBrain* brain);
bool SV_BotHasRoute(const BotBrain* brain);

void SV_BotSetScriptEnemy(BotBrain* brain, GameEntity* ent);
void SV_BotClearScriptEnemy(BotBrain* brain);
// point null: the look point is dropped.
void SV_BotSetLookPoint(BotBrain* brain, const float* point, int32_t durationMs, int32_t priority);
void SV_BotSetScriptMove(BotBrain* brain, float yaw, int32_t durationMs, float scale, bool flagA, bool flagB);
void SV_BotSetAwarenessScale(BotBrain* brain, float scale);

int SV_BotGetDifficulty(const BotBrain* brain);
void SV_BotSetDifficulty(BotBrain* brain, int index);
float SV_BotGetDifficultySetting(const BotBrain* brain, const char* key, bool* found);
bool SV_BotSetDifficultySetting(BotBrain* brain, const char* key, float value);
void SV_BotSetPersonality(BotBrain* brain, int index);
// index 0..16 in the order of the script words (BotName_ToBotFlag).
void SV_BotSetScriptFlag(BotBrain* brain, int index, bool on);
