/*
 * Picks settings for a machine from a CSV table and applies them. One cursor runs through the
 * table's three sections in a fixed order, processor, video memory and card, and the cell that
 * ends one section is handed on in a shared buffer as the header of the next. Each section leaves
 * its chosen line in static storage, from which the values are set and archived once the parsing
 * is over. The checksum of the table's text is then recorded, and Com_CheckConfigureFileChanged
 * computes the same sum for its comparison.
 */
#include "core/config/com_hardware.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/config/cmd_buffer.h"
#include "core/config/dvar.h"
#include "core/memory/hunk.h"
#include "core/platform/com_error.h"
#include "core/platform/sys_info.h"
#include "core/text/parse.h"
#include "core/text/q_string.h"
#include "database/db_rawfile.h"

constexpr int COM_CONFIGURE_SLOT_SIZE = COM_CONFIGURE_MAX_TEXT + 1;
constexpr int COM_CONFIGURE_MIN_MB = 128;
// Slack in the machine's favour: 250 MB counts as 258 and meets a 256 MB line, just as 2.95 GHz
// becomes 3.009 under the factor below and meets a line of 3.0.
constexpr int COM_CONFIGURE_MB_BONUS = 8;
constexpr double COM_CONFIGURE_GHZ_BONUS = 1.02;
constexpr uint32_t COM_CONFIGURE_CHECKSUM_MULTIPLIER = 31337;
constexpr uint32_t COM_CONFIGURE_CHECKSUM_MASK = 0x0FFFFFFF;

// The values one section chose, kept until the whole table has been read.
struct ComConfigureChoice {
  int count;
  char names[COM_CONFIGURE_MAX_DVARS][COM_CONFIGURE_SLOT_SIZE];
  char values[COM_CONFIGURE_MAX_DVARS][COM_CONFIGURE_SLOT_SIZE];
  bool found;
};

// Main thread only: the engine start, the menus and the Lua library all run there.
static struct {
  ComConfigureChoice processor;
  ComConfigureChoice vidmem;
  ComConfigureChoice gpu;
  // Holds the line being read, because its values are parsed and checked whether or not the line
  // is then chosen.
  char lineValues[COM_CONFIGURE_MAX_DVARS][COM_CONFIGURE_SLOT_SIZE];
} s_comHardware;

// ---- reading cells ----

// An error unwinding out of the table still closes its parse session.
struct ComConfigureSession {
  ComConfigureSession() {
    Com_BeginParseSession(COM_CONFIGURE_FILE);
    Com_SetParseCsvMode(1);
  }
  ~ComConfigureSession() { Com_EndParseSession(); }
  ComConfigureSession(const ComConfigureSession&) = delete;
  ComConfigureSession& operator=(const ComConfigureSession&) = delete;
};

static bool Com_AtTextEnd(const char* cursor) { return !cursor || !*cursor; }

static bool Com_AtLineEnd(const char* cursor) {
  return Com_AtTextEnd(cursor) || *cursor == '\n' || *cursor == '\r';
}

// The next cell of the current line, or the empty text at its end (without reading on, since
// a read at a line feed would count the line again).
static const char* Com_ReadCell(const char** cursor) {
  return Com_AtLineEnd(*cursor) ? "" : Com_ParseTokenOnLine(cursor);
}

// Nothing but separators before the line feed.
static bool Com_RestOfLineIsEmpty(const char* cursor) {
  for (; !Com_AtLineEnd(cursor); ++cursor) {
    if (*cursor != ',' && *cursor != ' ' && *cursor != '\t') return false;
  }
  return true;
}

// The first cell of the next line that is neither empty nor a comment, copied to first;
// false at the end of the text.
static bool Com_NextTableLine(const char** cursor, char* first) {
  for (;;) {
    if (Com_AtTextEnd(*cursor)) return false;
    const char* token = Com_ParseToken(cursor);
    // A line with an empty first cell but a filled later one is not blank: it is returned, with
    // first empty.
    if (token[0] == '#' || (!token[0] && Com_RestOfLineIsEmpty(*cursor))) {
      if (Com_AtTextEnd(*cursor) && !token[0]) return false;
      Com_SkipRestOfLine(cursor);
      continue;
    }
    I_strncpy(first, token, PARSE_TOKEN_SIZE);
    return true;
  }
}

