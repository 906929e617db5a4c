#pragma once
// Shared by the delta coders and their field tables only.

#include <cstddef>
#include <cstring>
#include <iterator>

#include "net/msg_delta.h"

constexpr size_t MSG_BLOCK_BYTES = 16;

// A row, checked while the table is built: the member's width must be the row's width, and
// the bits value must name a kind.
consteval NetField NetField_Make(const char* name, size_t offset, size_t memberSize, int size,
                                 int bits, int flags) {
  if (memberSize != static_cast<size_t>(size < 0 ? -size : size)) throw "row width differs from its member";
  if (NetField_KindForBits(bits) == NETF_KIND_INVALID) throw "row bits name no field kind";
  if (offset > 0xFFFF) throw "member offset beyond the row format";
  size_t first = offset / MSG_BLOCK_BYTES, last = (offset + memberSize - 1) / MSG_BLOCK_BYTES;
  uint64_t blocks = last < 64 ? ((uint64_t{2} << last) - 1) & ~((uint64_t{1} << first) - 1) : ~uint64_t{0};
  return NetField{name, static_cast<uint16_t>(offset), static_cast<int16_t>(size),
                  static_cast<int16_t>(bits), static_cast<uint16_t>(flags),
                  NetField_KindForBits(bits), blocks};
}

consteval size_t NetField_HalfOffset(const char* half) { return half[0] == 'h' ? 2 : 0; }

