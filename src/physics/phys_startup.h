#pragma once
// Start-up of the physics library.

// Not built yet: registers the physics settings and initialises the physics library.
void Phys_Startup();
