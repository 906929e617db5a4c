/*
 * Builds animation sets that hold only a node layout and leaf names, and answers length and
 * notetrack queries from a table of motions keyed by name. The XAnim pointer callers hold is
 * really an XAnimSet block, converted by Set at each entry point. Leaf lookups lead through Leaf
 * and MotionOf to a table entry or the default motion. Trees are not made at all: creating one
 * gives null and freeing does nothing.
 */
#include "anim/xanim.h"

#include <cstdio>
#include <cstring>

#include "core/platform/com_error.h"
#include "core/text/q_string.h"

namespace {

struct XAnimNode {
  const char* leafName;  // null for an inner node
  uint16_t firstChild;
  uint16_t numChildren;
  uint16_t flags;
  uint16_t parent;
};
// Holds with 8-byte pointers: 8 for the name and 4 times 2 for the rest. The array step depends on
// this size.
static_assert(sizeof(XAnimNode) == 16);

// The array is declared with one node but runs to size nodes, so a set can't be copied by value or
// made except in a block of XAnimSetBytes.
struct XAnimSet {
  int32_t size;
  int32_t pad;
  XAnimNode nodes[1];
};

struct StandInEntry {
  char name[64];
  XAnimStandInMotion motion;
  bool used;
};

StandInEntry s_standIns[XANIM_STAND_IN_MOTIONS];

// Used for leaves without a table entry: half a second long, with no notes.
const XAnimStandInMotion kDefaultMotion = {500, {16.0f, 0.0f, -18.0f}, {}, 0};

static XAnimSet* Set(XAnim* anims) { return reinterpret_cast<XAnimSet*>(anims); }
static const XAnimSet* Set(const XAnim* anims) { return reinterpret_cast<const XAnimSet*>(anims); }

// Null for a null set, an index out of range or a node without a name. As a new set is zeroed, a
// node counts as inner until XAnim_SetLeafAnim names it.
static const XAnimNode* Leaf(const XAnim* anims, int index) {
  const XAnimSet* set = Set(anims);
  if (!set || index < 0 || index >= set->size) return nullptr;
  const XAnimNode* node = &set->nodes[index];
  return node->leafName ? node : nullptr;
}

// Null means the index is not a leaf; a leaf always gets a motion. The pointer leads into the
// table or to the default, so it stays valid, but setting the same name again changes what it
// shows.
static const XAnimStandInMotion* MotionOf(const XAnim* anims, int index) {
  const XAnimNode* node = Leaf(anims, index);
  if (!node) return nullptr;
  for (const StandInEntry& e : s_standIns) {
    if (e.used && I_stricmp(e.name, node->leafName) == 0) return &e.motion;
  }
  return &kDefaultMotion;
}

}  // namespace

XAnimTree* XAnim_CreateTree(XAnim*, XAnimAllocFunc) { return nullptr; }
void XAnim_FreeTree(XAnimTree*, XAnimFreeFunc) {}

// Not built yet: trees hold no set.
const XAnim* XAnim_GetAnims(const XAnimTree*) { return nullptr; }

const char* XAnim_GetAnimName(const XAnim* anims, uint32_t index) {
  const XAnimSet* set = Set(anims);
  if (!set || set->size == 0) return "no anims";
  // The size is at least 1 here, so the unsigned comparison is sound.
  if (index >= static_cast<uint32_t>(set->size)) return "error";
  const XAnimNode& node = set->nodes[index];
  if (node.leafName) return node.leafName;
  // One buffer per thread: the next call for an inner node overwrites the text.
  static thread_local char s_number[16];
  std::snprintf(s_number, sizeof(s_number), "%u", index);
  return s_number;
}

XAnim* XAnim_CreateAnims(const char*, int size, XAnimAllocFunc alloc) {
  if (size < 1) return nullptr;
  auto* set = static_cast<XAnimSet*>(alloc(XAnimSetBytes(size)));
  if (!set) return nullptr;
  // Zeroing gives every node a null name and no children, which Leaf relies on.
  std::memset(set, 0, XAnimSetBytes(size));
  set->size = size;
  return reinterpret_cast<XAnim*>(set);
}

