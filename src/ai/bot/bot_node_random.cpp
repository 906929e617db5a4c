// The bots' random wander node: one pass over the path nodes the bot can reach, keeping a
// single-pass random pick among the far nodes and among the far nodes ahead of it.

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "ai/ai_sentient.h"
#include "ai/bot/bot_brain.h"
#include "ai/bot/bot_goals.h"
#include "ai/bot/bot_node_query.h"
#include "ai/bot/bot_path.h"
#include "ai/path/path_nodes.h"
#include "ai/path/path_query.h"
#include "core/config/dvar.h"
#include "core/math/math_angles.h"
#include "core/math/math_vector.h"
#include "core/platform/sys_console.h"
#include "core/platform/sys_terminal.h"
#include "game/g_level.h"
#include "game/g_records.h"
#include "game/g_utils.h"

namespace {

constexpr int kValidMax = 4000;
constexpr int kSelectiveMax = 2000;
constexpr float kForwardDistSq = 640000.0f;
constexpr float kForwardCos = 0.5f;
constexpr float kStartNodeReach = 256.0f;
constexpr uint32_t kZoneWords = 256 / 32;

// The level a full list was last told of: its path data and start time.
struct FullListWarning {
  const PathData* data;
  int32_t startTime;
};
FullListWarning s_warned{};

// Legal path data has up to 8192 nodes: a full list is not an error. The bots choose among the
// nodes kept; the level is told once.
void WarnListFull(const char* which, int capacity) {
  const PathData* data = Path_GetData();
  const int32_t start = G_GetLevel()->startTime;
  if (s_warned.data == data && s_warned.startTime == start) return;
  s_warned = {data, start};
  char text[256];
  std::snprintf(text, sizeof(text),
                "WARNING: SV_BotFindNodeRandom() keeps the first %d %s nodes of %s; the rest are not chosen.\n",
                capacity, which, Dvar_GetStringByHash(G_DVAR_MAPNAME));
  Sys_ConsolePrint(text);
  Sys_TerminalPrint(text);
}

bool ZoneAllowed(const uint32_t* zones, uint32_t zone) {
  return zone < PATH_ZONE_NONE && (zones[zone >> 5] & (1u << (zone & 31)));
}

// The brain's node filter; without a brain only the node type and the zones count.
bool PassesFilter(BotBrain* brain, PathNode* node, const uint32_t* zones, bool zonesInForce) {
  if (brain) return Bot_NodeUsableForRandomPath(brain, node, zones, zonesInForce);
  if (node->type != NODE_PATHNODE || Path_IsTraverseNode(node)) return false;
  return !zonesInForce || ZoneAllowed(zones, Path_GetNodeZone(node));
}

PathNode* StartNode(BotBrain* brain, const float* origin) {
  if (brain && brain->sentient) {
    if (PathNode* node = Sentient_GetNearestNode(brain->sentient)) return node;
  }
  if (PathNode* node = Path_FindNearestNode(origin, PATH_DEFAULT_TRACE_MASK, nullptr)) return node;
  return Path_FindNearestNodeLinear(origin, kStartNodeReach);
}

}  // namespace

int32_t SV_BotFindNodeRandom(BotBrain* brain, const float* origin, const float* angles) {
  if (!Path_GetData()) return -1;
  float start[3], forward[3];
  if (brain && brain->ent) {
    Vec3_Copy(brain->ent->currentOrigin, start);
    const float* view = brain->ps ? brain->ps->viewAngles : brain->ent->currentAngles;
    Math_AngleVectors(view, forward, nullptr, nullptr);
  } else {
    if (!origin || !angles) return -1;
    brain = nullptr;
    Vec3_Copy(origin, start);
    Math_AngleVectors(angles, forward, nullptr, nullptr);
  }
  const PathNode* startNode = StartNode(brain, start);
  if (!startNode) return -1;
  forward[2] = 0.0f;
  Math_NormalizeVec3(forward);

  // The zones' own separate flag; the side's zone preferences wait on the zone map.
  uint32_t zones[kZoneWords];
  std::fill(zones, zones + kZoneWords, ~0u);
  const uint32_t zoneCount = std::min<uint32_t>(Path_GetZoneCount(), 256);
  bool zonesInForce = false;
  for (uint32_t z = 0; z < 256; z++) {
    if (z < zoneCount && Path_ZoneHasFlag1000(z)) zones[z >> 5] &= ~(1u << (z & 31));
    if (z < zoneCount && (zones[z >> 5] & (1u << (z & 31)))) zonesInForce = true;
  }

  float sizeX = 0.0f, sizeY = 0.0f;
  Bot_GetLevelSize(&sizeX, &sizeY);
  const float far = std::max(sizeX, sizeY) * 0.5f;
  const float farSq = far * far;

  uint16_t valid[kValidMax];
  uint16_t selective[kSelectiveMax];
  int validCount = 0, selectiveCount = 0;
  int32_t farPick = -1, forwardPick = -1;
  float farWeight = 1.0f, forwardWeight = 1.0f;
  const uint32_t count = Path_GetStaticNodeCount();
  for (uint32_t i = 0; i < count; i++) {
    PathNode* node = Path_NodeFromIndex(static_cast<int32_t>(i));
    if (!node || Path_NodeIsOpen(node) || Path_NodeScriptFlag(node) || node->parent != 0) continue;
    if (node->component != startNode->component) continue;
    if (validCount < kValidMax) {
      valid[validCount++] = static_cast<uint16_t>(i);
    } else {
      WarnListFull("valid", kValidMax);
    }
    if (!PassesFilter(brain, node, zones, zonesInForce)) continue;
    if (selectiveCount < kSelectiveMax) {
      selective[selectiveCount++] = static_cast<uint16_t>(i);
    } else {
      WarnListFull("selective valid", kSelectiveMax);
    }
    const float r = G_RandomFloat();
    float at[3];
    Path_GetNodeOrigin(node, at);
    const float dSq = Vec3_DistanceSquared(start, at);
    if (dSq > farSq && 1.0f / farWeight >= r) {
      farPick = static_cast<int32_t>(i);
      farWeight += 1.0f;
    }
    if (dSq > kForwardDistSq && 1.0f / forwardWeight >= r) {
      float dir[3] = {at[0] - start[0], at[1] - start[1], 0.0f};
      Math_NormalizeVec3(dir);
      if (Vec3_Dot(dir, forward) > kForwardCos) {
        forwardPick = static_cast<int32_t>(i);
        forwardWeight += 1.0f;
      }
    }
  }
  if (forwardPick >= 0) return forwardPick;
  if (farPick >= 0) return farPick;
  const auto uniform = [](int n) {
    return static_cast<int>(static_cast<uint32_t>(G_RandomInt()) % static_cast<uint32_t>(n));
  };
  if (selectiveCount) return selective[uniform(selectiveCount)];
  if (validCount) return valid[uniform(validCount)];
  return -1;
}
