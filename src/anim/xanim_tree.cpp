/*
 * Keeps the playing state of animation trees as nodes of one fixed pool, linked by 16-bit indices
 * in which 0 means "no node". A node is made on demand: its ancestors are ensured first, a leaf
 * gets maps from its tracks to the bones and blend shapes of the object, and the node is then
 * linked among siblings sorted by animation index. Freeing takes the whole subtree, drops its
 * references and returns the nodes to the pool. CRITSECT_ANIM guards just the free list, so two
 * threads must not change the same tree at once. XAnim_Init has to run before the first node is
 * taken.
 */
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "anim/dobj.h"
#include "anim/xanim_local.h"
#include "anim/xmodel.h"
#include "core/memory/immutable_pool.h"
#include "core/platform/com_error.h"
#include "core/platform/sys_thread.h"
#include "script/scr_memtree.h"
#include "script/scr_stringlist.h"
#include "script/scr_vm.h"

// Entry 0 is not handed out: it heads the free list, which leaves index 0 free to mean "none" in
// the links of a tree.
XAnimInfo g_xanimInfo[XANIM_INFO_COUNT];

namespace {

// Changed under CRITSECT_ANIM together with the free list; the head is not counted.
int s_freeInfoCount;
uint32_t s_endString;

// Must stay a power of two for the mask to work as a modulo. Probing stops at a match or an empty
// slot, so the distinct names of one object have to stay below this size.
constexpr int kNameTableSize = 4096;
constexpr int kNameTableMask = kNameTableSize - 1;
constexpr uint16_t kKindBone = 0;
constexpr uint16_t kKindBlendShape = 1;

// A name of 0 marks an empty slot. The value holds the index shifted left by 2 with the kind in
// the low bits: bone 5 is stored as 20, blend shape 5 as 21.
struct NameSlot {
  uint32_t name;
  uint16_t value;
};

// Built per leaf on its owner's thread.
thread_local NameSlot t_names[kNameTableSize];

// Open addressing with linear probing. A name of 0 leaves its slot counting as empty, so an
// unnamed bone cannot be found later.
void XAnim_InsertName(uint32_t name, uint16_t value) {
  for (uint32_t slot = name & kNameTableMask;; slot = (slot + 1) & kNameTableMask) {
    NameSlot& s = t_names[slot];
    if (!s.name) {
      s = {name, value};
      return;
    }
    // Comparing the kind too lets a bone and a blend shape of the same name sit in separate slots.
    if (s.name == name && (s.value & 3) == (value & 3)) return;  // the first of a name wins
  }
}

int XAnim_LookupName(uint32_t name, uint16_t kind) {
  if (!name) return -1;
  for (uint32_t slot = name & kNameTableMask;; slot = (slot + 1) & kNameTableMask) {
    const NameSlot& s = t_names[slot];
    if (!s.name) return -1;
    if (s.name == name && (s.value & 3) == kind) return s.value >> 2;
  }
}

// Numbers bones and shapes across all models of the object. With models of 3 and 2 bones, bone 1
// of the second model gets number 4. A name that occurs in two models resolves to the earlier one,
// because the insert ignores repeats.
void XAnim_BuildNameTable(const DObj* dobj) {
  std::memset(t_names, 0, sizeof(t_names));
  int bone = 0;
  int shape = 0;
  for (int m = 0; m < dobj->numModels; m++) {
    const XModel* model = dobj->models[m];
    // The running number advances even when the model has no names; otherwise the bones of later
    // models would be numbered too low.
    for (int b = 0; b < model->numBones; b++, bone++) {
      if (model->boneNames) XAnim_InsertName(model->boneNames[b], static_cast<uint16_t>(bone << 2 | kKindBone));
    }
    for (int w = 0; w < model->numBlendShapeWeights; w++, shape++) {
      if (model->scriptStrings) {
        XAnim_InsertName(model->scriptStrings[w], static_cast<uint16_t>(shape << 2 | kKindBlendShape));
      }
    }
  }
}

// Low 16 bits the bone map, high 16 the blend-shape map.
uint32_t XAnim_BuildMaps(const DObj* dobj, const XAnim* asset) {
  XAnim_BuildNameTable(dobj);
  // 33 bytes come ahead of the per-bone entries. They start zeroed because DObj_SetBone below
  // marks just the bones that are found. The asset's bone count is a uint8_t, so 256 entries are
  // enough.
  uint8_t boneBytes[33 + 256] = {};
  XAnimBoneMap* bones = reinterpret_cast<XAnimBoneMap*>(boneBytes);
  // A leaf without an asset or bone names still interns a map, one with no entries.
  const int numBones = asset && asset->boneNames ? asset->numBones : 0;
  bones->count = static_cast<uint8_t>(numBones);
  for (int i = 0; i < numBones; i++) {
    const int bone = XAnim_LookupName(asset->boneNames[i], kKindBone);
    // A track without a usable bone keeps its place as XANIM_NO_BONE, so entry i goes on matching
    // track i of the asset.
    if (bone < 0 || bone >= DOBJ_MAX_BONES) {
      bones->bone[i] = XANIM_NO_BONE;
      continue;
    }
    bones->bone[i] = static_cast<uint8_t>(bone);
    DObj_SetBone(bones->bones, bone);
  }
  const uint32_t boneMap = ImmutablePool_Intern(boneBytes, 33 + numBones);
  const int curves = asset && asset->curveNames ? asset->numBlendShapeCurves : 0;
  // With no curves the high half stays 0, which the code that releases maps reads as "no
  // blend-shape map".
  if (!curves) return boneMap;
  uint16_t shapeWords[1 + 1024];
  // The buffer holds one count word and 1024 entries; curves beyond that are not mapped.
  const int count = curves < 1024 ? curves : 1024;
  shapeWords[0] = static_cast<uint16_t>(count);
  for (int i = 0; i < count; i++) {
    const int weight = XAnim_LookupName(asset->curveNames[i], kKindBlendShape);
    // An unknown curve gets the object's weight count, one past the last index. With 10 weights, 0
    // to 9 are real and 10 means none.
    shapeWords[1 + i] = static_cast<uint16_t>(weight < 0 ? dobj->numBlendShapeWeights : weight);
  }
  const uint32_t shapeMap = ImmutablePool_Intern(shapeWords, 2 + 2 * count);
  return boneMap | shapeMap << 16;
}

XAnimTree* XAnim_TreeOf(DObj* dobj) { return dobj->tree; }

}  // namespace

