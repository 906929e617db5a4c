#pragma once
// The players' print path: text printed during a match (game notices, bold game messages,
// obituaries) by channel, for the four game-message windows (whose filters decide which
// channels each shows) and, on this platform, for the terminal.

#include <cstdint>

struct Material;
struct ScreenMapping;
struct FontHandle;

// The suppression switches (registered with the client's settings).
constexpr uint32_t CL_DVAR_NO_GAME_MESSAGES = 0xF89F9273;
constexpr uint32_t CL_DVAR_SUPPRESS_CHANNEL_27 = 0x544E4843;
constexpr uint32_t CL_DVAR_WIDE_MESSAGE_AREA = 0xC94753C2;  // margin -20 instead of 4

constexpr int CL_OBITUARY_TEXT_SIZE = 1024;
constexpr int CL_GAMEMSG_TEXT_SIZE = 2048;  // a power of two
constexpr int CL_GAMEMSG_MAX_LINES = 12;    // 9 visible and 3 of slack
constexpr int CL_GAMEMSG_SLACK_LINES = 3;
constexpr int CL_GAMEMSG_LINE_SIZE = 512;   // the line being assembled
constexpr int CL_GAMEMSG_PRINT_MAX = 512;   // characters of one print
constexpr int CL_GAMEMSG_WRAP_MAX_LINES = 64;
constexpr int CL_TYPED_FIRST_DELAY = 250;
constexpr int CL_TYPED_NEXT_DELAY = 150;

// Settings of the typed lines.
constexpr uint32_t CL_DVAR_TYPED_MS_PER_CHAR = 0x57727F87;
constexpr uint32_t CL_DVAR_TYPED_HOLD = 0xBADCEDD6;
constexpr uint32_t CL_DVAR_TYPED_DELETE = 0x3CF7AB75;
constexpr uint32_t CL_DVAR_TALL_LINE_FACTOR = 0x664656EE;
constexpr uint32_t CL_DVAR_TALL_LINE_LONG = 0x29850AFC;

// Line flags.
constexpr uint32_t GAMEMSG_LINE_TYPED = 1;
constexpr uint32_t GAMEMSG_LINE_TALL = 32;
constexpr uint32_t GAMEMSG_LINE_FLAG_MASK = 1 | 4 | 8 | 16;  // taken from a print's flags

struct GameMsgLine {
  int32_t messageIndex;
  int32_t textStart;  // in the window's ring
  int32_t textLength;
  int32_t typingStartTime;  // 0: not typed
  int32_t lastPulseTime;
  uint32_t flags;
};

struct GameMsgTime {
  int32_t start;
  int32_t end;
};

struct GameMsgWindow {
  GameMsgLine* lines;
  GameMsgTime* messages;
  char* text;
  int32_t textSize;
  int32_t lineCapacity;
  int32_t slackLines;
  int32_t scrollTime;
  int32_t fadeInTime;
  int32_t fadeOutTime;
  int32_t textWritePos;
  int32_t firstLine;
  int32_t activeLines;
  int32_t messageIndex;
};
constexpr int CL_TEXT_ICON_NAME_MAX = 255;

// The colour (red, green, blue, alpha from 0 to 1) of a colour code's character '0' to ';'
// (the team colours of '8' and '9' as the text draws them); white for any other character.
void CL_ColorForCode(int localClientNum, char code, float* outColour);

// Nothing while game messages are off; channel 6 is dropped, and channel 27 too while its
// switch is on; otherwise the print path with the base colour '7'.
void CL_ConsolePrint(int localClient, int channel, const char* text, int duration, int width, int flags);
// The client game's localized prints: the text translated when it is a key, on channel 4.
void CL_PrintToGameMessages(int localClient, const char* text, int width, int flags);
// The kill line: "^<colour><attacker>^7 " (when there is an attacker), the icon, then
// " ^<colour><victim>" and a line break, on the obituary channel.
void CL_PrintObituary(int localClient, const char* attacker, char attackerColor, const char* victim,
                      char victimColor, const Material* icon, float iconWidth, float iconHeight, bool flip);
// An inline icon at pos: "^", 2 when flipped else 1, width and height bytes, the name's length
// and the name. The position after it; unchanged (nothing written) without a material, for an
// empty name or one longer than 255 characters, or when the icon does not fit before the last
// byte.
int CL_AppendTextIcon(char* buffer, int pos, int bufferSize, const Material* icon, float width, float height,
                      bool flip);

// The print path (under critical section 0, one print at a time per local client). colour: the
// base colour character of the text.
void CL_GameMessagePrint(int localClient, int channel, const char* text, int duration, int width, int flags,
                         char colour);
// Every window emptied (write position, first line, active lines and message index 0).
void CL_ClearGameMessageWindows(int localClient);

// The window settings, then the windows laid out from them.
void CL_RegisterConsoleDvars();
// Storage, sizes and times from the settings; at registration and at each client-game start.
void CL_InitGameMessageWindows();
// Every window emptied (write position, first line, active lines and message index 0).
void CL_ClearGameMessageWindows(int localClient);
GameMsgWindow* CL_GetGameMsgWindow(int localClient, int window);
bool CL_IsValidGameMsgWindow(int window);
bool CL_GameMsgWindowHasLines(int localClient, int window);
// Every active line's message moved to start at time, its duration kept.
void CL_RebaseGameMessageTimes(int localClient, int time);
// Every active line's message moved by delta (once per message), kept within 0 and
// serverTime + 1000.
void CL_ShiftGameMessageTimes(int localClient, int delta);

// The text area of the console font: its pixel edges, line height, visible lines and the wrap
// width prints use without one of their own. All 0 without the console font.
struct GameMsgLayout {
  int32_t left, top, right, bottom;
  int32_t lineHeight;
  int32_t visibleLines;
  int32_t wrapWidth;
};
void CL_UpdateGameMessageLayout(const ScreenMapping* mapping);
const GameMsgLayout* CL_GetGameMessageLayout();
// The error path's line break on channel 0; the error line is marked.
void CL_ConsolePrintNewline();
bool CL_GameMessageErrorLineMarked(int localClient);

// Characters of a stored line that show (colour and icon escapes take none).
int CL_CountGameMsgChars(const char* text, int length);
// The window's line of that index (0 the oldest active one) copied out of the ring, terminated;
// its length.
int CL_CopyGameMsgLine(const GameMsgWindow* window, const GameMsgLine* line, char* out, int outSize);

// Draws a window in virtual units at (x, y): modes 1 and 2 scroll up and down, 0 and 3 stack
// down and up with fading; alignFlags 1/2 centre/right, 4/8 down by the font height / half.
void CL_DrawGameMessageWindow(int localClient, int window, float x, float y, int horzAlign, int vertAlign,
                              const FontHandle* font, float scale, const float* colour, int maxChars, int alignFlags,
                              int mode);
// The typewriter sounds of a line being typed out: one "ui_pulse_text_type" per character step,
// one "ui_pulse_text_delete" once its hold has ended; lastPulse becomes now when one plays.
void CL_PlayPulseTextSounds(int localClient, int now, int characters, int typingStart, int msPerCharacter,
                            int minimumHold, int* lastPulse);
void CL_PlayLinePulseSounds(int localClient, const GameMsgWindow* window, GameMsgLine* line, int now);

// The print path's share for the terminal: a print that one of the windows admits is written
// to it while the terminal is the console (Sys_IsTerminalConsole).
void CL_GameMessageToTerminal(int channel, const char* text, int flags);
