#pragma once
// Wildcard filters of the file system ('*', '?' and '[' sets).

// Not built yet: whether the name matches the filter ('\\' and ':' count as '/').
bool Com_FilterPath(const char* filter, const char* name, bool caseSensitive);
