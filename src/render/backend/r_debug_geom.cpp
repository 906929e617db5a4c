/*
 * Turns draw commands for points, lines and triangles into vertices and indices of the shared
 * Tess2D batch. Each handler steps the cursor past its command first and then checks the sizes, so
 * a malformed command is skipped and the list goes on. Points and lines become quads; in world
 * space their corners are projected on the CPU through the scene's view and drawn with identity
 * matrices, which needs a flush on either side of the view change. Triangle lists are copied whole
 * under the 2-D or 3-D view. The unit cube goes through the same batch, but is called directly
 * instead of read from a command.
 */
#include "render/backend/r_debug_geom.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "database/db_unload.h"
#include "render/backend/r_code_state.h"
#include "render/backend/r_exec.h"
#include "render/backend/r_tess2d.h"
#include "render/resources/r_code_materials.h"
#include "render/resources/r_tess.h"

namespace {

// Identity matrices, so vertices that are already in clip space pass through unchanged. It also
// stands in for the scene's view in R_ProjectToClip when no view source is loaded.
const GfxViewParms kClipSpaceView = [] {
  GfxViewParms p{};
  for (GfxMatrix* m : {&p.viewMatrix, &p.projectionMatrix, &p.viewProjectionMatrix, &p.nearPlaneMatrix}) {
    for (int i = 0; i < 4; i++) m->m[i][i] = 1.0f;
  }
  return p;
}();

// Six indices of a quad at b in the given order of corner offsets; four vertices counted.
void R_AddGeomQuad(uint32_t b, const uint8_t (&order)[6]) {
  Tess2D* tess = R_GetTess2D();
  // The offsets become absolute batch indices: b = 8 with kScreenOrder writes 9, 8, 10, 10, 8, 11.
  // The caller must have reserved the room, since nothing is checked here.
  for (int i = 0; i < 6; i++) tess->indices[tess->indexCount + i] = static_cast<uint16_t>(b + order[i]);
  tess->indexCount += 6;
  tess->vertexCount += 4;
}

// The two orders wind the same four corners in opposite directions. Swapping them would turn the
// quads' other face to the viewer.
constexpr uint8_t kScreenOrder[6] = {1, 0, 2, 2, 0, 3};
constexpr uint8_t kWorldOrder[6] = {3, 0, 2, 2, 0, 1};

uint32_t R_PointColor(const GfxPointVertex& p) { return R_PackColorBytes(p.color); }

// Clip position of a world point through the loaded view: (p - origin) x view-projection.
void R_ProjectToClip(const float* p, float* clip) {
  const GfxCodeState* state = &R_GetBackEndState()->codeState;
  // This reads the view source and not the current viewParms, which hold identity matrices once
  // the clip-space mode is selected. The scene's view thus stays available for projecting.
  const GfxViewParms* view = state->viewParmsSource ? state->viewParmsSource : &kClipSpaceView;
  // The matrix works on positions relative to the view origin, so the origin is subtracted first.
  // No division by w follows; the GPU does that later.
  const float d[3] = {p[0] - view->origin[0], p[1] - view->origin[1], p[2] - view->origin[2]};
  const GfxMatrix& m = view->viewProjectionMatrix;
  for (int j = 0; j < 4; j++) clip[j] = d[0] * m.m[0][j] + d[1] * m.m[1][j] + d[2] * m.m[2][j] + m.m[3][j];
}

// A zero-length vector is left at zero instead of divided by zero. A line whose two ends coincide
// then gets a quad of no width.
void R_Normalize2(float* v) {
  const float len = sqrtf(v[0] * v[0] + v[1] * v[1]);
  if (len > 0.0f) {
    v[0] /= len;
    v[1] /= len;
  }
}

template <typename T>
const T* R_TakeGeomCommand(const GfxCmdHeader** cursor) {
  // The cursor moves by the command's own size before any check, so even a rejected command is
  // stepped over.
  const GfxCmdHeader* cmd = *cursor;
  *cursor = reinterpret_cast<const GfxCmdHeader*>(reinterpret_cast<const uint8_t*>(cmd) + cmd->size);
  return reinterpret_cast<const T*>(cmd);
}

// The elements of a points or lines command when its count fits its size; else null.
const uint8_t* R_GeomElements(const GfxCmdDrawGeom* cmd, uint32_t elementSize) {
  // This test has to come first: it guards the read of count and keeps the unsigned subtraction
  // below from wrapping. Three lines need 3 * 32 = 96 bytes after the 8-byte command, so a size
  // under 104 is refused. A count of zero passes and draws nothing.
  if (cmd->header.size < sizeof(GfxCmdDrawGeom) || cmd->count < 0) return nullptr;
  if (static_cast<uint32_t>(cmd->count) * elementSize > cmd->header.size - sizeof(GfxCmdDrawGeom)) return nullptr;
  return reinterpret_cast<const uint8_t*>(cmd + 1);
}

}  // namespace