// ---- the pool ----

void XAnim_Init() {
  // Links the pool into a ring through entry 0, so that following next from the last node leads
  // back to 0, the end of the free list. Nodes are wiped without releasing the strings and maps
  // they hold, so existing trees have to be cleared before this runs again.
  for (int i = 0; i < XANIM_INFO_COUNT; i++) {
    XAnimInfo& node = g_xanimInfo[i];
    std::memset(&node, 0, sizeof(node));
    node.prev = static_cast<uint16_t>((i + XANIM_INFO_COUNT - 1) % XANIM_INFO_COUNT);
    node.next = static_cast<uint16_t>((i + 1) % XANIM_INFO_COUNT);
    node.notetrackCursor = -1;
  }
  s_freeInfoCount = XANIM_INFO_COUNT - 1;
  // The test keeps a repeated start from taking a second reference, since XAnim_Shutdown gives
  // back one.
  if (!s_endString) s_endString = SL_GetStringOfType("end", 0, 3);
}

void XAnim_Shutdown() {
  if (s_endString) SL_RemoveRefToString(s_endString);
  s_endString = 0;
}

int XAnim_GetFreeInfoCount() { return s_freeInfoCount; }
XAnimInfo* XAnim_GetInfoPtr(int index) { return &g_xanimInfo[index]; }
uint32_t XAnim_GetEndString() { return s_endString; }

// Drops notifyName without releasing it, so it suits a node that holds no name, such as one fresh
// from the pool. Links, maps and entry stay as they are.
void XAnim_ZeroNodeState(XAnimInfo* node) {
  node->time = node->oldTime = 0.0f;
  node->cycleCount = node->oldCycleCount = 0;
  node->goalTime = node->goalWeight = node->weight = node->rate = 0.0f;
  node->notetrackCursor = -1;
  node->notifyName = 0;
  node->notetrackAnim = 0;
  node->clientNotifyId = 0;
}

// A node owns one reference to its notify name, given back here and when the node is freed.
void XAnim_ReleaseNotify(XAnimInfo* node) {
  if (node->notifyName) SL_RemoveRefToString(node->notifyName);
  node->notifyName = 0;
}

