/*
 * Collects animation uses by name and turns them into node and tree numbers. Between
 * Scr_BeginAnimTrees and Scr_EndAnimTrees, references are chained through their own operands, one
 * chain per name in a tree's used array. Scr_BuildAnimTrees then parses the tree files into nested
 * node arrays, dropping names that have no chain, numbers what is left into an XAnimSet and walks
 * the chains to write the numbers. The steps share s_scrAnim: the tree object, the current tree,
 * the node array being built and the parse cursor. References therefore have to be added before
 * the build, because pruning looks at the chains.
 */
#include "script/scr_animtree.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/memory/hunk.h"
#include "core/platform/com_error.h"
#include "core/text/parse.h"
#include "core/text/q_string.h"
#include "database/db_assettypes.h"
#include "database/db_rawfile.h"
#include "database/db_registry.h"
#include "script/scr_compile.h"
#include "script/scr_parser.h"
#include "script/scr_stringlist.h"
#include "script/scr_variable.h"
#include "script/scr_vm.h"

namespace {

// The build of a tree swaps child 0 for child 1, so the presence of child 1 marks a finished tree.
constexpr uint32_t SCR_TREE_USED_CHILD = 0;   // the used-animations array of a tree object
constexpr uint32_t SCR_TREE_BUILT_CHILD = 1;  // the built set, once built
constexpr int SCR_ANIM_NAME_USAGE = 5;
// The largest tree file read: its text is inflated into temporary hunk memory.
constexpr uint32_t SCR_MAX_ANIMTREE_FILE_SIZE = 0x100000;

// Slots are numbered from 1, so index 0 can mean "no tree". The built pointers stay readable after
// Scr_EndAnimTrees, but the child ids in trees mean nothing once the tree object is released.
struct AnimTreeSet {
  uint32_t count;
  uint32_t trees[SCR_MAX_ANIMTREES];  // children of the anim-tree object by tree index
  XAnimSet* built[SCR_MAX_ANIMTREES];
};

// The object, node and using_ ids are valid only while the trees are active. Both sets share the
// one name object, which is why a tree can be known by name and still have no index in the set
// asked for.
struct AnimTreeGlobals {
  AnimTreeSet sets[SCR_ANIMTREE_SETS];
  uint32_t object;  // tree canonical name -> tree object
  uint32_t nodes;   // the node array of the tree being built
  uint32_t using_;  // the current tree's used-animations array
  uint8_t usingIndex;
  bool keepAll;
  bool active;
  const char* cursor;  // the text being parsed
};

AnimTreeGlobals s_scrAnim;

// Parallel to kPropertyBits: the position of a name selects its bit, so both lists must keep the
// same order.
const char* const kPropertyNames[] = {"loopsync", "nonloopsync", "complete", "additive"};
const uint32_t kPropertyBits[] = {SCR_ANIM_LOOPSYNC, SCR_ANIM_NONLOOPSYNC, SCR_ANIM_COMPLETE, SCR_ANIM_ADDITIVE};

uint32_t Scr_ChildObject(uint32_t parent, uint32_t child) { return Scr_GetChildValue(parent, child).pointerValue; }

// Copied bytewise because an operand may lie at any address in the byte code, where a direct
// pointer load could be misaligned.
uint8_t* Scr_ReadChainLink(const uint8_t* operand) {
  uint8_t* next;
  memcpy(&next, operand, sizeof(next));
  return next;
}

void Scr_WriteChainLink(uint8_t* operand, const uint8_t* next) { memcpy(operand, &next, sizeof(next)); }

// Clears the array's children before giving up the reference, then zeroes the id, so a second call
// does nothing.
void Scr_ReleaseArray(uint32_t* id) {
  if (!*id) return;
  Scr_ClearObject(*id);
  Scr_RemoveRefToObject(*id);
  *id = 0;
}

void Scr_ReleaseTreeObject() {
  Scr_ReleaseArray(&s_scrAnim.object);
  Scr_ReleaseArray(&s_scrAnim.nodes);
}

// A name child (not the properties under integer key 0) of a node array.
bool Scr_IsNodeName(uint32_t nodes, uint32_t child) {
  return Scr_GetChildName(nodes, child) != Scr_ArrayIndexName(0);
}

bool Scr_IsBlock(uint32_t nodes, uint32_t child) { return Scr_GetChildType(nodes, child) == VAR_POINTER; }

// Properties sit under integer key 0 of the block itself. A block without that key has no flags.
uint32_t Scr_BlockFlags(uint32_t block) {
  const uint32_t child = Scr_FindArrayVariable(block, 0);
  return child ? static_cast<uint32_t>(Scr_GetChildValue(block, child).intValue) : 0;
}

bool Scr_HasNodes(uint32_t nodes) { return Scr_GetFirstChild(nodes) != 0; }

// Counts a block as its descendants plus itself, and the top array as its nodes plus the root. For
// leaf a and block b with leaves c and d, b gives 2 + 1 = 3 and the tree gives 1 + 3 + 1 = 5. An
// empty array gives 0, which agrees with the parser removing empty blocks.
uint32_t Scr_CountAnimNodes(uint32_t nodes) {
  uint32_t sum = 0;
  for (uint32_t c = Scr_GetFirstChild(nodes); c; c = Scr_GetNextSibling(nodes, c)) {
    if (!Scr_IsNodeName(nodes, c)) continue;
    sum += Scr_IsBlock(nodes, c) ? Scr_CountAnimNodes(Scr_ChildObject(nodes, c)) : 1;
  }
  return sum ? sum + 1 : 0;
}

const char* Scr_TreeNameOf(uint32_t treeChild) {
  return SL_ConvertToString(Scr_GetChildName(s_scrAnim.object, treeChild));
}

}  // namespace

