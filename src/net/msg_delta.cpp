// Field kinds, the change test, field-index steps and the generic state delta.

#include "net/msg_delta.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "anim/anim_class.h"
#include "net/msg_delta_local.h"

// The client's copy is written and read on the main thread, the server's on the server
// thread; neither is shared.
static struct {
  // Both ends need the same base: the 16-bit coordinate form is offset by its whole part, so a
  // differing base shifts each coordinate sent that way.
  float clientOriginBase[3];
  float serverOriginBase[3];
} s_msgDelta;

// Parameter widths by event type. Type 179 travels with all 32 bits of its parameter, the most
// a parameter word holds.
static constexpr int8_t s_eventParmBits[NETF_EVENT_TYPE_COUNT] = {
    0, 0, 7, 14, 14, 31, 31, 31, 31, 31, 0, 2, 2, 2, 2, 31, 31, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 31, 31, 31, 0, 6,
    6, 8, 0, 0, 6, 6, 0, 6, 6, 6, 6, 6, 6, 6, 6, 6, 0, 0, 0, 31,
    31, 31, 31, 31, 31, 31, 31, 0, 5, 5, 0, 11, 5, 5, 0, 5, 5, 8, 8, 8,
    0, 0, 0, 0, 0, 0, 8, 8, 8, 0, 0, 0, 8, 31, 8, 8, 8, 8, 8, 8,
    8, 8, 0, 8, 8, 8, 8, 8, 8, 8, 0, 9, 22, 22, 22, 22, 22, 22, 22, 22,
    22, 0, 0, 0, 0, 0, 0, 0, 31, 0, 0, 0, 0, 5, 5, 5, 5, 5, 0, 0,
    8, 0, 0, 0, 0, 0, 8, 0, 0, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15,
    15, 15, 15, 15, 19, 22, 30, 30, 30, 30, 30, 30, 8, 8, 8, 0, 0, 31, 3, 32,
    0, 0, 0,
};

// Angle differences, in 16-bit units, that travel as a 3-bit index; at 182.04445 units to the
// degree, 182 is one degree and 364 two. The writer's search stops at entry 7 to mean no match, so
// the closing 0 is filler that keeps the reader's 3-bit index inside the array.
static constexpr int s_angleSteps[8] = {364, 546, 182, 1, 910, 1092, 729, 0};

// Returns -1 for a type past the table. Callers must test for it before building a mask or reading
// bits; 0 is a valid width and means the event has no parameter on the wire.
int MSG_EventParmBits(uint32_t eventType) {
  return eventType < NETF_EVENT_TYPE_COUNT ? s_eventParmBits[eventType] : -1;
}

// Copies the three components, so the caller's array need not outlive the call; a null base resets
// them to zero.
void MSG_SetClientOriginBase(const float* base) {
  for (int i = 0; i < 3; i++) s_msgDelta.clientOriginBase[i] = base ? base[i] : 0.0f;
}

void MSG_SetServerOriginBase(const float* base) {
  for (int i = 0; i < 3; i++) s_msgDelta.serverOriginBase[i] = base ? base[i] : 0.0f;
}

// Hands out the live storage, not a copy: a later MSG_SetClientOriginBase changes what a kept
// pointer sees.
const float* MSG_ClientOriginBase() { return s_msgDelta.clientOriginBase; }
const float* MSG_ServerOriginBase() { return s_msgDelta.serverOriginBase; }

// ---------------------------------------------------------------------------------------
// Values

int32_t MSG_Trunc32(float x) {
  // Casting a float outside the int range is undefined, so such values give INT32_MIN. The test is
  // written negated so that NaN, which fails every comparison, lands here too.
  if (!(x >= -2147483648.0f && x < 2147483648.0f)) return INT32_MIN;
  return static_cast<int32_t>(x);
}

// Differs from truncation below zero: -0.5 gives -1 here and 0 from MSG_Trunc32. Coordinates use
// this one, so cells stay one unit wide across the origin.
static int32_t MSG_Floor32(float x) { return MSG_Trunc32(std::floor(x)); }

// Rounds to the nearest 1/65536 of a turn and keeps the low 16 bits, so whole turns drop out: 360
// degrees gives 65536, stored as 0, and 270 gives 49152, stored as -16384.
int16_t MSG_Angle16Units(float a) {
  float units = std::floor(a * 182.04445f + 0.5f);
  // NaN, infinities and magnitudes the 64-bit cast could not hold become angle 0.
  int64_t whole = std::isfinite(units) && std::fabs(units) < 4.0e18f ? static_cast<int64_t>(units) : 0;
  return static_cast<int16_t>(static_cast<uint16_t>(whole & 0xFFFF));
}

// Brings the angle into 0 to 360, then scales by 4095/360, so results run from 0 to 4095: 90
// degrees gives 1023.75, rounded to 1024. Here 4095 steps make the full turn, not 4096.
static int MSG_Angle12Units(float a) {
  float turns = a / 360.0f;
  float norm = (turns - std::floor(turns)) * 360.0f;
  // A tiny negative angle can round up to a full 360 in the line above; this folds it back to 0.
  if (norm >= 360.0f) norm -= 360.0f;
  return static_cast<int16_t>(MSG_Trunc32(std::floor(norm * 11.375f + 0.5f)));
}

// True for -0.0 as well, since it compares equal to 0. Callers that must keep the sign of zero
// test for it separately.
static bool MSG_IsWhole(float v) { return static_cast<float>(MSG_Trunc32(v)) == v; }

// The whole-number forms: the old value's whole part and the sent bits give the new value.
// A message may pick this form for any old value, so the sum is taken wide.
static float MSG_WholeFromXor(float old, uint32_t x, int32_t bias) {
  // The bias makes numbers in the coded range non-negative, so their xor stays within a few bits.
  // With bias 4096, old 10.7 and x = 6: 4106 ^ 6 = 4108, less 4096 gives 12. The old fraction
  // plays no part.
  int64_t biased = static_cast<int64_t>(MSG_Trunc32(old)) + bias;
  int64_t v = (biased ^ static_cast<int64_t>(x)) - bias;
  return static_cast<float>(v);
}

// Shifting a 32-bit value by 32 is undefined, hence the separate case for full width. 0 bits gives
// an empty mask.
static uint32_t MSG_Mask(int bits) { return bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1u; }

// The size also encodes signedness: a negative size is a signed member and is sign-extended, so a
// byte 0xFF loads as 255 with size 1 and as 0xFFFFFFFF with size -1. Other sizes read four bytes,
// which for an 8-byte member is its low half.
uint32_t MSG_LoadField(const void* state, const NetField* f) {
  const uint8_t* p = static_cast<const uint8_t*>(state) + f->offset;
  switch (f->size) {
    case 1: return p[0];
    case -1: return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(p[0])));
    case 2: {
      uint16_t v;
      std::memcpy(&v, p, 2);
      return v;
    }
    case -2: {
      int16_t v;
      std::memcpy(&v, p, 2);
      return static_cast<uint32_t>(static_cast<int32_t>(v));
    }
    default: {
      uint32_t v;
      std::memcpy(&v, p, 4);
      return v;
    }
  }
}

void MSG_StoreField(void* state, const NetField* f, uint32_t v) {
  // Little-endian: the low bytes of the value are the member (an 8-byte member takes it
  // zero-extended).
  uint64_t q = v;
  // The size may not exceed 8, the width of q. Narrow signed members need no special case: the low
  // two bytes of 0xFFFFFFFF are -1 in a 16-bit member.
  std::memcpy(static_cast<uint8_t*>(state) + f->offset, &q, static_cast<size_t>(f->size < 0 ? -f->size : f->size));
}

static void MSG_StoreFloat(void* state, const NetField* f, float v) {
  MSG_StoreField(state, f, std::bit_cast<uint32_t>(v));
}

// An event is two adjacent 32-bit words, type then parameter. Both are taken from the row's offset
// whatever its size says, which is why events bypass MSG_LoadField.
static void MSG_LoadEvent(const void* state, const NetField* f, uint32_t* type, uint32_t* parm) {
  const uint8_t* p = static_cast<const uint8_t*>(state) + f->offset;
  std::memcpy(type, p, 4);
  std::memcpy(parm, p + 4, 4);
}

