#pragma once
// The client game's console commands and the screen shown while a locally started server
// loads its level.

constexpr int CG_LOAD_SCREEN_TEXT_SIZE = 256;
constexpr float CG_LOAD_SCREEN_Y = 439.0f;
constexpr float CG_LOAD_SCREEN_SCALE = 0.5f;
constexpr int CG_LOAD_SCREEN_STYLE = 2;

// "hidehud" and "showhud" are accepted and do nothing; "mr" has no handler of its own, so a
// typed or scripted menu response goes to the server.
void CG_RegisterCommands();
void CG_UnregisterCommands();

constexpr float CG_SCENE_FADE_IN_SECONDS = 0.5f;  // the fade-in time setting's default
// The scene fades in from black over the fade-in time once the client game runs: the fade
// grows by the frame's share of it, up to 1, and the view definition takes it every frame.
void CG_RegisterSceneFadeIn();
void CG_ResetSceneFadeIn(int localClient);
void CG_UpdateSceneFadeIn(int localClient, int frameMsec);
float CG_GetSceneFadeIn(int localClient);

// The line of the waiting screen at a time: the translated text with 0 to 3 dots, and its left
// edge on the 640-wide virtual screen, centred on the text without its dots.
struct CgServerLoadLine {
  char text[CG_LOAD_SCREEN_TEXT_SIZE];
  float x;
};
void CG_GetServerLoadLine(unsigned nowMs, CgServerLoadLine* out);
// The connection menu's paint while the local server loads: sounds and menus stopped once per
// waiting period, the "connect" menu, and the waiting line until load progress is reported.
void CG_DrawServerLoadScreen(int localClient);