// The position is not used. Callers rely on this not returning: the parser goes on after its
// checks as if they had held. The text is cut at 1023 characters and passed through "%s" so that
// percent signs in it are not formatted again.
void Scr_ParseFatalError(const void*, const char* fmt, ...) {
  char text[1024];
  va_list args;
  va_start(args, fmt);
  vsnprintf(text, sizeof(text), fmt, args);
  va_end(args);
  Sys_Error("%s", text);
}

// An empty string passes, so the block parser tests for an empty token first.
bool Scr_IsIdentifier(const char* text) {
  for (const char* c = text; *c; c++) {
    const bool ok = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9') || *c == '_';
    if (!ok) return false;
  }
  return true;
}

// State

void Scr_BeginAnimTrees(int set) {
  // Only the chosen set is emptied; the tree object is replaced for both.
  AnimTreeSet& s = s_scrAnim.sets[set];
  s.count = 0;
  memset(s.trees, 0, sizeof(s.trees));
  memset(s.built, 0, sizeof(s.built));
  Scr_ReleaseTreeObject();
  s_scrAnim.object = Scr_AllocArray();
  s_scrAnim.using_ = 0;
  s_scrAnim.usingIndex = 0;
  s_scrAnim.active = true;
}

void Scr_EndAnimTrees() {
  Scr_ReleaseTreeObject();
  s_scrAnim.using_ = 0;
  s_scrAnim.usingIndex = 0;
  // Drops in one call the string references taken under this user, such as the names from
  // Scr_AddAnimReferenceByName and "root", so their takers do not release them one by one.
  SL_ReleaseUser(SL_USER_SCRIPT);
  s_scrAnim.active = false;
}

bool Scr_AnimTreesActive() { return s_scrAnim.active; }
void Scr_SetAnimTreeKeepAll(bool keepAll) { s_scrAnim.keepAll = keepAll; }

uint32_t Scr_GetUsingAnimTree(uint8_t* index) {
  *index = s_scrAnim.usingIndex;
  return s_scrAnim.using_;
}

void Scr_SetUsingAnimTree(uint32_t used, uint8_t index) {
  s_scrAnim.using_ = used;
  s_scrAnim.usingIndex = index;
}

// Finds the tree by canonical name, or adds it to the given set, and returns the array that
// collects its references.
uint32_t Scr_FindOrAddAnimTree(const char* name, uint32_t* index, int set) {
  AnimTreeSet& s = s_scrAnim.sets[set];
  const uint32_t fileName = Scr_CreateCanonicalFilename(name);
  uint32_t child = Scr_FindVariable(s_scrAnim.object, fileName);
  *index = 0;
  if (child) {
    for (uint32_t i = 1; i <= s.count; i++) {
      if (s.trees[i] == child) *index = i;
    }
  } else {
    // Slot 0 is unused, so the last index is 127: with 126 trees the test is 127 >= 128 and one
    // more fits, with 127 it fails.
    if (s.count + 1 >= SCR_MAX_ANIMTREES) {
      // Released before the error is raised, since control may not come back from it.
      SL_RemoveRefToString(fileName);
      Com_Error(ERR_DROP, "\x1fmore than %d anim trees", SCR_MAX_ANIMTREES - 1);
      return 0;
    }
    child = Scr_GetNewVariable(s_scrAnim.object, fileName);
    s.trees[++s.count] = child;
    *index = s.count;
  }
  SL_RemoveRefToString(fileName);
  const uint32_t tree = Scr_GetObjectOfVariable(s_scrAnim.object, child);
  return Scr_GetArrayOfVariable(tree, Scr_GetVariable(tree, SCR_TREE_USED_CHILD));
}