uint32_t R_PackTriangleNormal(const float* normal) {
  // Each axis maps -1..1 to 0..1023, with x in the lowest ten bits. The normal (0, 0, 1) gives
  // 511, 511 and 1023, packed as 0xFFF7FDFF.
  uint32_t packed = 0xC0000000u;
  for (int i = 0; i < 3; i++) {
    float c = normal[i];
    if (!(c >= -1.0f)) c = -1.0f;  // NaN too
    // Without the upper clamp, 1.5 would become 1278, which needs eleven bits and would spill into
    // the next axis.
    if (c > 1.0f) c = 1.0f;
    packed |= static_cast<uint32_t>((c + 1.0f) * 511.5f) << (10 * i);
  }
  return packed;
}

void R_SelectClipSpaceViewMode() {
  GfxCodeState* state = &R_GetBackEndState()->codeState;
  if (state->viewMode == R_VIEW_MODE_CLIP_SPACE) return;
  // Vertices already batched belong to the old view, so they have to be drawn before the matrices
  // change.
  R_FlushTess2D();
  state->viewMode = R_VIEW_MODE_CLIP_SPACE;
  state->viewParms = kClipSpaceView;
  state->viewOrigin[0] = state->viewOrigin[1] = state->viewOrigin[2] = 0.0f;
  state->viewOrigin[3] = 1.0f;
  R_SetWorldToViewOrigin(state);
}

const GfxCmdHeader* R_CmdDrawPoints(const GfxCmdHeader** cursor) {
  const GfxCmdDrawGeom* cmd = R_TakeGeomCommand<GfxCmdDrawGeom>(cursor);
  const uint8_t* elements = R_GeomElements(cmd, sizeof(GfxPointVertex));
  if (!elements) return &cmd->header;
  const bool screen = cmd->space == R_GEOM_SPACE_SCREEN;
  const Material* material = R_GetCodeMaterial(screen ? "white" : "$point");
  const GfxCodeState* state = &R_GetBackEndState()->codeState;
  if (!screen) R_SelectClipSpaceViewMode();
  const float h = cmd->size * 0.5f;
  // Clip space spans 2 units across the target, so size / width is half the size in those units: 4
  // pixels on a 1920-wide target reach 4 / 1920, or 2 pixels, to each side. An unset target size
  // gives 0 and avoids the division.
  const float sx = state->targetWidth ? cmd->size / static_cast<float>(state->targetWidth) : 0.0f;
  const float sy = state->targetHeight ? cmd->size / static_cast<float>(state->targetHeight) : 0.0f;
  for (int i = 0; i < cmd->count; i++) {
    GfxPointVertex p;
    memcpy(&p, elements + i * sizeof(GfxPointVertex), sizeof(p));
    const uint32_t color = R_PointColor(p);
    const uint32_t b = R_ReserveTess2D(material, TESS2D_TECHNIQUE_TYPE, 4, 6);
    if (screen) {
      const float x = p.xyz[0], y = p.xyz[1], z = p.xyz[2];
      R_SetTess2DVertex(b + 0, x - h, y - h, z, 1, color, 0, 0);
      R_SetTess2DVertex(b + 1, x - h, y + h, z, 1, color, 0, 1);
      R_SetTess2DVertex(b + 2, x + h, y + h, z, 1, color, 1, 1);
      R_SetTess2DVertex(b + 3, x + h, y - h, z, 1, color, 1, 0);
      R_AddGeomQuad(b, kScreenOrder);
    } else {
      float c[4];
      R_ProjectToClip(p.xyz, c);
      // Scaling the bias by w makes it a constant 0.001 of depth after the perspective divide,
      // near or far. The offsets below carry w for the same reason, which keeps the point's pixel
      // size constant.
      const float z = c[2] + c[3] * 0.001f, w = c[3];
      R_SetTess2DVertex(b + 0, c[0] - w * sx, c[1] - w * sy, z, w, color, 0, 0);
      R_SetTess2DVertex(b + 1, c[0] - w * sx, c[1] + w * sy, z, w, color, 0, 1);
      R_SetTess2DVertex(b + 2, c[0] + w * sx, c[1] + w * sy, z, w, color, 1, 1);
      R_SetTess2DVertex(b + 3, c[0] + w * sx, c[1] - w * sy, z, w, color, 1, 0);
      R_AddGeomQuad(b, kWorldOrder);
    }
  }
  // World quads are drawn now, while the clip-space view is in force. Screen quads stay in the
  // batch for a later flush.
  if (!screen) R_FlushTess2D();
  return &cmd->header;
}

