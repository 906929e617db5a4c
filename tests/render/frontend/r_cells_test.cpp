#include "render/frontend/r_cells.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <vector>

#include "core/config/dvar.h"
#include "core/memory/scratch.h"
#include "support/expect_error.h"
#include "render/frontend/cell_grid_builder.h"
#include "render/frontend/frontend_dvar_fixture.h"
#include "render/frontend/r_cell_static.h"
#include "render/frontend/r_scene.h"
#include "render/frontend/r_warnings.h"
#include "render/frontend/r_workers.h"

namespace {

// A corridor of rooms along x, each 10 long and 10 wide and high, joined by doorways in the
// walls at x = 10, 20, ...; doorway i joins room i and room i + 1.
struct Doorway {
  float yLo, yHi, zLo, zHi;
};

class CorridorBuilder {
 public:
  explicit CorridorBuilder(const std::vector<Doorway>& doors) : rooms_(static_cast<int>(doors.size()) + 1) {
    cells_.resize(rooms_);
    portals_.resize(rooms_);
    windings_.resize(2 * doors.size());
    for (int i = 0; i < rooms_; i++) {
      GfxCell& c = cells_[i];
      c = {};
      c.centre[0] = 10.0f * i + 5.0f;
      for (int k = 0; k < 3; k++) c.halfSize[k] = 5.0f;
    }
    for (size_t d = 0; d < doors.size(); d++) {
      const float x = 10.0f * (d + 1);
      const Doorway& w = doors[d];
      // Forward: seen from room d, counter-clockwise on the screen of an eye looking down +x.
      auto& fwd = windings_[2 * d];
      fwd = {{{x, w.yLo, w.zHi}, {x, w.yHi, w.zHi}, {x, w.yHi, w.zLo}, {x, w.yLo, w.zLo}}};
      auto& back = windings_[2 * d + 1];
      back = {{{x, w.yHi, w.zHi}, {x, w.yLo, w.zHi}, {x, w.yLo, w.zLo}, {x, w.yHi, w.zLo}}};
      portals_[d].push_back(Portal(1.0f, x, fwd, static_cast<uint16_t>(d + 1)));
      portals_[d + 1].push_back(Portal(-1.0f, x, back, static_cast<uint16_t>(d)));
    }
    for (int i = 0; i < rooms_; i++) {
      cells_[i].portals = portals_[i].data();
      cells_[i].portalCount = static_cast<uint16_t>(portals_[i].size());
    }
    // Lookup: x <= 0 is outside; then a chain of the walls.
    planes_.push_back({{1, 0, 0}, 0, 0, {}});
    for (int i = 1; i < rooms_; i++) planes_.push_back({{1, 0, 0}, 10.0f * i, 0, {}});
    const uint16_t nodeBase = static_cast<uint16_t>(rooms_ + 1);
    tree_ = {nodeBase, 0};
    const size_t top = 0;
    Chain(0, nodeBase);
    tree_.push_back(0);  // outside
    tree_[top + 1] = static_cast<uint16_t>(tree_.size() - 1 - top);
    world_ = {};
    world_.cellCount = static_cast<uint32_t>(rooms_);
    world_.lookupPlanes = planes_.data();
    world_.lookupPlaneCount = static_cast<uint32_t>(planes_.size());
    world_.lookupTree = tree_.data();
    world_.lookupTreeSize = static_cast<uint32_t>(tree_.size());
    world_.cells = cells_.data();
  }
  GfxCellWorld* World() { return &world_; }
  // The words of a cell set as the map stores it: only as many as its rooms need.
  int Words() const { return (rooms_ + 31) / 32; }
  // One directional light and room for the shadow table; cell static inputs that name their cell.
  void AddSun(float dx, float dy, float dz) {
    sunDir_[0][0] = dx;
    sunDir_[0][1] = dy;
    sunDir_[0][2] = dz;
    world_.sunLightCount = 1;
    world_.sunLightDirs = sunDir_;
    table_.assign(rooms_ * Words(), 0);
    world_.cellShadowTable = table_.data();
    receiving_.assign(Words(), 0);
    world_.shadowReceivingCells = receiving_.data();
    for (int i = 0; i < rooms_; i++) cellIds_.push_back(i);
    for (int i = 0; i < rooms_; i++) cellStatic_.push_back(&cellIds_[i]);
    world_.cellStatic = cellStatic_.data();
  }
  std::vector<int> Row(int r) const {
    std::vector<int> out;
    for (int c = 0; c < rooms_; c++) {
      if (table_[r * Words() + (c >> 5)] & (0x80000000u >> (c & 31))) out.push_back(c);
    }
    return out;
  }
  std::vector<uint32_t> receiving_;
  GfxPortal& PortalOf(int room, int i) { return portals_[room][i]; }
  // A second portal of the room, a copy of the given one (taken by value: the room's list grows).
  void AddPortal(int room, GfxPortal copy) {
    portals_[room].push_back(copy);
    cells_[room].portals = portals_[room].data();
    cells_[room].portalCount = static_cast<uint16_t>(portals_[room].size());
  }
  std::vector<uint16_t>& Tree() { return tree_; }
  std::vector<GfxCellLookupPlane>& Planes() { return planes_; }
  // Replaces room 0's portals by a grid of small doorways into room 1.
  void GridOfDoorways(int columns, int rows) {
    gridWindings_.clear();
    gridWindings_.reserve(columns * rows);
    portals_[0].clear();
    for (int i = 0; i < columns; i++) {
      for (int j = 0; j < rows; j++) {
        const float y = -4.5f + 9.0f * i / columns, z = -3.2f + 6.4f * j / rows;
        const float y1 = y + 0.2f, z1 = z + 0.2f;
        gridWindings_.push_back({{{10, y, z1}, {10, y1, z1}, {10, y1, z}, {10, y, z}}});
        portals_[0].push_back(Portal(1.0f, 10, gridWindings_.back(), 1));
      }
    }
    cells_[0].portals = portals_[0].data();
    cells_[0].portalCount = static_cast<uint16_t>(portals_[0].size());
  }

