#pragma once
// Small shared-rule helpers that sit beside the player animation code: the bit layouts of the
// packed event parameters, and the settings blocks of the shared code.

#include <cstdint>

struct PlayerState;

// The encoders take the player state for symmetry with their callers; none of them reads it.
// Each field is masked to its width so that an oversized value cannot spill into its neighbour.
uint32_t BG_PackEventParmA(const PlayerState* ps, uint32_t a, uint32_t b);
uint32_t BG_PackEventParmB(const PlayerState* ps, uint32_t b, bool flag, uint32_t a);
uint32_t BG_PackEventParmC(const PlayerState* ps, float f, uint32_t a, uint32_t c);
uint32_t BG_PackEventParmD(const PlayerState* ps, uint32_t b, uint32_t a);

// Decoders return the fields in the order their readers take them.
void BG_UnpackEventParmA(uint32_t parm, uint32_t* bits7to10, uint32_t* bits11to14, uint32_t* bit6,
                         uint32_t* a);
void BG_UnpackEventParmB(uint32_t parm, uint32_t* bits6to12, uint32_t* bit13, uint32_t* bits14to17,
                         uint32_t* bits18to21, uint32_t* a);
void BG_UnpackEventParmC(uint32_t parm, uint32_t* c, float* f, uint32_t* a);
void BG_UnpackEventParmD(uint32_t parm, uint32_t* bits6to10, uint32_t* bits11to14, uint32_t* bits15to18,
                         uint32_t* a);

// The shared settings registration passes BG_DVAR_BLOCK3_FLAGS to block 3 and
// BG_DVAR_BLOCK_FLAGS to the other four.
constexpr uint32_t BG_DVAR_BLOCK_FLAGS = 0x10;
constexpr uint32_t BG_DVAR_BLOCK3_FLAGS = 0x8C;
constexpr uint32_t BG_DVAR_PLACEMENT_GROUND = 0x1CC56362;

void BG_RegisterMiscDvars();
void BG_RegisterDvarBlock1(uint32_t flags);
void BG_RegisterDvarBlock2(uint32_t flags);
void BG_RegisterDvarBlock3(uint32_t flags);
void BG_RegisterDvarBlock4(uint32_t flags);
void BG_RegisterDvarBlock5(uint32_t flags);
