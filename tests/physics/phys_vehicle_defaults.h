// The car the vehicle tests and the vehicle benchmark drive: rear-wheel drive, 10-unit wheels,
// top speed 1000, and a speed graph that halves the drive at full speed.
#pragma once

#include "database/db_rawfile.h"
#include "physics/phys_vehicle.h"

inline void PhysTestVehicleDef(VehiclePhysicsDef* def, const PhysPreset* preset, GraphFloat* speedGraph) {
  GraphFloat_ParseBuffer(speedGraph, "2 0 1 1 0.5", "speed");
  speedGraph->scale = 80.0f;
  *def = {};
  def->enabled = 1;
  def->preset = preset;
  def->steeringAxles = 0;
  def->driveAxles = 1;
  def->topSpeed = 1000.0f;
  def->boostTopSpeed = 1100.0f;
  def->reverseBrakeSpeed = 200.0f;
  def->maxSpeed = 1200.0f;
  def->wheelRadius = 10.0f;
  def->frontSuspensionTravel = def->backSuspensionTravel = 4.0f;
  def->frontSpringStiffness = def->backSpringStiffness = 20000.0f;
  def->frontDamping = def->backDamping = 3000.0f;
  def->coastBrake = 0.5f;
  def->frontTyreFriction = def->backTyreFriction = 2.0f;
  def->handbrakeLongGripSteering = def->handbrakeLatGripSteering = 1.0f;
  def->handbrakeLongGripOther = def->handbrakeLatGripOther = 0.1f;
  def->handbrakeBrake = 0.02f;
  def->driveKnee = 0.45f;
  def->tumbleMassFactor = 1.0f;
  def->airborneFriction = 0.1f;
  def->joltThreshold = 1.0e9f;
  def->speedGainP = 1.0f;
  def->speedGainI = 0.1f;
}
