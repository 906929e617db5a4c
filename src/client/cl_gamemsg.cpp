/*
 * Turns printed text into lines held in the message windows of each local client, along with the
 * start and end time of each message. A print opens a message entry in the windows that show its
 * channel, wraps the text in the channel's font and gathers the pieces in one assembly line; a
 * flush copies that line into the windows' rings, where the oldest lines make room.
 * CL_InitGameMessageWindows binds the windows to static storage and must run first, since a window
 * of capacity zero takes no lines. CL_ConsolePrint and CL_PrintObituary hold a critical section
 * while printing; CL_GameMessagePrint itself takes none.
 */
#include "client/cl_gamemsg.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "client/cl_cgame.h"
#include "client/cl_local.h"
#include "client/con_channels.h"
#include "core/config/dvar.h"
#include "core/config/localize.h"
#include "core/platform/sys_terminal.h"
#include "core/platform/sys_thread.h"
#include "core/text/q_string.h"
#include "client/cl_scrn.h"
#include "render/resources/r_font.h"
#include "render/resources/r_text_layout.h"
#include "ui/menus/ui_main.h"
#include "render/resources/r_material_types.h"
#include "render/backend/r_text.h"

namespace {

// Stands after "^" where a colour character would; the second kind marks a flipped icon.
constexpr char CL_ICON_ESCAPE = 1;
constexpr char CL_ICON_ESCAPE_FLIPPED = 2;
constexpr int CL_ICON_HEAD = 5;  // "^", the kind, width, height, name length

// An icon's size in 1/32 units: 16 to 127, stored 16 higher.
char CL_IconSizeByte(float v) {
  // Rounds to the nearest unit: 1.0 gives 32 and is stored as 48, 1.4 gives 45 and is stored as
  // 61.
  float units = std::floor(v * 32.0f + 0.5f);
  // Written as a negated test so that a NaN also becomes 16. With the 16 added below, the stored
  // byte lies in 32 to 143 and can be neither a terminator nor a line break.
  if (!(units >= 16.0f)) units = 16.0f;
  if (units > 127.0f) units = 127.0f;
  return static_cast<char>(static_cast<int>(units) + 16);
}

// Copies the text at pos while it fits before the last byte; the new position.
int CL_AppendText(char* buffer, int pos, int bufferSize, const char* text) {
  // Text that does not fit is cut without notice. pos must already be inside the buffer, because
  // the terminator is written even when nothing is copied.
  for (; *text && pos < bufferSize - 1; text++) buffer[pos++] = *text;
  buffer[pos] = 0;
  return pos;
}

int CL_AppendColour(char* buffer, int pos, int bufferSize, char colour) {
  const char code[3] = {COLOR_ESCAPE, colour, 0};
  return CL_AppendText(buffer, pos, bufferSize, code);
}

// Backing arrays for one window; GameMsgWindow holds pointers to them. lines and messages are used
// as rings of the window's capacity, text as a ring of bytes shared by its lines.
struct GameMsgWindowStore {
  GameMsgLine lines[CL_GAMEMSG_MAX_LINES];
  GameMsgTime messages[CL_GAMEMSG_MAX_LINES];
  char text[CL_GAMEMSG_TEXT_SIZE];
};

// State of one local client. There is a single assembly line for the client's windows, so an
// unfinished line is pending for them together.
struct ClientGameMessages {
  GameMsgWindow windows[CON_GAMEMSG_WINDOW_COUNT];
  GameMsgWindowStore store[CON_GAMEMSG_WINDOW_COUNT];
  char line[CL_GAMEMSG_LINE_SIZE];  // the line being assembled
  // Bytes used in line, which has no terminator.
  int32_t lineLength;
  // Channel of the latest print, and so the channel a pending line belongs to.
  int32_t lastChannel;
  // Nonzero while a print is being handled; a print made from inside it is dropped.
  int32_t printDepth;
  int32_t errorLineMarked;  // an error's line break was printed
};

ClientGameMessages s_clMsg[CL_MAX_LOCAL_CLIENTS];
// One layout for the local clients together; it supplies the wrap width when a print names none.
GameMsgLayout s_clMsgLayout;

// Pixel height handed to the wrapping when the channel has no font.
constexpr int CL_GAMEMSG_NO_FONT_HEIGHT = 12;
constexpr float CL_GAMEMSG_UI_FONT_SIZE = 0.25f;

// Channel 4 the UI font 1, the bold channels 2 and 3 the UI fonts 0 and 2, any other channel
// the console font.
const FontHandle* CL_GameMessageFont(int localClient, int channel) {
  const ScreenMapping* mapping = CL_GetViewScreenMapping(localClient);
  switch (channel) {
    case CON_CHANNEL_SUBTITLE: return UI_GetFontHandle(mapping, 1);
    case CON_CHANNEL_GAMENOTIFY: return UI_GetFontHandle(mapping, 0);
    case CON_CHANNEL_BOLDGAME: return UI_GetFontHandle(mapping, 2);
    default: return g_clRuntime.consoleFonts[0];
  }
}

float CL_GameMessageFontScale(const FontHandle* font, int channel) {
  // The range test relies on the three channels with UI fonts having consecutive numbers. Other
  // channels, and a missing font, keep scale 1.
  if (channel >= CON_CHANNEL_GAMENOTIFY && channel <= CON_CHANNEL_SUBTITLE && font) {
    return R_GetFontScaleFor48(font, CL_GAMEMSG_UI_FONT_SIZE);
  }
  return 1.0f;
}

// Per-window defaults in seconds and lines; the row number is the window number in the setting's
// name.
struct GameMsgWindowDefaults {
  float msgTime;
  int lineCount;
  float fadeInTime;
};
constexpr GameMsgWindowDefaults kWindowDefaults[CON_GAMEMSG_WINDOW_COUNT] = {
    {5.0f, 4, 0.25f}, {3.0f, 1, 0.25f}, {5.0f, 7, 0.75f}, {5.0f, 5, 0.25f}};
// Leaves room for the slack lines, so that line count plus slack never exceeds the arrays of
// GameMsgWindowStore.
constexpr int CL_GAMEMSG_LINE_COUNT_MAX = CL_GAMEMSG_MAX_LINES - CL_GAMEMSG_SLACK_LINES;
constexpr float CL_DVAR_FLOAT_MAX = 3.402823466e+38f;

// format must hold one %d for the window number. Registration and reading both build the name
// here, so the hashes agree.
uint32_t CL_WindowDvarHash(const char* format, int window) {
  char name[64];
  snprintf(name, sizeof(name), format, window);
  return Dvar_HashName(name);
}

int CL_WindowLineCount(int window) {
  return Dvar_GetIntByHash(CL_WindowDvarHash("con_gameMsgWindow%dLineCount", window));
}

// Rounds to the nearest millisecond: 0.25 becomes 250.
int CL_SecondsToMs(float seconds) { return static_cast<int>(std::floor(seconds * 1000.0f + 0.5f)); }

int CL_MessageServerTime(int localClient) { return g_clCGameTime[localClient].serverTime; }

}  // namespace

