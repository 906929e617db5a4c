/*
 * Reads and writes values packed at bit positions in a caller's byte buffer, with the layout taken
 * from a DDL definition. A context is first bound by initialising a buffer or opening a stored
 * one, which fills in its definition, length and callback. The typed getters and setters then
 * check the state against that context, and the bit routines add the header size to the state's
 * offset and test the range. Bit writes end in a notification that marks user flag 0 and runs the
 * callback. Opening an older buffer rebuilds it member by member in a process-wide scratch area,
 * so such opens must not overlap.
 */
#include "core/text/ddl_buffer.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/text/ddl_local.h"
#include "core/text/q_string.h"

// Shared by all contexts. The atomic counter hands concurrent string reads different slot numbers,
// but nothing locks a slot's text or the conversion scratch.
struct DDLBufferGlobals {
  char strings[DDL_STRING_BUFFER_COUNT][DDL_STRING_MAX_CHARS + 1];
  std::atomic<uint32_t> nextString;
  uint8_t convertScratch[DDL_CONVERT_SCRATCH_SIZE];
};

static DDLBufferGlobals s_ddlBuffer;


// Assembling the value from bytes makes the stored order little-endian on any host and needs no
// alignment: bytes 34 12 (hex) read as 0x1234.
static uint16_t DDL_ReadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// The bytes are widened to unsigned before shifting, because a top byte of 0x80 or more shifted by
// 24 as a plain int would run into the sign bit.
static uint32_t DDL_ReadU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

static void DDL_WriteU16(uint8_t* p, uint16_t value) {
  p[0] = static_cast<uint8_t>(value);
  p[1] = static_cast<uint8_t>(value >> 8);
}

static void DDL_WriteU32(uint8_t* p, uint32_t value) {
  for (int i = 0; i < 4; i++) {
    p[i] = static_cast<uint8_t>(value >> (8 * i));
  }
}

// ---------------------------------------------------------------------------------------------
// Header sections.

static const uint8_t s_sectionFlags[DDL_SECTION_COUNT] = {DDL_FLAG_CHECKSUM,  DDL_FLAG_CODEVERSION,
                                                          DDL_FLAG_USERFLAGS, DDL_FLAG_NOPADDING,
                                                          DDL_FLAG_RESERVE,   DDL_FLAG_DDLCHECKSUM};

// Gives the section's size in bytes. The no-padding flag has a table entry but takes the default
// branch, so it occupies no room in the header.
static int DDL_SectionSize(const DDLDef* ddlDef, int section) {
  switch (section) {
    case DDL_SECTION_CHECKSUM:
    case DDL_SECTION_DDLCHECKSUM:
      return 4;
    case DDL_SECTION_CODEVERSION:
      return 2;
    case DDL_SECTION_USERFLAGS:
      return static_cast<int>(ddlDef->userFlagsSize);
    case DDL_SECTION_RESERVE:
      return ddlDef->reserveSize;
    default:
      return 0;
  }
}

// The section of the definition's layout inside the context's buffer, or null.
static uint8_t* DDL_SectionIn(const DDLDef* ddlDef, const DDLContext* context, int section) {
  if (!context || !ddlDef || !context->buff || context->len < ddlDef->headerByteSize) {
    DDL_PrintError("DDL: Invalid ddl context when looking up flag %d\n", section);
    return nullptr;
  }
  // A section the definition doesn't have is an ordinary case and gives null without a message,
  // unlike the bad context above. Callers use that null to skip optional sections.
  if (section < 0 || section >= DDL_SECTION_COUNT || !(ddlDef->flags & s_sectionFlags[section])) {
    return nullptr;
  }
  // The two version bytes come first, then the sections present, in the order of s_sectionFlags,
  // whose entries must line up with the DDL_SECTION_ values. With a code version and user flags
  // but no leading checksum, the code version starts at byte 2 and the user flags at byte 4.
  int64_t position = 2;
  for (int i = 0; i < section; i++) {
    if (ddlDef->flags & s_sectionFlags[i]) {
      position += DDL_SectionSize(ddlDef, i);
    }
  }
  // A definition whose sections do not fit its buffer has none.
  int size = DDL_SectionSize(ddlDef, section);
  // The sum is 64-bit, so a huge section size cannot wrap round and pass the test. A negative size
  // is refused before it can move the end backwards.
  if (size < 0 || position + size > context->len) {
    return nullptr;
  }
  return context->buff + position;
}

// Adds up the same layout that DDL_SectionIn walks, so the two must change together. A code
// version, 8 bytes of user flags and a DDL checksum give 2 + 2 + 8 + 4 = 16. A total that no int
// can hold comes out as -1.
int DDL_GetHeaderByteSize(const DDLDef* ddlDef) {
  int64_t bytes = 2;
  for (int i = 0; i < DDL_SECTION_COUNT; i++) {
    if (ddlDef->flags & s_sectionFlags[i]) bytes += DDL_SectionSize(ddlDef, i);
  }
  return bytes > INT32_MAX ? -1 : static_cast<int>(bytes);
}

// Looks the section up in the context's own definition. Code that holds a definition separately
// calls DDL_SectionIn directly.
uint8_t* DDL_GetHeaderSection(int section, const DDLContext* context) {
  return DDL_SectionIn(context ? context->def : nullptr, context, section);
}

// Clears the header, then stamps the version, code version and definition checksum where those
// sections exist. User flags, reserve bytes and the DDL_SECTION_CHECKSUM field are left at zero. A
// buffer too short for the header is left untouched, and the write callback isn't run.
void DDL_WriteHeader(const DDLDef* ddlDef, DDLContext* context) {
  if (!ddlDef || !context || !context->buff || ddlDef->headerByteSize > context->len ||
      context->len < 2) {
    return;
  }
  if (ddlDef->headerByteSize > 0) {
    memset(context->buff, 0, static_cast<size_t>(ddlDef->headerByteSize));
  }
  DDL_WriteU16(context->buff, ddlDef->version);
  if (uint8_t* codeVersion = DDL_SectionIn(ddlDef, context, DDL_SECTION_CODEVERSION)) {
    DDL_WriteU16(codeVersion, DDL_CODE_VERSION);
  }
  DDL_WriteChecksum(ddlDef, context);
}

// Stores the definition's checksum straight into the header, without marking user flag 0 or
// running the callback. A definition without that section makes this a no-op.
void DDL_WriteChecksum(const DDLDef* ddlDef, DDLContext* context) {
  if (uint8_t* checksum = DDL_SectionIn(ddlDef, context, DDL_SECTION_DDLCHECKSUM)) {
    DDL_WriteU32(checksum, ddlDef->checksum);
  }
}

