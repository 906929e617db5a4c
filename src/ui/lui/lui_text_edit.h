#pragma once
// One-line text entry in an element: the script sets it up and activates it, the client's typed
// characters and keys edit it while it is active, and "text_edit_complete" tells the script when
// the player confirms or cancels. At most one field per local client is active.

#include <cstdint>

struct lua_State;
struct LUIElement;
struct LUILibraryRow;

constexpr int LUI_TEXT_EDIT_SIZE = 128;  // 127 characters and the terminator
constexpr int LUI_TEXT_EDIT_CLEAN_SIZE = 512;
constexpr char LUI_TEXT_EDIT_FIELD[] = "m_LUITextEditField";

// The edit state, a full userdata in the element's m_LUITextEditField.
struct LUITextEditField {
  char text[LUI_TEXT_EDIT_SIZE];
  int32_t caret;
  int32_t maxLength;  // 0: none
  uint8_t password;
};
static_assert(sizeof(LUITextEditField) == 140);
static_assert(__builtin_offsetof(LUITextEditField, caret) == 128 &&
              __builtin_offsetof(LUITextEditField, maxLength) == 132 &&
              __builtin_offsetof(LUITextEditField, password) == 136);

// The rows setupTextEdit, setTextEditActive and setTextEditText of the element methods.
const LUILibraryRow* LUI_GetTextEditRows();

void LUI_TextEditCharEvent(int localClient, int elementRef, int character, lua_State* L);
void LUI_TextEditKeyEvent(int localClient, int elementRef, int key, lua_State* L);
void LUI_EndTextEdit(int localClient, LUIElement* element, const char* text, bool cancelled, lua_State* L);
void LUI_SetActiveTextEdit(int localClient, LUIElement* element, bool active, lua_State* L);
LUIElement* LUI_GetActiveTextEdit(int localClient, lua_State* L);
// Whether any field is active (the old menus read it).
bool LUI_IsTextEntryActive();
// The field's drawing: its text (asterisks for a password), with the caret while it is active.
void LUI_DrawTextEditKind(int localClient, LUIElement* e, LUIElement* root, float alpha, bool inGame, lua_State* L);

// A copy without the bytes 30 and 31 (and line feeds when asked) of at most `length` bytes,
// always terminated within outSize. With a colour state (the code byte, 0 for none) the copy
// starts with that colour's code, and every code met updates it ("^7" clears it). The bytes written.
int LUI_CleanText(const char* text, int length, char* out, int outSize, bool dropLineFeeds, char* colourState);