const GfxCmdHeader* R_CmdDrawLines(const GfxCmdHeader** cursor) {
  const GfxCmdDrawGeom* cmd = R_TakeGeomCommand<GfxCmdDrawGeom>(cursor);
  const uint8_t* elements = R_GeomElements(cmd, sizeof(GfxLine));
  if (!elements) return &cmd->header;
  const bool screen = cmd->space == R_GEOM_SPACE_SCREEN;
  const Material* material = R_GetCodeMaterial(screen ? "white" : "$line");
  const GfxCodeState* state = &R_GetBackEndState()->codeState;
  if (!screen) R_SelectClipSpaceViewMode();
  const float sx = state->targetWidth ? cmd->size / static_cast<float>(state->targetWidth) : 0.0f;
  const float sy = state->targetHeight ? cmd->size / static_cast<float>(state->targetHeight) : 0.0f;
  for (int i = 0; i < cmd->count; i++) {
    GfxLine line;
    memcpy(&line, elements + i * sizeof(GfxLine), sizeof(line));
    const uint32_t c0 = R_PointColor(line.start), c1 = R_PointColor(line.end);
    const uint32_t b = R_ReserveTess2D(material, TESS2D_TECHNIQUE_TYPE, 4, 6);
    if (screen) {
      // Always one pixel wide, whatever the width byte says.
      const float* s = line.start.xyz;
      const float* e = line.end.xyz;
      // The perpendicular of the line, cut to half a pixel. From (10, 20) to (110, 20) it becomes
      // (0, -0.5), so the quad covers y from 19.5 to 20.5.
      float n[2] = {e[1] - s[1], s[0] - e[0]};
      R_Normalize2(n);
      n[0] *= 0.5f;
      n[1] *= 0.5f;
      R_SetTess2DVertex(b + 0, s[0] - n[0], s[1] - n[1], s[2], 1, c0, 0, 0);
      R_SetTess2DVertex(b + 1, e[0] - n[0], e[1] - n[1], e[2], 1, c1, 0, 1);
      R_SetTess2DVertex(b + 2, e[0] + n[0], e[1] + n[1], e[2], 1, c1, 1, 1);
      R_SetTess2DVertex(b + 3, s[0] + n[0], s[1] + n[1], s[2], 1, c0, 1, 0);
      R_AddGeomQuad(b, kScreenOrder);
    } else {
      float p0[4], p1[4];
      R_ProjectToClip(line.start.xyz, p0);
      R_ProjectToClip(line.end.xyz, p1);
      // The perpendicular of the projected line, multiplied through by both w values so that
      // nothing is divided by w. The normalizing that follows removes that scale.
      float n[2] = {p1[1] * p0[3] - p1[3] * p0[1], p1[3] * p0[0] - p1[0] * p0[3]};
      R_Normalize2(n);
      // Each end is widened by its own w, so after the divide both ends have the same width
      // although they lie at different depths.
      const float o0[2] = {n[0] * sx * p0[3], n[1] * sy * p0[3]};
      const float o1[2] = {n[0] * sx * p1[3], n[1] * sy * p1[3]};
      R_SetTess2DVertex(b + 0, p0[0] - o0[0], p0[1] - o0[1], p0[2], p0[3], c0, 0, 0);
      R_SetTess2DVertex(b + 1, p1[0] - o1[0], p1[1] - o1[1], p1[2], p1[3], c1, 0, 1);
      R_SetTess2DVertex(b + 2, p1[0] + o1[0], p1[1] + o1[1], p1[2], p1[3], c1, 1, 1);
      R_SetTess2DVertex(b + 3, p0[0] + o0[0], p0[1] + o0[1], p0[2], p0[3], c0, 1, 0);
      R_AddGeomQuad(b, kWorldOrder);
    }
  }
  if (!screen) R_FlushTess2D();
  return &cmd->header;
}

