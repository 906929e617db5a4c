#pragma once
// What the table fuzz targets share: a fuzz input parsed as a CSV string table whose blocks live
// until the input is done.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "database/db_stringtable.h"

namespace fuzzcsv {

inline std::vector<void*>& Blocks() {
  static std::vector<void*> blocks;
  return blocks;
}

inline void* Alloc(size_t size) {
  void* p = calloc(1, size);
  Blocks().push_back(p);
  return p;
}

// The input as the text of a table of that name; null when it parses to none.
inline StringTable* Parse(const uint8_t* data, size_t size, const char* name) {
  std::vector<char> text(data, data + size);
  text.push_back('\0');
  StringTable* table = nullptr;
  StringTable_ParseCsv(text.data(), &table, name, Alloc);
  return table;
}

// Ends the input: the table's blocks go.
inline void FreeBlocks() {
  for (void* p : Blocks()) free(p);
  Blocks().clear();
}

}  // namespace fuzzcsv
