#pragma once
// The menus' own local map (the front end's background level), as the lobby rows ask it.

// Not built yet: whether the menus' local map is running.
bool SV_IsMenuLocalMapRunning();
