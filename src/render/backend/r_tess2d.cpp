/*
 * Gathers screen-space and 3-D quads into one shared batch of vertices and 16-bit indices, and
 * runs the picture commands that feed it. A command handler first moves the cursor past its
 * command, then works out four corners and their texture coordinates and hands them to an emitter.
 * The emitter reserves room, which arms the material and may draw what is pending, writes its
 * vertices from the number it got back, and then advances the counts. Reserving must therefore
 * come before any write. The batch has no lock and belongs to the render thread.
 */
#include "render/backend/r_tess2d.h"

#include <cmath>
#include <cstring>

#include "database/db_unload.h"
#include "render/backend/r_cmd_list.h"
#include "render/backend/r_code_state.h"
#include "render/backend/r_exec.h"
#include "render/resources/r_tess.h"

static Tess2D s_tess;

Tess2D* R_GetTess2D() { return &s_tess; }

// Clears the material key but leaves the counts alone, so pending geometry is neither drawn nor
// dropped here.
void R_ForgetTess2DMaterial() {
  s_tess.material = nullptr;
  s_tess.techType = 0;
  s_tess.technique = nullptr;
}

// Zeroing the counts is enough, since later vertices and indices overwrite the old ones. The
// material stays armed.
void R_ResetTess2D() {
  s_tess.indexCount = 0;
  s_tess.vertexCount = 0;
}

// Copying the bytes keeps their memory order and works at any alignment, which matters for colours
// inside packed commands. On a little-endian machine the bytes 1, 2, 3, 4 become 0x04030201, so
// alpha is the top byte.
uint32_t R_PackColorBytes(const uint8_t* rgba) {
  uint32_t c;
  memcpy(&c, rgba, 4);
  return c;
}

static constexpr float kDegToRad = 3.14159265358979323846f / 180.0f;

// Makes room but does not claim it: the counts move when the caller has written its data. The
// material is armed first because a change of material can empty the batch, and the start vertex
// is read last for the same reason. With 5446 vertices pending, four more just fit in 5450; with
// 5447 the batch is refreshed first. The request must itself fit an empty batch.
uint32_t R_ReserveTess2D(const Material* material, int techType, uint32_t n, uint32_t m) {
  R_SetTessMaterial(material, techType);
  if (s_tess.vertexCount + n > TESS2D_MAX_VERTS || s_tess.indexCount + m > TESS2D_MAX_INDICES)
    R_RefreshTessTechnique();
  return s_tess.vertexCount;
}

// Writes in place without a bounds check or a change to the count, so the index must lie inside
// room already reserved.
void R_SetTess2DVertex(uint32_t index, float x, float y, float z, float w, uint32_t color, float u, float tv) {
  GfxTessVertex* v = &s_tess.verts[index];
  v->x = x;
  v->y = y;
  v->z = z;
  v->w = w;
  v->color = color;
  v->u = u;
  v->v = tv;
  v->normal = TESS2D_NORMAL;
}

// Closes a quad whose corners run round its outline from vertex b. Both triangles share the
// diagonal from b to b + 2 and wind the same way: for b = 8 the indices are 11, 8, 10 and 10, 8,
// 9. The narrowing casts lose nothing while vertex numbers stay below TESS2D_MAX_VERTS.
static void R_AddQuadIndices(uint32_t b) {
  uint16_t* idx = &s_tess.indices[s_tess.indexCount];
  idx[0] = static_cast<uint16_t>(b + 3);
  idx[1] = static_cast<uint16_t>(b);
  idx[2] = static_cast<uint16_t>(b + 2);
  idx[3] = static_cast<uint16_t>(b + 2);
  idx[4] = static_cast<uint16_t>(b);
  idx[5] = static_cast<uint16_t>(b + 1);
  s_tess.indexCount += 6;
  s_tess.vertexCount += 4;
}

// One quad of four given corners (x, y, z, w) and their texture coordinates.
static void R_EmitQuad(const Material* material, const float (*pos)[4], const float (*uv)[2],
                       uint32_t color) {
  // The start vertex must come from this call and not from an earlier read of the count, because
  // reserving may have emptied the batch.
  uint32_t b = R_ReserveTess2D(material, TESS2D_TECHNIQUE_TYPE, 4, 6);
  for (int i = 0; i < 4; i++)
    R_SetTess2DVertex(b + i, pos[i][0], pos[i][1], pos[i][2], pos[i][3], color, uv[i][0], uv[i][1]);
  R_AddQuadIndices(b);
}

