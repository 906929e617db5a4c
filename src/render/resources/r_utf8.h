#pragma once
// UTF-8 decoding of the text renderer.

// The code point of the UTF-8 sequence at text and its length 1..4; -1 (length 1) for an
// invalid, overlong or surrogate sequence, or one cut short by a byte that is no
// continuation byte (the terminator included).
int R_DecodeUtf8Char(const char* text, int* length);
