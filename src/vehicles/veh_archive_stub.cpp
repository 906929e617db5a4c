#include "vehicles/veh_archive.h"

// No vehicle exists: the archive holds none.
void Vehicle_WriteArchive(MemFile*) {}
void Vehicle_ReadArchive(MemFile*) {}
void Vehicle_FinishRestore() {}
void VehicleNodes_Reset() {}