void R_TessQuadVerts(uint32_t color, float left, float top, float right, float bottom, float uL,
                     float vT, float uR, float vB) {
  uint32_t b = s_tess.vertexCount;
  R_SetTess2DVertex(b + 0, left, top, 0, 1, color, uL, vT);
  R_SetTess2DVertex(b + 1, right, top, 0, 1, color, uR, vT);
  R_SetTess2DVertex(b + 2, right, bottom, 0, 1, color, uR, vB);
  R_SetTess2DVertex(b + 3, left, bottom, 0, 1, color, uL, vB);
  R_AddQuadIndices(b);
}

void R_TessQuad(const Material* material, float x, float y, float w, float h, float uL, float vT,
                float uR, float vB, uint32_t color) {
  // Tested before the reservation, so a material about to be unloaded is not armed as the batch's
  // current one.
  if (DB_IsAssetPendingUnload(material)) return;
  R_ReserveTess2D(material, TESS2D_TECHNIQUE_TYPE, 4, 6);
  R_TessQuadVerts(color, x, y, x + w, y + h, uL, vT, uR, vB);
}

void R_TessQuadTransposed(const Material* material, float x, float y, float w, float h, float uL,
                          float vT, float uR, float vB, uint32_t color) {
  const float pos[4][4] = {{x, y, 0, 1}, {x + w, y, 0, 1}, {x + w, y + h, 0, 1}, {x, y + h, 0, 1}};
  // Swaps the texture axes: v changes along the top edge and u down the side. The top right corner
  // takes (uL, vB) and the bottom left one (uR, vT).
  const float uv[4][2] = {{uL, vT}, {uL, vB}, {uR, vB}, {uR, vT}};
  R_EmitQuad(material, pos, uv, color);
}

// Turns the rectangle about its top left corner (x, y), with s and c as sine and cosine. The
// aspect, which must not be zero, multiplies what the width adds to y and divides what the height
// takes from x, so the shape holds on non-square pixels. For x = y = 0, w = 10, h = 4, s = 1, c =
// 0 and aspect 1 the corners are (0, 0), (0, 10), (-4, 10), (-4, 0). leftDy and rightDy slide the
// side edges vertically; topDx moves just the top edge.
static void R_RotatedCorners(float x, float y, float w, float h, float leftDy, float rightDy,
                             float topDx, float s, float c, float z, float (*pos)[4]) {
  float a = R_GetBackEndState()->pixelAspect;
  const float p[4][2] = {{x + topDx, y + leftDy},
                         {x + w * c + topDx, y + rightDy + w * s * a},
                         {x + w * c - h * s / a, y + rightDy + w * s * a + h * c},
                         {x - h * s / a, y + leftDy + h * c}};
  for (int i = 0; i < 4; i++) {
    pos[i][0] = p[i][0];
    pos[i][1] = p[i][1];
    pos[i][2] = z;
    pos[i][3] = 1.0f;
  }
}

void R_TessRotatedQuadDepth(const Material* material, float x, float y, float w, float h,
                            float leftDy, float rightDy, float topDx, float uL, float vT, float uR,
                            float vB, float sinA, float cosA, uint32_t color, float depth) {
  float pos[4][4];
  R_RotatedCorners(x, y, w, h, leftDy, rightDy, topDx, sinA, cosA, depth, pos);
  const float uv[4][2] = {{uL, vT}, {uR, vT}, {uR, vB}, {uL, vB}};
  R_EmitQuad(material, pos, uv, color);
}

void R_TessRotatedQuad(const Material* material, float x, float y, float w, float h, float leftDy,
                       float rightDy, float topDx, float uL, float vT, float uR, float vB,
                       float sinA, float cosA, uint32_t color) {
  R_TessRotatedQuadDepth(material, x, y, w, h, leftDy, rightDy, topDx, uL, vT, uR, vB, sinA, cosA,
                         color, 0.0f);
}

