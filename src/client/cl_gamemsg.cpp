#include "client/cl_gamemsg.h"

#include <cmath>
#include <cstring>

#include "client/con_channels.h"
#include "core/config/dvar.h"
#include "core/platform/sys_terminal.h"
#include "core/platform/sys_thread.h"
#include "core/text/q_string.h"
#include "render/resources/r_material_types.h"

namespace {

constexpr char CL_ICON_ESCAPE = 1;
constexpr char CL_ICON_ESCAPE_FLIPPED = 2;
constexpr int CL_ICON_HEAD = 5;  // "^", the kind, width, height, name length

// An icon's size in 1/32 units: 16 to 127, stored 16 higher.
char CL_IconSizeByte(float v) {
  float units = std::floor(v * 32.0f + 0.5f);
  if (!(units >= 16.0f)) units = 16.0f;
  if (units > 127.0f) units = 127.0f;
  return static_cast<char>(static_cast<int>(units) + 16);
}

// Copies the text at pos while it fits before the last byte; the new position.
int CL_AppendText(char* buffer, int pos, int bufferSize, const char* text) {
  for (; *text && pos < bufferSize - 1; text++) buffer[pos++] = *text;
  buffer[pos] = 0;
  return pos;
}

int CL_AppendColour(char* buffer, int pos, int bufferSize, char colour) {
  const char code[3] = {COLOR_ESCAPE, colour, 0};
  return CL_AppendText(buffer, pos, bufferSize, code);
}

}  // namespace

void CL_ConsolePrint(int localClient, int channel, const char* text, int duration, int width, int flags) {
  if (Dvar_GetBoolByHash(CL_DVAR_NO_GAME_MESSAGES)) return;
  if (channel == CON_CHANNEL_LOGFILE_ONLY) return;
  if (channel == CON_CHANNEL_PROFILE_MAPLOAD && Dvar_GetBoolByHash(CL_DVAR_SUPPRESS_CHANNEL_27)) return;
  // Section 0: the error path prints while it holds it.
  Sys_EnterCriticalSection(CRITSECT_DISCONNECT);
  CL_GameMessagePrint(localClient, channel, text, duration, width, flags, '7');
  Sys_LeaveCriticalSection(CRITSECT_DISCONNECT);
}

int CL_AppendTextIcon(char* buffer, int pos, int bufferSize, const Material* icon, float width, float height,
                      bool flip) {
  if (!icon || !icon->info.name) return pos;
  const int nameLength = static_cast<int>(strlen(icon->info.name));
  // An empty name's length byte would end the text.
  if (nameLength == 0 || nameLength > CL_TEXT_ICON_NAME_MAX || pos < 0 || pos + CL_ICON_HEAD + nameLength >= bufferSize) return pos;
  buffer[pos++] = COLOR_ESCAPE;
  buffer[pos++] = flip ? CL_ICON_ESCAPE_FLIPPED : CL_ICON_ESCAPE;
  buffer[pos++] = CL_IconSizeByte(width);
  buffer[pos++] = CL_IconSizeByte(height);
  buffer[pos++] = static_cast<char>(nameLength);
  memcpy(buffer + pos, icon->info.name, static_cast<size_t>(nameLength));
  pos += nameLength;
  buffer[pos] = 0;
  return pos;
}

void CL_PrintObituary(int localClient, const char* attacker, char attackerColor, const char* victim,
                      char victimColor, const Material* icon, float iconWidth, float iconHeight, bool flip) {
  if (Dvar_GetBoolByHash(CL_DVAR_NO_GAME_MESSAGES)) return;
  char line[CL_OBITUARY_TEXT_SIZE];
  int pos = 0;
  line[0] = 0;
  if (attacker[0]) {
    pos = CL_AppendColour(line, pos, sizeof(line), attackerColor);
    pos = CL_AppendText(line, pos, sizeof(line), attacker);
    pos = CL_AppendColour(line, pos, sizeof(line), '7');
    pos = CL_AppendText(line, pos, sizeof(line), " ");
  }
  pos = CL_AppendTextIcon(line, pos, sizeof(line), icon, iconWidth, iconHeight, flip);
  pos = CL_AppendText(line, pos, sizeof(line), " ");
  pos = CL_AppendColour(line, pos, sizeof(line), victimColor);
  pos = CL_AppendText(line, pos, sizeof(line), victim);
  CL_AppendText(line, pos, sizeof(line), "\n");
  Sys_EnterCriticalSection(CRITSECT_DISCONNECT);
  CL_GameMessagePrint(localClient, CON_CHANNEL_OBITUARY, line, 0, 0, 0, '7');
  Sys_LeaveCriticalSection(CRITSECT_DISCONNECT);
}

void CL_GameMessageToTerminal(int channel, const char* text, int flags) {
  if (!Sys_IsTerminalConsole()) return;
  for (int w = 0; w < CON_GAMEMSG_WINDOW_COUNT; w++) {
    if (!Con_IsChannelVisible(w, channel, flags)) continue;
    Sys_TerminalPrint(text);
    return;
  }
}
