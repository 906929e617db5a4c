#pragma once
// Physics pushes that scripts send to every client and to the server's vehicles, and a weapon
// fired from one point towards another without a shooter's view.

void GScr_PhysicsExplosionSphere();
void GScr_PhysicsExplosionCylinder();
void GScr_PhysicsJolt();
void GScr_PhysicsJitter();
void GScr_PhysicsApplyAcceleration();
void GScr_PhysicsApplyImpulse();
void GScr_FireWeaponBetweenPoints();
