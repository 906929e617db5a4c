// Collision parts that zonetool gives a model from its drawn surfaces, read by the engine's
// loader: a segment through the loaded model hits the part's face from the front only, on the
// part's bone, and the impact-mark query finds the part's triangles in a box. Sources naming
// parts the tool cannot build are refused.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "anim/xmodel.h"
#include "anim/xmodel_collision.h"
#include "anim/xmodel_types.h"
#include "collision/cm_trace.h"
#include "skin_zone_read.h"

namespace {

// A 16 x 32 quad standing in the plane y = 0 and facing +y (its normals say so), its lower
// corners on bone 0 and its upper ones on bone 1, its triangles wound as given.
std::string QuadSurfs(const char* triangles) {
  return std::string(R"({"bones": 2, "surfaces": [{"vertices": [
  {"position": [-8, 0, 0], "normal": [0, 1, 0], "weights": [[0, 1]]},
  {"position": [8, 0, 0], "normal": [0, 1, 0], "weights": [[0, 1]]},
  {"position": [8, 0, 32], "normal": [0, 1, 0], "weights": [[1, 1]]},
  {"position": [-8, 0, 32], "normal": [0, 1, 0], "weights": [[1, 1]]}],
  "triangles": )") + triangles + "}]}";
}
// Only the refusal test uses this fixed winding, since its cases fail over the parts and not over
// the triangles.
const std::string kQuadSurfs = QuadSurfs("[[0, 1, 2], [0, 2, 3]]");

// Bone numbers follow the name list, so "tag_origin" is 0 and "j_top" is 1. The model has a single
// level drawing "quad", which is why level 0 is the one level a collision source can name.
constexpr const char* kModel = R"({"8": {"u8": 2}, "9": {"u8": 1}, "16": {"f32": 1}, "56": ["tag_origin", "j_top"],
  "64": {"u8": [1]}, "72": {"i16": [0, 0, 0, 32767]}, "80": {"f32": [0, 0, 16]}, "88": {"zero": 2},
  "96": {"f32": [0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 16, 2]},
  "128": [{"0": {"f32": 100000}, "4": {"u16": 1}, "8": "quad"}], "512": {"i8": 1}})";

// This and the surface flags are different single bits, so a loader that swapped the two fields
// would fail the checks. A single bit also makes ~kContents a mask that shares nothing with the
// part.
constexpr uint32_t kContents = 0x2;
constexpr uint32_t kFlags = 0x40;

// The context is the caller's int counter. Returning true lets the query go on to the next
// triangle; the first box below relies on that to count two.
bool CountTriangle(void* context, const XModelTriangleVerts*) {
  ++*static_cast<int*>(context);
  return true;
}

