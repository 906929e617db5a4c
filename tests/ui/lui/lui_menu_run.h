#pragma once
// A menu script in a running engine: the engine loads the project's LUI core and the script as
// its main menu; the script binds a key named by what it found, and the bindings the engine
// saves show that it ran and what it found.

#include <gtest/gtest.h>

#include <string>

#include "support/engine_process.h"
#include "support/engine_zone.h"

namespace q7test {

constexpr int kMenuRunPatienceMs = 60000;
constexpr const char* kMenuRunKeysFile = "players2/keys_mp.cfg";

// Whether the bindings the engine saved hold the line.
inline bool SavedBindingsHold(const EngineProcess& engine, const std::string& line) {
  return engine.FolderFile(kMenuRunKeysFile).find(line) != std::string::npos;
}

// Runs menuScript in an engine (name names its zone and game folders) and expects the saved
// bindings to bind key to "+attack" before the engine quits cleanly. build sets the engine's
// environment where the script reads it.
inline void ExpectMenuScriptBindsKey(const char* name, const char* menuScript, const char* key,
                                     const EngineBuild& build = {}) {
  constexpr int kPatienceMs = kMenuRunPatienceMs;
  constexpr const char* kKeysFile = kMenuRunKeysFile;
  TestZoneFolder folder(name);
  const std::string zone = folder.BuildMenuZone(menuScript);
  ASSERT_FALSE(zone.empty()) << "zonetool failed, see " << (folder.Dir() / "zonetool.txt");
  EngineProcess engine(name, {"+unattended"}, EngineStdout::kNull, {zone}, build);
  ASSERT_TRUE(engine.Started());
  const std::string binding = std::string("bind ") + key + " \"+attack\"";
  EXPECT_TRUE(WaitUntil([&]() { return SavedBindingsHold(engine, binding); }, kPatienceMs))
      << engine.Stderr() << "\n" << engine.FolderFile(kKeysFile);
  EXPECT_EQ(engine.Quit(kPatienceMs), 0) << engine.Stderr();
}

}  // namespace q7test
