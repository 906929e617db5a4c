// Entity handles registered with their targets: setting, re-pointing and clearing, the release
// that clears every handle to an entity, and the node pool's limit.
#include "ai/ai_enthandle.h"

#include <gtest/gtest.h>

#include <vector>

#include "game/g_level.h"
#include "support/expect_error.h"

namespace {

// Checks that handles to an entity are emptied when it is released, using nodes from a fixed pool
// that tie each handle to its target. SetUp resets the pool, so each test starts with its nodes
// free. The entities are taken straight from the level's array by index.
class EntHandleTest : public ::testing::Test {
 protected:
  void SetUp() override { EntHandle_Init(); }
  GameEntity* ent(int n) { return &G_GetEntities()[n]; }
};

TEST_F(EntHandleTest, HandlesFollowTheirTargetUntilItIsFreed) {
  EntHandle a{}, b{}, c{};
  EntHandle_SetEnt(&a, ent(200));
  EntHandle_SetEnt(&b, ent(200));
  EntHandle_SetEnt(&c, ent(300));
  // The handle stores the entity number plus one, 200 as 201, which leaves 0 to mean no entity.
  EXPECT_EQ(a.number, 201);
  EXPECT_NE(a.node, 0);
  EXPECT_EQ(EntHandle_GetEnt(&b), ent(200));
  const EntHandle before = a;
  EntHandle_SetEnt(&a, ent(200));
  EXPECT_EQ(a.node, before.node) << "the same target keeps its node";
  EntHandle_FreeEnt(ent(200));
  for (const EntHandle* h : {&a, &b}) {
    EXPECT_EQ(h->number, 0);
    EXPECT_EQ(h->node, 0);
  }
  EXPECT_EQ(EntHandle_GetEnt(&c), ent(300));
  EntHandle_SetEnt(&c, ent(301));
  EntHandle_FreeEnt(ent(300));
  EXPECT_EQ(EntHandle_GetEnt(&c), ent(301)) << "re-pointed: the old target's release leaves it";
  EntHandle_SetEnt(&c, nullptr);
  EXPECT_EQ(c.number, 0);
  EntHandle_FreeEnt(ent(301));  // nothing refers to it any more
}

TEST_F(EntHandleTest, ThePoolHolds4095HandlesAndTakesBackFreedNodes) {
  // One less than the node count, since node 0 stands for no node.
  std::vector<EntHandle> handles(ENT_HANDLE_NODE_COUNT - 1);
  for (int round = 0; round < 2; round++) {
    // The second round fits only if releasing the seven entities gave back every node of the
    // first.
    for (size_t i = 0; i < handles.size(); i++) EntHandle_SetEnt(&handles[i], ent(static_cast<int>(i % 7)));
    for (int n = 0; n < 7; n++) EntHandle_FreeEnt(ent(n));
  }
  for (EntHandle& h : handles) EntHandle_SetEnt(&h, ent(9));
  EntHandle one{};
  Q7_EXPECT_COM_ERROR(EntHandle_SetEnt(&one, ent(9)), 1, "ENT_HANDLE_COUNT exceeded - increase size");
}

}  // namespace