// Needs no definition, since the version sits in the first two bytes in every layout. The 0
// returned for a missing or short buffer can't be told from a stored version 0.
int DDL_GetBufferVersion(const DDLContext* context) {
  if (!context || !context->buff || context->len < 2) {
    return 0;
  }
  return DDL_ReadU16(context->buff);
}

// False means the section is absent or out is null, and out is then left unwritten. Callers must
// test the result before they use the value.
bool DDL_GetCodeVersion(const DDLDef* ddlDef, const DDLContext* context, uint16_t* out) {
  const uint8_t* p = DDL_SectionIn(ddlDef, context, DDL_SECTION_CODEVERSION);
  if (!p || !out) {
    return false;
  }
  *out = DDL_ReadU16(p);
  return true;
}

bool DDL_GetStoredChecksum(const DDLDef* ddlDef, const DDLContext* context, uint32_t* out) {
  const uint8_t* p = DDL_SectionIn(ddlDef, context, DDL_SECTION_DDLCHECKSUM);
  if (!p || !out) {
    return false;
  }
  *out = DDL_ReadU32(p);
  return true;
}

// The flags are one little-endian 64-bit word: bit n lives in byte n / 8 of the section.
static uint8_t* DDL_UserFlagByte(const DDLContext* context, int bit) {
  uint8_t* p = DDL_GetHeaderSection(DDL_SECTION_USERFLAGS, context);
  // A non-null section pointer proves that context and its definition exist, so p has to be tested
  // first. With a section of 1 byte, bits 0 to 7 are accepted and bit 8 is refused.
  if (!p || bit < 0 || bit >= 64 || static_cast<uint32_t>(bit) >= 8 * context->def->userFlagsSize) {
    return nullptr;
  }
  return p + bit / 8;
}

bool DDL_GetUserFlag(const DDLContext* context, int bit, bool* out) {
  const uint8_t* p = DDL_UserFlagByte(context, bit);
  if (!p || !out) {
    return false;
  }
  *out = (*p >> (bit % 8)) & 1;
  return true;
}

// Changes one bit and leaves its neighbours: bit 10 is mask 0x04 in byte 1. It must not call
// DDL_NotifyWrite, which itself calls this method to set flag 0 and would recurse without end.
bool DDL_SetUserFlag(DDLContext* context, int bit, bool value) {
  uint8_t* p = DDL_UserFlagByte(context, bit);
  if (!p) {
    return false;
  }
  uint8_t mask = static_cast<uint8_t>(1u << (bit % 8));
  *p = value ? static_cast<uint8_t>(*p | mask) : static_cast<uint8_t>(*p & ~mask);
  return true;
}

// As with the user flags, the null test comes first because it also vouches for context and its
// definition in the range test.
static uint8_t* DDL_ReserveBytePtr(const DDLContext* context, int index) {
  uint8_t* p = DDL_GetHeaderSection(DDL_SECTION_RESERVE, context);
  if (!p || index < 0 || index >= context->def->reserveSize) {
    return nullptr;
  }
  return p + index;
}

bool DDL_GetReserveByte(const DDLContext* context, int index, uint8_t* out) {
  const uint8_t* p = DDL_ReserveBytePtr(context, index);
  if (!p || !out) {
    return false;
  }
  *out = *p;
  return true;
}

// Writes directly, so neither user flag 0 nor the callback reports the change. An owner that must
// hear of it has to be told separately.
bool DDL_SetReserveByte(DDLContext* context, int index, uint8_t value) {
  uint8_t* p = DDL_ReserveBytePtr(context, index);
  if (!p) {
    return false;
  }
  *p = value;
  return true;
}

// ---------------------------------------------------------------------------------------------
// Bits.

// The buffer bit of a data offset, or -1 when the range does not lie inside the buffer.
static int64_t DDL_BufferBit(const DDLContext* context, uint32_t bitOffset, uint32_t bitCount) {
  if (!context || !context->buff || !context->def) {
    return -1;
  }
  // Offsets in a state count from the end of the header, so the header's bits are added here. The
  // 64-bit sum keeps an offset near the top of the 32-bit range from wrapping back into the
  // buffer.
  int64_t p = static_cast<int64_t>(bitOffset) + context->def->headerBitSize;
  if (p + bitCount > static_cast<int64_t>(context->len) * 8) {
    DDL_PrintError("DDL: Bits %lld to %lld lie outside the %d-byte buffer [%s]\n",
                   static_cast<long long>(p), static_cast<long long>(p + bitCount), context->len,
                   DDL_DefName(context->def));
    return -1;
  }
  return p;
}

// Keeps the low usedBits bits of a value: 0xFF with 5 used bits in an 8-bit element becomes 0x1F.
// A usedBits of 0, below 0 or not less than bitCount means no limit.
static uint64_t DDL_UsedMask(uint64_t value, uint32_t bitCount, int usedBits) {
  if (usedBits >= 1 && static_cast<uint32_t>(usedBits) < bitCount && usedBits < 64) {
    value &= (uint64_t{1} << usedBits) - 1;
  }
  return value;
}

// Reads up to 64 bits, lowest bit first, so the bit at the offset becomes bit 0 of the result. A
// failed read gives 0, which looks the same as a stored 0; larger counts are cut to 64.
uint64_t DDL_ReadBits(const DDLContext* context, uint32_t bitOffset, uint32_t bitCount,
                      int usedBits) {
  if (bitCount > 64) {
    bitCount = 64;
  }
  int64_t p = DDL_BufferBit(context, bitOffset, bitCount);
  if (p < 0 || bitCount == 0) {
    return 0;
  }
  const uint8_t* bytes = context->buff + (p >> 3);
  uint64_t value = 0;
  // When both start and length fall on byte boundaries, whole bytes can be combined directly in
  // little-endian order.
  if ((p & 7) == 0 && (bitCount & 7) == 0) {
    for (uint32_t i = 0; i < bitCount / 8; i++) {
      value |= static_cast<uint64_t>(bytes[i]) << (8 * i);
    }
    return DDL_UsedMask(value, bitCount, usedBits);
  }
  // Otherwise the value is gathered from a partial first byte, whole bytes and a partial last
  // byte. For 12 bits at bit 13, shift is 5, so byte 1 gives 3 bits, byte 2 gives 8 more (got is
  // 11) and byte 3 gives the last one.
  uint32_t shift = static_cast<uint32_t>(p & 7);
  // A short value can end inside its first byte: 2 bits at shift 3 take 2 bits, not the 5 that
  // remain there.
  uint32_t got = 8 - shift < bitCount ? 8 - shift : bitCount;
  value = (bytes[0] >> shift) & ((1u << got) - 1);
  bytes++;
  while (bitCount - got >= 8) {
    value |= static_cast<uint64_t>(*bytes++) << got;
    got += 8;
  }
  // The next byte is touched only if bits are still owed. When the value ends on a byte boundary,
  // that byte may lie past the end of the buffer.
  if (got < bitCount) {
    uint32_t rest = bitCount - got;
    value |= static_cast<uint64_t>(*bytes & ((1u << rest) - 1)) << got;
  }
  return value;
}

