/*
 * Reads text assets by name into a buffer of the caller. A zone's raw file is inflated with zlib,
 * while a loose file from disk, held in the single record s_dbLooseRaw, is recognised by its
 * address and copied as it is. The typed readers build on that by checking and skipping a header
 * word, and the graph loader parses such a text into knots.
 */
#include "database/db_rawfile.h"

#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/memory/scratch.h"
#include "core/platform/com_error.h"
#include "core/platform/sys_paths.h"
#include "core/text/info_string.h"
#include "core/text/parse.h"
#include "core/math/math_interp.h"
#include "database/db_registry.h"
#include "database/zone/db_inflate.h"
#include "platform/file.h"

int DB_GetRawFileBufferSize(const RawFile* rawfile) { return static_cast<int>(rawfile->len) + 1; }

// The scratch buffer goes back however the inflation ends.
struct DBRawFileScratch {
  ScratchBuffer buffer{};
  DBRawFileScratch() { Scratch_Begin(&buffer, DB_RAWFILE_INFLATE_SCRATCH); }
  ~DBRawFileScratch() { Scratch_End(&buffer); }
  DBRawFileScratch(const DBRawFileScratch&) = delete;
  DBRawFileScratch& operator=(const DBRawFileScratch&) = delete;
};

static bool DB_IsLooseRawFile(const RawFile* rawfile);

void DB_InflateRawFile(const RawFile* rawfile, char* buffer, int size) { DB_InflateRawFileComplete(rawfile, buffer, size); }

bool DB_InflateRawFileComplete(const RawFile* rawfile, char* buffer, int size) {
  // Widened to 64 bits so that adding the terminator cannot wrap. A text of 16383 bytes fits a
  // buffer of 16384; one of 16384 does not.
  if (static_cast<int64_t>(rawfile->len) + 1 > size) {
    Com_Error(ERR_DROP, "\x1frawfile '%s' exceeded max size for len %d", rawfile->name,
              static_cast<int>(rawfile->len) + 1);
  }
  // The loose stand-in keeps its text as read.
  if (DB_IsLooseRawFile(rawfile)) {
    memcpy(buffer, rawfile->buffer, rawfile->len);
    buffer[rawfile->len] = 0;
    return true;
  }
  DBRawFileScratch scratch;
  void* block = Scratch_GetBuffer(&scratch.buffer);
  memset(block, 0, DB_RAWFILE_INFLATE_SCRATCH);
  z_stream stream;
  memset(&stream, 0, sizeof(stream));
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(rawfile->buffer));
  stream.avail_in = rawfile->buffer ? rawfile->compressedLen : 0;
  // Has to precede inflateInit, which already allocates zlib's state through the stream's
  // allocator.
  DB_InitInflateScratch(&stream, block, DB_RAWFILE_INFLATE_SCRATCH);
  bool complete = false;
  if (inflateInit(&stream) == Z_OK) {
    stream.next_out = reinterpret_cast<Bytef*>(buffer);
    stream.avail_out = rawfile->len;
    inflate(&stream, Z_SYNC_FLUSH);
    // Success is judged by the counts, not by what inflate returns: the input must be used up and
    // exactly len bytes written. If len is 1000 and the stream yields 600, avail_out stays at 400
    // and the caller gets the empty text.
    complete = stream.avail_in == 0 && stream.avail_out == 0;
    inflateEnd(&stream);
  }
  // Comes after inflateEnd, which still frees through the allocator.
  DB_ClearInflateAllocator(&stream);
  buffer[complete ? rawfile->len : 0] = 0;
  return complete;
}

// The lookup may create a default entry for an unknown name; the default test after it turns that
// into null and leaves the buffer untouched. A file that fails to inflate still returns the
// buffer, holding the empty text.
char* DB_ReadRawFile(const char* name, char* buffer, uint32_t size) {
  const RawFile* rawfile = static_cast<const RawFile*>(DB_FindXAssetHeader(ASSET_TYPE_RAWFILE, name, 1));
  if (!rawfile || DB_IsXAssetDefault(ASSET_TYPE_RAWFILE, name)) return nullptr;
  DB_InflateRawFile(rawfile, buffer, static_cast<int>(size > INT32_MAX ? INT32_MAX : size));
  return buffer;
}