// Treats each corner as the row vector (x, y, 0, 1), so row 2 of the matrix plays no part and row
// 3 is the translation.
void R_TessTransformedQuad(const Material* material, float x, float y, float w, float h, float uL,
                           float vT, float uR, float vB, const GfxMatrix* matrix, uint32_t color,
                           float depth) {
  const float in[4][2] = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
  float pos[4][4];
  for (int i = 0; i < 4; i++) {
    float out[4];
    for (int j = 0; j < 4; j++)
      out[j] = in[i][0] * matrix->m[0][j] + in[i][1] * matrix->m[1][j] + matrix->m[3][j];
    pos[i][0] = out[0];
    pos[i][1] = out[1];
    // The caller's depth replaces the transformed z as it is, while the transformed w is kept for
    // the perspective divide.
    pos[i][2] = depth;
    pos[i][3] = out[3];
  }
  const float uv[4][2] = {{uL, vT}, {uR, vT}, {uR, vB}, {uL, vB}};
  R_EmitQuad(material, pos, uv, color);
}

// Covers the rectangle with one triangle of twice its width and height, whose long edge passes
// through the far corner. For 1280 by 720 at the origin the vertices are (0, 0), (2560, 0) and (0,
// 1440). With uL and vT at 0, the doubled coordinates interpolate back to uR at x = 1280 and vB at
// y = 720.
void R_TessFullTriangle(const Material* material, float x, float y, float w, float h, float uL,
                        float vT, float uR, float vB, uint32_t color) {
  if (DB_IsAssetPendingUnload(material)) return;
  uint32_t b = R_ReserveTess2D(material, TESS2D_TECHNIQUE_TYPE, 3, 3);
  R_SetTess2DVertex(b + 0, x, y, 0, 1, color, uL, vT);
  R_SetTess2DVertex(b + 1, x + 2 * w, y, 0, 1, color, 2 * uR, vT);
  R_SetTess2DVertex(b + 2, x, y + 2 * h, 0, 1, color, uL, 2 * vB);
  uint16_t* idx = &s_tess.indices[s_tess.indexCount];
  for (uint32_t i = 0; i < 3; i++) idx[i] = static_cast<uint16_t>(b + i);
  s_tess.indexCount += 3;
  s_tess.vertexCount += 3;
}

// Spans a parallelogram from corner p, with u running along e1 and v along e2. The positions are
// not projected here, so the view in force when the batch is drawn must suit them.
void R_TessQuad3D(const Material* material, const float* p, const float* e1, const float* e2,
                  float uL, float vT, float uR, float vB, uint32_t color) {
  float pos[4][4];
  for (int j = 0; j < 3; j++) {
    pos[0][j] = p[j];
    pos[1][j] = p[j] + e1[j];
    pos[2][j] = p[j] + e1[j] + e2[j];
    pos[3][j] = p[j] + e2[j];
  }
  for (auto& c : pos) c[3] = 1.0f;
  const float uv[4][2] = {{uL, vT}, {uR, vT}, {uR, vB}, {uL, vB}};
  R_EmitQuad(material, pos, uv, color);
}

// Handlers. Commands are packed: fields are copied out by value.
template <typename T>
static const T* R_TakeCommand(const GfxCmdHeader** cursor) {
  // The step is the size stored in the command, not sizeof(T), so data that trails the structure
  // is skipped too. It is taken before the handler does any work, which leaves the cursor right
  // even when a handler returns early.
  const GfxCmdHeader* cmd = *cursor;
  *cursor = reinterpret_cast<const GfxCmdHeader*>(reinterpret_cast<const uint8_t*>(cmd) + cmd->size);
  return reinterpret_cast<const T*>(cmd);
}

const GfxCmdHeader* R_CmdDrawPic(const GfxCmdHeader** cursor) {
  const GfxCmdDrawPic* cmd = R_TakeCommand<GfxCmdDrawPic>(cursor);
  R_TessQuad(cmd->material, cmd->x, cmd->y, cmd->w, cmd->h, cmd->s0, cmd->t0, cmd->s1, cmd->t1,
             R_PackColorBytes(cmd->color));
  return &cmd->header;
}

const GfxCmdHeader* R_CmdDrawPicTransposed(const GfxCmdHeader** cursor) {
  const GfxCmdDrawPic* cmd = R_TakeCommand<GfxCmdDrawPic>(cursor);
  R_TessQuadTransposed(cmd->material, cmd->x, cmd->y, cmd->w, cmd->h, cmd->s0, cmd->t0, cmd->s1,
                       cmd->t1, R_PackColorBytes(cmd->color));
  return &cmd->header;
}