uint8_t DDL_ReadBits8(const DDLContext* context, uint32_t bitOffset) {
  return static_cast<uint8_t>(DDL_ReadBits(context, bitOffset, 8, 0));
}

uint16_t DDL_ReadBits16(const DDLContext* context, uint32_t bitOffset) {
  return static_cast<uint16_t>(DDL_ReadBits(context, bitOffset, 16, 0));
}

uint64_t DDL_ReadBits64(const DDLContext* context, uint32_t bitOffset) {
  return DDL_ReadBits(context, bitOffset, 64, 0);
}

static void DDL_PutBit(uint8_t* buffer, int64_t bit, bool set) {
  uint8_t mask = static_cast<uint8_t>(1u << (bit & 7));
  uint8_t& byte = buffer[bit >> 3];
  byte = set ? static_cast<uint8_t>(byte | mask) : static_cast<uint8_t>(byte & ~mask);
}

// Stores the low bits of value, lowest bit first, and reports the write. The whole bitCount range
// is overwritten, with zeros above usedBits. False means that the range did not fit and nothing
// was changed.
bool DDL_WriteBits(DDLContext* context, uint32_t bitOffset, uint32_t bitCount, int usedBits,
                   uint64_t value) {
  if (bitCount > 64) {
    bitCount = 64;
  }
  int64_t p = DDL_BufferBit(context, bitOffset, bitCount);
  if (p < 0) {
    return false;
  }
  value = DDL_UsedMask(value, bitCount, usedBits);
  if ((p & 7) == 0 && (bitCount & 7) == 0) {
    uint8_t* bytes = context->buff + (p >> 3);
    for (uint32_t i = 0; i < bitCount / 8; i++) {
      bytes[i] = static_cast<uint8_t>(value >> (8 * i));
    }
  } else {
    // Going bit by bit keeps the neighbouring members that share the first and last byte.
    for (uint32_t k = 0; k < bitCount; k++) {
      DDL_PutBit(context->buff, p + k, (value >> k) & 1);
    }
  }
  // Runs after the bytes are stored, so the callback sees the new data. The position passed on
  // counts from the start of the buffer, header included, and not from the data offset the caller
  // gave.
  DDL_NotifyWrite(context, static_cast<uint32_t>(p), bitCount);
  return true;
}

bool DDL_WriteBits8(DDLContext* context, uint32_t bitOffset, uint8_t value) {
  return DDL_WriteBits(context, bitOffset, 8, 0, value);
}

bool DDL_WriteBits16(DDLContext* context, uint32_t bitOffset, uint16_t value) {
  return DDL_WriteBits(context, bitOffset, 16, 0, value);
}

bool DDL_WriteBits64(DDLContext* context, uint32_t bitOffset, uint64_t value) {
  return DDL_WriteBits(context, bitOffset, 64, 0, value);
}

// Copies a bit string of a length not bound to 64, lowest bit of each source byte first. Here
// usedBits shortens the write and leaves the rest of the element as it was, whereas DDL_WriteBits
// fills it with zeros. The source must hold n bits rounded up to whole bytes.
bool DDL_WriteBitsFromBuffer(DDLContext* context, uint32_t bitOffset, uint32_t bitCount,
                             int usedBits, const uint8_t* source) {
  uint32_t n = bitCount;
  if (usedBits > 0 && static_cast<uint32_t>(usedBits) < n) {
    n = static_cast<uint32_t>(usedBits);
  }
  int64_t p = DDL_BufferBit(context, bitOffset, n);
  if (p < 0 || !source) {
    return false;
  }
  if ((p & 7) == 0 && (n & 7) == 0) {
    memcpy(context->buff + (p >> 3), source, n / 8);
  } else {
    for (uint32_t k = 0; k < n; k++) {
      DDL_PutBit(context->buff, p + k, (source[k / 8] >> (k % 8)) & 1);
    }
  }
  DDL_NotifyWrite(context, static_cast<uint32_t>(p), n);
  return true;
}

// Takes a bit position counted from the start of the buffer. Flag 0 is set before the callback
// runs, so a callback that inspects or copies the buffer already finds it marked as written.
void DDL_NotifyWrite(DDLContext* context, uint32_t bitOffset, uint32_t bitCount) {
  if (!context) {
    return;
  }
  if (context->def && context->def->flags & DDL_FLAG_USERFLAGS) {
    DDL_SetUserFlag(context, 0, true);
  }
  if (context->writeCB) {
    context->writeCB(context, context->userData, bitOffset, bitCount);
  }
}

// ---------------------------------------------------------------------------------------------
// Typed access.

bool DDL_CheckLeafAccess(const DDLState* state, const DDLContext* context) {
  // The tests run in this order because the later ones, and their messages, use pointers that the
  // earlier ones have proved.
  if (!context || !context->buff) {
    DDL_PrintError("DDL: Tried to use a null buffer\n");
    return false;
  }
  if (!state || !state->member || !state->isValid) {
    DDL_PrintError("DDL: Invalid member\n");
    return false;
  }
  const DDLMemberDef* member = state->member;
  const char* name = member->name ? member->name : "";
  // Definitions are compared by address. A state built for an old version is therefore refused
  // once a conversion has switched the context to the new definition, and must be rebuilt.
  if (state->ddlDef != context->def) {
    DDL_PrintError("DDL: Incompatible state/context pair.\n");
    return false;
  }
  if (!DDL_StateIsLeaf(state)) {
    DDL_PrintError("DDL: Member '%s' is not a leaf\n", name);
    return false;
  }
  // Two null definitions pass the comparison above, so null is caught here. This tests where the
  // value starts; DDL_BufferBit checks that its end lies inside the buffer.
  if (!context->def || state->offset >= static_cast<uint32_t>(context->def->bitSize)) {
    DDL_PrintError("DDL: Member '%s' offset (%d) out of DDL range (%d).\n", name,
                   static_cast<int>(state->offset), context->def ? context->def->bitSize : 0);
    return false;
  }
  if (member->type == DDL_PAD_TYPE) {
    DDL_PrintError("DDL: Member '%s' in '%s' is a pad member and cannot be accessed. Offset: %d.\n",
                   name, member->parent && member->parent->name ? member->parent->name : "",
                   static_cast<int>(state->offset));
    return false;
  }
  return true;
}

