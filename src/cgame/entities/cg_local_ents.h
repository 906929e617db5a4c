#pragma once
// Local entities: bullet tracers and weapon attachments (an entity's laser beam, its loop
// sounds and an effect on a tag) of one local client, in a fixed pool. Nothing here is
// networked. Created and refreshed on the main thread; the draw pass runs in the effects
// update job of the same frame, so nothing may create or remove one while that job runs.

#include <cstdint>

#include "bgame/bg_state.h"

struct EffectDef;
struct Material;
struct SndAliasList;

constexpr int CG_LOCAL_ENTITY_LIMIT = 128;
constexpr uint32_t CG_LE_TRACER = 0;
constexpr uint32_t CG_LE_WEAPON_ATTACHMENT = 1;
// ClientEntity flags the weapon code keeps while an entity's laser or attached effect is on,
// and the flag of an attachment made this cycle; removing the attachment clears all three.
constexpr uint32_t CG_ENTITY_LASER_ON = 0x4;
constexpr uint32_t CG_ENTITY_ATTACHED_EFFECT_ON = 0x8;
constexpr uint32_t CG_ENTITY_ATTACHMENT_MADE = 0x400;
constexpr uint32_t CG_ENTITY_ATTACHMENT_FLAGS = 0x40C;
// How long an attachment lives after its creator last renewed it.
constexpr int32_t CG_ATTACHMENT_RENEW_MS = 100;

// A tracer's parameter block, filled by the tracer spawner and handed unchanged to the segment
// drawer; the draw pass reads only the flight distance and the streak length.
struct CgTracerParams {
  float totalDistance;
  float streakLength;  // the tracer's beam length
  const Material* material;
  const EffectDef* effect;
  float width;
  float segmentLength;
  float beamNoise;
  float colors[5][4];
  uint8_t localShooter;
};

struct CgAttachmentParams {
  uint32_t laserWords[3];  // handed to the laser tag query; the first is also the loop mode
  uint32_t effectTag;      // script string of the attached effect's tag
  const EffectDef* effect;
  SndAliasList* loopAlias;
  SndAliasList* hitLoopAlias;
  uint8_t altMode;
  uint8_t queryFlagA;  // also the loop sounds' player-variant flag
  uint8_t queryFlagB;
  uint8_t loopStarted;
  uint8_t effectStarted;
  // A beam weapon's shot rides its shooter's attachment: the muzzle bone (script string), the
  // seed its spread draws from, the selector and the CG_BEAM_* bits (0: no beam).
  uint8_t beamFlags;
  uint32_t beamBone;
  uint32_t beamSeed;
  int32_t beamSelector;
};
constexpr uint8_t CG_BEAM_QUEUED = 0x1;
constexpr uint8_t CG_BEAM_OWN = 0x2;
constexpr uint8_t CG_BEAM_ALWAYS_SIMULATE = 0x4;
constexpr uint8_t CG_BEAM_LEFT_HAND = 0x8;

struct LocalEntity {
  LocalEntity* next;  // null while free
  LocalEntity* prev;  // while free: the next free record
  uint32_t type;
  // Tracer: a linear trajectory starting at the record's start time. Attachment: trTime is the
  // last refresh; trBase and trDelta hold the laser's start and end points.
  Trajectory pos;
  int32_t endTime;
  int16_t entityNum;
  uint32_t ownerWord;
  WeaponValue weapon;
  union {
    CgAttachmentParams attach;
    CgTracerParams tracer;
  };
};

void CG_InitLocalEntities(int localClientNum);
LocalEntity* CG_AllocLocalEntity(int localClientNum);
void CG_FreeLocalEntity(int localClientNum, LocalEntity* le);
LocalEntity* CG_FindLocalEntity(int localClientNum, int16_t entityNum, uint32_t type);
void CG_FreeWeaponAttachment(int localClientNum, LocalEntity* le);
void CG_RemoveAttachmentsByOwner(int localClientNum, uint32_t ownerWord);
void CG_RemoveAttachmentsForEntity(int localClientNum, int entityNum);
void CG_RemoveAllAttachments(int localClientNum);
void CG_UpdateWeaponAttachments(int localClientNum, int pass);
void CG_AddLocalEntities(int localClientNum);

// The attachment of an entity, found or made: made ones have their entity number set and every
// field from the owner word on zeroed. Its creator renews it each frame it stays on.
LocalEntity* CG_GetWeaponAttachment(int localClientNum, int entityNum);
void CG_RenewWeaponAttachment(int localClientNum, LocalEntity* le);
// The active list's head; its next is the oldest record.
const LocalEntity* CG_LocalEntityHead(int localClientNum);
