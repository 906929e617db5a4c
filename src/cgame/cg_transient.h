#pragma once
// The client game as the transient synchronisation tells it that models go away.

// Not built yet: stops using a first-person model.
void CG_ReleaseViewModel(const char* name);
// Not built yet: stops using a world model (a world weapon's or a costume part's).
void CG_ReleaseWorldModel(const char* name, bool worldWeapon);
