/*
 * Provides the fixture that movement tests derive from: it installs the collision scene and weapon
 * rows, owns one player and advances it command by command. Cmd stamps a command relative to
 * last_, Run passes it through BG_PlayerMove and then updates last_, lastMove_ and events_, and
 * Hold repeats the pair. Since Cmd reads what Run stores, build each command after the previous
 * one has run, or two commands get the same time.
 */
#pragma once
// A player in the movement world: a fresh player state standing on the floor with a rifle,
// commands built from buttons and movement bytes, and the server's way of running them (a
// zeroed move record per command, the previous command handed back).

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "bg_pmove_scene.h"
#include "bgame/bg_pmove.h"
#include "bgame/bg_pmove_weapon.h"
#include "bgame/weapons/bg_weapon_test_support.h"
#include "collision/cm_builder.h"

struct PmEvent {
  uint32_t event;
  uint32_t parm;
  bool operator==(const PmEvent& o) const { return event == o.event && parm == o.parm; }
};

// A full turn is 65536 units, so 90 degrees gives 16384 and -90 gives -16384; the cast drops any
// fraction toward zero.
inline int32_t PmYawUnits(float yaw) { return static_cast<int32_t>(yaw * 65536.0f / 360.0f); }

class PmoveTest : public WeaponTableTest {
 protected:
  static constexpr int32_t kStartTime = 10000;

  void SetUp() override {
    WeaponTableTest::SetUp();
    // Built on the first SetUp and kept for the whole process, so tests share one scene and just
    // install it again.
    static CmMapBuilder* builder = [] {
      auto* b = new CmMapBuilder();
      PmBuildScene(b);
      return b;
    }();
    CmInstall(builder);
    PmInstallRows();
    rifle_ = Add(WeaponBuilder("q7_move_rifle_mp")
                     .Float(WEAPON_KEY_MOVE_SPEED_SCALE, 1.0f)
                     .Float(WEAPON_KEY_ADS_MOVE_SPEED_SCALE, 0.5f)
                     .Float(WEAPON_KEY_SPRINT_DURATION_SCALE, 1.0f));
    // NewPlayer copies rifle_ into the player, so the weapon has to be added first.
    ps_ = NewPlayer(0.0f, 0.0f, PmRestZ(0.0f));
  }

  void TearDown() override {
    PmRestoreRows();
    WeaponTableTest::TearDown();
  }

  // The state comes from calloc, so it must go back through free rather than delete.
  struct FreePlayer {
    void operator()(PlayerState* p) const { std::free(p); }
  };
  using PlayerPtr = std::unique_ptr<PlayerState, FreePlayer>;

  PlayerPtr NewPlayer(float x, float y, float z) {
    PlayerPtr ps(static_cast<PlayerState*>(std::calloc(1, sizeof(PlayerState))));
    ps->commandTime = kStartTime;
    ps->origin[0] = x;
    ps->origin[1] = y;
    ps->origin[2] = z;
    ps->gravity = 800;
    ps->speed = 190;
    ps->moveSpeedScale = 1.0f;
    ps->viewHeightTarget = PM_VIEWHEIGHT_STAND;
    ps->viewHeightCurrent = static_cast<float>(PM_VIEWHEIGHT_STAND);
    ps->groundEntityNum = BG_ENTITY_NONE;
    ps->moverEntityNum = BG_ENTITY_NONE;
    ps->usedEntityNum = BG_ENTITY_NONE;
    ps->meleeChargeEnt = BG_ENTITY_NONE;
    ps->deadYaw = 999;
    ps->weapon = rifle_;
    ps->weapons[0] = rifle_;
    return ps;
  }

  // A command ending msec after the previous one.
  UserCmd Cmd(int32_t msec, int8_t forward = 0, int8_t right = 0, uint32_t buttons = 0,
              float yaw = 0.0f) const {
    UserCmd c{};
    c.serverTime = last_.serverTime + msec;
    // Before the first Run there is no previous command, so time counts from the player: Cmd(50)
    // gives 10050, and after it has run, 10100.
    if (last_.serverTime == 0) c.serverTime = ps_->commandTime + msec;
    c.forwardmove = forward;
    c.rightmove = right;
    c.buttons = buttons;
    c.angles[1] = PmYawUnits(yaw);
    c.weapon = ps_->weapon;
    return c;
  }

  // The server's way: a zeroed record per command, module 1, the previous command as sent.
  void Run(const UserCmd& cmd, PlayerState* ps = nullptr, uint8_t module = GAME_MODULE_GAME) {
    if (!ps) ps = ps_.get();
    const uint32_t before = ps->eventSequence;
    PlayerMoveState pm;
    std::memset(&pm, 0, sizeof(pm));
    pm.ps = ps;
    pm.cmd = cmd;
    pm.oldcmd = last_;
    pm.tracemask = ps->pm_type >= PM_TYPE_DEAD ? MASK_PLAYER_DEAD : MASK_PLAYER_ALIVE;
    pm.gameModule = module;
    BG_PlayerMove(&pm);
    last_ = cmd;
    lastMove_ = pm;
    // The mask keeps the count right when the sequence wraps at 256: from 254 to 2 is 4 events.
    const uint32_t raised = (ps->eventSequence - before) & 255;
    // The ring has four slots, so after 6 events the first two are overwritten and reading starts
    // at i = 2.
    for (uint32_t i = raised > 4 ? raised - 4 : 0; i < raised; ++i) {
      const EntityEventSlot& slot = ps->events[(before + i) & 3];
      events_.push_back({slot.event, slot.parm});
    }
  }

  // Commands of 50 ms for ms milliseconds.
  void Hold(int32_t ms, int8_t forward = 0, int8_t right = 0, uint32_t buttons = 0,
            float yaw = 0.0f) {
    // A partial step still runs a whole command: 120 ms becomes three commands, 150 ms in total.
    for (int32_t t = 0; t < ms; t += 50) Run(Cmd(50, forward, right, buttons, yaw));
  }

  // events_ grows over successive runs, so this answers for everything since the test last cleared
  // it.
  bool Raised(uint32_t event) const {
    for (const PmEvent& e : events_) {
      if (e.event == event) return true;
    }
    return false;
  }

  float HorizontalSpeed() const {
    return std::sqrt(ps_->velocity[0] * ps_->velocity[0] + ps_->velocity[1] * ps_->velocity[1]);
  }

  uint32_t rifle_ = 0;
  PlayerPtr ps_;
  UserCmd last_{};
  PlayerMoveState lastMove_{};
  std::vector<PmEvent> events_;
};