#define NF(T, m, size, bits, flags) \
  NetField_Make(#m, offsetof(T, m), sizeof(static_cast<T*>(nullptr)->m), size, bits, flags)
// One 16-bit half (lo or hi) of a 32-bit member.
#define NF_HALF(T, m, half, size, bits, flags)                                          \
  NetField_Make(#m "." #half, offsetof(T, m) + NetField_HalfOffset(#half),              \
                sizeof(static_cast<T*>(nullptr)->m) / 2, size, bits, flags)

extern const NetField netFieldsGeneral[NETF_ENTITY_ROWS];
extern const NetField netFieldsPlayer[NETF_ENTITY_ROWS];
extern const NetField netFieldsCorpse[NETF_ENTITY_ROWS];
extern const NetField netFieldsItem[NETF_ENTITY_ROWS];
extern const NetField netFieldsMissile[NETF_ENTITY_ROWS];
extern const NetField netFieldsScriptMover[NETF_ENTITY_ROWS];
extern const NetField netFieldsSoundBlend[NETF_ENTITY_ROWS];
extern const NetField netFieldsFx[NETF_ENTITY_ROWS];
extern const NetField netFieldsLoopFx[NETF_ENTITY_ROWS];
extern const NetField netFieldsTurret[NETF_ENTITY_ROWS];
extern const NetField netFieldsHelicopter[NETF_ENTITY_ROWS];
extern const NetField netFieldsPlane[NETF_ENTITY_ROWS];
extern const NetField netFieldsVehicle[NETF_ENTITY_ROWS];
extern const NetField netFieldsAgent[NETF_ENTITY_ROWS];
extern const NetField netFieldsAgentCorpse[NETF_AGENT_CORPSE_ROWS];
extern const NetField netFieldsEvent[NETF_ENTITY_ROWS];
extern const NetField netFieldsArchived[NETF_ARCHIVED_ROWS];
extern const NetField netFieldsPlayerState[NETF_PLAYERSTATE_ROWS];
extern const NetField netFieldsClient[NETF_CLIENT_ROWS];
extern const NetField netFieldsAgentState[NETF_AGENT_ROWS];
extern const NetField netFieldsSubRecord[NETF_SUBRECORD_ROWS];
extern const NetField netFieldsHudElem[NETF_HUDELEM_ROWS];

// Values and forms shared by the coders.
int32_t MSG_Trunc32(float x);  // toward zero; NaN and out-of-range give -2^31
int16_t MSG_Angle16Units(float a);
uint32_t MSG_LoadField(const void* state, const NetField* f);  // sign-extended when signed
void MSG_StoreField(void* state, const NetField* f, uint32_t v);
void MSG_WriteXorBits(NetMsg* msg, uint32_t d, int bits);  // low bits, then whole bytes
uint32_t MSG_ReadXorBits(NetMsg* msg, int bits);
void MSG_WriteFloatForm(NetMsg* msg, float v, float old);
float MSG_ReadFloatForm(NetMsg* msg, float old);
void MSG_WriteTimeForm(NetMsg* msg, int32_t v, int time);
int32_t MSG_ReadTimeForm(NetMsg* msg, int time);

bool MSG_FieldUnchanged(const void* from, const void* to, const NetField* f);
// The 16-byte blocks (of the first 1024 bytes) in which two states differ.
uint64_t MSG_ChangedBlocks(const void* from, const void* to, size_t bytes);
// MSG_LastChangedField over states of that many bytes, looking only at rows whose blocks
// differ.
int MSG_LastChangedFieldOf(const void* from, const void* to, size_t bytes, int rowCount,
                           const NetField* table);

// The first test of the change test: the member's bytes are the same.
inline bool MSG_FieldBytesEqual(const void* from, const void* to, const NetField* f) {
  const uint8_t* a = static_cast<const uint8_t*>(from) + f->offset;
  const uint8_t* b = static_cast<const uint8_t*>(to) + f->offset;
  switch (f->size) {
    case 1: case -1: return *a == *b;
    case 2: case -2: {
      uint16_t x, y;
      std::memcpy(&x, a, 2);
      std::memcpy(&y, b, 2);
      return x == y;
    }
    case 8: {
      uint64_t x, y;
      std::memcpy(&x, a, 8);
      std::memcpy(&y, b, 8);
      return x == y;
    }
    default: {
      uint32_t x, y;
      std::memcpy(&x, a, 4);
      std::memcpy(&y, b, 4);
      return x == y;
    }
  }
}
// The value of one row; false when it must not be sent or read (a value that would index a
// table it lies outside of).
bool MSG_WriteFieldValue(NetMsg* msg, int time, const void* from, const void* to,
                         const NetField* f, bool useOld, const float* originBase, bool exactOrigin,
                         bool eventForce);
bool MSG_ReadFieldValue(NetMsg* msg, int time, const void* from, void* to, const NetField* f,
                        bool zeroOld, const float* originBase);
void MSG_WriteIndexStep(NetMsg* msg, int step, int width);
// The step, or -1 when it runs past maxStep or past the message.
int MSG_ReadIndexStep(NetMsg* msg, int width, int maxStep);

// The pending full-send flag of a player entity's event row, or null.
uint8_t* MSG_EventForceFlag(SnapshotWriteContext* ctx, const EntityState* es, const NetField* f);
bool MSG_TypeDiffers(const void* from, const void* to, const NetField* table);
// The rows coded against 0 while the position-force bit is set.
bool MSG_IsPositionKind(const NetField* f);

// When a row read is coded against 0 instead of the old value.
struct MsgRowZeroRule {
  bool typeCheck = false;      // the state's type (row 0) differs from the old one
  bool positionForce = false;  // position kinds
  bool predicted = false;      // rows flagged NETF_PREDICTED
  bool Zero(const NetField* table, int row, const void* from, const void* to) const;
};

// Both passes of a delta after its lc: the rows marked in send (and row lc) with their
// steps, then the always-sent rows below lc.
void MSG_WriteDeltaRows(SnapshotWriteContext* ctx, NetMsg* msg, int time, const void* from,
                        const void* to, const NetField* table, int lc, const uint8_t* send,
                        const uint8_t* zeroOld, int indexStepWidth, bool playerEntity);
// The reader's side, steps counted from firstIndex; rowsRead (optional) marks what was read.
// False (and the message discarded) on a step or value it refuses.
bool MSG_ReadDeltaRows(NetMsg* msg, int time, const void* from, void* to, const NetField* table,
                       int lc, int firstIndex, int indexStepWidth, bool copyUnsent,
                       const MsgRowZeroRule& zeroRule, const float* originBase, bool* rowsRead);
// MSG_ReadDeltaStruct; with copyUnsent false the caller has already copied old into new.
bool MSG_ReadDeltaStructBody(NetMsg* msg, int time, const void* from, void* to, int rowCount,
                             const NetField* table, int indexStepWidth, bool typeCheck,
                             bool copyUnsent, const float* originBase);
