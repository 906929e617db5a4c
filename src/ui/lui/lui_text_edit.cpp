/*
 * Lets a player type into a UI element, whose script object holds the text, caret and limits as a
 * LUITextEditField userdata. setupTextEdit has to come first, since it creates that state and sets
 * the draw function; setTextEditActive then marks the element in props.spacing and stores a
 * registry reference to it for the client. Character and key events go through PrepareEdit, change
 * the field's bytes and copy them to the element's own text, which is what gets drawn.
 * LUI_EndTextEdit clears both marks before it sends text_edit_complete.
 */
#include "ui/lui/lui_text_edit.h"

#include <cstring>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "client/cl_chat.h"
#include "client/cl_controller.h"
#include "client/cl_keys.h"
#include "core/config/localize.h"
#include "ui/lui/lui.h"
#include "ui/lui/lui_animation.h"
#include "ui/lui/lui_element.h"
#include "ui/lui/lui_event.h"
#include "ui/lui/lui_library.h"
#include "ui/lui/lui_text_draw.h"
#include "ui/lui/lui_vm.h"

namespace {

constexpr int LUI_TEXT_EDIT_MAX_CHARS = LUI_TEXT_EDIT_SIZE - 1;
constexpr uint32_t LUI_TEXT_EDIT_ACTIVE = 1;  // the per-kind slot of an active field

// One flag for all local clients, unlike the active element, which is kept per controller.
struct TextEditGlobals {
  bool entryActive;
};
TextEditGlobals s_textEdit;

// A script's element object: fields go through its metatable.
bool IsElementObject(lua_State* L, int index) { return lua_istable(L, index) || lua_type(L, index) == LUA_TUSERDATA; }

// The range '0' to ';' covers the ten digits plus ':' and ';'. Testing at the terminator is
// allowed, because the first comparison fails before p[1] is read.
bool IsColourCode(const char* p) { return p[0] == '^' && p[1] >= '0' && p[1] <= ';'; }

LUIControllerState* StateOfClient(int localClient) {
  return LUI_GetControllerState(CL_GetLocalClientControllerIndex(localClient));
}

// The element's edit state, or null.
LUITextEditField* FieldOf(LUIElement* e, lua_State* L) {
  LUI_PushElement(e, L);
  LUITextEditField* field = nullptr;
  if (IsElementObject(L, -1)) {
    lua_getfield(L, -1, LUI_TEXT_EDIT_FIELD);
    // Both the type and the exact size must match before the payload is used as a field, since a
    // script could store something else under that name. Lua owns the memory, so the pointer holds
    // only while the element object keeps the userdata.
    if (lua_type(L, -1) == LUA_TUSERDATA && lua_objlen(L, -1) == sizeof(LUITextEditField)) {
      field = static_cast<LUITextEditField*>(lua_touserdata(L, -1));
    }
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
  return field;
}

LUIElement* ElementFromRef(int ref, lua_State* L) {
  if (ref == LUI_NOREF) return nullptr;
  lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
  LUIElement* e = LUI_ToElement(L, -1);
  lua_pop(L, 1);
  return e;
}

LUIElement* RequiredElement(lua_State* L) {
  if (!lua_isuserdata(L, 1)) LUI_RaiseEmptyError(L);
  LUIElement* e = LUI_ToElement(L, 1);
  if (!e) LUI_RaiseEmptyError(L);
  return e;
}

int Length(const LUITextEditField* f) { return static_cast<int>(strnlen(f->text, LUI_TEXT_EDIT_SIZE - 1)); }

// The field and its element ready for an edit: null (nothing to do) when the reference names no
// element or no field any more. A text past maxLength is cut; the caret stays within the text.
LUITextEditField* PrepareEdit(int localClient, int ref, bool resetText, LUIElement** element, lua_State* L) {
  // A reference that no longer leads to an element or a field also ends the client's active edit,
  // so later input is not sent to it again.
  LUIElement* e = ElementFromRef(ref, L);
  if (!e) {
    LUI_SetActiveTextEdit(localClient, nullptr, false, L);
    return nullptr;
  }
  LUITextEditField* f = FieldOf(e, L);
  if (!f) {
    // This kind of element uses props.spacing as its active mark, so losing the field has to reset
    // it too.
    e->props.spacing = 0;
    LUI_SetActiveTextEdit(localClient, nullptr, false, L);
    return nullptr;
  }
  f->text[LUI_TEXT_EDIT_SIZE - 1] = '\0';
  // A maxLength of 0 means no limit beyond the buffer's 127 characters. With 8, a text of 10 is
  // cut to 8 and a caret at 10 comes back to 8 below.
  if (f->maxLength > 0 && Length(f) > f->maxLength) {
    f->text[f->maxLength] = '\0';
    // Key events ask for this because moving the caret never sets the element's text, which would
    // go on showing the longer version.
    if (resetText) LUI_SetElementText(e, f->text, L);
  }
  const int length = Length(f);
  if (f->caret > length) f->caret = length;
  if (f->caret < 0) f->caret = 0;
  *element = e;
  return f;
}

// ---- rows ----

int SetupTextEdit(lua_State* L) {
  LUIElement* e = RequiredElement(L);
  e->drawFunc = LUI_DrawTextEditKind;
  auto* field = static_cast<LUITextEditField*>(lua_newuserdata(L, sizeof(LUITextEditField)));
  // Lua does not clear new userdata, so caret, text and flags need this to start at zero.
  memset(field, 0, sizeof(*field));
  field->maxLength = LUI_TEXT_EDIT_SIZE;
  if (lua_type(L, 2) == LUA_TNUMBER) {
    // The handlers expect 0 to 128: a negative length is none rather than a huge one.
    const int maxLength = static_cast<int>(lua_tonumber(L, 2));
    // 300 becomes 128 and -5 becomes 0, which the editing code reads as no limit of its own.
    field->maxLength = maxLength < 0 ? 0 : maxLength > LUI_TEXT_EDIT_SIZE ? LUI_TEXT_EDIT_SIZE : maxLength;
  }
  field->password = lua_type(L, 3) == LUA_TBOOLEAN && lua_toboolean(L, 3) ? 1 : 0;
  const int stateIndex = lua_gettop(L);
  LUI_PushElement(e, L);
  if (IsElementObject(L, -1)) {
    lua_pushvalue(L, stateIndex);
    lua_setfield(L, -2, LUI_TEXT_EDIT_FIELD);
  }
  // Drops the element and the userdata; from now on only the element's field keeps the state
  // alive, and a second setup replaces it with an empty one.
  lua_settop(L, stateIndex - 1);
  return 0;
}

int SetTextEditActive(lua_State* L) {
  LUIElement* e = RequiredElement(L);
  if (lua_gettop(L) >= 2 && lua_type(L, 2) != LUA_TBOOLEAN) LUI_RaiseEmptyError(L);
  // Leaving the argument out activates the field. An explicit nil does not count as left out and
  // has raised the error above.
  const bool active = lua_gettop(L) < 2 || lua_toboolean(L, 2);
  LUITextEditField* field = FieldOf(e, L);
  if (!field) return 0;
  int client = 0, controller = 0;
  LUI_GetClientAndController(&client, &controller);
  if (!active) {
    LUI_EndTextEdit(client, e, field->text, false, L);
    return 0;
  }
  LUIElement* current = LUI_GetActiveTextEdit(client, L);
  if (current == e) return 0;
  // The old edit has to end before the new one is stored, because LUI_EndTextEdit clears the
  // client's active slot. It gets a copy of the text, as its event runs script code that may
  // change the field.
  if (current) {
    if (LUITextEditField* other = FieldOf(current, L)) {
      char text[LUI_TEXT_EDIT_SIZE];
      memcpy(text, other->text, sizeof(text));
      text[LUI_TEXT_EDIT_SIZE - 1] = '\0';
      LUI_EndTextEdit(client, current, text, false, L);
    }
  }
  e->props.spacing = LUI_TEXT_EDIT_ACTIVE;
  LUI_SetActiveTextEdit(client, e, true, L);
  return 0;
}

int SetTextEditText(lua_State* L) {
  LUIElement* e = RequiredElement(L);
  const int type = lua_type(L, 2);
  if (type != LUA_TSTRING && type != LUA_TNUMBER) return 0;
  size_t length = 0;
  const char* text = lua_tolstring(L, 2, &length);
  LUITextEditField* field = FieldOf(e, L);
  if (!field) {
    // An element without edit state takes the text as it is, with no cleaning.
    LUI_SetElementText(e, text, L);
    return 0;
  }
  char clean[LUI_TEXT_EDIT_CLEAN_SIZE];
  LUI_CleanText(text, static_cast<int>(length), clean, sizeof(clean), true, nullptr);
  // strncpy writes no terminator when the source fills all 127 characters, hence the next line.
  // maxLength is not applied here; the next character or key event cuts the text in PrepareEdit.
  strncpy(field->text, clean, LUI_TEXT_EDIT_MAX_CHARS);
  field->text[LUI_TEXT_EDIT_MAX_CHARS] = '\0';
  LUI_SetElementText(e, field->text, L);
  field->caret = Length(field);
  return 0;
}

const LUILibraryRow kTextEditRows[] = {
    {"setupTextEdit", SetupTextEdit},
    {"setTextEditActive", SetTextEditActive},
    {"setTextEditText", SetTextEditText},
    {nullptr, nullptr},
};

// ---- editing ----

void InsertChar(LUITextEditField* f, char c, bool overstrike) {
  const int length = Length(f);
  // Overstriking inside the text replaces a byte and leaves the length alone, so a full field can
  // still be changed. At the end it appends, which needs room and a new terminator.
  if (overstrike) {
    if (f->maxLength != 0 && f->caret >= f->maxLength) return;
    if (f->caret >= length && length >= LUI_TEXT_EDIT_MAX_CHARS) return;
    f->text[f->caret] = c;
    if (f->caret == length) f->text[f->caret + 1] = '\0';
  } else {
    if (length >= LUI_TEXT_EDIT_MAX_CHARS || (f->maxLength != 0 && length >= f->maxLength)) return;
    // The tail moves together with its terminator: with length 5 and caret 2, four bytes shift
    // right by one.
    memmove(f->text + f->caret + 1, f->text + f->caret, static_cast<size_t>(length - f->caret) + 1);
    f->text[f->caret] = c;
  }
  // The caret never rests before a colour code: typing x at the start of "^1ab" gives "x^1ab" with
  // the caret going to 1 and then to 3.
  f->caret++;
  while (IsColourCode(f->text + f->caret)) f->caret += 2;
}

void RemoveByte(LUITextEditField* f, int at) {
  const int length = Length(f);
  // The count includes the terminator: removing index 2 of "hello" moves "lo" and the final zero.
  // The index has to be below the length, which both callers check.
  memmove(f->text + at, f->text + at + 1, static_cast<size_t>(length - at));
}

}  // namespace

const LUILibraryRow* LUI_GetTextEditRows() { return kTextEditRows; }

bool LUI_IsTextEntryActive() { return s_textEdit.entryActive; }

void LUI_SetActiveTextEdit(int localClient, LUIElement* element, bool active, lua_State* L) {
  LUIControllerState* state = StateOfClient(localClient);
  if (!state) return;
  // The old reference is released before a new one is taken, so the registry does not pile up
  // entries. While it is held, it also keeps the element's script object from being collected.
  if (state->activeTextEdit != LUI_NOREF) luaL_unref(L, LUA_REGISTRYINDEX, state->activeTextEdit);
  state->activeTextEdit = LUI_NOREF;
  s_textEdit.entryActive = false;
  if (!active || !element) return;
  LUI_PushElement(element, L);
  state->activeTextEdit = luaL_ref(L, LUA_REGISTRYINDEX);
  s_textEdit.entryActive = true;
}

LUIElement* LUI_GetActiveTextEdit(int localClient, lua_State* L) {
  const LUIControllerState* state = StateOfClient(localClient);
  return state ? ElementFromRef(state->activeTextEdit, L) : nullptr;
}

void LUI_EndTextEdit(int localClient, LUIElement* element, const char* text, bool cancelled, lua_State* L) {
  // Only an element marked active can be ended, so a second call, for example from the event's own
  // handler, does nothing.
  if (element->props.spacing != LUI_TEXT_EDIT_ACTIVE) return;
  element->props.spacing = 0;
  // The active state is cleared before the event goes out, so a handler can activate another field
  // without having it undone here.
  LUI_SetActiveTextEdit(localClient, nullptr, false, L);
  LUI_SetElementText(element, text, L);
  if (!LUI_BeginEvent(localClient, "text_edit_complete", L)) return;
  LUI_SetFieldBool("immediate", true, L);
  LUI_SetFieldBool("cancelled", cancelled, L);
  LUI_SetFieldString("text", text, L);
  LUI_EndEvent(L);
}

void LUI_TextEditCharEvent(int localClient, int elementRef, int character, lua_State* L) {
  LUIElement* e = nullptr;
  LUITextEditField* f = PrepareEdit(localClient, elementRef, false, &e, L);
  // Only printable ASCII is typed in. PrepareEdit has run by then, so a dead reference is cleared
  // even for a rejected character.
  if (!f || character < 32 || character > 126) return;
  InsertChar(f, static_cast<char>(character), CL_GetOverstrikeMode(localClient));
  LUI_SetElementText(e, f->text, L);
}

void LUI_TextEditKeyEvent(int localClient, int elementRef, int key, lua_State* L) {
  LUIElement* e = nullptr;
  LUITextEditField* f = PrepareEdit(localClient, elementRef, true, &e, L);
  if (!f) return;
  const int length = Length(f);
  switch (key) {
    case K_DEL:
    case K_KP_DEL:
      if (f->caret < length) {
        RemoveByte(f, f->caret);
        LUI_SetElementText(e, f->text, L);
      }
      break;
    case K_BACKSPACE:
      if (f->caret > 0) {
        RemoveByte(f, f->caret - 1);
        f->caret--;
        LUI_SetElementText(e, f->text, L);
      }
      break;
    case K_RIGHTARROW:
    case K_KP_RIGHTARROW:
    case K_APAD_RIGHT:
    case K_DPAD_RIGHT:
      // One step, then over any codes that follow: in "ab^1c" the caret goes from 1 to 2 and on to
      // 4.
      if (f->caret < length) f->caret++;
      while (IsColourCode(f->text + f->caret)) f->caret += 2;
      break;
    case K_LEFTARROW:
    case K_KP_LEFTARROW:
    case K_APAD_LEFT:
    case K_DPAD_LEFT:
      // A colour code counts as one step to the left, so in "ab^1c" the caret goes from 4 to 2 and
      // stops there.
      if (f->caret >= 2 && IsColourCode(f->text + f->caret - 2)) {
        f->caret -= 2;
      } else if (f->caret > 0) {
        f->caret--;
      }
      break;
    case K_PGUP:
    case K_HOME:
    case K_KP_HOME:
      f->caret = 0;
      break;
    case K_PGDN:
    case K_END:
    case K_KP_END:
      f->caret = length;
      break;
    case K_INS:
    case K_KP_INS:
      // The mode belongs to the client, not to the field, and carries over to the next field
      // edited.
      CL_SetOverstrikeMode(localClient, !CL_GetOverstrikeMode(localClient));
      break;
    case K_ENTER:
    case K_KP_ENTER:
    case K_BUTTON_A:
    case K_ESCAPE:
    case K_BUTTON_B: {
      // The event's handler may change the field: it is given a copy.
      char text[LUI_TEXT_EDIT_SIZE];
      memcpy(text, f->text, sizeof(text));
      // Escape and button B only set the cancelled flag; the typed text is kept and reported
      // either way, and restoring an earlier one is up to the handler.
      LUI_EndTextEdit(localClient, e, text, key == K_ESCAPE || key == K_BUTTON_B, L);
      break;
    }
    default:
      break;
  }
}

void LUI_DrawTextEditKind(int localClient, LUIElement* e, LUIElement*, float alpha, bool, lua_State* L) {
  const LUITextEditField* f = FieldOf(e, L);
  if (!f || e->textRef == LUI_NOREF) return;
  // The string stays on the Lua stack until the drawing is done, because text points into it and
  // it could otherwise be collected.
  lua_rawgeti(L, LUA_REGISTRYINDEX, e->textRef);
  const char* text = lua_tostring(L, -1);
  if (!text) {
    lua_pop(L, 1);
    return;
  }
  // The mask has room for the 127 characters a field holds, whatever the element's text is.
  char mask[LUI_TEXT_EDIT_SIZE];
  if (f->password) {
    // One star per byte, so a character of several bytes shows as several stars.
    const size_t count = strnlen(text, LUI_TEXT_EDIT_MAX_CHARS);
    memset(mask, '*', count);
    mask[count] = '\0';
    text = mask;
  }
  // Without an alignment the width is negative, which leaves wrapping off in LUI_DrawText.
  const float width = e->props.horizontalAlignment != 0 ? e->screenRight - e->screenLeft : -1.0f;
  const float height = e->screenBottom - e->screenTop;
  // Blur-pass mode makes LUI_DrawText write at once and leave the element's records alone, so each
  // frame shows the current text. It has to be switched off again below, or later elements would
  // not be recorded either.
  LUI_SetBlurPass(true);
  if (e->props.spacing == LUI_TEXT_EDIT_ACTIVE) {
    LUI_DrawTextWithCursor(e, e->props.red, e->props.green, e->props.blue, alpha, text, e->props.font, height,
                           f->caret, CL_GetOverstrikeMode(localClient) ? '_' : '|', L);
  } else {
    LUI_DrawText(e, e->textX, e->textY, 0.0f, e->props.red, e->props.green, e->props.blue, alpha, text, e->props.font,
                 height, width, e->props.horizontalAlignment, 0, e->props.useMotion != 0, e->props.lineSpacingRatio,
                 false, L);
  }
  LUI_SetBlurPass(false);
  lua_pop(L, 1);
}

int LUI_CleanText(const char* text, int length, char* out, int outSize, bool dropLineFeeds, char* colourState) {
  if (outSize <= 0) return 0;
  int used = 0;
  // Refuses a byte once only the terminator's place is left, so out can be closed at the end for
  // any outSize above zero.
  const auto put = [&](char c) {
    if (used >= outSize - 1) return false;
    out[used++] = c;
    return true;
  };
  // Carries a colour over from an earlier call: a state of '3' starts the output with "^3".
  if (colourState && *colourState) {
    put('^');
    put(*colourState);
  }
  for (int i = 0; text && i < length && text[i] && used < outSize - 1;) {
    const char c = text[i];
    if (c == 30 || c == 31 || (dropLineFeeds && c == '\n')) {
      ++i;
      continue;
    }
    // '7' resets the state to 0, so the next call adds no prefix; other codes are remembered. The
    // code itself is still copied to the output.
    if (colourState && IsColourCode(text + i)) *colourState = text[i + 1] == '7' ? 0 : text[i + 1];
    int bytes = 1;
    Loc_DecodeChar(text + i, &bytes);
    // At least one byte has to be taken per turn, or the loop would never move on.
    if (bytes < 1) bytes = 1;
    for (int b = 0; b < bytes && i < length && text[i]; ++b, ++i) {
      // With the buffer full, i stays where it is, but the outer loop ends too because used has
      // reached outSize - 1.
      if (!put(text[i])) break;
    }
  }
  out[used] = '\0';
  return used;
}
