#pragma once
// Entities that the clients attach to other entities on their own. One table serves both sides
// of a process: the server reads it to decide what to send, the client game writes it when it
// runs the link command.

#include <cstdint>

constexpr uint32_t G_FOLLOW_STANCE = 0x1;
constexpr uint32_t G_FOLLOW_RANDOM_OFFSET = 0x2;
constexpr uint32_t G_FOLLOW_BONE = 0x4;
constexpr uint32_t G_FOLLOW_FIXED_OFFSET = 0x8;
constexpr uint8_t G_FOLLOW_NO_BONE = 254;  // a link without a bone option
constexpr uint8_t G_ENTITY_LINK_NO_BONE = 255;
constexpr uint16_t G_ENTITY_LINK_NONE = 2047;
constexpr int G_ENTITY_LINK_COUNT = 100;
constexpr int G_ENTITY_LINK_COMMAND_SIZE = 64;
constexpr char G_ENTITY_LINK_COMMAND = '6';

struct EntityLinkEntry {
  uint16_t entity;  // G_ENTITY_LINK_NONE: a free entry
  uint16_t parent;  // G_ENTITY_LINK_NONE: none
  uint32_t flags;
  uint8_t bone;
  float offset[3];
};

struct EntityLinkTable {
  EntityLinkEntry entries[G_ENTITY_LINK_COUNT];
};

const EntityLinkTable* G_GetEntityLinkTable();
// Every entry free; at the level start on the server and the client game's start on the client.
void G_ResetEntityLinks();
// The client side: stores a link (a parent of G_ENTITY_LINK_NONE frees the entity's entry); a
// new link that finds no free entry is dropped.
void G_StoreEntityLink(uint16_t entity, uint16_t parent, uint32_t flags, uint8_t bone, const float* offset);
// "6 entity parent [flags [bone] [x y z]]", at most G_ENTITY_LINK_COMMAND_SIZE bytes.
void G_FormatEntityLinkCommand(char* buffer, int size, int entity, int parent, uint32_t flags, const float* offset,
                               uint8_t bone);
void G_SendEntityLink(int entity, int parent, uint32_t flags, const float* offset, uint8_t bone);
void G_SendEntityUnlink(int entity);
// The links a connecting client must learn of.
void G_SendEntityLinksToClient(int clientNum);
