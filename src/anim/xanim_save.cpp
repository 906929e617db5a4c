/*
 * Writes the playing nodes of an instance's animation tree to an archive and reads them back.
 * Nodes go out depth first, each led by its animation index, with 65535 ending the list, so a
 * parent's record comes before those of its children. The stream carries no field tags, so each
 * reader must take exactly what its writer put, in the same order. Without a tree nothing is
 * written or read, not even the end mark, so the loading instance must have a tree exactly when
 * the saved one did.
 */
#include "anim/xanim_save.h"

#include <cstring>

#include "anim/dobj.h"
#include "anim/xanim.h"
#include "anim/xanim_local.h"
#include "core/memory/mem_file.h"
#include "core/platform/com_error.h"
#include "script/scr_stringlist.h"

namespace {

// Low byte first whatever the machine's own order: 0x1234 is stored as 34 12. Bits above the
// sixteenth are dropped.
void WriteU16(MemFile* file, uint32_t value) {
  const uint8_t bytes[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
  MemFile_WriteData(file, sizeof(bytes), bytes);
}

uint16_t ReadU16(MemFile* file) {
  uint8_t bytes[2];
  MemFile_ReadData(file, sizeof(bytes), bytes);
  return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}

// The type of the argument decides how many bytes are taken, so changing a field's type in
// XAnimInfo changes the saved layout. memcpy lets a value sit at any offset without alignment.
template <typename T>
void Put(uint8_t* out, int* at, T value) {
  std::memcpy(out + *at, &value, sizeof(value));
  *at += sizeof(value);
}

template <typename T>
void Take(const uint8_t* in, int* at, T* value) {
  std::memcpy(value, in + *at, sizeof(*value));
  *at += sizeof(*value);
}

// The fields fill 28 bytes; the record keeps 32, the last four written as zero.
void WriteState(MemFile* file, const XAnimInfo& node) {
  uint8_t bytes[XANIM_SAVE_STATE_BYTES] = {};
  int at = 0;
  Put(bytes, &at, node.time);
  Put(bytes, &at, node.oldTime);
  Put(bytes, &at, node.cycleCount);
  Put(bytes, &at, node.oldCycleCount);
  Put(bytes, &at, node.goalTime);
  Put(bytes, &at, node.goalWeight);
  Put(bytes, &at, node.weight);
  Put(bytes, &at, node.rate);
  MemFile_WriteData(file, sizeof(bytes), bytes);
}

// Takes the whole fixed-size record, padding included, so the stream stands at the next node's
// index afterwards.
void ReadState(MemFile* file, XAnimInfo* node) {
  uint8_t bytes[XANIM_SAVE_STATE_BYTES];
  MemFile_ReadData(file, sizeof(bytes), bytes);
  int at = 0;
  Take(bytes, &at, &node->time);
  Take(bytes, &at, &node->oldTime);
  Take(bytes, &at, &node->cycleCount);
  Take(bytes, &at, &node->oldCycleCount);
  Take(bytes, &at, &node->goalTime);
  Take(bytes, &at, &node->goalWeight);
  Take(bytes, &at, &node->weight);
  Take(bytes, &at, &node->rate);
}

// Depth is bounded by the set's, which its loader limits.
void SaveNode(MemFile* file, int index) {
  const XAnimInfo& node = XAnim_Node(index);
  WriteU16(file, node.animIndex);
  WriteU16(file, static_cast<uint16_t>(node.notetrackCursor));
  WriteU16(file, node.notetrackAnim);
  WriteU16(file, node.clientNotifyId);
  // A node without a notify name writes a null string, which ReadNodeFields turns back into a
  // released notify.
  MemFile_WriteCString(file, node.notifyName ? SL_ConvertToString(node.notifyName) : nullptr);
  WriteState(file, node);
  // Index 0 ends the sibling list, so node 0 can't be a child.
  for (int child = node.firstChild; child; child = XAnim_Node(child).next) SaveNode(file, child);
}

// The caller has already taken the animation index, which decides where these fields go.
void ReadNodeFields(MemFile* file, XAnimInfo* node) {
  node->notetrackCursor = static_cast<int16_t>(ReadU16(file));
  node->notetrackAnim = ReadU16(file);
  node->clientNotifyId = ReadU16(file);
  const char* text = MemFile_ReadCString(file);
  if (text) {
    const uint32_t name = SL_GetString(text, SL_USER_GAME);
    XAnim_SetNotify(node, name);
    // Gives back the reference this function took for the lookup, after the node has been handed
    // the name.
    SL_RemoveRefToString(name);
  } else {
    XAnim_ReleaseNotify(node);
  }
  ReadState(file, node);
}

}  // namespace

void XAnim_SaveTreeState(const DObj* dobj, MemFile* memFile) {
  const XAnimTree* tree = DObj_GetTree(dobj);
  if (!tree) return;
  if (tree->root) SaveNode(memFile, tree->root);
  WriteU16(memFile, XANIM_SAVE_END);
}

void XAnim_LoadTreeState(DObj* dobj, MemFile* memFile) {
  XAnimTree* tree = DObj_GetTree(dobj);
  if (!tree) return;
  for (uint16_t index = ReadU16(memFile); index != XANIM_SAVE_END; index = ReadU16(memFile)) {
    if (index == 0 && tree->root) {
      // A second root would sit beside the first where nothing frees it; the tree's own root
      // stays as it is and the saved one is read past.
      XAnimInfo scratch = {};
      ReadNodeFields(memFile, &scratch);
      // The scratch node ends with this pass, so a notify name it was given has to be released
      // here.
      XAnim_ReleaseNotify(&scratch);
      continue;
    }
    // Refuses an index past the set's size.
    XAnimInfo* node = XAnim_CreateInfoPtr(dobj, index, true);
    ReadNodeFields(memFile, node);
  }
}

void DObj_SaveSingleAnimTree(const DObj* dobj, MemFile* memFile) {
  const XAnimTree* tree = DObj_GetTree(dobj);
  if (!XAnim_IsSimpleTree1(tree)) Com_Error(ERR_DROP, "DObj_SaveSingleAnimTree: the instance plays no single animation");
  MemFile_WriteCString(memFile, XAnim_GetSimpleAnimName1(tree));
}

void DObj_LoadSingleAnimTree(DObj* dobj, MemFile* memFile) {
  const char* name = MemFile_ReadCString(memFile);
  // A null and an empty name are both refused before a tree is built from them.
  if (!name || !name[0]) Com_Error(ERR_DROP, "DObj_LoadSingleAnimTree: no animation name");
  DObj_SetTree(dobj, XAnim_CreateSimpleTree1(name));
}
