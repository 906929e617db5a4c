#pragma once
// The player's stats as due for upload.

// Not built yet: clears the controller's stats-modified flag.
void LiveStorage_ClearStatsModified(int controller);