static void Com_UnexpectedEnd() {
  Com_Error(ERR_FATAL, "\x1f%s: unexpected end-of-file", COM_CONFIGURE_FILE);
}

static int Com_ReadDvarNames(const char** cursor, ComConfigureChoice* choice) {
  int count = 0;
  int emptyRun = 0;
  while (!Com_AtLineEnd(*cursor)) {
    const char* name = Com_ParseTokenOnLine(cursor);
    // Empty cells may end the header, so "a,b,," gives two names, but "a,,c" fails at the c and
    // reports column 1.
    if (!name[0]) {
      emptyRun++;
      continue;
    }
    // Values are matched to names by position: a gap would shift every value after it.
    if (emptyRun) {
      Com_Error(ERR_FATAL, "\x1f%s: missing dvar name in column %i\n", COM_CONFIGURE_FILE,
                count);
    }
    if (static_cast<int>(strlen(name)) > COM_CONFIGURE_MAX_TEXT) {
      Com_Error(ERR_FATAL, "\x1f%s: dvar name \"%s\" longer than %i\n", COM_CONFIGURE_FILE, name,
                COM_CONFIGURE_MAX_TEXT);
    }
    if (count == COM_CONFIGURE_MAX_DVARS) {
      Com_Error(ERR_FATAL, "\x1f%s: more than %i dvars\n", COM_CONFIGURE_FILE,
                COM_CONFIGURE_MAX_DVARS);
    }
    I_strncpy(choice->names[count++], name, COM_CONFIGURE_SLOT_SIZE);
  }
  // A header must be followed by its data lines.
  if (Com_AtTextEnd(*cursor)) Com_UnexpectedEnd();
  choice->count = count;
  return count;
}

// Exactly count values, each 1 to 31 characters; only empty cells may follow them.
static void Com_ReadDvarValues(const char** cursor, int count,
                               char (*values)[COM_CONFIGURE_SLOT_SIZE]) {
  for (int i = 0; i < count; i++) {
    if (Com_AtTextEnd(*cursor)) Com_UnexpectedEnd();
    const char* value = Com_ReadCell(cursor);
    if (!value[0]) {
      Com_Error(ERR_FATAL, "\x1f%s: missing entry in dvar value column %i\n", COM_CONFIGURE_FILE,
                i);
    }
    if (static_cast<int>(strlen(value)) > COM_CONFIGURE_MAX_TEXT) {
      Com_Error(ERR_FATAL, "\x1f%s: entry '%s' in dvar value column %i is longer than %i\n",
                COM_CONFIGURE_FILE, value, i, COM_CONFIGURE_MAX_TEXT);
    }
    if (values) I_strncpy(values[i], value, COM_CONFIGURE_SLOT_SIZE);
  }
  while (!Com_AtLineEnd(*cursor)) {
    const char* extra = Com_ParseTokenOnLine(cursor);
    if (extra[0]) {
      Com_Error(ERR_FATAL, "\x1f%s: extra dvar value column(s): value = %s\n",
                COM_CONFIGURE_FILE, extra);
    }
  }
}

static void Com_KeepValues(ComConfigureChoice* choice) {
  // Every slot is copied, but those past count are leftovers that Com_ApplyChoice does not read.
  memcpy(choice->values, s_comHardware.lineValues, sizeof(choice->values));
  choice->found = true;
}

// Numbers in cells: anything unreadable is 0, anything out of range the nearest limit.
static int Com_CellToInt(const char* cell) {
  const long long v = strtoll(cell, nullptr, 10);
  return v < INT_MIN ? INT_MIN : v > INT_MAX ? INT_MAX : static_cast<int>(v);
}