 private:
  using Winding = std::array<std::array<float, 3>, 4>;
  static GfxPortal Portal(float nx, float x, const Winding& winding, uint16_t target) {
    GfxPortal p = {};
    p.plane[0] = nx;
    p.plane[3] = -nx * x;  // the normal points into the target room
    p.vertices = reinterpret_cast<const float(*)[3]>(winding.data());
    p.vertexCount = 4;
    p.targetCell = target;
    // (U, V, n) right-handed.
    p.axisU[1] = nx;
    p.axisV[2] = 1.0f;
    return p;
  }
  // Room i and every room after it: the wall at 10 (i + 1) splits them.
  void Chain(int i, uint16_t nodeBase) {
    if (i == rooms_ - 1) {
      tree_.push_back(static_cast<uint16_t>(i + 1));
      return;
    }
    const size_t at = tree_.size();
    tree_.push_back(static_cast<uint16_t>(nodeBase + i + 1));
    tree_.push_back(0);
    Chain(i + 1, nodeBase);
    tree_[at + 1] = static_cast<uint16_t>(tree_.size() - at);
    tree_.push_back(static_cast<uint16_t>(i + 1));
  }

  int rooms_;
  std::vector<GfxCell> cells_;
  std::vector<std::vector<GfxPortal>> portals_;
  std::vector<Winding> windings_;
  std::vector<Winding> gridWindings_;
  std::vector<GfxCellLookupPlane> planes_;
  std::vector<uint16_t> tree_;
  GfxCellWorld world_;
  float sunDir_[1][3] = {};
  std::vector<uint32_t> table_;
  std::vector<int> cellIds_;
  std::vector<const void*> cellStatic_;
};

class PortalFloodTest : public FrontEndDvarTest {
 protected:
  void SetUp() override {
    FrontEndDvarTest::SetUp();
    Scratch_Init();
    R_InitWorkerCmdQueues();
    R_ResetSceneState();
  }
  void TearDown() override {
    R_FinishAllWorkerCmds();
    R_SetCellWorld(nullptr);
    FrontEndDvarTest::TearDown();
  }
  // The view at the eye looking down +x, 90 degrees wide.
  void Look(CorridorBuilder& corridor, float x, float y = 0, float z = 0) {
    R_SetCellWorld(corridor.World());
    LookFrom(x, y, z, 0.0f);
  }
  // The view at the eye with the given heading (radians from +x), level.
  static void LookFrom(float x, float y, float z, float heading) {
    auto scene = std::make_unique<GfxSceneDef>();
    *scene = {};
    scene->viewOrigin[0] = x;
    scene->viewOrigin[1] = y;
    scene->viewOrigin[2] = z;
    scene->viewAxis[0][0] = std::cos(heading);
    scene->viewAxis[0][1] = std::sin(heading);
    scene->viewAxis[1][0] = -std::sin(heading);
    scene->viewAxis[1][1] = std::cos(heading);
    scene->viewAxis[2][2] = 1.0f;
    scene->tanHalfFovX = 1.0f;
    scene->tanHalfFovY = 0.75f;
    GfxSceneViewParms view;
    R_SetupViewParms(scene.get(), {0, 0, 640, 480}, 0, &view);
    R_SetupViewFrustum(&view, 0, 0.0f);
    R_SetupCellVisibility(scene->viewOrigin, 0);
  }
  static std::vector<int> Visible(int rooms) {
    std::vector<int> out;
    for (int c = 0; c < rooms; c++) {
      if (R_CellVisibleInView(c, 0)) out.push_back(c);
    }
    return out;
  }
};

TEST_F(PortalFloodTest, TheLookupTreeFindsTheRoom) {
  CorridorBuilder corridor({{-2, 2, -2, 2}, {-2, 2, -2, 2}});
  R_SetCellWorld(corridor.World());
  const struct {
    float x;
    int cell;
  } cases[] = {{5, 0}, {15, 1}, {29, 2}, {10, 0}, {-5, -1}, {0, -1}};
  for (const auto& c : cases) {
    const float p[3] = {c.x, 0, 0};
    EXPECT_EQ(R_CellForPoint(p), c.cell) << c.x;
  }
}

TEST_F(PortalFloodTest, DoorwaysInLineOpenTheWholeCorridorAndAnOffsetOneStopsIt) {
  const Doorway small = {-0.5f, 0.5f, -0.5f, 0.5f};
  CorridorBuilder straight({small, small, small});
  Look(straight, 5);
  EXPECT_EQ(Visible(4), (std::vector<int>{0, 1, 2, 3}));

  // The third doorway lies outside every line of sight through the first two.
  CorridorBuilder offset({small, small, {3.0f, 4.5f, -0.5f, 0.5f}});
  Look(offset, 5);
  EXPECT_EQ(Visible(4), (std::vector<int>{0, 1, 2}));

  // Looking away from a doorway behind the eye.
  CorridorBuilder two({small});
  Look(two, 15);
  EXPECT_EQ(Visible(2), (std::vector<int>{1}));
}

TEST_F(PortalFloodTest, SettingsAndAnEyeOutsideEveryCell) {
  const Doorway small = {-0.5f, 0.5f, -0.5f, 0.5f};
  CorridorBuilder corridor({small, {3.0f, 4.5f, -0.5f, 0.5f}});
  Look(corridor, -5);  // outside: everything is visible with the plain frustum
  EXPECT_EQ(Visible(3), (std::vector<int>{0, 1, 2}));

  Dvar_SetBool(Dvar_FindByHash(0x667FF7E2), true);
  Look(corridor, 5);
  EXPECT_EQ(Visible(3), (std::vector<int>{0, 1, 2}));
  Dvar_SetBool(Dvar_FindByHash(0x667FF7E2), false);

  Dvar_SetBool(Dvar_FindByHash(0x078832AA), true);
  Look(corridor, 5);
  EXPECT_EQ(Visible(3), (std::vector<int>{0}));
  Dvar_SetBool(Dvar_FindByHash(0x078832AA), false);

  Dvar_SetBool(Dvar_FindByHash(0x849AE1AA), true);
  Look(corridor, 5);
  EXPECT_TRUE(Visible(3).empty());
}

TEST_F(PortalFloodTest, PortalLimitAndAnEyeStandingInADoorway) {
  const Doorway wide = {-2, 2, -2, 2};
  CorridorBuilder corridor({wide, wide, wide});
  Dvar_SetInt(Dvar_FindByHash(0x936F6FCE), 1);
  Look(corridor, 5);
  EXPECT_EQ(Visible(4), (std::vector<int>{0}));
  // Standing in the first doorway the eye passes into the next room without a portal taken.
  Look(corridor, 9.95f);
  EXPECT_EQ(Visible(4), (std::vector<int>{0, 1}));
  Dvar_SetInt(Dvar_FindByHash(0x936F6FCE), 0);
  Look(corridor, 9.95f);
  EXPECT_EQ(Visible(4), (std::vector<int>{0, 1, 2, 3}));
}

TEST_F(PortalFloodTest, TheShadowTableFollowsTheLightOrEveryConnectedCell) {
  const Doorway wide = {-2, 2, -2, 2};
  CorridorBuilder corridor({wide, wide});
  corridor.AddSun(-1, 0, 0);  // the eye at infinity down +x: light travels towards -x
  R_SetCellWorld(corridor.World());
  R_BuildCellShadowTable(1);
  EXPECT_EQ(corridor.Row(0), (std::vector<int>{0}));
  EXPECT_EQ(corridor.Row(1), (std::vector<int>{0, 1}));
  EXPECT_EQ(corridor.Row(2), (std::vector<int>{0, 1, 2}));
  // A prebuilt map takes the unclipped flood unless forced: every connected cell.
  corridor.World()->prebuilt = 1;
  R_RebuildCellShadowTable();
  EXPECT_EQ(corridor.Row(0), (std::vector<int>{0, 1, 2}));
  R_BuildCellShadowTable(1);
  EXPECT_EQ(corridor.Row(0), (std::vector<int>{0}));
}

std::vector<int> g_staticCells;
void CollectStaticCell(const void* record) {
  GfxCellStaticCmd cmd;
  memcpy(&cmd, record, sizeof(cmd));
  g_staticCells.push_back(*static_cast<const int*>(cmd.cellStatic));
}

TEST_F(PortalFloodTest, SunShadowCellsAreTheTableRowsOfTheSeenCellsInsideThePartition) {
  const Doorway wide = {-2, 2, -2, 2};
  CorridorBuilder corridor({wide, wide});
  corridor.AddSun(1, 0, 0);  // light travels towards +x: row r holds r and the rooms after it
  R_SetCellWorld(corridor.World());
  R_BuildCellShadowTable(1);
  ASSERT_EQ(corridor.Row(0), (std::vector<int>{0, 1, 2}));
  Dvar_SetBool(Dvar_FindByHash(0x078832AA), true);  // the camera sees room 1 alone
  Look(corridor, 15);
  ASSERT_EQ(Visible(3), (std::vector<int>{1}));
  const float keepLow[1][4] = {{-1, 0, 0, 25}};  // x < 25: rooms 0, 1 and 2 in part
  const float lowOnly[1][4] = {{-1, 0, 0, 15}};  // x < 15: rooms 0 and 1
  const GfxFrustumSource source = {};
  GfxWorkerCmdHandler saved = R_SetWorkerCmdHandler(WRKCMD_CELL_STATIC, CollectStaticCell);
  R_FinishAllWorkerCmds();

  struct Case {
    const float (*planes)[4];
    bool fromTable;
    std::vector<int> cells;
  };
  const Case cases[] = {
      {keepLow, true, {1, 2}},     // row 1: rooms 1 and 2
      {lowOnly, true, {1}},
      {lowOnly, false, {0, 1}},    // every room inside the partition
  };
  for (const Case& c : cases) {
    R_SetPartitionFrustum(&source, c.planes, 1, 1, 0, 0);
    EXPECT_EQ(R_GetViewFrustum(0, 1)->kind, 0x1040u);
    Dvar_SetBool(Dvar_FindByHash(0x7B9B0FCF), c.fromTable);
    g_staticCells.clear();
    R_QueueSunShadowCells(1, 0);
    R_FinishAllWorkerCmds();
    EXPECT_EQ(g_staticCells, c.cells) << c.fromTable;
  }
  R_SetWorkerCmdHandler(WRKCMD_CELL_STATIC, saved);
}

TEST_F(PortalFloodTest, ShadowCellsSeenAndThePreviousFramesCopy) {
  const Doorway wide = {-2, 2, -2, 2};
  CorridorBuilder corridor({wide, wide});
  corridor.AddSun(1, 0, 0);
  Dvar_SetBool(Dvar_FindByHash(0x078832AA), true);
  Look(corridor, 5);  // room 0 alone
  GfxSceneView view = {};
  const struct {
    uint8_t mode, sun;
    uint32_t receiving;
    bool sees;
  } cases[] = {
      {1, 0, 0, true},             {2, 1, 0x80000000u, false}, {0, 0, 0x80000000u, false},
      {0, 1, 0x80000000u, true},   {0, 1, 0x40000000u, false},
  };
  for (const auto& c : cases) {
    view.sunShadowMode = c.mode;
    view.sunLightIndex = c.sun;
    corridor.receiving_[0] = c.receiving;
    EXPECT_EQ(R_ViewSeesShadowCells(&view), c.sees) << int(c.mode) << int(c.sun);
  }

  R_SavePreviousCellVisibility();
  Look(corridor, 25);
  EXPECT_TRUE(R_CellVisibleInView(2, 0));
  EXPECT_FALSE(R_CellVisibleInView(0, 0));
  EXPECT_TRUE(R_CellVisiblePreviousFrame(0, 0));
  EXPECT_FALSE(R_CellVisiblePreviousFrame(2, 0));
}

TEST_F(PortalFloodTest, MapsTheFloodCannotWalkAreRefused) {
  const Doorway wide = {-2, 2, -2, 2};
  struct Case {
    const char* what;
    void (*spoil)(CorridorBuilder&);
  };
  const Case cases[] = {
      {"portal leads past the cells", [](CorridorBuilder& b) { b.PortalOf(0, 0).targetCell = 3; }},
      {"portal winding count", [](CorridorBuilder& b) { b.PortalOf(1, 0).vertexCount = 2; }},
      {"portal winding count", [](CorridorBuilder& b) { b.PortalOf(1, 0).vertexCount = 65; }},
      {"portal plane is not a plane", [](CorridorBuilder& b) { b.PortalOf(0, 0).plane[1] = NAN; }},
      {"portal plane is not a plane", [](CorridorBuilder& b) { b.PortalOf(0, 0).plane[0] = 0; }},
      {"portal frame is left-handed", [](CorridorBuilder& b) { b.PortalOf(1, 1).axisV[2] = -1; }},
      {"cell lookup plane is not a plane", [](CorridorBuilder& b) { b.Planes()[1].normal[0] = INFINITY; }},
      {"cell lookup back link", [](CorridorBuilder& b) { b.Tree()[1] = 2; }},
      {"cell lookup back link", [](CorridorBuilder& b) { b.Tree()[3] = 1; }},
      {"cell lookup node names no plane", [](CorridorBuilder& b) { b.Tree()[0] = 100; }},
      {"cell lookup node cut short", [](CorridorBuilder& b) { b.Tree().resize(3); }},
      {"cell lookup link past the tree", [](CorridorBuilder& b) { b.Tree().resize(2); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CorridorBuilder corridor({wide, wide});
    c.spoil(corridor);
    corridor.World()->lookupTree = corridor.Tree().data();
    corridor.World()->lookupTreeSize = static_cast<uint32_t>(corridor.Tree().size());
    corridor.World()->name = "mp_spoiled";
    Q7_EXPECT_COM_ERROR(R_SetCellWorld(corridor.World()), ERR_DROP, c.what);
    Q7_EXPECT_COM_ERROR(R_SetCellWorld(corridor.World()), ERR_DROP, "mp_spoiled");
  }
  CorridorBuilder sound({wide, wide});
  R_SetCellWorld(sound.World());  // the builder's own map passes
}

TEST_F(PortalFloodTest, MoreThan256QueuedPortalsIsADropError) {
  CorridorBuilder corridor({{-2, 2, -2, 2}});
  corridor.GridOfDoorways(16, 16);
  Look(corridor, 5);  // 256 fit
  EXPECT_EQ(Visible(2), (std::vector<int>{0, 1}));
  corridor.GridOfDoorways(17, 16);
  // A portal takes its hull buffer with its first point, before it is queued: the 257th finds
  // none left.
  Q7_EXPECT_COM_ERROR(Look(corridor, 5), ERR_DROP, "more than 256 queued portals");
  Scratch_Init();  // the failed flood's block
}

// Room 1's doorway into room 2 is a polygon of n points, seen whole through both of room 0's
// two doorways (one doorway twice): each path adds all n points to it.
TEST_F(PortalFloodTest, AHullOf64PointsFromTwoPathsIsADropErrorAndFewerAreReducedToTheirHull) {
  const Doorway wide = {-2, 2, -2, 2};
  for (const int n : {63, 64}) {
    SCOPED_TRACE(n);
    CorridorBuilder corridor({wide, wide});
    corridor.AddPortal(0, corridor.PortalOf(0, 0));
    std::vector<std::array<float, 3>> circle(n);
    for (int i = 0; i < n; i++) {
      const float a = -6.2831853f * i / n;  // clockwise in (U, V) = (y, z)
      circle[i] = {20.0f, 0.5f * std::cos(a), 0.5f * std::sin(a)};
    }
    GfxPortal& door = corridor.PortalOf(1, 1);
    door.vertices = reinterpret_cast<const float(*)[3]>(circle.data());
    door.vertexCount = static_cast<uint8_t>(n);
    if (n == 64) {
      Q7_EXPECT_COM_ERROR(Look(corridor, 5), ERR_DROP, "More than 64 points on a clipped portal's convex hull");
      Scratch_Init();
    } else {
      Look(corridor, 5);
      EXPECT_EQ(Visible(3), (std::vector<int>{0, 1, 2}));
    }
  }
}

// Room 1 is entered through room 0's doorway and again through room 3, which room 0's copy of
// the doorway leads into and whose only portal is a doorway just behind it into room 1: room 1's
// doorway is reached at depth 1 from one parent and at depth 2 from the other.
TEST_F(PortalFloodTest, APortalReachedFromTwoParentsKeepsTheSmallerDepthAndNoParent) {
  const Doorway wide = {-2, 2, -2, 2};
  CorridorBuilder single({wide, wide, wide});
  Look(single, 5);
  EXPECT_EQ(single.PortalOf(1, 1).depth, 1);
  EXPECT_EQ(single.PortalOf(1, 1).parent, &single.PortalOf(0, 0));

  CorridorBuilder twice({wide, wide, wide});
  GfxPortal toRoom3 = twice.PortalOf(0, 0);
  toRoom3.targetCell = 3;
  twice.AddPortal(0, toRoom3);
  // Just behind room 0's doorway, so that the doorway's own plane does not cut it away.
  const std::array<std::array<float, 3>, 4> behind = {{{10.5f, -2, 2}, {10.5f, 2, 2}, {10.5f, 2, -2}, {10.5f, -2, -2}}};
  GfxPortal& fromRoom3 = twice.PortalOf(3, 0);
  fromRoom3 = twice.PortalOf(0, 0);
  fromRoom3.plane[3] = -10.5f;
  fromRoom3.vertices = reinterpret_cast<const float(*)[3]>(behind.data());
  Look(twice, 5);
  EXPECT_EQ(Visible(4), (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(twice.PortalOf(1, 1).depth, 1);
  EXPECT_EQ(twice.PortalOf(1, 1).parent, nullptr);
}

// An eye in a doorway's plane, beside the doorway and looking along the wall at it, sees it
// edge-on.
TEST_F(PortalFloodTest, ADoorwaySeenEdgeOnOpensNothing) {
  CorridorBuilder corridor({{-0.5f, 0.5f, -0.5f, 0.5f}});
  for (const float heading : {-1.5707963f, -1.3f, -1.8f}) {
    SCOPED_TRACE(heading);
    R_SetCellWorld(corridor.World());
    LookFrom(10, 3, 0, heading);
    EXPECT_EQ(Visible(2), (std::vector<int>{0}));
  }
  Look(corridor, 9.0f, 0.2f);  // a step back, in front of it: it opens
  EXPECT_EQ(Visible(2), (std::vector<int>{0, 1}));
}

// 250 doorways out of the eye's room, each the start of its own chain of three rooms, all
// within the precise depth: 750 opening-plane sets, more than the pool's 3072 planes.
TEST_F(PortalFloodTest, AFloodPastThePlanePoolWarnsFlushesAndFinishes) {
  constexpr int kChains = 250;
  constexpr int kCells = 1 + 3 * kChains;
  using Winding = std::array<std::array<float, 3>, 4>;
  auto wall = [](float x, float yLo, float yHi, float zLo, float zHi) {
    return Winding{{{x, yLo, zHi}, {x, yHi, zHi}, {x, yHi, zLo}, {x, yLo, zLo}}};
  };
  auto portal = [](float x, const Winding& w, int target) {
    GfxPortal p = {};
    p.plane[0] = 1;
    p.plane[3] = -x;
    p.axisU[1] = 1;
    p.axisV[2] = 1;
    p.vertices = reinterpret_cast<const float(*)[3]>(w.data());
    p.vertexCount = 4;
    p.targetCell = static_cast<uint16_t>(target);
    return p;
  };
  const Winding second = wall(11, -6, 6, -6, 6), third = wall(12, -7, 7, -7, 7);
  std::vector<Winding> doors;
  for (int k = 0; k < kChains; k++) {
    const float y = -4.5f + 9.0f * (k % 16) / 16, z = -3.2f + 6.4f * (k / 16) / 16;
    doors.push_back(wall(10, y, y + 0.2f, z, z + 0.2f));
  }
  std::vector<std::vector<GfxPortal>> portals(kCells);
  for (int k = 0; k < kChains; k++) {
    portals[0].push_back(portal(10, doors[k], 1 + 3 * k));
    portals[1 + 3 * k].push_back(portal(11, second, 2 + 3 * k));
    portals[2 + 3 * k].push_back(portal(12, third, 3 + 3 * k));
  }
  std::vector<GfxCell> cells(kCells);
  for (int c = 0; c < kCells; c++) {
    cells[c] = {};
    cells[c].centre[0] = c == 0 ? 5.0f : 10.5f + (c - 1) % 3;
    for (float& h : cells[c].halfSize) h = 8;
    cells[c].portals = portals[c].data();
    cells[c].portalCount = static_cast<uint16_t>(portals[c].size());
  }
  const uint16_t everywhereRoom0[] = {1};
  GfxCellWorld world = {};
  world.cellCount = kCells;
  world.cells = cells.data();
  world.lookupTree = everywhereRoom0;
  world.lookupTreeSize = 1;
  Dvar_SetInt(Dvar_FindByHash(0x7C303758), 4);  // every chain room within the precise depth
  const int warned = R_GetWarningCount(R_WARN_PORTAL_PLANE_BUFFER_FULL);
  R_SetCellWorld(&world);
  LookFrom(5, 0, 0, 0);
  EXPECT_GE(R_GetWarningCount(R_WARN_PORTAL_PLANE_BUFFER_FULL), warned + 1);
  EXPECT_EQ(static_cast<int>(Visible(kCells).size()), kCells);
  Dvar_SetInt(Dvar_FindByHash(0x7C303758), 2);
}

// Cells and portals placed by hand: doorways in walls across x and portals that the eye stands
// in. Every cell's static input names its cell.
class HandWorld {
 public:
  explicit HandWorld(int cells) : cells_(cells), portals_(cells), ids_(cells), statics_(cells) {
    for (int c = 0; c < cells; c++) ids_[c] = c, statics_[c] = &ids_[c];
  }
  using Plane = std::array<float, 4>;
  // A square doorway in the wall x = x0, facing +x.
  Plane Door(int from, int to, float x0, float yLo, float yHi, float zLo, float zHi) {
    windings_.push_back({{{x0, yLo, zHi}, {x0, yHi, zHi}, {x0, yHi, zLo}, {x0, yLo, zLo}}});
    return Add(from, to, {1, 0, 0, -x0}, {0, 1, 0}, {0, 0, 1});
  }
  // A wide portal whose plane (normal n) passes gap in front of the eye, around the eye.
  Plane StandIn(int from, int to, const float* eye, std::array<float, 3> n, float gap) {
    const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    for (float& v : n) v /= len;
    const float ref[3] = {std::fabs(n[0]) < 0.9f ? 1.0f : 0.0f, std::fabs(n[0]) < 0.9f ? 0.0f : 1.0f, 0};
    std::array<float, 3> u = {n[1] * ref[2] - n[2] * ref[1], n[2] * ref[0] - n[0] * ref[2],
                              n[0] * ref[1] - n[1] * ref[0]};
    const float ulen = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
    for (float& v : u) v /= ulen;
    const std::array<float, 3> v = {n[1] * u[2] - n[2] * u[1], n[2] * u[0] - n[0] * u[2], n[0] * u[1] - n[1] * u[0]};
    Winding w;
    const float corner[4][2] = {{-20, 20}, {20, 20}, {20, -20}, {-20, -20}};
    for (int i = 0; i < 4; i++) {
      for (int k = 0; k < 3; k++) w[i][k] = eye[k] + gap * n[k] + corner[i][0] * u[k] + corner[i][1] * v[k];
    }
    windings_.push_back(w);
    const float d = -(n[0] * eye[0] + n[1] * eye[1] + n[2] * eye[2]) - gap;
    return Add(from, to, {n[0], n[1], n[2], d}, u, v);
  }
  GfxCellWorld* World() {
    for (size_t c = 0; c < cells_.size(); c++) {
      cells_[c] = {};
      cells_[c].portals = portals_[c].data();
      cells_[c].portalCount = static_cast<uint16_t>(portals_[c].size());
    }
    world_ = {};
    world_.cellCount = static_cast<uint32_t>(cells_.size());
    world_.cells = cells_.data();
    world_.lookupTree = everywhereCell0_;
    world_.lookupTreeSize = 1;
    world_.cellStatic = statics_.data();
    return &world_;
  }

 private:
  using Winding = std::array<std::array<float, 3>, 4>;
  Plane Add(int from, int to, const Plane& plane, const std::array<float, 3>& u, const std::array<float, 3>& v) {
    GfxPortal p = {};
    for (int k = 0; k < 4; k++) p.plane[k] = plane[k];
    for (int k = 0; k < 3; k++) p.axisU[k] = u[k], p.axisV[k] = v[k];
    p.vertices = reinterpret_cast<const float(*)[3]>(windings_.back().data());
    p.vertexCount = 4;
    p.targetCell = static_cast<uint16_t>(to);
    portals_[from].push_back(p);
    return plane;
  }
  std::vector<GfxCell> cells_;
  std::vector<std::vector<GfxPortal>> portals_;
  std::deque<Winding> windings_;  // the portals point into it
  std::vector<int> ids_;
  std::vector<const void*> statics_;
  const uint16_t everywhereCell0_[1] = {1};
  GfxCellWorld world_ = {};
};

// Small doorways in rows of 16 across the wall at x = 10.
float DoorwayRow(int k) { return -4.5f + 9.0f * (k % 16) / 16; }
float DoorwayColumn(int k) { return -3.2f + 6.4f * (k / 16) / 16; }

// What each cell job read when it ran: its cell's planes, per job type.
using PlaneList = std::vector<std::array<float, 4>>;
constexpr int kPlaneReaders[] = {WRKCMD_CELL_STATIC, WRKCMD_CELL_DYN_MODEL, WRKCMD_CELL_SCENE_ENT,
                                 WRKCMD_CELL_DYN_BRUSH, WRKCMD_CELL_GLASS};
std::map<int, std::map<int, std::vector<PlaneList>>> g_readPlanes;  // type, cell
PlaneList ReadPlanes(const float (*planes)[4], int count) {
  PlaneList out(count);
  for (int i = 0; i < count; i++) std::memcpy(out[i].data(), planes[i], sizeof(out[i]));
  return out;
}
template <int kType>
void RecordPlanes(const void* record) {
  if constexpr (kType == WRKCMD_CELL_STATIC) {
    GfxCellStaticCmd cmd;
    std::memcpy(&cmd, record, sizeof(cmd));
    g_readPlanes[kType][*static_cast<const int*>(cmd.cellStatic)].push_back(ReadPlanes(cmd.planes, cmd.planeCount));
  } else if constexpr (kType == WRKCMD_CELL_GLASS) {
    GfxCellGlassCmd cmd;
    std::memcpy(&cmd, record, sizeof(cmd));
    g_readPlanes[kType][cmd.cell].push_back(ReadPlanes(cmd.planes, cmd.planeCount));
  } else {
    GfxCellEntCmd cmd;
    std::memcpy(&cmd, record, sizeof(cmd));
    g_readPlanes[kType][static_cast<int>(cmd.cell)].push_back(ReadPlanes(cmd.planes, cmd.planeCount));
  }
}

// A cell entered through a portal the eye stands in reads its parent's planes and the planes
// appended on the way in.
struct StandInEdge {
  int parent, child;
  std::vector<HandWorld::Plane> appended;
};

class CellJobPlanesTest : public PortalFloodTest {
 protected:
  void SetUp() override {
    PortalFloodTest::SetUp();
    g_readPlanes.clear();
    saved_[0] = R_SetWorkerCmdHandler(WRKCMD_CELL_STATIC, RecordPlanes<WRKCMD_CELL_STATIC>);
    saved_[1] = R_SetWorkerCmdHandler(WRKCMD_CELL_DYN_MODEL, RecordPlanes<WRKCMD_CELL_DYN_MODEL>);
    saved_[2] = R_SetWorkerCmdHandler(WRKCMD_CELL_SCENE_ENT, RecordPlanes<WRKCMD_CELL_SCENE_ENT>);
    saved_[3] = R_SetWorkerCmdHandler(WRKCMD_CELL_DYN_BRUSH, RecordPlanes<WRKCMD_CELL_DYN_BRUSH>);
    saved_[4] = R_SetWorkerCmdHandler(WRKCMD_CELL_GLASS, RecordPlanes<WRKCMD_CELL_GLASS>);
  }
  void TearDown() override {
    R_FinishAllWorkerCmds();
    for (int i = 0; i < 5; i++) R_SetWorkerCmdHandler(kPlaneReaders[i], saved_[i]);
    PortalFloodTest::TearDown();
  }
  // Every cell's five jobs ran once each and read one set of planes; the edges' children read
  // their parents' planes and what was appended.
  static void ExpectPlanesAsQueued(int cells, const std::vector<StandInEdge>& edges) {
    R_FinishAllWorkerCmds();
    std::map<int, PlaneList> read;
    for (int c = 0; c < cells; c++) {
      for (int type : kPlaneReaders) {
        const auto& runs = g_readPlanes[type][c];
        ASSERT_EQ(runs.size(), 1u) << "cell " << c << " type " << type;
        if (type == kPlaneReaders[0]) {
          read[c] = runs[0];
        } else {
          EXPECT_EQ(runs[0], read[c]) << "cell " << c << ": type " << type << " read other planes";
        }
      }
    }
    for (const StandInEdge& e : edges) {
      PlaneList expected = read[e.parent];
      expected.insert(expected.end(), e.appended.begin(), e.appended.end());
      EXPECT_EQ(read[e.child], expected) << "cell " << e.child << " entered from " << e.parent;
    }
  }
  static HandWorld::Plane NearPlane() {
    const float* n = R_GetPortalViewParms()->nearPlane;
    return {n[0], n[1], n[2], n[3]};
  }

 private:
  GfxWorkerCmdHandler saved_[5] = {};
};

// The eye stands in two portals of its own cell and in one of the first's target; then, behind a
// doorway, in a portal and in two of its target's, with a second doorway taken after them.
TEST_F(CellJobPlanesTest, CellsEnteredThroughPortalsTheEyeStandsInReadThePlanesTheyWereQueuedWith) {
  {
    SCOPED_TRACE("in the eye's cell");
    const float eye[3] = {9.95f, 0, 0};
    HandWorld w(4);
    const auto p1 = w.StandIn(0, 1, eye, {1, 0, 0}, 0.05f);
    w.StandIn(0, 2, eye, {1, 0, 0}, 0.07f);
    w.StandIn(1, 3, eye, {1, 0, 0}, 0.1f);
    R_SetCellWorld(w.World());
    LookFrom(eye[0], eye[1], eye[2], 0);
    EXPECT_EQ(Visible(4), (std::vector<int>{0, 1, 2, 3}));
    const auto nearPlane = NearPlane();
    ExpectPlanesAsQueued(4, {{0, 1, {nearPlane}}, {1, 3, {p1}}, {0, 2, {nearPlane, nearPlane}}});
  }
  g_readPlanes.clear();
  {
    SCOPED_TRACE("behind a doorway");
    const float eye[3] = {5, 0, 0};
    HandWorld w(6);
    const auto door = w.Door(0, 1, 8, -1, 1, -1, 1);
    w.Door(0, 5, 8.5f, 1.5f, 2.5f, -0.5f, 0.5f);  // taken from the queue after the first
    const auto a = w.StandIn(1, 2, eye, {0.2f, 1, 0}, 0.05f);
    w.StandIn(2, 3, eye, {0.2f, 0, 1}, 0.06f);
    w.StandIn(2, 4, eye, {0.2f, -1, 0.5f}, 0.07f);
    R_SetCellWorld(w.World());
    LookFrom(eye[0], eye[1], eye[2], 0);
    EXPECT_EQ(Visible(6), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    ExpectPlanesAsQueued(6, {{1, 2, {door}}, {2, 3, {a}}, {2, 4, {a, a}}});
  }
}

// Floods that overflow the plane pool: doorway chains of three rooms (the pool fills with opening
// planes), and doorways each into a room where the eye stands in a chain of seven portals (it
// fills mostly with the planes of rooms entered that way).
TEST_F(CellJobPlanesTest, JobsQueuedBeforeThePlanePoolFlushesReadTheirOwnPlanes) {
  const float eye[3] = {5, 0, 0};
  struct Case {
    const char* name;
    int cells;
    void (*build)(HandWorld&, const float*, std::vector<StandInEdge>*);
  };
  const Case cases[] = {
      {"doorway chains", 1 + 3 * 250,
       [](HandWorld& w, const float*, std::vector<StandInEdge>*) {
         for (int k = 0; k < 250; k++) {
           const float y = DoorwayRow(k), z = DoorwayColumn(k);
           w.Door(0, 1 + 3 * k, 10, y, y + 0.2f, z, z + 0.2f);
           w.Door(1 + 3 * k, 2 + 3 * k, 11, -6, 6, -6, 6);
           w.Door(2 + 3 * k, 3 + 3 * k, 12, -7, 7, -7, 7);
         }
       }},
      {"stand-in chains", 1 + 9 * 111,
       [](HandWorld& w, const float* eye, std::vector<StandInEdge>* edges) {
         for (int k = 0; k < 111; k++) {
           const float y = DoorwayRow(k), z = DoorwayColumn(k);
           const int first = 1 + 9 * k;
           HandWorld::Plane entering = w.Door(0, first, 10, y, y + 0.2f, z, z + 0.2f);
           // Rooms first + 1 .. first + 7 in a chain; first + 8 beside first + 2.
           for (int i = 1; i <= 7; i++) {
             const float a = 0.7f * i;
             const auto plane = w.StandIn(first + i - 1, first + i, eye, {0.2f, std::cos(a), std::sin(a)}, 0.01f * i);
             edges->push_back({first + i - 1, first + i, {entering}});
             if (i == 2) edges->push_back({first + 1, first + 8, {edges->back().appended[0], entering}});
             entering = plane;
           }
           w.StandIn(first + 1, first + 8, eye, {0.2f, -1, 0.3f}, 0.09f);
         }
       }},
  };
  Dvar_SetInt(Dvar_FindByHash(0x7C303758), 4);  // every chain room within the precise depth
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_readPlanes.clear();
    HandWorld w(c.cells);
    std::vector<StandInEdge> edges;
    c.build(w, eye, &edges);
    const int warned = R_GetWarningCount(R_WARN_PORTAL_PLANE_BUFFER_FULL);
    R_SetCellWorld(w.World());
    LookFrom(eye[0], eye[1], eye[2], 0);
    EXPECT_GE(R_GetWarningCount(R_WARN_PORTAL_PLANE_BUFFER_FULL), warned + 1);
    EXPECT_EQ(static_cast<int>(Visible(c.cells).size()), c.cells);
    ExpectPlanesAsQueued(c.cells, edges);
  }
  Dvar_SetInt(Dvar_FindByHash(0x7C303758), 2);
}

TEST_F(PortalFloodTest, OnGeneratedMapsEveryRoomARayReachesIsMarkedAndNoUnjoinedRoomIs) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  for (int map = 0; map < 12; map++) {
    SCOPED_TRACE(map);
    CellGridBuilder grid(6, 6, 0.65f, 100 + map);
    R_SetCellWorld(grid.World());
    const int ei = static_cast<int>(unit(rng) * 6), ej = static_cast<int>(unit(rng) * 6);
    const float eye[3] = {10.0f * ei + 1 + 8 * unit(rng), 10.0f * ej + 1 + 8 * unit(rng), 0};
    const float heading = 6.2831853f * unit(rng);
    LookFrom(eye[0], eye[1], eye[2], heading);
    const std::vector<bool> joined = grid.Connected(grid.Cell(ei, ej));
    for (int c = 0; c < 36; c++) {
      if (!joined[c]) {
        EXPECT_FALSE(R_CellVisibleInView(c, 0)) << "room " << c << " has no doorway chain";
      }
    }
    for (int r = 0; r < 400; r++) {
      // Inside the view: sideways within the horizontal tangent, a little up or down.
      const float side = (2 * unit(rng) - 1) * 0.98f, up = (2 * unit(rng) - 1) * 0.1f;
      const float dir[3] = {std::cos(heading) - side * std::sin(heading), std::sin(heading) + side * std::cos(heading),
                            up};
      for (int room : grid.RoomsAlongRay(eye, dir, 0.05f)) {
        EXPECT_TRUE(R_CellVisibleInView(room, 0)) << "room " << room << " seen along ray " << r;
      }
    }
  }
}

}  // namespace

// Four rooms whose static trees list models by light set: only a root's own models count.
TEST_F(PortalFloodTest, ShadowReceivingCellsAreThoseWhoseRootListsASunLitModel) {
  const Doorway wide = {-2, 2, -2, 2};
  CorridorBuilder corridor({wide, wide, wide});
  corridor.AddSun(1, 0, 0);
  GfxCellWorld* world = corridor.World();
  R_SetCellWorld(world);

  // Models 0..4 have light sets 1, 0, 1, 2, 1; the key's other bits are set around the field.
  const uint32_t lightSets[5] = {1, 0, 1, 2, 1};
  uint64_t keys[5][2];
  for (int m = 0; m < 5; m++) {
    keys[m][0] = ~0ull;
    keys[m][1] = uint64_t{lightSets[m]} << 6 | 0x3F | 0xFFull << 24;
  }
  const uint32_t indices[] = {0, 1, 2, 3, 4, 3};
  GfxCellStaticNode nodes[5] = {};
  nodes[0].staticModelStart = 0, nodes[0].staticModelCount = 1;  // room 0: model 0
  nodes[1].staticModelStart = 1, nodes[1].staticModelCount = 1;  // room 1: model 1, its child model 2
  nodes[1].childOffset = 3 * static_cast<int32_t>(sizeof(GfxCellStaticNode));
  nodes[1].childCount = 1;
  nodes[4].staticModelStart = 2, nodes[4].staticModelCount = 1;
  nodes[2].staticModelStart = 3, nodes[2].staticModelCount = 2;  // room 2: models 3 and 4
  nodes[3].staticModelStart = 5, nodes[3].staticModelCount = 1;  // room 3: model 3
  const GfxCellStaticNode* roots[4] = {&nodes[0], &nodes[1], &nodes[2], &nodes[3]};
  const void* cellStatic[4] = {roots[0], roots[1], roots[2], roots[3]};
  world->cellStatic = cellStatic;
  GfxWorldVisData vis = {};
  vis.staticModelCount = 5;
  vis.staticModelIndices = indices;
  vis.staticModelIndexCount = 6;
  vis.staticModelLightingKeys = keys;
  vis.nodes = nodes;
  vis.nodeCount = 5;
  R_SetWorldVisData(&vis, roots, 4);

  const float twoSuns[2][3] = {{1, 0, 0}, {0, 1, 0}};
  const struct {
    uint32_t suns;
    bool keys;
    uint32_t receiving;
  } cases[] = {
      {1, true, 0xA0000000u},  // rooms 0 and 2
      {2, true, 0xB0000000u},  // and room 3's light set 2
      {0, true, 0},
      {1, false, 0xF0000000u},  // no lighting keys: every room may receive the sun's shadow
  };
  for (const auto& c : cases) {
    world->sunLightCount = c.suns;
    world->sunLightDirs = twoSuns;
    vis.staticModelLightingKeys = c.keys ? keys : nullptr;
    corridor.receiving_[0] = ~0u;  // last frame's set goes
    R_BuildShadowReceivingCells();
    EXPECT_EQ(corridor.receiving_[0], c.receiving) << c.suns << c.keys;
  }
  R_SetWorldVisData(nullptr, nullptr, 0);
}
