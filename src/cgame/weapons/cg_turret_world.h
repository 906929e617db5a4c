#pragma once
// A carried turret shown where it would be placed, and the satellite-dish models it turns.

struct ClientEntity;
struct DObj;

void CG_UpdateCarriedObject(int localClient, ClientEntity* object, float* outOrigin, float* outAngles, float distance);
void CG_UpdateSatcomDish(const DObj* modelInstance, ClientEntity* cent);
