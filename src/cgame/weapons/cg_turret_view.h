#pragma once
// The view of a player riding a vehicle (the turret view is in cg_frame_systems.h).

// The view angles (pitch, yaw, roll; in and out) carried along with the ridden vehicle body's
// turn since the last frame, by the share turretViewBlend gives; the client's angles follow.
// Nothing while not riding or when the vehicle's model lacks "tag_body" or "tag_player".
void CG_ApplyVehicleViewAngles(int localClientNum, float* angles);
// The next ride starts from the body as it is then.
void CG_ResetVehicleView(int localClientNum);
