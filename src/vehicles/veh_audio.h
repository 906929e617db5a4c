#pragma once
// Vehicle engine, tyre, turret, collision and suspension sounds of the client, requested every
// frame for every vehicle in the snapshots. Main thread.

#include <cstdint>

struct ClientEntity;
struct ClientVehicle;
struct SndAliasList;

// Settings: the engine level's rates towards the rev level and back to 1, the fade-in (s).
constexpr uint32_t VEH_DVAR_ENGINE_REV_RATE = 0x2A2FF604;
constexpr uint32_t VEH_DVAR_ENGINE_IDLE_RATE = 0x0A87EC33;
constexpr uint32_t VEH_DVAR_SOUND_FADE_IN = 0x3E74572F;

enum VehicleEngineState : uint32_t {
  VEH_ENGINE_OFF = 0,
  VEH_ENGINE_STARTING = 1,
  VEH_ENGINE_IDLE = 2,
  VEH_ENGINE_REV_UP = 3,
  VEH_ENGINE_DRIVING = 4,
  VEH_ENGINE_REV_DOWN = 5,
};

void VEH_RegisterAudioSettings();
// The slot was filled: the fade-in starts; an engine already running skips its start sound.
void VehicleAudio_Reset(ClientVehicle* slot);
void VehicleAudio_Frame(int localClientNum);
void VehicleAudio_Update(int localClient, ClientEntity* cent, ClientVehicle* slot);
bool VehicleAudio_PlaySoundInternal(ClientVehicle* slot, const SndAliasList* list, uint32_t startOffsetMs, float volume,
                                    float pitch, bool named);
void VehicleAudio_PlayBlendedSound(ClientVehicle* slot, const SndAliasList* list0, const SndAliasList* list1, float blend,
                                   uint32_t startOffsetMs, float volume);
// strength 0..1 (the event parameter / 255).
void VehicleAudio_PlayCollision(int localClient, ClientEntity* cent, float strength);
void VehicleAudio_PlaySuspension(int localClient, ClientEntity* cent, int event);
