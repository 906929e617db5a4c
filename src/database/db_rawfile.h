#pragma once
// Raw-file assets: small text files carried zlib-compressed in the zones, read by name into
// the caller's buffer; typed raw files that begin with a header word; and graph curves.

#include <cstddef>
#include <cstdint>

#include "core/math/math_types.h"

// The raw-file header as the zones store it: compressedLen bytes of zlib stream at buffer that
// inflate to len bytes of text.
struct RawFile {
  const char* name;
  uint32_t compressedLen;
  uint32_t len;
  const char* buffer;
};
static_assert(sizeof(RawFile) == 24);
static_assert(__builtin_offsetof(RawFile, compressedLen) == 8);
static_assert(__builtin_offsetof(RawFile, buffer) == 16);

// The scratch block zlib's inflate state and window take their memory from.
constexpr uint32_t DB_RAWFILE_INFLATE_SCRATCH = 0x20000;
// The buffer of a typed read.
constexpr int COM_TYPED_RAWFILE_SIZE = 16384;
constexpr int GRAPH_FLOAT_MAX_KNOTS = 32;
constexpr int GRAPH_FLOAT_NAME_SIZE = 64;

// The buffer size a raw file's text needs (length + 1).
int DB_GetRawFileBufferSize(const RawFile* rawfile);
// The text into the buffer with a terminating zero; a buffer too small is a level-1 error, and
// a file that does not inflate completely reads as the empty text.
void DB_InflateRawFile(const RawFile* rawfile, char* buffer, int size);
// The same, answering whether the whole text inflated (the buffer then holds the empty text).
bool DB_InflateRawFileComplete(const RawFile* rawfile, char* buffer, int size);
// The text of the raw file of that name, or null when only a default exists.
char* DB_ReadRawFile(const char* name, char* buffer, uint32_t size);

// The raw file of that name, or null when only a default exists. Until the zones load, a loose
// file in the game folder "main" (of the current folder, else of the staged game beside the
// executable) stands in; that record lasts until the next call.
const RawFile* DB_FindRawFile(const char* name);

char* Com_ReadRawFile(const char* name, char* buffer, uint32_t size);
// The text after the header word, read into a buffer of COM_TYPED_RAWFILE_SIZE bytes.
const char* Com_LoadTypedRawFile(const char* name, const char* kind, const char* header, char* buffer);
// As Com_LoadTypedRawFile; the text must also be a valid info value.
const char* Com_LoadTypedRawFileChecked(const char* name, const char* kind, const char* header, char* buffer);

// A curve of up to 32 knots evaluated piecewise-linearly and scaled.
struct GraphFloat {
  char name[GRAPH_FLOAT_NAME_SIZE];
  vec2_t knots[GRAPH_FLOAT_MAX_KNOTS];
  uint16_t knotCount;
  float scale;
};

void GraphFloat_Load(GraphFloat* graph, const char* name, float scale);
void GraphFloat_ParseBuffer(GraphFloat* graph, const char* text, const char* name);
float GraphFloat_Evaluate(const GraphFloat* graph, float x);

// More of the stored layout: offsets the zone loader's record tables take from these records.
static_assert(offsetof(RawFile, name) == 0);
