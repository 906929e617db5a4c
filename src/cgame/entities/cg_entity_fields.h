#pragma once
// The entity-state fields the client entities read, by the words the server writes them in,
// and the bits of the client-entity flags word that the entity passes own. Every index taken
// from these fields is outside input: the readers check it against the table it indexes.

#include <cstdint>
#include <cstring>

#include "bgame/bg_state.h"

// Client-entity flags.
constexpr uint32_t CG_CENT_VALID = 0x1;         // in the newest snapshot
constexpr uint32_t CG_CENT_PROCESSED = 0x10;    // updated in the pass whose parity is CG_CENT_PARITY
constexpr uint32_t CG_CENT_PARITY = 0x20;
constexpr uint32_t CG_CENT_MOVED = 0x200;
// Among the bits an entity reset clears.
constexpr uint32_t CG_CENT_EVENT_HANDLED = 0x40;  // an event entity fired already

// Entity flags of the state.
constexpr int32_t CG_EF_CROUCHING = 0x4;
constexpr int32_t CG_EF_PRONE = 0x8;
constexpr int32_t CG_EF_NODRAW = 0x20;             // bit 5
constexpr int32_t CG_EF_TURRET_USE_BITS = 0x3800;  // bits 11-13
constexpr int32_t CG_EF_TURRET_USE_SECOND = 0x2000;
constexpr int32_t CG_EF_AIM_TRACKED = 0x4000;
constexpr int32_t CG_EF_HIGHLIGHT = 0x10000;       // bit 16
constexpr int32_t CG_EF_NO_ANIMATION = 0x40000;    // bit 18
constexpr int32_t CG_EF_ENEMY_DISTANCE = 0x400000;  // bit 22
constexpr int32_t CG_EF_TURRET_ALT_ANIM = 0x800000;  // bit 23
constexpr int32_t CG_EF_PING_MARKER = 0x1000000;   // bit 24
constexpr int32_t CG_EF_VANISH = 0x8000000;        // bit 27

// The link word: parent + 1 in the low 11 bits, the parent's bone in bits 11-18, bit 20 a link
// to the parent's origin.
constexpr uint32_t CG_LINK_PARENT_MASK = 0x7FF;
constexpr uint32_t CG_LINK_TO_ORIGIN = 0x100000;
constexpr uint32_t CG_LINK_KEEP_MODEL = 0x80000;  // bit 19: a hidden mover still gets its model
inline int CG_LinkParent(const EntityState* es) { return static_cast<int>(es->linkWord & CG_LINK_PARENT_MASK) - 1; }
inline int CG_LinkBone(const EntityState* es) { return static_cast<int>((es->linkWord >> 11) & 0xFF); }

// The model of an entity: the server's solid word marks a brush model, whose world brush
// index (or, for primary lights, the light) the index word then carries; for any other entity
// the index word is its configstring model index. The server writes both where it links the
// entity.
constexpr uint32_t CG_MODEL_BRUSH = 0xFFFFFF;
inline uint32_t CG_EntityModelIndex(const EntityState* es) {
  return (static_cast<uint32_t>(es->esMember13) & 0xFFFFFF) == CG_MODEL_BRUSH ? CG_MODEL_BRUSH : es->esMember14;
}
inline uint32_t CG_EntityBrushOrLightIndex(const EntityState* es) { return es->esMember14; }

// The event parameter of the state, which the replay swaps for each slot's.
inline uint32_t& CG_EntityEventParm(EntityState* es) { return es->esMember9; }

// The type-dependent words.
inline float CG_TypeFloat(const EntityState* es, int word) {
  float f;
  memcpy(&f, &es->typeData[word], sizeof(f));
  return f;
}
// FX entities: effect index, parent + 1 and bone + 1; the flags word, whose 0x4 makes the
// stop of the entity's effect a kill.
constexpr int CG_FX_EFFECT_WORD = 0, CG_FX_PARENT_WORD = 1, CG_FX_BONE_WORD = 2, CG_FX_FLAGS_WORD = 10;
constexpr uint32_t CG_FX_FLAG_KILL_ON_STOP = 0x4;
// Turrets: barrel pitch, yaw, roll.
constexpr int CG_TURRET_ANGLE_WORD = 0;
// Sound blends: the two sound indices and the blend fraction.
constexpr int CG_BLEND_SOUND_WORD = 0, CG_BLEND_FRACTION_WORD = 2;
// Primary lights: colour bytes R, G, B and a byte value, intensity, radius, outer and inner cone
// cosines.
constexpr int CG_LIGHT_COLOR_WORD = 0, CG_LIGHT_INTENSITY_WORD = 1, CG_LIGHT_RADIUS_WORD = 2;
constexpr int CG_LIGHT_OUTER_WORD = 3, CG_LIGHT_INNER_WORD = 4;
// Script movers: the scripted model (0 none), the animation ("mp anim" configstring index, 0
// none), the server time it started at and the time it was paused at (0 running).
constexpr int CG_MOVER_SCRIPTED_MODEL_WORD = 8;
constexpr int CG_MOVER_ANIM_WORD = 4;
constexpr int CG_MOVER_ANIM_START_WORD = 5;
constexpr int CG_MOVER_ANIM_PAUSE_WORD = 3;
