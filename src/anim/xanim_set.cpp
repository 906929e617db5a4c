/*
 * Builds animation sets and answers questions about them. A set is one flat array in which an
 * inner entry names its children as a contiguous run and each child keeps its parent's index. It
 * is created zeroed, filled node by node, then finished, which pushes the sync mode of a node down
 * through its subtree and checks the leaves against it. The length and notetrack queries go
 * through one bounds-checked leaf lookup and treat a missing animation as zero length, an empty
 * name or no notes.
 */
#include <cmath>
#include <cstdio>
#include <cstring>

#include "anim/xanim_local.h"
#include "anim/xanim_sample.h"
#include "core/platform/com_error.h"
#include "core/text/q_string.h"
#include "database/db_registry.h"
#include "script/scr_stringlist.h"
#include "script/scr_vm.h"

// Tree-file and animation errors begin with this byte.
#define XANIM_ERROR_MARK "\x1f"

// ---- building ----

XAnimSet* XAnim_CreateAnims(const char*, int size, XAnimAllocFunc alloc) {
  // Gives null for a size below one or a failed allocation. The zeroing matters, since parent
  // links not yet set must read as 0 for the walk in XAnim_SetNodeChildren to end.
  if (size < 1) return nullptr;
  auto* anims = static_cast<XAnimSet*>(alloc(XAnim_SetBytes(size)));
  if (!anims) return nullptr;
  std::memset(anims, 0, XAnim_SetBytes(size));
  anims->size = static_cast<uint32_t>(size);
  return anims;
}

// Set a parent up before its children: the additive check climbs the parent links written so far,
// and an unlinked node seems to hang directly under entry 0.
void XAnim_SetNodeChildren(XAnimSet* anims, int index, uint32_t, int firstChild, int numChildren, uint32_t flags) {
  const int size = static_cast<int>(anims->size);
  // The run may end exactly at the set's size: in a set of 5, first child 3 with 2 children passes
  // and first child 4 with 2 is refused.
  if (index < 0 || index >= size || firstChild < 0 || numChildren < 0 || firstChild + numChildren > size) {
    Com_Error(ERR_DROP, XANIM_ERROR_MARK "animation node %i has children outside its tree of %i", index, size);
  }
  XAnimEntry& entry = anims->entries[index];
  entry.numChildren = static_cast<uint16_t>(numChildren);
  entry.u.inner.flags = static_cast<uint8_t>(flags);
  entry.u.inner.firstChild = static_cast<uint16_t>(firstChild);
  for (int i = 0; i < numChildren; i++) anims->entries[firstChild + i].parent = static_cast<uint16_t>(index);
  // Entry 0 leaves here because its parent link is 0, itself; the walk below would find its own
  // additive flag and report it as nested.
  if (!(flags & XANIM_ADDITIVE) || !numChildren || index == 0) return;
  // Entry 0 is tested before the loop stops, so an additive root counts as an ancestor. For node 7
  // under 3 under 0, the walk looks at 3, then 0.
  for (int p = entry.parent;; p = anims->entries[p].parent) {
    const XAnimEntry& ancestor = anims->entries[p];
    if (!XAnim_EntryIsLeaf(ancestor) && (ancestor.u.inner.flags & XANIM_ADDITIVE)) {
      Com_Error(ERR_DROP, XANIM_ERROR_MARK "Do not nest additives");
    }
    if (p == 0) break;
  }
}

// A null asset is accepted and leaves a leaf without an animation, which the queries here allow
// for.
void XAnim_SetLeafAsset(XAnimSet* anims, int index, XAnim* asset) {
  if (index < 0 || index >= static_cast<int>(anims->size)) {
    Com_Error(ERR_DROP, XANIM_ERROR_MARK "animation node %i outside its tree of %u", index, anims->size);
  }
  // Sampling trusts the streams, so a zone's animation is checked once, where a tree takes it.
  if (asset && !XAnim_CheckKeyData(asset)) {
    Com_Error(ERR_DROP, XANIM_ERROR_MARK "animation '%s' has key data that does not match its track counts",
              asset->name ? asset->name : "");
  }
  XAnimEntry& entry = anims->entries[index];
  entry.numChildren = 0;
  entry.u.asset = asset;
}

void XAnim_SetLeafAnim(XAnimSet* anims, int index, const char* animName) {
  XAnim_SetLeafAsset(anims, index, static_cast<XAnim*>(DB_FindXAssetHeader(ASSET_TYPE_XANIM, animName, 1)));
}

// ---- the sync check ----

static void XAnim_CheckSyncLeaf(const XAnimEntry& entry, bool looping) {
  const XAnim* asset = entry.u.asset;
  // A leaf with no animation, or one whose animation is still pending, is passed over without
  // comparing its looped flag.
  if (!asset || DB_IsXAssetPendingTransient(ASSET_TYPE_XANIM, asset->name)) return;
  // Tested before the looped flag, so a missing animation is reported as missing and not as a sync
  // mismatch.
  if (DB_IsXAssetDefault(ASSET_TYPE_XANIM, asset->name)) {
    Com_Error(ERR_DROP, XANIM_ERROR_MARK "Cannot find 'xanim/%s'.", asset->name);
  }
  const bool assetLooped = (asset->flags & XANIM_FLAG_LOOPED) != 0;
  if (assetLooped == looping) return;
  Com_Error(ERR_DROP,
            looping ? XANIM_ERROR_MARK "animation '%s' cannot be sync looping and nonlooping"
                    : XANIM_ERROR_MARK "animation '%s' cannot be sync nonlooping and looping",
            asset->name);
}