// Characters that show: colour escapes and icon escapes take none.
int CL_CountGameMsgChars(const char* text, int length) {
  int count = 0;
  for (int i = 0; i < length; i++) {
    if (text[i] == '\n') continue;
    if (text[i] == COLOR_ESCAPE && i + 1 < length) {
      if (text[i + 1] == CL_ICON_ESCAPE || text[i + 1] == CL_ICON_ESCAPE_FLIPPED) {
        // The byte at i + 4 is the icon's name length, read unsigned. The loop's own i++ supplies
        // the fifth byte of the head. An escape cut before its length byte ends the count.
        if (i + 4 < length) i += 4 + static_cast<uint8_t>(text[i + 4]);
        else i = length;
        continue;
      }
      if (text[i + 1] != COLOR_ESCAPE) {
        i++;
        continue;
      }
    }
    count++;
  }
  return count;
}

namespace {

// Moves the start on and lowers the count, which leaves their sum, modulo the capacity, unchanged.
// The slot for the next line is found from that sum, so dropping lines does not move it.
void CL_DropOldestLine(GameMsgWindow* w) {
  w->firstLine = (w->firstLine + 1) % w->lineCapacity;
  w->activeLines--;
}

void CL_AddLineToWindow(int localClient, GameMsgWindow* w, int window, const char* text, int length,
                        uint32_t flags) {
  if (w->lineCapacity == 0) return;
  const int now = CL_MessageServerTime(localClient);
  // The slot is chosen before lines are dropped below and stays right afterwards, as
  // CL_DropOldestLine keeps the sum of start and count.
  GameMsgLine* line = &w->lines[(w->firstLine + w->activeLines) % w->lineCapacity];
  // Ties the line to the message opened last in this window; its times are found through this
  // index.
  line->messageIndex = w->messageIndex;
  line->flags = flags;
  line->lastPulseTime = 0;
  line->typingStartTime = 0;
  if (flags & GAMEMSG_LINE_TYPED) {
    const int perChar = Dvar_GetIntByHash(CL_DVAR_TYPED_MS_PER_CHAR);
    int start = now + CL_TYPED_FIRST_DELAY;
    // Searches from the newest line back and stops at the first typed one. The new line starts no
    // sooner than that line's start, its typing time and a pause, so that typed lines follow one
    // another.
    for (int i = w->activeLines - 1; i >= 0; i--) {
      const GameMsgLine* earlier = &w->lines[(w->firstLine + i) % w->lineCapacity];
      if (!(earlier->flags & GAMEMSG_LINE_TYPED)) continue;
      char copy[CL_GAMEMSG_LINE_SIZE];
      const int n = CL_CopyGameMsgLine(w, earlier, copy, sizeof(copy));
      const int after = earlier->typingStartTime + CL_TYPED_NEXT_DELAY + perChar * CL_CountGameMsgChars(copy, n);
      if (after > start) start = after;
      break;
    }
    line->typingStartTime = start;
    const int typing = perChar * CL_CountGameMsgChars(text, length);
    const int hold = Dvar_GetIntByHash(CL_DVAR_TYPED_HOLD);
    // Replaces the end time set by the print. With the defaults 50, 6000 and 700, 30 characters
    // type in 1500 ms and the end is start + 6700; 200 characters need 10000 ms and give start +
    // 10700.
    w->messages[w->messageIndex].end = start + Dvar_GetIntByHash(CL_DVAR_TYPED_DELETE) + (typing > hold ? typing : hold);
  }
  // The new text and its line break push out the oldest lines they would overwrite.
  const int mask = w->textSize - 1;
  while (w->activeLines > 0) {
    const GameMsgLine* oldest = &w->lines[w->firstLine];
    // The distance from the write position to the oldest text is the free room. With mask 1023,
    // write position 1020 and oldest text at 4, it is 8: a text of 7 and its break fit, a text of
    // 8 drops the line. A completely full ring gives 0 and drops too.
    if (((oldest->textStart - w->textWritePos) & mask) >= length + 1) break;
    CL_DropOldestLine(w);
  }
  line->textStart = w->textWritePos;
  line->textLength = length;
  for (int i = 0; i < length; i++) w->text[(w->textWritePos + i) & mask] = text[i];
  w->text[(w->textWritePos + length) & mask] = '\n';
  w->textWritePos = (w->textWritePos + length + 1) & mask;
  // Done after the text is stored: a full window gives up its oldest line so the count never
  // passes the capacity.
  if (w->activeLines == w->lineCapacity) CL_DropOldestLine(w);
  w->activeLines++;
  const int lineCount = CL_WindowLineCount(window);
  if (w->activeLines > lineCount) {
    // More lines than the setting shows: the line that just fell outside must go. With 6 active
    // and a count of 4, overflow is 2 and the second oldest line's message is cut short.
    const int overflow = w->activeLines - lineCount;
    GameMsgTime* msg = &w->messages[w->lines[(w->firstLine + overflow - 1) % w->lineCapacity].messageIndex];
    const int fadeNow = now + w->fadeOutTime;
    // Only ever brings the end nearer, leaving time for the fade-out; a message already ending
    // sooner keeps its time.
    if (msg->end > fadeNow) msg->end = fadeNow;
  }
}

// The assembled line to every window that shows the channel; the assembly starts again.
void CL_FlushLine(int localClient, int channel, uint32_t flags, int printFlags) {
  ClientGameMessages* m = &s_clMsg[localClient];
  for (int w = 0; w < CON_GAMEMSG_WINDOW_COUNT; w++) {
    if (!Con_IsChannelVisible(w, channel, printFlags)) continue;
    CL_AddLineToWindow(localClient, &m->windows[w], w, m->line, m->lineLength, flags);
  }
  // Reset even when no window shows the channel, so hidden text does not run into the next line.
  m->lineLength = 0;
}

// Appends bytes to the assembled line; a full line is completed first so that nothing is lost.
void CL_AppendToLine(int localClient, int channel, uint32_t flags, int printFlags, const char* bytes, int count) {
  ClientGameMessages* m = &s_clMsg[localClient];
  // A piece larger than an empty line can hold is dropped. Callers pass an escape as one piece, so
  // the flush below falls before it and never inside it.
  if (count > CL_GAMEMSG_LINE_SIZE - 1) return;
  if (m->lineLength + count > CL_GAMEMSG_LINE_SIZE - 1) CL_FlushLine(localClient, channel, flags, printFlags);
  memcpy(m->line + m->lineLength, bytes, static_cast<size_t>(count));
  m->lineLength += count;
}

// The range covers twelve characters: the ten digits, ':' and ';'.
bool CL_IsColourCode(char c) { return c >= '0' && c <= ';'; }

}  // namespace