// Either winding of the drawn triangles: the tool turns collision triangles to face where the
// surface's normals do.
class ModelCollisionZoneTest : public DatabaseTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(ModelCollisionZoneTest, TheLoadedModelIsHitFromTheFrontOnItsPartsBoneAndMarksFindItsTriangles) {
  zonefiles::ZoneFolder folder;
  folder.Write("src/quad.skin.json", QuadSurfs(GetParam()));
  folder.Write("src/quad.json", kModel);
  folder.Write("src/quad.collision.json", R"({"level": 0, "parts": [{"surface": 0, "bone": "j_top", "contents": )" +
                                             std::to_string(kContents) + ", \"surfaceFlags\": " + std::to_string(kFlags) +
                                             "}]}");
  // The collision line comes after the model's, because the tool needs the model already built
  // when it adds the parts.
  folder.Write("zone.txt",
               "xmodelsurfs quad src/quad.skin.json\nxmodel quad src/quad.json\ncollision quad src/quad.collision.json\n");
  std::vector<uint8_t> file;
  ASSERT_EQ(q7test::BuildAndReadZone(folder, &g_dbLoad.zones[BeginZone(2, "quad_zone", 0)], &file), "");
  const auto* model = static_cast<const XModel*>(DB_FindXAssetHeader(ASSET_TYPE_XMODEL, "quad", 0));
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->collisionLod, 0);
  ASSERT_EQ(model->numCollParts, 1);
  EXPECT_EQ(XModel_GetContents(model) & kContents, kContents);
  const XModelCollPart& part = model->collParts[0];
  EXPECT_EQ(part.bone, 1u);
  // The corners span x -8 to 8, y 0 to 0 and z 0 to 32, giving the centre (0, 0, 16) and half size
  // (8, 0, 16). These are in model space: measured from j_top, which sits at z 16, the centre's z
  // would be 0.
  const float centre[3] = {0, 0, 16}, half[3] = {8, 0, 16};
  for (int a = 0; a < 3; a++) {
    EXPECT_FLOAT_EQ(part.centre[a], centre[a]) << a;
    EXPECT_FLOAT_EQ(part.halfSize[a], half[a]) << a;
  }

  // The expected bone is -1 for a miss, and the fraction is where the segment crosses y = 0: from
  // 10 to -30 that is 10 / 40 = 0.25. At x 4, z 24 the segment meets the diagonal both triangles
  // share (24 = 2 * (4 + 8)), so a gap along that edge would show as a miss. At x 9 it passes one
  // unit outside the quad.
  const struct {
    const char* what;
    float start[3], end[3];
    uint32_t mask;
    int bone;
    float fraction;
  } shots[] = {
      {"from the front", {4, 50, 24}, {4, -50, 24}, kContents, 1, 0.5f},
      {"from the front, a quarter in", {-6, 10, 2}, {-6, -30, 2}, 0xFFFFFFFFu, 1, 0.25f},
      {"from the back", {4, -50, 24}, {4, 50, 24}, kContents, -1, 1.0f},
      {"beside the quad", {9, 50, 24}, {9, -50, 24}, kContents, -1, 1.0f},
      {"with other contents", {4, 50, 24}, {4, -50, 24}, ~kContents, -1, 1.0f},
  };
  for (const auto& s : shots) {
    TraceResult trace = {};
    // The trace starts at full length, so a miss must leave the fraction at 1.
    trace.fraction = 1.0f;
    EXPECT_EQ(XModel_Trace(model, &trace, s.start, s.end, s.mask), s.bone) << s.what;
    EXPECT_NEAR(trace.fraction, s.fraction, 1e-5f) << s.what;
    // A miss has no face, so flags, contents and normal are checked for hits only.
    if (s.bone < 0) continue;
    EXPECT_EQ(trace.surfaceFlags, kFlags) << s.what;
    EXPECT_EQ(trace.contents, kContents) << s.what;
    EXPECT_NEAR(trace.normal[1], 1.0f, 1e-3f) << s.what;
  }

  int count = 0;
  const XModelSurface* surfaces = XModel_GetSurfaces(model, &count, 0);
  ASSERT_EQ(count, 1);
  // The first box is centred on the diagonal at (0, 0, 16) and so touches both triangles. The
  // second lies in front of the plane, from y 2 to 4, and the third starts at x 10, past the edge
  // at 8.
  const struct {
    float lo[3], hi[3];
    int triangles;
  } boxes[] = {{{-2, -1, 14}, {2, 1, 18}, 2}, {{-2, 2, 14}, {2, 4, 18}, 0}, {{10, -1, 0}, {12, 1, 32}, 0}};
  for (const auto& b : boxes) {
    int found = 0;
    EXPECT_TRUE(XModel_QuerySurfaceTriangles(&surfaces[0], 0, b.lo, b.hi, CountTriangle, &found));
    EXPECT_EQ(found, b.triangles) << b.lo[0] << " " << b.lo[1] << " " << b.lo[2];
  }
}

