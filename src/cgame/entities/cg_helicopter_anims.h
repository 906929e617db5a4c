#pragma once
// The level's helicopter animation set: a root over the rotor animation, which every
// helicopter's model plays on a tree of its own.

#include <cstdint>

struct XAnimSet;

constexpr int CG_HELICOPTER_ANIM_ROTORS = 1;
constexpr const char* CG_HELICOPTER_ROTOR_ANIM = "bh_rotors";

// A level behind the menus has no helicopters: it gets no set.
void CG_InitHelicopterAnims(bool frontEndLevel);
const XAnimSet* CG_GetHelicopterAnims();