static void MSG_StoreEvent(void* state, const NetField* f, uint32_t type, uint32_t parm) {
  uint8_t* p = static_cast<uint8_t*>(state) + f->offset;
  std::memcpy(p, &type, 4);
  std::memcpy(p + 4, &parm, 4);
}

static int MSG_FieldBytes(const NetField* f) { return f->size < 0 ? -f->size : f->size; }

// Bit fields of 0 bits are nothing on the wire (a 0-bit MSG_WriteBits would append a byte).
static void MSG_WriteBitsN(NetMsg* msg, uint32_t v, int bits) {
  if (bits > 0) MSG_WriteBits(msg, v, bits);
}

static uint32_t MSG_ReadBitsN(NetMsg* msg, int bits) {
  return bits > 0 ? MSG_ReadBits(msg, bits) : 0;
}

// Sends the odd low bits first, then whole bytes, so 13 bits go out as 5 bits and one byte, and 32
// bits as four bytes. MSG_ReadXorBits must split the width the same way, since bit and byte writes
// land in different places in the stream.
void MSG_WriteXorBits(NetMsg* msg, uint32_t d, int bits) {
  int low = bits & 7;
  if (low) {
    MSG_WriteBits(msg, d, low);
    d >>= low;
  }
  for (int i = low; i < bits; i += 8) {
    MSG_WriteByte(msg, static_cast<int>(d & 0xFF));
    d >>= 8;
  }
}

uint32_t MSG_ReadXorBits(NetMsg* msg, int bits) {
  int low = bits & 7;
  uint32_t d = low ? MSG_ReadBits(msg, low) & MSG_Mask(low) : 0;
  // The mask keeps whatever value a read past the end returns from spilling into the other bytes
  // of d.
  for (int i = low; i < bits; i += 8) d |= (static_cast<uint32_t>(MSG_ReadByte(msg)) & 0xFF) << i;
  return d;
}

// Flipping the sign bit and subtracting it extends the sign without a branch: for 5 bits, 0x1F
// becomes 0x0F, less 0x10 is -1, while 3 becomes 0x13, less 0x10 is 3. Needs at least 1 bit.
static uint32_t MSG_SignExtend(uint32_t v, int bits) {
  if (bits >= 32) return v;
  uint32_t sign = 1u << (bits - 1);
  return ((v & MSG_Mask(bits)) ^ sign) - sign;
}

// Four forms, told apart by the first two bits: 00 is +0, 01 is -0, 10 is a small whole number in
// 13 more bits, and 11 is the raw pattern xored with the old one in 32 bits.
void MSG_WriteFloatForm(NetMsg* msg, float v, float old) {
  uint32_t bits = std::bit_cast<uint32_t>(v);
  // Dropping the sign bit catches both zeros, so -0.0 cannot reach the whole-number form below,
  // which would lose its sign.
  if ((bits & 0x7FFFFFFF) == 0) {
    MSG_WriteBit0(msg);
    MSG_WriteBit(msg, bits != 0);
    return;
  }
  MSG_WriteBit1(msg);
  int32_t tn = MSG_Trunc32(v);
  int32_t to = MSG_Trunc32(old);
  // The old value must be in range too, because its biased whole part is one side of the xor and
  // the result has just 13 bits. For 100 against 96: 4196 ^ 4192 = 4, sent as 4 in five bits and a
  // zero byte.
  if (MSG_IsWhole(v) && tn >= -4096 && tn <= 4095 && to >= -4096 && to <= 4095) {
    uint32_t x = static_cast<uint32_t>((to + 4096) ^ (tn + 4096));
    MSG_WriteBit0(msg);
    MSG_WriteBits(msg, x, 5);
    MSG_WriteByte(msg, static_cast<int>(x >> 5));
    return;
  }
  MSG_WriteBit1(msg);
  MSG_WriteBits(msg, bits ^ std::bit_cast<uint32_t>(old), 32);
}

float MSG_ReadFloatForm(NetMsg* msg, float old) {
  if (MSG_ReadBit(msg) == 0) return MSG_ReadBit(msg) == 1 ? -0.0f : 0.0f;
  if (MSG_ReadBit(msg) == 0) {
    uint32_t x = (MSG_ReadBits(msg, 5) & 31) | ((static_cast<uint32_t>(MSG_ReadByte(msg)) & 0xFF) << 5);
    // The bias has to equal the writer's 4096. The old value's range is not checked here, which is
    // why the sum is taken in 64 bits.
    return MSG_WholeFromXor(old, x, 4096);
  }
  return std::bit_cast<float>(MSG_ReadBits(msg, 32) ^ std::bit_cast<uint32_t>(old));
}

void MSG_WriteTimeForm(NetMsg* msg, int32_t v, int time) {
  // The choice of form and the bits depend on `time`, so a log replayed for another time would
  // decode to a different value; the flag tells the log's owner.
  if (msg->recording) msg->recording->readsTime = true;
  // Taken in 64 bits because the difference of two 32-bit times can overflow. A moment up to 255
  // before `time` costs 9 bits: time 1000 and value 900 send 100. A later moment, such as 1010, is
  // sent whole.
  int64_t d = static_cast<int64_t>(time) - v;
  if (d >= 0 && d <= 255) {
    MSG_WriteBit0(msg);
    MSG_WriteBits(msg, static_cast<uint32_t>(d), 8);
  } else {
    MSG_WriteBit1(msg);
    MSG_WriteBits(msg, static_cast<uint32_t>(v), 32);
  }
}

int32_t MSG_ReadTimeForm(NetMsg* msg, int time) {
  // Needs the same `time` the writer used. The subtraction is unsigned so that it wraps where a
  // signed one would be undefined.
  if (MSG_ReadBit(msg) == 0) return static_cast<int32_t>(static_cast<uint32_t>(time) - (MSG_ReadBits(msg, 8) & 0xFF));
  return static_cast<int32_t>(MSG_ReadBits(msg, 32));
}

// The coordinate of a component: delta of the whole parts, or 16 bits around the base.
static void MSG_WriteCoordForm(NetMsg* msg, float v, float old, float base) {
  // Only whole parts travel, and the fraction is lost: from 100.9 to 103.2 the step is 3, sent as
  // 67, and the reader stores 103.0.
  int64_t d = static_cast<int64_t>(MSG_Floor32(v)) - MSG_Floor32(old);
  if (d >= -64 && d <= 63) {
    MSG_WriteBit0(msg);
    MSG_WriteBits(msg, static_cast<uint32_t>(d + 64), 7);
  } else {
    MSG_WriteBit1(msg);
    // Exact while d less the base's whole part lies in -32768 to 32767. With old 0, value 1200 and
    // base 1000 this sends 32968, and the reader gets 0 + 1000 + 32968 - 32768 = 1200.
    MSG_WriteBits(msg, static_cast<uint32_t>(d - MSG_Floor32(base) + 32768), 16);
  }
}

static float MSG_ReadCoordForm(NetMsg* msg, float old, float base) {
  // Starts from the floor of the old value, as the writer does. The old fraction drops out, so two
  // ends whose old values differ only in the fraction still agree.
  int64_t whole = MSG_Floor32(old);
  if (MSG_ReadBit(msg) == 0) {
    whole += static_cast<int64_t>(MSG_ReadBits(msg, 7) & 127) - 64;
  } else {
    whole += static_cast<int64_t>(MSG_Floor32(base)) + static_cast<int64_t>(MSG_ReadBits(msg, 16) & 0xFFFF) - 32768;
  }
  // A hostile sum is cut to 32 bits through unsigned, which is defined, rather than overflowing.
  return static_cast<float>(static_cast<int32_t>(static_cast<uint32_t>(whole)));
}

// With exact origins, the old value is replaced by the float whose bit pattern is its rounded
// whole part; reader and writer make the same substitution.
static float MSG_ExactOriginOld(float old) {
  // Old 100.3 becomes the pattern 100, a tiny float that truncates to 0: the small whole form then
  // codes against 0 and the raw form xors with the integer 100. A small negative old value becomes
  // a NaN pattern, which rules out the whole form and leaves the raw one.
  return std::bit_cast<float>(static_cast<uint32_t>(MSG_Floor32(old + 0.5f)));
}

