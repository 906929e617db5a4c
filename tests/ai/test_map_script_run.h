#pragma once
// A level script of the test map run in the engine (a deathmatch, script developer mode on),
// and the numbers it prints after its labels.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/engine_process.h"
#include "support/engine_relay.h"
#include "support/engine_zone.h"

// The engine's standard output once it has printed `last` (or ended early), after it quit;
// "" when the script's zone could not be built or the engine did not start.
inline std::string RunTestMapScript(const char* name, const char* mapScript, const std::string& last) {
  q7test::TestZoneFolder folder(name);
  const std::string zone = folder.BuildMapScriptZone(mapScript);
  EXPECT_FALSE(zone.empty()) << "zonetool failed, see " << (folder.Dir() / "zonetool.txt");
  if (zone.empty()) return "";
  q7test::EngineProcess engine(
      name, {"+set", "developer_script", "1", "+set", "g_gametype", "dm", "+map", "mp_testmap", "+unattended"},
      q7test::EngineStdout::kFile, std::vector<std::string>{zone});
  EXPECT_TRUE(engine.Started());
  if (!engine.Started()) return "";
  EXPECT_TRUE(q7test::WaitUntil([&] { return engine.Stdout().find(last) != std::string::npos || !engine.Running(); },
                                q7test::kEngineStartPatienceMs, 100))
      << engine.Stderr();
  EXPECT_EQ(engine.Quit(q7test::kEngineQuitPatienceMs), 0) << engine.Stderr();
  return engine.Stdout();
}

// The number printed after the label, or NaN.
inline float Printed(const std::string& out, const std::string& label) {
  const size_t at = out.find(label);
  return at == std::string::npos ? NAN : std::strtof(out.c_str() + at + label.size(), nullptr);
}
