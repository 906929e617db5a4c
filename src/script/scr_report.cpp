/*
 * Turns a byte-code position into text for the terminal: the file, function and instruction, and
 * the source line when the file's line map can be read. Both error hooks go through
 * Scr_WriteRuntimeError, which describes the position and writes one line; Scr_ReportScriptRefusal
 * writes its line directly and asks no setting. The line map is inflated into one static buffer
 * that the next description overwrites, so nothing may keep a pointer into it.
 */
#include "script/scr_report.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/config/dvar.h"
#include "database/db_rawfile.h"
#include "platform/terminal.h"
#include "script/scr_opcodes.h"
#include "script/scr_parser.h"
#include "script/scr_vm.h"

namespace {

// The text of one line map; a larger map gives no line.
constexpr int SCR_LINE_MAP_BUFFER_SIZE = 0x40000;
constexpr int SCR_REPORT_TEXT_SIZE = 1024;

// Written by the server thread only, which runs the scripts.
char s_lineMapText[SCR_LINE_MAP_BUFFER_SIZE];

void Scr_WriteTerminal(const char* text) { Plat_TerminalWriteError(text, static_cast<int>(strlen(text))); }

}  // namespace

bool Scr_FindSourceLine(const char* text, uint32_t offset, char* source, size_t sourceSize, uint32_t* line) {
  const char* p = text;
  if (strncmp(p, SCR_LINE_MAP_HEADER, strlen(SCR_LINE_MAP_HEADER)) != 0) return false;
  p += strlen(SCR_LINE_MAP_HEADER);
  const char* eol = strchr(p, '\n');
  if (!eol) return false;
  const size_t length = static_cast<size_t>(eol - p);
  if (length >= sourceSize) return false;
  memcpy(source, p, length);
  source[length] = 0;
  bool found = false;
  for (p = eol + 1; *p;) {
    char* end;
    const unsigned long at = strtoul(p, &end, 10);
    if (end == p || *end != ' ') return found;
    p = end + 1;
    const unsigned long number = strtoul(p, &end, 10);
    if (end == p) return found;
    if (at > offset) return found;
    *line = static_cast<uint32_t>(number);
    found = true;
    p = *end == '\n' ? end + 1 : end;
  }
  return found;
}

void Scr_DescribeCodePosition(const uint8_t* pos, char* out, size_t size) {
  ScriptCodeSite site;
  if (!Scr_FindCodeSite(pos, &site)) {
    snprintf(out, size, "a position outside the loaded scripts");
    return;
  }
  const char* opcode = g_scrOpInfo[*pos].name;
  int n = snprintf(out, size, "%s::%s, %s", site.file, Scr_GetFunctionNameText(site.function),
                   opcode ? opcode : "(no instruction)");
  // snprintf returns the length the whole text needs: when that does not fit, out + n would lie
  // past the buffer, so the cut text stands without a line.
  if (n < 0 || static_cast<size_t>(n) >= size) return;
  char mapName[256];
  snprintf(mapName, sizeof(mapName), "%s%s", site.file, SCR_LINE_MAP_SUFFIX);
  const RawFile* map = DB_FindRawFile(mapName);
  if (!map) return;
  if (DB_GetRawFileBufferSize(map) > SCR_LINE_MAP_BUFFER_SIZE) {
    snprintf(out + n, size - static_cast<size_t>(n), " (its line map is larger than %d bytes)", SCR_LINE_MAP_BUFFER_SIZE);
    return;
  }
  if (!DB_InflateRawFileComplete(map, s_lineMapText, SCR_LINE_MAP_BUFFER_SIZE)) return;
  char source[256];
  uint32_t line = 0;
  if (Scr_FindSourceLine(s_lineMapText, static_cast<uint32_t>(pos - site.fileCode), source, sizeof(source), &line)) {
    snprintf(out + n, size - static_cast<size_t>(n), " (%s:%u)", source, line);
  }
}

// The runtime-error hook. A content author with "developer_script" on sees each failing
// position once: the file, the function and the instruction.
static void Scr_WriteRuntimeError(const uint8_t* pos, const char* message) {
  char where[SCR_REPORT_TEXT_SIZE];
  Scr_DescribeCodePosition(pos, where, sizeof(where));
  char text[SCR_REPORT_TEXT_SIZE + 128];
  snprintf(text, sizeof(text), "script runtime error%s%s: %s\n", message ? ": " : "", message ? message : "", where);
  Scr_WriteTerminal(text);
}

void Scr_ReportRuntimeError(const uint8_t* pos, int, const char* message, int) {
  // The setting is asked first, so a position that fails while it is off is not marked and can
  // still be reported later.
  if (!Dvar_GetBoolByHash(SCR_DVAR_DEVELOPER_SCRIPT) || !Scr_MarkReportedPosition(pos)) return;
  Scr_WriteRuntimeError(pos, message);
}

void Scr_ReportRunEnd(const uint8_t* pos, const char* message) {
  if (!Dvar_GetBoolByHash(SCR_DVAR_DEVELOPER_SCRIPT)) return;
  // Marked whatever the answer, so Scr_ReportRuntimeError stays silent about this position
  // afterwards.
  Scr_MarkReportedPosition(pos);
  Scr_WriteRuntimeError(pos, message);
}

void Scr_ReportScriptRefusal(const char* script, const char* reason) {
  char text[SCR_REPORT_TEXT_SIZE];
  snprintf(text, sizeof(text), "script '%s' refused: %s\n", script, reason);
  Scr_WriteTerminal(text);
}
