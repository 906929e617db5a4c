/*
 * Answers the crosshair query from an archived bool dvar, registered on the first call and reused
 * afterwards.
 */
#include "ui/menus/ui_crosshair.h"

#include "core/config/dvar.h"

namespace {
const Dvar* s_drawCrosshair;
}  // namespace

bool UI_IsCrosshairEnabled(int) {
  if (!s_drawCrosshair) {
    s_drawCrosshair = Dvar_RegisterBool(Dvar_HashName("ui_drawCrosshair"), "ui_drawCrosshair", true, DVAR_ARCHIVE);
  }
  return Dvar_GetBool(s_drawCrosshair);
}
