#pragma once
// DDL buffers: a u16 version, the header sections the definition selects, then member bits
// least significant bit first. Contexts bind buffers to definitions; typed getters and setters
// go through states; stored data of an older version is converted when opened.

#include <cstdint>

#include "core/text/ddl_state.h"

// Header sections, in their fixed order after the version.
constexpr int DDL_SECTION_CHECKSUM = 0;
constexpr int DDL_SECTION_CODEVERSION = 1;
constexpr int DDL_SECTION_USERFLAGS = 2;
constexpr int DDL_SECTION_NOPADDING = 3;
constexpr int DDL_SECTION_RESERVE = 4;
constexpr int DDL_SECTION_DDLCHECKSUM = 5;
constexpr int DDL_SECTION_COUNT = 6;
constexpr uint8_t DDL_FLAG_CHECKSUM = 0x01;
constexpr uint8_t DDL_FLAG_CODEVERSION = 0x02;
constexpr uint8_t DDL_FLAG_USERFLAGS = 0x04;
constexpr uint8_t DDL_FLAG_NOPADDING = 0x08;
constexpr uint8_t DDL_FLAG_RESERVE = 0x10;
constexpr uint8_t DDL_FLAG_DDLCHECKSUM = 0x20;

constexpr uint16_t DDL_CODE_VERSION = 5;
constexpr int DDL_CONVERT_SCRATCH_SIZE = 0x20000;
constexpr int DDL_STRING_BUFFER_COUNT = 64;
constexpr int DDL_STRING_MAX_CHARS = 64;
constexpr int DDL_DUMP_PATH_SIZE = 1024;
constexpr int DDL_DUMP_LINE_SIZE = 256;
constexpr int DDL_DUMP_COMPONENT_SIZE = 64;
// Deepest struct nesting that conversion and the dump follow (guards a cyclic definition).
constexpr int DDL_MAX_NESTING = 32;

struct DDLContext;
typedef void (*DDLWriteCB)(DDLContext* context, void* userData, uint32_t bitOffset,
                           uint32_t bitCount);

struct DDLContext {
  uint8_t* buff;
  int len;
  const DDLDef* def;
  DDLWriteCB writeCB;
  void* userData;
};

// A 64-bit value, a float's bits (low 32) or a text, by the member's type.
union DDLValue {
  uint64_t u64;
  int64_t i64;
  const char* string;
};

bool DDL_BufferInit(uint8_t* buffer, int size, const DDLDef* ddlDef, DDLContext* context,
                    DDLWriteCB notify, void* userData);
bool DDL_CreateBuffer(uint8_t* buffer, int size, const DDLDef* ddlDef, DDLContext* context,
                      DDLWriteCB notify, void* userData);
// The definition passed is the newest one; older stored versions are converted to it.
bool DDL_BufferOpenExisting(uint8_t* buffer, int size, const DDLDef* ddlDef, DDLContext* context,
                            DDLWriteCB notify, void* userData);
bool DDL_OpenBuffer(uint8_t* buffer, int size, const DDLDef* ddlDef, DDLContext* context,
                    DDLWriteCB notify, void* userData);
bool DDL_BufferConvert(DDLContext* context, const DDLDef* newDef, uint8_t* scratch,
                       int scratchSize);
bool DDL_ConvertBuffer(DDLContext* context, const DDLDef* newDef, uint8_t* scratch,
                       int scratchSize);

// Header.
uint8_t* DDL_GetHeaderSection(int section, const DDLContext* context);
// The header bytes the definition's flags call for: the version word, then each section present.
int DDL_GetHeaderByteSize(const DDLDef* ddlDef);
void DDL_WriteHeader(const DDLDef* ddlDef, DDLContext* context);
void DDL_WriteChecksum(const DDLDef* ddlDef, DDLContext* context);
int DDL_GetBufferVersion(const DDLContext* context);
bool DDL_GetCodeVersion(const DDLDef* ddlDef, const DDLContext* context, uint16_t* out);
bool DDL_GetStoredChecksum(const DDLDef* ddlDef, const DDLContext* context, uint32_t* out);
bool DDL_GetUserFlag(const DDLContext* context, int bit, bool* out);
bool DDL_SetUserFlag(DDLContext* context, int bit, bool value);
bool DDL_GetReserveByte(const DDLContext* context, int index, uint8_t* out);
bool DDL_SetReserveByte(DDLContext* context, int index, uint8_t value);

