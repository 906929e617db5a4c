// The occlusion-query table on the recording device, which has no query objects: allocation and
// its limit, the fade toward a measured fraction, the screen-rectangle test and the trace
// fallback a view issues, and the archive around a restart.

#include "render/resources/r_occlusion.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "core/memory/mem_file.h"
#include "render/backend/r_backend_data.h"
#include "render/backend/r_code_state.h"
#include "render/backend/r_exec.h"
#include "render/frontend/r_warnings.h"
#include "render/resources/r_post_passes.h"
#include "support/render_recording_fixture.h"

namespace {

// Runs the table through its public calls and reads the outcome back by slot number. Each test
// starts from an emptied table, allocates slots for a client, and either inspects them directly or
// lets R_IssueOcclusionQueries update the slots of the client named in view_. The camera reaches
// that call through the global back-end code state, which refers to parms_, so the fixture has to
// set both up before a view is issued and detach them afterwards.
constexpr int kWidth = 640, kHeight = 480;

// Looking along +x: screen x follows +y, screen y follows +z, depth is x (reversed: 0 far).
GfxViewParms LookAlongX() {
  // Vectors multiply from the left, so clip x = y, clip y = z and clip w = x. Direction (1, 1, 0)
  // gives x / w = 1, the right edge of the screen, and (1, 2, 0) gives 2, outside it. The third
  // column stays zero, so clip z is 0 everywhere.
  GfxViewParms p = {};
  p.viewProjectionMatrix.m[1][0] = 1.0f;
  p.viewProjectionMatrix.m[2][1] = 1.0f;
  p.viewProjectionMatrix.m[0][3] = 1.0f;
  p.axis[0][0] = 1.0f;
  p.axis[1][1] = 1.0f;
  p.axis[2][2] = 1.0f;
  return p;
}

class OcclusionQueryTest : public RecordingDeviceTest {
 protected:
  void SetUp() override {
    RecordingDeviceTest::SetUp();
    R_InitOcclusionQueries();
    // The table outlives a single test. A slot still in use would shift the numbers handed out,
    // which the limit test expects to run from 0 without a gap.
    for (uint16_t i = 0; i < MAX_OCCLUSION_QUERIES; i++) R_FreeOcclusionQuery(i);
    R_CreateOcclusionQueries();
    parms_ = LookAlongX();
    GfxCodeState* state = &R_GetBackEndState()->codeState;
    R_SetupCodeStateForView(state, &parms_, nullptr, 0);
    R_SetViewportValues(state, 0, 0, kWidth, kHeight);
    view_ = std::make_unique<GfxViewInfo>();
    view_->sceneViewport = {0, 0, kWidth, kHeight};
    R_SetWarningSink([](int, const char*) {});
  }
  void TearDown() override {
    R_SetWarningSink(nullptr);
    R_ReleaseOcclusionQueries();
    // The code state outlives the fixture, and parms_ is destroyed with it; clearing the pointer
    // keeps the next user from reading a dead object.
    R_GetBackEndState()->codeState.viewParmsSource = nullptr;
    RecordingDeviceTest::TearDown();
  }
  GfxViewParms parms_;
  std::unique_ptr<GfxViewInfo> view_;
};

TEST_F(OcclusionQueryTest, OrdinaryOwnersGetSlotsBelowTheReservedOne) {
  // The counter may already be above zero, so the checks compare against its value at the start.
  const int warned = R_GetWarningCount(R_WARN_MAX_OCCLUSION_QUERIES);
  for (int i = 0; i < R_OCCLUSION_RESERVED_SLOT; i++) ASSERT_EQ(R_AllocOcclusionQuery(0, nullptr, 1, 0, 0), i);
  EXPECT_EQ(R_GetWarningCount(R_WARN_MAX_OCCLUSION_QUERIES), warned);
  // The reserved slot is still free here, yet an ordinary request fails: only a last argument of 1
  // may take it.
  EXPECT_EQ(R_AllocOcclusionQuery(0, nullptr, 1, 0, 0), R_OCCLUSION_QUERY_NONE);
  EXPECT_EQ(R_GetWarningCount(R_WARN_MAX_OCCLUSION_QUERIES), warned + 1);
  EXPECT_STREQ(R_GetWarningFormat(R_WARN_MAX_OCCLUSION_QUERIES), "Max occlusion queries (%i) exceeded\n");
  EXPECT_EQ(R_AllocOcclusionQuery(0, nullptr, 0, 0, 1), R_OCCLUSION_RESERVED_SLOT);
  EXPECT_EQ(R_AllocOcclusionQuery(0, nullptr, 0, 0, 1), R_OCCLUSION_QUERY_NONE) << "one reserved slot";
  R_FreeOcclusionQuery(40);
  EXPECT_EQ(R_AllocOcclusionQuery(0, nullptr, 1, 0, 0), 40) << "a freed slot is found again";
}

TEST_F(OcclusionQueryTest, AnAllocatedSlotStartsUnseen) {
  const float at[3] = {5, 6, 7};
  const uint16_t slot = R_AllocOcclusionQuery(2, at, 1, 12.0f, 0);
  const GfxOcclusionQuery* q = R_GetOcclusionQuery(slot);
  EXPECT_TRUE(q->inUse && q->point && q->hasPosition);
  EXPECT_EQ(q->owner, 2u);
  EXPECT_EQ(q->offsetDistance, 12.0f);
  EXPECT_EQ(q->position[2], 7.0f);
  EXPECT_EQ(R_GetOcclusionQueryVisibility(slot), 0.0f);
  // All bits set means that no count has been read, which keeps it distinct from a real count of 0
  // for a hidden sprite.
  EXPECT_EQ(q->lastSampleCount, ~0ull);
  EXPECT_TRUE(R_ViewHasOcclusionQueries(2));
  EXPECT_FALSE(R_ViewHasOcclusionQueries(1));
  EXPECT_EQ(R_GetOcclusionQueryVisibility(R_OCCLUSION_QUERY_NONE), 0.0f) << "no slot reads as unseen";
}

TEST_F(OcclusionQueryTest, VisibilityApproachesItsTargetAtTheFadeRates) {
  struct Case {
    const char* name;
    float current, target;
    int32_t in, out, elapsed;
    float want;
  };
  // The step is elapsed / duration of the whole 0 to 1 range, not of the distance left: 0.2 + 50 /
  // 100 = 0.7. It stops at the target, so 0.3 - 400 / 500 ends at 0.25 rather than -0.5. Durations
  // of zero or less skip the division and jump.
  const Case cases[] = {
      {"up by 50 of 100 ms", 0.2f, 1.0f, 100, 500, 50, 0.7f},
      {"down by 50 of 500 ms", 1.0f, 0.0f, 100, 500, 50, 0.9f},
      {"a fade-in of 0 jumps", 0.2f, 1.0f, 0, 500, 50, 1.0f},
      {"a negative fade-out jumps", 1.0f, 0.25f, 100, -1, 50, 0.25f},
      {"not past the target going up", 0.9f, 1.0f, 100, 500, 50, 1.0f},
      {"not past the target going down", 0.3f, 0.25f, 100, 500, 400, 0.25f},
      {"equal values stay", 0.5f, 0.5f, 0, 0, 50, 0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(R_ApproachVisibility(c.current, c.target, c.in, c.out, c.elapsed), c.want, 1e-6f);
  }
}

TEST_F(OcclusionQueryTest, TheScreenRectangleCountsWhatLiesInsideTheViewport) {
  struct Case {
    const char* name;
    float direction[3];
    float want;
  };
  // The rectangle is centred on the projected direction, so an edge cuts off half of it and a
  // corner three quarters. The last two rows guard the divide by w: behind the eye w is -1 and the
  // point would otherwise land in mid-screen, and at right angles w is 0.
  const Case cases[] = {
      {"straight ahead", {1, 0, 0}, 1.0f},
      {"on the right edge", {1, 1, 0}, 0.5f},
      {"in the top right corner", {1, 1, 1}, 0.25f},
      {"past the edge", {1, 2, 0}, 0.0f},
      {"behind the eye", {-1, 0, 0}, 0.0f},
      {"at right angles", {0, 1, 0}, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FLOAT_EQ(R_ScreenRectVisibleFraction(c.direction, 16, 16), c.want);
  }
}

// Without query objects the view's slots take the trace: an empty world hides nothing, so the
// fraction is the sprite's share of the screen; another client's slot is left alone.
TEST_F(OcclusionQueryTest, WithoutQueryObjectsTheViewsSlotsAreTraced) {
  const float edge[3] = {1, 1, 0};
  // A third argument of 0 makes the position a direction, used without subtracting the eye's
  // origin.
  const uint16_t mine = R_AllocOcclusionQuery(0, edge, 0, 0, 0);
  const uint16_t theirs = R_AllocOcclusionQuery(1, edge, 0, 0, 0);
  const uint16_t unplaced = R_AllocOcclusionQuery(0, nullptr, 0, 0, 0);
  view_->localClient = 0;
  R_IssueOcclusionQueries(view_.get());
  EXPECT_FLOAT_EQ(R_GetOcclusionQueryVisibility(mine), 0.5f);
  EXPECT_EQ(R_GetOcclusionQueryVisibility(theirs), 0.0f);
  EXPECT_EQ(R_GetOcclusionQueryVisibility(unplaced), 0.0f) << "no position yet";
  EXPECT_TRUE(R_HasViewOcclusionQuery(view_.get()));
}

TEST_F(OcclusionQueryTest, APointIsTestedFromTheEye) {
  parms_.origin[0] = 100.0f;
  // With the eye at x = 100 these lie at +100 and -50. Taken as directions both would be ahead and
  // read 1, so the second expectation fails if the origin is ignored.
  const float ahead[3] = {200, 0, 0}, behind[3] = {50, 0, 0};
  const uint16_t front = R_AllocOcclusionQuery(0, ahead, 1, 0, 0);
  const uint16_t back = R_AllocOcclusionQuery(0, behind, 1, 0, 0);
  R_IssueOcclusionQueries(view_.get());
  EXPECT_FLOAT_EQ(R_GetOcclusionQueryVisibility(front), 1.0f);
  EXPECT_EQ(R_GetOcclusionQueryVisibility(back), 0.0f);
}

TEST_F(OcclusionQueryTest, ARestoredTableKeepsItsFractionsAndDrainsWhatWasInFlight) {
  const float ahead[3] = {1, 0, 0};
  const uint16_t slot = R_AllocOcclusionQuery(3, ahead, 0, 0, 0);
  R_IssueOcclusionQueries(view_.get());  // client 0's view: nothing of client 3 changes
  GfxOcclusionQuery* q = const_cast<GfxOcclusionQuery*>(R_GetOcclusionQuery(slot));
  q->fraction = 0.625f;
  q->lastTraceHit = 9;
  std::vector<uint8_t> buffer(MAX_OCCLUSION_QUERIES * R_OCCLUSION_ARCHIVE_BYTES + 64);
  MemFile out;
  MemFile_InitForWriting(&out, buffer.size(), buffer.data(), true, false);
  R_ArchiveOcclusionQueries(&out);
  MemFile_StartSegment(&out, -1, 0);
  ASSERT_FALSE(out.failed);
  // Freeing the slot and zeroing its fraction make sure that the values checked below come from
  // the archive and not from memory left untouched.
  R_FreeOcclusionQuery(slot);
  q->fraction = 0.0f;
  q->issued[2] = 1;  // a query of the old device was in flight
  MemFile in;
  MemFile_InitForReading(&in, out.size, buffer.data(), false);
  // The same call writes or reads depending on how the MemFile was initialised, so both directions
  // share one field order.
  R_ArchiveOcclusionQueries(&in);
  MemFile_BeginSegmentRead(&in, -1);
  EXPECT_TRUE(q->inUse);
  EXPECT_EQ(q->fraction, 0.625f);
  EXPECT_EQ(q->lastTraceHit, 9u);
  EXPECT_EQ(q->owner, 3u);
  // Reading marks the slot pending and restarts at query 0 with no count, because results of the
  // old device can't be collected any more.
  EXPECT_TRUE(q->pending);
  EXPECT_EQ(q->nextRead, 0u);
  EXPECT_EQ(q->lastSampleCount, ~0ull);
  // Draining happens while the owner's view is issued; with client 0 the slot would be passed over
  // and stay pending.
  view_->localClient = 3;
  R_IssueOcclusionQueries(view_.get());
  EXPECT_FALSE(q->pending);
  EXPECT_EQ(q->issued[2], 0);
}

}  // namespace
