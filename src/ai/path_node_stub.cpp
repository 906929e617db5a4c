#include "ai/path_node.h"

#include "core/memory/mem_file.h"
#include "core/platform/com_error.h"

// Not built yet: links are never cut by entities or scripts.
void Path_InitDisconnectPool() {}
void Path_DisconnectStartEntities() {}
void Path_NotifyBotsAtStart() {}
void Path_DisconnectPaths(GameEntity*) {}
void Path_ConnectPaths(GameEntity*) {}
bool Path_IsPathDisconnector(const GameEntity*) { return false; }
void Path_DisconnectNode(PathNode*) {}
void Path_DisconnectNodeLinks(PathNode*, PathNode*) {}
bool Path_ConnectNode(PathNode*) { return false; }
bool Path_ConnectNodePair(PathNode*, PathNode*) { return false; }
void Path_ConnectAllSets() {}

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