void XAnim_SetNotify(XAnimInfo* node, uint32_t notifyName) {
  XAnim_ReleaseNotify(node);
  if (notifyName) SL_AddRefToString(notifyName);
  node->notifyName = notifyName;
}

// Takes a node from the pool and links it under parent, or at root level when parent is 0. The
// node takes over the references behind maps. Times, weights, rate and notify fields are not set
// here and may be left from an earlier use, so the caller must fill them.
int XAnim_AllocInfo(XAnimTree* tree, uint32_t maps, int animIndex, int parent, bool appendAfterEqual) {
  Sys_EnterCriticalSection(CRITSECT_ANIM);
  XAnimInfo& head = g_xanimInfo[0];
  const int index = head.next;
  // The head's next being 0 means the list is empty. The section is left before the error is
  // raised, so it is not held while that is handled.
  if (!index) {
    Sys_LeaveCriticalSection(CRITSECT_ANIM);
    Sys_Error("exceeded maximum number of anim info");
  }
  XAnimInfo& node = g_xanimInfo[index];
  head.next = node.next;
  g_xanimInfo[node.next].prev = 0;
  s_freeInfoCount--;
  Sys_LeaveCriticalSection(CRITSECT_ANIM);

  int prev = 0;
  // Siblings are kept sorted by animation index. When 5 is added to 3, 5, 5, 8, it goes right
  // after 3 without appendAfterEqual, and right before 8 with it. In front, it is the copy that a
  // search meets first.
  int next = parent ? g_xanimInfo[parent].firstChild : tree->root;
  while (next) {
    const int other = g_xanimInfo[next].animIndex;
    if (appendAfterEqual ? other > animIndex : other >= animIndex) break;
    prev = next;
    next = g_xanimInfo[next].next;
  }
  node.prev = static_cast<uint16_t>(prev);
  node.next = static_cast<uint16_t>(next);
  node.parent = static_cast<uint16_t>(parent);
  node.animIndex = static_cast<uint16_t>(animIndex);
  node.firstChild = 0;
  node.boneMap = static_cast<uint16_t>(maps);
  node.blendShapeMap = node.boneMap ? static_cast<uint16_t>(maps >> 16) : 0;
  node.entry = tree->anims->entries[animIndex].u;
  if (next) g_xanimInfo[next].prev = static_cast<uint16_t>(index);
  if (prev) {
    g_xanimInfo[prev].next = static_cast<uint16_t>(index);
  } else if (parent) {
    g_xanimInfo[parent].firstChild = static_cast<uint16_t>(index);
  } else {
    tree->root = static_cast<uint16_t>(index);
  }
  return index;
}

// Frees the node with everything below it. Each recursive call unlinks the first child and so
// moves firstChild on, which ends the loop.
void XAnim_FreeInfo(XAnimTree* tree, int index) {
  XAnimInfo& node = g_xanimInfo[index];
  if (XAnim_NodeIsLeaf(node)) {
    ImmutablePool_Release(&node.boneMap);
    if (node.blendShapeMap) ImmutablePool_Release(&node.blendShapeMap);
  } else {
    while (node.firstChild) XAnim_FreeInfo(tree, node.firstChild);
  }
  // Whoever points at the node has to skip it: the previous sibling, else the parent, else the
  // tree itself.
  if (node.prev) {
    g_xanimInfo[node.prev].next = node.next;
  } else if (node.parent) {
    g_xanimInfo[node.parent].firstChild = node.next;
  } else if (tree->root == index) {
    tree->root = node.next;
  }
  if (node.next) g_xanimInfo[node.next].prev = node.prev;
  XAnim_ReleaseNotify(&node);
  node.notetrackCursor = -1;
  node.boneMap = node.blendShapeMap = 0;
  // The node goes in right behind the head, whose index is 0. It is therefore the next one to be
  // handed out, and an index kept after this call may soon name a node of another tree.
  node.prev = 0;

  Sys_EnterCriticalSection(CRITSECT_ANIM);
  XAnimInfo& head = g_xanimInfo[0];
  node.next = head.next;
  g_xanimInfo[head.next].prev = static_cast<uint16_t>(index);
  head.next = static_cast<uint16_t>(index);
  s_freeInfoCount++;
  Sys_LeaveCriticalSection(CRITSECT_ANIM);
}