// Meant for the coordinate and origin kinds alone; anything else would be taken for the Z axis.
static int MSG_CoordAxis(NetFieldKind kind) {
  switch (kind) {
    case NETF_COORD_X: case NETF_ORIGIN_X: return 0;
    case NETF_COORD_Y: case NETF_ORIGIN_Y: return 1;
    default: return 2;
  }
}

// ---------------------------------------------------------------------------------------
// Animation words

constexpr uint32_t ANIM_FORM1 = 1;

// The states of the class (0 without a class or state machine) and one state's animations.
static uint32_t MSG_AnimClassStates(const AnimClass* cls) {
  return cls && cls->group && cls->group->states ? cls->group->stateCount : 0;
}
// Checks nothing: the class must have states and the index must be below their count, as
// MSG_AnimIndexValid establishes.
static uint32_t MSG_AnimClassVariants(const AnimClass* cls, uint32_t index) { return cls->group->states[index].animCount; }

// 128 is the limit of the 7-bit index in the animation word, whatever the class holds.
static bool MSG_AnimIndexValid(const AnimClass* cls, uint32_t index) {
  return index < MSG_AnimClassStates(cls) && index < 128;
}

static bool MSG_WriteAnimWord(NetMsg* msg, uint32_t v, uint32_t old) {
  // Bit 0 of the word picks its layout. Clear: a 10-bit field from bit 1 and a 12-bit one from bit
  // 11. Set: the state index in bits 1 to 7, the variant in bits 8 to 12 and the class in bits 13
  // to 16. The old word is split by the new word's layout, whatever its own bit 0 says, and the
  // reader does the same.
  if (!(v & ANIM_FORM1)) {
    MSG_WriteBit0(msg);
    uint32_t hi = (v >> 11) & 0xFFF, lo = (v >> 1) & 0x3FF;
    if (hi != ((old >> 11) & 0xFFF)) {
      MSG_WriteBit1(msg);
      MSG_WriteBits(msg, hi, 12);
    } else {
      MSG_WriteBit0(msg);
    }
    if (lo != ((old >> 1) & 0x3FF)) {
      MSG_WriteBit1(msg);
      MSG_WriteBits(msg, lo, 10);
    } else {
      MSG_WriteBit0(msg);
    }
    return true;
  }
  uint32_t cls = (v >> 13) & 15, index = (v >> 1) & 127, variant = (v >> 8) & 31;
  const AnimClass* animClass = BG_GetAnimClassByIndex(static_cast<int>(cls));
  const uint32_t states = MSG_AnimClassStates(animClass);
  // Checked before the first bit goes out, so a refusal leaves the message as it was. A state
  // without animations still accepts variant 0, and a variant equal to the old one is not checked,
  // because it is not sent.
  if (states) {
    if (!MSG_AnimIndexValid(animClass, index)) return false;
    uint32_t variants = MSG_AnimClassVariants(animClass, index);
    if ((variant != ((old >> 8) & 31)) && variant >= (variants ? variants : 1)) return false;
  }
  MSG_WriteBit1(msg);
  if (cls != ((old >> 13) & 15)) {
    MSG_WriteBit1(msg);
    MSG_WriteBits(msg, cls, 4);
  } else {
    MSG_WriteBit0(msg);
  }
  if (!states) return true;
  if (index != ((old >> 1) & 127)) {
    MSG_WriteBit1(msg);
    // The width comes from the class's state count, so both ends need the same animation data or
    // the rest of the message is read out of step.
    MSG_WriteBitsN(msg, index, MSG_BitsForValue(states));
  } else {
    MSG_WriteBit0(msg);
  }
  if (variant != ((old >> 8) & 31)) {
    MSG_WriteBit1(msg);
    MSG_WriteBitsN(msg, variant, MSG_BitsForValue(MSG_AnimClassVariants(animClass, index)));
  } else {
    MSG_WriteBit0(msg);
  }
  return true;
}

// Returns false for an index or variant outside the class (the caller discards the message).
static bool MSG_ReadAnimWord(NetMsg* msg, uint32_t old, uint32_t* out) {
  // On a false return *out is not set, so the caller must not store it.
  if (MSG_ReadBit(msg) != 1) {
    uint32_t hi = (old >> 11) & 0xFFF, lo = (old >> 1) & 0x3FF;
    if (MSG_ReadBit(msg) == 1) hi = MSG_ReadBits(msg, 12) & 0xFFF;
    if (MSG_ReadBit(msg) == 1) lo = MSG_ReadBits(msg, 10) & 0x3FF;
    *out = (hi << 11) | (lo << 1);
    return true;
  }
  uint32_t cls = (old >> 13) & 15, index = (old >> 1) & 127, variant = (old >> 8) & 31;
  if (MSG_ReadBit(msg) == 1) cls = MSG_ReadBits(msg, 4) & 15;
  const AnimClass* animClass = BG_GetAnimClassByIndex(static_cast<int>(cls));
  const uint32_t states = MSG_AnimClassStates(animClass);
  // A class without states has no index or variant on the wire, and the old word's stay in place.
  if (states) {
    if (MSG_ReadBit(msg) == 1) index = MSG_ReadBitsN(msg, MSG_BitsForValue(states));
    // Tested even when no new index came: the class may have changed, and the old index can lie
    // outside the new one.
    if (!MSG_AnimIndexValid(animClass, index)) return false;
    uint32_t variants = MSG_AnimClassVariants(animClass, index);
    if (MSG_ReadBit(msg) == 1) {
      variant = MSG_ReadBitsN(msg, MSG_BitsForValue(variants));
      if (variant >= (variants ? variants : 1)) return false;
    }
  }
  *out = ANIM_FORM1 | (index << 1) | (variant << 8) | (cls << 13);
  return true;
}

// ---------------------------------------------------------------------------------------
// One field

uint64_t MSG_ChangedBlocks(const void* from, const void* to, size_t bytes) {
  // Bit i of the result is set when block i differs, and a shorter tail takes the next bit. At
  // most 64 blocks fit the mask; bytes past them are not compared, which MSG_LastChangedFieldOf
  // allows for.
  const uint8_t* a = static_cast<const uint8_t*>(from);
  const uint8_t* b = static_cast<const uint8_t*>(to);
  size_t blocks = bytes / MSG_BLOCK_BYTES;
  if (blocks > 64) blocks = 64;
  uint64_t changed = 0;
  for (size_t i = 0; i < blocks; i++) {
    uint64_t x[2], y[2];
    std::memcpy(x, a + i * MSG_BLOCK_BYTES, sizeof(x));
    std::memcpy(y, b + i * MSG_BLOCK_BYTES, sizeof(y));
    // Joins both halves into one comparison, so the loop has no branch on the data.
    changed |= static_cast<uint64_t>(((x[0] ^ y[0]) | (x[1] ^ y[1])) != 0) << i;
  }
  // With 64 blocks in use no bit is left for a tail, and the shift below would be undefined.
  if (blocks < 64 && bytes % MSG_BLOCK_BYTES &&
      std::memcmp(a + blocks * MSG_BLOCK_BYTES, b + blocks * MSG_BLOCK_BYTES, bytes % MSG_BLOCK_BYTES) != 0) {
    changed |= uint64_t{1} << blocks;
  }
  return changed;
}