// Registers the settings of the message windows and then builds the windows from them.
void CL_RegisterConsoleDvars() {
  for (int w = 0; w < CON_GAMEMSG_WINDOW_COUNT; w++) {
    const GameMsgWindowDefaults& d = kWindowDefaults[w];
    Dvar_RegisterFloat(CL_WindowDvarHash("con_gameMsgWindow%dMsgTime", w), "", d.msgTime, 0.0f, CL_DVAR_FLOAT_MAX,
                       DVAR_ARCHIVE);
    Dvar_RegisterInt(CL_WindowDvarHash("con_gameMsgWindow%dLineCount", w), "", d.lineCount, 1,
                     CL_GAMEMSG_LINE_COUNT_MAX, DVAR_ARCHIVE);
    Dvar_RegisterFloat(CL_WindowDvarHash("con_gameMsgWindow%dScrollTime", w), "", 0.25f, 0.0f, CL_DVAR_FLOAT_MAX,
                       DVAR_ARCHIVE);
    Dvar_RegisterFloat(CL_WindowDvarHash("con_gameMsgWindow%dFadeInTime", w), "", d.fadeInTime, 0.0f,
                       CL_DVAR_FLOAT_MAX, DVAR_ARCHIVE);
    Dvar_RegisterFloat(CL_WindowDvarHash("con_gameMsgWindow%dFadeOutTime", w), "", 0.5f, 0.01f, CL_DVAR_FLOAT_MAX,
                       DVAR_ARCHIVE);
  }
  Dvar_RegisterFloat(CL_DVAR_TALL_LINE_FACTOR, "", 1.25f, 0.0f, CL_DVAR_FLOAT_MAX, 0);
  Dvar_RegisterBool(CL_DVAR_TALL_LINE_LONG, "", false, 64);
  Dvar_RegisterInt(CL_DVAR_TYPED_MS_PER_CHAR, "", 50, 0, INT32_MAX, DVAR_ARCHIVE);
  Dvar_RegisterInt(CL_DVAR_TYPED_HOLD, "", 6000, 0, INT32_MAX, DVAR_ARCHIVE);
  Dvar_RegisterInt(CL_DVAR_TYPED_DELETE, "", 700, 0, INT32_MAX, DVAR_ARCHIVE);
  struct Colour {
    uint32_t hash;
    float r, g, b, a;
  };
  static const Colour kColours[] = {
      {0x22479131, 0.8f, 1, 0.8f, 1},      {0x956B9A0A, 0.26f, 0.65f, 0.3f, 0.2f},
      {0xAAE60C51, 0.76f, 0.93f, 1, 1},    {0xCFE3EFEA, 0, 0.44f, 0.68f, 0.2f},
      {0xE6FBF567, 1, 0.84f, 0.8f, 1},     {0xB6E264D4, 0.89f, 0.24f, 0.27f, 0.2f},
      {0x52F24DCE, 1, 1, 1, 1},            {0x24CE63BD, 0.1f, 0.1f, 0.1f, 0.2f},
  };
  for (const Colour& c : kColours) Dvar_RegisterColor(c.hash, "", c.r, c.g, c.b, c.a, 0);
  // Last on purpose: the windows take their capacity and times from the settings registered above.
  CL_InitGameMessageWindows();
}

