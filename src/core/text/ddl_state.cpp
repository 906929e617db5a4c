/*
 * Walks a data definition with a small cursor that holds the current member, its bit offset and
 * the chosen array element. A walk starts at the root with DDL_StateInit and goes on by name, name
 * hash, enum value or index. Moves by name and by hash meet in DDL_MoveToMemberHash, which looks
 * at where the cursor stands to pick the root struct, an enum-indexed array or a struct member.
 * The path functions copy the start into the target and then step the target in place. The cursor
 * only borrows its pointers, so the definition must outlive it.
 */
#include "core/text/ddl_state.h"

#include <cstdarg>
#include <cstdlib>

#include "core/text/ddl_local.h"
#include "core/text/q_string.h"

// A null member marks the root, so the first move by name searches struct 0 of the definition. The
// caller owns the state and gets the same pointer back.
DDLState* DDL_StateInit(DDLState* state, const DDLDef* ddlDef) {
  state->isValid = 1;
  state->offset = 0;
  state->arrayIndex = -1;
  state->member = nullptr;
  state->ddlDef = ddlDef;
  return state;
}

bool DDL_CopyState(const DDLState* from, DDLState* to) {
  if (!from || !to) {
    return false;
  }
  *to = *from;
  return true;
}

// Size 1 does not count as an array here, so such a member is used without choosing an index
// first.
static bool DDL_IsPlainArrayMember(const DDLMemberDef* member) {
  return member->arraySize >= 2 && member->enumIndex == DDL_NOT_ENUM_INDEXED;
}

// The enum index alone decides, whatever the size: an enum-indexed member with one element must
// still be entered through an enum value. This keeps the two array kinds apart, so no member is
// both.
static bool DDL_IsEnumArrayMember(const DDLMemberDef* member) {
  return member->enumIndex != DDL_NOT_ENUM_INDEXED;
}

bool DDL_StateIsUnindexedArray(const DDLState* state) {
  return state && state->member && DDL_IsPlainArrayMember(state->member) && state->arrayIndex == -1;
}

bool DDL_StateIsArray(const DDLState* state) { return DDL_StateIsUnindexedArray(state); }

bool DDL_StateIsPlainArrayElement(const DDLState* state) {
  return state && state->member && DDL_IsPlainArrayMember(state->member) && state->arrayIndex != -1;
}

bool DDL_StateIsUnindexedEnumArray(const DDLState* state) {
  return state && state->member && DDL_IsEnumArrayMember(state->member) && state->arrayIndex == -1;
}

bool DDL_StateIsEnumArrayElement(const DDLState* state) {
  return state && state->member && DDL_IsEnumArrayMember(state->member) && state->arrayIndex != -1;
}

static bool DDL_StateIsAnyUnindexedArray(const DDLState* state) {
  return DDL_StateIsUnindexedArray(state) || DDL_StateIsUnindexedEnumArray(state);
}

// A leaf holds a value that can be read directly. An int array is not a leaf until an element is
// chosen; a struct and the root never are.
bool DDL_StateIsLeaf(const DDLState* state) {
  return state && state->member && state->member->type != DDL_STRUCT_TYPE &&
         !DDL_StateIsAnyUnindexedArray(state);
}

int DDL_StateGetBitSize(const DDLState* state) {
  if (!state || !state->member) {
    return 0;
  }
  // Before an element is chosen the size is that of the whole member; afterwards, or for a member
  // that is no array, it is that of one element.
  if (DDL_StateIsAnyUnindexedArray(state)) {
    return state->member->bitSize;
  }
  return DDL_ElementBits(state->member);
}

int DDL_GetMemberBitSize(const DDLState* state) {
  return state && state->member ? state->member->bitSize : 0;
}

int DDL_GetMemberType(const DDLState* state) {
  return state && state->member ? static_cast<int>(state->member->type) : -1;
}

