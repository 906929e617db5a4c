// Grid readouts over the compass (column and row strips, the player's grid coordinates) and the
// full map's location selector.

#include <cmath>
#include <cstdio>
#include <cstring>

#include "cgame/hud/cg_compass.h"
#include "cgame/hud/cg_compass_local.h"
#include "cgame/hud/cg_hud_sets.h"
#include "client/cl_cgame.h"
#include "client/cl_draw2d.h"
#include "client/cl_scrn.h"
#include "core/config/dvar.h"
#include "render/backend/r_cmd_list.h"
#include "render/resources/r_font.h"
#include "render/resources/r_material.h"
#include "render/resources/r_text_layout.h"
#include "ui/menus/ui_main.h"

namespace {

// Turns the view position into map grid coordinates and shows them around the compass, as strips
// of cell numbers or as split readouts, and draws the full map's location cursor. The four grid
// routines start with BeginGrid, which stops them when the compass has faded out and otherwise
// fills a GridFrame with the colour, rectangle and coordinates. The strips then walk from one edge
// to the other in steps of one cell, scaled by the compass range. The location selector takes
// neither the fade nor the grid; it works from the player's selection byte and cursor.
constexpr int kReadoutChars = 10;
constexpr float kSmallX = 0.85f, kSmallY = 0.8f;
constexpr int kCoordChars = 6;
constexpr float kCoordScale = 0.2f;
// Added to the doubled cursor fractions to make the displayed numbers.
constexpr float kCoordOffsetU = 1.273f, kCoordOffsetV = 0.645f;

// World units per grid cell, from the third component of the grid dvar; the first two are the
// coordinate offsets. Negative sizes also become 1.
float CellSize() {
  const Dvar* d = g_compassDvars.grid;
  const float c = d ? d->current.vector[2] : 400.0f;
  return c > 0.0f ? c : 1.0f;  // a zero cell would divide by zero
}

// Measured at scale 1, over at most kReadoutChars characters, so callers multiply by their text
// scale.
float Width(const char* text, const FontHandle* font) {
  return static_cast<float>(R_TextWidth(text, kReadoutChars, font));
}

// At least 1, because callers divide by it to get a text scale.
float FontHeight(const FontHandle* font) {
  const int h = R_GetFontPixelHeight(font);
  return h > 0 ? static_cast<float>(h) : 1.0f;
}

// The fade as the colour's alpha; false when nothing shows.
bool Faded(int localClient, const float* color, float* out) {
  // The fade replaces the colour's own alpha instead of multiplying it: an alpha of 0.5 passed in
  // has no effect on the result.
  const float a = CG_GetCompassFadeAlpha(localClient, CG_GetHudSetTimes()->compass, CG_COMPASS_KIND_COMPASS);
  if (a == 0.0f) return false;
  memcpy(out, color, sizeof(float) * 4);
  out[3] = a;
  return true;
}

// What every grid item starts from: the faded colour, the compass rectangle and the view's grid
// coordinates; false when nothing shows.
struct GridFrame {
  float c[4];
  float x, y, w, h;
  float gx, gy;
};

}  // namespace

static bool BeginGrid(int localClient, const float* origin, const UIRectDef* rect, const float* color,
                      GridFrame* f) {
  // On false the frame is left unfilled, so callers must return without reading it.
  if (!Faded(localClient, color, f->c)) return false;
  CG_CompassCalcDimensions(CG_COMPASS_KIND_COMPASS, rect, origin, &f->x, &f->y, &f->w, &f->h);
  CG_CompassGridCoords(localClient, CG_CompassViewer(localClient).viewOrigin, &f->gx, &f->gy);
  return true;
}

