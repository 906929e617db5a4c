/*
 * Edits and draws one line of chat per local client, sends it as a reliable command, and ties
 * cinematics to the connection state. Keys reach EditField_HandleKey and characters
 * EditField_HandleChar; both then have EditField_UpdateScroll choose the scroll and drawWidth that
 * EditField_Draw uses. Enter sends the line and closes the field, Escape just closes it.
 * CL_StartCinematic marks a cinematic active, CL_UpdateCinematic draws it until it runs out, and
 * CL_CinematicEnded stops it, returns a client in the cinematic state to disconnected and queues
 * the follow-up command, if one is set.
 */
#include "client/cl_chat.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "client/cl_connect.h"
#include "client/cl_draw2d.h"
#include "client/cl_gamemsg.h"
#include "client/cl_keys.h"
#include "client/cl_local.h"
#include "client/cl_main.h"
#include "client/cl_scrn.h"
#include "core/config/cmd_buffer.h"
#include "core/config/cmd_tokenizer.h"
#include "core/config/dvar.h"
#include "core/config/localize.h"
#include "core/platform/sys_main.h"
#include "render/frontend/r_cinematic.h"
#include "render/resources/r_font.h"
#include "render/resources/r_text_layout.h"
#include "ui/menus/ui_main.h"

// In each field cursor and scroll are byte offsets into the buffer, while drawWidth counts
// printable characters. The two differ as soon as the text holds a 0xC2 pair or a colour code.
EditField g_clChatField[CL_MAX_LOCAL_CLIENTS];

