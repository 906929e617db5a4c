#pragma once
// Anim trees: scripts and engine code name animations by text within a named tree, and get
// {node index, tree index} of the built animation set. While scripts load, every use of an
// animation is chained through its 8-byte operand against the tree current at that point; at
// level start each tree file "animtrees/%s.atr" is parsed, unused animations are pruned, the
// nodes are numbered into a new animation set and every use receives its numbers.
// Set 1 is the byte code's (the game's), set 0 other engine code's. Loading thread only.

#include <cstdint>

#include "anim/xanim.h"

constexpr int SCR_ANIMTREE_SETS = 2;
constexpr int SCR_GAME_ANIMTREE_SET = 1;
constexpr int SCR_MAX_ANIMTREES = 128;  // indices 1 to 127
constexpr int SCR_ANIMTREE_PATH_SIZE = 64;

// Property bits of a block.
constexpr uint32_t SCR_ANIM_LOOPSYNC = 1;
constexpr uint32_t SCR_ANIM_NONLOOPSYNC = 2;
constexpr uint32_t SCR_ANIM_COMPLETE = 8;
constexpr uint32_t SCR_ANIM_ADDITIVE = 16;

void Scr_BeginAnimTrees(int set);
void Scr_EndAnimTrees();
bool Scr_AnimTreesActive();
void Scr_SetAnimTreeKeepAll(bool keepAll);

// "#using_animtree": the tree becomes current (set 1).
void Scr_UsingAnimTree(const char* name, const void* pos);
// The used-animations array of a tree, found or added; index is its index in the set (0 when
// the tree is known but not in this set).
uint32_t Scr_FindOrAddAnimTree(const char* name, uint32_t* index, int set);
// The current tree of the file being loaded: its used-animations array (0 for none) and index.
uint32_t Scr_GetUsingAnimTree(uint8_t* index);
void Scr_SetUsingAnimTree(uint32_t used, uint8_t index);

void Scr_AddAnimReference(uint8_t* operand, uint32_t animName, const void* pos);
void Scr_LinkAnimReference(uint8_t* operand, uint32_t animName, uint32_t used);
void Scr_AddAnimReferenceByName(const char* treeName, const char* animName, uint8_t* operand, int set);

void Scr_BuildAnimTrees(XAnimAllocFunc alloc, int set);
void Scr_BuildAnimTree(uint32_t index, XAnimAllocFunc alloc, int set);
uint32_t Scr_CreateAnimNodes(uint32_t nodes, uint32_t used, XAnimSet* anims, uint32_t first, uint32_t name,
                             uint32_t parent, const char* treeName, uint32_t treeIndex, uint32_t flags, int set);
void Scr_ResolveAnimReferences(uint32_t used, uint32_t nodeIndex, const char* treeName, uint32_t animName,
                               uint32_t treeIndex);
void Scr_CheckAnimsDefined(uint32_t used, const char* treeName);

// Parsing: the nodes of one tree file into a node array; true when it is not empty.
bool Scr_LoadAnimTreeFile(const char* treeName, uint32_t nodes, uint32_t used);
void Scr_AnimTreeParse(const char* text, uint32_t nodes, uint32_t used);
int Scr_AnimTreeParseBlock(uint32_t nodes, uint32_t used, bool addVoid, bool loop, bool complete);
uint32_t Scr_ParseAnimProperties(const char* line);
char* Scr_LoadRawFileTemp(const char* path);
[[noreturn]] void Scr_ParseFatalError(const void* pos, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
bool Scr_IsIdentifier(const char* text);

const XAnimSet* Scr_FindAnimTree(const char* name);
// The built set of the game's tree set at that index (null for an index without one).
const XAnimSet* Scr_GetGameAnimTree(uint32_t treeIndex);
uint32_t Scr_FindAnimTreeIndex(const XAnimSet* anims, int set);
