#pragma once
// The test lobby's playlist file for engines that host a lobby: one playlist of one entry.

#include <zlib.h>

#include <cstdio>
#include <string>

namespace q7test {

// The file packed as the engine reads it, written into a JSON text (each byte a latin-1
// character).
inline std::string PlaylistFileJson() {
  const std::string text = "version 1\ngametype dm\nscript dm\nname english \"Deathmatch\"\nplaylist 1\n"
                           "name english \"Core\"\nmp_testmap,dm,1\n";
  std::string packed(compressBound(text.size()), '\0');
  uLongf length = packed.size();
  compress2(reinterpret_cast<Bytef*>(packed.data()), &length, reinterpret_cast<const Bytef*>(text.data()), text.size(), 1);
  packed.resize(length);
  std::string file(8, '\0');
  file[0] = 1, file[2] = 8;
  file[4] = static_cast<char>(packed.size() & 0xFF), file[5] = static_cast<char>(packed.size() >> 8);
  file += packed;
  std::string json;
  char escaped[8];
  for (unsigned char c : file) {
    snprintf(escaped, sizeof(escaped), "\\u%04x", c);
    json += escaped;
  }
  return json;
}

}  // namespace q7test
