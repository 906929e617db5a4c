#pragma once
// The cursor of the main window over SDL2: placement in client coordinates, capture (window
// grab), relative mode while the cursor is hidden, and keyboard focus. A null window is a
// window that does not exist: every call then does nothing.

#include <cstdint>

void Plat_MouseGetClientPos(void* window, int* x, int* y);
// Moves the cursor without a movement of its own reaching the engine in relative mode.
void Plat_MouseWarp(void* window, int x, int y);
void Plat_MouseSetGrab(void* window, bool grab);
// Hidden and captured: the cursor no longer stops at the screen's edges.
void Plat_MouseSetRelative(void* window, bool relative);
bool Plat_WindowHasFocus(void* window);
// Queues a left-button press for the window's event pump.
void Plat_MousePostLeftClick(void* window);
