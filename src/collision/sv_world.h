#pragma once
// Linking game entities into the world: their absolute bounds, the packed box clients receive,
// the area tree link and the server physics world's body of a moving brush model.

#include <cstdint>

struct GameEntity;

// Contents that make an entity send its packed box (players, bodies and the solid ones).
constexpr uint32_t SV_PACKED_BOX_CONTENTS = 0x2004001;
// Contents for which a moving brush model keeps a kinematic body.
constexpr uint32_t SV_KINEMATIC_BODY_CONTENTS = 0x280E691;
constexpr uint32_t SV_SOLID_BRUSH_MODEL = 0xFFFFFF;

// svFlags bits of the link box and the model-part traces.
constexpr uint8_t SVF_HITBOX_SQUARE = 0x4;
constexpr uint8_t SVF_COLLISION_PARTS = 0x10;
constexpr float SV_HITBOX_SQUARE_HALF = 64.0f;

// Shape kinds of game entities: the one numbering every trace, link and touch test reads.
constexpr uint8_t SV_SHAPE_CAPSULE = 0;  // players, corpses, items: a capsule built from the box
constexpr uint8_t SV_SHAPE_CYLINDER = 1;  // an upright trigger cylinder
constexpr uint8_t SV_SHAPE_DISC = 2;  // a trigger disc
constexpr uint8_t SV_SHAPE_VOLUME = 3;  // a trigger volume of the map entities
constexpr uint8_t SV_SHAPE_BRUSH_MODEL = 4;  // an inline brush model

// Links or relinks an entity after its position, angles, box or contents changed; sets its
// linked flag (contents 0 leave it out of the tree though).
void SV_LinkEntity(GameEntity* ent);
void SV_UnlinkEntity(GameEntity* ent);
void SV_UpdateEntityPhysicsBody(GameEntity* ent);
// Angles within about 0.001 of a whole degree become that degree.
void SV_SnapAngles(float* angles);