// Carries the mode of a sync root down to one child and everything below it. Inner nodes are
// marked on the way, and leaves are checked but not changed.
static void XAnim_SyncChild(XAnimSet* anims, int index, bool looping) {
  XAnimEntry& entry = anims->entries[index];
  if (XAnim_EntryIsLeaf(entry)) {
    XAnim_CheckSyncLeaf(entry, looping);
    return;
  }
  // A node below a sync root may not carry a sync flag of its own, even one of the same mode.
  if (entry.u.inner.flags & (XANIM_SYNC_LOOPING | XANIM_SYNC_NONLOOPING)) {
    int depth = 0;
    // Counts levels down the first children, starting with this node: one whose first child is a
    // leaf gives 1. The name in the message is this node's index as text.
    for (int n = index; !XAnim_EntryIsLeaf(anims->entries[n]); n = anims->entries[n].u.inner.firstChild) depth++;
    char name[16];
    std::snprintf(name, sizeof(name), "%d", index);
    Com_Error(ERR_DROP, XANIM_ERROR_MARK "duplicate specification of animation sync, %d nodes above '%s'", depth, name);
  }
  entry.u.inner.flags |= looping ? XANIM_SYNC_LOOPING : XANIM_SYNC_NONLOOPING;
  for (int i = 0; i < entry.numChildren; i++) XAnim_SyncChild(anims, entry.u.inner.firstChild + i, looping);
}

// Looks for the topmost sync node on each path. Below it XAnim_SyncChild takes over, so a sync
// root never lies inside another one.
static void XAnim_SetupSyncNode(XAnimSet* anims, int index) {
  XAnimEntry& entry = anims->entries[index];
  if (XAnim_EntryIsLeaf(entry)) return;
  const uint8_t sync = entry.u.inner.flags & (XANIM_SYNC_LOOPING | XANIM_SYNC_NONLOOPING);
  if (!sync) {
    for (int i = 0; i < entry.numChildren; i++) XAnim_SetupSyncNode(anims, entry.u.inner.firstChild + i);
    return;
  }
  if (sync == (XANIM_SYNC_LOOPING | XANIM_SYNC_NONLOOPING)) {
    Com_Error(ERR_DROP, XANIM_ERROR_MARK "animation cannot be sync looping and sync nonlooping");
  }
  entry.u.inner.flags |= XANIM_SYNC_ROOT;
  for (int i = 0; i < entry.numChildren; i++) {
    XAnim_SyncChild(anims, entry.u.inner.firstChild + i, sync == XANIM_SYNC_LOOPING);
  }
}

// Starts at entry 0, so nodes not linked below it are not visited. Run it once per set: a second
// pass would meet the flags pushed down by the first and raise the duplicate error at an inner
// child of a sync root.
void XAnim_SetupSyncNodes(XAnimSet* anims) { XAnim_SetupSyncNode(anims, 0); }

void XAnim_FinishAnimSet(XAnimSet* anims) { XAnim_SetupSyncNodes(anims); }

// ---- queries ----

static const XAnim* XAnim_LeafAssetOf(const XAnimSet* anims, int index) {
  if (!anims || index < 0 || index >= static_cast<int>(anims->size)) return nullptr;
  return XAnim_EntryAsset(anims->entries[index]);
}

int XAnim_GetSize(const XAnimSet* anims) { return anims ? static_cast<int>(anims->size) : 0; }
int XAnim_GetNumChildren(const XAnimSet* anims, int index) { return anims->entries[index].numChildren; }
bool XAnim_IsLeaf(const XAnimSet* anims, int index) { return XAnim_EntryIsLeaf(anims->entries[index]); }
// Checks neither the range nor the kind of node: index must be an inner node and n below its child
// count.
int XAnim_GetChild(const XAnimSet* anims, int index, int n) { return anims->entries[index].u.inner.firstChild + n; }

const char* XAnim_GetAnimName(const XAnimSet* anims, uint32_t index) {
  if (!anims || anims->size == 0) return "no anims";
  if (index >= anims->size) return "error";
  const XAnimEntry& entry = anims->entries[index];
  if (XAnim_EntryIsLeaf(entry)) return entry.u.asset ? entry.u.asset->name : "";
  // The text for an inner node is its index, as "12" for node 12. The buffer is shared by calls on
  // one thread, so the next such call overwrites it; copy the text to keep it.
  static thread_local char number[16];
  std::snprintf(number, sizeof(number), "%i", static_cast<int>(index));
  return number;
}

const char* XAnim_GetLeafName(const XAnimSet* anims, int index) {
  const XAnim* asset = XAnim_LeafAssetOf(anims, index);
  return asset ? asset->name : "";
}

