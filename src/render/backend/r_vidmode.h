#pragma once
// Video-mode changes of a running renderer: the fallback that lowers one setting at a time when
// a window or swap chain cannot be set up.

// Lowers the first setting that can go lower, in the fixed order; false when none can.
bool R_LowerVideoSettings();
