#pragma once
// Start-up of the player's stored data.

// Sets up live storage: its settings and commands, its task set and an empty block.
void LiveStorage_Init();
// Fills the section table from the newest "mp/commondata.ddl" and "mp/playerdata.ddl" (each
// section's root is the member of its name); leaves it as it was when either is missing.
void LiveStorage_InitSections();
// Not built yet: loads the customization tables.
void Customization_Init();