// Asks whether a change would survive the coding. Differing bytes count as unchanged when both
// values quantise to the same wire value, so no bits are spent on a difference the reader could
// not see.
bool MSG_FieldUnchanged(const void* from, const void* to, const NetField* f) {
  if (MSG_FieldBytesEqual(from, to, f)) return true;
  // An event spans two words and MSG_LoadField would see only the first, so differing bytes settle
  // it.
  if (f->kind == NETF_EVENT) return false;
  uint32_t a = MSG_LoadField(from, f), b = MSG_LoadField(to, f);
  switch (f->kind) {
    case NETF_ANGLE16_DELTA:
    case NETF_ANGLE16:
      // Angles a whole turn apart compare equal here: 0 and 360 both give 0.
      return MSG_Angle16Units(std::bit_cast<float>(a)) == MSG_Angle16Units(std::bit_cast<float>(b));
    case NETF_FLAGS29: return ((a ^ b) & 0x1FFFFFFF) == 0;
    case NETF_COORD_X:
    case NETF_COORD_Y:
    case NETF_COORD_Z:
      // 10.2 and 10.9 are the same coordinate. The origin kinds are left to the default, since
      // their exact form can carry the fraction.
      return MSG_Floor32(std::bit_cast<float>(a)) == MSG_Floor32(std::bit_cast<float>(b));
    case NETF_TENTHS6:
      return MSG_Floor32(std::bit_cast<float>(a) * 10.0f + 0.5f) == MSG_Floor32(std::bit_cast<float>(b) * 10.0f + 0.5f);
    // The mask leaves out the lowest three alpha bits, which the 5-bit alpha does not carry.
    case NETF_COLOR: return ((a ^ b) & 0xF8FFFFFF) == 0;
    case NETF_BITS9: return ((a ^ b) & 0x1FF) == 0;
    case NETF_ANGLE12:
      return MSG_Angle12Units(std::bit_cast<float>(a)) == MSG_Angle12Units(std::bit_cast<float>(b));
    default: return false;
  }
}

