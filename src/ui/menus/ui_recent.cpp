/*
 * Keeps a list of distinct pointers, newest first, in which remembering an entry again moves it to
 * the front.
 */
#include <cstring>

#include "ui/menus/ui_context.h"

namespace {
struct RecentEntries {
  const void* entries[UI_RECENT_ENTRY_COUNT];
  int count;
};
RecentEntries s_recent;
}  // namespace

void UI_RememberRecentEntry(const void* material) {
  if (!material) return;
  int at = 0;
  while (at < s_recent.count && s_recent.entries[at] != material) at++;
  if (at == s_recent.count) {
    if (s_recent.count < UI_RECENT_ENTRY_COUNT) s_recent.count++;
    at = s_recent.count - 1;  // the oldest goes when the ring is full
  }
  // Only the entries before the old place shift: with A, B, C, remembering C moves A and B back
  // and gives C, A, B.
  memmove(&s_recent.entries[1], &s_recent.entries[0], sizeof(s_recent.entries[0]) * at);
  s_recent.entries[0] = material;
}

void UI_ClearRecentEntries() { s_recent = RecentEntries{}; }

int UI_GetRecentEntryCount() { return s_recent.count; }

const void* UI_GetRecentEntry(int index) {
  return index >= 0 && index < s_recent.count ? s_recent.entries[index] : nullptr;
}