void Scr_UsingAnimTree(const char* name, const void* pos) {
  if (!Scr_IsIdentifier(name)) Scr_ParseFatalError(pos, "bad anim tree name: %s", name);
  uint32_t index = 0;
  s_scrAnim.using_ = Scr_FindOrAddAnimTree(name, &index, SCR_GAME_ANIMTREE_SET);
  // The index is at most 127, so it fits the byte.
  s_scrAnim.usingIndex = static_cast<uint8_t>(index);
}

// Puts the operand at the head of the chain for its name. After uses A and then B, the child
// points to B, B holds the address of A and A holds null. The operand must have room for a whole
// pointer until the build overwrites it.
void Scr_LinkAnimReference(uint8_t* operand, uint32_t animName, uint32_t used) {
  const uint32_t child = Scr_FindVariable(used, animName);
  ScriptChildVariable* c;
  if (child) {
    c = Scr_GetChild(Scr_PoolOf(used), child);
    Scr_WriteChainLink(operand, reinterpret_cast<const uint8_t*>(c->value.codePosValue));
  } else {
    // The first use of a name creates its child. That child is also what keeps the animation from
    // being pruned when the tree file is parsed.
    c = Scr_GetChild(Scr_PoolOf(used), Scr_GetNewVariable(used, animName));
    Scr_WriteChainLink(operand, nullptr);
  }
  c->type = VAR_CODEPOS;
  c->value.raw = 0;
  c->value.codePosValue = reinterpret_cast<const char*>(operand);
}

void Scr_AddAnimReference(uint8_t* operand, uint32_t animName, const void* pos) {
  if (!s_scrAnim.using_) Scr_ParseFatalError(pos, "#using_animtree was not specified");
  Scr_LinkAnimReference(operand, animName, s_scrAnim.using_);
}

void Scr_AddAnimReferenceByName(const char* treeName, const char* animName, uint8_t* operand, int set) {
  uint32_t index = 0;
  const uint32_t used = Scr_FindOrAddAnimTree(treeName, &index, set);
  // Lowercased like the names read from the tree file, because the two are matched by string id.
  const uint32_t anim = SL_GetLowercaseString(animName, SL_USER_SCRIPT, SCR_ANIM_NAME_USAGE);
  Scr_LinkAnimReference(operand, anim, used);
}

// Building

void Scr_ResolveAnimReferences(uint32_t used, uint32_t nodeIndex, const char* treeName, uint32_t animName,
                               uint32_t treeIndex) {
  // A node that nothing refers to has no child here and needs no numbers.
  const uint32_t child = Scr_FindVariable(used, animName);
  if (!child) return;
  ScriptChildVariable* c = Scr_GetChild(Scr_PoolOf(used), child);
  auto* operand = reinterpret_cast<uint8_t*>(const_cast<char*>(c->value.codePosValue));
  // An empty chain under an existing child means the name was already resolved, so a second node
  // in the tree has the same name. Only referenced names are caught this way; the parser itself
  // checks for repeats within one block.
  if (!operand) {
    Com_Error(ERR_DROP, "\x1f" "duplicate animation '%s' in 'animtrees/%s.atr'", SL_ConvertToString(animName), treeName);
    return;
  }
  while (operand) {
    // The link has to be read before the write below, which covers its first bytes.
    uint8_t* next = Scr_ReadChainLink(operand);
    // Two little-endian 16-bit numbers, node first: node 300 in tree 2 becomes the bytes 2C 01 02
    // 00.
    const uint8_t value[4] = {static_cast<uint8_t>(nodeIndex), static_cast<uint8_t>(nodeIndex >> 8),
                              static_cast<uint8_t>(treeIndex), static_cast<uint8_t>(treeIndex >> 8)};
    memcpy(operand, value, sizeof(value));
    operand = next;
  }
  // The child stays with a null chain. That marks the name as resolved, both for the duplicate
  // test above and for Scr_CheckAnimsDefined.
  c->value.codePosValue = nullptr;
}

