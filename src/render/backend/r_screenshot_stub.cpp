/*
 * Copies the arguments of a capture request into one static record, overwriting the previous
 * request and raising its count; the returned pointer refers to that same record, so a caller
 * holding it sees later requests too.
 */
#include "render/backend/r_screenshot.h"

#include "core/text/q_string.h"

// Not built yet: nothing is read back or written; the request is remembered.
static GfxScreenshotRequest s_lastScreenshot;

void R_TakeScreenshotTga(const char* fileName, GfxRenderTargetId target, int x, int y, int width, int height,
                         bool lookupTable) {
  I_strncpy(s_lastScreenshot.fileName, fileName, sizeof(s_lastScreenshot.fileName));
  s_lastScreenshot.target = target;
  s_lastScreenshot.x = x;
  s_lastScreenshot.y = y;
  s_lastScreenshot.width = width;
  s_lastScreenshot.height = height;
  s_lastScreenshot.lookupTable = lookupTable;
  s_lastScreenshot.count++;
}

const GfxScreenshotRequest* R_GetLastScreenshotRequest() { return &s_lastScreenshot; }
