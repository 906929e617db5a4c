#pragma once
// Where downloaded content would replace a file of the game folder.

// Writes the path of the content's own copy of `name` in base folder `folder` and answers
// true; no content carries files, so it is always false and writes nothing.
bool Content_GetFilePathOverride(char* out, int size, int folder, const char* name);