// A set keeps the texts of its names: they live until the game's strings go, as the set does.
static const char* Scr_KeepAnimName(uint32_t name) {
  return SL_ConvertToString(SL_GetStringOfType(SL_ConvertToString(name), SL_USER_GAME, MT_TYPE_ANIM_TREE_NODE));
}

// Numbers one block. Its direct children take consecutive indices from first, and the descendants
// of its sub-blocks follow after them; the return value is the next free index. With leaf a and
// then block b holding c and d, the top call has first 1 and count 2, so a is 1 and b is 2. The
// call for b starts at 3, numbers c and d as 3 and 4, and returns 5, the total from
// Scr_CountAnimNodes.
uint32_t Scr_CreateAnimNodes(uint32_t nodes, uint32_t used, XAnimSet* anims, uint32_t first, uint32_t name,
                             uint32_t parent, const char* treeName, uint32_t treeIndex, uint32_t flags, int set) {
  uint32_t count = 0;
  for (uint32_t c = Scr_GetFirstChild(nodes); c; c = Scr_GetNextSibling(nodes, c)) {
    if (Scr_IsNodeName(nodes, c)) count++;
  }
  // Only the game's trees enter the script checksum. The fold runs in numbering order, so changing
  // the order of the values or of the walk changes the result.
  if (set == SCR_GAME_ANIMTREE_SET) {
    uint32_t h = g_scrVm.checksum;
    for (uint32_t v : {parent, first, count, flags}) h = Scr_FoldChecksum(h, v);
    g_scrVm.checksum = h;
  }
  XAnim_SetNodeChildren(anims, static_cast<int>(parent), name, static_cast<int>(first),
                        static_cast<int>(count), flags);
  // The range for the direct children is reserved before any sub-block is numbered, which keeps
  // siblings contiguous.
  uint32_t next = first + count;
  uint32_t index = first;
  // Additive blocks are numbered after every other child.
  for (int pass = 0; pass < 2; pass++) {
    for (uint32_t c = Scr_GetFirstChild(nodes); c; c = Scr_GetNextSibling(nodes, c)) {
      if (!Scr_IsNodeName(nodes, c)) continue;
      const bool block = Scr_IsBlock(nodes, c);
      const uint32_t blockFlags = block ? Scr_BlockFlags(Scr_ChildObject(nodes, c)) : 0;
      const bool additive = block && (blockFlags & SCR_ANIM_ADDITIVE);
      // Pass 0 takes leaves and ordinary blocks, pass 1 the additive blocks. The index runs on
      // across both passes, so each child is numbered once.
      if (additive != (pass == 1)) continue;
      const uint32_t childName = Scr_GetChildName(nodes, c);
      if (block) {
        // The child's own index becomes the parent of the nested call, which also moves next past
        // the whole sub-block.
        next = Scr_CreateAnimNodes(Scr_ChildObject(nodes, c), used, anims, next, childName, index, treeName, treeIndex,
                                   blockFlags, set);
      } else {
        if (set == SCR_GAME_ANIMTREE_SET) g_scrVm.checksum = Scr_FoldChecksum(g_scrVm.checksum, index);
        XAnim_SetLeafAnim(anims, static_cast<int>(index), Scr_KeepAnimName(childName));
      }
      Scr_ResolveAnimReferences(used, index, treeName, childName, treeIndex);
      index++;
    }
  }
  return next;
}

// Runs after the nodes are numbered: a chain that is still there names an animation for which the
// tree had no node.
void Scr_CheckAnimsDefined(uint32_t used, const char* treeName) {
  for (uint32_t c = Scr_GetFirstChild(used); c; c = Scr_GetNextSibling(used, c)) {
    const char* operand = Scr_GetChildValue(used, c).codePosValue;
    if (!operand) continue;
    const char* anim = SL_ConvertToString(Scr_GetChildName(used, c));
    // For a use inside byte code the operand is itself the position to report; other operands have
    // no script position.
    if (Scr_IsInScriptCode(operand)) {
      Scr_LinkFatalError(operand, "animation '%s' not defined in anim tree '%s'", anim, treeName);
    }
    Com_Error(ERR_DROP, "\x1f" "animation '%s' not defined in anim tree '%s'", anim, treeName);
  }
}

