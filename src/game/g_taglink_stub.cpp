#include "game/g_taglink.h"

// Not built yet: the link record leaves the parent's child list; no tag pose to keep.
void G_EntityUnlinkFromParent(GameEntity* ent) {
  TagLink* link = ent->tagLink;
  if (!link) return;
  GameEntity* parent = link->parent;
  ent->tagLink = nullptr;
  if (!parent) return;
  for (GameEntity** at = &parent->firstChild; *at; at = &(*at)->tagLink->nextSibling) {
    if (*at == ent) {
      *at = link->nextSibling;
      break;
    }
    if (!(*at)->tagLink) break;
  }
  link->parent = nullptr;
  link->nextSibling = nullptr;
}
