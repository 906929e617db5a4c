#pragma once
// Ranked divisions and seasons of the player data.

// Not built yet: moves the controller's player data to a new ranked season (does nothing).
void Division_ResetSeason(int controller, int season);
// Not built yet: clears the controller's season mark (the playlists changed).
void Division_ClearSeasonMark(int controller);