// Bits at data offsets (the header is added). A range that leaves the buffer reads 0 and is
// not written.
uint64_t DDL_ReadBits(const DDLContext* context, uint32_t bitOffset, uint32_t bitCount,
                      int usedBits);
uint8_t DDL_ReadBits8(const DDLContext* context, uint32_t bitOffset);
uint16_t DDL_ReadBits16(const DDLContext* context, uint32_t bitOffset);
uint64_t DDL_ReadBits64(const DDLContext* context, uint32_t bitOffset);
bool DDL_WriteBits(DDLContext* context, uint32_t bitOffset, uint32_t bitCount, int usedBits,
                   uint64_t value);
bool DDL_WriteBits8(DDLContext* context, uint32_t bitOffset, uint8_t value);
bool DDL_WriteBits16(DDLContext* context, uint32_t bitOffset, uint16_t value);
bool DDL_WriteBits64(DDLContext* context, uint32_t bitOffset, uint64_t value);
bool DDL_WriteBitsFromBuffer(DDLContext* context, uint32_t bitOffset, uint32_t bitCount,
                             int usedBits, const uint8_t* source);
// bitOffset is a buffer bit (header included).
void DDL_NotifyWrite(DDLContext* context, uint32_t bitOffset, uint32_t bitCount);

bool DDL_CheckLeafAccess(const DDLState* state, const DDLContext* context);

// Getters: a refused read gives 0, 0.0 or the empty text.
bool DDL_GetBool(const DDLState* state, const DDLContext* context);
uint8_t DDL_GetByte(const DDLState* state, const DDLContext* context);
int16_t DDL_GetShort(const DDLState* state, const DDLContext* context);
uint32_t DDL_GetUInt(const DDLState* state, const DDLContext* context);
int32_t DDL_GetInt(const DDLState* state, const DDLContext* context);
uint64_t DDL_GetUInt64(const DDLState* state, const DDLContext* context);
float DDL_GetFloat(const DDLState* state, const DDLContext* context);
float DDL_GetFixedFloat(const DDLState* state, const DDLContext* context);
// One of DDL_STRING_BUFFER_COUNT rotating buffers shared by all callers.
const char* DDL_GetString(const DDLState* state, const DDLContext* context);
const char* DDL_GetEnumName(const DDLState* state, const DDLContext* context);

bool DDL_SetBool(const DDLState* state, DDLContext* context, bool value);
bool DDL_SetByte(const DDLState* state, DDLContext* context, uint8_t value);
bool DDL_SetShort(const DDLState* state, DDLContext* context, int16_t value);
bool DDL_SetUInt(const DDLState* state, DDLContext* context, uint32_t value);
bool DDL_SetInt(const DDLState* state, DDLContext* context, int32_t value);
bool DDL_SetUInt64(const DDLState* state, DDLContext* context, uint64_t value);
bool DDL_SetFloat(const DDLState* state, DDLContext* context, float value);
bool DDL_SetFixedFloat(const DDLState* state, DDLContext* context, float value);
bool DDL_SetString(const DDLState* state, DDLContext* context, const char* text);
bool DDL_SetEnum(const DDLState* state, DDLContext* context, const char* valueName);
bool DDL_SetValueByType(const DDLState* state, DDLContext* context, DDLValue value);
bool DDL_SetFromString(const DDLState* state, DDLContext* context, const char* text);

// Text dump: one "path = value\n" line per leaf, handed to the writer; returns the characters
// written. Not for two threads at once (one shared path).
typedef void (*DDLDumpWriter)(const char* line, int length, void* userData);
int DDL_WriteMembersAsText(const DDLContext* context, DDLDumpWriter writer, bool skipZero, void* userData);
