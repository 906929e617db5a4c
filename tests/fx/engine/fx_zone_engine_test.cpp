// The effects' assets as a player's engine meets them in its zones: a vector field and a baked
// particle simulation that the effects can sample and play load; one whose boxes or frames the
// effects would read past stops the engine with an error naming the asset, not a crash.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/engine_process.h"
#include "support/engine_relay.h"
#include "support/engine_zone.h"

namespace {

// One box over [0, 64]^3 pushing along x: cell sizes from the case.
std::string VectorField(const std::string& cell) {
  return R"({"0": "vectorfields/breeze", "16": {"f32": [64, 64, 64]}, "8": [{"0": {"f32": [1, 0, 0, 0]},
    "8": {"f32": [0, 0, 0, 64, 64, 64, )" + cell + R"(]}, "44": {"u32": [1, 1, 1]}, "60": {"u32": 1}}]})";
}
// One second at 30 frames a second, with the frame records of the case (8 bytes each).
std::string Simulation(int frames) {
  return R"({"0": "sims/puff", "8": null, "16": {"f32": [30, 1]}, "80": {"zero": )" + std::to_string(8 * frames) +
         R"(}, "72": {"zero": 32}, "88": {"f32": [1, 1, 1, 1]}})";
}

TEST(EngineFxZoneTest, EffectAssetsThatCannotBeReadStopTheEngineWithTheirName) {
  struct Case {
    const char* what;
    std::string field, sim;
    const char* error;  // nullptr: the engine runs and quits normally
  };
  const Case cases[] = {
      {"sound assets", VectorField("64, 64, 64"), Simulation(30), nullptr},
      {"a grid cell of size 0", VectorField("0, 64, 64"), Simulation(30),
       "vector field vectorfields/breeze: box 0 has no samples or a cell size that is not positive"},
      {"a third of the frames", VectorField("64, 64, 64"), Simulation(10),
       "particle simulation sims/puff has fewer frames than its duration and frame rate play"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    q7test::TestZoneFolder folder("fx_assets");
    const std::string zone = q7test::BuildTestZone(folder.Dir(), "patch_common_mp",
                                                   {{"field.json", c.field}, {"sim.json", c.sim}},
                                                   "vectorfield vectorfields/breeze field.json\n"
                                                   "particlesimanimation sims/puff sim.json\n");
    ASSERT_FALSE(zone.empty()) << "zonetool failed, see " << (folder.Dir() / "zonetool.txt");
    q7test::EngineProcess engine("fx_assets", {"+unattended"}, q7test::EngineStdout::kNull, {zone});
    ASSERT_TRUE(engine.Started());
    // The zone is read at start-up, before the console's first line.
    const int rc = engine.Quit(q7test::kEngineQuitPatienceMs);
    const std::string err = engine.Stderr();
    EXPECT_EQ(err.find("AddressSanitizer"), std::string::npos) << err;
    EXPECT_EQ(err.find("runtime error"), std::string::npos) << err;
    if (!c.error) {
      EXPECT_EQ(rc, 0) << err;
      EXPECT_EQ(err.find("Fatal Error"), std::string::npos) << err;
    } else {
      EXPECT_NE(rc, 0) << err;
      EXPECT_NE(rc, -1) << "an error, not a signal: " << err;
      EXPECT_NE(err.find(std::string("Fatal Error: ") + c.error), std::string::npos) << err;
    }
  }
}

}  // namespace
