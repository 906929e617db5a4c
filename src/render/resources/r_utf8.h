#pragma once
// UTF-8 decoding of the text renderer.

// Not built yet: the code point of the UTF-8 sequence at text and its length 1..4, or -1 for
// an invalid or surrogate sequence.
int R_DecodeUtf8Char(const char* text, int* length);