// A negative size from the definition is turned into 0 bits, since the cast would otherwise make
// it a huge unsigned count.
static uint32_t DDL_StateElementBits(const DDLState* state) {
  int bits = DDL_ElementBits(state->member);
  return bits > 0 ? static_cast<uint32_t>(bits) : 0;
}

// Takes the width and the used-bit limit from the member. Callers must have passed
// DDL_CheckLeafAccess first, as the state's pointers are used unchecked.
static uint64_t DDL_ReadElement(const DDLState* state, const DDLContext* context) {
  return DDL_ReadBits(context, state->offset, DDL_StateElementBits(state),
                      state->member->limitSize);
}

static bool DDL_WriteElement(const DDLState* state, DDLContext* context, uint64_t value) {
  return DDL_WriteBits(context, state->offset, DDL_StateElementBits(state),
                       state->member->limitSize, value);
}

// Moves the bit pattern without a numeric conversion: 0x3F800000 becomes 1.0. Copying through
// memcpy avoids reading an integer object through a float pointer.
static float DDL_BitsToFloat(uint32_t bits) {
  float value;
  memcpy(&value, &bits, sizeof(value));
  return value;
}

static uint32_t DDL_FloatToBits(float value) {
  uint32_t bits;
  memcpy(&bits, &value, sizeof(bits));
  return bits;
}

// The value of one raw step: 8 fraction bits give 1/256. The cap at 126 keeps the power of two
// finite and its reciprocal a normal float.
static float DDL_FixedScale(const DDLMemberDef* member) {
  return 1.0f /
         ldexpf(1.0f, static_cast<int>(member->fractionBits > 126 ? 126 : member->fractionBits));
}

// Reads the single bit at the state's offset and skips DDL_CheckLeafAccess, so the caller must
// pair the state with the right context. A null state gives false.
bool DDL_GetBool(const DDLState* state, const DDLContext* context) {
  return state && DDL_ReadBits(context, state->offset, 1, 0) != 0;
}

// Reads a fixed 8 bits whatever the member's element size or limit; the short and 64-bit getters
// are likewise fixed in width. DDL_GetUInt takes its width from the member instead.
uint8_t DDL_GetByte(const DDLState* state, const DDLContext* context) {
  return DDL_CheckLeafAccess(state, context) ? DDL_ReadBits8(context, state->offset) : 0;
}

int16_t DDL_GetShort(const DDLState* state, const DDLContext* context) {
  return DDL_CheckLeafAccess(state, context)
             ? static_cast<int16_t>(DDL_ReadBits16(context, state->offset))
             : 0;
}

uint32_t DDL_GetUInt(const DDLState* state, const DDLContext* context) {
  return DDL_CheckLeafAccess(state, context)
             ? static_cast<uint32_t>(DDL_ReadElement(state, context))
             : 0;
}

int32_t DDL_GetInt(const DDLState* state, const DDLContext* context) {
  if (!DDL_CheckLeafAccess(state, context)) {
    return 0;
  }
  uint32_t value = static_cast<uint32_t>(DDL_ReadElement(state, context));
  int used = state->member->limitSize;
  // Extends the sign of an integer stored in fewer than 32 bits. With 5 used bits, raw 0x1D has
  // bit 4 set and becomes 0xFFFFFFFD, which is -3. A full 32-bit value already carries its sign,
  // and a shift by 32 would be undefined.
  if (state->member->type == DDL_INT_TYPE && used >= 1 && used < 32 && (value >> (used - 1)) & 1) {
    value |= ~((1u << used) - 1);
  }
  return static_cast<int32_t>(value);
}

uint64_t DDL_GetUInt64(const DDLState* state, const DDLContext* context) {
  return DDL_CheckLeafAccess(state, context) ? DDL_ReadBits64(context, state->offset) : 0;
}

float DDL_GetFloat(const DDLState* state, const DDLContext* context) {
  if (!DDL_CheckLeafAccess(state, context)) {
    return 0.0f;
  }
  return DDL_BitsToFloat(static_cast<uint32_t>(DDL_ReadElement(state, context)));
}

// Turns the raw steps back into a number: raw 384 with 8 fraction bits is 384 / 256 = 1.5.
float DDL_GetFixedFloat(const DDLState* state, const DDLContext* context) {
  if (!DDL_CheckLeafAccess(state, context)) {
    return 0.0f;
  }
  uint32_t raw = static_cast<uint32_t>(DDL_ReadElement(state, context));
  return static_cast<float>(raw) * DDL_FixedScale(state->member);
}

// The returned text lives in a rotating set of shared buffers and is overwritten after
// DDL_STRING_BUFFER_COUNT further reads, so a caller that keeps it must copy it. A refused access
// gives an empty text and uses up no slot.
const char* DDL_GetString(const DDLState* state, const DDLContext* context) {
  if (!DDL_CheckLeafAccess(state, context)) {
    return "";
  }
  char* out = s_ddlBuffer.strings[s_ddlBuffer.nextString.fetch_add(1) % DDL_STRING_BUFFER_COUNT];
  uint32_t count = DDL_StateElementBits(state) / 8;
  // The buffers have one char more than this limit, which leaves room for the terminator.
  if (count > DDL_STRING_MAX_CHARS) {
    count = DDL_STRING_MAX_CHARS;
  }
  uint32_t i = 0;
  for (; i < count; i++) {
    out[i] = static_cast<char>(DDL_ReadBits8(context, state->offset + 8 * i));
    if (!out[i]) {
      break;
    }
  }
  // A text that fills its whole element is stored without a terminator. The loop then runs to
  // count, and this line ends the string.
  out[i < count ? i : count] = '\0';
  return out;
}

// The stored number is the value's index in the enum, which is looked up through the state for its
// name.
const char* DDL_GetEnumName(const DDLState* state, const DDLContext* context) {
  if (!state || !state->member || !DDL_CheckLeafAccess(state, context)) {
    return "";
  }
  return DDL_GetEnumValueName(state, static_cast<int>(DDL_ReadElement(state, context)));
}

bool DDL_SetBool(const DDLState* state, DDLContext* context, bool value) {
  return state && DDL_WriteBits(context, state->offset, 1, 0, value ? 1 : 0);
}

bool DDL_SetByte(const DDLState* state, DDLContext* context, uint8_t value) {
  return DDL_CheckLeafAccess(state, context) && DDL_WriteBits8(context, state->offset, value);
}

