#pragma once
// Two checks of a player's or agent's body: its eye height by stance, and whether a model stowed
// on its back would show through a wall.

struct ClientEntity;
struct XModel;

constexpr float CG_STOW_REACH = 12.0f;        // the body box's half width around the entity
constexpr float CG_STOW_FLOOR = 3.0f;         // the body box from this over the entity's height
constexpr float CG_STOW_CEILING = 67.0f;      // to this
constexpr float CG_STOW_VIEW_LIMIT = 2048.0f;  // farther starts are pulled in to this from the view
constexpr unsigned CG_STOW_TRACE_MASK = 0x1001;

// 0 for entities other than players and agents; the helmet's height plus 5 when the model has a
// "j_helmet" bone; otherwise the prone, crouched or standing height setting by entity flags.
float CG_GetEntityStanceHeight(ClientEntity* cent);
// A model placed at `position` along the unit `direction` (axis index 0..2 of the model's own
// bounds): true when it fits in the clear, or when the view sees its start past the wall.
bool CG_CheckStowedModelPlacement(int localClient, const ClientEntity* cent, const XModel* model,
                                  const float* position, const float* direction, int axisIndex);
// The scene's share of the players queued this frame (the queue empties): each valid player's
// stowed weapon is placed at its stow tag (the back's when the weapon names none); the models
// that stand out from the body are checked against the walls, and a change of the outcome hides
// or shows the stowed weapons again at the next rebuild of the player's models.
void CG_UpdateStowedModels(int localClientNum);
