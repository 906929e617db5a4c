// The level frame's notifies reaching script threads: a trigger touched by three activators is
// notified once per pass with the threads run between, and a player's weapon and firing changes
// are notified to the player.
#include <cstring>
#include <string>

#include "bgame/bg_mantle.h"
#include "bgame/bg_mantle_test_assets.h"
#include "collision/cm_load.h"
#include "core/config/dvar.h"
#include "core/memory/scratch.h"
#include "game/g_entity.h"
#include "game/g_frame.h"
#include "game/g_level.h"
#include "game/g_level_assets.h"
#include "game/g_scr_fields.h"
#include "game/g_script_level_fixture.h"
#include "game/g_spawn.h"
#include "game/g_spawnvars.h"
#include "game/g_trigger.h"
#include "physics/phys_world.h"
#include "script/scr_program_support.h"
#include "server/server.h"
#include "server/sv_configstring.h"

namespace {

class LevelNotifyTest : public ScriptLevelTest {};

TEST_F(LevelNotifyTest, ThreeActivatorsGiveThreeNotifiesInThreePasses) {
  StartWith(Listener("hears", "trigger", "t"), {"hears"});
  GameEntity* trigger = G_Spawn();
  GameEntity* a = G_Spawn();
  GameEntity* b = G_Spawn();
  GameEntity* c = G_Spawn();
  Listen("hears", trigger);
  for (GameEntity* who : {a, b, c}) G_QueueTrigger(trigger, who);
  // A waittill takes one notify: each one reaches the thread only because the threads run
  // after each pass and it waits again.
  G_DeliverTriggerNotifies();
  EXPECT_EQ(Printed(), "t\nt\nt\n");
  // A stale entry (the activator freed since) is dropped without a notify.
  G_QueueTrigger(trigger, a);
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

// The script-struct pass: the game type's begin function once, then its maker once per
// "script_struct" block of the entity text, whatever other blocks stand between.
TEST_F(LevelNotifyTest, ScriptStructsAreMadeInTheirOwnPass) {
  StartWith(
      "function callback\n  CheckParamsEnd\n  PushString \"cb\"\n  CallBuiltin1 print\n  Pop\n  End\n"
      "function begin\n  CheckParamsEnd\n  PushString \"begin\"\n  CallBuiltin1 print\n  Pop\n  End\n"
      "function make\n  CheckParamsEnd\n  PushString \"make\"\n  CallBuiltin1 print\n  Pop\n  PushNewArray\n"
      "  Return\n",
      {"begin", "make", "callback"});
  const std::string text =
      "{\nkey \"classname\" \"worldspawn\"\n}\n{\nkey \"classname\" \"script_struct\"\n}\n"
      "{\nkey \"classname\" \"info_notnull\"\n}\n{\nkey \"classname\" \"Script_Struct\"\n}\n";
  G_SetSpawnStrings(text.c_str(), nullptr);
  G_SetScriptStructHandles(handles.at("begin"), handles.at("make"));
  const uint32_t objects = Scr_GetObjectCount();
  G_SpawnScriptStructs();
  EXPECT_EQ(Printed(), "begin\nmake\nmake\n");
  EXPECT_EQ(Scr_GetObjectCount(), objects) << "the made structs are not kept by the pass";
  G_SetScriptStructHandles(0, 0);
  G_SetSpawnStrings(nullptr, nullptr);
  // The entity callback runs once per call with the entity as self.
  G_SetEntityCallbackHandle(handles.at("callback"));
  G_RunEntityCallback(G_Spawn());
  G_SetEntityCallbackHandle(0);
  G_RunEntityCallback(G_Spawn());
  EXPECT_EQ(Printed(), "begin\nmake\nmake\ncb\n");
}

}  // namespace
