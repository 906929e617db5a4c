#pragma once
// Markup escaping of texts placed into rich text.

// Not built yet: copies the text writing '<' and '>' as "&lt;" and "&gt;", leaving out what
// does not fit with a terminator; the cursor ends after the last character written.
bool Com_EscapeMarkup(const char* text, char* output, int room, char** cursor);
