/*
 * Checks the state that FX_InitSystem leaves, the relocation of the sight-blocker pointers and the
 * packed word behind the queue lock and the turnstile. Free lists are walked link by link and
 * compared with the pool limits, which shows that those pools start whole and in index order. The
 * lock tests run on one thread and read the bytes of the word directly, so they check its counting
 * and not contention.
 */
#include "fx/fx_system.h"

#include <gtest/gtest.h>

#include "fx/fx_spawn.h"

namespace {

class FxSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FX_InitSystem(0);
    sys = FX_GetSystem(0);
  }
  void TearDown() override { FX_ShutdownSystem(0); }
  EffectSystem* sys = nullptr;
};

// Walks a free list threaded through `next` and returns its length, checking index order.
template <typename T, typename Next>
int FreeListLength(const T* pool, uint32_t head, int capacity, Next next) {
  int n = 0;
  for (uint32_t i = head; i != FX_HANDLE_NONE; i = next(pool[i]), ++n) {
    EXPECT_EQ(i, static_cast<uint32_t>(n));
    // A list tied into a loop would not reach FX_HANDLE_NONE, so the walk gives up past the
    // capacity and -1 fails the caller's length check.
    if (n > capacity) return -1;
  }
  return n;
}

TEST_F(FxSystemTest, InitLeavesRingPoolsAndHeader) {
  // Slot k starts with the handle 17 * k, so the last slot, 2047, holds 34799.
  for (int k = 0; k < FX_EFFECT_LIMIT; ++k) ASSERT_EQ(sys->ring[k], 17u * k);
  EXPECT_EQ(sys->ring[FX_EFFECT_LIMIT - 1], 17u * 2047);
  EXPECT_EQ(sys->firstActive, 0);
  EXPECT_EQ(sys->endActive, 0);
  EXPECT_EQ(sys->reserveActive, 0);
  // Generic, so one lambda serves the pools whose records link through nextFree; nx does the same
  // for those that link through next.
  auto nf = [](const auto& r) { return r.nextFree; };
  EXPECT_EQ(FreeListLength(sys->elems, sys->freeElem, FX_ELEM_LIMIT, nf), FX_ELEM_LIMIT);
  EXPECT_EQ(FreeListLength(sys->bolts, sys->freeBolt, FX_BOLT_LIMIT, nf), FX_BOLT_LIMIT);
  EXPECT_EQ(FreeListLength(sys->stateBlocks, sys->freeStateBlock, FX_STATE_BLOCK_LIMIT, nf), FX_STATE_BLOCK_LIMIT);
  EXPECT_EQ(FreeListLength(sys->particleSims, sys->freeParticleSim, FX_PARTICLE_SIM_LIMIT, nf), FX_PARTICLE_SIM_LIMIT);
  EXPECT_EQ(FreeListLength(sys->particleBlocks, sys->freeParticleBlock, FX_PARTICLE_BLOCK_LIMIT, nf),
            FX_PARTICLE_BLOCK_LIMIT);
  EXPECT_EQ(FreeListLength(sys->physImpacts, sys->freePhysImpact, FX_PHYS_IMPACT_LIMIT, nf), FX_PHYS_IMPACT_LIMIT);
  auto nx = [](const auto& r) { return r.next; };
  EXPECT_EQ(FreeListLength(sys->trails, sys->freeTrail, FX_TRAIL_LIMIT, nx), FX_TRAIL_LIMIT);
  EXPECT_EQ(FreeListLength(sys->trailElems, sys->freeTrailElem, FX_TRAIL_ELEM_LIMIT, nx), FX_TRAIL_ELEM_LIMIT);
  // Request links are signed and end in a negative index, which is mapped to FX_HANDLE_NONE for
  // the shared walk.
  auto rq = [](const FxSpawnRequest& r) { return r.next < 0 ? FX_HANDLE_NONE : static_cast<uint32_t>(r.next); };
  // Starts at a fixed 0 because the real head also carries a tag; the check after it confirms that
  // the head's index is 0.
  EXPECT_EQ(FreeListLength(sys->requests, 0, FX_SPAWN_REQUEST_LIMIT, rq), FX_SPAWN_REQUEST_LIMIT);
  EXPECT_EQ(FX_TaggedHeadIndex(sys->requestFreeHead->load()), 0);
  EXPECT_LT(sys->pendingHead->load(), 0);
  EXPECT_EQ(sys->elemMap[0][0], FX_HANDLE16_NONE);
  EXPECT_EQ(sys->elemMap[FX_ELEM_LIMIT - 1][1], FX_HANDLE16_NONE);
  EXPECT_EQ(sys->elemNext[123], FX_HANDLE_NONE);
  EXPECT_EQ(sys->elemPrev[FX_ELEM_LIMIT - 1], FX_HANDLE_NONE);
  EXPECT_EQ(sys->spotLightEffects[0], FX_HANDLE_NONE);
  EXPECT_EQ(sys->spotLightEffects[1], FX_HANDLE_NONE);
  EXPECT_EQ(sys->flags.load(), FX_SYSTEM_QUEUES_OPEN);
  EXPECT_EQ(sys->prevTime, -1);
  EXPECT_EQ(sys->time, 0);
  EXPECT_EQ(sys->frameCount, 1);
  EXPECT_EQ(sys->cullView.valid, 0u);
  EXPECT_NE(sys->sightBlockersRead, sys->sightBlockersWrite);
  EXPECT_EQ(sys->sightBlockersRead->count, 0);
}

