#pragma once
// Whether a prone body fits at a position and yaw: a long body lying behind the origin (in
// front of it in last stand), with the tilt its slope gives the view and the model. Every test
// is a trace through the game module's row, so prediction and server agree.

#include <cstdint>

// Tilt outputs and hitEntity may be null; hitEntity receives the entity of the last trace.
bool BG_CheckProne(uint16_t passEntity, const float* origin, float radius, float height,
                   float yaw, float* tiltPitch, float* tiltRoll, bool skipStandTest,
                   bool onGround, bool proneAllowed, uint8_t module, bool wideMask,
                   float bodyLength, bool bodyBehind, uint32_t* hitEntity);
