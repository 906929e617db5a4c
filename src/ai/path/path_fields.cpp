/*
 * Lets scripts read the fields of path nodes and search for nodes around a point. A table ties
 * each field name to its place in PathNode, and a row's index is the field number that
 * registration hands to the script system and Path_GetNodeField takes back. Registration reads the
 * string ids in scr_const, so they must be set by then. The search takes its arguments from the
 * script call and builds an array of nodes as its result.
 */
#include "ai/path/path_fields.h"

#include <cstddef>

#include "ai/ai_badplace.h"
#include "ai/path/path_nodes.h"
#include "ai/path/path_query.h"
#include "core/text/q_string.h"
#include "game/g_init.h"
#include "game/g_scr_fields.h"
#include "script/scr_canonical.h"
#include "script/scr_class.h"
#include "script/scr_vm.h"

namespace {

// GETTER_NONE reads the stored bytes by the row's type; the others work the value out, because
// scripts get another form than the stored one.
enum NodeFieldGetter : uint8_t { GETTER_NONE, GETTER_ORIGIN, GETTER_ANGLES, GETTER_TYPE };

struct NodeFieldDef {
  const char* name;
  const uint32_t* id;  // the name's canonical script string
  size_t offset;
  ScriptFieldType type;
  NodeFieldGetter getter;
};

// Needs PATH_NODE_FIELD_COUNT full rows: a missing one would be filled with zeros, and
// registration would follow its null id.
const NodeFieldDef s_nodeFields[PATH_NODE_FIELD_COUNT] = {
    {"targetname", &scr_const.targetname, offsetof(PathNode, targetname), F_STRING, GETTER_NONE},
    {"target", &scr_const.target, offsetof(PathNode, target), F_STRING, GETTER_NONE},
    {"animscript", &scr_const.animscript, offsetof(PathNode, animscript), F_STRING, GETTER_NONE},
    {"script_linkname", &scr_const.script_linkname, offsetof(PathNode, script_linkname), F_STRING, GETTER_NONE},
    {"script_noteworthy", &scr_const.script_noteworthy, offsetof(PathNode, script_noteworthy), F_STRING, GETTER_NONE},
    {"origin", &scr_const.origin, offsetof(PathNode, origin), F_VECTOR, GETTER_ORIGIN},
    {"angles", &scr_const.angles, offsetof(PathNode, yaw), F_VECTOR, GETTER_ANGLES},
    {"minusedistsq", &scr_const.minusedistsq, offsetof(PathNode, minusedistsq), F_FLOAT, GETTER_NONE},
    {"parentname", &scr_const.parentname, offsetof(PathNode, parent), F_STRING, GETTER_NONE},
    {"spawnflags", &scr_const.spawnflags, offsetof(PathNode, spawnflags), F_INT, GETTER_NONE},
    {"type", &scr_const.type, offsetof(PathNode, type), F_SHORT, GETTER_TYPE},
    {"radius", &scr_const.radius, offsetof(PathNode, radius), F_FLOAT, GETTER_NONE},
    {"customangles", &scr_const.customangles, offsetof(PathNode, customangles), F_STRING, GETTER_NONE},
};

NodeHit s_nearHits[PATH_NODES_NEAR_POINT_MAX];

// Type names start at the fifth argument; without them every type passes. Names add up and an
// unknown one adds nothing, so unknown names alone give 0, not every type.
uint32_t TypeMaskFromArguments(uint32_t count) {
  if (count < 5) return 0xffffffffu;
  uint32_t mask = 0;
  for (uint32_t i = 4; i < count; i++) {
    const char* name = Scr_GetString(i);
    if (!name) continue;
    if (!I_stricmp(name, "Cover")) {
      mask |= PATH_TYPES_COVER;
      continue;
    }
    for (uint32_t type = 0; type < PATH_NODE_TYPE_COUNT; type++) {
      if (!I_stricmp(name, Path_NodeTypeName(type))) mask |= 1u << type;
    }
  }
  return mask;
}

}  // namespace

