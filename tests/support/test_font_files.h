#pragma once
// The fonts a zone would carry, registered from the Debian font files: the default font every
// other name falls back on (DejaVu Sans) and the console font (Fira Code). Without the test
// framework, for the benchmarks too.

#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "database/db_assettypes.h"
#include "database/db_link.h"
#include "database/db_pools.h"
#include "database/db_registry.h"
#include "render/resources/r_font.h"

namespace q7test {

constexpr char kDefaultFontFile[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr char kConsoleFontFile[] = "/usr/share/fonts/truetype/firacode/FiraCode-Regular.ttf";

inline std::vector<uint8_t> ReadFontFile(const char* path) {
  std::vector<uint8_t> bytes;
  if (FILE* f = fopen(path, "rb")) {
    uint8_t chunk[65536];
    for (size_t n; (n = fread(chunk, 1, sizeof(chunk), f)) > 0;) bytes.insert(bytes.end(), chunk, chunk + n);
    fclose(f);
  }
  return bytes;
}

// The asset of that name made from the file, once; null when the file is missing.
inline TtfDef* RegisterTestFont(const char* name, const char* path) {
  if (auto* kept = static_cast<TtfDef*>(DB_FindXAssetHeader(ASSET_TYPE_TTF, name, 0))) return kept;
  static std::deque<std::vector<uint8_t>> files;
  static std::deque<TtfDef> fonts;
  static std::deque<std::string> names;
  std::vector<uint8_t>& bytes = files.emplace_back(ReadFontFile(path));
  if (bytes.empty()) return nullptr;
  TtfDef& ttf = fonts.emplace_back();
  ttf = {names.emplace_back(name).c_str(), static_cast<uint32_t>(bytes.size()), bytes.data(), nullptr};
  XAssetHeader header = &ttf;
  DB_AddXAsset(ASSET_TYPE_TTF, &header);
  return static_cast<TtfDef*>(header);
}

inline bool RegisterTestFonts() {
  const bool sans = RegisterTestFont(g_defaultAssetNames[ASSET_TYPE_TTF], kDefaultFontFile) != nullptr;
  const bool mono = RegisterTestFont(R_CONSOLE_FONT_NAME, kConsoleFontFile) != nullptr;
  return sans && mono;
}

}  // namespace q7test
