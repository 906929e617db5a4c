#pragma once
// What the game tells about a client's view.

// Not built yet: the ms of the archived (killcam) view the client watches, 0 when live.
int G_GetClientArchiveTime(int client);