// Unlike R_RotatedCorners this turns the picture about its centre. A 10 by 4 picture at the origin
// turned by 90 degrees with aspect 1 keeps its centre (5, 2) and spans x 3 to 7 and y -3 to 7.
const GfxCmdHeader* R_CmdDrawRotatedPic(const GfxCmdHeader** cursor) {
  const GfxCmdDrawPic* cmd = R_TakeCommand<GfxCmdDrawPic>(cursor);
  float hw = cmd->w * 0.5f, hh = cmd->h * 0.5f;
  float cx = cmd->x + hw, cy = cmd->y + hh;
  float angle = cmd->angle * kDegToRad;
  float s = sinf(angle), c = cosf(angle);
  float a = R_GetBackEndState()->pixelAspect;
  const float pos[4][4] = {{cx - c * hw + s * hh / a, cy - s * hw * a - c * hh, 0, 1},
                           {cx + c * hw + s * hh / a, cy + s * hw * a - c * hh, 0, 1},
                           {cx + c * hw - s * hh / a, cy + s * hw * a + c * hh, 0, 1},
                           {cx - c * hw - s * hh / a, cy - s * hw * a + c * hh, 0, 1}};
  const float uv[4][2] = {{cmd->s0, cmd->t0}, {cmd->s1, cmd->t0}, {cmd->s1, cmd->t1}, {cmd->s0, cmd->t1}};
  R_EmitQuad(cmd->material, pos, uv, R_PackColorBytes(cmd->color));
  return &cmd->header;
}