// The processor section stops at either later header. A table without "vidmem" therefore fails in
// the header check of the next section instead of having "gpu" read as a line of figures.
static bool Com_IsSectionEnd(const char* first, bool vidmemEnds) {
  return !I_stricmp(first, "gpu") || (vidmemEnds && !I_stricmp(first, "vidmem"));
}

// ---- sections ----

static void Com_CheckProcessorHeader(const char** cursor, const char* first) {
  // Data lines are read by position, so the header must name these four columns in this order.
  static const char* const s_columns[] = {"cpu ghz", "sys mb", "cpu cores", "gpuIsNVIDIA"};
  static const char* const s_places[] = {"first", "second", "third", "fourth"};
  for (int i = 0; i < 4; i++) {
    const char* cell = i == 0 ? first : Com_ReadCell(cursor);
    if (I_stricmp(cell, s_columns[i])) {
      Com_Error(ERR_FATAL, "\x1f%s: \"%s\" should be the %s column\n", COM_CONFIGURE_FILE,
                s_columns[i], s_places[i]);
    }
  }
}

struct ComProcessorLine {
  double ghz;
  int mb;
  int cores;
};

// A later line replaces the best only when strictly better: figure, then memory, then cores.
static bool Com_ProcessorLineIsBetter(const ComProcessorLine& line, const ComProcessorLine& best) {
  // A line of 3.0 GHz and 512 MB beats one of 2.4 GHz and 4096 MB, and a full tie keeps the
  // earlier line.
  if (line.ghz != best.ghz) return line.ghz > best.ghz;
  if (line.mb != best.mb) return line.mb > best.mb;
  return line.cores > best.cores;
}

// Chooses the highest line whose minimums the adjusted machine meets. On return, first holds the
// header that ended the section, or is empty at the end of the text.
static void Com_ConfigureProcessor(const char** cursor, char* first, const ComHardwareInfo* info,
                                   const ComHardwareInfo* adjusted) {
  ComConfigureChoice* choice = &s_comHardware.processor;
  if (!Com_NextTableLine(cursor, first)) Com_UnexpectedEnd();
  Com_CheckProcessorHeader(cursor, first);
  const int count = Com_ReadDvarNames(cursor, choice);
  const int isNvidia = Com_MatchGpuPattern("NVIDIA", info->gpuDescription) ? 1 : 0;
  ComProcessorLine best = {};
  first[0] = 0;
  while (Com_NextTableLine(cursor, first) && !Com_IsSectionEnd(first, true)) {
    ComProcessorLine line;
    line.ghz = strtod(first, nullptr);
    line.mb = Com_CellToInt(Com_ReadCell(cursor));
    line.cores = Com_CellToInt(Com_ReadCell(cursor));
    const int nvidia = Com_CellToInt(Com_ReadCell(cursor));
    if (line.ghz < 0) {
      Com_Error(ERR_FATAL, "\x1f%s: cpu ghz %g not allowed to be less than 0\n",
                COM_CONFIGURE_FILE, line.ghz);
    }
    if (line.mb < COM_CONFIGURE_MIN_MB) {
      Com_Error(ERR_FATAL, "\x1f%s: sys mb %i not allowed to be less than %i\n",
                COM_CONFIGURE_FILE, line.mb, COM_CONFIGURE_MIN_MB);
    }
    if (line.cores < 1) {
      Com_Error(ERR_FATAL, "\x1f%s: cpu cores %i not allowed to be less than 1\n",
                COM_CONFIGURE_FILE, line.cores);
    }
    Com_ReadDvarValues(cursor, count, s_comHardware.lineValues);
    // The three figures are lower limits, but the NVIDIA column must be equal: a line with 0 there
    // is refused on an NVIDIA card even when its figures fit.
    const bool fits = adjusted->configureGHz >= line.ghz && adjusted->sysMB >= line.mb &&
                      adjusted->physicalCpuCount >= line.cores && nvidia == isNvidia;
    if (fits && (!choice->found || Com_ProcessorLineIsBetter(line, best))) {
      best = line;
      Com_KeepValues(choice);
    }
    // Com_NextTableLine leaves first untouched at the end of the text, so it is cleared
    // beforehand; otherwise an old cell would be handed on as the next header.
    first[0] = 0;
  }
  if (!choice->found) {
    // The message shows the machine's own figures, not the adjusted ones.
    Com_Error(ERR_FATAL, "\x1f%s: \x1e" "EXE_ERR_COULDNT_CONFIGURE\x1f %.0f GHz %i MB\n",
              COM_CONFIGURE_FILE, info->configureGHz, info->sysMB);
  }
}

