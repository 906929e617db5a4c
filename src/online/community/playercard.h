#pragma once
// Player cards: the calling cards and emblems shown for players.

// Not built yet: keeps the media of the shown player cards streamed in.
void PlayerCard_TouchMedia(int localClientNum);