// Texture coordinates of the four corners from a rotated texture frame.
static void R_RotatedFrameCoords(const GfxTexFrame& f, float k, float angleDeg, float (*uv)[2]) {
  // Each corner starts from the frame's centre, adds its half extents and its whole-tile offset,
  // both turned by the angle. k stretches the horizontal half extent so that the turned texture
  // keeps its proportions on a quad that is not square.
  float angle = angleDeg * kDegToRad;
  float s = sinf(angle), c = cosf(angle);
  static const float kSigns[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  for (int i = 0; i < 4; i++) {
    float sx = kSigns[i][0], sy = kSigns[i][1];
    // The right and bottom edges count from 1, so a frame from 0 to 1 adds no offset. With centre
    // 0.5, half 0.5, k 1 and angle 0, a frame from 0 to 2 gives u from 0 to 2, two repeats.
    float ix = (i == 0 || i == 3) ? f.uLeft : f.uRight - 1.0f;
    float iy = (i == 0 || i == 1) ? f.vTop : f.vBottom - 1.0f;
    uv[i][0] = f.centerS + sx * f.halfS * k * c - sy * f.halfS * s + ix * c - iy * s;
    uv[i][1] = f.centerT + sx * f.halfT * k * s + sy * f.halfT * c + ix * s + iy * c;
  }
}

static void R_EmitRotatedFrameQuad(const Material* material, const float (*pos)[4],
                                   const GfxTexFrame& frame, float k, float angle, uint32_t color) {
  float uv[4][2];
  R_RotatedFrameCoords(frame, k, angle, uv);
  R_EmitQuad(material, pos, uv, color);
}

// Flat corners (x, y) at z 0, w 1.
static void R_FlatCorners(const float (*xy)[2], float (*pos)[4]) {
  for (int i = 0; i < 4; i++) {
    pos[i][0] = xy[i][0];
    pos[i][1] = xy[i][1];
    pos[i][2] = 0.0f;
    pos[i][3] = 1.0f;
  }
}

const GfxCmdHeader* R_CmdDrawPicRotatedST(const GfxCmdHeader** cursor) {
  const GfxCmdDrawRotatedPicEx* cmd = R_TakeCommand<GfxCmdDrawRotatedPicEx>(cursor);
  float x = cmd->x, y = cmd->y, w = cmd->w, h = cmd->h;
  // A 200 by 100 quad with aspect 1 gives k = 2. A zero height takes 0 instead of dividing by it.
  float k = h != 0.0f ? R_GetBackEndState()->pixelAspect * w / h : 0.0f;
  const float pos[4][4] = {{x, y, 0, 1}, {x + w, y, 0, 1}, {x + w, y + h, 0, 1}, {x, y + h, 0, 1}};
  // The frame is passed on by reference, so it needs an aligned local copy rather than a reference
  // into the packed command.
  GfxTexFrame frame = cmd->frame;
  R_EmitRotatedFrameQuad(cmd->material, pos, frame, k, cmd->angle, R_PackColorBytes(cmd->color));
  return &cmd->header;
}

const GfxCmdHeader* R_CmdDrawQuad(const GfxCmdHeader** cursor) {
  const GfxCmdDrawQuad* cmd = R_TakeCommand<GfxCmdDrawQuad>(cursor);
  // R_EmitQuad makes no such test, so it is done here; the cursor has already moved on.
  if (DB_IsAssetPendingUnload(cmd->material)) return &cmd->header;
  float xy[4][2];
  memcpy(xy, cmd->xy, sizeof(xy));
  float pos[4][4];
  R_FlatCorners(xy, pos);
  const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  R_EmitQuad(cmd->material, pos, uv, R_PackColorBytes(cmd->color));
  return &cmd->header;
}

const GfxCmdHeader* R_CmdDrawQuadST(const GfxCmdHeader** cursor) {
  const GfxCmdDrawQuadEx* cmd = R_TakeCommand<GfxCmdDrawQuadEx>(cursor);
  float xy[4][2];
  memcpy(xy, cmd->xy, sizeof(xy));
  float pos[4][4];
  R_FlatCorners(xy, pos);
  const float uv[4][2] = {{cmd->s0, cmd->t0}, {cmd->s1, cmd->t0}, {cmd->s1, cmd->t1}, {cmd->s0, cmd->t1}};
  R_EmitQuad(cmd->material, pos, uv, R_PackColorBytes(cmd->color));
  return &cmd->header;
}

const GfxCmdHeader* R_CmdDrawQuad4D(const GfxCmdHeader** cursor) {
  const GfxCmdDrawTexturedQuad* cmd = R_TakeCommand<GfxCmdDrawTexturedQuad>(cursor);
  if (DB_IsAssetPendingUnload(cmd->material)) return &cmd->header;
  float pos[4][4];
  // The corners carry their own z and w and go into the batch unchanged.
  memcpy(pos, cmd->corners, sizeof(pos));
  const float uv[4][2] = {{cmd->s0, cmd->t0}, {cmd->s1, cmd->t0}, {cmd->s1, cmd->t1}, {cmd->s0, cmd->t1}};
  R_EmitQuad(cmd->material, pos, uv, R_PackColorBytes(cmd->color));
  return &cmd->header;
}

const GfxCmdHeader* R_CmdDrawQuad4DRotatedST(const GfxCmdHeader** cursor) {
  const GfxCmdDrawTexturedQuadRotated* cmd = R_TakeCommand<GfxCmdDrawTexturedQuadRotated>(cursor);
  float pos[4][4];
  memcpy(pos, cmd->corners, sizeof(pos));
  // Width and height are both taken as first corner minus a later one, so for an upright quad both
  // are negative and the signs cancel. Corners at (0, 0), (200, 0) and (200, 100) give -200 / -100
  // = 2 times the aspect, as R_CmdDrawPicRotatedST gets from w and h.
  float dy = pos[0][1] - pos[2][1];
  float k = dy != 0.0f ? R_GetBackEndState()->pixelAspect * (pos[0][0] - pos[1][0]) / dy : 0.0f;
  GfxTexFrame frame = cmd->frame;
  R_EmitRotatedFrameQuad(cmd->material, pos, frame, k, cmd->angle, R_PackColorBytes(cmd->color));
  return &cmd->header;
}

const GfxCmdHeader* R_CmdDrawFullScreenPic(const GfxCmdHeader** cursor) {
  const GfxCmdDrawFullScreenPic* cmd = R_TakeCommand<GfxCmdDrawFullScreenPic>(cursor);
  // Pending geometry was laid out for the view in force until now, so it has to be drawn before
  // the view changes.
  R_FlushTess2D();
  GfxCodeState* state = &R_GetBackEndState()->codeState;
  R_Set2DView(state);
  R_TessFullTriangle(cmd->material, 0, 0, state->targetWidth, state->targetHeight, cmd->s0, cmd->t0,
                     cmd->s1, cmd->t1, R_PackColorBytes(cmd->color));
  // Draws the triangle at once, while the 2-D view and target size it was built for still hold.
  R_FlushTess2D();
  return reinterpret_cast<const GfxCmdHeader*>(cmd);
}
