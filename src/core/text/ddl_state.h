#pragma once
// DDL states: plain cursor values moved through a definition by name, hash, index and path.

#include <cstdint>

#include "core/text/ddl_def.h"

struct DDLState {
  uint8_t isValid;
  uint32_t offset;             // from the start of the data; the header is added at the buffer
  int32_t arrayIndex;          // -1 when no element is chosen
  const DDLMemberDef* member;  // null at the root
  const DDLDef* ddlDef;
};

DDLState* DDL_StateInit(DDLState* state, const DDLDef* ddlDef);
bool DDL_CopyState(const DDLState* from, DDLState* to);

bool DDL_StateIsUnindexedArray(const DDLState* state);
bool DDL_StateIsArray(const DDLState* state);
bool DDL_StateIsPlainArrayElement(const DDLState* state);
bool DDL_StateIsUnindexedEnumArray(const DDLState* state);
bool DDL_StateIsEnumArrayElement(const DDLState* state);
bool DDL_StateIsLeaf(const DDLState* state);
int DDL_StateGetBitSize(const DDLState* state);
int DDL_GetMemberBitSize(const DDLState* state);
int DDL_GetMemberType(const DDLState* state);
bool DDL_IsBoolMember(const DDLState* state);

// A failed move returns false and leaves the target as it was; from and to may be one state.
bool DDL_StateMoveToIndex(const DDLState* from, DDLState* to, int index);
bool DDL_MoveToIndex(const DDLState* from, DDLState* to, int index);
bool DDL_StateMoveToName(const DDLState* from, DDLState* to, const char* name);
bool DDL_MoveToName(const DDLState* from, DDLState* to, const char* name);
bool DDL_StateMoveToNameHash(const DDLState* from, DDLState* to, uint32_t hash);
bool DDL_MoveToNameHash(const DDLState* from, DDLState* to, uint32_t hash);
bool DDL_StateMoveToEnumHash(const DDLState* from, DDLState* to, uint32_t hash);
bool DDL_StateMoveToStructMember(const DDLState* from, DDLState* to, uint32_t hash,
                                 const char* name);
bool DDL_MoveToPath(const DDLState* from, DDLState* to, int count, const char* const* parts);
bool DDL_MoveToPathByIndices(const DDLState* from, DDLState* to, int count, const uint32_t* values);
bool DDL_MoveToIndicesV(const DDLState* from, DDLState* to, int count, ...);

// The enum's value name, or the empty text.
const char* DDL_GetEnumValueName(const DDLState* state, int value);
