// The client game's owner-draw dispatcher: the old menus' items and the Lua widgets name a HUD
// piece by number; each number is one draw of the client game.

#include "cgame/hud/cg_compass.h"
#include "cgame/hud/cg_weapon_panel.h"
#include "ui/menus/ui_main.h"

void CG_OwnerDrawItem(int localClient, const CgOwnerDrawItem* item, int ownerDraw) {
  switch (ownerDraw) {
    case CG_OWNERDRAW_ITEM_MATERIAL: CG_DrawItemMaterial(localClient, item); break;
    case CG_OWNERDRAW_AMMO_COUNTER: CG_DrawAmmoCounter(localClient, item); break;
    case CG_OWNERDRAW_WEAPON_ICON: CG_DrawWeaponIcon(localClient, item); break;
    case CG_OWNERDRAW_RELOAD_PROMPT: CG_DrawReloadPrompt(localClient, item); break;
    case CG_OWNERDRAW_ACTION_SLOT_FRAME: CG_DrawActionSlotFrame(localClient, item); break;
    default: {
      if (ownerDraw >= CG_OWNERDRAW_ACTION_SLOT_FIRST && ownerDraw < CG_OWNERDRAW_ACTION_SLOT_FIRST + CG_HUD_ACTION_SLOTS) {
        CG_DrawActionSlotItem(localClient, item, ownerDraw - CG_OWNERDRAW_ACTION_SLOT_FIRST);
        break;
      }
      const UIRectDef rect{item->x, item->y, item->w, item->h, static_cast<uint8_t>(item->horzAlign),
                           static_cast<uint8_t>(item->vertAlign)};
      CG_DrawCompassOwnerDraw(localClient, ownerDraw, nullptr, &rect, item->color, item->material, item->font,
                              item->textScale, item->textStyle);
      break;
    }
  }
}