// ---- trees ----

XAnimTree* XAnim_CreateTree(XAnimSet* anims, XAnimAllocFunc alloc) {
  // The set is borrowed: freeing the tree does not free it. No nodes exist until an animation is
  // first needed.
  auto* tree = static_cast<XAnimTree*>(alloc(sizeof(XAnimTree)));
  if (!tree) return nullptr;
  tree->anims = anims;
  tree->root = 0;
  return tree;
}

// The tree itself stays usable, since XAnim_EnsureInfo makes a new root when there is none.
void XAnim_ClearTree(XAnimTree* tree) {
  if (tree && tree->root) XAnim_FreeInfo(tree, tree->root);
}

void XAnim_FreeTree(XAnimTree* tree, XAnimFreeFunc free) {
  if (!tree) return;
  XAnim_ClearTree(tree);
  free(tree, sizeof(XAnimTree));
}

void XAnim_ClearTreeState(DObj* dobj) { XAnim_ClearTree(dobj->tree); }

// Copies a node with its subtree. The maps are shared rather than rebuilt, so each gets another
// reference for the new node to own.
static void XAnim_CloneInfo(const XAnimTree*, int from, XAnimTree* to, int toParent) {
  const XAnimInfo& src = g_xanimInfo[from];
  uint16_t boneMap = src.boneMap;
  uint16_t shapeMap = src.blendShapeMap;
  if (boneMap) ImmutablePool_AddRef(&boneMap);
  if (shapeMap) ImmutablePool_AddRef(&shapeMap);
  // Appending after equals keeps the order of the source, including that of several copies of one
  // animation.
  const int index = XAnim_AllocInfo(to, boneMap | static_cast<uint32_t>(shapeMap) << 16, src.animIndex, toParent, true);
  XAnimInfo& dst = g_xanimInfo[index];
  dst.time = src.time;
  dst.oldTime = src.oldTime;
  dst.cycleCount = src.cycleCount;
  dst.oldCycleCount = src.oldCycleCount;
  dst.goalTime = src.goalTime;
  dst.goalWeight = src.goalWeight;
  dst.weight = src.weight;
  dst.rate = src.rate;
  dst.notetrackAnim = src.notetrackAnim;
  dst.notetrackCursor = src.notetrackCursor;
  dst.clientNotifyId = src.clientNotifyId;
  // XAnim_SetNotify releases whatever name the field holds, so it has to be 0 before the copy
  // takes its own reference.
  dst.notifyName = 0;
  XAnim_SetNotify(&dst, src.notifyName);
  for (int child = src.firstChild; child; child = g_xanimInfo[child].next) XAnim_CloneInfo(nullptr, child, to, index);
}

// The target is cleared first, so it must not be the source itself. Nodes read their entries from
// the target's own set, which therefore has to use the same animation indices.
void XAnim_CloneTree(const XAnimTree* from, XAnimTree* to) {
  XAnim_ClearTree(to);
  if (from->root) XAnim_CloneInfo(from, from->root, to, 0);
}

const XAnimSet* XAnim_GetAnims(const XAnimTree* tree) { return tree ? tree->anims : nullptr; }

// ---- state nodes ----

int XAnim_FindInfo(int animIndex, int fromNode) {
  // Searches depth first and gives 0 when nothing matches.
  const XAnimInfo& node = g_xanimInfo[fromNode];
  if (node.animIndex == animIndex) return fromNode;
  int lastIndex = -1;
  for (int child = node.firstChild; child; child = g_xanimInfo[child].next) {
    const int childAnim = g_xanimInfo[child].animIndex;
    // Equal indices are neighbours because siblings are sorted, so remembering the last one is
    // enough to skip the repeats.
    if (childAnim == lastIndex) continue;  // an older copy of a restarted animation
    lastIndex = childAnim;
    const int found = XAnim_FindInfo(animIndex, child);
    if (found) return found;
  }
  return 0;
}

int XAnim_GetInfoForAnim(const XAnimTree* tree, int animIndex) {
  if (!tree || !tree->root) return 0;
  return XAnim_FindInfo(animIndex, tree->root);
}