void Scr_BuildAnimTree(uint32_t index, XAnimAllocFunc alloc, int set) {
  AnimTreeSet& s = s_scrAnim.sets[set];
  const uint32_t treeChild = s.trees[index];
  const uint32_t tree = Scr_ChildObject(s_scrAnim.object, treeChild);
  // Already built, so a repeated call leaves the finished set alone.
  if (Scr_FindVariable(tree, SCR_TREE_BUILT_CHILD)) return;
  const uint32_t usedChild = Scr_FindVariable(tree, SCR_TREE_USED_CHILD);
  // Nothing collected references for this tree, so it gets no set.
  if (!usedChild) {
    s.built[index] = nullptr;
    return;
  }
  const uint32_t used = Scr_ChildObject(tree, usedChild);
  const char* treeName = Scr_TreeNameOf(treeChild);
  // Kept where the end of the trees finds it, also when an error ends the build.
  Scr_ReleaseArray(&s_scrAnim.nodes);
  const uint32_t nodes = s_scrAnim.nodes = Scr_AllocArray();
  // Fails for a missing file and for a path that is too long; both are reported as an unknown
  // tree.
  if (!Scr_LoadAnimTreeFile(treeName, nodes, used)) {
    Com_Error(ERR_DROP, "\x1f" "unknown anim tree '%s'", treeName);
    return;
  }
  XAnimSet* anims = XAnim_CreateAnims(treeName, static_cast<int>(Scr_CountAnimNodes(nodes)), alloc);
  // Held by the anim-tree owner bit, so that an error in the build leaves no reference.
  const uint32_t root = SL_GetStringOfType("root", SL_USER_SCRIPT, SCR_ANIM_NAME_USAGE);
  // The root is node 0 and has no entry in the file, so uses of the name "root" are resolved here.
  // A node called "root" in the file would then count as a duplicate if that name is used.
  Scr_ResolveAnimReferences(used, 0, treeName, root, index);
  // Node 0 is the parent, so numbering starts at 1, and the root carries no flags.
  Scr_CreateAnimNodes(nodes, used, anims, 1, root, 0, treeName, index, 0, set);
  XAnim_FinishAnimSet(anims);
  s.built[index] = anims;
  Scr_CheckAnimsDefined(used, treeName);
  // The used array goes only after the check above has read it; from here on the tree object holds
  // the built set instead.
  Scr_RemoveVariable(tree, usedChild);
  Scr_ReleaseArray(&s_scrAnim.nodes);
  ScriptChildVariable* built = Scr_GetChild(Scr_PoolOf(tree), Scr_GetNewVariable(tree, SCR_TREE_BUILT_CHILD));
  built->type = VAR_CODEPOS;
  built->value.raw = 0;
  built->value.codePosValue = reinterpret_cast<const char*>(anims);
}

void Scr_BuildAnimTrees(XAnimAllocFunc alloc, int set) {
  for (uint32_t i = 1; i <= s_scrAnim.sets[set].count; i++) Scr_BuildAnimTree(i, alloc, set);
}

// Parsing

char* Scr_LoadRawFileTemp(const char* path) {
  // Asked before the lookup, so that a default asset counts as a missing file and is not parsed as
  // a tree.
  if (DB_IsXAssetDefault(ASSET_TYPE_RAWFILE, path)) return nullptr;
  const auto* raw = static_cast<const RawFile*>(DB_FindXAssetHeader(ASSET_TYPE_RAWFILE, path, 0));
  if (!raw) return nullptr;
  if (raw->len > SCR_MAX_ANIMTREE_FILE_SIZE) {
    Com_Error(ERR_DROP, "\x1f'%s' is larger than %u bytes", path, SCR_MAX_ANIMTREE_FILE_SIZE);
    return nullptr;
  }
  const int size = DB_GetRawFileBufferSize(raw);
  auto* text = static_cast<char*>(Hunk_AllocateTempMemoryHigh(static_cast<size_t>(size)));
  DB_InflateRawFile(raw, text, size);
  // The text lives in temporary high hunk memory. The caller has to clear that memory once it is
  // done with the text.
  return text;
}

