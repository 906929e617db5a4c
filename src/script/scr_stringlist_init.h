#pragma once
// Start-up of the script strings.

// Not built yet: sets up the script string table (first stage, before any string is made).
void SL_Init();