// Turns the world position into the map's north frame, then scales to cells and adds the offsets.
// With north (1, 0), a cell of 400 and offsets 740 and 3590, world (800, 0) gives gx 740 and gy
// 3592: two cells along north raise gy by 2.
void CG_CompassGridCoords(int localClient, const float* world, float* gx, float* gy) {
  const CgCompassLevel& level = CG_GetCompassGlobals(localClient)->level;
  const Dvar* d = g_compassDvars.grid;
  const float ox = d ? d->current.vector[0] : 740.0f, oy = d ? d->current.vector[1] : 3590.0f;
  const float c = CellSize();
  *gx = (level.north[1] * world[0] - level.north[0] * world[1]) / c + ox;
  *gy = (level.north[1] * world[1] + level.north[0] * world[0]) / c + oy;
}

// Keeps the last two digits, padded with a space: 3592 gives "92" and 705 gives " 5".
void CG_FormatGridCell(int n, char* out, int size) { snprintf(out, static_cast<size_t>(size), "%2i", n % 100); }

// Splits a coordinate into hundreds, the remaining whole cells and four decimals: 3592.25 gives
// "35 ", "92 " and "2500". The trailing spaces set the parts apart when drawn in a row.
void CG_FormatGridReadout(float value, char (*out)[16]) {
  const int n = static_cast<int>(std::trunc(value));
  snprintf(out[0], 16, "%i ", n / 100);
  snprintf(out[1], 16, "%i ", n - (n / 100) * 100);
  char decimals[32];
  snprintf(decimals, sizeof(decimals), "%.4f", value - static_cast<float>(n));
  // Past "0." (or "-0."): the four decimals.
  const char* dot = strchr(decimals, '.');
  const char* digits = dot ? dot + 1 : decimals;
  // Fifteen characters at most, which leaves room for the terminator in the 16-byte part.
  const size_t n4 = strnlen(digits, 15);
  memcpy(out[2], digits, n4);
  out[2][n4] = '\0';
}

void CG_DrawCompassGridColumns(int localClient, const float* origin, const UIRectDef* rect, const FontHandle* font,
                               const float* color, int style) {
  GridFrame f;
  if (!BeginGrid(localClient, origin, rect, color, &f)) return;
  const float* c = f.c;
  const float x = f.x, y = f.y, w = f.w, h = f.h, gx = f.gx;
  const float range = CG_GetCompassRange(localClient), cell = CellSize();
  // The grid coordinate at the left edge, half the range before the viewer. With gx 743, range
  // 2000 and cell 400 it is 740.5.
  const float left = gx - range * 0.5f / cell;
  int n = static_cast<int>(std::trunc(left));
  const float p = cell * w / range;
  // Starts at the whole cell at or before the edge. For left 740.5 and a width of 100, p is 20 and
  // label 740 sits 10 to the left of x.
  float labelX = x - (left - static_cast<float>(n)) * p;
  const float s = h / FontHeight(font);
  // Room for two digits, so that the last label does not run past the right edge.
  const float reserve = Width("99", font) * s;
  const float margin = (g_compassDvars.gridMargin ? g_compassDvars.gridMargin->current.value : 37.0f) *
                       (g_compassDvars.scale ? g_compassDvars.scale->current.value : 1.0f);
  // A step of zero or less would keep the loops below from ever ending.
  if (p <= 0.0f) return;
  // Skips labels left of the margin; n has to move with labelX, or the numbers would shift against
  // the grid.
  while (x + margin > labelX) {
    labelX += p;
    n++;
  }
  const ScreenMapping* mapping = CL_GetActiveScreenMapping(localClient);
  char text[16];
  while (labelX < x + w - reserve) {
    CG_FormatGridCell(n, text, sizeof(text));
    CL_DrawText(mapping, text, 2, font, labelX, y + h, rect->horzAlign, rect->vertAlign, s, s, c, style);
    labelX += p;
    n++;
  }
}