// Makes a new node even if the animation has one already, which is how a second copy arises.
// Missing ancestors are created on the way. The state of the new node is left for the caller to
// set.
int XAnim_CreateInfo(DObj* dobj, int animIndex, bool appendAfterEqual) {
  XAnimTree* tree = XAnim_TreeOf(dobj);
  XAnim_CheckAnimIndex(tree->anims, animIndex);
  const XAnimEntry& entry = tree->anims->entries[animIndex];
  const int parent = animIndex ? XAnim_EnsureInfo(dobj, entry.parent) : 0;
  // Groups and entry 0 get no maps.
  const uint32_t maps = XAnim_EntryIsLeaf(entry) && animIndex ? XAnim_BuildMaps(dobj, entry.u.asset) : 0;
  return XAnim_AllocInfo(tree, maps, animIndex, parent, appendAfterEqual);
}

XAnimInfo* XAnim_CreateInfoPtr(DObj* dobj, int animIndex, bool appendAfterEqual) {
  return &g_xanimInfo[XAnim_CreateInfo(dobj, animIndex, appendAfterEqual)];
}

// Finds or creates the node for an animation, working from the root down. XAnim_CreateInfo calls
// back here for the parent, which by then exists, so the two end at entry 0. This needs each chain
// of parents in the set to lead to 0.
int XAnim_EnsureInfo(DObj* dobj, int animIndex) {
  XAnimTree* tree = XAnim_TreeOf(dobj);
  if (animIndex == 0) {
    if (tree->root) return tree->root;
    const int root = XAnim_CreateInfo(dobj, 0, false);
    XAnimInfo& node = g_xanimInfo[root];
    XAnim_ZeroNodeState(&node);
    // The root starts at full weight and rate, because its rate scales the step of everything
    // below it. Other new nodes start at 0 and do nothing until the caller gives them a goal.
    node.goalWeight = node.weight = node.rate = 1.0f;
    return root;
  }
  XAnim_CheckAnimIndex(tree->anims, animIndex);
  const int parent = XAnim_EnsureInfo(dobj, tree->anims->entries[animIndex].parent);
  for (int child = g_xanimInfo[parent].firstChild; child; child = g_xanimInfo[child].next) {
    if (g_xanimInfo[child].animIndex == animIndex) return child;
  }
  const int index = XAnim_CreateInfo(dobj, animIndex, false);
  XAnim_ZeroNodeState(&g_xanimInfo[index]);
  return index;
}

// Maps hold bone numbers from the time the node was made, so they have to be rebuilt when the
// object's models change. Unlike the search, this also visits older copies of an animation, since
// they may still be blending out.
void XAnim_RebuildBoneMaps(DObj* dobj, int index) {
  XAnimInfo& node = g_xanimInfo[index];
  if (XAnim_NodeIsLeaf(node)) {
    const uint32_t maps = XAnim_BuildMaps(dobj, node.entry.asset);
    ImmutablePool_Release(&node.boneMap);
    if (node.blendShapeMap) ImmutablePool_Release(&node.blendShapeMap);
    node.boneMap = static_cast<uint16_t>(maps);
    node.blendShapeMap = static_cast<uint16_t>(maps >> 16);
    return;
  }
  for (int child = node.firstChild; child; child = g_xanimInfo[child].next) XAnim_RebuildBoneMaps(dobj, child);
}

// ---- simple trees ----

namespace {

// The tree and its set share one block: the tree at offset 0, the set right after this header.
constexpr int kSimpleTreeHeader = 16;
static_assert(sizeof(XAnimTree) <= kSimpleTreeHeader);

int XAnim_SimpleTreeBytes(int size) { return kSimpleTreeHeader + XAnim_SetBytes(size); }

// Entry 0 is the group and entries 1 to leaves are its animations, so two leaves need a set of
// three. The zeroed block also leaves root at 0, a tree without nodes.
XAnimTree* XAnim_CreateSimpleTree(int leaves) {
  const int size = leaves + 1;
  auto* block = static_cast<uint8_t*>(MT_Alloc(XAnim_SimpleTreeBytes(size), MT_TYPE_ANIM_TREE_NODE));
  std::memset(block, 0, XAnim_SimpleTreeBytes(size));
  auto* tree = reinterpret_cast<XAnimTree*>(block);
  tree->anims = reinterpret_cast<XAnimSet*>(block + kSimpleTreeHeader);
  tree->anims->size = static_cast<uint32_t>(size);
  XAnim_SetNodeChildren(tree->anims, 0, 0, 1, leaves, 0);
  return tree;
}

// The leaf count must be the one used at creation, because the size given to MT_Free is worked out
// from it. Nodes go first, while the block still holds the root index.
void XAnim_FreeSimpleTree(XAnimTree* tree, int leaves) {
  XAnim_ClearTree(tree);
  MT_Free(tree, XAnim_SimpleTreeBytes(leaves + 1));
}

}  // namespace

