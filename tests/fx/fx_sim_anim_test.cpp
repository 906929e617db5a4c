/*
 * Checks particle simulation playback, from packed 16-bit keys to quads in a code-mesh stream. The
 * first tests call the decoder and the load check directly on a hand-built asset; the
 * FxSimAnimDrawTest cases play that asset as an effect element and read back the surfaces and
 * vertices. Effects start at 100 ms, so a draw time of 350 means an age of 250 ms. The asset holds
 * raw pointers into vectors owned by the test, which are bound again after each change of size.
 */
#include "fx/fx_sim_anim.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fx/fx_draw_walk.h"
#include "fx/fx_effect_def.h"
#include "fx/fx_test_defs.h"
#include "fx/fx_test_dvars.h"
#include "fx/fx_test_draw.h"
#include "fx/fx_test_stream.h"
#include "render/frontend/r_warnings.h"
#include "render/resources/r_material_types.h"

namespace {

// An asset at 30 frames a second over one second; frame 7 holds the particles the test writes.
struct TestSimAnimation {
  ParticleSimAnimation asset{};
  std::vector<ParticleSimAnimFrame> frames = std::vector<ParticleSimAnimFrame>(30);
  // Sixteen values per particle: 0 to 2 and 8 to 10 are the positions at the two frames, 3 and 11
  // the widths, 4 and 12 the heights, and 14 and 15 the palette indices to blend between.
  std::vector<uint16_t> particles;
  float palette[2][4] = {{1, 0, 0, 1}, {0, 0, 1, 0.5f}};
  TestSimAnimation() {
    asset.name = "test_sim";
    asset.frameRate = 30;
    asset.duration = 1;
    for (int k = 0; k < 3; ++k) {
      asset.positionMin[k] = -10;
      asset.positionRange[k] = 20;
    }
    asset.widthRange = asset.heightRange = 8;
    asset.count88 = 2;
    asset.data88 = reinterpret_cast<uint8_t*>(palette);
    Bind();
  }
  // A particle of frame 7 at a local x (at both frames, so any fraction puts it there).
  void AddParticle(float x, uint16_t id = 0) {
    // Packs x from the range -10 to 10, rounded to the nearest step: x = 2 gives 0.6 * 65535 =
    // 39321. An x outside the range would not fit 16 bits.
    const uint16_t px = static_cast<uint16_t>((x + 10) / 20 * 65535 + 0.5f), mid = 32768;
    const uint16_t p[16] = {px, mid, mid, 65535, 32767, 0, 0, id, px, mid, mid, 65535, 32767, 0, 0, 1};
    particles.insert(particles.end(), p, p + 16);
    frames[7].particleCount++;
    Bind();
  }
  // Has to run after either vector changes size, since growth can move the storage and the counts
  // are copies.
  void Bind() {
    asset.count80 = static_cast<uint32_t>(frames.size());
    asset.data80 = reinterpret_cast<uint8_t*>(frames.data());
    asset.count72 = static_cast<uint32_t>(particles.size() / 16);
    asset.data72 = reinterpret_cast<uint8_t*>(particles.data());
  }
};

TEST(FxSimAnimDecodeTest, AParticleIsBlendedBetweenItsTwoFrames) {
  TestSimAnimation t;
  // Width goes from 65535 to 0 and height from 0 to 65535, so both are half of 8 at fraction 0.5.
  // Value 5 is the starting rotation (16384 is a quarter turn) and value 13 the turn added over
  // the frame (32767 is pi, halved here). Value 6 adds 6553 / 65535 = 0.1 to the life fraction,
  // and the last two values pick palette entries 0 and 1.
  const uint16_t p[16] = {0, 65535, 32768, 65535, 0, 16384, 6553, 3, 65535, 65535, 32768, 0, 65535, 32767, 0, 1};
  FxSimParticle d;
  FX_DecodeSimParticle(&t.asset, p, 0.5f, &d);
  EXPECT_NEAR(d.position[0], 0, 1e-3f) << "halfway from -10 to 10";
  EXPECT_NEAR(d.position[1], 10, 1e-3f);
  EXPECT_NEAR(d.width, 4, 1e-3f);
  EXPECT_NEAR(d.height, 4, 1e-3f);
  EXPECT_NEAR(d.rotation, 3.14159265f * 0.5f + 3.14159265f * 0.5f, 1e-3f) << "a quarter turn plus half a frame at pi";
  EXPECT_NEAR(d.lifeFraction, 0.5f / 30 + 0.1f, 1e-4f);
  const float colour[4] = {0.5f, 0, 0.5f, 0.75f};
  for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(d.colour[k], colour[k]);
}

TEST(FxSimAnimDecodeTest, TheLoadCheckRefusesWhatTheDrawingWouldReadPast) {
  struct Case {
    const char* what;
    void (*spoil)(TestSimAnimation*);
  };
  // Each entry breaks one thing in an asset that otherwise passes. Only the first changes a
  // vector's size and so has to call Bind; its 29 frames are one short of 30 a second over one
  // second.
  const Case cases[] = {
      {"too few frames",
       [](TestSimAnimation* t) {
         t->frames.resize(29);
         t->Bind();
       }},
      {"a frame past the particles", [](TestSimAnimation* t) { t->frames[3] = {1, 1}; }},
      {"a colour past the palette", [](TestSimAnimation* t) { t->particles[15] = 2; }},
      {"a negative duration", [](TestSimAnimation* t) { t->asset.duration = -1; }},
      {"frames counted but absent", [](TestSimAnimation* t) { t->asset.data80 = nullptr; }},
      {"particles counted but absent", [](TestSimAnimation* t) { t->asset.data72 = nullptr; }},
      {"colours counted but absent", [](TestSimAnimation* t) { t->asset.data88 = nullptr; }},
  };
  TestSimAnimation good;
  good.AddParticle(0);
  const char* problem = nullptr;
  EXPECT_TRUE(FX_ValidateSimAnimation(&good.asset, &problem));
  for (const Case& c : cases) {
    TestSimAnimation t;
    t.AddParticle(0);
    c.spoil(&t);
    // Cleared so that a message found afterwards comes from this call.
    problem = nullptr;
    EXPECT_FALSE(FX_ValidateSimAnimation(&t.asset, &problem)) << c.what;
    EXPECT_NE(problem, nullptr) << c.what;
  }
}

// Draws the test asset through a real effect. The viewer stands at x = -100 looking along +x and
// the effect sits at (10, 20, 30), so a larger local x is farther away.
class FxSimAnimDrawTest : public FxDrawTestBase {
 protected:
  void SetUp() override {
    FxDrawTestBase::SetUp();
    sys->cullView.origin[0] = -100;
    sim.asset.material = &material.material;
  }
  FxEffect* Play() {
    // Lives 5000 ms, longer than the one-second animation, so an empty draw at an age of 1000 ms
    // comes from the animation's end and not the element's.
    EffectElemDef& e = b.Add(1, FX_ELEM_TYPE_PARTICLE_SIM_ANIM, 5000);
    e.spawnWords[0] = 1;
    e.flags = FX_ELEM_FRAME_EFFECT | FX_ELEM_SEPARATE_SIZE_1;
    e.lightingMode = 5;
    e.visual.particleSim = &sim.asset;
    e.count200 = 1;
    e.data200 = reinterpret_cast<uint8_t*>(const_cast<float*>(&graph.samples[0][0]));
    FxEffect* fx = PlayAndCreate(b.Build());
    // Clears whatever offset creation gave the element, so that the expected vertices depend only
    // on the effect's origin and the particle.
    if (fx) std::memset(sys->elems[fx->firstElem[0] / FX_ELEM_HANDLE_SCALE].origin, 0, 3 * sizeof(float));
    return fx;
  }
  // Taking the surfaces empties the list of stream 0, so a second call returns only what it drew
  // itself.
  std::vector<GfxCodeMeshSurf> Draw(int32_t drawTime) {
    GfxCodeMesh* mesh = nullptr;
    EXPECT_TRUE(R_BeginCodeMesh(R_CODE_MESH_OWNER_TRANS, 0, &mesh));
    if (!mesh) return {};
    FX_DrawEffectsToStream(mesh, sys, drawTime);
    R_EndCodeMesh(mesh, R_CODE_MESH_OWNER_TRANS);
    return TestCodeMeshBuffers::TakeSurfs(0);
  }