// Codes one value, without its row index. False means the value has no coding (an unknown event
// type, an animation outside its class, an invalid kind), and nothing of the field has been
// written by then. useOld must be the opposite of the zeroOld the reader works out, or the xor and
// delta forms decode against the wrong number.
bool MSG_WriteFieldValue(NetMsg* msg, int time, const void* from, const void* to,
                         const NetField* f, bool useOld, const float* originBase, bool exactOrigin,
                         bool eventForce) {
  const void* old = useOld ? from : nullptr;  // null: coded against 0
  uint32_t v = f->kind == NETF_EVENT ? 0 : MSG_LoadField(to, f);
  uint32_t o = f->kind == NETF_EVENT || !old ? 0 : MSG_LoadField(old, f);
  switch (f->kind) {
    case NETF_BITS:
    case NETF_SIGNED_BITS: {
      int bits = f->bits < 0 ? -f->bits : f->bits;
      // Zero costs one bit whatever the old value. Any other value costs 1 + bits, even if it
      // equals the old one.
      if (v == 0) {
        MSG_WriteBit0(msg);
        break;
      }
      MSG_WriteBit1(msg);
      MSG_WriteXorBits(msg, (v ^ o) & MSG_Mask(bits), bits);
      break;
    }
    case NETF_FLOAT: MSG_WriteFloatForm(msg, std::bit_cast<float>(v), std::bit_cast<float>(o)); break;
    case NETF_BYTE: MSG_WriteByte(msg, static_cast<int>(v & 0xFF)); break;
    case NETF_TIME: MSG_WriteTimeForm(msg, static_cast<int32_t>(v), time); break;
    case NETF_ENTITY_OR_WORLD: {
      int32_t n = static_cast<int32_t>(v);
      // The world number takes one bit, entity 0 takes two, and any other takes 13 with an 11-bit
      // number: 300 goes as low bits 4 and byte 37, since 37 * 8 + 4 = 300.
      if (n == MSG_ENTITY_WORLD) {
        MSG_WriteBit1(msg);
        break;
      }
      MSG_WriteBit0(msg);
      if (n == 0) {
        MSG_WriteBit1(msg);
        break;
      }
      MSG_WriteBit0(msg);
      MSG_WriteBits(msg, static_cast<uint32_t>(n) & 7, 3);
      MSG_WriteByte(msg, (n >> 3) & 0xFF);
      break;
    }
    case NETF_EVENT: {
      uint32_t type, parm, oldType = 0, oldParm = 0;
      MSG_LoadEvent(to, f, &type, &parm);
      if (old) MSG_LoadEvent(old, f, &oldType, &oldParm);
      int w = MSG_EventParmBits(type);
      if (w < 0) return false;
      uint32_t mask = MSG_Mask(w);
      // An unchanged type goes as a 0 bit and the parameter. A forced event takes the long form
      // even then, with type and parameter both spelled out.
      if (type == oldType && !eventForce) {
        MSG_WriteBit0(msg);
        MSG_WriteBitsN(msg, parm & mask, w);
        break;
      }
      MSG_WriteBit1(msg);
      MSG_WriteByte(msg, static_cast<int>(type));
      if (w > 0) {
        // The old parameter may belong to another event type, so both sides are compared under the
        // new type's width; the reader masks its old parameter the same way.
        if ((parm & mask) == (oldParm & mask) && !eventForce) {
          MSG_WriteBit0(msg);
        } else {
          MSG_WriteBit1(msg);
          MSG_WriteBits(msg, parm & mask, w);
        }
      }
      break;
    }
    case NETF_BITS31: MSG_WriteBits(msg, v, 31); break;
    case NETF_BITS9: MSG_WriteBits(msg, v, 9); break;
    case NETF_COORD_X:
    case NETF_COORD_Y:
    case NETF_COORD_Z:
      MSG_WriteCoordForm(msg, std::bit_cast<float>(v), std::bit_cast<float>(o), originBase[MSG_CoordAxis(f->kind)]);
      break;
    case NETF_ORIGIN_X:
    case NETF_ORIGIN_Y:
    case NETF_ORIGIN_Z:
      // The choice is sent as a bit, so the reader need not know whether the sender uses exact
      // origins.
      if (!exactOrigin) {
        MSG_WriteBit0(msg);
        MSG_WriteCoordForm(msg, std::bit_cast<float>(v), std::bit_cast<float>(o), originBase[MSG_CoordAxis(f->kind)]);
      } else {
        MSG_WriteBit1(msg);
        MSG_WriteFloatForm(msg, std::bit_cast<float>(v), MSG_ExactOriginOld(std::bit_cast<float>(o)));
      }
      break;
    case NETF_XOR32: MSG_WriteBits(msg, v ^ o, 32); break;
    case NETF_RAW32: MSG_WriteBits(msg, v, 32); break;
    case NETF_ANGLE12: {
      int qn = MSG_Angle12Units(std::bit_cast<float>(v));
      int d = qn - MSG_Angle12Units(std::bit_cast<float>(o));
      // An unmoved angle goes out whole and a moved one as sign and size. Both lie in 0 to 4095,
      // so the size fits 12 bits.
      if (d == 0) {
        MSG_WriteBit0(msg);
        MSG_WriteBits(msg, static_cast<uint32_t>(qn), 12);
      } else {
        MSG_WriteBit1(msg);
        MSG_WriteBit(msg, d < 0);
        MSG_WriteBits(msg, static_cast<uint32_t>(d < 0 ? -d : d), 12);
      }
      break;
    }
    case NETF_ANGLE16_DELTA: {
      int32_t d = MSG_Angle16Units(std::bit_cast<float>(v)) - MSG_Angle16Units(std::bit_cast<float>(o));
      int32_t ad = d < 0 ? -d : d;
      int step = 0;
      while (step < 7 && s_angleSteps[step] != ad) step++;
      // Costs depend on the turn: a listed step takes 5 bits, another turn below 4096 units takes
      // 15, and the rest 18. From 0 to 2 degrees is 364 units, step 0.
      if (step < 7) {
        MSG_WriteBit1(msg);
        MSG_WriteBit(msg, d < 0);
        MSG_WriteBits(msg, static_cast<uint32_t>(step), 3);
        break;
      }
      MSG_WriteBit0(msg);
      // A turn across the half-way wrap, such as 32767 to -32768, counts as 65535 units here and
      // so goes as the full angle.
      if (d == 0 || ad >= 4096) {
        MSG_WriteBit0(msg);
        MSG_WriteAngle16(msg, std::bit_cast<float>(v));
      } else {
        MSG_WriteBit1(msg);
        MSG_WriteBit(msg, d < 0);
        MSG_WriteBits(msg, static_cast<uint32_t>(ad), 12);
      }
      break;
    }
    case NETF_ANGLE16: MSG_WriteAngle16(msg, std::bit_cast<float>(v)); break;
    case NETF_SMALL_FLOAT: {
      // Only +0 has an all-zero pattern. The test for -0.0 below sends it raw, because the whole
      // form would rebuild it as +0.
      if (v == 0) {
        MSG_WriteBit0(msg);
        break;
      }
      MSG_WriteBit1(msg);
      float fv = std::bit_cast<float>(v);
      int32_t tn = MSG_Trunc32(fv), to = MSG_Trunc32(std::bit_cast<float>(o));
      // Twelve bits, biased by 2048, split as 4 bits and a byte; the reader must use the same
      // split and bias.
      if (MSG_IsWhole(fv) && v != 0x80000000u && tn >= -2048 && tn <= 2047 && to >= -2048 && to <= 2047) {
        uint32_t x = static_cast<uint32_t>((to + 2048) ^ (tn + 2048));
        MSG_WriteBit0(msg);
        MSG_WriteBits(msg, x, 4);
        MSG_WriteByte(msg, static_cast<int>(x >> 4));
      } else {
        MSG_WriteBit1(msg);
        MSG_WriteBits(msg, v ^ o, 32);
      }
      break;
    }
    case NETF_WHOLE_FLOAT: {
      float fv = std::bit_cast<float>(v);
      int32_t tn = MSG_Trunc32(fv), to = MSG_Trunc32(std::bit_cast<float>(o));
      // The 13-bit range of MSG_WriteFloatForm without its zero form, so 0 costs 14 bits here.
      // -0.0 goes raw to keep its sign.
      if (MSG_IsWhole(fv) && v != 0x80000000u && tn >= -4096 && tn <= 4095 && to >= -4096 && to <= 4095) {
        uint32_t x = static_cast<uint32_t>((to + 4096) ^ (tn + 4096));
        MSG_WriteBit0(msg);
        MSG_WriteBits(msg, x, 5);
        MSG_WriteByte(msg, static_cast<int>(x >> 5));
      } else {
        MSG_WriteBit1(msg);
        MSG_WriteBits(msg, v ^ o, 32);
      }
      break;
    }
    case NETF_FLAGS29: {
      uint32_t c = (v ^ o) & 0x1FFFFFFF;
      // True when exactly one bit changed, as c & (c - 1) clears the lowest set bit. From 0x10 to
      // 0x30, c is 0x20 and the index 5 is sent. No change at all falls to the full form.
      if (c && !(c & (c - 1))) {
        MSG_WriteBit0(msg);
        MSG_WriteBits(msg, static_cast<uint32_t>(std::countr_zero(c)), 5);
      } else {
        MSG_WriteBit1(msg);
        MSG_WriteBits(msg, v, 29);
      }
      break;
    }
    case NETF_ANIM:
      if (!MSG_WriteAnimWord(msg, v, o)) return false;
      break;
    case NETF_PACKED_4_2_4:
      // Bits 0 to 5 share one change bit, though they hold two fields; bits 6 to 9 have their own.
      if (((v ^ o) & 0x3F) == 0) {
        MSG_WriteBit0(msg);
      } else {
        MSG_WriteBit1(msg);
        MSG_WriteBits(msg, v & 15, 4);
        MSG_WriteBits(msg, (v >> 4) & 3, 2);
      }
      if (((v ^ o) & 0x3C0) == 0) {
        MSG_WriteBit0(msg);
      } else {
        MSG_WriteBit1(msg);
        MSG_WriteBits(msg, (v >> 6) & 15, 4);
      }
      break;
    case NETF_MSEC50:
    case NETF_MSEC250: {
      int32_t unit = f->kind == NETF_MSEC50 ? 50 : 250;
      int32_t n = static_cast<int32_t>(v);
      // Multiples up to 15 units fit 4 bits: 0 to 750 in steps of 50, or 0 to 3750 in steps of
      // 250, so 600 goes as 12. Anything else keeps 16 bits, which the reader takes as 0 to 65535.
      if (n >= 0 && n < unit * 16 && n % unit == 0) {
        MSG_WriteBit0(msg);
        MSG_WriteBits(msg, static_cast<uint32_t>(n / unit), 4);
      } else {
        MSG_WriteBit1(msg);
        MSG_WriteBits(msg, v, 16);
      }
      break;
    }
    case NETF_TENTHS6:
      // Six bits hold 0.0 to 6.3: 2.5 is sent as 25 and read back as 25 / 10.
      MSG_WriteBits(msg, static_cast<uint32_t>(MSG_Floor32(std::bit_cast<float>(v) * 10.0f + 0.5f)), 6);
      break;
    case NETF_COLOR: {
      uint32_t alpha = v >> 24, oldAlpha = o >> 24;
      bool sameRgb = ((v ^ o) & 0xFFFFFF) == 0;
      // A switch between clear and opaque at the same colour takes one bit. It is also the form
      // that restores alpha 255 exactly: five bits send 255 as 31, which reads back as 248.
      if (sameRgb && ((alpha == 255 && oldAlpha == 0) || (alpha == 0 && oldAlpha == 255))) {
        MSG_WriteBit1(msg);
        break;
      }
      MSG_WriteBit0(msg);
      if (sameRgb) {
        MSG_WriteBit1(msg);
      } else {
        MSG_WriteBit0(msg);
        MSG_WriteByte(msg, static_cast<int>(v & 0xFF));
        MSG_WriteByte(msg, static_cast<int>((v >> 8) & 0xFF));
        MSG_WriteByte(msg, static_cast<int>((v >> 16) & 0xFF));
      }
      MSG_WriteBits(msg, alpha >> 3, 5);
      break;
    }
    case NETF_SMALL_DELTA: {
      int32_t d = static_cast<int32_t>(v - o);
      // Sent as 1 to 15. The other form carries the low 8 bits of the xor, so any higher bits must
      // match the old value's.
      if (d > -8 && d < 8) {
        MSG_WriteBit1(msg);
        MSG_WriteBits(msg, static_cast<uint32_t>(d + 8), 4);
      } else {
        MSG_WriteBit0(msg);
        MSG_WriteByte(msg, static_cast<int>((v ^ o) & 0xFF));
      }
      break;
    }
    case NETF_INCREMENT: {
      int32_t d = static_cast<int32_t>(v - o);
      // Sent as 0 to 15. A zero or negative step, or one above 16, uses the byte form, which like
      // the one above covers the low 8 bits.
      if (d >= 1 && d <= 16) {
        MSG_WriteBit1(msg);
        MSG_WriteBits(msg, static_cast<uint32_t>(d - 1), 5);
      } else {
        MSG_WriteBit0(msg);
        MSG_WriteByte(msg, static_cast<int>((v ^ o) & 0xFF));
      }
      break;
    }
    // Covers -10 to 21: -7 is sent as 3, and the reader's unsigned 3 - 10 wraps back to -7.
    case NETF_OFFSET10: MSG_WriteBits(msg, v + 10, 5); break;
    case NETF_KIND_INVALID: return false;
  }
  return true;
}

