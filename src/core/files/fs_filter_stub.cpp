/*
 * Compares the two whole strings, with no wildcards and no separator folding.
 */
#include "core/files/fs_filter.h"

#include "core/text/q_string.h"

bool Com_FilterPath(const char* filter, const char* name, bool caseSensitive) {
  return caseSensitive ? I_strcmp(filter, name) == 0 : I_stricmp(filter, name) == 0;
}
