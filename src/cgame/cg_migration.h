#pragma once
// What a host migration carries of a local client's weapon selection and HUD timer: the client
// saves it when a migration starts and restores it after the new host's game state arrived.

// The selection remembered across selections: the last weapon of inventory type 0 and the
// held weapon the selection last followed. Start-up clears it.
void CG_ClearWeaponSelectionMemory(int localClient);
void CG_SaveMigrationState(int localClient);
// Copies the saved fields back. The client restores when the new game state arrives, before the
// start-up that clears these records: that start-up copies them back once more.
void CG_RestoreMigrationState(int localClient);