void CG_DrawCompassGridRows(int localClient, const float* origin, const UIRectDef* rect, const FontHandle* font,
                            const float* color, int style) {
  GridFrame g;
  if (!BeginGrid(localClient, origin, rect, color, &g)) return;
  const float* c = g.c;
  const float x = g.x, y = g.y, w = g.w, h = g.h, gy = g.gy;
  const float range = CG_GetCompassRange(localClient), cell = CellSize();
  float top = gy + range * 0.5f / cell;
  // The distance up to the next whole number, so the walk starts above the rectangle. A top of
  // 3592.25 gives f 0.75: label 3593 lies 0.75 of a step above y, and 3592 then falls 0.25 of a
  // step below it.
  const float f = 1.0f - (top - std::trunc(top));
  top += f;
  const float p = cell * h / range;
  if (p <= 0.0f) return;
  float labelY = y - f * p;
  // The width of "99" stands for any label here; fmax keeps a zero width from dividing.
  const float s0 = w / std::fmax(Width("99", font), 1.0f);
  // Keeps the first label at least one text height below the top edge. Numbers fall going down, as
  // grid y grows upwards.
  while (y + FontHeight(font) * s0 > labelY) {
    labelY += p;
    top -= 1.0f;
  }
  const ScreenMapping* mapping = CL_GetActiveScreenMapping(localClient);
  char text[16];
  while (labelY < y + h) {
    CG_FormatGridCell(static_cast<int>(std::trunc(top)), text, sizeof(text));
    // Each label is scaled by its own width to fill the strip.
    const float scale = w / std::fmax(Width(text, font), 1.0f);
    CL_DrawText(mapping, text, 2, font, x, labelY, rect->horzAlign, rect->vertAlign, scale, scale, c, style);
    labelY += p;
    top -= 1.0f;
  }
}

void CG_DrawCompassGridX(int localClient, const float* origin, const UIRectDef* rect, const FontHandle* font,
                         const float* color, int style) {
  GridFrame f;
  if (!BeginGrid(localClient, origin, rect, color, &f)) return;
  const float* c = f.c;
  const float x = f.x, y = f.y, h = f.h;
  char parts[3][16];
  CG_FormatGridReadout(f.gx, parts);
  const float s = h / FontHeight(font), small = kSmallX * s;
  const ScreenMapping* m = CL_GetActiveScreenMapping(localClient);
  // The small hundreds are placed at 0.85 of the height, higher than the other two parts at the
  // full height.
  CL_DrawText(m, parts[0], kReadoutChars, font, x, y + h * kSmallX, rect->horzAlign, rect->vertAlign, small, small, c,
              style);
  // Each part starts where the one before ended, so its width must be taken at the scale that one
  // was drawn with.
  const float x1 = x + Width(parts[0], font) * small;
  CL_DrawText(m, parts[1], kReadoutChars, font, x1, y + h, rect->horzAlign, rect->vertAlign, s, s, c, style);
  const float x2 = x1 + Width(parts[1], font) * s;
  CL_DrawText(m, parts[2], kReadoutChars, font, x2, y + h, rect->horzAlign, rect->vertAlign, small, small, c, style);
}

void CG_DrawCompassGridY(int localClient, const float* origin, const UIRectDef* rect, const FontHandle* font,
                         const float* color, int style) {
  GridFrame f;
  if (!BeginGrid(localClient, origin, rect, color, &f)) return;
  const float* c = f.c;
  const float x = f.x, y = f.y, w = f.w, h = f.h;
  char parts[3][16];
  CG_FormatGridReadout(f.gy, parts);
  // The text is turned, so its height lies along the rectangle's width and the scale comes from w,
  // not h.
  const float s = w / FontHeight(font), small = kSmallY * s;
  const float scales[3] = {small, s, small};
  const ScreenMapping* m = CL_GetActiveScreenMapping(localClient);
  float at = y + h;
  for (int i = 0; i < 3; i++) {
    const float px = i == 0 ? x + kSmallY * w : x + w;
    CL_DrawTextRotated(m, parts[i], kReadoutChars, font, px, at, -90.0f, rect->horzAlign, rect->vertAlign, scales[i],
                       scales[i], c, style);
    // The readout runs upwards from the bottom edge, hence the subtraction.
    at -= Width(parts[i], font) * scales[i];
  }
}

bool CG_IsSelectingLocation(int localClient) {
  const CgCompassPlayerFields* f = CG_GetCompassPlayerFields(localClient);
  return f && f->locationSelection != 0;
}