XAnimTree* XAnim_CreateSimpleTree2(const char* anim1Name, const char* anim2Name) {
  XAnimTree* tree = XAnim_CreateSimpleTree(2);
  XAnim_SetLeafAnim(tree->anims, 1, anim1Name);
  XAnim_SetLeafAnim(tree->anims, 2, anim2Name);
  return tree;
}

XAnimTree* XAnim_CreateSimpleTree1(const char* animName) {
  XAnimTree* tree = XAnim_CreateSimpleTree(1);
  XAnim_SetLeafAnim(tree->anims, 1, animName);
  return tree;
}

XAnimTree* XAnim_CreateSimpleTree1FromAsset(XAnim* asset) {
  XAnimTree* tree = XAnim_CreateSimpleTree(1);
  XAnim_SetLeafAsset(tree->anims, 1, asset);
  return tree;
}

void XAnim_FreeSimpleTree2(XAnimTree* tree) { XAnim_FreeSimpleTree(tree, 2); }
void XAnim_FreeSimpleTree1(XAnimTree* tree) { XAnim_FreeSimpleTree(tree, 1); }

bool XAnim_IsSimpleTree2(const XAnimTree* tree) { return tree && tree->anims->entries[0].numChildren == 2; }

bool XAnim_IsSimpleTree1(const XAnimTree* tree) {
  return tree && tree->anims->size == 2 && tree->anims->entries[0].numChildren == 1;
}

const char* XAnim_GetSimpleAnimName1(const XAnimTree* tree) { return XAnim_GetLeafName(tree->anims, 1); }
const char* XAnim_GetSimpleAnimName2(const XAnimTree* tree) { return XAnim_GetLeafName(tree->anims, 2); }

// Compares the 16 characters of the prefix, so names with a suffix match as well.
bool XAnim_IsScriptedTalking(const XAnimTree* tree, int node) {
  return std::strncmp(XAnim_GetAnimName(tree->anims, g_xanimInfo[node].animIndex), "scripted_talking", 16) == 0;
}

// ---- the tree dump for scripts ----

namespace {

// Turns a field name into a script string, cached per thread after its first use. An unlisted name
// gives 0, so a new field in the dump needs an entry here too.
uint32_t XAnim_DumpKey(const char* name) {
  // Keys live for the run; one reference each.
  static thread_local uint32_t keys[10];
  static const char* const names[10] = {"animation", "name",    "weight",       "goalWeight", "goalTime",
                                        "oldTime",   "currentAnimTime", "realTimeDelta", "rate",   "notifyName"};
  for (int i = 0; i < 10; i++) {
    if (std::strcmp(names[i], name)) continue;
    if (!keys[i]) keys[i] = SL_GetString(name, 0);
    return keys[i];
  }
  return 0;
}

void XAnim_DumpFloat(const char* key, float value) {
  Scr_AddFloat(value);
  Scr_AppendToArrayWithKey(XAnim_DumpKey(key));
}

}  // namespace

