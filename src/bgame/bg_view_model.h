#pragma once
// The shared rules' view-model questions: which view-model animation a weapon-animation number
// plays, whether a player's current set has an animation, whether two weapons share a view model.

#include <cstdint>

#include "bgame/bg_state.h"

int BG_GetViewModelAnim(const PlayerState* ps, uint32_t weaponAnim, WeaponValue weapon, bool altMode, int hand,
                        int flag);
bool BG_ViewModelHasAnim(const PlayerState* ps, int anim, int hand, int flag);
bool BG_WeaponsShareViewModel(const PlayerState* ps, WeaponValue a, WeaponValue b, WeaponValue c);
// The hand's current weapon animation has passed its "interruptible" note far enough for the
// weapon state machine to let it be broken off (the test the aim-down-sight update makes).
bool BG_TestHandAnim(const PlayerState* ps, int hand, int flag);
// The playback rate of the player's stance view-model animations (slots 92 to 105).
float BG_GetStanceAnimRate(const PlayerState* ps);
