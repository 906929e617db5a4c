/*
 * Finds entries by content, so a text from anywhere matches its interned copy, and holds one mutex
 * through each call so that lookup and count change together.
 */
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "core/memory/com_intern.h"

// Not built yet: a locked map from text to a heap copy and its reference count.
struct InternEntry {
  // On the heap, so a returned pointer stays put when the map rehashes.
  std::unique_ptr<char[]> text;
  int refs;
};

static std::mutex s_internLock;
static std::unordered_map<std::string, InternEntry> s_intern;

const char* Com_InternString(const char* text) {
  std::lock_guard<std::mutex> hold(s_internLock);
  // A new key gets a null text and a count of 0, which the increment below makes 1.
  InternEntry& entry = s_intern[text];
  if (!entry.text) {
    size_t len = strlen(text) + 1;
    entry.text.reset(new char[len]);
    memcpy(entry.text.get(), text, len);
  }
  entry.refs++;
  return entry.text.get();
}

void Com_ReleaseString(const char* text) {
  std::lock_guard<std::mutex> hold(s_internLock);
  auto it = s_intern.find(text);
  // An unknown text is ignored.
  if (it != s_intern.end() && --it->second.refs <= 0) {
    s_intern.erase(it);
  }
}

int Com_InternStringRefCount(const char* text) {
  std::lock_guard<std::mutex> hold(s_internLock);
  auto it = s_intern.find(text);
  return it == s_intern.end() ? 0 : it->second.refs;
}