static void Com_CouldNotConfigureCard(const ComHardwareInfo* info) {
  Com_Error(ERR_FATAL, "\x1f%s: \x1e" "EXE_ERR_COULDNT_CONFIGURE\x1f \"%s\"\n", COM_CONFIGURE_FILE,
            info->gpuDescription);
}

// Takes the largest size that is not above the card's: with 1024 MiB and lines of 256, 512 and
// 2048 it keeps 512. The header was already read into first by the processor section.
static void Com_ConfigureVidmem(const char** cursor, char* first, const ComHardwareInfo* info) {
  ComConfigureChoice* choice = &s_comHardware.vidmem;
  if (I_stricmp(first, "vidmem")) {
    Com_Error(ERR_FATAL, "\x1f%s: \"vidmem\" should be the first column\n", COM_CONFIGURE_FILE);
  }
  const int count = Com_ReadDvarNames(cursor, choice);
  // Compared in MiB so that no table value can overflow the byte count.
  const long long cardMB = static_cast<long long>(info->videoMemory >> 20);
  long long best = 0;
  first[0] = 0;
  while (Com_NextTableLine(cursor, first) && !Com_IsSectionEnd(first, false)) {
    const long long value = strtoll(first, nullptr, 10);
    if (value < 0) {
      Com_Error(ERR_FATAL, "\x1f%s: vidmem %lli not allowed to be less than 0\n",
                COM_CONFIGURE_FILE, value);
    }
    Com_ReadDvarValues(cursor, count, s_comHardware.lineValues);
    // The found flag, not best, admits the first fitting line, so a line of 0 can be chosen.
    if (value <= cardMB && (!choice->found || value > best)) {
      best = value;
      Com_KeepValues(choice);
    }
    first[0] = 0;
  }
  if (!choice->found) Com_CouldNotConfigureCard(info);
}

// The first match wins here, unlike in the other two sections, so a special pattern has to stand
// above a general one that also fits. No header ends this section; it runs to the end of the text.
static void Com_ConfigureGpu(const char** cursor, char* first, const ComHardwareInfo* info) {
  ComConfigureChoice* choice = &s_comHardware.gpu;
  if (I_stricmp(first, "gpu")) Com_CouldNotConfigureCard(info);
  const int count = Com_ReadDvarNames(cursor, choice);
  while (Com_NextTableLine(cursor, first)) {
    // Later lines are still read, so that a fault anywhere in the table is reported.
    const bool take = !choice->found && Com_MatchGpuPattern(first, info->gpuDescription);
    Com_ReadDvarValues(cursor, count, s_comHardware.lineValues);
    if (take) Com_KeepValues(choice);
  }
  if (!choice->found) Com_CouldNotConfigureCard(info);
}

// ---- applying ----

static void Com_ApplyChoice(const ComConfigureChoice* choice) {
  for (int i = 0; i < choice->count; i++) {
    Dvar_SetFromStringByName(choice->names[i], choice->values[i], DVAR_SOURCE_EXTERNAL);
    // The lookup comes after the set, and a name that has no variable by then gets no flag.
    Dvar* dvar = Dvar_FindByName(choice->names[i]);
    if (dvar) Dvar_AddFlags(dvar, DVAR_ARCHIVE);
  }
}

