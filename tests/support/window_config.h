#pragma once
// The player's configuration file of an engine's folder and the window a test writes into it
// before the engine starts. Apart from the engine process's record, so that tests which run the
// engine in their own process need no engine executable.

#include <string>

namespace q7test {

constexpr const char* kPlayerConfigFile = "players2/config_mp.cfg";

// The window's settings by hash, as the engine writes its configuration: a framed window of
// width x height whose corner is at (x, y).
inline std::string WindowConfig(int width, int height, int x, int y) {
  const auto line = [](const char* hash, int value) {
    return std::string("seta ") + hash + " \"" + std::to_string(value) + "\"\n";
  };
  return line("0x72C6D8D9", 0) + line("0x6E536C59", width) + line("0xF5470D48", height) + line("0x717F82B3", x) +
         line("0xCB3E6EFA", y);
}

}  // namespace q7test
