// The game's physics worlds: creation from the capacity table, the seeds and gravity of a new
// world, the create and destroy flags, the callbacks that survive a destroy, and the heap.
#include <gtest/gtest.h>

#include <vector>

#include "core/config/dvar.h"
#include "core/platform/sys_thread.h"
#include "physics/kestrel/wq_body.h"
#include "physics/phys_world.h"

namespace {

// Checks the game's physics worlds from two sides: through the Phys_ getters and through the
// library world whose handle each game world holds. The fixture starts the system once per
// process, initialises physics before each test and destroys both groups of worlds after it, so a
// test may end with its worlds still alive. The two empty functions do no work and serve as
// addresses to compare.
void NoContact(wqBodyHandle, wqBodyHandle, const float*, const float*, float, float, bool, int) {}
void NoPoint(const float*, const float*) {}

class PhysWorldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The initialiser of a function static runs once, and the comma operator fixes its order: main
    // thread, dvars, then physics startup. Later tests skip it.
    static const bool ready = (Sys_InitMainThread(), Dvar_Init(), Phys_Startup(), true);
    (void)ready;
    Phys_Init();
  }
  void TearDown() override {
    // Runs even after tests that created no worlds or already destroyed them, so both calls must
    // accept absent worlds.
    Phys_DestroyServerWorld();
    Phys_DestroyClientWorlds();
  }
};

TEST_F(PhysWorldTest, ServerWorldTakesItsCapacitiesSeedAndGravity) {
  Phys_CreateServerWorld();
  const PhysWorld* w = Phys_GetWorld(PHYS_WORLD_SERVER);
  ASSERT_LT(w->libraryWorld, WQ_MAX_WORLDS);
  const wqWorld* lib = wqWorld_Get(w->libraryWorld);
  EXPECT_EQ(lib->bodies.capacity, 1544);
  EXPECT_EQ(lib->fixtures.capacity, 2056);
  EXPECT_EQ(Phys_GetWorldSettings(PHYS_WORLD_SERVER)->continuousAgainstKinematic, 1);
  EXPECT_EQ(Phys_GetMaxBodies(PHYS_WORLD_SERVER), 1544);
  // Unsigned subtraction wraps instead of going negative: the expected seed is 0x89ABCE12.
  EXPECT_EQ(w->randomSeed, 35u - 0x76543211u);
  EXPECT_EQ(w->interpolationFraction, 1.0f);
  float g[3];
  Phys_GetGravity(PHYS_WORLD_SERVER, g);
  EXPECT_EQ(g[0], 0.0f);
  EXPECT_EQ(g[1], 0.0f);
  EXPECT_EQ(g[2], -800.0f);
  EXPECT_EQ(Phys_GetWorldForLibraryWorld(w->libraryWorld), PHYS_WORLD_SERVER);
  // No map physics: the static body exists and has no fixtures.
  ASSERT_NE(w->staticBody.index, WQ_INVALID_INDEX);
  EXPECT_EQ(wqBody_GetType(w->staticBody), 2);
  EXPECT_EQ(wqBody_GetFirstFixture(w->staticBody).index, WQ_INVALID_INDEX);
}

TEST_F(PhysWorldTest, NominalStepsByWorld) {
  const struct {
    int world, msec;
  } cases[] = {{0, 17}, {1, 17}, {2, 17}, {3, 1}, {34, 1}, {35, 50}};
  for (const auto& c : cases) EXPECT_EQ(Phys_GetNominalStepMsec(c.world), c.msec) << c.world;
}

TEST_F(PhysWorldTest, GroupsAreCreatedAndDestroyedOnce) {
  Phys_CreateClientWorlds();
  const uint16_t first = Phys_GetLibraryWorld(0);
  Phys_CreateClientWorlds();
  EXPECT_EQ(Phys_GetLibraryWorld(0), first);
  int live = 0;
  // Scans the whole library table, not just the client handles, so a second set made by the
  // repeated create would raise the count.
  for (int w = 0; w < WQ_MAX_WORLDS; w++) live += wqWorld_Get(static_cast<uint16_t>(w)) != nullptr;
  EXPECT_EQ(live, PHYS_CLIENT_WORLD_COUNT);
  EXPECT_EQ(wqWorld_Get(Phys_GetLibraryWorld(3))->bodies.capacity, 59);
  Phys_DestroyClientWorlds();
  Phys_DestroyClientWorlds();
  EXPECT_EQ(Phys_GetLibraryWorld(0), PHYS_NO_LIBRARY_WORLD);
  EXPECT_FALSE(Phys_ClientWorldsExist());
  // The handle saved before the destroy must no longer lead back to a game world; -1 means none.
  EXPECT_EQ(Phys_GetWorldForLibraryWorld(first), -1);
}

TEST_F(PhysWorldTest, CallbacksSurviveADestroyAndTheStaticBodyItsData) {
  Phys_CreateServerWorld();
  Phys_SetContactCallback(PHYS_WORLD_SERVER, NoContact);
  Phys_SetPointContactCallback(PHYS_WORLD_SERVER, NoPoint);
  Phys_DestroyServerWorld();
  EXPECT_EQ(Phys_GetWorld(PHYS_WORLD_SERVER)->staticBody.index, WQ_INVALID_INDEX);
  Phys_WorldCreate(PHYS_WORLD_SERVER);
  // Nothing set the callbacks after the destroy, so these values can only have been kept across
  // it.
  EXPECT_EQ(Phys_GetWorld(PHYS_WORLD_SERVER)->contactCallback, NoContact);
  EXPECT_EQ(Phys_GetWorld(PHYS_WORLD_SERVER)->pointContactCallback, NoPoint);
  Phys_WorldDestroy(PHYS_WORLD_SERVER);
  // Repeated creation gives the static body's data back each time: the pool never runs dry.
  for (int i = 0; i < 2000; i++) {
    Phys_WorldCreate(PHYS_WORLD_SERVER);
    // 2000 passes exceed the server's 1544 bodies, so losing one entry per pass would empty the
    // pool before the loop ends.
    ASSERT_NE(Phys_GetWorld(PHYS_WORLD_SERVER)->staticBody.index, WQ_INVALID_INDEX) << i;
    Phys_WorldDestroy(PHYS_WORLD_SERVER);
  }
}

TEST_F(PhysWorldTest, HeapAndUserDataPools) {
  EXPECT_EQ(Phys_HeapAlloc(0, 16), nullptr);
  EXPECT_EQ(Phys_HeapAlloc(-4, 16), nullptr);
  void* p = Phys_HeapAlloc(64, 16);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
  Phys_HeapFree(p);
  Phys_HeapFree(nullptr);
  // A world's pool holds its body capacity, then yields null.
  std::vector<PhysBodyUserData*> taken;
  // World 3 is not created in this test: its pool is usable after Phys_Init alone.
  for (int i = 0; i < Phys_GetMaxBodies(3); i++) taken.push_back(Phys_AllocBodyUserData(3));
  for (PhysBodyUserData* d : taken) ASSERT_NE(d, nullptr);
  EXPECT_EQ(Phys_AllocBodyUserData(3), nullptr);
  for (PhysBodyUserData* d : taken) Phys_FreeBodyUserData(3, d);
  // The pool was empty a moment ago, so this succeeds only if the frees returned entries to it.
  EXPECT_NE(Phys_AllocBodyUserData(3), nullptr);
}

}  // namespace