  TestSimAnimation sim;
  DefBuilder b;
  const float white[4] = {1, 1, 1, 1};
  const FlatGraph graph{1, 1, white};  // sizes 1: the particle's own
};

// At 250 ms the element shows frame 7 (fraction 0.5): its particle a quad of the particle's
// width and height across and along the view's right and up axes.
TEST_F(FxSimAnimDrawTest, TheFrameForTheAgeIsDrawnAsQuadsFacingTheView) {
  sim.AddParticle(2);
  ASSERT_NE(Play(), nullptr);
  const std::vector<GfxCodeMeshSurf> surfs = Draw(350);
  ASSERT_EQ(surfs.size(), 1u);
  EXPECT_EQ(TestCodeMeshBuffers::SurfIndices(surfs[0]), (std::vector<uint32_t>{0, 1, 2, 2, 3, 0}));
  // Centre: the effect at (10, 20, 30) plus local (2, 0, 0); right = -left = -y, up = z; width
  // 8 across (A = 8 along -y), height 4 (V = -4 along z, rotation 0).
  const float want[4][3] = {{12, 28, 26}, {12, 28, 34}, {12, 12, 34}, {12, 12, 26}};
  // The sizes reach from the centre to each edge: y spans 20 - 8 to 20 + 8 and z 30 - 4 to 30 + 4.
  // The tolerance covers the 16-bit steps, such as a height of 32767 / 65535 * 8 = 3.99994.
  for (int i = 0; i < 4; ++i) {
    const FxCodeMeshVertex& v = buffers->Vertex(0, i);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(v.position[k], want[i][k], 2e-3f) << "vertex " << i << " axis " << k;
    EXPECT_FLOAT_EQ(v.colour[0], 0.5f) << "between the two palette colours";
  }
}

TEST_F(FxSimAnimDrawTest, SortedFramesDrawFarParticlesFirst) {
  sim.asset.sortBackToFront = 1;
  sim.AddParticle(-5);  // nearer the viewer at x = -100
  sim.AddParticle(5);
  ASSERT_NE(Play(), nullptr);
  const std::vector<GfxCodeMeshSurf> surfs = Draw(350);
  ASSERT_EQ(surfs.size(), 1u);
  // The particle at 5 was added second and owns vertices 4 to 7, yet its triangles come first:
  // sorting changes the order of the indices while the vertices keep the order of the particles.
  EXPECT_EQ(TestCodeMeshBuffers::SurfIndices(surfs[0]), (std::vector<uint32_t>{4, 5, 6, 6, 7, 4, 0, 1, 2, 2, 3, 0}));
}

TEST_F(FxSimAnimDrawTest, NothingPastTheDurationOrForAnEmptyFrame) {
  sim.AddParticle(0);
  ASSERT_NE(Play(), nullptr);
  // An age of 1000 ms at 30 frames a second is frame 30, one past the last index, 29.
  EXPECT_TRUE(Draw(100 + 1000).empty()) << "one second old: the animation is over";
  EXPECT_TRUE(Draw(100 + 100).empty()) << "frame 3 is empty";
}

TEST_F(FxSimAnimDrawTest, AnOverfullFrameTurnsSortingOffForGood) {
  sim.asset.sortBackToFront = 1;
  // The <= adds one particle more than the limit. The flag is cleared in the asset itself, so the
  // change outlasts the draw.
  for (uint32_t i = 0; i <= FX_SIM_ANIM_SORT_LIMIT; ++i) sim.AddParticle(0);
  ASSERT_NE(Play(), nullptr);
  Draw(350);
  EXPECT_EQ(sim.asset.sortBackToFront, 0);
}

// The emissive stream takes effect materials only: the surface a material without the emissive
// technique would add there is refused with the warning that names the material and the surface, "ParticleSimAnimation".
TEST_F(FxSimAnimDrawTest, AnEmissiveDrawWithoutAnEmissiveTechniqueIsRefusedByTheSurfacesName) {
  sim.AddParticle(2);
  // Can be set before Play because Build leaves the definition's flags alone; the element's flags2
  // has to wait until Play has added the element.
  b.def.flags = FX_DEF_EMISSIVE_MASK;
  ASSERT_NE(Play(), nullptr);
  b.elems[0].flags2 |= FX_ELEM2_EMISSIVE_A;
  const auto noEmissiveTechnique = std::make_unique<TechSet>();
  material.material.techniqueSet = noEmissiveTechnique.get();
  // Static so that the captureless sink lambda can reach it, and cleared because it outlives one
  // run of the test.
  static std::vector<std::string> lines;
  lines.clear();
  R_SetWarningSink([](int id, const char* text) {
    if (id == 36) lines.emplace_back(text);
  });
  // A frame count far past any earlier warning's quiet time: this one is shown.
  R_SetWarningClock(nullptr, [] { return 0x40000000u; });
  GfxCodeMesh* mesh = nullptr;
  ASSERT_TRUE(R_BeginCodeMesh(R_CODE_MESH_OWNER_EMISSIVE, 1, &mesh));
  FX_DrawEffectsToStream(mesh, sys, 350);
  R_EndCodeMesh(mesh, R_CODE_MESH_OWNER_EMISSIVE);
  R_SetWarningClock(nullptr, nullptr);
  R_SetWarningSink([](int, const char*) {});
  // The material belongs to the fixture and outlives the technique set, which is freed when this
  // test returns.
  material.material.techniqueSet = nullptr;
  EXPECT_TRUE(TestCodeMeshBuffers::TakeSurfs(1).empty());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("'fx_test'"), std::string::npos) << lines[0];
  EXPECT_NE(lines[0].find("'ParticleSimAnimation'"), std::string::npos) << lines[0];
}

}  // namespace