// Binds the windows to their storage and empties them. Capacity and scroll and fade times are read
// here once; a later change of those settings has no effect until this runs again, though
// CL_AddLineToWindow reads the line count anew for each line.
void CL_InitGameMessageWindows() {
  for (int lc = 0; lc < CL_MAX_LOCAL_CLIENTS; lc++) {
    for (int w = 0; w < CON_GAMEMSG_WINDOW_COUNT; w++) {
      GameMsgWindow* win = &s_clMsg[lc].windows[w];
      GameMsgWindowStore* store = &s_clMsg[lc].store[w];
      win->lines = store->lines;
      win->messages = store->messages;
      win->text = store->text;
      win->textSize = CL_GAMEMSG_TEXT_SIZE;
      // The setting's range keeps it within the storage; a value from before registration too.
      int lineCount = CL_WindowLineCount(w);
      if (lineCount < 1) lineCount = 1;
      if (lineCount > CL_GAMEMSG_LINE_COUNT_MAX) lineCount = CL_GAMEMSG_LINE_COUNT_MAX;
      // The slack slots let lines beyond the visible count stay while they fade out.
      win->lineCapacity = lineCount + CL_GAMEMSG_SLACK_LINES;
      win->slackLines = CL_GAMEMSG_SLACK_LINES;
      win->scrollTime = CL_SecondsToMs(Dvar_GetFloatByHash(CL_WindowDvarHash("con_gameMsgWindow%dScrollTime", w)));
      win->fadeInTime = CL_SecondsToMs(Dvar_GetFloatByHash(CL_WindowDvarHash("con_gameMsgWindow%dFadeInTime", w)));
      win->fadeOutTime = CL_SecondsToMs(Dvar_GetFloatByHash(CL_WindowDvarHash("con_gameMsgWindow%dFadeOutTime", w)));
      win->textWritePos = 0;
      win->activeLines = 0;
    }
  }
}