// Unsigned arithmetic wraps, and the signed char step makes bytes from 128 up count alike on
// platforms where plain char is unsigned. The mask and the added 1 keep the result between 1 and
// 0x10000000, so 0 is never a checksum: an empty text gives 1, and "A" (65) gives 66.
uint32_t Com_ConfigureChecksum(const char* text, int len) {
  uint32_t h = 0;
  for (int i = 0; i < len; i++) {
    h = h * COM_CONFIGURE_CHECKSUM_MULTIPLIER +
        static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(text[i])));
  }
  return (h & COM_CONFIGURE_CHECKSUM_MASK) + 1;
}

// The text must end in a zero byte, since that is where the parsing stops; len serves the checksum
// only.
uint32_t Com_ConfigureFromTable(int localClient, int runOptions, const ComHardwareInfo* info,
                                const char* text, int len) {
  ComHardwareInfo adjusted = *info;
  adjusted.configureGHz = info->configureGHz * COM_CONFIGURE_GHZ_BONUS;
  // Below the minimum, the size is raised to it without the bonus: 100 gives 128.
  adjusted.sysMB = info->sysMB < COM_CONFIGURE_MIN_MB ? COM_CONFIGURE_MIN_MB
                                                      : info->sysMB + COM_CONFIGURE_MB_BONUS;
  // The choices are static, so a line kept by an earlier run would otherwise block or outrank the
  // lines of this one.
  s_comHardware.processor.found = false;
  s_comHardware.vidmem.found = false;
  s_comHardware.gpu.found = false;
  {
    // The enclosing block closes the parse session before any command runs below.
    ComConfigureSession session;
    static char first[PARSE_TOKEN_SIZE];
    const char* cursor = text;
    Com_ConfigureProcessor(&cursor, first, info, &adjusted);
    Com_ConfigureVidmem(&cursor, first, info);
    Com_ConfigureGpu(&cursor, first, info);
  }
  // Only a table that passed every check changes anything.
  Cmd_ExecuteString(localClient, 0, "exec configure_mp.cfg");
  // Applied in table order, so a variable named in more than one section ends with the value of
  // the last.
  Com_ApplyChoice(&s_comHardware.processor);
  Com_ApplyChoice(&s_comHardware.vidmem);
  Com_ApplyChoice(&s_comHardware.gpu);
  const uint32_t checksum = Com_ConfigureChecksum(text, len);
  Sys_RecordConfiguredHardware(checksum);
  if (runOptions) {
    // The choice depends on whether a latched change is pending after the values were set. Both
    // lines are queued, not run here, and the options file comes second.
    CmdBuf_AddText(localClient, Dvar_AnyLatchedPending() ? "vid_restart\n" : "vid_reconfig\n");
    CmdBuf_AddText(localClient, "exec options_graphics.cfg\n");
  }
  return checksum;
}

// ---- the table file ----

// The table's text in temporary hunk memory, given back however the caller leaves.
struct ComConfigureText {
  char* text = nullptr;
  int len = 0;
  ComConfigureText() {
    const RawFile* rawfile = DB_FindRawFile(COM_CONFIGURE_FILE);
    if (!rawfile) Com_Error(ERR_FATAL, "\x1f%s not found", COM_CONFIGURE_FILE);
    // The buffer size includes the terminator, so the text is one byte shorter. The limit is
    // checked on that length before any memory is taken.
    const int size = DB_GetRawFileBufferSize(rawfile);
    if (size - 1 > COM_CONFIGURE_FILE_MAX) {
      Com_Error(ERR_FATAL, "\x1f%s: %i bytes is more than the %i a table may hold\n",
                COM_CONFIGURE_FILE, size - 1, COM_CONFIGURE_FILE_MAX);
    }
    text = static_cast<char*>(Hunk_AllocateTempMemory(static_cast<size_t>(size)));
    DB_InflateRawFile(rawfile, text, size);
    len = size - 1;
  }
  ~ComConfigureText() { Hunk_FreeTempMemory(text); }
  ComConfigureText(const ComConfigureText&) = delete;
  ComConfigureText& operator=(const ComConfigureText&) = delete;
};