void Path_RegisterNodeFields() {
  for (int i = 0; i < PATH_NODE_FIELD_COUNT; i++) {
    const NodeFieldDef& def = s_nodeFields[i];
    Scr_RegisterClassField(CLASS_NUM_PATHNODE, *def.id, Scr_GetCanonicalId(def.name), i);
  }
}

// Gives the byte offset in PathNode, not the row number that Path_GetNodeField takes, and -1 for a
// null or unknown name.
int32_t Path_FindNodeField(const char* name, bool* isString) {
  *isString = false;
  for (const NodeFieldDef& def : s_nodeFields) {
    if (!name || I_stricmp(def.name, name) != 0) continue;
    *isString = def.type == F_STRING;
    return static_cast<int32_t>(def.offset);
  }
  return -1;
}

void Path_GetNodeField(uint32_t nodeIndex, uint32_t field) {
  PathNode* node = nodeIndex < Path_NodesInUse() ? Path_NodeFromIndex(static_cast<int32_t>(nodeIndex)) : nullptr;
  if (!node || field >= PATH_NODE_FIELD_COUNT) return;
  const NodeFieldDef& def = s_nodeFields[field];
  switch (def.getter) {
    case GETTER_ORIGIN: {
      float origin[3];
      Path_GetNodeOrigin(node, origin);
      Scr_AddVector(origin);
      return;
    }
    case GETTER_ANGLES: {
      // Built by hand because the row's offset points at a single yaw; reading a vector there
      // would take in forward as well.
      const float angles[3] = {0.0f, Path_GetNodeWorldYaw(node), 0.0f};
      Scr_AddVector(angles);
      return;
    }
    case GETTER_TYPE:
      Scr_AddString(Path_NodeTypeName(node->type));
      return;
    case GETTER_NONE:
      Scr_ReadFieldByType(node, def.type, def.offset);
      return;
  }
}

void Path_SetNodeScriptField(uint32_t nodeIndex, uint32_t fieldIndex) {
  Scr_SetEntityField(nodeIndex, CLASS_NUM_PATHNODE, fieldIndex);
}

void Path_ReleaseNodeScriptObjects() {
  BadPlace_ClearAll();
  for (uint32_t i = 0; i < Path_NodesInUse(); i++) Scr_FreeEntityNum(i, CLASS_NUM_PATHNODE);
}

void Path_NodesNearPoint(bool sorted) {
  const uint32_t count = Scr_GetNumParam();
  float origin[3];
  Scr_GetVector(0, origin);
  const float radius = Scr_GetFloat(1);
  const float minDist = Scr_GetFloat(2);
  const float height = count > 3 ? Scr_GetFloat(3) : PATH_NODES_NEAR_POINT_HEIGHT;
  const uint32_t typeMask = TypeMaskFromArguments(count);
  // The cap applies before the two filters below, so the array can hold fewer nodes than the cap
  // even when more lie in range.
  const uint32_t found =
      Path_NodesInRadius(origin, nullptr, radius, height, s_nearHits, PATH_NODES_NEAR_POINT_MAX, typeMask);
  if (sorted) Path_SortNodeHits(s_nearHits, found);
  Scr_MakeArray();
  for (uint32_t i = 0; i < found; i++) {
    PathNode* node = s_nearHits[i].node;
    // Measured in the plane, without height. For 100, a node 60 and 70 units off on x and y is
    // skipped (8500 is below 10000), while one 60 and 80 off stays.
    if (minDist != 0.0f) {
      float at[3];
      Path_GetNodeOrigin(node, at);
      const float dx = at[0] - origin[0], dy = at[1] - origin[1];
      if (dx * dx + dy * dy < minDist * minDist) continue;
    }
    // Leaves out nodes that have no links or whose links are all cut at the moment.
    if (node->linkCount == 0) continue;
    Scr_AddPathNode(node);
    Scr_AppendToArray();
  }
}
