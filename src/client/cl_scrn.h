#pragma once
// The client's screen: the mapping of virtual to real screen coordinates.

struct ScreenMapping {
  float scaleX;
  float scaleY;
  float width;
  float height;
  float safeLeft;
  float safeTop;
  float safeRight;
  float safeBottom;
};

// Not built yet: the screen mapping of the local client (a 1280 x 720 screen, all safe).
ScreenMapping* CL_GetActiveScreenMapping(int localClient);
