/*
 * Shows SDL message boxes from Windows-style flags and returns the matching button id. The text is
 * logged first, so it is on record even if no box can appear; then the style is split into an icon
 * and a button set. Without a display, or when the box fails or is closed without a button, the
 * caller's default answer is returned.
 */
#include "platform/msgbox.h"

#include <SDL2/SDL.h>

#include <cstdio>

#include "platform/terminal.h"
#include "platform/window_sdl.h"

void Plat_LogMessageBox(const char* text, const char* title) {
  Plat_ErrorPrintf("%s: %s\n", title ? title : "", text ? text : "");
}

static Uint32 Plat_MessageBoxFlags(int style) {
  // Only the icon bits count here: style 0x34 gives 0x30, a warning, while its 0x4 selects Yes and
  // No below.
  switch (style & PLAT_MB_ICON_MASK) {
    case PLAT_MB_ICONERROR: return SDL_MESSAGEBOX_ERROR;
    case PLAT_MB_ICONWARNING: return SDL_MESSAGEBOX_WARNING;
    default: return SDL_MESSAGEBOX_INFORMATION;
  }
}

static int Plat_MessageBoxButtons(int style, int defaultAnswer, SDL_MessageBoxButtonData* buttons) {
  int count = 0;
  auto add = [&](int id, const char* text) {
    Uint32 flags = 0;
    // Return picks the default answer; if that id is not among the buttons, none gets the flag.
    if (id == defaultAnswer) flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
    if (id == PLAT_IDCANCEL || id == PLAT_IDNO) flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
    buttons[count++] = {flags, id, text};
  };
  switch (style & PLAT_MB_BUTTON_MASK) {
    case PLAT_MB_OKCANCEL: add(PLAT_IDOK, "OK"); add(PLAT_IDCANCEL, "Cancel"); break;
    case PLAT_MB_YESNOCANCEL:
      add(PLAT_IDYES, "Yes"); add(PLAT_IDNO, "No"); add(PLAT_IDCANCEL, "Cancel"); break;
    case PLAT_MB_YESNO: add(PLAT_IDYES, "Yes"); add(PLAT_IDNO, "No"); break;
    default: add(PLAT_IDOK, "OK"); break;
  }
  return count;
}

int Plat_MessageBox(const char* text, const char* title, int style, int defaultAnswer) {
  if (!text) text = "";
  if (!title) title = "";
  Plat_LogMessageBox(text, title);
  if (!Plat_HasDisplay()) return defaultAnswer;

  // Three slots fit the largest set, Yes, No and Cancel.
  SDL_MessageBoxButtonData buttons[3];
  SDL_MessageBoxData box = {};
  box.flags = Plat_MessageBoxFlags(style);
  box.title = title;
  box.message = text;
  box.numbuttons = Plat_MessageBoxButtons(style, defaultAnswer, buttons);
  box.buttons = buttons;
  int pressed = -1;
  // A display that cannot be reached fails here instead of blocking.
  if (SDL_ShowMessageBox(&box, &pressed) != 0 || pressed < 0) return defaultAnswer;
  return pressed;
}
