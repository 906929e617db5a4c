// The level frame's notifies reaching script threads: a trigger touched by three activators is
// notified once per pass with the threads run between, and a player's weapon and firing changes
// are notified to the player.
#include <cstring>
#include <string>

#include "bgame/bg_mantle.h"
#include "bgame/bg_mantle_test_assets.h"
#include "game/g_level_assets.h"
#include "bgame/cm_load.h"
#include "core/config/dvar.h"
#include "core/memory/scratch.h"
#include "game/g_entity.h"
#include "game/g_frame.h"
#include "game/g_level.h"
#include "physics/phys_world.h"
#include "script/scr_program_support.h"
#include "server/server.h"
#include "server/sv_configstring.h"

namespace {

// A thread on its entity parameter that prints its word at every notify of that name.
std::string Listener(const char* function, const char* notify, const char* word) {
  return std::string("function ") + function + "\n  CreateLocalFromParam e\n  CheckParamsEnd\nagain:\n  PushString \"" +
         notify + "\"\n  PushLocal e\n  WaitTill\n  PopToFrame\n  PushString \"" + word +
         "\"\n  CallBuiltin1 print\n  Pop\n  LoopBack again\n";
}

class LevelNotifyTest : public ScriptProgramTest {
 protected:
  void SetUp() override {
    ScriptProgramTest::SetUp();
    static const bool ready = (Scratch_Init(), Phys_Startup(), true);
    (void)ready;
    Dvar_Shutdown();
    Dvar_Init();
    Phys_RegisterSettings();
    std::memset(g_sv.configstrings, 0, sizeof(g_sv.configstrings));
    g_sv.emptyConfigstring = 0;
    SV_InitConfigstrings();
    Phys_Init();
    map = *CM_GetCollisionMap();
    ents = {};
    ents.entityString = kWorld;
    ents.length = static_cast<uint32_t>(std::strlen(kWorld) + 1);
    map.mapEnts = &ents;
    uint32_t checksum = 0;
    CM_InstallMap(&map, &checksum);
  }
  void TearDown() override {
    if (G_LevelIsRunning()) G_ShutdownLevel(false);
    BG_ShutdownMantleAnims();
    CM_ClearCollisionMap(&map);
    ScriptProgramTest::TearDown();
  }
  // Loads the listeners, then starts the level (which starts the VM).
  void StartWith(const std::string& source, std::initializer_list<const char*> functions) {
    RegisterMantleAnims();
    Load("file t\n" + source, {{HITLOC_TABLE_FILE, ContentHitLocationTable()}});
    for (const char* f : functions) handles[f] = Handle("t", f);
    Scr_EndLoadScripts();
    loading_ = false;
    G_InitLevel(1000, 1, false, true, false);
  }
  void Listen(const char* function, GameEntity* ent) {
    Scr_AddEntityNum(ent->s.number, 0);
    Scr_ExecThread(handles.at(function), 1);
    Scr_ClearOutParams();
  }
  static constexpr const char* kWorld = "{\nkey \"classname\" \"worldspawn\"\n}\n";
  CollisionMap map;
  MapEntities ents;
  std::map<std::string, uint32_t> handles;
};

TEST_F(LevelNotifyTest, ThreeActivatorsGiveThreeNotifiesInThreePasses) {
  StartWith(Listener("hears", "trigger", "t"), {"hears"});
  GameEntity* trigger = G_Spawn();
  GameEntity* a = G_Spawn();
  GameEntity* b = G_Spawn();
  GameEntity* c = G_Spawn();
  Listen("hears", trigger);
  for (GameEntity* who : {a, b, c}) G_AddPendingTrigger(trigger, who);
  // A waittill takes one notify: each one reaches the thread only because the threads run
  // after each pass and it waits again.
  G_DeliverTriggerNotifies();
  EXPECT_EQ(Printed(), "t\nt\nt\n");
  // A stale entry (the activator freed since) is dropped without a notify.
  G_AddPendingTrigger(trigger, a);
  G_ReleaseEntity(a);
  G_DeliverTriggerNotifies();
  EXPECT_EQ(Printed(), "t\nt\nt\n");
}

TEST_F(LevelNotifyTest, WeaponAndFiringChangesReachThePlayer) {
  StartWith(Listener("changes", "weapon_change", "w") + Listener("fires", "begin_firing", "f") +
                Listener("stops", "end_firing", "e"),
            {"changes", "fires", "stops"});
  GameEntity* player = &G_GetEntities()[0];
  G_InitEntity(player);
  for (const char* f : {"changes", "fires", "stops"}) Listen(f, player);
  PlayerState* ps = &player->client->ps;
  ps->weapon = 0;
  G_RunLevelFrame(1050);
  EXPECT_EQ(Printed(), "");
  ps->hands[0].weaponState = 6;
  G_RunLevelFrame(1100);
  EXPECT_EQ(Printed(), "f\n");
  ps->hands[0].weaponState = 0;
  ps->pm_type = 7;  // a dead player never fires
  G_RunLevelFrame(1150);
  EXPECT_EQ(Printed(), "f\ne\n");
  ps->hands[0].weaponState = 7;
  G_RunLevelFrame(1200);
  EXPECT_EQ(Printed(), "f\ne\n");
}

}  // namespace
