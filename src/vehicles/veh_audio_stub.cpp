#include "vehicles/veh_audio.h"

// Not built yet: vehicles make no sound.
void VehicleAudio_Frame(int) {}