// ---- the loose stand-in ----

static constexpr const char* DB_LOOSE_GAME_FOLDER = "main";

// Owns the malloc'd text and a copy of the name; rawfile points at both.
static struct {
  RawFile rawfile;
  char name[SYS_PATH_SIZE];
  char* text;
} s_dbLooseRaw;

static bool DB_IsLooseRawFile(const RawFile* rawfile) { return rawfile == &s_dbLooseRaw.rawfile; }

// The caller owns the returned text. len is the number of bytes really read, and an empty file
// gives an empty string, not null.
static char* DB_ReadLooseFile(const char* path, uint32_t* len) {
  PlatFile* file = Plat_FileOpen(path, "rb");
  if (!file) return nullptr;
  const int64_t size = Plat_FileLength(file);
  char* text = nullptr;
  // The upper limit keeps the size plus terminator within an int, as DB_GetRawFileBufferSize
  // returns it.
  if (size >= 0 && size <= 0x7FFFFFFE) text = static_cast<char*>(malloc(static_cast<size_t>(size) + 1));
  if (text) {
    *len = static_cast<uint32_t>(Plat_FileRead(file, text, static_cast<size_t>(size)));
    text[*len] = 0;
  }
  Plat_FileClose(file, false);
  return text;
}

static const RawFile* DB_FindLooseRawFile(const char* name) {
  // Freed before the name is even checked, so a call that finds nothing also ends the previous
  // record.
  free(s_dbLooseRaw.text);
  s_dbLooseRaw.text = nullptr;
  // ".." is refused anywhere in the name, so "a..b" fails as well; the length test keeps the copy
  // in s_dbLooseRaw.name from being cut short.
  if (!name[0] || name[0] == '/' || strstr(name, "..") || strlen(name) >= SYS_PATH_SIZE) return nullptr;
  uint32_t len = 0;
  char path[SYS_PATH_SIZE * 2];
  snprintf(path, sizeof(path), "%s/%s", DB_LOOSE_GAME_FOLDER, name);
  s_dbLooseRaw.text = DB_ReadLooseFile(path, &len);
  if (!s_dbLooseRaw.text && Sys_GetExeDirectory()[0]) {
    snprintf(path, sizeof(path), "%s/game/%s/%s", Sys_GetExeDirectory(), DB_LOOSE_GAME_FOLDER, name);
    s_dbLooseRaw.text = DB_ReadLooseFile(path, &len);
  }
  if (!s_dbLooseRaw.text) return nullptr;
  snprintf(s_dbLooseRaw.name, sizeof(s_dbLooseRaw.name), "%s", name);
  // compressedLen is 0 because the text is plain; DB_InflateRawFileComplete must see this very
  // record to take its copy path.
  s_dbLooseRaw.rawfile = {s_dbLooseRaw.name, 0, len, s_dbLooseRaw.text};
  return &s_dbLooseRaw.rawfile;
}

const RawFile* DB_FindRawFile(const char* name) {
  if (!name) return nullptr;
  // Testing for a default first, and looking up without creating one, means this call leaves no
  // default entry behind.
  if (!DB_IsXAssetDefault(ASSET_TYPE_RAWFILE, name)) {
    return static_cast<const RawFile*>(DB_FindXAssetHeader(ASSET_TYPE_RAWFILE, name, 0));
  }
  return DB_FindLooseRawFile(name);
}

// ---- typed raw files ----

char* Com_ReadRawFile(const char* name, char* buffer, uint32_t size) { return DB_ReadRawFile(name, buffer, size); }