// For an inner node the answer is its sync flag, which nodes below a sync root get when the set is
// finished. A leaf answers from its animation. The index is not range checked.
bool XAnim_IsLooped(const XAnimSet* anims, int index) {
  const XAnimEntry& entry = anims->entries[index];
  if (!XAnim_EntryIsLeaf(entry)) return (entry.u.inner.flags & XANIM_SYNC_LOOPING) != 0;
  return entry.u.asset && (entry.u.asset->flags & XANIM_FLAG_LOOPED);
}

int XAnim_GetNumFrames(const XAnimSet* anims, int index) {
  const XAnim* asset = XAnim_LeafAssetOf(anims, index);
  return asset ? asset->numFrames : 0;
}

float XAnim_GetLength(const XAnimSet* anims, int index) {
  const XAnim* asset = XAnim_LeafAssetOf(anims, index);
  // Written as a negated comparison so that a NaN frame rate also gives 0, as zero and negative
  // rates do.
  if (!asset || !(asset->framerate > 0.0f)) return 0.0f;
  return static_cast<float>(asset->numFrames) / asset->framerate;
}

// The fraction is cut, not rounded: 10 frames at 30 per second give 333.
int XAnim_GetLengthMsec(const XAnimSet* anims, int index) {
  return static_cast<int>(XAnim_GetLength(anims, index) * 1000.0f);
}

// Count and pointer always agree: either both describe the notes or the count is 0 and the pointer
// null, so callers can loop without a null test.
static const XAnimNotetrack* XAnim_AssetNotetracks(const XAnim* asset, int* count) {
  *count = asset && asset->notetracks ? asset->notetrackCount : 0;
  return *count ? asset->notetracks : nullptr;
}

// Returns the time of the first match in stored order, or -1 if there is none, which
// XAnim_HasNotetrack tells apart by sign.
float XAnim_GetAssetNotetrackTime(const XAnim* asset, uint32_t name) {
  int count = 0;
  const XAnimNotetrack* notes = XAnim_AssetNotetracks(asset, &count);
  for (int i = 0; i < count; i++) {
    if (notes[i].name == name) return notes[i].time;
  }
  return -1.0f;
}

float XAnim_GetNotetrackTime(const XAnimSet* anims, int index, uint32_t name) {
  return XAnim_GetAssetNotetrackTime(XAnim_LeafAssetOf(anims, index), name);
}

// Compares the text without regard to case, where the lookup by string id needs the very same id.
float XAnim_GetAssetNotetrackTimeByName(const XAnim* asset, const char* name) {
  int count = 0;
  const XAnimNotetrack* notes = XAnim_AssetNotetracks(asset, &count);
  for (int i = 0; i < count; i++) {
    const char* text = SL_ConvertToString(notes[i].name);
    if (text && I_stricmp(text, name) == 0) return notes[i].time;
  }
  return -1.0f;
}

float XAnim_GetNotetrackTimeByName(const XAnimSet* anims, int index, const char* name) {
  return XAnim_GetAssetNotetrackTimeByName(XAnim_LeafAssetOf(anims, index), name);
}

bool XAnim_HasNotetrack(const XAnimSet* anims, int index, uint32_t name) {
  return XAnim_GetNotetrackTime(anims, index, name) >= 0.0f;
}

void XAnim_AddNotetrackTimes(const XAnimSet* anims, int index, uint32_t name) {
  int count = 0;
  const XAnimNotetrack* notes = XAnim_AssetNotetracks(XAnim_LeafAssetOf(anims, index), &count);
  // Goes on past the first match, so a name that occurs several times adds each of its times, in
  // stored order.
  for (int i = 0; i < count; i++) {
    if (notes[i].name != name) continue;
    Scr_AddFloat(notes[i].time);
    Scr_AppendToArray();
  }
}

// A leaf uses the notes of its own animation. An inner node borrows those of the entry in
// notetrackAnim, where 0 means none. The count is set on every path.
const XAnimNotetrack* XAnim_NodeNotetracks(const XAnimSet* anims, const XAnimInfo& node, int* count) {
  if (XAnim_NodeIsLeaf(node)) return XAnim_AssetNotetracks(node.entry.asset, count);
  *count = 0;
  if (!node.notetrackAnim || node.notetrackAnim >= anims->size) return nullptr;
  return XAnim_AssetNotetracks(XAnim_EntryAsset(anims->entries[node.notetrackAnim]), count);
}

// The result is the next note in time only if the notes are sorted. With notes at 0.2, 0.5 and
// 0.9, time 0.5 gives 1 and time 0.95 gives -1.
int XAnim_FirstNotetrackAtOrAfter(const XAnimNotetrack* notes, int count, float time) {
  for (int i = 0; i < count; i++) {
    if (notes[i].time >= time) return i;
  }
  return -1;
}

void XAnim_CheckAnimIndex(const XAnimSet* anims, int anim) {
  if (anim < 0 || anim >= static_cast<int>(anims->size)) {
    Com_Error(ERR_DROP, XANIM_ERROR_MARK "animation %i outside its tree of %u", anim, anims->size);
  }
}
