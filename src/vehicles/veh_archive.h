#pragma once
// The vehicles' share of the game-state archive.

struct MemFile;

// Not built yet: the vehicles in the game-state archive (there are none), the step after the
// restored level is whole, and the reset of the vehicle nodes before a restore.
void Vehicle_WriteArchive(MemFile* file);
void Vehicle_ReadArchive(MemFile* file);
void Vehicle_FinishRestore();
void VehicleNodes_Reset();