static void Com_GetHardwareInfo(SysInfo* sysInfo, ComHardwareInfo* info) {
  Sys_GetSystemInfo(sysInfo);
  info->configureGHz = sysInfo->configureGHz;
  info->sysMB = sysInfo->sysMB;
  info->physicalCpuCount = sysInfo->physicalCpuCount;
  // Only a pointer is taken over, so sysInfo has to outlive info; the caller keeps it static.
  info->gpuDescription = sysInfo->gpuDescription;
  info->videoMemory = sysInfo->videoMemory;
}

void Com_ConfigureFromHardware(int localClient, int runOptions) {
  static SysInfo s_sysInfo;
  ComHardwareInfo info;
  Com_GetHardwareInfo(&s_sysInfo, &info);
  ComConfigureText table;
  Com_ConfigureFromTable(localClient, runOptions, &info, table.text, table.len);
}

bool Com_CheckConfigureFileChanged() {
  uint32_t checksum;
  {
    // The inner block gives the temporary memory back before the comparison is made.
    ComConfigureText table;
    checksum = Com_ConfigureChecksum(table.text, table.len);
  }
  return Sys_CheckRecommendedSettingsChanged(checksum);
}

// ---- card patterns ----

static bool Com_IsPatternSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

static char Com_LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }

// "*" + the pattern with white-space runs made one blank + "*" (only one when it ends so).
static int Com_BuildGpuPattern(const char* pattern, char* out) {
  int len = 0;
  // "Card  8800" becomes "*Card 8800*", so a pattern may match anywhere in the card's description.
  out[len++] = '*';
  for (const char* p = pattern; *p;) {
    if (Com_IsPatternSpace(*p)) {
      while (Com_IsPatternSpace(*p)) p++;
      out[len++] = ' ';
    } else {
      out[len++] = *p++;
    }
    // Checked after each character: at most COM_GPU_PATTERN_MAX - 1 get past, which leaves room
    // for the closing star and the terminator in a buffer of COM_GPU_PATTERN_MAX + 2.
    if (len >= COM_GPU_PATTERN_MAX) {
      Com_Error(ERR_FATAL, "\x1f%s: \"find\" string is too long\n", COM_CONFIGURE_FILE);
    }
  }
  if (out[len - 1] != '*') out[len++] = '*';
  out[len] = 0;
  return len;
}

// Matched by dynamic programming over pattern and text suffixes: a pattern of many '*' and
// blanks cannot make the match take exponential time.
bool Com_MatchGpuPattern(const char* pattern, const char* text) {
  char built[COM_GPU_PATTERN_MAX + 2];
  const int patternLen = Com_BuildGpuPattern(pattern, built);
  const int textLen = static_cast<int>(strlen(text));
  std::vector<uint8_t> next(static_cast<size_t>(textLen) + 1, 0);
  std::vector<uint8_t> row(static_cast<size_t>(textLen) + 1, 0);
  // next[j]: built[i + 1..] matches text[j..]; the empty pattern only the empty text.
  next[textLen] = 1;
  // The pattern is taken from its end to its start, and so is the text within a row, because '*'
  // and the blank read row[j + 1], which this row must have filled already.
  for (int i = patternLen - 1; i >= 0; i--) {
    const char p = built[i];
    for (int j = textLen; j >= 0; j--) {
      const bool more = j < textLen;
      bool match;
      if (p == '*') {
        match = next[j] || (more && row[j + 1]);
      } else if (p == ' ') {
        // A blank matches any run of characters without digits, even an empty one: "Card 8" finds
        // "Card X 8" but not "Card 98".
        match = next[j] || (more && !(text[j] >= '0' && text[j] <= '9') && row[j + 1]);
      } else if (p == '?') {
        match = more && next[j + 1];
      } else {
        match = more && Com_LowerAscii(p) == Com_LowerAscii(text[j]) && next[j + 1];
      }
      row[j] = match;
    }
    // After the swap, next describes built[i..], so when the loop ends next[0] tells whether the
    // whole pattern matches the whole text.
    next.swap(row);
  }
  return next[0] != 0;
}