const GfxCmdHeader* R_CmdDrawTriangles(const GfxCmdHeader** cursor) {
  const GfxCmdDrawTriangles* cmd = R_TakeGeomCommand<GfxCmdDrawTriangles>(cursor);
  if (cmd->header.size < sizeof(GfxCmdDrawTriangles) || cmd->indexCount < 0 || cmd->vertexCount < 0)
    return &cmd->header;
  const uint32_t vc = static_cast<uint32_t>(cmd->vertexCount), ic = static_cast<uint32_t>(cmd->indexCount);
  // A command has to fit in one batch because it is reserved in one piece and never split.
  if (vc > TESS2D_MAX_VERTS || ic > TESS2D_MAX_INDICES) return &cmd->header;
  // A vertex takes 40 bytes and an index 2, so 4 vertices and 6 indices need 172 bytes after the
  // 24-byte command. Both counts come from 16-bit fields, so the sum cannot overflow.
  if (vc * R_TRIANGLE_VERTEX_BYTES + ic * 2 > cmd->header.size - sizeof(GfxCmdDrawTriangles)) return &cmd->header;
  const uint8_t* data = reinterpret_cast<const uint8_t*>(cmd + 1);
  const uint8_t* positions = data;
  // The data is one array after another, not interleaved. With 4 vertices the normals start at
  // byte 64, the colours at 112, the coordinates at 128 and the indices at 160.
  const uint8_t* normals = positions + vc * 16;
  const uint8_t* colors = normals + vc * 12;
  const uint8_t* uvs = colors + vc * 4;
  const uint8_t* indices = uvs + vc * 8;
  // An index past the command's vertices would read another command's vertices on the GPU.
  for (uint32_t i = 0; i < ic; i++) {
    uint16_t index;
    memcpy(&index, indices + i * 2, 2);
    if (index >= vc) return &cmd->header;
  }
  // All checks are done by now, so a refused command leaves the batch and the view untouched. The
  // flush draws what was batched for the previous view.
  R_FlushTess2D();
  GfxCodeState* state = &R_GetBackEndState()->codeState;
  if (cmd->projection == R_GEOM_SPACE_SCREEN) {
    R_Set2DView(state);
  } else {
    R_Set3DView(state);
  }
  const uint32_t base = R_ReserveTess2D(cmd->material, static_cast<int>(cmd->techType), vc, ic);
  Tess2D* tess = R_GetTess2D();
  for (uint32_t i = 0; i < ic; i++) {
    uint16_t index;
    memcpy(&index, indices + i * 2, 2);
    // The command counts its vertices from 0, while the batch needs them from base.
    tess->indices[tess->indexCount + i] = static_cast<uint16_t>(base + index);
  }
  for (uint32_t i = 0; i < vc; i++) {
    GfxTessVertex* v = &tess->verts[base + i];
    float pos[4], normal[3], uv[2];
    memcpy(pos, positions + i * 16, sizeof(pos));
    memcpy(normal, normals + i * 12, sizeof(normal));
    memcpy(&v->color, colors + i * 4, 4);
    memcpy(uv, uvs + i * 8, sizeof(uv));
    v->x = pos[0];
    v->y = pos[1];
    v->z = pos[2];
    v->w = pos[3];
    v->u = uv[0];
    v->v = uv[1];
    v->normal = R_PackTriangleNormal(normal);
  }
  tess->indexCount += ic;
  tess->vertexCount += vc;
  R_FlushTess2D();
  return &cmd->header;
}

void R_DrawUnitCube(const Material* material, int techType, bool outward) {
  R_FlushTess2D();
  // The flush above happens even when the cube itself is refused for a null material or one about
  // to be unloaded.
  if (!material || DB_IsAssetPendingUnload(material)) return;
  static const int kOtherAxes[3][2] = {{1, 2}, {0, 2}, {0, 1}};
  static const uint8_t kOutward[6] = {1, 0, 2, 1, 2, 3};
  static const uint8_t kInward[6] = {2, 0, 1, 3, 2, 1};
  uint32_t base = R_ReserveTess2D(material, techType, 24, 36);
  Tess2D* tess = R_GetTess2D();
  for (int f = 0; f < 6; f++) {
    const int a = f / 2;
    const bool odd = f & 1;
    // The sign flip for y and the swapped axes on odd faces keep the winding the same on all six
    // faces, so one index order serves the whole cube. Face 2, for example, lies at y = +1 with x
    // first and z second.
    const float coord = (odd ? 1.0f : -1.0f) * (a == 1 ? -1.0f : 1.0f);
    const int first = kOtherAxes[a][odd ? 1 : 0], second = kOtherAxes[a][odd ? 0 : 1];
    const uint32_t b = base + 4 * f;
    for (int k = 0; k < 4; k++) {
      float p[3];
      p[a] = coord;
      // The high bit of k picks the side along the first axis and the low bit the side along the
      // second. The texture coordinates follow the same two bits.
      p[first] = k < 2 ? -1.0f : 1.0f;
      p[second] = (k & 1) ? 1.0f : -1.0f;
      R_SetTess2DVertex(b + k, p[0], p[1], p[2], 1, 0xFFFFFFFFu, static_cast<float>(k / 2), static_cast<float>(k & 1));
    }
    const uint8_t* order = outward ? kOutward : kInward;
    for (int i = 0; i < 6; i++) tess->indices[tess->indexCount + i] = static_cast<uint16_t>(b + order[i]);
    tess->indexCount += 6;
    tess->vertexCount += 4;
  }
  R_FlushTess2D();
}
