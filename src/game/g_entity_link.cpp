/*
 * Tells clients by text command which entity follows which, and stores such links in one static
 * table. Sending only reads the table, to skip a link it already holds or an unlink with nothing
 * to undo; G_StoreEntityLink does the writing. The table must be reset before use, because a free
 * entry is marked by G_ENTITY_LINK_NONE and not by zero: until then each entry reads as entity 0
 * linked to parent 0.
 */
#include "game/g_entity_link.h"

#include "core/text/q_string.h"
#include "server/sv_commands.h"

namespace {

constexpr int G_ALL_CLIENTS = 255;

EntityLinkTable s_entityLinks;

// Asking for G_ENTITY_LINK_NONE finds the first free entry, which is how G_StoreEntityLink gets
// one.
EntityLinkEntry* G_FindEntityLink(uint16_t entity) {
  for (EntityLinkEntry& link : s_entityLinks.entries) {
    if (link.entity == entity) return &link;
  }
  return nullptr;
}

void G_FillEntityLink(EntityLinkEntry* link, uint16_t entity, uint16_t parent, uint32_t flags, uint8_t bone,
                      const float* offset) {
  link->entity = entity;
  link->parent = parent;
  link->flags = flags;
  link->bone = bone;
  for (int i = 0; i < 3; i++) link->offset[i] = offset ? offset[i] : 0.0f;
}

}  // namespace

const EntityLinkTable* G_GetEntityLinkTable() { return &s_entityLinks; }

void G_ResetEntityLinks() {
  for (EntityLinkEntry& link : s_entityLinks.entries) {
    G_FillEntityLink(&link, G_ENTITY_LINK_NONE, G_ENTITY_LINK_NONE, 0, G_ENTITY_LINK_NO_BONE, nullptr);
  }
}

void G_StoreEntityLink(uint16_t entity, uint16_t parent, uint32_t flags, uint8_t bone, const float* offset) {
  if (EntityLinkEntry* link = G_FindEntityLink(entity)) {
    G_FillEntityLink(link, entity, parent, flags, bone, offset);
    if (parent == G_ENTITY_LINK_NONE) link->entity = G_ENTITY_LINK_NONE;
    return;
  }
  // An unlink for an entity without an entry has nothing to free and must not take up a slot.
  if (parent == G_ENTITY_LINK_NONE) return;
  if (EntityLinkEntry* free = G_FindEntityLink(G_ENTITY_LINK_NONE)) G_FillEntityLink(free, entity, parent, flags, bone, offset);
}

void G_FormatEntityLinkCommand(char* buffer, int size, int entity, int parent, uint32_t flags, const float* offset,
                               uint8_t bone) {
  if (size > G_ENTITY_LINK_COMMAND_SIZE) size = G_ENTITY_LINK_COMMAND_SIZE;
  int at = 0;
  I_snprintfAppend(buffer, size, &at, "%c %d %d", G_ENTITY_LINK_COMMAND, entity, parent);
  if (parent == G_ENTITY_LINK_NONE) return;
  I_snprintfAppend(buffer, size, &at, " %d", static_cast<int>(flags));
  if (flags & G_FOLLOW_BONE) I_snprintfAppend(buffer, size, &at, " %d", static_cast<int>(bone));
  // Offset must not be null with this flag. Entity 70 on parent 5 with flags 8 and offset 1, 2, 3
  // gives "6 70 5 8 1.000000 2.000000 3.000000".
  if (flags & G_FOLLOW_FIXED_OFFSET) {
    I_snprintfAppend(buffer, size, &at, " %f %f %f", static_cast<double>(offset[0]), static_cast<double>(offset[1]),
                     static_cast<double>(offset[2]));
  }
}

void G_SendEntityLink(int entity, int parent, uint32_t flags, const float* offset, uint8_t bone) {
  const EntityLinkEntry* link = G_FindEntityLink(static_cast<uint16_t>(entity));
  // Only the parent is compared, so the flags, bone and offset play no part in the decision to
  // send.
  if (link && link->parent == parent) return;
  char text[G_ENTITY_LINK_COMMAND_SIZE];
  G_FormatEntityLinkCommand(text, sizeof(text), entity, parent, flags, offset, bone);
  SV_GameSendServerCommand(G_ALL_CLIENTS, 1, text);
}

void G_SendEntityUnlink(int entity) {
  const EntityLinkEntry* link = G_FindEntityLink(static_cast<uint16_t>(entity));
  if (!link || link->parent == G_ENTITY_LINK_NONE) return;
  char text[G_ENTITY_LINK_COMMAND_SIZE];
  G_FormatEntityLinkCommand(text, sizeof(text), entity, G_ENTITY_LINK_NONE, 0, nullptr, 0);
  SV_GameSendServerCommand(G_ALL_CLIENTS, 1, text);
}

void G_SendEntityLinksToClient(int clientNum) {
  for (const EntityLinkEntry& link : s_entityLinks.entries) {
    if (link.entity == G_ENTITY_LINK_NONE || link.parent == G_ENTITY_LINK_NONE) continue;
    char text[G_ENTITY_LINK_COMMAND_SIZE];
    G_FormatEntityLinkCommand(text, sizeof(text), link.entity, link.parent, link.flags, link.offset, link.bone);
    SV_GameSendServerCommand(clientNum, 1, text);
  }
}