// Returns a pointer into the caller's buffer, which must outlive it. Nothing between header and
// text is skipped: for "GRAPH_FLOAT_FILE" the result is buffer + 16. A text that failed to inflate
// is empty and so fails the header test.
const char* Com_LoadTypedRawFile(const char* name, const char* kind, const char* header, char* buffer) {
  const RawFile* rawfile = static_cast<const RawFile*>(DB_FindXAssetHeader(ASSET_TYPE_RAWFILE, name, 1));
  if (!rawfile || DB_IsXAssetDefault(ASSET_TYPE_RAWFILE, name)) {
    Com_Error(ERR_DROP, "\x1f" "Could not load %s file [%s]\n", kind, name);
  }
  DB_InflateRawFile(rawfile, buffer, COM_TYPED_RAWFILE_SIZE);
  const size_t headerLen = strlen(header);
  if (strncmp(buffer, header, headerLen) != 0) {
    Com_Error(ERR_DROP, "\x1f" "File [%s] is not a %s file\n", name, kind);
  }
  return buffer + headerLen;
}

const char* Com_LoadTypedRawFileChecked(const char* name, const char* kind, const char* header, char* buffer) {
  const char* text = Com_LoadTypedRawFile(name, kind, header, buffer);
  if (!Info_IsValidValue(text)) {
    Com_Error(ERR_DROP, "\x1f" "File [%s] is not a valid %s\n", name, kind);
  }
  return text;
}

// ---- graph curves ----

// An error unwinding out of the parse still closes its session.
struct GraphFloatParseSession {
  explicit GraphFloatParseSession(const char* name) { Com_BeginParseSession(name); }
  ~GraphFloatParseSession() { Com_EndParseSession(); }
  GraphFloatParseSession(const GraphFloatParseSession&) = delete;
  GraphFloatParseSession& operator=(const GraphFloatParseSession&) = delete;
};

static bool GraphFloat_EndsKnots(const char* token) { return !token[0] || strcmp(token, "}") == 0; }

// Reads a knot count, then x y pairs up to "}" or the end of the text. "2 0 0 1 0.5 }" stores (0,
// 0) and (1, 0.5). An x without its y is dropped, so "2 0 0 1 }" stores one knot and fails the
// count check. scale is left alone.
void GraphFloat_ParseBuffer(GraphFloat* graph, const char* text, const char* name) {
  snprintf(graph->name, sizeof(graph->name), "%s", name);
  int declared = 0;
  int stored = 0;
  {
    GraphFloatParseSession session(graph->name);
    const char* cursor = text;
    declared = atoi(Com_ParseToken(&cursor));
    for (;;) {
      const char* token = Com_ParseToken(&cursor);
      if (GraphFloat_EndsKnots(token)) break;
      const float x = static_cast<float>(atof(token));
      token = Com_ParseToken(&cursor);
      if (GraphFloat_EndsKnots(token)) break;
      const float y = static_cast<float>(atof(token));
      // Tested only once a full pair is read, so 32 knots followed by "}" pass and a 33rd pair is
      // the error.
      if (stored == GRAPH_FLOAT_MAX_KNOTS) {
        Com_Error(ERR_DROP, "\x1fGraphFloat_ParseBuffer: File [%s] has too many knots.  Max is [%d]\n", graph->name,
                  GRAPH_FLOAT_MAX_KNOTS);
      }
      graph->knots[stored][0] = x;
      graph->knots[stored][1] = y;
      stored++;
    }
  }
  if (stored != declared) {
    Com_Error(ERR_DROP, "\x1fGraphFloat_ParseBuffer: Error parsing graph file [%s]", graph->name);
  }
  // declared equals stored here, so it lies between 0 and 32 and fits the 16 bits.
  graph->knotCount = static_cast<uint16_t>(declared);
}

void GraphFloat_Load(GraphFloat* graph, const char* name, float scale) {
  memset(graph, 0, sizeof(*graph));
  char buffer[COM_TYPED_RAWFILE_SIZE];
  const char* text = Com_LoadTypedRawFileChecked(name, "graph", "GRAPH_FLOAT_FILE", buffer);
  GraphFloat_ParseBuffer(graph, text, name);
  graph->scale = scale;
}

// scale multiplies the result, not x: knots (0, 0) and (1, 0.5) with scale 4 give 0.25 * 4 = 1 at
// x = 0.5.
float GraphFloat_Evaluate(const GraphFloat* graph, float x) {
  return Math_EvalPiecewiseLinear(graph->knotCount, graph->knots, x) * graph->scale;
}
