/*
 * Answers no to every lookup; a caller's buffer keeps its contents.
 */
#include "online/community/content_file_path.h"

bool Content_GetFilePathOverride(char*, int, int, const char*) { return false; }