bool DDL_SetShort(const DDLState* state, DDLContext* context, int16_t value) {
  return DDL_CheckLeafAccess(state, context) &&
         DDL_WriteBits16(context, state->offset, static_cast<uint16_t>(value));
}

// Bits above the member's limit are dropped without an error: 33 in a member limited to 5 bits is
// stored as 1.
bool DDL_SetUInt(const DDLState* state, DDLContext* context, uint32_t value) {
  return DDL_CheckLeafAccess(state, context) && DDL_WriteElement(state, context, value);
}

// Widening through a signed 64-bit value fills the upper bits with the sign before the limit cuts
// them. With a limit of 5, -3 is stored as 0x1D, which DDL_GetInt turns back into -3.
bool DDL_SetInt(const DDLState* state, DDLContext* context, int32_t value) {
  return DDL_CheckLeafAccess(state, context) &&
         DDL_WriteElement(state, context, static_cast<uint64_t>(static_cast<int64_t>(value)));
}

bool DDL_SetUInt64(const DDLState* state, DDLContext* context, uint64_t value) {
  return DDL_CheckLeafAccess(state, context) && DDL_WriteBits64(context, state->offset, value);
}

bool DDL_SetFloat(const DDLState* state, DDLContext* context, float value) {
  return DDL_CheckLeafAccess(state, context) &&
         DDL_WriteElement(state, context, DDL_FloatToBits(value));
}

bool DDL_SetFixedFloat(const DDLState* state, DDLContext* context, float value) {
  if (!DDL_CheckLeafAccess(state, context)) {
    return false;
  }
  // Dividing by the step size gives the raw count: 1.5 with 8 fraction bits becomes 384.
  float scaled = value / DDL_FixedScale(state->member);
  // Truncation toward zero; what no 64-bit integer holds saturates (NaN gives 0).
  int64_t raw = 0;
  // The bounds are 2^63 either way. They are tested before the cast because converting a float
  // outside the integer's range is undefined.
  if (scaled >= 9.2233720368547758e18f) {
    raw = INT64_MAX;
  } else if (scaled <= -9.2233720368547758e18f) {
    raw = INT64_MIN;
  } else if (scaled == scaled) {
    raw = static_cast<int64_t>(scaled);
  }
  // The saturation above is at 64 bits; the element then keeps just its low bits. In a 16-bit
  // element with 8 fraction bits, 300.0 gives 76800, stored as 11264 and read back as 44.0, so
  // callers must keep values in range.
  return DDL_WriteElement(state, context, static_cast<uint64_t>(raw));
}

// Null text is stored as an empty string. Text longer than the element is reported and cut, and
// the write still counts as a success.
bool DDL_SetString(const DDLState* state, DDLContext* context, const char* text) {
  if (!DDL_CheckLeafAccess(state, context)) {
    return false;
  }
  if (!text) {
    text = "";
  }
  size_t n = strlen(text);
  size_t m = DDL_StateElementBits(state) / 8;
  if (n > m) {
    DDL_PrintError("DDL: '%s' too long. Can be up to %d chars but was %d chars. Truncating.\n",
                   text, static_cast<int>(m), static_cast<int>(n));
  }
  // Includes the terminator if it fits. In an element of 8 chars, "abc" writes 4 bytes and leaves
  // the last 4 as they were, while a text of 8 or more writes 8 bytes and no terminator.
  // DDL_GetString accepts both forms.
  size_t bytes = n < m ? n + 1 : m;
  if (bytes == 0) {
    return true;
  }
  return DDL_WriteBitsFromBuffer(context, state->offset, static_cast<uint32_t>(8 * bytes),
                                 static_cast<int>(8 * m), reinterpret_cast<const uint8_t*>(text));
}

// Turns the name into its index by hash and stores that index. A null or unknown name is refused
// and the old value stays.
bool DDL_SetEnum(const DDLState* state, DDLContext* context, const char* valueName) {
  if (!DDL_CheckLeafAccess(state, context)) {
    return false;
  }
  int index = valueName ? DDL_FindEnumValue(state->ddlDef, state->member->externalIndex,
                                            DDL_HashName(valueName))
                        : -1;
  if (index < 0) {
    DDL_PrintError("DDL: Invalid enum \"%s\" tried to be set.\n", valueName ? valueName : "");
    return false;
  }
  return DDL_SetUInt(state, context, static_cast<uint32_t>(index));
}

// The member's type decides which part of the union is read. Integers are cut from u64, a float or
// fixed-point value is a float's bit pattern in the low 32 bits, and a string is the pointer.
// Types without a case, such as structs, are refused.
bool DDL_SetValueByType(const DDLState* state, DDLContext* context, DDLValue value) {
  if (!state || !state->member) {
    return false;
  }
  switch (state->member->type) {
    case DDL_BYTE_TYPE:
      return DDL_SetByte(state, context, static_cast<uint8_t>(value.u64));
    case DDL_SHORT_TYPE:
      return DDL_SetShort(state, context, static_cast<int16_t>(value.u64));
    case DDL_UINT_TYPE:
    case DDL_ENUM_TYPE:
      return DDL_SetUInt(state, context, static_cast<uint32_t>(value.u64));
    case DDL_INT_TYPE:
      return DDL_SetInt(state, context, static_cast<int32_t>(value.u64));
    case DDL_UINT64_TYPE:
      return DDL_SetUInt64(state, context, value.u64);
    case DDL_FLOAT_TYPE:
      return DDL_SetFloat(state, context, DDL_BitsToFloat(static_cast<uint32_t>(value.u64)));
    case DDL_FIXEDPOINT_TYPE:
      return DDL_SetFixedFloat(state, context, DDL_BitsToFloat(static_cast<uint32_t>(value.u64)));
    case DDL_STRING_TYPE:
      return DDL_SetString(state, context, value.string);
    default:
      return false;
  }
}

// Clamps instead of wrapping: "3000000000" gives 2147483647. Text without leading digits gives 0.
static int32_t DDL_ParseInt32(const char* text) {
  long long value = strtoll(text, nullptr, 10);
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}