// Empties the rings but keeps storage, capacity and times from the initialisation. A
// half-assembled line is left pending.
void CL_ClearGameMessageWindows(int localClient) {
  for (GameMsgWindow& w : s_clMsg[localClient].windows) {
    w.textWritePos = 0;
    w.firstLine = 0;
    w.activeLines = 0;
    w.messageIndex = 0;
  }
}

// window must be a valid number; CL_IsValidGameMsgWindow is the test for it.
GameMsgWindow* CL_GetGameMsgWindow(int localClient, int window) { return &s_clMsg[localClient].windows[window]; }

bool CL_IsValidGameMsgWindow(int window) { return window >= 0 && window < CON_GAMEMSG_WINDOW_COUNT; }

bool CL_GameMsgWindowHasLines(int localClient, int window) {
  return CL_IsValidGameMsgWindow(window) && s_clMsg[localClient].windows[window].activeLines > 0;
}

// Restarts the active messages at time with their full duration: 1000 to 6000 rebased to 0 becomes
// 0 to 5000. A message with several lines is visited again with the same result, so no marking is
// needed here.
void CL_RebaseGameMessageTimes(int localClient, int time) {
  for (GameMsgWindow& w : s_clMsg[localClient].windows) {
    for (int i = 0; i < w.activeLines; i++) {
      GameMsgTime* msg = &w.messages[w.lines[(w.firstLine + i) % w.lineCapacity].messageIndex];
      // The end comes first because it needs the old start.
      msg->end = time + (msg->end - msg->start);
      msg->start = time;
    }
  }
}

void CL_ShiftGameMessageTimes(int localClient, int delta) {
  // Upper limit for a shifted start: one second past the current server time.
  const int latest = CL_MessageServerTime(localClient) + 1000;
  for (GameMsgWindow& w : s_clMsg[localClient].windows) {
    // Several lines can share one message, and adding delta twice would shift it too far. Message
    // indices stay below the capacity, so the array is large enough.
    bool moved[CL_GAMEMSG_MAX_LINES] = {};
    for (int i = 0; i < w.activeLines; i++) {
      const int index = w.lines[(w.firstLine + i) % w.lineCapacity].messageIndex;
      if (moved[index]) continue;
      moved[index] = true;
      GameMsgTime* msg = &w.messages[index];
      msg->start += delta;
      msg->end += delta;
      if (msg->start < 0) {
        // The end is corrected while start is still negative, which keeps the duration: 200 to
        // 5200 shifted by -500 is -300 to 4700, then 0 to 5000.
        msg->end -= msg->start;
        msg->start = 0;
      } else if (msg->start > latest) {
        msg->end = latest + (msg->end - msg->start);
        msg->start = latest;
      }
    }
  }
}

