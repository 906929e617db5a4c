#pragma once
// Vector arithmetic, angle and axis conversions, rigid-transform composition, a doppler pitch
// factor and ballistic trajectory helpers for the game's scripts. Pure functions of their
// arguments, in 32-bit floats unless noted.

constexpr float GSC_DOPPLER_SPEED = 13397.0f;  // the default speed of sound, units per second
constexpr float GSC_DOPPLER_MIN = 0.1f;
constexpr float GSC_DOPPLER_MAX = 1.99f;

void GScr_DistanceSquared();
void GScr_Distance2DSquared();
void GScr_Length();
void GScr_Length2D();
void GScr_LengthSquared();
void GScr_Length2DSquared();
void GScr_Closer();
void GScr_VectorDot();
void GScr_VectorCross();
void GScr_AxisToAngles();
void GScr_VectorNormalize();
void GScr_VectorToAngles();
void GScr_VectorToYaw();
void GScr_VectorLerp();
void GScr_AnglesToUp();
void GScr_AnglesToRight();
void GScr_AnglesToForward();
void GScr_AnglesToAxis();
void GScr_AnglesDelta();
void GScr_CombineAngles();
void GScr_InvertAngles();
void GScr_RotateVector();
void GScr_RotateVectorInverted();
void GScr_RotatePointAroundVector();
void GScr_TransformMove();
void GScr_InverseTransformCombine();
void GScr_VectorClampLength();
void GScr_DopplerPitchScale();
void GScr_TrajectoryInitialVelocity();
void GScr_TrajectoryMinLaunchSpeed();
void GScr_TrajectoryLaunchAngle();
void GScr_TrajectoryFlightTime();
void GScr_TrajectoryHeightAtTime();
void GScr_TrajectoryTest();
