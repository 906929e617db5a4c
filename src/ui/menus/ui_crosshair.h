#pragma once
// The menus' permission for the crosshair.

bool UI_IsCrosshairEnabled(int localClientNum);