// By the right-hand rule the first winding faces -y, against the normals: (16, 0, 0) x (16, 0, 32)
// = (0, -512, 0). The second faces +y. Both must give the same hits.
INSTANTIATE_TEST_SUITE_P(Windings, ModelCollisionZoneTest,
                         ::testing::Values("[[0, 1, 2], [0, 2, 3]]", "[[0, 2, 1], [0, 3, 2]]"));

TEST(ModelCollisionSourceTest, PartsTheToolCannotBuildAreRefused) {
  // The level is passed as text and spliced in unquoted, so it reads as a JSON number.
  const auto parts = [](const std::string& list, const std::string& level = "0") {
    return "{\"level\": " + level + ", \"parts\": [" + list + "]}";
  };
  const std::string good = R"({"surface": 0, "bone": "tag_origin", "contents": 1})";
  // Only the length of `lines` matters: empty leaves the model out of the manifest but keeps one
  // collision line, "m" gives one collision line, and "mm" gives two, so the second meets a model
  // that already has parts.
  const struct {
    std::string lines;
    std::string json;
    const char* reason;
  } cases[] = {
      {"", parts(good), "no model 'quad' is built before its collision parts"},
      {"m", parts(good, "1"), "level 1 is not one of the model's 1"},
      {"m", parts(good, "6"), "\"level\" must be a whole number from 0 to 5"},
      {"m", parts(""), "\"parts\" is missing, empty or not an array"},
      {"m", parts(R"({"surface": 1, "bone": "tag_origin", "contents": 1})"), "part 0: names surface 1 of the level's 1"},
      {"m", parts(good + ", " + good), "part 1: surfaces must be listed once each, in order"},
      {"m", parts(R"({"surface": 0, "bone": "tag_origin", "contents": 0})"), "part 0: has no contents"},
      {"m", parts(R"({"surface": 0, "bone": "j_none", "contents": 1})"), "part 0: \"bone\" names no bone of the model"},
      {"m", parts(R"({"surface": 0, "contents": 1})"), "part 0: \"bone\" names no bone of the model"},
      {"m", parts(R"({"surface": -1, "bone": "tag_origin", "contents": 1})"), "\"surface\" must be a whole number"},
      {"m", parts(R"({"bone": "tag_origin", "contents": 1})"), "part 0: \"surface\" must be a whole number"},
      {"m", parts(R"({"surface": 0, "bone": "tag_origin", "contents": 1, "surfaceFlags": 1.5})"),
       "part 0: \"surfaceFlags\" must be a whole number"},
      {"m", "{\"level\": 0", "not a JSON object"},
      {"mm", parts(good), "model 'quad' has collision parts already"},
  };
  zonefiles::ZoneFolder folder;
  folder.Write("src/quad.skin.json", kQuadSurfs);
  folder.Write("src/quad.json", kModel);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    // Each case overwrites the same source and manifest; the surfaces and the model stay as
    // written above.
    folder.Write("src/bad.collision.json", c.json);
    std::string manifest = c.lines.empty() ? "" : "xmodelsurfs quad src/quad.skin.json\nxmodel quad src/quad.json\n";
    // At least one collision line is written, even for the case without a model.
    for (size_t i = 0; i < std::max<size_t>(c.lines.size(), 1); i++) manifest += "collision quad src/bad.collision.json\n";
    folder.Write("bad.txt", manifest);
    std::string out;
    EXPECT_EQ(folder.Run("build " + (folder.dir / "bad.txt").string() + " -o " + (folder.dir / "bad.ff").string(), &out), 1);
    // The message must name the source at fault as well as the reason.
    EXPECT_NE(out.find("src/bad.collision.json: "), std::string::npos) << out;
    EXPECT_NE(out.find(c.reason), std::string::npos) << out;
    // A refused build leaves no zone. The output path is shared, so a file left by one case would
    // fail the later ones too.
    EXPECT_FALSE(std::filesystem::exists(folder.dir / "bad.ff"));
  }
}

}  // namespace
