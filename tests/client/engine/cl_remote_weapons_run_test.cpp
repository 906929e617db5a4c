// The engine's own frames run in this process as a player of a listen server in another
// process: the client game installs the level's collision, fills a weapon table of its own in
// the server's order, and the player's shots play without ending the match.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "bgame/weapons/bg_weapon_names.h"
#include "bgame/weapons/bg_weapons.h"
#include "cgame/cg_globals.h"
#include "cgame/weapons/cg_world_weapons.h"
#include "client/cl_local.h"
#include "client/cl_main.h"
#include "collision/cm_load.h"
#include "core/config/cmd_buffer.h"
#include "support/engine_in_process.h"
#include "support/engine_relay.h"

namespace {

using q7test::Check;

std::string WeaponName(uint32_t index) {
  char name[BG_WEAPON_NAME_SIZE];
  BG_GetWeaponBaseName(index, name, sizeof(name));
  return name;
}

int RemoteWeaponsScenario() {
  uint16_t port = 0;
  // The turret map: its turret's weapon is registered by the level after the constant ones.
  auto server = q7test::StartListenServer(&port, {"+set", "g_gametype", "war"}, "mp_testmovers");
  if (!server) {
    fprintf(stderr, "no listen server\n");
    return 1;
  }
  q7test::StartEngineInProcess("q7remoteweap", "+connect 127.0.0.1:" + std::to_string(port) + " +unattended",
                               q7test::InProcessPicture::kSmall);
  const PlayerState* ps = nullptr;
  const bool armed = q7test::RunEngineFramesUntil(
      [&]() {
        ps = CL_GetConnectionState(0) == CA_ACTIVE && cgameGlob[0].nextSnapshot ? &cgameGlob[0].nextSnapshot->ps
                                                                                  : nullptr;
        return ps && BG_GetWeaponIndex(ps->weapon) != 0;
      },
      q7test::kEngineStartPatienceMs);
  Check(armed, "the player plays, armed");
  const CollisionMap* cm = CM_GetCollisionMap();
  Check(cm && cm->name && std::string(cm->name) == "maps/mp/mp_testmovers.d3dbsp",
        "the client game installed the level's collision");
  Check(BG_GetWeaponTableOwner() == BG_WEAPON_TABLE_OWNER_CLIENT_GAME, "the client game owns the weapon table");
  // Every weapon the server named has the client's index of the same name.
  int named = 0;
  for (int i = 1; i < CG_CS_WEAPON_COUNT; i++) {
    const std::string name = CG_WeaponConfigstring(0, CG_CS_WEAPONS + i);
    if (name.empty()) continue;
    named++;
    Check(static_cast<int>(BG_GetNumWeapons()) > i && WeaponName(i) == name,
          "weapon " + std::to_string(i) + " is " + name + ", the client has " + WeaponName(i));
  }
  Check(named >= 2, "the server names the constant rifle and the level's turret: " + std::to_string(named));
  if (armed) {
    Check(WeaponName(BG_GetWeaponIndex(ps->weapon)) == "defaultweapon_mp", "the player holds the rifle");
    // The shot's flash and brass flags are taken by the view weapon in the frame that sets them:
    // the rifle's clip, in the snapshots, tells that the shots were fired.
    const auto clipRounds = []() {
      int32_t rounds = 0;
      for (const PlayerClipRecord& r : cgameGlob[0].nextSnapshot->ps.clipRecords) rounds += r.clip[0] + r.clip[1];
      return rounds;
    };
    const int32_t before = clipRounds();
    CmdBuf_AddText(0, "+attack\n");
    const bool fired = q7test::RunEngineFramesUntil(
        [&]() { return CL_GetConnectionState(0) != CA_ACTIVE || clipRounds() < before; },
        q7test::kEngineStartPatienceMs);
    CmdBuf_AddText(0, "-attack\n");
    Check(fired && CL_GetConnectionState(0) == CA_ACTIVE, "the player fires and the match goes on");
    q7test::RunEngineFramesUntil([]() { return false; }, 1000);
    Check(CL_GetConnectionState(0) == CA_ACTIVE, "still playing a second after the shots");
  }
  if (q7test::ScenarioFailures()) fprintf(stderr, "server:\n%s\n", server->Stderr().c_str());
  server->Kill();
  return q7test::ScenarioFailures();
}

}  // namespace

TEST(EngineRemoteWeaponsRunTest, TheClientGameBuildsTheServersWeaponTableAndItsShotsPlay) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(q7test::ExitWithScenario(RemoteWeaponsScenario), ::testing::ExitedWithCode(0), "");
}