// Takes each kind's bits in the order MSG_WriteFieldValue sent them, so a change to one needs the
// same change in the other. False means the field was not stored. Running out of data is not
// reported here: callers look at `overflowed`.
bool MSG_ReadFieldValue(NetMsg* msg, int time, const void* from, void* to, const NetField* f,
                        bool zeroOld, const float* originBase) {
  const void* old = zeroOld ? nullptr : from;
  uint32_t o = old && f->kind != NETF_EVENT ? MSG_LoadField(old, f) : 0;
  switch (f->kind) {
    case NETF_BITS:
    case NETF_SIGNED_BITS: {
      int bits = f->bits < 0 ? -f->bits : f->bits;
      if (MSG_ReadBit(msg) != 1) {
        MSG_StoreField(to, f, 0);
        break;
      }
      // A signed old value has its sign spread over the upper bits, hence the mask first. For 5
      // bits, old -1 and new 3: 0x1F ^ 0x1C = 3, and only then is the sign extended.
      uint32_t v = (o & MSG_Mask(bits)) ^ MSG_ReadXorBits(msg, bits);
      if (f->kind == NETF_SIGNED_BITS) v = MSG_SignExtend(v, bits);
      MSG_StoreField(to, f, v);
      break;
    }
    case NETF_FLOAT: MSG_StoreFloat(to, f, MSG_ReadFloatForm(msg, std::bit_cast<float>(o))); break;
    case NETF_BYTE: MSG_StoreField(to, f, static_cast<uint32_t>(MSG_ReadByte(msg)) & 0xFF); break;
    case NETF_TIME: MSG_StoreField(to, f, static_cast<uint32_t>(MSG_ReadTimeForm(msg, time))); break;
    case NETF_ENTITY_OR_WORLD: {
      uint32_t n;
      if (MSG_ReadBit(msg) == 1) {
        n = MSG_ENTITY_WORLD;
      } else if (MSG_ReadBit(msg) == 1) {
        n = 0;
      } else {
        n = MSG_ReadBits(msg, 3) & 7;
        n |= (static_cast<uint32_t>(MSG_ReadByte(msg)) & 0xFF) << 3;
      }
      MSG_StoreField(to, f, n);
      break;
    }
    case NETF_EVENT: {
      uint32_t oldType = 0, oldParm = 0, type, parm;
      if (old) MSG_LoadEvent(old, f, &oldType, &oldParm);
      if (MSG_ReadBit(msg) != 1) {
        // The type comes from the reader's own old state, or is 0 when the old value is zeroed,
        // and is still looked up for its width.
        type = oldType;
        int w = MSG_EventParmBits(type);
        if (w < 0) return false;
        parm = MSG_ReadBitsN(msg, w) & MSG_Mask(w);
      } else {
        type = static_cast<uint32_t>(MSG_ReadByte(msg)) & 0xFF;
        int w = MSG_EventParmBits(type);
        if (w < 0) return false;
        parm = 0;
        if (w > 0) parm = MSG_ReadBit(msg) == 1 ? MSG_ReadBits(msg, w) & MSG_Mask(w) : oldParm & MSG_Mask(w);
      }
      MSG_StoreEvent(to, f, type, parm);
      break;
    }
    case NETF_BITS31: MSG_StoreField(to, f, MSG_ReadBits(msg, 31) & 0x7FFFFFFF); break;
    case NETF_BITS9: MSG_StoreField(to, f, MSG_ReadBits(msg, 9) & 0x1FF); break;
    case NETF_COORD_X:
    case NETF_COORD_Y:
    case NETF_COORD_Z:
      MSG_StoreFloat(to, f, MSG_ReadCoordForm(msg, std::bit_cast<float>(o), originBase[MSG_CoordAxis(f->kind)]));
      break;
    case NETF_ORIGIN_X:
    case NETF_ORIGIN_Y:
    case NETF_ORIGIN_Z:
      if (MSG_ReadBit(msg) != 1) {
        MSG_StoreFloat(to, f, MSG_ReadCoordForm(msg, std::bit_cast<float>(o), originBase[MSG_CoordAxis(f->kind)]));
      } else {
        MSG_StoreFloat(to, f, MSG_ReadFloatForm(msg, MSG_ExactOriginOld(std::bit_cast<float>(o))));
      }
      break;
    case NETF_XOR32: MSG_StoreField(to, f, MSG_ReadBits(msg, 32) ^ o); break;
    case NETF_RAW32: MSG_StoreField(to, f, MSG_ReadBits(msg, 32)); break;
    case NETF_ANGLE12: {
      int q;
      if (MSG_ReadBit(msg) != 1) {
        q = static_cast<int>(MSG_ReadBits(msg, 12) & 0xFFF);
      } else {
        bool negative = MSG_ReadBit(msg) == 1;
        int d = static_cast<int>(MSG_ReadBits(msg, 12) & 0xFFF);
        q = MSG_Angle12Units(std::bit_cast<float>(o)) + (negative ? -d : d);
        // Wraps by 4095, the steps in a full turn. The old value and d are both at most 4095, so
        // one correction brings any message's result into 0 to 4095.
        if (q < 0) q += 4095;
        if (q >= 4096) q -= 4095;
      }
      MSG_StoreFloat(to, f, static_cast<float>(q) * 0.08791209f);
      // The factor is 360/4095, so an angle comes back as the nearest step: 90 degrees, sent as
      // 1024, is stored as about 90.02.
      break;
    }
    case NETF_ANGLE16_DELTA: {
      int32_t s;
      if (MSG_ReadBit(msg) == 1) {
        bool negative = MSG_ReadBit(msg) == 1;
        int step = s_angleSteps[MSG_ReadBits(msg, 3) & 7];
        s = MSG_Angle16Units(std::bit_cast<float>(o)) + (negative ? -step : step);
      } else if (MSG_ReadBit(msg) != 1) {
        s = MSG_ReadShort(msg);
      } else {
        bool negative = MSG_ReadBit(msg) == 1;
        int d = static_cast<int>(MSG_ReadBits(msg, 12) & 0xFFF);
        s = MSG_Angle16Units(std::bit_cast<float>(o)) + (negative ? -d : d);
      }
      // The sum may leave the 16-bit range; cutting it to int16 wraps the angle, and the factor
      // 360/65536 turns it into degrees from -180 up to just under 180.
      MSG_StoreFloat(to, f, static_cast<float>(static_cast<int16_t>(static_cast<uint16_t>(s))) * 0.005493164f);
      break;
    }
    case NETF_ANGLE16: MSG_StoreFloat(to, f, MSG_ReadAngle16(msg)); break;
    case NETF_SMALL_FLOAT:
      if (MSG_ReadBit(msg) != 1) {
        MSG_StoreField(to, f, 0);
      } else if (MSG_ReadBit(msg) != 1) {
        uint32_t x = (MSG_ReadBits(msg, 4) & 15) | ((static_cast<uint32_t>(MSG_ReadByte(msg)) & 0xFF) << 4);
        MSG_StoreFloat(to, f, MSG_WholeFromXor(std::bit_cast<float>(o), x, 2048));
      } else {
        MSG_StoreField(to, f, MSG_ReadBits(msg, 32) ^ o);
      }
      break;
    case NETF_WHOLE_FLOAT:
      if (MSG_ReadBit(msg) != 1) {
        uint32_t x = (MSG_ReadBits(msg, 5) & 31) | ((static_cast<uint32_t>(MSG_ReadByte(msg)) & 0xFF) << 5);
        MSG_StoreFloat(to, f, MSG_WholeFromXor(std::bit_cast<float>(o), x, 4096));
      } else {
        MSG_StoreField(to, f, MSG_ReadBits(msg, 32) ^ o);
      }
      break;
    case NETF_FLAGS29:
      if (MSG_ReadBit(msg) != 1) {
        // Flips the named bit in the old flags and keeps the rest, so it is right only against the
        // same old value the writer had. The full form instead clears the three bits above bit 28.
        MSG_StoreField(to, f, o ^ (1u << (MSG_ReadBits(msg, 5) & 31)));
      } else {
        MSG_StoreField(to, f, MSG_ReadBits(msg, 29) & 0x1FFFFFFF);
      }
      break;
    case NETF_ANIM: {
      uint32_t v;
      if (!MSG_ReadAnimWord(msg, o, &v)) return false;
      MSG_StoreField(to, f, v);
      break;
    }
    case NETF_PACKED_4_2_4: {
      uint32_t v = o & 0x3FF;
      if (MSG_ReadBit(msg) == 1) {
        v = (v & ~0x3Fu) | (MSG_ReadBits(msg, 4) & 15);
        v |= (MSG_ReadBits(msg, 2) & 3) << 4;
      }
      if (MSG_ReadBit(msg) == 1) v = (v & 0x3F) | ((MSG_ReadBits(msg, 4) & 15) << 6);
      MSG_StoreField(to, f, v);
      break;
    }
    case NETF_MSEC50:
    case NETF_MSEC250: {
      uint32_t unit = f->kind == NETF_MSEC50 ? 50 : 250;
      if (MSG_ReadBit(msg) != 1) {
        MSG_StoreField(to, f, (MSG_ReadBits(msg, 4) & 15) * unit);
      } else {
        MSG_StoreField(to, f, MSG_ReadBits(msg, 16) & 0xFFFF);
      }
      break;
    }
    case NETF_TENTHS6:
      MSG_StoreFloat(to, f, static_cast<float>(MSG_ReadBits(msg, 6) & 63) / 10.0f);
      break;
    case NETF_COLOR: {
      uint32_t v;
      if (MSG_ReadBit(msg) == 1) {
        // Any nonzero old alpha goes to 0, so a reader holding 248 for the sender's 255 still
        // follows the switch.
        v = (o & 0xFFFFFF) | ((o >> 24) == 0 ? 0xFF000000u : 0u);
      } else {
        v = o & 0xFFFFFF;
        if (MSG_ReadBit(msg) != 1) {
          v = static_cast<uint32_t>(MSG_ReadByte(msg)) & 0xFF;
          v |= (static_cast<uint32_t>(MSG_ReadByte(msg)) & 0xFF) << 8;
          v |= (static_cast<uint32_t>(MSG_ReadByte(msg)) & 0xFF) << 16;
        }
        v |= ((MSG_ReadBits(msg, 5) & 31) * 8) << 24;
      }
      MSG_StoreField(to, f, v);
      break;
    }
    case NETF_SMALL_DELTA:
      if (MSG_ReadBit(msg) == 1) {
        MSG_StoreField(to, f, o + (MSG_ReadBits(msg, 4) & 15) - 8);
      } else {
        MSG_StoreField(to, f, o ^ (static_cast<uint32_t>(MSG_ReadByte(msg)) & 0xFF));
      }
      break;
    case NETF_INCREMENT:
      if (MSG_ReadBit(msg) == 1) {
        MSG_StoreField(to, f, o + (MSG_ReadBits(msg, 5) & 31) + 1);
      } else {
        MSG_StoreField(to, f, o ^ (static_cast<uint32_t>(MSG_ReadByte(msg)) & 0xFF));
      }
      break;
    case NETF_OFFSET10: MSG_StoreField(to, f, (MSG_ReadBits(msg, 5) & 31) - 10); break;
    case NETF_KIND_INVALID: return false;
  }
  return true;
}

