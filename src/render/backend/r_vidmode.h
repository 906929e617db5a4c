#pragma once
// Video-mode changes of a running renderer: reconfigure and resize without a new device, the
// full-screen switch, and the fallback that lowers one setting at a time when a window or swap
// chain cannot be set up.

#include "render/backend/r_device.h"
#include "render/backend/r_init.h"
#include "render/backend/r_window.h"

// Lowers the first setting that can go lower, in the fixed order; false when none can.
bool R_LowerVideoSettings();

// The client's reconfigure and resize: the window's mode, size and placement from the settings.
void R_Reconfigure(GfxVidConfig* vidConfigOut);
void R_Resize(GfxVidConfig* vidConfigOut);
// Render thread paused, renderer lock and device mutex held.
void R_ApplyVideoMode(GfxWindowParms* parms, GfxVidConfig* vidConfigOut);
// Full screen as the settings want it on the chosen monitor; false when the switch is refused.
bool R_SetFullscreenState();
// The swap chain at the parameters' size and the chosen rate; true without work when it has them.
bool R_ResizeSwapChain(GfxWindowTarget* target, const GfxWindowParms* parms);
// A framed or borderless window is placed again; nothing in exclusive full screen.
void R_UpdateWindowPlacement(const GfxWindowParms* parms);
// The back buffer cleared to opaque black.
void R_ClearBackBuffer();
// After a present: true when the window lost or gained full screen behind the renderer's back, or
// a borderless window's monitor changed size (the settings follow; the client reconfigures).
bool R_CheckFullscreenState();
bool R_IsSwapChainFullscreen();
