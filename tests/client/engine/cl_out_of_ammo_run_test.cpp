// The engine's own frames run in this process as a player in the team game on the test map,
// holding the bullet rifle, which the HUD may not select once it is empty. The server's game
// script empties it (clip and stock): the player's client game counts it out of ammunition and a
// pull of the trigger clicks on the player's own entity. A rifle item the script then drops
// where the player stands is picked up: its ammunition loads the rifle again, and the server's
// pickup event sounds the own pickup on the player.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "bgame/bg_entity_types.h"
#include "bgame/bg_player_util.h"
#include "bgame/weapons/bg_weapon_ammo.h"
#include "bgame/weapons/bg_weapon_state.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_player_answers.h"
#include "cgame/entities/cg_event_services.h"
#include "cgame/predict/cg_predict.h"
#include "core/config/cmd_buffer.h"
#include "core/platform/com_frame.h"
#include "support/engine_listen_play.h"
#include "support/engine_relay.h"

namespace {

using q7test::Check;

constexpr const char* kEmptyClick = "ui_pulse_text_type";
constexpr const char* kPickupSound = "ui_pulse_text_delete";

// Plain globals, because the observer is handed a bare function that can capture nothing. Nothing
// resets the counts: they start at zero in each scenario since each runs in a death test's own
// process.
int g_clicksOnPlayer = 0;
int g_pickupsOnPlayer = 0;
int g_pickupsElsewhere = 0;
int g_player = -1;
// Runs for the client game's event outputs while it is installed as the observer. Outputs without
// a name are dropped first, as a std::string cannot be built from null.
void NoteSound(const CgEventOutput& out) {
  if (out.kind != CG_OUT_SOUND || !out.name) return;
  const std::string name = out.name;
  if (name == kEmptyClick && out.entityNum == g_player) g_clicksOnPlayer++;
  // The conditional picks the counter and the increment applies to it: with g_player 0, a pickup
  // on entity 0 counts on the player, one on entity 70 elsewhere.
  if (name == kPickupSound) (out.entityNum == g_player ? g_pickupsOnPlayer : g_pickupsElsewhere)++;
}

// Gives -1 without a player state or a weapon, so that a missing weapon passes neither for an
// empty one (== 0) nor for a loaded one (> 0) in the waits below.
int TotalAmmo() {
  const PlayerState* ps = CG_PredictedPlayerState(0);
  return ps && ps->weapon ? BG_GetTotalAmmo(ps, ps->weapon, false) : -1;
}

// Both tests share this run, and pickup adds the last stage. Each stage is entered only if the one
// before it succeeded, so one failure does not cost the patience of every later wait. The result
// is the number of failed checks, or 1 without a server.
int EmptyRifleScenario(bool pickup) {
  uint16_t port = 0;
  auto server = q7test::StartListenServer(&port, {"+set", "g_gametype", "war", "+set", "scr_war_weapon", "q7_bullets_mp"},
                                          "mp_testmap", {}, {}, q7test::EngineStdout::kFile);
  if (!server) return 1;
  q7test::StartEngineInProcess(pickup ? "q7pickup" : "q7outofammo",
                               "+connect 127.0.0.1:" + std::to_string(port) + " +unattended",
                               q7test::InProcessPicture::kSmall);
  const bool active = q7test::RunEngineFramesUntil([]() { return CL_GetConnectionState(0) == CA_ACTIVE; },
                                                   q7test::kEngineStartPatienceMs);
  Check(active, "the player plays on the listen server");
  const bool ready = active && q7test::RunEngineFramesUntil(
                                   [&]() {
                                     const PlayerState* ps = CG_PredictedPlayerState(0);
                                     return ps->weapon && ps->hands[0].weaponState == WEAPON_READY && TotalAmmo() > 0;
                                   },
                                   q7test::kEngineStartPatienceMs);
  Check(ready, "the player holds the bullet rifle, ready and loaded: ammunition " + std::to_string(TotalAmmo()));
  if (ready) {
    const PlayerState* ps = CG_PredictedPlayerState(0);
    // Kept apart from the player state, so that the check after the emptying asks about this same
    // weapon.
    const WeaponValue rifle = ps->weapon;
    Check(!CG_IsWeaponOutOfAmmo(ps, rifle), "a loaded rifle is not out of ammunition");
    // Set before the observer goes in: while it is -1, a sound on the player would not be counted
    // as the player's.
    g_player = ps->clientNum;
    CG_SetEventObserver(NoteSound);
    // A loaded rifle fires: no click.
    CmdBuf_AddText(0, "+attack\n");
    for (int i = 0; i < 10; i++) Com_Frame();
    CmdBuf_AddText(0, "-attack\n");
    // Frames after the release too, so that a click arriving late still counts against the loaded
    // rifle.
    for (int i = 0; i < 10; i++) Com_Frame();
    Check(g_clicksOnPlayer == 0, "a loaded rifle does not click: clicks " + std::to_string(g_clicksOnPlayer));
    Check(server->Send("set scr_player_emptyweapon 1"), "the server takes the command");
    // Send only hands the command over; its effect is awaited in the client's predicted
    // ammunition.
    const bool emptied = q7test::RunEngineFramesUntil([&]() { return TotalAmmo() == 0; }, q7test::kEngineStartPatienceMs);
    Check(emptied, "the script empties the rifle: ammunition " + std::to_string(TotalAmmo()));
    if (emptied) {
      ps = CG_PredictedPlayerState(0);
      Check(CG_IsWeaponOutOfAmmo(ps, rifle), "the emptied rifle is out of ammunition");
      CmdBuf_AddText(0, "+attack\n");
      const bool clicked =
          q7test::RunEngineFramesUntil([&]() { return g_clicksOnPlayer > 0; }, q7test::kEngineStartPatienceMs);
      // Released whether or not it clicked, so that the trigger is not still held when the pickup
      // loads the rifle.
      CmdBuf_AddText(0, "-attack\n");
      Check(clicked, "the trigger of the empty rifle clicks on the player's entity");
      if (pickup) {
        Check(server->Send("set scr_player_emptyweapon 0"), "the server takes the command");
        Check(server->Send("set scr_player_spawnitem weapon_q7_bullets_mp"), "the server takes the command");
        // Nothing but the item's ammunition loads the rifle again.
        const bool picked =
            q7test::RunEngineFramesUntil([&]() { return TotalAmmo() > 0; }, q7test::kEngineStartPatienceMs);
        Check(picked, "the rifle item at the player's feet is picked up and loads the rifle");
        const bool heard =
            q7test::RunEngineFramesUntil([&]() { return g_pickupsOnPlayer > 0; }, q7test::kEngineStartPatienceMs);
        // The wait ends at the first sound; these further frames give a second one time to spoil
        // the count of exactly one.
        for (int i = 0; i < 20; i++) Com_Frame();
        Check(heard && g_pickupsOnPlayer == 1, "the own pickup sounds once on the player: " +
                                                   std::to_string(g_pickupsOnPlayer) + " there, " +
                                                   std::to_string(g_pickupsElsewhere) + " on the item");
      }
    }
    CG_SetEventObserver(nullptr);
    // Needed where the pickup stage, which also clears the setting, was not reached.
    server->Send("set scr_player_emptyweapon 0");
  }
  if (q7test::ScenarioFailures()) {
    const std::string served = server->Stdout();
    // Only the last 4000 characters: 5000 are cut from 1000 on, while 300 are printed whole, the
    // comparison keeping the unsigned subtraction from wrapping.
    fprintf(stderr, "server:\n%s\n%s\n", server->Stderr().c_str(),
            served.substr(served.size() > 4000 ? served.size() - 4000 : 0).c_str());
    for (int n = 0; n < 1024; n++) {
      const ClientEntity* ce = CG_GetClientEntity(0, n);
      if (ce && ce->currentState.eType == ET_ITEM) fprintf(stderr, "item %d at %f %f %f\n", n, ce->lerpOrigin[0], ce->lerpOrigin[1], ce->lerpOrigin[2]);
    }
    const PlayerState* ps = CG_PredictedPlayerState(0);
    fprintf(stderr, "player at %f %f %f\n", ps->origin[0], ps->origin[1], ps->origin[2]);
  }
  // Comes after the output above has been read from the server.
  server->Kill();
  return q7test::ScenarioFailures();
}

int OutOfAmmoScenario() { return EmptyRifleScenario(false); }
int PickupScenario() { return EmptyRifleScenario(true); }

}  // namespace

TEST(EngineOutOfAmmoRunTest, AnEmptiedRifleIsOutOfAmmunitionAndClicksWhenFired) {
  // This style runs the test binary anew for the child, so the engine starts in a fresh process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(q7test::ExitWithScenario(OutOfAmmoScenario), ::testing::ExitedWithCode(0), "");
}

TEST(EngineOutOfAmmoRunTest, ARifleItemFallingWhereThePlayerStandsIsPickedUpAndLoadsTheRifle) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(q7test::ExitWithScenario(PickupScenario), ::testing::ExitedWithCode(0), "");
}
