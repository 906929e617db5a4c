// A reply from the online services: parsed in place, walked, queried by path and used to fill a
// template, the way the online code reads one.
#include "core/text/json.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

static void WalkTokens(const JsonReader* reader, const JsonToken* token, int depth) {
  for (const JsonToken* t = token; t && depth < 64; t = Json_NextSibling(reader, t)) {
    Json_GetKey(reader, t);
    Json_GetString(reader, t);
    Json_GetNumber(reader, t);
    Json_GetInt64(reader, t);
    Json_GetUInt64(reader, t);
    Json_IsTrue(t);
    if (const JsonToken* inner = Json_GetValue(reader, t)) WalkTokens(reader, inner, depth + 1);
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<char> text(data, data + size);
  text.push_back('\0');
  std::vector<char> copy = text;

  static JsonToken tokens[512];
  JsonReader reader;
  Json_ReaderInit(&reader, text.data(), static_cast<uint32_t>(size), tokens, 512);
  JsonToken* root = nullptr;
  if (Json_Parse(&reader, &root) > 0 && root) {
    WalkTokens(&reader, root, 0);
    static const char* const paths[] = {"a", "a.b", "message.text", "..x..", "0"};
    for (const char* path : paths) {
      const char* s = nullptr;
      uint32_t u = 0;
      uint64_t n = 0;
      Json_GetStringAtPath(&reader, root, path, &s);
      Json_GetUIntAtPath(&reader, root, path, &u);
      Json_GetNumberAtPath(&reader, root, path, &n);
    }
    char out[256];
    Json_ExpandTemplate("{{a}} {{{a.b}}} {{message.text}} {{0}}", &reader, root, out, sizeof(out));
    // The input itself as a template over the document.
    Json_ExpandTemplate(copy.data(), &reader, root, out, sizeof(out));
  }

  // Counting only, over the untouched text.
  JsonReader counting;
  Json_ReaderInit(&counting, copy.data(), static_cast<uint32_t>(size), nullptr, 0);
  Json_Parse(&counting, nullptr);
  return 0;
}
