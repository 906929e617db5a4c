#pragma once
// The players' print path: text printed during a match (game notices, bold game messages,
// obituaries) by channel, for the four game-message windows (whose filters decide which
// channels each shows) and, on this platform, for the terminal.

#include <cstdint>

struct Material;

// The suppression switches (registered with the client's settings).
constexpr uint32_t CL_DVAR_NO_GAME_MESSAGES = 0xF89F9273;
constexpr uint32_t CL_DVAR_SUPPRESS_CHANNEL_27 = 0x544E4843;

constexpr int CL_OBITUARY_TEXT_SIZE = 1024;
constexpr int CL_TEXT_ICON_NAME_MAX = 255;

// Nothing while game messages are off; channel 6 is dropped, and channel 27 too while its
// switch is on; otherwise the print path with the base colour '7'.
void CL_ConsolePrint(int localClient, int channel, const char* text, int duration, int width, int flags);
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
// The print path's share for the terminal: a print that one of the windows admits is written
// to it while the terminal is the console (Sys_IsTerminalConsole).
void CL_GameMessageToTerminal(int channel, const char* text, int flags);