void CL_GameMessagePrint(int localClient, int channel, const char* text, int duration, int width, int flags,
                         char colour) {
  // Before the depth test, so a nested print still reaches the terminal though not the windows.
  CL_GameMessageToTerminal(channel, text, flags);
  ClientGameMessages* m = &s_clMsg[localClient];
  if (m->printDepth) return;
  m->printDepth++;
  const uint32_t lineFlags = static_cast<uint32_t>(flags) & GAMEMSG_LINE_FLAG_MASK;
  // 1. A message entry in every window that shows the channel.
  for (int w = 0; w < CON_GAMEMSG_WINDOW_COUNT; w++) {
    if (!Con_IsChannelVisible(w, channel, flags)) continue;
    GameMsgWindow* win = &m->windows[w];
    if (win->lineCapacity == 0) continue;
    // Advanced before the wrapping, so that lines flushed during this print point at the new
    // entry.
    win->messageIndex = (win->messageIndex + 1) % win->lineCapacity;
    int ms = duration;
    // A duration of zero means the window's own message time, which can differ between windows; a
    // negative one becomes zero below.
    if (!ms) ms = CL_SecondsToMs(Dvar_GetFloatByHash(CL_WindowDvarHash("con_gameMsgWindow%dMsgTime", w)));
    if (ms < 0) ms = 0;
    GameMsgTime* msg = &win->messages[win->messageIndex];
    msg->start = CL_MessageServerTime(localClient);
    msg->end = msg->start + ms;
  }
  // 2. A pending line of another channel ends here.
  if (channel != m->lastChannel && m->lineLength) CL_FlushLine(localClient, m->lastChannel, lineFlags, flags);
  // 3 and 4. Wrapped at the caller's width (the layout's without one) in the channel's font.
  const FontHandle* font = CL_GameMessageFont(localClient, channel);
  const float scale = CL_GameMessageFontScale(font, channel);
  const int pixelHeight = font ? R_GetFontPixelHeight(font) : CL_GAMEMSG_NO_FONT_HEIGHT;
  char copy[CL_GAMEMSG_PRINT_MAX + 1];
  // Longer text is cut at this limit, and the copy gets its own terminator for the wrapping to
  // stop at.
  const int length = static_cast<int>(strnlen(text, CL_GAMEMSG_PRINT_MAX));
  memcpy(copy, text, static_cast<size_t>(length));
  copy[length] = 0;
  TextLine wrapped[CL_GAMEMSG_WRAP_MAX_LINES];
  const int wrapWidth = width ? width : s_clMsgLayout.wrapWidth;
  const int lineCount = R_WrapTextLines(copy, 0, nullptr, 0, static_cast<float>(wrapWidth), font, pixelHeight, scale,
                                        CL_GAMEMSG_WRAP_MAX_LINES, !Loc_IsRightToLeft(), wrapped);
  // 5. Colour codes carry over to the following lines; an icon escape is kept whole only when
  // the whole of it lies inside the line.
  char current = colour;
  // A record without a start also ends the list.
  for (int l = 0; l < lineCount && wrapped[l].first; l++) {
    const TextLine& line = wrapped[l];
    // An empty paragraph's record sits on its line break (or the end of the text).
    const bool empty = *line.first == '\n' || *line.first == 0;
    const char* p = line.first;
    // last points at the final character itself, hence the + 1.
    const int body = empty ? 0 : static_cast<int>(line.last - line.first) + 1;
    // Reads one byte past the line, which is still inside copy: at the latest it is the
    // terminator.
    const bool endsLine = empty ? *line.first == '\n' : line.last[1] == '\n';
    if (line.width == 0.0f) {
      // Nothing to show, but its line break still ends the pending line.
      if (endsLine && m->lineLength) CL_FlushLine(localClient, channel, lineFlags, flags);
      continue;
    }
    // A wrapped line starts with no memory of the one before, so the current colour is written
    // first: when "^1" text breaks in two, the second line also begins with "^1". '7' needs no
    // code, and a line already begun is left alone.
    if (current != '7' && m->lineLength == 0) {
      const char code[2] = {COLOR_ESCAPE, current};
      CL_AppendToLine(localClient, channel, lineFlags, flags, code, 2);
    }
    for (int i = 0; i < body; i++) {
      if (p[i] == COLOR_ESCAPE && i + 1 < body) {
        const char next = p[i + 1];
        if (CL_IsColourCode(next)) {
          current = next;
          CL_AppendToLine(localClient, channel, lineFlags, flags, p + i, 2);
          i++;
          continue;
        }
        // The length byte must lie inside the line before it can be read.
        if ((next == CL_ICON_ESCAPE || next == CL_ICON_ESCAPE_FLIPPED) && i + 4 < body) {
          const int whole = CL_ICON_HEAD + static_cast<uint8_t>(p[i + 4]);
          if (i + whole <= body) {
            CL_AppendToLine(localClient, channel, lineFlags, flags, p + i, whole);
            // The loop's i++ takes the remaining step. A name of 8 gives whole 13: i moves on 12
            // here and 1 there.
            i += whole - 1;
            continue;
          }
        }
      }
      // Ordinary characters, and also a "^" that opens no complete escape, are taken as plain
      // text.
      CL_AppendToLine(localClient, channel, lineFlags, flags, p + i, 1);
    }
    const bool last = l == lineCount - 1 || !wrapped[l + 1].first;
    // Only the final line without a break stays pending: "A\nB" completes A and keeps B for the
    // next print.
    if (!last || endsLine) CL_FlushLine(localClient, channel, lineFlags, flags);
  }
  // 6. What is left waits for the rest of its line, except on the game-message channels.
  if (m->lineLength && channel >= CON_CHANNEL_GAMENOTIFY && channel <= CON_CHANNEL_SUBTITLE) {
    CL_FlushLine(localClient, channel, lineFlags, flags);
  }
  m->lastChannel = channel;
  // Must be reached on the way out, or later prints would be taken for nested ones and dropped.
  m->printDepth--;
}

