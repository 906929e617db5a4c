#include "ai/path_node.h"

#include "core/memory/mem_file.h"
#include "core/platform/com_error.h"

// Not built yet: there is no path network; the node is dropped. Cut links are only recorded.
void Path_SpawnNode(const char*) {}
void Path_DisconnectPaths(GameEntity*) {}
void Path_ConnectPaths(GameEntity*) {}
// No reference names a node yet.
bool Path_IsPathDisconnector(const GameEntity*) { return false; }
PathNode* Path_NodeFromScriptRef(uint32_t) { return nullptr; }
// No node exists: every number but 0 is past the nodes, and no reference holds one.
PathNode* Path_LoadNode(uint32_t number) {
  if (number) Com_Error(ERR_DROP, "\x1fPath_LoadNode: node out of range (%i)", static_cast<int>(number));
  return nullptr;
}
uint32_t Path_GetNodeNumber(const PathNode*) { return 0; }
void Path_DisconnectNode(PathNode*) {}
void Path_DisconnectNodeLinks(PathNode*, PathNode*) {}
void Path_ConnectNode(PathNode*) {}
// No network: no node is near anything and no two points are joined.
PathNode* Path_FindNearestNode(const float*, uint32_t, int) { return nullptr; }
void Path_GetNodeOrigin(const PathNode*, float* out) { out[0] = out[1] = out[2] = 0.0f; }
float Path_Distance(const float*, const float*, float, int) { return -1.0f; }
PathNode* Path_WalkAhead(PathWalkState*, const float*, float, int) { return nullptr; }

namespace {
struct PathCutRecord {
  uint32_t from, to;
  bool used;
};
PathCutRecord s_cuts[PATH_CUT_RECORDS];

PathCutRecord* FindCut(uint32_t fromNode, uint32_t toNode) {
  for (PathCutRecord& r : s_cuts) {
    if (r.used && r.from == fromNode && r.to == toNode) return &r;
  }
  return nullptr;
}
}  // namespace

bool Path_CutLinks(uint32_t fromNode, uint32_t toNode) {
  if (FindCut(fromNode, toNode)) return true;
  for (PathCutRecord& r : s_cuts) {
    if (!r.used) {
      r = {fromNode, toNode, true};
      return true;
    }
  }
  return false;
}

bool Path_RestoreCutLinks(uint32_t fromNode, uint32_t toNode) {
  PathCutRecord* r = FindCut(fromNode, toNode);
  if (!r) return false;
  *r = {};
  return true;
}

bool Path_HasCutLinks(uint32_t fromNode, uint32_t toNode) { return FindCut(fromNode, toNode) != nullptr; }

void Path_ClearCutLinks() {
  for (PathCutRecord& r : s_cuts) r = {};
}

// No path system runs yet, so no mover blocks a path.
bool Path_IsActive() { return false; }
int Path_FindBlocker(const GameEntity*) { return -1; }
void Path_SetBlockerActive(int, bool) {}

// No path network: the pool has no link groups.
void PathLinks_WriteArchive(MemFile* file) {
  const uint16_t groups = 0;
  MemFile_WriteData(file, sizeof(groups), &groups);
}
void PathLinks_ReadArchive(MemFile* file) {
  uint16_t groups = 0;
  MemFile_ReadData(file, sizeof(groups), &groups);
  if (groups) Com_Error(ERR_DROP, "\x1fPathLinks_ReadArchive: %u link groups, and no path network to hold them", groups);
}
