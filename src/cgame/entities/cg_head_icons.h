#pragma once
// Icons over players' heads: the team icon a script gives a player, and the icon over the local
// player's own body in the killcam. Each is one sprite of the effects' per-frame list.

struct ClientEntity;
struct Material;

// The players and agents of the newest snapshot, in snapshot order.
void CG_AddHeadIcons(int localClient);
void CG_AddPlayerHeadIcon(int localClient, const ClientEntity* cent);
// Above the "j_head" bone (or the entity's position) by height; scaled sizes are per unit of view
// distance.
void CG_AddHeadIconSprite(int localClient, const ClientEntity* cent, const Material* material, float size,
                          float height, bool scaled);
