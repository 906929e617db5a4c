// The sun flare on the recording device: the reserved query, the facing and visibility it reads,
// the fades from the first update, and what is drawn of the flare and the blind overlay.

#include "render/resources/r_sun_flare.h"

#include <gtest/gtest.h>

#include <string>

#include "core/memory/mem_file.h"
#include <vector>

#include "render/backend/r_code_state.h"
#include "render/backend/r_exec.h"
#include "render/backend/r_tess2d.h"
#include "render/frontend/r_sun_file.h"
#include "render/resources/r_material_types.h"
#include "render/resources/r_occlusion.h"
#include "render/resources/r_tess.h"
#include "support/render_recording_fixture.h"

namespace {

std::vector<std::string> s_drawn;
std::vector<uint32_t> s_colors;

void RecordDraw() {
  const Tess2D* tess = R_GetTess2D();
  s_drawn.push_back(tess->material && tess->material->info.name ? tess->material->info.name : "?");
  s_colors.push_back(tess->vertexCount ? tess->verts[0].color : 0);
}

class SunFlareTest : public RecordingDeviceTest {
 protected:
  void SetUp() override {
    RecordingDeviceTest::SetUp();
    R_InitOcclusionQueries();
    for (uint16_t i = 0; i < MAX_OCCLUSION_QUERIES; i++) R_FreeOcclusionQuery(i);
    R_FreeSunOcclusionQuery();
    sunMaterial_.info.name = "sun";
    flareMaterial_.info.name = "flare";
    sun_ = {};
    sun_.valid = 1;
    sun_.sunMaterial = &sunMaterial_;
    sun_.flareMaterial = &flareMaterial_;
    sun_.sunSize = 48;
    sun_.flareHalfSize1 = 20;
    sun_.cosFlareAngle1 = 0.5f;
    sun_.flareHalfSize2 = 40;
    sun_.cosFlareAngle2 = 0.9f;
    sun_.flareIntensity = 1.0f;
    sun_.flareFadeInMs = 100;
    sun_.flareFadeOutMs = 100;
    sun_.direction[0] = 1.0f;
    R_OverrideSunFlareSettings(&sun_);
    parms_ = {};
    parms_.viewProjectionMatrix.m[1][0] = parms_.viewProjectionMatrix.m[2][1] = parms_.viewProjectionMatrix.m[0][3] = 1;
    parms_.axis[0][0] = parms_.axis[1][1] = parms_.axis[2][2] = 1;
    GfxCodeState* state = &R_GetBackEndState()->codeState;
    R_SetupCodeStateForView(state, &parms_, nullptr, 0);
    R_SetViewportValues(state, 0, 0, 640, 480);
    for (uint32_t c = 0; c < R_SUN_FLARE_CLIENTS; c++) {
      *R_GetSunFlareClientState(c) = {};
      R_GetSunFlareClientState(c)->querySlot = R_OCCLUSION_QUERY_NONE;
    }
    s_drawn.clear();
    s_colors.clear();
    R_SetTess2DDrawHookForTest(RecordDraw);
  }
  void TearDown() override {
    R_SetTess2DDrawHookForTest(nullptr);
    R_FreeSunOcclusionQuery();
    R_OverrideSunFlareSettings(nullptr);
    R_GetBackEndState()->codeState.viewParmsSource = nullptr;
    RecordingDeviceTest::TearDown();
  }
  // The state as the "Sun" pass leaves it, with the measured visibility in place of a query's.
  void Measure(float visibility) {
    R_DrawSunAndQuery(0);
    GfxSunFlareState* s = R_GetSunFlareState();
    s->visibility = visibility;
    s->lastUpdateMs = 0;  // every update below is a first one: 10 ms
    s_drawn.clear();
    s_colors.clear();
  }
  Material sunMaterial_ = {}, flareMaterial_ = {};
  GfxSunSettings sun_;
  GfxViewParms parms_;
};

TEST_F(SunFlareTest, TheSunPassTakesTheReservedQueryAndDrawsTheSun) {
  R_DrawSunAndQuery(0);
  EXPECT_EQ(R_GetSunOcclusionQuery(), R_OCCLUSION_RESERVED_SLOT);
  const GfxOcclusionQuery* q = R_GetOcclusionQuery(R_OCCLUSION_RESERVED_SLOT);
  EXPECT_TRUE(q->hasPosition);
  EXPECT_FALSE(q->point);
  EXPECT_EQ(q->owner, 0u);
  EXPECT_FLOAT_EQ(R_GetSunFlareState()->facing, 1.0f);
  EXPECT_EQ(s_drawn, std::vector<std::string>{"sun"});
  sun_.direction[0] = -1.0f;
  s_drawn.clear();
  R_DrawSunAndQuery(0);
  EXPECT_TRUE(s_drawn.empty()) << "a sun behind the eye is not drawn";
}

// Another local client's view measures and fades a state of its own, through a query slot of
// its own; client 0's is left as it was.
TEST_F(SunFlareTest, EachLocalClientsViewHasItsOwnSun) {
  R_DrawSunAndQuery(1);
  const uint16_t slot = R_GetSunOcclusionQueryFor(1);
  ASSERT_LT(slot, R_OCCLUSION_RESERVED_SLOT) << "an ordinary slot: the reserved one is client 0's";
  EXPECT_EQ(R_GetOcclusionQuery(slot)->owner, 1u);
  EXPECT_FLOAT_EQ(R_GetSunFlareClientState(1)->facing, 1.0f);
  EXPECT_EQ(s_drawn, std::vector<std::string>{"sun"});
  R_GetSunFlareClientState(1)->visibility = 1.0f;
  R_UpdateSunFlare(1);
  EXPECT_FLOAT_EQ(R_GetSunFlareClientState(1)->flareIntensity, 0.1f) << "its first update fades by 10 ms";
  EXPECT_EQ(R_GetSunOcclusionQuery(), R_OCCLUSION_QUERY_NONE);
  EXPECT_EQ(R_GetSunFlareState()->facing, 0.0f);
  EXPECT_EQ(R_GetSunFlareState()->lastUpdateMs, 0u);
  // A view past the local clients changes nothing and draws nothing.
  s_drawn.clear();
  R_DrawSunAndQuery(R_SUN_FLARE_CLIENTS);
  R_UpdateSunFlare(R_SUN_FLARE_CLIENTS);
  EXPECT_TRUE(s_drawn.empty());
  EXPECT_EQ(R_GetSunFlareClientState(R_SUN_FLARE_CLIENTS), nullptr);
}

// Across a restart the query slots come back first; client 1 takes its own back, and a slot the
// restore does not hold for it is not taken.
TEST_F(SunFlareTest, AnotherClientsSlotComesBackWithTheRestoredQueries) {
  R_DrawSunAndQuery(0);
  R_DrawSunAndQuery(1);
  const uint16_t slot = R_GetSunOcclusionQueryFor(1);
  ASSERT_NE(slot, R_OCCLUSION_QUERY_NONE);
  std::vector<uint8_t> buffer(8192);
  MemFile out;
  MemFile_InitForWriting(&out, buffer.size(), buffer.data(), true, false);
  R_ArchiveOcclusionQueries(&out);
  R_ArchiveSunFlare(&out);
  MemFile_StartSegment(&out, -1, 0);
  ASSERT_FALSE(out.failed);
  R_FreeSunOcclusionQuery();
  EXPECT_EQ(R_GetSunOcclusionQueryFor(1), R_OCCLUSION_QUERY_NONE);
  MemFile in;
  MemFile_InitForReading(&in, out.size, buffer.data(), false);
  R_ArchiveOcclusionQueries(&in);
  R_ArchiveSunFlare(&in);
  MemFile_BeginSegmentRead(&in, -1);
  EXPECT_EQ(R_GetSunOcclusionQuery(), R_OCCLUSION_RESERVED_SLOT);
  EXPECT_EQ(R_GetSunOcclusionQueryFor(1), slot);
  // A restored table that no longer holds it: the slot is not client 1's any more.
  R_FreeSunOcclusionQuery();
  MemFile_InitForReading(&in, out.size, buffer.data(), false);
  R_ArchiveOcclusionQueries(&in);
  R_FreeOcclusionQuery(slot);
  R_ArchiveSunFlare(&in);
  MemFile_BeginSegmentRead(&in, -1);
  EXPECT_EQ(R_GetSunOcclusionQueryFor(1), R_OCCLUSION_QUERY_NONE);
}

TEST_F(SunFlareTest, TheFirstUpdateFadesByTenMilliseconds) {
  Measure(1.0f);
  R_UpdateSunFlare(0);
  EXPECT_FLOAT_EQ(R_GetSunFlareState()->flareIntensity, 0.1f);
}

TEST_F(SunFlareTest, AFlareBelowHalfALevelIsNotDrawn) {
  sun_.flareFadeInMs = 0;
  struct Case {
    float scale;
    std::vector<std::string> drawn;
    uint32_t color;
  };
  for (const Case& c : {Case{0.49f / 255.0f, {}, 0}, Case{0.51f / 255.0f, {"flare"}, 0xFF010101u},
                        Case{1.0f, {"flare"}, 0xFFFFFFFFu}}) {
    SCOPED_TRACE(c.scale);
    sun_.flareIntensity = c.scale;
    Measure(1.0f);
    R_UpdateSunFlare(0);
    EXPECT_EQ(s_drawn, c.drawn);
    if (!c.drawn.empty()) {
      EXPECT_EQ(s_colors[0], c.color);
    }
  }
}

TEST_F(SunFlareTest, TheBlindOverlayNeedsMoreThanOneHundredth) {
  sun_.flareMaterial = nullptr;
  sun_.effects[0] = {-1.0f, 0.0f, 1.0f, 0, 0};  // blind: full when facing at all, no fade
  for (const auto& [visibility, drawn] : {std::pair{0.01f, false}, {0.02f, true}}) {
    SCOPED_TRACE(visibility);
    Measure(visibility);
    R_UpdateSunFlare(0);
    EXPECT_FLOAT_EQ(R_GetSunFlareState()->blindLevel, visibility);
    EXPECT_EQ(s_drawn, drawn ? std::vector<std::string>{"$glare_blind"} : std::vector<std::string>{});
  }
}

TEST_F(SunFlareTest, ALevelFadesTowardItsTarget) {
  // Glare from facing 0 to 1 over 100 ms in and 50 ms out; blind off.
  sun_.flareMaterial = nullptr;
  sun_.effects[1] = {0.0f, 1.0f, 2.0f, 100, 50};
  struct Case {
    const char* name;
    float start, facing, visibility, want;
  };
  const Case cases[] = {
      {"rising by a tenth", 0.0f, 1.0f, 1.0f, 0.1f},
      {"half facing aims at half", 0.45f, 0.5f, 1.0f, 0.5f},
      {"at the begin cosine it falls at the fade-out rate", 0.5f, 0.0f, 1.0f, 0.3f},
      {"an unseen sun falls too", 0.1f, 1.0f, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Measure(c.visibility);
    GfxSunFlareState* s = R_GetSunFlareState();
    s->glareLevel = c.start;
    s->facing = c.facing;
    R_UpdateSunFlare(0);
    EXPECT_NEAR(s->glareLevel, c.want, 1e-6f);
    EXPECT_EQ(s->blindLevel, 0.0f);
  }
}

TEST_F(SunFlareTest, TheArchiveKeepsTheStateAndRefusesAForeignSlot) {
  R_DrawSunAndQuery(0);
  GfxSunFlareState* s = R_GetSunFlareState();
  s->glareLevel = 0.375f;
  std::vector<uint8_t> buffer(256);
  MemFile out;
  MemFile_InitForWriting(&out, buffer.size(), buffer.data(), true, false);
  R_ArchiveSunFlare(&out);
  MemFile_StartSegment(&out, -1, 0);
  ASSERT_FALSE(out.failed);
  s->glareLevel = 0.0f;
  MemFile in;
  MemFile_InitForReading(&in, out.size, buffer.data(), false);
  R_ArchiveSunFlare(&in);
  MemFile_BeginSegmentRead(&in, -1);
  EXPECT_EQ(s->glareLevel, 0.375f);
  EXPECT_EQ(R_GetSunOcclusionQuery(), R_OCCLUSION_RESERVED_SLOT);

  // A saved state that names another slot is not taken as the sun's.
  GfxSunFlareState foreign = *s;
  foreign.querySlot = 40;
  const uint8_t allocated = 1;
  MemFile_InitForWriting(&out, buffer.size(), buffer.data(), true, false);
  MemFile_WriteData(&out, 1, &allocated);
  MemFile_WriteData(&out, sizeof(foreign), &foreign);
  MemFile_StartSegment(&out, -1, 0);
  MemFile_InitForReading(&in, out.size, buffer.data(), false);
  R_ArchiveSunFlare(&in);
  MemFile_BeginSegmentRead(&in, -1);
  EXPECT_EQ(R_GetSunOcclusionQuery(), R_OCCLUSION_QUERY_NONE);
}

}  // namespace
