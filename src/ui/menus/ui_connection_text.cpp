// The texts of the connection screen: the status line and the server's message.

#include <cmath>
#include <cstring>

#include "client/cl_local.h"
#include "client/cl_names.h"
#include "client/cl_scrn.h"
#include "core/config/loc_message.h"
#include "core/config/localize.h"
#include "database/db_thread.h"
#include "render/resources/r_shader_upload.h"
#include "ui/menus/ui_main.h"
#include "ui/menus/ui_text.h"

namespace {

constexpr float UI_MESSAGE_X = 320.0f;
constexpr float UI_MESSAGE_Y = 299.0f;
constexpr float UI_MESSAGE_LINE_STEP = 22.0f;
constexpr float UI_MESSAGE_SCALE = 0.5f;
constexpr int UI_UTF8_MAX_CONTINUATION = 3;
// Room for a line in which each character takes four bytes, plus the terminator: 10 characters
// would need 10 * 4 + 1 = 41 bytes. MessageLineLength keeps to the same limit, so the copy in
// UI_DrawConnectionMessage fits.
constexpr int UI_MESSAGE_LINE_BYTES = UI_CONNECTION_LINE_MAX * (UI_UTF8_MAX_CONTINUATION + 1) + 1;

bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The bytes of the line that starts at text: characters are counted whole (a UTF-8 sequence is
// one), so that a cut never splits one.
int MessageLineLength(const char* text) {
  int bytes = 0;
  for (int characters = 1; text[bytes]; characters++) {
    const char c = text[bytes++];
    // The terminator is not a continuation byte, so a sequence cut short at the end of the text
    // can't carry the count past it.
    for (int k = 0; k < UI_UTF8_MAX_CONTINUATION && IsContinuationByte(text[bytes]); k++) bytes++;
    if (characters >= UI_CONNECTION_LINE_MAX) break;
    // The space is counted into this line, so the next one starts with a word. Without a space in
    // this range the line is cut at the maximum.
    if (characters >= UI_CONNECTION_LINE_BREAK_FROM && c == ' ') break;
  }
  return bytes;
}

}  // namespace

// Shader preloading takes precedence over the connection and is reported even when connection is
// null. A null result means there is no status to show.
const char* UI_GetConnectionStatusText(const ClConnectionInfo* connection) {
  if (DB_IsShaderPreloadActive()) {
    // Adding 0.5 before the floor rounds to the nearest percent: 0.456 becomes 46.
    const int percent = static_cast<int>(std::floor(R_ShaderPreUpload_GetProgress() * 100.0f + 0.5f));
    return Loc_FormatWithInt(Loc_TranslateOrCopy("EXE_SHADERPRELOAD"), percent);
  }
  if (!connection) return nullptr;
  switch (connection->connectionState) {
    case CA_CONNECTING:
      return Loc_FormatWithInt(Loc_TranslateOrCopy("EXE_AWAITINGCONNECTION"), connection->connectPacketCount);
    case CA_CHALLENGING:
      return Loc_FormatWithInt(Loc_TranslateOrCopy("EXE_AWAITINGCHALLENGE"), connection->connectPacketCount);
    case CA_CONNECTED: return Loc_TranslateOrCopy("EXE_AWAITINGGAMESTATE");
    case CA_SENDINGSTATS:
    case CA_SYNCING: return Loc_TranslateOrCopy("EXE_UPLOADINGSTATS");
    case CA_LOADING:
    case CA_PRIMED: return Loc_TranslateOrCopy("EXE_AWAITINGHOST");
    default: return nullptr;
  }
}

const char* UI_GetLoadingStatusText(int localClient) {
  if (localClient < 0 || localClient >= CL_MAX_LOCAL_CLIENTS) return nullptr;
  static ClConnectionInfo info;
  CL_GetConnectionInfo(localClient, &info);
  // Unfinished zones show the status for any server. Otherwise it shows only for a server other
  // than "localhost", and only until a map starts loading.
  if (DB_HasZonesToFinish() || (strcmp(info.serverName, "localhost") != 0 && !UI_IsLoadingMap())) {
    return UI_GetConnectionStatusText(&info);
  }
  return nullptr;
}

void UI_DrawConnectionMessage(int localClient) {
  if (localClient < 0 || localClient >= CL_MAX_LOCAL_CLIENTS) return;
  const int state = g_clLocal[localClient].connectionState;
  // Only the states from CA_CONNECTING up to, but not including, CA_CONNECTED draw the message.
  if (state < CA_CONNECTING || state >= CA_CONNECTED) return;
  static ClConnectionInfo info;
  CL_GetConnectionInfo(localClient, &info);
  const char* text = Loc_TranslateOrCopy(info.serverMessage);
  if (!text || !text[0]) return;
  static const float kYellow[4] = {1.0f, 1.0f, 0.0f, 1.0f};
  const ScreenMapping* mapping = CL_GetActiveScreenMapping(localClient);
  const FontHandle* font = UI_GetFontHandle(mapping, 0);
  char line[UI_MESSAGE_LINE_BYTES];
  float y = UI_MESSAGE_Y;
  // Lines are drawn at 299, 321, 343 and so on. MessageLineLength returns at least 1 for text that
  // isn't empty, so p advances on each pass and the loop ends.
  for (const char* p = text; *p; y += UI_MESSAGE_LINE_STEP) {
    const int n = MessageLineLength(p);
    memcpy(line, p, static_cast<size_t>(n));
    line[n] = '\0';
    UI_DrawCenteredText(mapping, line, 0, font, UI_MESSAGE_X, y, UI_MESSAGE_SCALE, kYellow, 0);
    p += n;
  }
}
