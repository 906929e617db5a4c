#pragma once
// The chat line and the one-line edit fields (cursor, overstrike, paste, characters above 127
// stored as 0xC2 and the code), and the console commands that play cinematics.

#include <cstdint>

struct ScreenMapping;

constexpr int EDIT_FIELD_SIZE = 256;
constexpr uint8_t EDIT_FIELD_WIDE_MARK = 0xC2;  // before a character code of 128..255
constexpr int CL_CHAT_COMMAND_SIZE = 1024;
constexpr int CL_CHAT_WIDTH_PUBLIC = 588;
constexpr int CL_CHAT_WIDTH_TEAM = 543;
constexpr uint32_t CL_DVAR_CHAT_UNUSED = 0x6127185A;
constexpr uint32_t CL_DVAR_AFTER_CINEMATIC = 0x09B2B368;  // a command to run when one ends

// Key numbers of the edit keys.
constexpr int K_CTRL = 159;
constexpr int K_SHIFT = 160;
constexpr int K_INS = 161;
constexpr int K_DEL = 162;
constexpr int K_HOME = 165;
constexpr int K_END = 166;
constexpr int K_KP_ENTER = 191;
constexpr int K_KP_INS = 192;
constexpr int K_KP_HOME = 182;
constexpr int K_KP_LEFTARROW = 185;
constexpr int K_KP_RIGHTARROW = 187;
constexpr int K_KP_END = 188;
constexpr int K_KP_DEL = 193;

struct EditField {
  int32_t cursor;
  int32_t scroll;
  int32_t drawWidth;
  int32_t widthInPixels;
  float charHeight;
  int32_t fixedSize;
  char buffer[EDIT_FIELD_SIZE];
};

extern EditField g_clChatField[];

void EditField_Clear(EditField* field);
// 1 when the character changed the field.
int EditField_HandleChar(int localClient, const ScreenMapping* mapping, EditField* field, int character);
void EditField_HandleKey(int localClient, const ScreenMapping* mapping, EditField* field, int key);
void EditField_Paste(int localClient, const ScreenMapping* mapping, EditField* field);
// The scroll and the visible character count from the field's text width.
void EditField_UpdateScroll(const ScreenMapping* mapping, EditField* field);
// The visible part with the cursor ('_' in overstrike mode, '|' otherwise).
void EditField_Draw(int localClient, const EditField* field, float x, float y, int horzAlign, int vertAlign);
// The open chat line: "Say: " or the team label, then the field after it.
void CL_DrawChatField(int localClient, float x, float y);

// Registers the chat switches and "chatmodepublic" / "chatmodeteam".
void CL_RegisterChatCommands();
// A key while the chat line has the focus: ENTER sends the line, ENTER and ESCAPE close it.
void CL_ChatKeyEvent(int localClient, int key);
// A typed character for the open chat line.
void CL_ChatCharEvent(int localClient, int character);

// Cinematics: "cinematic" and "autocinematic" (nothing while active).
void CL_RegisterCinematicCommands();
void CL_PlayServerCinematic(int localClient, const char* name);
// Only while disconnected.
void CL_PlayMenuCinematic(const char* name, int value, int flags);
bool CL_IsCinematicActive();
void CL_UpdateCinematic(int localClient);
void CL_CinematicEnded(int localClient);
void CL_StopCinematicOnKey(int localClient);
