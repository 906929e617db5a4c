#pragma once
// The menus' permission for the crosshair: the UI's own setting, on unless switched off.

bool UI_IsCrosshairEnabled(int localClientNum);
