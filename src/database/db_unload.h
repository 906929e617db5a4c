#pragma once
// Assets the database has marked as going away, which drawing skips.

// Not built yet: true when the asset (here a material) is marked as being unloaded.
bool DB_IsAssetPendingUnload(const void* asset);