namespace {

// Control characters as a keyboard delivers them, numbered by letter: Ctrl+V is 22, Ctrl+C 3,
// Ctrl+H 8, Ctrl+A 1 and Ctrl+E 5.
constexpr int CH_PASTE = 22;
constexpr int CH_COPY = 3;
constexpr int CH_BACKSPACE = 8;
constexpr int CH_HOME = 1;
constexpr int CH_END = 5;
// Compared with less-than, so a height of 768 still counts as small.
constexpr uint32_t CL_CHAT_SMALL_SCREEN = 769;
constexpr int CL_CHAT_TEXT_STYLE = 2;  // charHeight 16 below it, else 10

// Holds the command nodes beside the cinematic flag. Cmd_AddCommand gets their addresses, so they
// need static storage.
struct ClientCinematic {
  bool active;
  CmdFunction chatPublic, chatTeam, cinematic, autoCinematic;
} s_clCin;

// The scan stops at the last byte, so the length is at most EDIT_FIELD_SIZE - 1 even if no
// terminator is found.
int EditField_Length(const EditField* field) { return static_cast<int>(strnlen(field->buffer, EDIT_FIELD_SIZE - 1)); }

bool EditField_IsWideAt(const EditField* field, int pos) {
  // The cast matters where char is signed: 0xC2 would read as -62 and not match the mark.
  return pos >= 0 && static_cast<uint8_t>(field->buffer[pos]) == EDIT_FIELD_WIDE_MARK;
}

// Bytes of the character before pos: two for a 0xC2 pair.
int EditField_StepBack(const EditField* field, int pos) {
  if (pos <= 0) return 0;
  // Looks two bytes back for the mark. With "a", 0xC2, 0xE9 and pos 3 the step is 2; from pos 1 it
  // is 1.
  return pos >= 2 && EditField_IsWideAt(field, pos - 2) ? 2 : 1;
}
int EditField_StepForward(const EditField* field, int pos, int len) {
  if (pos >= len) return 0;
  // A mark that is the last byte has no partner and counts as one byte, so the step cannot leave
  // the text.
  return EditField_IsWideAt(field, pos) && pos + 1 < len ? 2 : 1;
}

// Closes the gap and takes the terminator along: removing 1 byte at 1 from "abcd" moves 3 bytes,
// "cd" and its zero. pos + count must not exceed the length.
void EditField_Remove(EditField* field, int pos, int count) {
  const int len = EditField_Length(field);
  memmove(field->buffer + pos, field->buffer + pos + count, static_cast<size_t>(len - pos - count + 1));
}

// Printable characters of the text (a 0xC2 pair and a colour code as the font sees them).
int EditField_CharCount(const char* text) {
  int count = 0;
  for (const char* p = text; *p;) {
    // A caret followed by '0' to ';' takes no room on screen: "^1ab" counts as 2.
    if (*p == '^' && p[1] >= '0' && p[1] <= ';') {
      p += 2;
      continue;
    }
    p += (static_cast<uint8_t>(*p) == EDIT_FIELD_WIDE_MARK && p[1]) ? 2 : 1;
    count++;
  }
  return count;
}

// The field's font and scale, and its width in the font's scaled pixels.
const FontHandle* EditField_Font(const ScreenMapping* mapping, const EditField* field, float* scale, float* width) {
  // A fixed-size field draws the console font at its own pixel size, so scale and width are both
  // divided by the screen scale. Otherwise the font is scaled from a height of 48: a charHeight of
  // 16 gives a third.
  if (field->fixedSize) {
    *scale = 1.0f / CL_GetScreenScaleX();
    *width = static_cast<float>(field->widthInPixels) / CL_GetScreenScaleX();
    return g_clRuntime.consoleFonts[0];
  }
  *scale = field->charHeight / 48.0f;
  *width = static_cast<float>(field->widthInPixels);
  return UI_GetFontHandle(mapping, 0);
}

// maxChars 0 measures nothing (the font's own "no limit" is not wanted here).
float EditField_Width(const EditField* field, int from, int maxChars, const FontHandle* font, float scale) {
  if (maxChars <= 0) return 0.0f;
  return static_cast<float>(R_TextWidth(field->buffer + from, maxChars, font)) * scale;
}

// The characters from byte from up to byte to.
int EditField_CharsBetween(const EditField* field, int from, int to) {
  char part[EDIT_FIELD_SIZE];
  const int n = to - from;
  // Needs from to be no greater than to, with fewer than EDIT_FIELD_SIZE bytes between. The copy
  // exists because EditField_CharCount stops at a terminator, not at a length.
  memcpy(part, field->buffer + from, static_cast<size_t>(n));
  part[n] = 0;
  return EditField_CharCount(part);
}

// isalnum is undefined for negative values, which a signed char holds from 128 up; hence the cast.
bool CL_IsWordChar(char c) { return isalnum(static_cast<unsigned char>(c)) != 0; }

void CL_OpenChat(int localClient, uint32_t team, int width) {
  g_clKeys[localClient].chatTeam = team;
  EditField* field = &g_clChatField[localClient];
  EditField_Clear(field);
  // Toggled, not set: giving the chat command again while the field is open closes it. The text is
  // cleared either way.
  g_clLocal[localClient].keyFocus ^= CL_FOCUS_CHAT;
  field->widthInPixels = width;
  field->fixedSize = 0;
  // Heights up to 768 get 16, greater ones 10; EditField_Font turns this into a scale.
  field->charHeight = static_cast<uint32_t>(g_clRuntime.screenHeight) < CL_CHAT_SMALL_SCREEN ? 16.0f : 10.0f;
}

void CL_ChatModePublic_f() { CL_OpenChat(0, 0, CL_CHAT_WIDTH_PUBLIC); }
void CL_ChatModeTeam_f() { CL_OpenChat(0, 1, CL_CHAT_WIDTH_TEAM); }

void CL_StartCinematic(int localClient, const char* name) {
  // Covers the cinematic command given without an argument, which passes null.
  if (!name || !name[0]) return;
  R_Cinematic_Start(name, 0, 0);
  if (g_clRuntime.uiStarted) UI_SetActiveMenu(localClient, 0);
  g_clLocal[localClient].keyFocus &= ~CL_FOCUS_CONSOLE;
  CL_ClearGameMessageWindows(localClient);
  s_clCin.active = true;
  // During a match the state is kept, so the end of the cinematic just stops it. In other states
  // CA_CINEMATIC tells CL_CinematicEnded to finish with a disconnect and the follow-up command.
  if (g_clLocal[localClient].connectionState != CA_ACTIVE) g_clLocal[localClient].connectionState = CA_CINEMATIC;
}

void CL_Cinematic_f() { CL_StartCinematic(0, Cmd_Argc() > 1 ? Cmd_GetArg(1) : nullptr); }
void CL_AutoCinematic_f() {
  // The difference from the plain cinematic command: this one does nothing while a match is
  // active.
  if (g_clLocal[0].connectionState == CA_ACTIVE) return;
  CL_Cinematic_f();
}

}  // namespace