// Combines the bits of the words on one line: "loopsync complete" gives 1 | 8 = 9, and a blank
// line gives 0. Case does not matter, and an unknown word is fatal.
uint32_t Scr_ParseAnimProperties(const char* line) {
  uint32_t flags = 0;
  char word[PARSE_TOKEN_SIZE];
  for (const char* p = line; *p;) {
    while (*p == ' ' || *p == '\t' || *p == '\r') p++;
    if (!*p) break;
    size_t n = 0;
    while (*p && *p != ' ' && *p != '\t' && *p != '\r' && n + 1 < sizeof(word)) word[n++] = *p++;
    word[n] = 0;
    bool known = false;
    for (size_t i = 0; i < sizeof(kPropertyNames) / sizeof(kPropertyNames[0]); i++) {
      if (I_stricmp(word, kPropertyNames[i]) == 0) {
        flags |= kPropertyBits[i];
        known = true;
      }
    }
    if (!known) Scr_ParseFatalError(nullptr, "unknown anim property");
  }
  return flags;
}

// Parses up to the closing brace (returns 0) or the end of the text (returns 1); the caller
// decides which of the two is an error. A name is added at once, but an unused one is removed only
// when the following token shows that it is a leaf. If a block follows, the name must survive
// until it is known whether anything inside is used.
int Scr_AnimTreeParseBlock(uint32_t nodes, uint32_t used, bool addVoid, bool loop, bool complete) {
  uint32_t name = 0;  // the child of the last name
  bool pruned = false;
  for (;;) {
    const char* token = Com_ParseToken(&s_scrAnim.cursor);
    // Both conditions are needed: the last token of the text may come with a null cursor and still
    // has to be handled.
    if (!s_scrAnim.cursor && !token[0]) {
      if (name && pruned) Scr_RemoveVariable(nodes, name);
      // A block that must exist but lost all its children gets one void leaf, so that it is not
      // dropped as empty.
      if (addVoid && !Scr_HasNodes(nodes)) {
        const uint32_t leaf = SL_GetString(loop ? "void_loop" : "void", 0);
        Scr_GetNewVariable(nodes, leaf);
        SL_RemoveRefToString(leaf);
      }
      return 1;
    }
    uint32_t flags = 0;
    bool open = false;
    if (token[0] && Scr_IsIdentifier(token)) {
      if (name && pruned) Scr_RemoveVariable(nodes, name);
      const uint32_t id = SL_GetLowercaseString(token, 0, SCR_ANIM_NAME_USAGE);
      if (Scr_FindVariable(nodes, id)) Scr_ParseFatalError(nullptr, "duplicate animation");
      name = Scr_GetNewVariable(nodes, id);
      // A name is kept if it lies in a complete block, if something refers to it, or if everything
      // is kept.
      pruned = !complete && !Scr_FindVariable(used, id) && !s_scrAnim.keepAll;
      // The new child holds the name from here, so the local reference can go.
      SL_RemoveRefToString(id);
      const char* next = Com_ParseTokenOnLine(&s_scrAnim.cursor);
      // Nothing more on the line: either a leaf, or a block whose brace stands on a later line.
      // The next round of the loop finds out which.
      if (!next[0]) continue;
      if (Scr_IsIdentifier(next)) Scr_ParseFatalError(nullptr, "FIXME: aliases not yet implemented");
      if (strcmp(next, ":") != 0) Scr_ParseFatalError(nullptr, "bad token");
      flags = Scr_ParseAnimProperties(Com_ParseRestOfLine(&s_scrAnim.cursor));
      token = Com_ParseToken(&s_scrAnim.cursor);
      if (token[0] != '{') Scr_ParseFatalError(nullptr, "properties cannot be applied to primitive animations");
      open = true;
    }
    if (token[0] == '}') {
      if (token[1]) Scr_ParseFatalError(nullptr, "bad token");
      if (Com_ParseTokenOnLine(&s_scrAnim.cursor)[0]) Scr_ParseFatalError(nullptr, "token not allowed after '}'");
      if (name && pruned) Scr_RemoveVariable(nodes, name);
      if (addVoid && !Scr_HasNodes(nodes)) {
        const uint32_t leaf = SL_GetString(loop ? "void_loop" : "void", 0);
        Scr_GetNewVariable(nodes, leaf);
        SL_RemoveRefToString(leaf);
      }
      return 0;
    }
    if (token[0] == '{' || open) {
      if (token[1]) Scr_ParseFatalError(nullptr, "bad token");
      if (Com_ParseTokenOnLine(&s_scrAnim.cursor)[0]) Scr_ParseFatalError(nullptr, "token not allowed after '{'");
      if (!name) Scr_ParseFatalError(nullptr, "no animation specified for this block");
      const uint32_t block = Scr_GetArrayOfVariable(nodes, name);
      // Completeness passes down to nested blocks. A block's own "complete" counts only if the
      // block itself is kept, so an unused complete block does not pull in its contents.
      const bool blockComplete = complete || ((flags & SCR_ANIM_COMPLETE) && !pruned);
      // An unused block gets no void leaf, so it can end up empty and be removed below; a used one
      // stays.
      if (Scr_AnimTreeParseBlock(block, used, !pruned, (flags & SCR_ANIM_LOOPSYNC) != 0, blockComplete)) {
        Scr_ParseFatalError(nullptr, "unexpected end of file");
      }
      if (Scr_HasNodes(block)) {
        // The properties are stored only after the emptiness test, because Scr_HasNodes counts any
        // child and would take them for a node.
        ScriptChildVariable* props = Scr_GetChild(Scr_PoolOf(block), Scr_GetNewArrayVariableAtEnd(block, 0));
        props->type = VAR_INTEGER;
        props->value.raw = 0;
        props->value.intValue = static_cast<int32_t>(flags);
      } else {
        Scr_RemoveVariable(nodes, name);
      }
      // The block is settled, so the next token must not prune it, and a second brace without a
      // new name is an error.
      name = 0;
      pruned = false;
      continue;
    }
    Scr_ParseFatalError(nullptr, "bad token");
  }
}

