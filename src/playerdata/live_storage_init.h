#pragma once
// Start-up of the player's stored data.

// Not built yet: sets up live storage (stats buffers and their settings).
void LiveStorage_Init();
// Not built yet: sets up the sections of the player data from their definitions.
void LiveStorage_InitSections();
// Not built yet: loads the customization tables.
void Customization_Init();