void EditField_Clear(EditField* field) {
  field->cursor = 0;
  field->scroll = 0;
  memset(field->buffer, 0, sizeof(field->buffer));
}

// Returns 1 when the character was acted on and 0 when it was refused. Editing codes are handled
// first; what remains is typed text, stored as one byte below 128 and as a mark plus the code from
// 128 up.
int EditField_HandleChar(int localClient, const ScreenMapping* mapping, EditField* field, int character) {
  const int len = EditField_Length(field);
  switch (character) {
    case CH_PASTE:
      EditField_Paste(localClient, mapping, field);
      return 1;
    case CH_COPY:
      // Ctrl+C empties the field here; nothing goes to the clipboard.
      EditField_Clear(field);
      return 1;
    case CH_BACKSPACE: {
      if (field->cursor <= 0) return 0;
      // The step is taken before the removal, while the bytes in front of the cursor still tell
      // whether they form a pair.
      const int step = EditField_StepBack(field, field->cursor);
      EditField_Remove(field, field->cursor - step, step);
      field->cursor -= step;
      EditField_UpdateScroll(mapping, field);
      return 1;
    }
    case CH_HOME:
      field->cursor = 0;
      field->scroll = 0;
      return 1;
    case CH_END:
      field->cursor = len;
      EditField_UpdateScroll(mapping, field);
      return 1;
    default: break;
  }
  if (character < 32 || character > 255) return 0;
  const bool overstrike = CL_GetOverstrike(localClient) != 0;
  const bool wide = character >= 128;
  if (overstrike && field->cursor == EDIT_FIELD_SIZE - 1) return 0;
  // Room for the terminator, and for the mark of a wide character.
  const int limit = (overstrike ? EDIT_FIELD_SIZE : EDIT_FIELD_SIZE - 1) - (wide ? 1 : 0);
  // Inserting takes a plain character up to length EDIT_FIELD_SIZE - 2 and a wide one up to
  // EDIT_FIELD_SIZE - 3. Overstrike allows one more byte of text for each, since it may replace
  // instead of add.
  if (len >= limit) return 0;
  // Worked on a copy with a byte to spare: a mark put in before the last byte in overstrike mode
  // would write the terminator one past the field.
  char buf[EDIT_FIELD_SIZE + 2];
  memcpy(buf, field->buffer, EDIT_FIELD_SIZE);
  buf[EDIT_FIELD_SIZE] = buf[EDIT_FIELD_SIZE + 1] = 0;
  int cursor = field->cursor;
  int length = len;
  // Overstriking a pair must not leave half of it behind. A wide character replaces the code and
  // keeps the mark; a plain one first drops the mark and then overwrites the code: 0xC2, 0xE9, "b"
  // with 'x' typed at 0 becomes "xb".
  if (overstrike && cursor < length && static_cast<uint8_t>(buf[cursor]) == EDIT_FIELD_WIDE_MARK) {
    if (wide) {
      cursor++;  // the code after the mark is replaced
    } else {
      memmove(buf + cursor, buf + cursor + 1, static_cast<size_t>(length - cursor));
      length--;
    }
  } else if (wide) {
    // Makes room for the mark, terminator included. In overstrike mode the code then lands on the
    // old plain character: "ab" at 0 becomes the mark, the new code and "b".
    memmove(buf + cursor + 1, buf + cursor, static_cast<size_t>(length - cursor + 1));
    buf[cursor++] = static_cast<char>(EDIT_FIELD_WIDE_MARK);
    length++;
  }
  // Insert mode opens one more byte for the character itself; overstrike writes over what is
  // there.
  if (!overstrike) {
    memmove(buf + cursor + 1, buf + cursor, static_cast<size_t>(length - cursor + 1));
    length++;
  }
  buf[cursor++] = static_cast<char>(character);
  // Overstriking at the end of the text appends, so the length has to follow the cursor.
  if (cursor > length) length = cursor;
  buf[length] = 0;
  // The last check before the field is touched: a result that leaves no room for the terminator is
  // dropped and the field keeps its old text and cursor.
  if (length >= EDIT_FIELD_SIZE) return 0;
  memcpy(field->buffer, buf, EDIT_FIELD_SIZE);
  field->cursor = cursor;
  EditField_UpdateScroll(mapping, field);
  return 1;
}

