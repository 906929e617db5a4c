#pragma once
// The weapon tests' player: the movement world's player holding one of the six shared weapons
// with its ammunition, and scripts of commands ({buttons, forward move, milliseconds} in 50 ms
// commands) checked step by step against hand 0's state and time and the events raised, from
// both event rings.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "bgame/bg_entity_types.h"
#include "bgame/bg_player_util.h"
#include "bgame/bg_pmove_test_support.h"
#include "bgame/weapons/bg_weapon_ammo.h"
#include "bgame/weapons/bg_weapon_rules.h"
#include "bgame/weapons/bg_weapon_state.h"

struct WeaponStep {
  uint32_t buttons;
  int32_t ms;
  uint32_t state;  // hand 0 afterwards
  int32_t time;
  std::vector<uint32_t> events;  // the first ring, in order
  std::vector<uint32_t> second = {};
  int8_t forward = 0;
};

class WeaponPlayTest : public PmoveTest {
 protected:
  void SetUp() override {
    PmoveTest::SetUp();
    using namespace bg_test_weapons;
    rifle = Add(AutomaticRifle());
    burst = Add(BurstRifle());
    sniper = Add(BoltActionSniper());
    shotgun = Add(SegmentedShotgun());
    frag = Add(CookableGrenade());
    shield = Add(RiotShield());
    NewRound();
  }

  // A fresh player on the floor (or at height z) with the defaults a spawned player has.
  void NewRound(float z = PmRestZ(0.0f)) {
    ps_ = NewPlayer(0.0f, 0.0f, z);
    selected_ = -1;
    last_ = UserCmd{};
    ps_->throwbackEntity = BG_ENTITY_NONE;
    ps_->heldGrenadeEntity = BG_ENTITY_NONE;
    ps_->aimSpreadCap = 1.0f;
    ps_->breathSwayScale = 1.0f;
    ps_->statusFlags |= PSF_ADS_ALLOWED;
  }

  // Puts the weapon in a free slot and in the hands, with its clip and stock.
  void Equip(WeaponValue weapon, int32_t clip, int32_t stock) {
    Give(weapon, clip, stock);
    ps_->weapon = weapon;
  }

  void Give(WeaponValue weapon, int32_t clip, int32_t stock) {
    int slot = 0;
    while (ps_->weapons[slot] != 0 && ps_->weapons[slot] != weapon) ++slot;
    ps_->weapons[slot] = weapon;
    SetClip(weapon, 0, clip);
    BG_SetPlayerAmmo(ps_.get(), BG_GetWeaponAmmoType(weapon, false), stock);
  }

  void SetClip(WeaponValue weapon, int hand, int32_t n) {
    BG_SetClipAmmo(ps_.get(), BG_GetWeaponClipType(weapon, false), hand, n);
  }

  int32_t Clip(WeaponValue weapon, int hand = 0) const {
    return BG_PlayerClipAmmo(ps_.get(), weapon, false, hand);
  }
  int32_t Stock(WeaponValue weapon) const { return BG_PlayerStockAmmo(ps_.get(), weapon, false); }

  static bool IsFootstep(uint32_t event) { return event >= EV_FOOTSTEP_PRONE_ENTER && event <= EV_FOOTSTEP_SPRINT; }

  // Runs ms of 50 ms commands; the events of both rings in order.
  void Play(uint32_t buttons, int32_t ms, int8_t forward = 0, std::vector<uint32_t>* first = nullptr,
            std::vector<uint32_t>* second = nullptr) {
    for (int32_t t = 0; t < ms; t += 50) {
      const uint32_t before = ps_->secondEventSequence;
      const size_t had = events_.size();
      UserCmd cmd = Cmd(50, forward, 0, buttons);
      if (selected_ >= 0) cmd.weapon = static_cast<WeaponValue>(selected_);
      Run(cmd);
      if (first) {
        // Footsteps are the movement's: the scripts check what the weapon raises.
        for (size_t i = had; i < events_.size(); ++i) {
          if (!IsFootstep(events_[i].event)) first->push_back(events_[i].event);
        }
      }
      const uint32_t raised = (ps_->secondEventSequence - before) & 255;
      for (uint32_t i = raised > 4 ? raised - 4 : 0; second && i < raised; ++i) {
        second->push_back(ps_->secondEvents[(before + i) & 3].event);
      }
    }
  }

  void PlayScript(const std::vector<WeaponStep>& steps, const std::string& name) {
    int32_t elapsed = 0;
    for (size_t i = 0; i < steps.size(); ++i) {
      const WeaponStep& s = steps[i];
      std::vector<uint32_t> first, second;
      Play(s.buttons, s.ms, s.forward, &first, &second);
      elapsed += s.ms;
      const std::string where = name + " step " + std::to_string(i) + " at " +
                                std::to_string(elapsed) + " ms";
      EXPECT_EQ(ps_->hands[0].weaponState, s.state) << where;
      EXPECT_EQ(ps_->hands[0].weaponTime, s.time) << where;
      EXPECT_EQ(first, s.events) << where;
      EXPECT_EQ(second, s.second) << where;
    }
  }

  // The record of the next command, for calling one step of the weapon rules directly.
  PlayerMoveState Move(uint32_t buttons = 0) const {
    PlayerMoveState pm;
    std::memset(&pm, 0, sizeof(pm));
    pm.ps = ps_.get();
    pm.cmd = Cmd(50, 0, 0, buttons);
    pm.oldcmd = last_;
    pm.gameModule = GAME_MODULE_GAME;
    return pm;
  }

  uint32_t rifle = 0, burst = 0, sniper = 0, shotgun = 0, frag = 0, shield = 0;
  int64_t selected_ = -1;  // the commands' weapon; -1: the one in the hands
};