TEST_F(FxSystemTest, SightBlockerPointersFollowAMovedImage) {
  FxSightBlockerList* read = sys->sightBlockersRead;
  FxSightBlockerList* write = sys->sightBlockersWrite;
  // The shift is in bytes. The test reads nothing through the shifted pointers, and the second
  // call moves them back before the system is shut down.
  FX_RelocateSightBlockers(sys, 64);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(sys->sightBlockersRead), reinterpret_cast<uint8_t*>(read) + 64);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(sys->sightBlockersWrite), reinterpret_cast<uint8_t*>(write) + 64);
  FX_RelocateSightBlockers(sys, -64);
  EXPECT_EQ(sys->sightBlockersRead, read);
}

TEST(FxQueueLockTest, TicketsAndServingWrapAfter256Rounds) {
  std::atomic<int32_t> word{0};
  // Each round takes ticket i and hands the turn to i + 1, both kept in 8 bits: in the last round
  // ticket 255 is served and the next turn is 0.
  for (uint32_t i = 0; i < 256; ++i) {
    ASSERT_EQ(FX_LockQueues(&word), i);
    ASSERT_EQ(FX_UnlockQueues(&word), (i + 1) & 0xFF);
    ASSERT_EQ((static_cast<uint32_t>(word.load()) >> 8) & 0xFF, (i + 1) & 0xFF);
  }
  // The mask also takes in bits 16 to 23, so a carry out of the ticket byte at the wrap would
  // show.
  EXPECT_EQ(static_cast<uint32_t>(word.load()) & 0xFFFFFF, 0u);
  EXPECT_EQ(FX_LockQueues(&word), 0u);
}

TEST(FxQueueLockTest, TurnstileLetsWaitersThroughInTicketOrder) {
  std::atomic<int32_t> word{0};
  // Neither wait blocks here although nothing has arrived yet; each adds one to bits 8 to 15. The
  // two arrivals then bring both bits 0 to 7 and bits 16 to 23 to 2.
  FX_TurnstileWait(&word);
  FX_TurnstileWait(&word);
  EXPECT_EQ((static_cast<uint32_t>(word.load()) >> 8) & 0xFF, 2u);
  FX_TurnstileArrive(&word);
  FX_TurnstileArrive(&word);
  EXPECT_EQ(static_cast<uint32_t>(word.load()) & 0xFF, 2u);
  EXPECT_EQ((static_cast<uint32_t>(word.load()) >> 16) & 0xFF, 2u);
}

}  // namespace