void EditField_HandleKey(int localClient, const ScreenMapping* mapping, EditField* field, int key) {
  const bool ctrl = CL_IsKeyDown(localClient, K_CTRL);
  const bool shift = CL_IsKeyDown(localClient, K_SHIFT);
  const int len = EditField_Length(field);
  // Tested ahead of the switch, where K_INS would toggle overstrike instead of pasting.
  if ((key == K_INS || key == K_KP_INS) && shift) {
    EditField_Paste(localClient, mapping, field);
    return;
  }
  switch (key) {
    case K_DEL:
      if (field->cursor < len) EditField_Remove(field, field->cursor, EditField_StepForward(field, field->cursor, len));
      break;
    case K_RIGHTARROW:
      // With Ctrl the cursor passes the rest of the word and then the gap after it: in "foo  bar"
      // it goes from 0 over 3 to 5, the start of the next word.
      if (ctrl) {
        while (field->cursor < len && CL_IsWordChar(field->buffer[field->cursor])) field->cursor++;
        while (field->cursor < len && !CL_IsWordChar(field->buffer[field->cursor])) field->cursor++;
      } else {
        field->cursor += EditField_StepForward(field, field->cursor, len);
      }
      break;
    case K_LEFTARROW:
      if (ctrl) {
        while (field->cursor > 0 && CL_IsWordChar(field->buffer[field->cursor - 1])) field->cursor--;
      } else {
        field->cursor -= EditField_StepBack(field, field->cursor);
      }
      // Keeps the cursor inside the visible part even when EditField_UpdateScroll is skipped
      // below.
      if (field->scroll > field->cursor) field->scroll = field->cursor;
      break;
    case K_HOME: field->cursor = 0; break;
    case K_END: field->cursor = len; break;
    case K_INS: CL_SetOverstrike(localClient, CL_GetOverstrike(localClient) ^ 1u); break;
    default:
      if (ctrl && key == 'a') field->cursor = 0;
      else if (ctrl && key == 'e') field->cursor = len;
      break;
  }
  // A field without a fixed size is measured with a font from the UI, so this waits until the UI
  // has started.
  if (g_clRuntime.uiStarted) EditField_UpdateScroll(mapping, field);
}

void EditField_UpdateScroll(const ScreenMapping* mapping, EditField* field) {
  float scale, width;
  const FontHandle* font = EditField_Font(mapping, field, &scale, &width);
  const int len = EditField_Length(field);
  // Text that fits as a whole, or cannot be measured without a font, is shown from its start with
  // its full character count.
  if (!font || EditField_Width(field, 0, EDIT_FIELD_SIZE, font, scale) <= width) {
    field->scroll = 0;
    field->drawWidth = EditField_CharCount(field->buffer);
    return;
  }
  // A deletion can leave the scroll beyond the end of the shorter text.
  if (field->scroll > len) field->scroll = len;
  // Back while the text from the character before the scroll still fits, then on until the
  // part up to the cursor fits.
  while (field->scroll > 0) {
    // Steps by whole characters, so the scroll does not stop between a mark and its code.
    const int before = field->scroll - EditField_StepBack(field, field->scroll);
    if (EditField_Width(field, before, EDIT_FIELD_SIZE, font, scale) > width) break;
    field->scroll = before;
  }
  // Ends at the latest when the scroll reaches the cursor, where the measured width is 0. For 40
  // characters of width 10 in a field of 250 with the cursor at the end, the scroll stops at 15.
  while (field->scroll < field->cursor) {
    const int chars = EditField_CharsBetween(field, field->scroll, field->cursor);
    if (EditField_Width(field, field->scroll, chars, font, scale) <= width) break;
    field->scroll += EditField_StepForward(field, field->scroll, len);
  }
  const int visible = EditField_CharCount(field->buffer + field->scroll);
  field->drawWidth = 0;
  // Counts how many characters from the scroll fit by trying one more each time; in the example
  // above drawWidth becomes 25.
  while (field->drawWidth < visible &&
         EditField_Width(field, field->scroll, field->drawWidth + 1, font, scale) <= width) {
    field->drawWidth++;
  }
}