void XAnim_SetNodeChildren(XAnim* anims, int index, const char*, int firstChild, int numChildren,
                           uint32_t flags) {
  XAnimSet* set = Set(anims);
  // A run may end exactly at the size: with 6 nodes, first child 4 and 2 children pass, 3 children
  // do not.
  if (index < 0 || index >= set->size || firstChild < 0 || numChildren < 0 ||
      firstChild + numChildren > set->size) {
    Com_Error(ERR_DROP, "XAnim_SetNodeChildren: node %i out of range", index);
    return;
  }
  XAnimNode& node = set->nodes[index];
  node.firstChild = static_cast<uint16_t>(firstChild);
  node.numChildren = static_cast<uint16_t>(numChildren);
  node.flags = static_cast<uint16_t>(flags);
  for (int i = 0; i < numChildren; ++i) set->nodes[firstChild + i].parent = static_cast<uint16_t>(index);
}

void XAnim_SetLeafAnim(XAnim* anims, int index, const char* animName) {
  XAnimSet* set = Set(anims);
  if (index < 0 || index >= set->size) {
    Com_Error(ERR_DROP, "XAnim_SetLeafAnim: node %i out of range", index);
    return;
  }
  // The names are the caller's constants, as asset names would be.
  set->nodes[index].leafName = animName;
}

void XAnim_FinishAnimSet(XAnim*) {}

int XAnim_GetSize(const XAnim* anims) { return Set(anims) ? Set(anims)->size : 0; }

const char* XAnim_GetLeafName(const XAnim* anims, int index) {
  const XAnimNode* node = Leaf(anims, index);
  return node ? node->leafName : "";
}

int XAnim_GetLengthMsec(const XAnim* anims, int index) {
  const XAnimStandInMotion* m = MotionOf(anims, index);
  return m ? m->lengthMsec : 0;
}

// Returns the first match in note order, ignoring case, or -1 when the index is no leaf or the
// name is not found.
float XAnim_GetNotetrackTimeByName(const XAnim* anims, int index, const char* name) {
  const XAnimStandInMotion* m = MotionOf(anims, index);
  if (!m) return -1.0f;
  // Looks at four notes at most, even if noteCount is larger.
  for (int i = 0; i < m->noteCount && i < 4; ++i) {
    if (m->notes[i].name && I_stricmp(m->notes[i].name, name) == 0) return m->notes[i].time;
  }
  return -1.0f;
}

const XAnimStandInMotion* XAnim_GetStandInMotion(const XAnim* anims, int index) {
  return MotionOf(anims, index);
}

// A null name or motion empties the whole table, after which leaves fall back to the default
// motion.
void XAnim_SetStandInMotion(const char* animName, const XAnimStandInMotion* motion) {
  if (!animName || !motion) {
    for (StandInEntry& e : s_standIns) e.used = false;
    return;
  }
  StandInEntry* slot = nullptr;
  for (StandInEntry& e : s_standIns) {
    if (e.used && I_stricmp(e.name, animName) == 0) slot = &e;
  }
  // Runs over the table a second time, so a free slot early on can't win over a later entry with
  // the same name.
  for (StandInEntry& e : s_standIns) {
    if (!slot && !e.used) slot = &e;
  }
  if (!slot) {
    Com_Error(ERR_DROP, "XAnim_SetStandInMotion: more than %i motions", XANIM_STAND_IN_MOTIONS);
    return;
  }
  std::strncpy(slot->name, animName, sizeof(slot->name) - 1);
  // strncpy adds no terminator when the name fills the space it is given, so the last byte is set
  // by hand.
  slot->name[sizeof(slot->name) - 1] = '\0';
  slot->motion = *motion;
  slot->used = true;
}