// Fills the union in the form DDL_SetValueByType reads back, so the two switches must agree. The
// whole 64 bits are zeroed first because some cases may leave them unset.
static DDLValue DDL_ParseValueForMember(const DDLState* state, const char* text) {
  DDLValue value;
  value.u64 = 0;
  switch (state->member->type) {
    case DDL_BYTE_TYPE:
    case DDL_SHORT_TYPE:
    case DDL_INT_TYPE:
      // The clamp is to 32 bits even for bytes and shorts, which are then cut to size by
      // DDL_SetValueByType: "300" for a byte stores 44.
      value.i64 = DDL_ParseInt32(text);
      break;
    case DDL_UINT_TYPE:
      value.u64 = I_atoui(text);
      break;
    case DDL_UINT64_TYPE:
      value.u64 = strtoull(text, nullptr, 10);
      break;
    case DDL_FLOAT_TYPE:
    case DDL_FIXEDPOINT_TYPE:
      // Fixed-point text also travels as a float's bits; DDL_SetFixedFloat does the scaling later.
      value.u64 = DDL_FloatToBits(strtof(text, nullptr));
      break;
    case DDL_STRING_TYPE:
      // The pointer is borrowed, which is enough because the setter copies the text before
      // DDL_SetFromString returns.
      value.string = text;
      break;
    default:
      break;
  }
  return value;
}

bool DDL_SetFromString(const DDLState* state, DDLContext* context, const char* text) {
  if (!state || !state->member) {
    return false;
  }
  if (!text) {
    text = "";
  }
  // An unknown value name is refused like DDL_SetEnum, never stored as an out-of-range index.
  if (state->member->type == DDL_ENUM_TYPE) {
    return DDL_SetEnum(state, context, text);
  }
  return DDL_SetValueByType(state, context, DDL_ParseValueForMember(state, text));
}

// ---------------------------------------------------------------------------------------------
// Binding and conversion.

bool DDL_BufferInit(uint8_t* buffer, int size, const DDLDef* ddlDef, DDLContext* context,
                    DDLWriteCB notify, void* userData) {
  if (!buffer || !context || !ddlDef) {
    DDL_PrintError("DDL: Buffer creation failed - invalid byte buffer [%s]\n", DDL_DefName(ddlDef));
    return false;
  }
  // The version field takes two bytes, so that is the least size even for a definition that asks
  // for less.
  if (size < ddlDef->byteSize || size < 2) {
    DDL_PrintError(
        "DDL: Buffer creation failed - ddl def needs %d bytes but buffer is %d bytes [%s]\n",
        ddlDef->byteSize, size, DDL_DefName(ddlDef));
    return false;
  }
  // Clears the whole buffer, beyond the definition's size too, so members start at zero. The
  // caller keeps ownership of the memory, which must outlive the context.
  memset(buffer, 0, static_cast<size_t>(size));
  context->buff = buffer;
  context->len = size;
  context->def = ddlDef;
  context->writeCB = notify;
  context->userData = userData;
  // The context must be filled in by now, because the header sections are located through its
  // buffer and length.
  DDL_WriteHeader(ddlDef, context);
  return true;
}

bool DDL_CreateBuffer(uint8_t* buffer, int size, const DDLDef* ddlDef, DDLContext* context,
                      DDLWriteCB notify, void* userData) {
  return DDL_BufferInit(buffer, size, ddlDef, context, notify, userData);
}

// Finds the definition the buffer was stored with and converts the buffer in place to ddlDef. On
// success the context's definition is ddlDef; after a failure it is null or the stored one, and
// the context shouldn't be used.
static bool DDL_ConvertToLatest(DDLContext* context, const DDLDef* ddlDef, int storedVersion) {
  DDL_PrintWarning("DDL: Buffer version is %d, ddl version is %d [%s]. Attempting conversion.\n",
                   storedVersion, ddlDef->version, DDL_DefName(ddlDef));
  const DDLDef* storedDef = DDL_GetDefByVersion(ddlDef->name, storedVersion);
  if (!storedDef) {
    DDL_PrintWarning(
        "DDL: Conversion failed. Could not find a definition for buffer version %d [%s]\n",
        storedVersion, DDL_DefName(ddlDef));
    return false;
  }
  // Stored data of the old layout must be whole before it is read.
  if (context->len < storedDef->byteSize) {
    DDL_PrintError("DDL: Buffer creation failed - buffers should be %d bytes but was %d [%s]\n",
                   storedDef->byteSize, context->len, DDL_DefName(storedDef));
    DDL_PrintWarning("DDL: Conversion failed\n");
    return false;
  }
  // The walk reads old values through this context, and the access check demands that its
  // definition be the one the old states were built from.
  context->def = storedDef;
  // The scratch must be as large as the whole buffer, so a buffer longer than
  // DDL_CONVERT_SCRATCH_SIZE can't be converted on this path.
  if (!DDL_BufferConvert(context, ddlDef, s_ddlBuffer.convertScratch, DDL_CONVERT_SCRATCH_SIZE)) {
    DDL_PrintWarning("DDL: Conversion failed\n");
    return false;
  }
  return true;
}

// Binds a context to stored data without clearing it, converting first if the stored version
// differs. False leaves the context partly filled, so the result must be tested before it is used.
bool DDL_BufferOpenExisting(uint8_t* buffer, int size, const DDLDef* ddlDef, DDLContext* context,
                            DDLWriteCB notify, void* userData) {
  if (!buffer || !context || !ddlDef) {
    DDL_PrintError("DDL: Buffer creation failed - invalid byte buffer [%s]\n", DDL_DefName(ddlDef));
    return false;
  }
  // The buffer must hold the latest layout even if its data is in an older, smaller one, because
  // the converted data is written back into the same memory.
  if (size < ddlDef->byteSize || size < 2) {
    DDL_PrintError("DDL: Buffer creation failed - buffers should be %d bytes but was %d [%s]\n",
                   ddlDef->byteSize, size, DDL_DefName(ddlDef));
    return false;
  }
  context->buff = buffer;
  context->len = size;
  // The definition stays null until the stored version is known, so the bit routines refuse the
  // context in the meantime.
  context->def = nullptr;
  context->writeCB = notify;
  context->userData = userData;
  int storedVersion = DDL_ReadU16(buffer);
  if (storedVersion != ddlDef->version) {
    if (!DDL_ConvertToLatest(context, ddlDef, storedVersion)) {
      return false;
    }
  } else {
    context->def = ddlDef;
  }
  uint16_t codeVersion;
  // Runs once the context is on ddlDef. A buffer that was just converted has a freshly stamped
  // code version, so a mismatch here comes from one stored at the current version. A definition
  // without the section skips the test.
  if (DDL_GetCodeVersion(ddlDef, context, &codeVersion) && codeVersion != DDL_CODE_VERSION) {
    DDL_PrintError("DDL: Could not create buffer - code version is %d when %d was expected [%s]\n",
                   codeVersion, DDL_CODE_VERSION, DDL_DefName(ddlDef));
    return false;
  }
  uint32_t checksum;
  // A different checksum under the same version draws a warning but doesn't stop the open. The
  // current checksum is then stored, so the same buffer doesn't warn again at its next open.
  if (DDL_GetStoredChecksum(ddlDef, context, &checksum) && checksum != ddlDef->checksum) {
    DDL_PrintWarning(
        "DDL: file checksum mismatch - DDL FILE MODIFIED WITHOUT CHANGING THE VERSION NUMBER. "
        "Checksum was %u when %u was expected [%s]\n",
        checksum, ddlDef->checksum, DDL_DefName(ddlDef));
    DDL_WriteChecksum(ddlDef, context);
  }
  return true;
}