void EditField_Draw(int localClient, const EditField* field, float x, float y, int horzAlign, int vertAlign) {
  // A count of 0, as for an empty text, is replaced by the field size instead of being passed on
  // as a limit.
  const int drawWidth = field->drawWidth ? field->drawWidth : EDIT_FIELD_SIZE;
  char visible[EDIT_FIELD_SIZE];
  int scroll = field->scroll < 0 ? 0 : field->scroll;
  if (scroll > EDIT_FIELD_SIZE - 1) scroll = EDIT_FIELD_SIZE - 1;
  // The precision keeps the read inside the field's buffer even when the text has no terminator
  // after the scroll.
  snprintf(visible, sizeof(visible), "%.*s", EDIT_FIELD_SIZE - scroll, field->buffer + scroll);
  const char cursorChar = CL_GetOverstrike(localClient) ? '_' : '|';
  static const float kWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  const ScreenMapping* mapping = CL_GetActiveScreenMapping(localClient);
  if (field->fixedSize) {
    CL_DrawTextPlacedWithCursor(mapping, visible, drawWidth, g_clRuntime.consoleFonts[0], x, y, horzAlign, vertAlign,
                                1.0f, 1.0f, kWhite, 0, field->cursor - scroll, cursorChar);
    return;
  }
  float scale = field->charHeight / 48.0f;
  float xScale = scale, yScale = scale;
  // This alignment applies no scaling of its own, so the screen's and the view's scales are
  // multiplied in here.
  if (horzAlign == SCREEN_ALIGN_NOSCALE) {
    xScale *= CL_GetScreenScaleX() * mapping->scaleX;
    yScale *= CL_GetScreenScaleY() * mapping->scaleY;
  }
  // The text handed over starts at the scroll, so the cursor position is given relative to it.
  CL_DrawTextPlacedWithCursor(mapping, visible, drawWidth, UI_GetFontHandle(mapping, 0), x, y, horzAlign, vertAlign,
                              xScale, yScale, kWhite, CL_CHAT_TEXT_STYLE, field->cursor - scroll, cursorChar);
}

void CL_DrawChatField(int localClient, float x, float y) {
  if (!Dvar_GetBoolByHash(CL_DVAR_CHAT_ENABLED) || !(g_clLocal[localClient].keyFocus & CL_FOCUS_CHAT)) return;
  const EditField* field = &g_clChatField[localClient];
  const ScreenMapping* mapping = CL_GetActiveScreenMapping(localClient);
  const FontHandle* font = UI_GetFontHandle(mapping, 0);
  char label[64];
  // The same flag picks between say and say_team when the line is sent, so the label shows where
  // it will go.
  const char* key = g_clKeys[localClient].chatTeam ? "EXE_SAYTEAM" : "EXE_SAY";
  snprintf(label, sizeof(label), "%s: ", Loc_TranslateOrCopy(key));
  const float scale = field->charHeight / 48.0f;
  // Moves the text down by the scaled font height: a font 48 pixels high at a charHeight of 16
  // adds 16.
  const float top = y + static_cast<float>(R_GetFontPixelHeight(font)) * scale;
  static const float kWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  CL_DrawText(mapping, label, 0x7FFFFFFF, font, x, top, SCREEN_ALIGN_TITLE_LEFT, SCREEN_ALIGN_TITLE_LEFT, scale,
              scale, kWhite, CL_CHAT_TEXT_STYLE);
  // Here a limit of 0 means the whole label, unlike in EditField_Width, where 0 measures nothing.
  const float labelWidth = static_cast<float>(R_TextWidth(label, 0, font)) * scale;
  EditField_Draw(localClient, field, x + labelWidth, top, SCREEN_ALIGN_TITLE_LEFT, SCREEN_ALIGN_TITLE_LEFT);
}

void EditField_Paste(int localClient, const ScreenMapping* mapping, EditField* field) {
  // The clipboard text belongs to this function once returned, and is freed at the end.
  char* text = Sys_GetClipboardData();
  if (!text) return;
  for (const char* p = text; *p; p++) {
    const int c = static_cast<uint8_t>(*p);
    if (c > 127) continue;
    // Each character passes the same checks as a typed one. Line breaks and tabs fall out there as
    // unhandled codes below 32, and once the field is full further text is refused.
    EditField_HandleChar(localClient, mapping, field, c);
  }
  free(text);
}

void CL_RegisterChatCommands() {
  Dvar_RegisterBool(CL_DVAR_CHAT_UNUSED, "", false, DVAR_ARCHIVE);
  Cmd_AddCommand("chatmodepublic", CL_ChatModePublic_f, &s_clCin.chatPublic);
  Cmd_AddCommand("chatmodeteam", CL_ChatModeTeam_f, &s_clCin.chatTeam);
}