void CL_ConsolePrint(int localClient, int channel, const char* text, int duration, int width, int flags) {
  if (Dvar_GetBoolByHash(CL_DVAR_NO_GAME_MESSAGES)) return;
  if (channel == CON_CHANNEL_LOGFILE_ONLY) return;
  if (channel == CON_CHANNEL_PROFILE_MAPLOAD && Dvar_GetBoolByHash(CL_DVAR_SUPPRESS_CHANNEL_27)) return;
  // Section 0: the error path prints while it holds it.
  Sys_EnterCriticalSection(CRITSECT_DISCONNECT);
  CL_GameMessagePrint(localClient, channel, text, duration, width, flags, '7');
  Sys_LeaveCriticalSection(CRITSECT_DISCONNECT);
}

void CL_PrintToGameMessages(int localClient, const char* text, int width, int flags) {
  // A zero duration selects each window's own message time.
  CL_ConsolePrint(localClient, CON_CHANNEL_SUBTITLE, Loc_TranslateOrCopy(text), 0, width, flags);
}

int CL_AppendTextIcon(char* buffer, int pos, int bufferSize, const Material* icon, float width, float height,
                      bool flip) {
  // Without a material or a name the text goes on without an icon.
  if (!icon || !icon->info.name) return pos;
  const int nameLength = static_cast<int>(strlen(icon->info.name));
  // An empty name's length byte would end the text.
  if (nameLength == 0 || nameLength > CL_TEXT_ICON_NAME_MAX || pos < 0 || pos + CL_ICON_HEAD + nameLength >= bufferSize) return pos;
  buffer[pos++] = COLOR_ESCAPE;
  buffer[pos++] = flip ? CL_ICON_ESCAPE_FLIPPED : CL_ICON_ESCAPE;
  buffer[pos++] = CL_IconSizeByte(width);
  buffer[pos++] = CL_IconSizeByte(height);
  // Stored in one byte, so readers must take it back as unsigned.
  buffer[pos++] = static_cast<char>(nameLength);
  memcpy(buffer + pos, icon->info.name, static_cast<size_t>(nameLength));
  pos += nameLength;
  buffer[pos] = 0;
  return pos;
}

