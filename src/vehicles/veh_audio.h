#pragma once
// Vehicle engine and surface sounds of the client.

void VehicleAudio_Frame(int localClientNum);