// ---------------------------------------------------------------------------------------
// Field-index steps

void MSG_WriteIndexStep(NetMsg* msg, int step, int width) {
  // Steps must be at least 1. Width 1 is unary, with step 3 as 0 0 1. Wider forms give step 1 a
  // single 1 bit and send the rest as step - 1 in chunks, where a chunk of all ones means more
  // follows.
  if (width == 1) {
    for (int i = 1; i < step; i++) MSG_WriteBit0(msg);
    MSG_WriteBit1(msg);
    return;
  }
  if (step == 1) {
    MSG_WriteBit1(msg);
    return;
  }
  MSG_WriteBit0(msg);
  int all = (1 << width) - 1;
  int rest = step - 1;
  // With width 4, step 20 sends 15 then 4. Step 16 sends 15 then 0: the closing 0 chunk is needed
  // because the reader goes on after a full one.
  while (rest >= all) {
    MSG_WriteBits(msg, static_cast<uint32_t>(all), width);
    rest -= all;
  }
  MSG_WriteBits(msg, static_cast<uint32_t>(rest), width);
}

int MSG_ReadIndexStep(NetMsg* msg, int width, int maxStep) {
  if (width == 1) {
    int step = 1;
    while (MSG_ReadBit(msg) == 0) {
      // maxStep bounds the result and also ends the loop on a long run of zeros.
      if (++step > maxStep) return -1;
    }
    return msg->overflowed ? -1 : step;
  }
  int bit = MSG_ReadBit(msg);
  if (bit == 1) return 1;
  if (bit < 0) return -1;
  uint32_t all = (1u << width) - 1;
  int step = 1;
  for (;;) {
    uint32_t chunk = MSG_ReadBits(msg, width) & all;
    if (msg->overflowed) return -1;
    step += static_cast<int>(chunk);
    // Tested after each chunk, so a message of endless full chunks stops here before the sum can
    // overflow.
    if (step > maxStep) return -1;
    if (chunk != all) return step;
  }
}

// ---------------------------------------------------------------------------------------
// The generic state delta

bool MSG_WriteDeltaField(SnapshotWriteContext* ctx, NetMsg* msg, int time, const void* from,
                         const void* to, const NetField* field, int fieldIndex, bool force,
                         bool useOld, int* lastWrittenIndex, int indexStepWidth,
                         bool writeIndex, bool playerEntity) {
  bool eventForce = false;
  uint8_t* forceFlag = nullptr;
  if (playerEntity && ctx && field->kind == NETF_EVENT) {
    // playerEntity promises that `to` is an EntityState; the cast relies on it.
    forceFlag = MSG_EventForceFlag(ctx, static_cast<const EntityState*>(to), field);
    eventForce = forceFlag && *forceFlag;
  }
  if (!force && !eventForce && MSG_FieldUnchanged(from, to, field)) return false;
  if (writeIndex) {
    // Steps count from the row last written. Callers start that index at -1, so row 0 is step 1.
    MSG_WriteIndexStep(msg, fieldIndex - *lastWrittenIndex, indexStepWidth);
    *lastWrittenIndex = fieldIndex;
  }
  static const float zeroBase[3] = {};
  if (!MSG_WriteFieldValue(msg, time, from, to, field, useOld, ctx ? ctx->originBase : zeroBase,
                           ctx && ctx->exactOrigin, eventForce)) {
    // The row's index may already be in the message with no value behind it, so the whole message
    // is marked unusable.
    msg->overflowed = 1;
    return true;
  }
  // The force is used up once the event is written; after a failure it stays set for the next
  // attempt.
  if (forceFlag) *forceFlag = 0;
  return true;
}

void MSG_ReadDeltaField(NetMsg* msg, int time, const void* from, void* to,
                        const NetField* field, bool zeroOld, const float* originBase) {
  if (!MSG_ReadFieldValue(msg, time, from, to, field, zeroOld, originBase)) MSG_DiscardRemaining(msg);
}

static int MSG_LastChangedRow(const void* from, const void* to, int rowCount, const NetField* table,
                              uint64_t changedBlocks) {
  // Walks from the end and returns the changed row's index plus one, so 0 means no row changed.
  // The block mask skips rows in untouched blocks without loading them.
  for (int i = rowCount - 1; i >= 0; i--) {
    if (!(table[i].blockMask & changedBlocks)) continue;
    if (!MSG_FieldBytesEqual(from, to, &table[i]) && !MSG_FieldUnchanged(from, to, &table[i])) return i + 1;
  }
  return 0;
}

int MSG_LastChangedField(const SnapshotWriteContext*, const void* from, const void* to,
                         int rowCount, const NetField* table) {
  // With every block marked as changed, the rows are judged by their own comparison.
  return MSG_LastChangedRow(from, to, rowCount, table, ~uint64_t{0});
}

int MSG_LastChangedFieldOf(const void* from, const void* to, size_t bytes, int rowCount,
                           const NetField* table) {
  // Past the compared blocks every row carries all block bits, so a change there must count.
  uint64_t changed = MSG_ChangedBlocks(from, to, bytes);
  if (bytes > 64 * MSG_BLOCK_BYTES) changed = ~uint64_t{0};
  if (!changed) return 0;
  return MSG_LastChangedRow(from, to, rowCount, table, changed);
}

// Copies as many bytes as the row's size says, so an event row must give a size that covers both
// of its words.
void MSG_CopyField(const NetField* table, const void* from, void* to, int rowIndex) {
  const NetField* f = &table[rowIndex];
  std::memcpy(static_cast<uint8_t*>(to) + f->offset, static_cast<const uint8_t*>(from) + f->offset,
              static_cast<size_t>(MSG_FieldBytes(f)));
}