// Builds the line from attacker, icon and victim. Attacker "A" in colour 2 and victim "B" in
// colour 1 give "^2A^7 ", the icon, then " ^1B" and a line break. Both names must be non-null
// strings.
void CL_PrintObituary(int localClient, const char* attacker, char attackerColor, const char* victim,
                      char victimColor, const Material* icon, float iconWidth, float iconHeight, bool flip) {
  if (Dvar_GetBoolByHash(CL_DVAR_NO_GAME_MESSAGES)) return;
  char line[CL_OBITUARY_TEXT_SIZE];
  int pos = 0;
  line[0] = 0;
  // An empty attacker leaves out the name with its colour codes, and the line opens with the icon.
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
  // The zeros mean the windows' own message time, the layout's wrap width and no flags.
  CL_GameMessagePrint(localClient, CON_CHANNEL_OBITUARY, line, 0, 0, 0, '7');
  Sys_LeaveCriticalSection(CRITSECT_DISCONNECT);
}

void CL_UpdateGameMessageLayout(const ScreenMapping* mapping) {
  // In virtual units: 4 keeps the area inside the aligned edges, -20 pushes it beyond them. The
  // sign is turned for the right and bottom edges.
  const float margin = Dvar_GetBoolByHash(CL_DVAR_WIDE_MESSAGE_AREA) ? -20.0f : 4.0f;
  GameMsgLayout* l = &s_clMsgLayout;
  *l = {};
  const FontHandle* font = g_clRuntime.consoleFonts[0];
  // The layout was zeroed just above, so without a mapping or font it reads as empty rather than
  // keeping old values.
  if (!mapping || !font) return;
  l->left = static_cast<int>(std::floor(CL_ScreenMappingApplyX(mapping, margin, SCREEN_ALIGN_TITLE_LEFT)));
  l->top = static_cast<int>(std::floor(CL_ScreenMappingApplyY(mapping, margin, SCREEN_ALIGN_TITLE_LEFT)));
  l->right = static_cast<int>(std::floor(CL_ScreenMappingApplyX(mapping, -margin, SCREEN_ALIGN_TITLE_RIGHT)));
  l->bottom = static_cast<int>(std::floor(CL_ScreenMappingApplyY(mapping, -margin, SCREEN_ALIGN_TITLE_RIGHT)));
  l->lineHeight = R_GetFontPixelHeight(font);
  // The test avoids a division by zero. A height of 400 with lines of 16 gives (400 - 32 - 24) /
  // 16, cut to 21.
  if (l->lineHeight > 0) l->visibleLines = (l->bottom - l->top - 2 * l->lineHeight - 24) / l->lineHeight;
  // Takes 28 pixels off the width: left 10 and right 630 leave 592 for text.
  l->wrapWidth = l->right - l->left - 10 - 18;
}

const GameMsgLayout* CL_GetGameMessageLayout() { return &s_clMsgLayout; }

void CL_ConsolePrintNewline() {
  // Marks local client 0, the one the break is printed for; set first, so the mark stands even if
  // the print returns early.
  s_clMsg[0].errorLineMarked = 1;
  CL_ConsolePrint(0, CON_CHANNEL_DONTFILTER, "\n", 0, 0, 0);
}

bool CL_GameMessageErrorLineMarked(int localClient) { return s_clMsg[localClient].errorLineMarked != 0; }

// Prints the raw text once, on the first window that shows the channel; more matching windows do
// not repeat it.
void CL_GameMessageToTerminal(int channel, const char* text, int flags) {
  if (!Sys_IsTerminalConsole()) return;
  for (int w = 0; w < CON_GAMEMSG_WINDOW_COUNT; w++) {
    if (!Con_IsChannelVisible(w, channel, flags)) continue;
    Sys_TerminalPrint(text);
    return;
  }
}

void CL_ColorForCode(int, char code, float* outColour) {
  // Opaque white, as the starting value for the lookup.
  uint32_t packed = 0xFFFFFFFFu;
  R_ColorFromCodeChar(static_cast<unsigned char>(code), &packed);
  uint8_t bytes[4];
  memcpy(bytes, &packed, sizeof(bytes));
  // Bytes are taken in memory order and scaled to 0 to 1: 255 gives 1 and 204 gives 0.8. outColour
  // must have room for four floats.
  for (int i = 0; i < 4; i++) outColour[i] = static_cast<float>(bytes[i]) / 255.0f;
}
