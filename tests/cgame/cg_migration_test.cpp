// A host migration's weapon selection and HUD timer: saved when it starts, restored after the
// new host's game state, also across the start-up that follows it and clears these records.

#include "cgame/cg_migration.h"

#include <gtest/gtest.h>

#include "cgame/cg_active_frame.h"
#include "cgame/cg_main.h"
#include "cgame/cg_queries.h"
#include "cgame/cg_server_handlers.h"
#include "client/cl_local.h"
#include "core/config/dvar.h"
#include "core/platform/com_frame.h"
#include "net/net_const_strings.h"
#include "support/level_effect_tables.h"
#include "cg_test_process.h"

namespace {

struct SelectionFields {
  uint32_t weapon, alternate, lastWeapon, held;
  int32_t selectTime;
  WeaponValue previous, hud;
  int32_t timerStart, timerEnd, timerValue, timerMode;
};

constexpr SelectionFields kBeforeMigration = {12, 1, 9, 12, 5000, 4, 12, 4000, 64000, 3, 1};
constexpr SelectionFields kAfterward = {20, 0, 21, 20, 7000, 2, 20, 0, 0, 0, 0};
// As a start-up leaves kAfterward: the memory cleared.
constexpr SelectionFields kAfterwardCleared = {20, 0, 0, 0, 7000, 2, 20, 0, 0, 0, 0};

void Write(const SelectionFields& f) {
  CgActiveFrameState* frame = CG_GetActiveFrameState(0);
  frame->weaponSelect = f.weapon;
  frame->weaponSelectAlternate = f.alternate;
  frame->lastWeaponSelect = f.lastWeapon;
  frame->heldWeapon = f.held;
  CgHudWeaponSelection* sel = CG_GetHudWeaponSelection(0);
  sel->selectTime = f.selectTime;
  sel->previousWeapon = f.previous;
  sel->hudWeapon = f.hud;
  CgHudTimer* timer = CG_GetHudTimer(0);
  timer->start = f.timerStart;
  timer->end = f.timerEnd;
  timer->value = f.timerValue;
  timer->mode = f.timerMode;
}

void ExpectFields(const SelectionFields& f, const char* name) {
  const CgActiveFrameState* frame = CG_GetActiveFrameState(0);
  const CgHudWeaponSelection* sel = CG_GetHudWeaponSelection(0);
  const CgHudTimer* timer = CG_GetHudTimer(0);
  EXPECT_EQ(frame->weaponSelect, f.weapon) << name;
  EXPECT_EQ(frame->weaponSelectAlternate, f.alternate) << name;
  EXPECT_EQ(frame->lastWeaponSelect, f.lastWeapon) << name;
  EXPECT_EQ(frame->heldWeapon, f.held) << name;
  EXPECT_EQ(sel->selectTime, f.selectTime) << name;
  EXPECT_EQ(sel->previousWeapon, f.previous) << name;
  EXPECT_EQ(sel->hudWeapon, f.hud) << name;
  EXPECT_EQ(timer->start, f.timerStart) << name;
  EXPECT_EQ(timer->end, f.timerEnd) << name;
  EXPECT_EQ(timer->value, f.timerValue) << name;
  EXPECT_EQ(timer->mode, f.timerMode) << name;
}

class ClientGameMigrationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    q7test::CgTestProcess();
    q7test::RegisterLevelEffectTables(&tables);
    NetConstStrings_Reset();
    CL_ClearConfigstrings(0);
    Dvar_SetBoolByHash(COM_DVAR_SERVER_RUNNING, "", true);
    CG_InitClientGame(0, 1, 0, 0);
  }
  void TearDown() override {
    CG_ShutdownClientGame(0);
    Dvar_SetBoolByHash(COM_DVAR_SERVER_RUNNING, "", false);
  }
  q7test::LevelEffectTables tables;
};

// The client restores when the new host's game state arrives; the start-up for the new host's
// level follows, with or without a shutdown before it.
TEST_F(ClientGameMigrationTest, TheNewHostsClientGameKeepsTheSelectionAndTimer) {
  struct Case {
    const char* name;
    bool save;
    bool shutdown;  // the client game went down during the migration
    int restores;
  };
  const Case cases[] = {
      {"the new host's level starts without a shutdown", true, false, 1},
      {"the client game shut down during the migration", true, true, 1},
      {"a restore without a save", false, false, 1},
      {"a second restore", true, false, 2},
  };
  for (const Case& c : cases) {
    Write(kBeforeMigration);
    if (c.save) CG_SaveMigrationState(0);
    Write(kAfterward);
    if (c.shutdown) CG_ShutdownClientGame(0);
    for (int i = 0; i < c.restores; i++) CG_RestoreMigrationState(0);
    if (c.save && !c.shutdown) ExpectFields(kBeforeMigration, c.name);
    CG_InitClientGame(0, 1, 0, 0);
    ExpectFields(c.save ? kBeforeMigration : kAfterwardCleared, c.name);
    // The restore is spent: the next level's start-up clears the memory as always.
    CG_ShutdownClientGame(0);
    CG_InitClientGame(0, 1, 0, 0);
    EXPECT_EQ(CG_GetActiveFrameState(0)->lastWeaponSelect, 0u) << c.name;
    EXPECT_EQ(CG_GetActiveFrameState(0)->heldWeapon, 0u) << c.name;
  }
}

}  // namespace