// Maps a field inside EntityState::events to its slot by offset and picks the flags of the
// entity's client. Null for other fields and for a clientNum out of range, in which case nothing
// is forced.
uint8_t* MSG_EventForceFlag(SnapshotWriteContext* ctx, const EntityState* es, const NetField* f) {
  if (f->offset < offsetof(EntityState, events) ||
      f->offset >= offsetof(EntityState, events) + sizeof(es->events)) {
    return nullptr;
  }
  int slot = static_cast<int>((f->offset - offsetof(EntityState, events)) / sizeof(EntityEventSlot));
  int client = es->clientNum;
  if (client < 0 || client >= MSG_MAX_CLIENTS) return nullptr;
  return &ctx->eventForce[client][slot];
}

bool MSG_TypeDiffers(const void* from, const void* to, const NetField* table) {
  // The type is by convention row 0, so that row must stay first in any table used with a type
  // check.
  return MSG_LoadField(from, &table[0]) != MSG_LoadField(to, &table[0]);
}

bool MSG_IsPositionKind(const NetField* f) {
  switch (f->bits) {
    case -108: case -111: case -112: case -83: case -82: case -81:
    case -80: case -78: case -69: case -68:
      return true;
    default:
      return f->kind == NETF_ANGLE12;
  }
}

bool MsgRowZeroRule::Zero(const NetField* table, int row, const void* from, const void* to) const {
  // Both ends must reach the same answer for each row. While reading, this looks at row 0 of `to`,
  // so that row has to be filled in before later rows are judged.
  if (typeCheck && MSG_TypeDiffers(from, to, table)) return true;
  if (positionForce && MSG_IsPositionKind(&table[row])) return true;
  return predicted && (table[row].flags & NETF_PREDICTED);
}

// Two passes. The first sends the chosen rows up to lc with index steps; the second sends the
// always-sent rows below lc with no index, as the reader knows them from the table. With lc 5 and
// rows 1 and 4 chosen, the steps are 2, 3 and 1.
void MSG_WriteDeltaRows(SnapshotWriteContext* ctx, NetMsg* msg, int time, const void* from,
                        const void* to, const NetField* table, int lc, const uint8_t* send,
                        const uint8_t* zeroOld, int indexStepWidth, bool playerEntity) {
  int last = -1;
  for (int i = 0; i <= lc; i++) {
    const NetField* f = &table[i];
    // Row lc goes out in this pass whatever its flags or send entry: the reader's loop ends by
    // reaching it.
    if ((f->flags & NETF_ALWAYS_SENT) && i != lc) continue;
    if (!send[i] && i != lc) continue;
    MSG_WriteDeltaField(ctx, msg, time, from, to, f, i, true, !zeroOld[i], &last, indexStepWidth,
                        true, playerEntity);
  }
  for (int i = 0; i < lc; i++) {
    const NetField* f = &table[i];
    if (!(f->flags & NETF_ALWAYS_SENT)) continue;
    MSG_WriteDeltaField(ctx, msg, time, from, to, f, i, true, !zeroOld[i], &last, indexStepWidth,
                        false, playerEntity);
  }
}

bool MSG_ReadDeltaRows(NetMsg* msg, int time, const void* from, void* to, const NetField* table,
                       int lc, int firstIndex, int indexStepWidth, bool copyUnsent,
                       const MsgRowZeroRule& zeroRule, const float* originBase, bool* rowsRead) {
  int last = firstIndex;
  while (last < lc) {
    // Limiting the step to lc - last keeps the row index within lc, and so within the table.
    int step = MSG_ReadIndexStep(msg, indexStepWidth, lc - last);
    if (step < 0) {
      MSG_DiscardRemaining(msg);
      return false;
    }
    int i = last + step;
    if (copyUnsent) {
      // Skipped rows are filled from the old state before row i is read. Always-sent rows among
      // them get their real value in the pass below.
      for (int k = last + 1; k < i; k++) MSG_CopyField(table, from, to, k);
    }
    if (!MSG_ReadFieldValue(msg, time, from, to, &table[i], zeroRule.Zero(table, i, from, to), originBase)) {
      MSG_DiscardRemaining(msg);
      return false;
    }
    if (rowsRead) rowsRead[i] = 1;
    last = i;
  }
  for (int i = 0; i < lc; i++) {
    if (!(table[i].flags & NETF_ALWAYS_SENT)) continue;
    if (!MSG_ReadFieldValue(msg, time, from, to, &table[i], zeroRule.Zero(table, i, from, to), originBase)) {
      MSG_DiscardRemaining(msg);
      return false;
    }
    if (rowsRead) rowsRead[i] = 1;
  }
  // Reads past the end still store values, so `to` is to be trusted only when this returns true.
  return !msg->overflowed;
}

void MSG_WriteDeltaStruct(SnapshotWriteContext* ctx, NetMsg* msg, int time, const void* from,
                          const void* to, bool force, int lastChanged, int rowCount,
                          const NetField* table, int indexStepWidth, bool extraBit,
                          bool typeCheck) {
  // An index at or past the table's end is cut to the last row. Below 0, from a negative index or
  // an empty table, a single 0 bit says nothing changed.
  int lc = lastChanged < rowCount ? lastChanged : rowCount - 1;
  if (lc < 0) {
    MSG_WriteBit0(msg);
    return;
  }
  MSG_WriteBit1(msg);
  // MSG_ReadDeltaStructBody does not take this bit, so a message written with extraBit needs a
  // reader that consumes it in this position.
  if (extraBit) MSG_WriteBit(msg, ctx && ctx->positionForce);
  MSG_WriteBits(msg, static_cast<uint32_t>(lc), MSG_BitsForValue(static_cast<uint32_t>(rowCount)));
  // Sized by NETF_MAX_ROWS, which rowCount must not exceed.
  uint8_t send[NETF_MAX_ROWS];
  uint8_t zero[NETF_MAX_ROWS];
  bool typeChanged = typeCheck && MSG_TypeDiffers(from, to, table);
  for (int i = 0; i <= lc; i++) {
    send[i] = force || !MSG_FieldUnchanged(from, to, &table[i]);
    // After a type change every row is coded against 0, because the old fields belong to another
    // kind of state. Which rows are sent still depends on comparing them.
    zero[i] = typeChanged;
  }
  MSG_WriteDeltaRows(ctx, msg, time, from, to, table, lc, send, zero, indexStepWidth, false);
}

bool MSG_ReadDeltaStructBody(NetMsg* msg, int time, const void* from, void* to, int rowCount,
                             const NetField* table, int indexStepWidth, bool typeCheck,
                             bool copyUnsent, const float* originBase) {
  if (MSG_ReadBit(msg) != 1) {
    // Without copyUnsent the rows that were not sent are left alone, so the caller must have put
    // the old values in `to` beforehand.
    if (copyUnsent) {
      for (int i = 0; i < rowCount; i++) MSG_CopyField(table, from, to, i);
    }
    return !msg->overflowed;
  }
  uint32_t lc = MSG_ReadBits(msg, MSG_BitsForValue(static_cast<uint32_t>(rowCount)));
  // The bit width can hold numbers past the last row, so lc is checked before it is used on the
  // table.
  if (msg->overflowed || lc >= static_cast<uint32_t>(rowCount)) {
    MSG_DiscardRemaining(msg);
    return false;
  }
  MsgRowZeroRule rule;
  rule.typeCheck = typeCheck;
  if (!MSG_ReadDeltaRows(msg, time, from, to, table, static_cast<int>(lc), -1, indexStepWidth,
                         copyUnsent, rule, originBase, nullptr)) {
    return false;
  }
  if (copyUnsent) {
    for (int i = static_cast<int>(lc) + 1; i < rowCount; i++) MSG_CopyField(table, from, to, i);
  }
  return true;
}

void MSG_ReadDeltaStruct(NetMsg* msg, int time, const void* from, void* to, int rowCount,
                         const NetField* table, int indexStepWidth, bool typeCheck,
                         const float* originBase) {
  // The result is dropped: after a bad message the rest of it has been discarded and `to` may be
  // partly filled, so callers must look at the message itself.
  MSG_ReadDeltaStructBody(msg, time, from, to, rowCount, table, indexStepWidth, typeCheck, true,
                          originBase);
}