bool DDL_OpenBuffer(uint8_t* buffer, int size, const DDLDef* ddlDef, DDLContext* context,
                    DDLWriteCB notify, void* userData) {
  return DDL_BufferOpenExisting(buffer, size, ddlDef, context, notify, userData);
}

// An array of structs that hasn't been indexed yet doesn't count as a struct; DDL_ConvertArray has
// to step into its elements first.
static bool DDL_IsStructState(const DDLState* state) {
  return state->member && state->member->type == DDL_STRUCT_TYPE &&
         !DDL_StateIsUnindexedArray(state) && !DDL_StateIsUnindexedEnumArray(state);
}

static bool DDL_IsArrayState(const DDLState* state) {
  return DDL_StateIsUnindexedArray(state) || DDL_StateIsUnindexedEnumArray(state);
}

// The value name that indexes element i of an enum-indexed array, or the empty text.
static const char* DDL_EnumArrayName(const DDLState* state, int index) {
  const DDLEnumDef* enumDef =
      DDL_GetEnum(state->ddlDef, static_cast<int>(state->member->enumIndex));
  if (!enumDef || !enumDef->members || index < 0 || index >= enumDef->memberCount ||
      !enumDef->members[index]) {
    return "";
  }
  return enumDef->members[index];
}

static void DDL_ConvertMember(const DDLState* oldState, const DDLContext* oldContext,
                              const DDLState* newState, DDLContext* newContext) {
  uint32_t type = oldState->member->type;
  // A member whose type changed between versions isn't converted; its new value stays at the zero
  // set by DDL_BufferInit.
  if (type != newState->member->type) {
    return;
  }
  bool written;
  switch (type) {
    case DDL_BYTE_TYPE:
    case DDL_SHORT_TYPE:
    case DDL_UINT_TYPE:
    case DDL_ENUM_TYPE:
      // DDL_GetUInt and DDL_SetUInt take the width from each side's member, so the element sizes
      // may differ. Enum values move as numbers, so existing names must keep their positions
      // between versions.
      written = DDL_SetUInt(newState, newContext, DDL_GetUInt(oldState, oldContext));
      break;
    case DDL_INT_TYPE:
      written = DDL_SetInt(newState, newContext, DDL_GetInt(oldState, oldContext));
      break;
    case DDL_UINT64_TYPE:
      written = DDL_SetUInt64(newState, newContext, DDL_GetUInt64(oldState, oldContext));
      break;
    case DDL_FLOAT_TYPE:
      written = DDL_SetFloat(newState, newContext, DDL_GetFloat(oldState, oldContext));
      break;
    case DDL_FIXEDPOINT_TYPE:
      // Going through a float rescales the value if the number of fraction bits changed: raw 384
      // with 8 bits is 1.5 and becomes raw 96 with 6 bits. Raw values above 2^24 may be rounded,
      // as a float has 24 significant bits.
      written = DDL_SetFixedFloat(newState, newContext, DDL_GetFixedFloat(oldState, oldContext));
      break;
    case DDL_STRING_TYPE:
      // A text too long for the new element is cut and reported by DDL_SetString. The read itself
      // stops at DDL_STRING_MAX_CHARS.
      written = DDL_SetString(newState, newContext, DDL_GetString(oldState, oldContext));
      break;
    default:
      DDL_PrintError("DDL: Invalid type reached during ddl conversion for member '%s'.\n",
                     oldState->member->name ? oldState->member->name : "");
      return;
  }
  if (!written) {
    DDL_PrintError("DDL: Found member '%s' but could not write value.\n",
                   oldState->member->name ? oldState->member->name : "");
  }
}

// Limits a walk in proportion to the data present, so a definition that expands into far more
// members than it has bits can't run on. The definition's size is capped by the buffer: 800 bits
// in a 50-byte buffer count as 400, giving (DDL_MAX_NESTING + 2) * 401 + DDL_VISIT_SLACK.
int64_t DDL_VisitBudget(const DDLContext* context) {
  if (!context || !context->def) return 0;
  int64_t bits = context->def->bitSize > 0 ? context->def->bitSize : 0;
  const int64_t bufferBits = context->len > 0 ? 8 * static_cast<int64_t>(context->len) : 0;
  if (bits > bufferBits) bits = bufferBits;
  return (DDL_MAX_NESTING + 2) * (bits + 1) + DDL_VISIT_SLACK;
}

// One conversion's walk: the members it may still visit.
struct DDLConvertWalk {
  const DDLContext* oldContext;
  DDLContext* newContext;
  int64_t budget;
};

// A budget of 1 allows one visit, leaving 0, and refuses the next at -1. A negative value ends the
// loops and tells DDL_BufferConvert that the walk was cut short.
static bool DDL_ConvertVisit(DDLConvertWalk* walk) { return --walk->budget >= 0; }

static void DDL_ConvertStruct(const DDLStructDef* oldStruct, const DDLState* oldState,
                              const DDLState* newState, DDLConvertWalk* walk, int depth);

// Structs are entered and leaves are copied. If the two sides are neither both structs nor both
// leaves, nothing is copied and the new element keeps its zeros.
static void DDL_ConvertElement(const DDLState* oldState, const DDLState* newState,
                               DDLConvertWalk* walk, int depth) {
  if (!DDL_ConvertVisit(walk)) return;
  if (DDL_IsStructState(oldState) && DDL_IsStructState(newState)) {
    DDL_ConvertStruct(DDL_GetStruct(oldState->ddlDef, oldState->member->externalIndex), oldState,
                      newState, walk, depth + 1);
  } else if (DDL_StateIsLeaf(oldState) && DDL_StateIsLeaf(newState)) {
    DDL_ConvertMember(oldState, walk->oldContext, newState, walk->newContext);
  }
}