void XAnim_ListTree(const XAnimTree* tree, XAnimListLineFunc line, void* context) {
  if (!tree || !tree->root || tree->root >= XANIM_INFO_COUNT) return;
  // Without recursion, and each link followed at most once per pool record, so that damaged
  // links end the listing instead of looping.
  int node = tree->root, depth = 0;
  for (int budget = XANIM_INFO_COUNT; node && budget > 0; budget--) {
    const XAnimInfo& n = g_xanimInfo[node];
    char text[XANIM_LIST_LINE_SIZE];
    // Two spaces a level, so depth 3 is indented by 6; from level 32 on it stays at 64. A line too
    // long for the buffer is cut.
    std::snprintf(text, sizeof(text), "%*s%s: goal weight %.2f, weight %.2f, time %.2f, rate %.2f",
                  2 * std::min(depth, 32), "", XAnim_GetAnimName(tree->anims, n.animIndex), n.goalWeight, n.weight,
                  n.time, n.rate);
    // The text is a local buffer, so the callback must copy what it wants to keep.
    line(text, context);
    if (n.firstChild && n.firstChild < XANIM_INFO_COUNT) {
      node = n.firstChild;
      depth++;
      continue;
    }
    // Up to the first ancestor with a later sibling; the root's siblings are not the tree's.
    while (node != tree->root && !g_xanimInfo[node].next && depth > 0) {
      const int up = g_xanimInfo[node].parent;
      if (!up || up >= XANIM_INFO_COUNT) return;
      node = up;
      depth--;
    }
    // Back at the root everything has been listed; otherwise the climb stopped at a node with a
    // later sibling.
    if (node == tree->root || depth == 0 || g_xanimInfo[node].next >= XANIM_INFO_COUNT) return;
    node = g_xanimInfo[node].next;
  }
}

// Adds one record per node, parents ahead of their children, to the script array that the caller
// has open. The weight passed down is the product of the shares above the node, so a leaf reports
// its effective weight rather than its own.
void XAnim_DumpTreeInfo(void* context, const XAnimTree* tree, int index, int depth, float weight, bool insideAdditive,
                        bool includeZero) {
  const XAnimInfo& node = g_xanimInfo[index];
  Scr_MakeArray();
  // The script's number of the set lies with the anim-tree registry; the index is the value.
  Scr_AddAnim(node.animIndex);
  Scr_AppendToArrayWithKey(XAnim_DumpKey("animation"));
  if (XAnim_NodeIsLeaf(node)) {
    Scr_AddString(XAnim_GetAnimName(tree->anims, node.animIndex));
    Scr_AppendToArrayWithKey(XAnim_DumpKey("name"));
    XAnim_DumpFloat("weight", weight);
    XAnim_DumpFloat("goalWeight", node.goalWeight);
    XAnim_DumpFloat("goalTime", node.goalTime);
    XAnim_DumpFloat("oldTime", node.oldTime);
    XAnim_DumpFloat("currentAnimTime", node.time);
    const float frequency = XAnim_AssetFrequency(node.entry.asset);
    float delta = node.time - node.oldTime;
    // A time that wrapped gives a negative difference: from 0.9 to 0.1 is -0.8, hence 0.2 of a
    // cycle. At 0.5 cycles per second that is 0.4 seconds.
    if (delta < 0.0f) delta += 1.0f;
    XAnim_DumpFloat("realTimeDelta", frequency == 0.0f ? 0.0f : delta / frequency);
    XAnim_DumpFloat("rate", node.rate);
    if (node.notifyName) {
      Scr_AddConstString(node.notifyName);
      Scr_AppendToArrayWithKey(XAnim_DumpKey("notifyName"));
    }
  }
  Scr_AppendToArray();
  if (XAnim_NodeIsLeaf(node)) return;

  auto additive = [](const XAnimInfo& child) { return XAnim_NodeFlags(child) & XANIM_ADDITIVE; };
  float sum = 0.0f;
  // Summing stops at the first additive child. Additive and scripted-talking children are not
  // normalized, so they must not dilute the others.
  for (int child = node.firstChild; child && !additive(g_xanimInfo[child]); child = g_xanimInfo[child].next) {
    if (!XAnim_IsScriptedTalking(tree, child)) sum += g_xanimInfo[child].weight;
  }
  for (int child = node.firstChild; child; child = g_xanimInfo[child].next) {
    const XAnimInfo& c = g_xanimInfo[child];
    float share;
    if (additive(c)) {
      share = c.weight;
    } else if (XAnim_IsScriptedTalking(tree, child)) {
      share = 1.0f;
    } else {
      // Weights 1 and 3 become shares of 0.25 and 0.75.
      share = sum == 0.0f ? 0.0f : c.weight / sum;
    }
    const float effective = share * weight;
    // Written as a negated test so that a NaN counts as no weight.
    if (!(effective > 0.0f) && !includeZero) continue;
    XAnim_DumpTreeInfo(context, tree, child, depth + 1, effective, insideAdditive || additive(c), includeZero);
  }
}