// The same top bit makes the selector draw its direction arrow.
bool CG_LocationSelectionNeedsDirection(int localClient) {
  const CgCompassPlayerFields* f = CG_GetCompassPlayerFields(localClient);
  return f && (f->locationSelection & 0x80) != 0;
}

// Both outputs need seven bytes, six characters and the terminator. A u of 0.5 gives 2 * 0.5 +
// 1.273, shown as "2.2730"; digits past the sixth character are cut, not rounded.
void CG_FormatLocationCoords(float u, float v, char* su, char* sv) {
  char a[32], b[32];
  snprintf(a, sizeof(a), "%.6f", 2.0f * u + kCoordOffsetU);
  snprintf(b, sizeof(b), "%.6f", 2.0f * v + kCoordOffsetV);
  // The first six characters of each.
  memcpy(su, a, kCoordChars);
  su[kCoordChars] = '\0';
  memcpy(sv, b, kCoordChars);
  sv[kCoordChars] = '\0';
}

void CG_DrawLocationSelector(int localClient, const float* origin, const UIRectDef* rect, const float* color) {
  const CgCompassPlayerFields* f = CG_GetCompassPlayerFields(localClient);
  if (!f || !f->locationSelection) return;
  float x, y, w, h;
  CG_CompassCalcDimensions(CG_COMPASS_KIND_FULLMAP, rect, origin, &x, &y, &w, &h);
  // Bits 0 and 1 pick the marker name, bits 2 to 6 the size in 31sts of the height, and bit 7 the
  // arrow. 0xBD means marker 1, size 15/31 and an arrow.
  const uint8_t sel = f->locationSelection;
  const char* name = CL_ConfigstringText(CG_CS_LOCATION_MARKERS + (sel & 3));
  // An empty or over-long name is not registered and leaves the marker null.
  const Material* marker =
      name[0] && strlen(name) <= static_cast<size_t>(CG_COMPASS_NAME_MAX) ? R_RegisterMaterial(name, 7) : nullptr;
  const float z = static_cast<float>((sel >> 2) & 31) / 31.0f;
  // A zero size hides the coordinates and the arrow too, even with other bits set.
  if (z == 0.0f) return;
  // The cursor is a fraction of the map rectangle, so (0.5, 0.5) is its centre.
  const float px = x + f->cursor[0] * w, py = y + f->cursor[1] * h;
  char su[kCoordChars + 1], sv[kCoordChars + 1];
  CG_FormatLocationCoords(f->cursor[0], f->cursor[1], su, sv);
  const ScreenMapping* m = CL_GetActiveScreenMapping(localClient);
  const FontHandle* font = UI_GetFontHandle(m, 1);
  const float white[4] = {1, 1, 1, 1};
  CL_DrawText(m, su, kCoordChars, font, x, y + 10.0f, rect->horzAlign, rect->vertAlign, kCoordScale, kCoordScale,
              white, 0);
  CL_DrawText(m, sv, kCoordChars, font, x, y + 20.0f, rect->horzAlign, rect->vertAlign, kCoordScale, kCoordScale,
              white, 0);
  // Both sides come from the height, which keeps the marker square: 15/31 of a height of 310 is
  // 150.
  const float side = z * h;
  CL_DrawStretchPic(m, px - side * 0.5f, py - side * 0.5f, side, side, rect->horzAlign, rect->vertAlign, 0, 0, 1, 1,
                    color, marker);
  if (!(sel & 0x80)) return;
  const float arrow = 5.0f * side;
  const GfxTexFrame frame = {0.5f, 0.5f, 0.5f, 0.5f, 0, 1, 0, 1};
  CL_DrawRotatedTexturePic(m, px - arrow * 0.5f, py - arrow * 0.5f, arrow, arrow, rect->horzAlign, rect->vertAlign,
                           &frame, f->arrowAngle, color, CG_CompassMaterial(CG_COMPASS_MAT_LOCATION_ARROW));
}