// There is no test for a boolean type: a one-bit member counts as one unless it is an enum, since
// an enum can also fit in one bit.
bool DDL_IsBoolMember(const DDLState* state) {
  return state && state->member && state->member->bitSize == 1 &&
         state->member->type != DDL_ENUM_TYPE;
}

static const char* DDL_StateMemberName(const DDLState* state) {
  return state && state->member && state->member->name ? state->member->name : "";
}

static const char* DDL_StructName(const DDLStructDef* structDef) {
  return structDef && structDef->name ? structDef->name : "";
}


// Built whole before it is stored, so that `to` may be `from`.
static void DDL_SetState(DDLState* to, const DDLDef* ddlDef, const DDLMemberDef* member,
                         uint32_t offset, int arrayIndex) {
  DDLState moved;
  moved.isValid = 1;
  moved.member = member;
  moved.offset = offset;
  moved.arrayIndex = arrayIndex;
  moved.ddlDef = ddlDef;
  *to = moved;
}

static void DDL_SetMemberState(DDLState* to, const DDLDef* ddlDef, const DDLMemberDef* member,
                               uint32_t offset) {
  DDL_SetState(to, ddlDef, member, offset, -1);
}

// Element `index` of the array member `from` stands on.
static void DDL_SetElementState(const DDLState* from, DDLState* to, int index) {
  // Elements lie back to back, so the offset grows by the element's bits times the index: from bit
  // 100, index 3 of 8-bit elements lands on bit 124. The index must have been checked by the
  // caller, because a negative one would wrap in the unsigned product.
  const DDLMemberDef* member = from->member;
  DDL_SetState(to, from->ddlDef, member,
               from->offset +
                   static_cast<uint32_t>(DDL_ElementBits(member)) * static_cast<uint32_t>(index),
               index);
}

bool DDL_StateMoveToIndex(const DDLState* from, DDLState* to, int index) {
  if (!from || !to) {
    return false;
  }
  const DDLMemberDef* member = from->member;
  // The root has no member and so no elements; it is refused here together with an index outside 0
  // to arraySize - 1. The message then reports size 0.
  if (!member || index < 0 || index >= member->arraySize) {
    DDL_PrintError("DDL: Array index overflow: '%s[%d]' in %s. Array size is %d.\n",
                   DDL_StateMemberName(from), index, DDL_DefName(from->ddlDef),
                   member ? member->arraySize : 0);
    return false;
  }
  DDL_SetElementState(from, to, index);
  return true;
}

bool DDL_MoveToIndex(const DDLState* from, DDLState* to, int index) {
  return DDL_StateMoveToIndex(from, to, index);
}

static void DDL_PrintNotFound(uint32_t hash, const char* name, const DDLStructDef* structDef) {
  if (name) {
    DDL_PrintError("DDL: Could not find '%s' in '%s'.\n", name, DDL_StructName(structDef));
  } else {
    DDL_PrintError("DDL: Could not find '%u' in '%s'.\n", hash, DDL_StructName(structDef));
  }
}

// The name, when given, is used only in the message.
bool DDL_StateMoveToStructMember(const DDLState* from, DDLState* to, uint32_t hash,
                                 const char* name) {
  // Neither state may be null here; the name and hash moves test both before they come this way.
  const DDLMemberDef* source = from->member;
  const DDLStructDef* structDef = source && source->type == DDL_STRUCT_TYPE
                                      ? DDL_GetStruct(from->ddlDef, source->externalIndex)
                                      : nullptr;
  if (!structDef) {
    DDL_PrintError("DDL: Trying to move into a leaf member. '%s' expected to be a struct.\n",
                   DDL_StateMemberName(from));
    return false;
  }
  // The search gives a position in the struct's member list, with a negative result for no match,
  // so it must be tested before it indexes members.
  int index = DDL_FindMemberByHash(structDef, hash);
  if (index < 0) {
    DDL_PrintNotFound(hash, name, structDef);
    return false;
  }
  const DDLMemberDef* member = &structDef->members[index];
  // A member's offset counts from its own struct, so it is added to where that struct starts: a
  // member at bit 16 of a struct at bit 200 is at bit 216.
  DDL_SetMemberState(to, from->ddlDef, member, from->offset + member->offset);
  return true;
}