void Scr_AnimTreeParse(const char* text, uint32_t nodes, uint32_t used) {
  Com_BeginParseSession("Scr_AnimTreeParse");
  s_scrAnim.cursor = text;
  // The top level gets a void leaf when nothing is left, so a tree whose names were all pruned
  // still has a node. It has to end with the text; a stray closing brace returns 0 and is fatal.
  const int ended = Scr_AnimTreeParseBlock(nodes, used, true, false, false);
  Com_EndParseSession();
  if (!ended) Scr_ParseFatalError(nullptr, "bad token");
}

bool Scr_LoadAnimTreeFile(const char* treeName, uint32_t nodes, uint32_t used) {
  char path[SCR_ANIMTREE_PATH_SIZE];
  // The fixed parts take 14 characters, so a tree name of up to 49 fits the 64-byte buffer with
  // its terminator.
  if (snprintf(path, sizeof(path), "animtrees/%s.atr", treeName) >= static_cast<int>(sizeof(path))) return false;
  char* text = Scr_LoadRawFileTemp(path);
  if (!text) return false;
  Scr_AnimTreeParse(text, nodes, used);
  // The text can go now, since the node array holds string ids and not pointers into it.
  Hunk_ClearTempMemoryHigh();
  return Scr_HasNodes(nodes);
}

// Lookups

const XAnimSet* Scr_FindAnimTree(const char* name) {
  // The lookup by name works only while the trees are active. After that, the sets can still be
  // reached by index.
  if (!s_scrAnim.object) return nullptr;
  const uint32_t fileName = Scr_CreateCanonicalFilename(name);
  const uint32_t child = Scr_FindVariable(s_scrAnim.object, fileName);
  SL_RemoveRefToString(fileName);
  if (!child) return nullptr;
  const uint32_t tree = Scr_ChildObject(s_scrAnim.object, child);
  const uint32_t built = Scr_FindVariable(tree, SCR_TREE_BUILT_CHILD);
  return built ? reinterpret_cast<const XAnimSet*>(Scr_GetChildValue(tree, built).codePosValue) : nullptr;
}

const XAnimSet* Scr_GetGameAnimTree(uint32_t treeIndex) {
  // Index 0 passes this test and gives null, as Scr_BuildAnimTrees fills slots from 1.
  if (treeIndex >= SCR_MAX_ANIMTREES) return nullptr;
  return s_scrAnim.sets[SCR_GAME_ANIMTREE_SET].built[treeIndex];
}

// The inverse of Scr_GetGameAnimTree for either set; 0 means not found, which is no valid tree
// index.
uint32_t Scr_FindAnimTreeIndex(const XAnimSet* anims, int set) {
  for (uint32_t i = s_scrAnim.sets[set].count; i >= 1; i--) {
    if (s_scrAnim.sets[set].built[i] == anims) return i;
  }
  return 0;
}
