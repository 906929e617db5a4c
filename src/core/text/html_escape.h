#pragma once
// Plain text made safe to place in rich text: the JSON templates and the UI's rich text use it.

// The text with '<' and '>' as entities; what does not fit with a terminator is skipped. *end is
// behind the last byte written.
void LUI_EscapeHtml(const char* text, char* out, int size, char** end);