bool DDL_StateMoveToEnumHash(const DDLState* from, DDLState* to, uint32_t hash) {
  const DDLMemberDef* member = from->member;
  int index =
      member ? DDL_FindEnumValue(from->ddlDef, static_cast<int>(member->enumIndex), hash) : -1;
  // The negative test comes first because it also covers a null member, which the size test would
  // dereference. An enum value past the array's size has no element and is refused too.
  if (index < 0 || index >= member->arraySize) {
    DDL_PrintError("DDL: Enum Index '%u' not found.\n", hash);
    return false;
  }
  DDL_SetElementState(from, to, index);
  return true;
}

// Steps 4 to 8 of a move by name, shared with the move by hash.
static bool DDL_MoveToMemberHash(const DDLState* from, DDLState* to, uint32_t hash,
                                 const char* name) {
  const DDLMemberDef* source = from->member;
  // An unindexed array passes this test even when its elements are no structs, because an
  // enum-indexed one still takes a hash to choose its element. A plain one is then judged by
  // DDL_StateMoveToStructMember.
  if (source && source->type != DDL_STRUCT_TYPE && !DDL_StateIsAnyUnindexedArray(from)) {
    DDL_PrintError("DDL: Trying to move into a leaf member. '%s' expected to be a struct.\n",
                   DDL_StateMemberName(from));
    return false;
  }
  // At the root there is no member to read a struct index from, so struct 0 is searched and the
  // member's own offset is already the full one.
  if (!source) {
    const DDLStructDef* root = DDL_GetStruct(from->ddlDef, 0);
    int index = DDL_FindMemberByHash(root, hash);
    if (index < 0) {
      DDL_PrintNotFound(hash, name, root);
      return false;
    }
    const DDLMemberDef* member = &root->members[index];
    DDL_SetMemberState(to, from->ddlDef, member, member->offset);
    return true;
  }
  // This must come before the struct move: in an enum-indexed array of structs the hash names the
  // element, and only the next move names a member within it.
  if (DDL_StateIsUnindexedEnumArray(from)) {
    return DDL_StateMoveToEnumHash(from, to, hash);
  }
  return DDL_StateMoveToStructMember(from, to, hash, name);
}

bool DDL_StateMoveToName(const DDLState* from, DDLState* to, const char* name) {
  if (!to || !from || !from->isValid) {
    return false;
  }
  if (!name) {
    DDL_PrintError("DDL: Trying to move from '%s' into an null name.\n", DDL_StateMemberName(from));
    return false;
  }
  if (DDL_IsRestrictedName(name)) {
    DDL_PrintError("DDL: Trying to move from '%s' into a restricted name '%s'.\n",
                   DDL_StateMemberName(from), name);
    return false;
  }
  // The text is kept beside its hash so that a failed search can print the name instead of a
  // number.
  return DDL_MoveToMemberHash(from, to, DDL_HashName(name), name);
}

bool DDL_MoveToName(const DDLState* from, DDLState* to, const char* name) {
  return DDL_StateMoveToName(from, to, name);
}

bool DDL_StateMoveToNameHash(const DDLState* from, DDLState* to, uint32_t hash) {
  if (!to || !from || !from->isValid) {
    return false;
  }
  // Hash 0 stands for no name and is refused before any search.
  if (hash == 0) {
    DDL_PrintError("DDL: Trying to move from '%s' into an null name.\n", DDL_StateMemberName(from));
    return false;
  }
  return DDL_MoveToMemberHash(from, to, hash, nullptr);
}

bool DDL_MoveToNameHash(const DDLState* from, DDLState* to, uint32_t hash) {
  return DDL_StateMoveToNameHash(from, to, hash);
}

