#pragma once
// Wildcard filters of the file system: '*' (a literal run further on), '?' (any one
// character) and '[' sets with ranges; the name matches once the filter is used up.

bool Com_Filter(const char* filter, const char* name, bool caseSensitive);
// As Com_Filter on copies of at most 63 characters with '\\' and ':' turned into '/'.
bool Com_FilterPath(const char* filter, const char* name, bool caseSensitive);
