// The weapon state machine's share of a player move: BG_PlayerMove in the movement test world
// (which ends every step with the weapon update) against the weapon code that movement runs in
// each step (spread, the aiming flag and PM_UpdateWeapon) on its own, for the same commands.
// Scripts: idle (weapon held, nothing pressed), firing (an automatic rifle held down, with the
// reloads its clip asks for) and mixed (firing, aiming, reloading, a grenade and walking).

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "../tests/bgame/bg_pmove_moves_scene.cpp"
#include "../tests/bgame/bg_pmove_scene.cpp"
#include "../tests/bgame/weapons/bg_weapon_builder.cpp"
#include "../tests/collision/cm_builder.cpp"
#include "bgame/bg_aim.h"
#include "bgame/bg_player_util.h"
#include "bgame/bg_pmove.h"
#include "bgame/weapons/bg_weapon_ammo.h"
#include "bgame/weapons/bg_weapon_rules.h"
#include "bgame/weapons/bg_weapon_state.h"
#include "bgame/weapons/bg_weapons.h"

namespace {

enum Script { IDLE, FIRING, MIXED };

struct World {
  CmMapBuilder builder;
  TestXAnim idle = {"viewmodel_idle", {}};
  std::unique_ptr<WeaponBuilder> rifle, frag;
  uint32_t rifleIndex = 0, fragIndex = 0;
  World() {
    PmBuildScene(&builder);
    CmInstall(&builder);
    PmInstallRows();
    BG_ClearWeaponTable();
    BG_ResetAttachmentCombos();
    rifle = std::make_unique<WeaponBuilder>(bg_test_weapons::AutomaticRifle());
    rifle->Anim(1, reinterpret_cast<const XAnim*>(&idle));
    frag = std::make_unique<WeaponBuilder>(bg_test_weapons::CookableGrenade());
    frag->Anim(1, reinterpret_cast<const XAnim*>(&idle));
    rifleIndex = BG_SetupWeaponDef(rifle->def(), nullptr, true);
    fragIndex = BG_SetupWeaponDef(frag->def(), nullptr, true);
  }
};

World* TheWorld() {
  static World* world = new World();
  return world;
}

void StartPlayer(PlayerState* ps) {
  const World* w = TheWorld();
  std::memset(ps, 0, sizeof(PlayerState));
  ps->commandTime = 10000;
  ps->gravity = 800;
  ps->speed = 190;
  ps->moveSpeedScale = 1.0f;
  ps->viewHeightTarget = PM_VIEWHEIGHT_STAND;
  ps->viewHeightCurrent = 60.0f;
  ps->groundEntityNum = BG_ENTITY_NONE;
  ps->moverEntityNum = BG_ENTITY_NONE;
  ps->usedEntityNum = BG_ENTITY_NONE;
  ps->meleeChargeEnt = BG_ENTITY_NONE;
  ps->throwbackEntity = BG_ENTITY_NONE;
  ps->heldGrenadeEntity = BG_ENTITY_NONE;
  ps->origin[2] = PmRestZ(0.0f);
  ps->aimSpreadCap = 1.0f;
  ps->breathSwayScale = 1.0f;
  ps->statusFlags = PSF_ADS_ALLOWED;
  ps->weapon = w->rifleIndex;
  ps->weapons[0] = w->rifleIndex;
  ps->weapons[1] = w->fragIndex;
  ps->offHandPrimary = w->fragIndex;
  BG_SetClipAmmo(ps, BG_GetWeaponClipType(w->rifleIndex, false), 0, 30);
  BG_SetPlayerAmmo(ps, BG_GetWeaponAmmoType(w->rifleIndex, false), 90);
  BG_SetClipAmmo(ps, BG_GetWeaponClipType(w->fragIndex, false), 0, 1);
}

// The command of step i of a script; every script starts over after 200 commands.
UserCmd CommandFor(Script script, int i, int32_t serverTime, WeaponValue weapon) {
  UserCmd c{};
  c.serverTime = serverTime;
  c.weapon = weapon;
  const int k = i % 200;
  switch (script) {
    case IDLE:
      break;
    case FIRING:
      c.buttons = BUTTON_ATTACK;
      break;
    case MIXED:
      if (k < 30) c.buttons = BUTTON_ATTACK;
      if (k >= 30 && k < 60) c.buttons = BUTTON_ATTACK | BUTTON_ADS;
      if (k == 60) c.buttons = BUTTON_RELOAD;
      if (k >= 110 && k < 140) c.buttons = BUTTON_LETHAL;
      if (k >= 160) {
        c.forwardmove = 127;
        c.angles[1] = static_cast<int32_t>(static_cast<float>(k * 3) * 65536.0f / 360.0f);
      }
      break;
  }
  return c;
}

// The server's move record for a command: new for each command, the previous one handed back.
void StartRecord(PlayerMoveState* pm, PlayerState* ps, const UserCmd& cmd, const UserCmd& old) {
  std::memset(pm, 0, sizeof(*pm));
  pm->ps = ps;
  pm->cmd = cmd;
  pm->oldcmd = old;
  pm->tracemask = MASK_PLAYER_ALIVE;
  pm->gameModule = GAME_MODULE_GAME;
}

void BM_Move(benchmark::State& state) {
  const Script script = static_cast<Script>(state.range(0));
  PlayerState* ps = static_cast<PlayerState*>(std::calloc(1, sizeof(PlayerState)));
  StartPlayer(ps);
  PlayerMoveState pm;
  UserCmd old{};
  int i = 0;
  for (auto _ : state) {
    if (i % 200 == 0) StartPlayer(ps);
    const UserCmd cmd = CommandFor(script, i, ps->commandTime + 50, ps->weapon);
    StartRecord(&pm, ps, cmd, old);
    BG_PlayerMove(&pm);
    old = cmd;
    ++i;
  }
  benchmark::DoNotOptimize(ps->hands[0].weaponTime);
  state.SetItemsProcessed(state.iterations());
  std::free(ps);
}

// The same commands through the weapon code alone, as movement calls it in a step.
void BM_WeaponShare(benchmark::State& state) {
  const Script script = static_cast<Script>(state.range(0));
  PlayerState* ps = static_cast<PlayerState*>(std::calloc(1, sizeof(PlayerState)));
  StartPlayer(ps);
  PlayerMoveState pm;
  PlayerMoveLocals pml;
  UserCmd old{};
  int i = 0;
  uint64_t events = 0;
  for (auto _ : state) {
    if (i % 200 == 0) StartPlayer(ps);
    const UserCmd cmd = CommandFor(script, i, ps->commandTime + 50, ps->weapon);
    StartRecord(&pm, ps, cmd, old);
    std::memset(&pml, 0, sizeof(pml));
    pml.msec = 50;
    pml.frametime = 0.05f;
    pml.seed = static_cast<uint32_t>(cmd.serverTime);
    ps->commandTime = cmd.serverTime;
    ps->groundEntityNum = CM_ENTITY_WORLD;
    const uint32_t before = ps->eventSequence;
    PM_UpdateAimSpreadScale(&pm, &pml);
    PM_UpdateAimDownSightFlag(&pm, &pml);
    PM_UpdateWeapon(&pm, &pml);
    events += (ps->eventSequence - before) & 255;
    old = cmd;
    ++i;
  }
  benchmark::DoNotOptimize(ps->hands[0].weaponTime);
  state.SetItemsProcessed(state.iterations());
  state.counters["events/move"] =
      static_cast<double>(events) / static_cast<double>(state.iterations());
  std::free(ps);
}

BENCHMARK(BM_Move)->ArgName("script")->Arg(IDLE)->Arg(FIRING)->Arg(MIXED);
BENCHMARK(BM_WeaponShare)->ArgName("script")->Arg(IDLE)->Arg(FIRING)->Arg(MIXED);

}  // namespace

BENCHMARK_MAIN();
