/*
 * Wraps SDL2 cursor, grab and focus calls for a window handed in as an untyped pointer. Every
 * function first passes that pointer through one check, which yields null when SDL video is not
 * running, and then does nothing or returns zero or false.
 */
#include "platform/mouse_sdl.h"

#include <SDL2/SDL.h>

static SDL_Window* Plat_SdlWindow(void* window) {
  return SDL_WasInit(SDL_INIT_VIDEO) ? static_cast<SDL_Window*>(window) : nullptr;
}

void Plat_MouseGetClientPos(void* window, int* x, int* y) {
  *x = *y = 0;
  SDL_Window* w = Plat_SdlWindow(window);
  if (!w) return;
  int gx, gy, wx, wy;
  // Both positions are in desktop coordinates, so the difference is relative to the client area;
  // it is negative when the cursor is left of or above it.
  SDL_GetGlobalMouseState(&gx, &gy);
  SDL_GetWindowPosition(w, &wx, &wy);
  *x = gx - wx;
  *y = gy - wy;
}

void Plat_MouseWarp(void* window, int x, int y) {
  if (SDL_Window* w = Plat_SdlWindow(window)) SDL_WarpMouseInWindow(w, x, y);
}

void Plat_MouseSetGrab(void* window, bool grab) {
  if (SDL_Window* w = Plat_SdlWindow(window)) SDL_SetWindowGrab(w, grab ? SDL_TRUE : SDL_FALSE);
}

void Plat_MouseSetRelative(void* window, bool relative) {
  // Relative mode belongs to SDL as a whole, so the window only serves as the check.
  if (Plat_SdlWindow(window)) SDL_SetRelativeMouseMode(relative ? SDL_TRUE : SDL_FALSE);
}

bool Plat_WindowHasFocus(void* window) {
  SDL_Window* w = Plat_SdlWindow(window);
  return w && (SDL_GetWindowFlags(w) & SDL_WINDOW_INPUT_FOCUS) != 0;
}

void Plat_MousePostLeftClick(void* window) {
  SDL_Window* w = Plat_SdlWindow(window);
  if (!w) return;
  // Only the press is queued, with its position left at 0, 0.
  SDL_Event e = {};
  e.type = SDL_MOUSEBUTTONDOWN;
  e.button.windowID = SDL_GetWindowID(w);
  e.button.button = SDL_BUTTON_LEFT;
  e.button.state = SDL_PRESSED;
  e.button.clicks = 1;
  SDL_PushEvent(&e);
}
