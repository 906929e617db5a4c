#pragma once
// The completions of the screen keyboard a script opened: both tell the scripts with the event
// "text_input_complete"; the checked one first has the text examined online.

// The normal completion: `text` is set when the keyboard succeeded with a text.
void LUI_OnTextInputComplete(int controller, bool success, const char* text);
// The checked completion: an offensive text, or one the online services could not judge, opens
// the party-ended popup and is dropped.
void LUI_OnCheckedTextInputComplete(int controller, bool success, const char* text);
