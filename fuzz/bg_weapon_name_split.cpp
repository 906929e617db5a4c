// Full weapon names from outside (scripts, configstrings, the console): the base name is split
// off and every suffix token read as the game's weapon lookup reads them, into small buffers.
#include <cstddef>
#include <cstdint>
#include <string>

#include "bgame/weapons/bg_weapon_names.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  text = text.substr(0, text.find('\0'));

  const char* cursor = text.c_str();
  char base[16];
  bool prefixed = false;
  BG_SplitWeaponBaseName(&cursor, base, sizeof(base), &prefixed);
  BG_IsPrefixedWeaponName(base);
  BG_IsCustomWeaponComboName(cursor);
  while (*cursor) {
    const char* before = cursor;
    if (*cursor == '_' || *cursor == '+') ++cursor;
    char token[8];
    BG_NextWeaponNameToken(&cursor, token, sizeof(token), prefixed);
    if (cursor == before) ++cursor;
  }
  return 0;
}
