// The test map's path nodes and zones as its level script asks for them in the running engine:
// the node count, the four quarter zones and their nodes within steps and path distances, the
// nodes of the path around the crate, the nodes around a point and a node's links.

#include <gtest/gtest.h>

#include <string>

#include "test_map_script_run.h"

namespace {

// Arguments are pushed last first. #197 every node, #199 nodes around a point nearest first,
// #200 the nearest reachable node, #517 a path's nodes, #518 the zone count, #519 the zone at a
// point, #520 the nodes of zones within steps, #523 a node's zone, #524 the nodes of zones within
// a path distance, #525 a zone's node, #533 a node's links, #702 PrintToConsole.
const char* const kMapScript = R"(file maps/mp/mp_testmap
function #615
  CheckParamsEnd
  CallBuiltin0 #197
  Size
  PushString "nodes: "
  CallBuiltin2 #702
  Pop
  CallBuiltin0 #518
  PushString "zones: "
  CallBuiltin2 #702
  Pop
  PushVector 300 300 0
  CallBuiltin1 #519
  PushString "zone at 300 300: "
  CallBuiltin2 #702
  Pop
  PushU8 0
  PushU8 0
  CallBuiltin2 #520
  Size
  PushString "zone 0 within 0 steps: "
  CallBuiltin2 #702
  Pop
  PushNegU8 1
  PushU8 0
  CallBuiltin2 #520
  Size
  PushString "zone 0 within any steps: "
  CallBuiltin2 #702
  Pop
  PushFloat 460
  PushU8 0
  CallBuiltin2 #524
  Size
  PushString "zone 0 within 460: "
  CallBuiltin2 #702
  Pop
  PushU8 3
  CallBuiltin1 #525
  CallBuiltin1 #523
  PushString "zone of zone node 3: "
  CallBuiltin2 #702
  Pop
  PushVector 240 144 0
  PushVector 48 144 0
  CallBuiltin2 #517
  Size
  PushString "path nodes around the crate: "
  CallBuiltin2 #702
  Pop
  PushFloat 0
  PushFloat 100
  PushVector 0 0 0
  CallBuiltin3 #199
  Size
  PushString "nodes within 100 of the centre: "
  CallBuiltin2 #702
  Pop
  PushVector -48 -48 0
  CallBuiltin1 #200
  CallBuiltin1 #533
  Size
  PushString "links of the node at -48 -48: "
  CallBuiltin2 #702
  Pop
  End
)";

TEST(EnginePathNodeRunTest, TheLevelScriptFindsTheTestMapsNodesZonesAndPaths) {
  const char* const last = "links of the node at -48 -48: ";
  const std::string out = RunTestMapScript("path_nodes", kMapScript, last);
  // 118 placed nodes: the 10 x 10 floor grid 96 apart less the one in the pillar, 15 on the two
  // stairs and the two traversal pairs up the crate's step and onto its top; the map's four zones are its quarters, 32 nodes in zone 0 (x and y
  // below 0). Zone nodes stand all linked to each other, 450 to 690 apart: within 460 of zone 0
  // only zone 1 (450 away, 33 nodes) is reached with distance left.
  const struct {
    const char* label;
    float value;
  } expected[] = {
      {"nodes: ", 118},
      {"zones: ", 4},
      {"zone at 300 300: ", 3},
      {"zone 0 within 0 steps: ", 32},
      {"zone 0 within any steps: ", 118},
      {"zone 0 within 460: ", 65},
      {"zone of zone node 3: ", 3},
      // Start, one of the two diagonal corners past the crate, goal.
      {"path nodes around the crate: ", 3},
      {"nodes within 100 of the centre: ", 4},
      {last, 8},
  };
  for (const auto& e : expected) EXPECT_EQ(Printed(out, e.label), e.value) << e.label << "\n" << out;
}

}  // namespace
