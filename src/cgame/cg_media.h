#pragma once
// The client game's media: the materials its drawing uses, looked up by name at its start.

// Not built yet: of the HUD materials only the list that the frame touches for texture
// streaming, each looked up in the loaded zones.
void CG_RegisterHudMaterials();
// Every material of the HUD list as used in this frame (texture streaming).
void CG_TouchHudMaterials();
// Forgets the media: the zones that held them may unload.
void CG_ClearMedia();
// Not built yet: of the game materials only the voice icons and the level's sound tables.
void CG_RegisterGameMaterials(const char* mapName);