bool DDL_MoveToPath(const DDLState* from, DDLState* to, int count, const char* const* parts) {
  if (from && to) {
    *to = *from;
  }
  // An empty path succeeds, and the copy made above is its whole result.
  if (count < 1) {
    return true;
  }
  if (!to || !parts) {
    return false;
  }
  for (int i = 0; i < count; i++) {
    const char* part = parts[i];
    // The kind of step is decided again for every part, from where the last one ended. With the
    // parts "players", "3", "score", the "3" is an index only if "players" led to a plain array;
    // otherwise it would be looked up as a name.
    if (DDL_StateIsUnindexedArray(to)) {
      // A null part or one that does not start with a number becomes index 0.
      int number = part ? atoi(part) : 0;
      if (!DDL_StateMoveToIndex(to, to, number)) {
        // The part is outside text: it is an argument, never the format.
        char text[DDL_NAME_BUFFER_SIZE * 4];
        I_snprintf(text, sizeof(text),
                   "DDL_MoveToPath: Failed to move to path: %s using index %i\n", part ? part : "",
                   number);
        DDL_PrintWarning("%s", text);
        // The target keeps the last part that was reached; it does not go back to the start.
        return false;
      }
    } else if (!DDL_StateMoveToName(to, to, part)) {
      char text[DDL_NAME_BUFFER_SIZE * 4];
      I_snprintf(text, sizeof(text), "DDL_MoveToPath: Failed to move to path: %s\n",
                 part ? part : "");
      DDL_PrintWarning("%s", text);
      return false;
    }
  }
  return true;
}

// One number serves as both index and name hash, depending on the state. As an index, a value
// above 0x7FFFFFFF turns negative in the cast and is refused by the range check.
static bool DDL_MoveByValue(DDLState* state, uint32_t value) {
  if (DDL_StateIsUnindexedArray(state)) {
    return DDL_StateMoveToIndex(state, state, static_cast<int>(value));
  }
  return DDL_StateMoveToNameHash(state, state, value);
}

bool DDL_MoveToPathByIndices(const DDLState* from, DDLState* to, int count,
                             const uint32_t* values) {
  if (from && to) {
    *to = *from;
  }
  if (count < 1) {
    return true;
  }
  if (!to || !values) {
    return false;
  }
  for (int i = 0; i < count; i++) {
    if (!DDL_MoveByValue(to, values[i])) {
      return false;
    }
  }
  return true;
}

bool DDL_MoveToIndicesV(const DDLState* from, DDLState* to, int count, ...) {
  if (from && to) {
    *to = *from;
  }
  if (count < 1) {
    return true;
  }
  if (!to) {
    return false;
  }
  va_list args;
  va_start(args, count);
  bool moved = true;
  // A failed step ends the loop through the flag instead of returning, so that va_end still runs.
  // The arguments must be passed as 32-bit unsigned values, as va_arg reads them with that type.
  for (int i = 0; i < count && moved; i++) {
    moved = DDL_MoveByValue(to, va_arg(args, uint32_t));
  }
  va_end(args);
  return moved;
}

const char* DDL_GetEnumValueName(const DDLState* state, int value) {
  if (!state || !state->member) {
    return "";
  }
  const DDLMemberDef* member = state->member;
  // A member needs both the enum type and a link to its enum; being an array indexed by an enum is
  // not enough, as that uses enumIndex instead.
  if (member->externalIndex == -1 || member->type != DDL_ENUM_TYPE) {
    DDL_PrintError("DDL: Attempted to read a non enum (%s) as an enum.\n",
                   DDL_StateMemberName(state));
    return "";
  }
  const DDLEnumDef* enumDef = DDL_GetEnum(state->ddlDef, member->externalIndex);
  // The value is a position in the enum's list of names, so 0 to memberCount - 1 are valid.
  if (!enumDef || value < 0 || value >= enumDef->memberCount || !enumDef->members) {
    DDL_PrintError("DDL: Attempted to read an illegal enum value.\n");
    return "";
  }
  const char* name = enumDef->members[value];
  return name ? name : "";
}
