#pragma once
// The data-definition runtime's callbacks into the asset database.

// Not built yet: fills the data-definition callback table and starts the runtime with it.
void Com_InitDDL();