static void DDL_ConvertArray(const DDLState* oldState, const DDLState* newState,
                             DDLConvertWalk* walk, int depth) {
  bool oldByEnum = DDL_StateIsUnindexedEnumArray(oldState);
  // Between a plain and an enum-indexed array there is no element mapping.
  if (oldByEnum != DDL_StateIsUnindexedEnumArray(newState)) {
    return;
  }
  for (int i = 0; i < oldState->member->arraySize && walk->budget >= 0; i++) {
    DDLState oldElement;
    DDLState newElement;
    if (oldByEnum) {
      const char* name = DDL_EnumArrayName(oldState, i);
      // Elements are matched by value name, not position, so data follows a name that moved to
      // another place in the enum. A name missing on either side is skipped.
      if (!name[0] || !DDL_StateMoveToName(oldState, &oldElement, name) ||
          !DDL_StateMoveToName(newState, &newElement, name)) {
        continue;
      }
    } else {
      // Plain arrays match by index. Going from 10 elements to 6 copies 0 to 5 and drops the rest;
      // going from 6 to 10 leaves the last four at zero.
      if (i >= newState->member->arraySize) {
        break;
      }
      DDL_StateMoveToIndex(oldState, &oldElement, i);
      DDL_StateMoveToIndex(newState, &newElement, i);
    }
    DDL_ConvertElement(&oldElement, &newElement, walk, depth);
  }
}

// Walks the old struct's members and finds each by name in both layouts, so order and offsets may
// change freely. A renamed or removed member loses its value, and a member that exists just in the
// new layout stays zero.
static void DDL_ConvertStruct(const DDLStructDef* oldStruct, const DDLState* oldState,
                              const DDLState* newState, DDLConvertWalk* walk, int depth) {
  if (!oldStruct || !oldStruct->members) {
    return;
  }
  // Stops the recursion for a definition whose structs contain themselves or nest too deeply. That
  // branch is left out, but the rest of the conversion goes on.
  if (depth > DDL_MAX_NESTING) {
    DDL_PrintError("DDL: Struct '%s' nested deeper than %d levels.\n",
                   oldStruct->name ? oldStruct->name : "", DDL_MAX_NESTING);
    return;
  }
  for (int m = 0; m < oldStruct->memberCount && walk->budget >= 0; m++) {
    const char* name = oldStruct->members[m].name;
    if (!name || DDL_IsRestrictedName(name)) {
      continue;
    }
    DDLState oldMember;
    DDLState newMember;
    if (!DDL_StateMoveToName(oldState, &oldMember, name) ||
        !DDL_StateMoveToName(newState, &newMember, name)) {
      continue;
    }
    if (DDL_IsArrayState(&oldMember) && DDL_IsArrayState(&newMember)) {
      // The array itself costs one visit, and its elements are charged separately in
      // DDL_ConvertElement.
      if (DDL_ConvertVisit(walk)) DDL_ConvertArray(&oldMember, &newMember, walk, depth);
    } else {
      DDL_ConvertElement(&oldMember, &newMember, walk, depth);
    }
  }
}

// Builds the new layout in scratch and copies it back as the last step, so a false result leaves
// both the buffer and the context's definition unchanged. The scratch must not overlap the buffer,
// since it is cleared before the old data is read.
bool DDL_BufferConvert(DDLContext* context, const DDLDef* newDef, uint8_t* scratch,
                       int scratchSize) {
  if (!context || !newDef || !context->def || !context->buff) {
    return false;
  }
  if (context->len < newDef->byteSize) {
    DDL_PrintError("DDL Convert: Buffer must be %d bytes for the conversion. It was %d bytes.\n",
                   newDef->byteSize, context->len);
    return false;
  }
  if (!scratch) {
    DDL_PrintError("DDL Convert: No scratch buffer provided.\n");
    return false;
  }
  // The scratch is measured against the buffer's length, not the new definition's size, because
  // DDL_BufferInit below clears that many bytes.
  if (scratchSize < context->len) {
    DDL_PrintError("DDL Convert: Scratch buff too small. Was %d, needs to be %d.\n", scratchSize,
                   context->len);
    return false;
  }
  DDLContext converted;
  // No callback is given to the temporary context, so the owner doesn't hear of the many writes
  // made into scratch.
  if (!DDL_BufferInit(scratch, context->len, newDef, &converted, nullptr, nullptr)) {
    DDL_PrintError("DDL Convert: Could not create convert buffer.\n");
    return false;
  }
  const DDLDef* oldDef = context->def;
  DDLState oldRoot;
  DDLState newRoot;
  DDL_StateInit(&oldRoot, oldDef);
  DDL_StateInit(&newRoot, newDef);
  DDLConvertWalk walk = {context, &converted, DDL_VisitBudget(context)};
  // Struct 0 of the old definition is the root of the walk.
  DDL_ConvertStruct(DDL_GetStruct(oldDef, 0), &oldRoot, &newRoot, &walk, 0);
  if (walk.budget < 0) {
    // A half-converted copy would be stored as the player's data: the buffer stays as it was.
    DDL_PrintError("DDL Convert: '%s' visits more members than its data holds; not converted.\n",
                   DDL_DefName(oldDef));
    return false;
  }

  // Starts at 1 because bit 0 is the written mark, which DDL_NotifyWrite sets by itself. Bits that
  // either layout has no room for are skipped, as the getter or setter refuses them.
  for (int bit = 1; bit < 64; bit++) {
    bool value;
    if (DDL_GetUserFlag(context, bit, &value)) {
      DDL_SetUserFlag(&converted, bit, value);
    }
  }
  // Copies what both layouts can hold: 16 old and 8 new reserve bytes carry over the first 8.
  int reserve =
      oldDef->reserveSize < newDef->reserveSize ? oldDef->reserveSize : newDef->reserveSize;
  for (int i = 0; i < reserve; i++) {
    uint8_t value;
    if (DDL_GetReserveByte(context, i, &value)) {
      DDL_SetReserveByte(&converted, i, value);
    }
  }
  DDL_WriteChecksum(newDef, &converted);

  // Copies just the new layout's bytes; anything behind them in a longer buffer keeps its old
  // content.
  memcpy(context->buff, scratch, static_cast<size_t>(newDef->byteSize));
  // The definition must change before the notification, which finds the user flags through it.
  // With the old one, flag 0 could land at the wrong byte of the new layout.
  context->def = newDef;
  // One notification covers the whole conversion, and it goes to the owner's own callback.
  DDL_NotifyWrite(context, 0, static_cast<uint32_t>(newDef->bitSize));
  DDL_PrintInfo("DDL: Conversion from v%d to v%d completed [%s]\n", oldDef->version,
                newDef->version, DDL_DefName(newDef));
  return true;
}

bool DDL_ConvertBuffer(DDLContext* context, const DDLDef* newDef, uint8_t* scratch,
                       int scratchSize) {
  return DDL_BufferConvert(context, newDef, scratch, scratchSize);
}
