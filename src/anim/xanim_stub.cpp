#include "anim/xanim.h"

#include "script/scr_stringlist.h"

// Not built yet: a set keeps only its node names and shape, in the layout the allocator is
// asked for; no animation asset is bound.
struct XAnimNode {
  uint32_t name;  // script string id
  uint16_t parent;
  uint16_t firstChild;
  uint16_t childCount;
  uint16_t flags;
  uint32_t unused;
};
static_assert(sizeof(XAnimNode) == 16);

struct XAnim {
  uint32_t nodeCount;
  uint32_t unused;
  XAnimNode nodes[1];
};

XAnimTree* XAnim_CreateTree(XAnim*, XAnimAllocFunc) { return nullptr; }
void XAnim_FreeTree(XAnimTree*, XAnimFreeFunc) {}
// Not built yet: no trees exist, so no tree plays a set.
const XAnim* XAnim_GetAnims(const XAnimTree*) { return nullptr; }

const char* XAnim_GetAnimName(const XAnim* anims, uint32_t index) {
  if (!anims || !anims->nodeCount) return "no anims";
  if (index >= anims->nodeCount) return "error";
  const uint32_t name = anims->nodes[index].name;
  return name ? SL_ConvertToString(name) : "";
}

// Not built yet: the nodes are kept for their names; the names live until the game's strings go.
XAnim* XAnim_CreateAnims(const char*, int nodeCount, XAnimAllocFunc alloc) {
  auto* anims = static_cast<XAnim*>(alloc(nodeCount * 16 + 8));
  anims->nodeCount = static_cast<uint32_t>(nodeCount);
  anims->unused = 0;
  for (int i = 0; i < nodeCount; i++) anims->nodes[i] = {};
  return anims;
}

static uint32_t XAnim_KeepName(uint32_t name) {
  return name ? SL_GetStringOfType(SL_ConvertToString(name), SL_USER_GAME, MT_TYPE_ANIM_TREE_NODE) : 0;
}

void XAnim_SetNodeChildren(XAnim* anims, uint32_t node, uint32_t name, uint32_t firstChild, uint32_t childCount,
                           uint32_t flags, int) {
  if (node >= anims->nodeCount) return;
  XAnimNode& n = anims->nodes[node];
  n.name = XAnim_KeepName(name);
  n.firstChild = static_cast<uint16_t>(firstChild);
  n.childCount = static_cast<uint16_t>(childCount);
  n.flags = static_cast<uint16_t>(flags);
  for (uint32_t c = firstChild; c < firstChild + childCount && c < anims->nodeCount; c++) {
    anims->nodes[c].parent = static_cast<uint16_t>(node);
  }
}

void XAnim_SetLeafAnim(XAnim* anims, uint32_t node, uint32_t name, int) {
  if (node < anims->nodeCount) anims->nodes[node].name = XAnim_KeepName(name);
}

void XAnim_FinishAnimSet(XAnim*) {}
