#pragma once
// Avoidance areas that scripts place for the AI paths.

void GScr_AvoidAreaCylinder();
void GScr_AvoidAreaArc();
void GScr_AvoidAreaEntity();
void GScr_AvoidAreaGlobal();
void GScr_AvoidAreaDelete();
