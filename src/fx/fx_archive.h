#pragma once
// A local client's effects state across a renderer restart: the header, the first buffer's
// pools, the loaded definitions by name and address, and the bodies of physics-driven model
// elements, written to a memory file and read back by the same run.

#include <cstdint>

#include "fx/fx_system.h"

struct MemFile;

constexpr uint32_t FX_SYSTEM_VERSION = 8;
constexpr uint32_t FX_SYSTEM_BUFFERS_VERSION = 8;

// Saves when the memory file is writing, else restores.
void FX_ArchiveState(int localClient, MemFile* file);
void FX_SaveState(int localClient, MemFile* file);
// The effects as a client-game restart leaves them, bodies released: what a restore reads onto.
void FX_ClearStateForRestore(int localClient);
void FX_RestoreState(int localClient, MemFile* file);

// The first buffer's pools in stream order; the particle blocks only by their first words.
void FX_WriteBuffers(const FxSystemBuffer* buffer, MemFile* file);
void FX_ReadBuffers(FxSystemBuffer* buffer, MemFile* file);
inline void FX_WriteSystemBuffers(const FxSystemBuffer* buffer, MemFile* file) { FX_WriteBuffers(buffer, file); }
inline void FX_ReadSystemBuffers(FxSystemBuffer* buffer, MemFile* file) { FX_ReadBuffers(buffer, file); }
void FX_WriteGatheredWords(const FxSystemBuffer* buffer, MemFile* file);
void FX_ReadGatheredWords(FxSystemBuffer* buffer, MemFile* file);

void FX_SaveEffectDefName(const EffectDef* def, MemFile* file);
void FX_SavePhysicsBodies(EffectSystem* system, MemFile* file);
void FX_RestorePhysicsBodies(EffectSystem* system, MemFile* file);
