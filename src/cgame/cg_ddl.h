#pragma once
// The data-definition runtime's callbacks into the asset database.

// Fills the data-definition callback table (the "ddl" assets of the database, the engine's
// string copies and name hash) and starts the runtime with it; once, at engine start.
void Com_InitDDL();