void CL_ChatKeyEvent(int localClient, int key) {
  const bool enabled = Dvar_GetBoolByHash(CL_DVAR_CHAT_ENABLED);
  EditField* field = &g_clChatField[localClient];
  // Other keys go to the field and leave it open. Enter falls through to send and close; Escape,
  // or any key while chat is disabled, closes without sending.
  if (enabled && key != K_ESCAPE) {
    if (key != K_ENTER && key != K_KP_ENTER) {
      EditField_HandleKey(localClient, CL_GetViewScreenMapping(localClient), field, key);
      return;
    }
    // An empty line, or one entered outside an active match, is discarded and the field closes all
    // the same.
    if (field->buffer[0] && g_clLocal[localClient].connectionState == CA_ACTIVE) {
      char command[CL_CHAT_COMMAND_SIZE];
      snprintf(command, sizeof(command), "%s \"\x1f%s\"\n", g_clKeys[localClient].chatTeam ? "say_team" : "say",
               field->buffer);
      CL_AddReliableCommand(localClient, command);
    }
  }
  g_clLocal[localClient].keyFocus &= ~CL_FOCUS_CHAT;
  EditField_Clear(field);
}

// Backspace is handled on this path, as character 8; EditField_HandleKey has no case for it. The
// character produced by Enter, 13, is refused.
void CL_ChatCharEvent(int localClient, int character) {
  EditField_HandleChar(localClient, CL_GetViewScreenMapping(localClient), &g_clChatField[localClient], character);
}

void CL_RegisterCinematicCommands() {
  Cmd_AddCommand("cinematic", CL_Cinematic_f, &s_clCin.cinematic);
  Cmd_AddCommand("autocinematic", CL_AutoCinematic_f, &s_clCin.autoCinematic);
}

void CL_PlayServerCinematic(int localClient, const char* name) { CL_StartCinematic(localClient, name); }

void CL_PlayMenuCinematic(const char* name, int value, int flags) {
  // Menu cinematics play only while the first client is disconnected. They set neither the active
  // flag nor the connection state, so CL_IsCinematicActive does not report them.
  if (g_clLocal[0].connectionState != CA_DISCONNECTED) return;
  // Bit 1 of the flags is passed on and bit 0 is forced: 6 becomes 3, and 0 becomes 1.
  R_Cinematic_Start(name, (flags & 2) | 1, value);
}

bool CL_IsCinematicActive() {
  if (!s_clCin.active) return false;
  if (R_Cinematic_IsPlaying()) return true;
  // A start still pending counts as active. Once the cinematic neither plays nor waits, the flag
  // drops and the renderer is not asked again until the next CL_StartCinematic.
  s_clCin.active = R_Cinematic_IsStartPending();
  return s_clCin.active;
}

void CL_UpdateCinematic(int localClient) {
  if (!R_Cinematic_Frame()) {
    CL_CinematicEnded(localClient);
    return;
  }
  R_Cinematic_Draw(localClient);
}

void CL_CinematicEnded(int localClient) {
  LocalClientStatus* status = &g_clLocal[localClient];
  // A cinematic shown over another state, such as an active match, is just stopped; the disconnect
  // and the follow-up command belong to the cinematic state.
  if (status->connectionState != CA_CINEMATIC) {
    R_Cinematic_Stop();
    return;
  }
  status->keyFocus &= ~CL_FOCUS_MENUS;
  status->connectionState = CA_DISCONNECTED;
  R_Cinematic_Stop();
  const char* next = Dvar_GetStringByHash(CL_DVAR_AFTER_CINEMATIC);
  if (next && next[0]) {
    char text[1024];
    // The command is copied before the dvar it came from is emptied, and the line break ends it in
    // the command buffer. Emptying the dvar makes it run once.
    snprintf(text, sizeof(text), "%s\n", next);
    CmdBuf_AddText(localClient, text);
    Dvar_SetStringByHash(CL_DVAR_AFTER_CINEMATIC, "", "");
  }
}

// A key press takes the same path as a natural end, follow-up command included.
void CL_StopCinematicOnKey(int localClient) { CL_CinematicEnded(localClient); }
