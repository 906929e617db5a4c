#pragma once
// The screen keyboard the menus open for typed text, and its completion.

// The completion a keyboard reports to: (controller, success, text or null).
typedef void (*UIKeyboardCompletion)(int controller, bool success, const char* text);

// Opens the keyboard for the controller; the desktop has no platform text input, so it is the
// UI's "virtual_keyboard" popup. The completion and the verify flag are kept once it opened.
void UI_OpenScreenKeyboard(int controller, const char* title, const char* defaultText, int maxLength, bool verify,
                           int keyboardType, UIKeyboardCompletion completion, bool modal);
void UI_OpenScreenKeyboardNonModal(int controller, const char* title, const char* defaultText, int maxLength,
                                   bool verify, int keyboardType, UIKeyboardCompletion completion);
// Completes the open keyboard with a text (null: cancelled), cut at 255 characters and checked
// first when verify is set (a refused text reports failure and shows "MENU_INVALIDCHARS"); the
// completion is forgotten.
void UI_TriggerScreenKeyboardCallback(int controller, const char* text, bool verify);
// A platform text entry closed; without one there is no text to fetch and it reports failure.
void UI_OnGamepadTextEntryDismissed(bool submitted);
// Whether the open keyboard was asked to verify its text.
bool UI_ScreenKeyboardVerifies();
// Completes it as cancelled.
void UI_CancelScreenKeyboard(int controller);
// Does nothing: the popup closes itself.
void UI_CloseScreenKeyboard(int controller);
// Whether typed text passes the keyboard's verification: printable characters 32..127 other
// than "%;@[\]^{} and at least one that is not a space.
bool UI_IsKeyboardTextAllowed(const char* text);
