#pragma once
// Path helpers (separators '/' and backslash unless said otherwise) and the wildcard match
// of directory listings.

const char* Com_GetExtension(const char* path);
const char* Com_SkipPath(const char* path);
// out must hold the path.
void Com_StripExtension(const char* path, char* out);
void Com_DefaultExtension(char* path, int size, const char* extension);
// 0 when the text matches; otherwise -1 or 1 as the first mismatching pair compares.
int Com_MatchWildcard(const char* pattern, const char* text);
