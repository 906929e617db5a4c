#pragma once
// The map's vision-set fog records as the server names them to its clients.

// Not built yet: the position of the name among the map's vision-set fog records, -1 when absent.
int VisionSetFog_FindIndex(const char* name);
