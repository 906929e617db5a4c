/*
 * Keeps the values that shaders read by index and stamps each change with a version. A state
 * starts as a copy of a template in R_InitCodeState, and loading a view or switching to 2-D then
 * fills the origins, the view parameters and object 0's world matrix. Setters don't compute
 * derived matrices: they raise the version of a matrix group, and R_GetCodeMatrix computes a slot
 * when it is read and its stored version differs. World positions are held relative to the eye, so
 * the view origin has to be in place before a placement is set. The templates, the view scale and
 * the inversion counter are shared by all states.
 */
#include "render/backend/r_code_state.h"

#include <cmath>
#include <cstring>

#include "render/backend/r_rendertarget.h"

struct CodeStateGlobals {
  GfxCodeStateTemplate frameTemplate;
  GfxCodeStateTemplate defaultTemplate;
  // isGlobalDefault stays false here and is set true on the other template. R_InitCodeState
  // branches on it to decide whether template vector values are kept.
  float viewScale = 1.0f;
  uint32_t inversions;
};
// Every suite slot starts empty.
static void R_EmptySuites(GfxCodeConstants* constants) {
  for (auto& suite : constants->suites)
    for (uint16_t& id : suite) id = R_RENDERTARGET_NONE;
}

static CodeStateGlobals s_code = [] {
  // The braces zero both templates and the counter, so textures, samplers and template flags start
  // at zero. Suite slots are then filled explicitly with the "none" id.
  CodeStateGlobals g{};
  g.defaultTemplate.isGlobalDefault = true;
  R_EmptySuites(&g.defaultTemplate.constants);
  R_EmptySuites(&g.frameTemplate.constants);
  g.viewScale = 1.0f;
  return g;
}();

// The pointer is writable, but R_InitCodeState copies the constants, so a change made here reaches
// states initialised afterwards and not those already set up.
GfxCodeStateTemplate* R_GetCodeStateTemplate() { return &s_code.frameTemplate; }
const GfxCodeStateTemplate* R_GetDefaultCodeStateTemplate() { return &s_code.defaultTemplate; }
void R_SetFrameViewScale(float scale) { s_code.viewScale = scale; }
float R_GetFrameViewScale() { return s_code.viewScale; }
uint32_t R_GetCodeMatrixInversionCount() { return s_code.inversions; }

// Kind 2 constants are the ones a template may supply; kinds 0 and 1 the back end computes.
static int R_CodeConstantKind(int index) {
  if (index == 83 || index == 125 || (index >= 307 && index <= 309) || index == 312 || index == 313)
    return 0;
  // For example, 344 (depth from clip) gives 1, 308 (a head rotation row) has already given 0
  // above, and 212 (material colour) falls through to 2.
  if (index <= 74 || index == 82 || index == 101 || index == 102 || (index >= 168 && index <= 175) ||
      index == 179 || (index >= 316 && index <= 325) || (index >= 344 && index <= 348))
    return 1;
  return 2;
}

static const GfxMatrix kIdentity = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};

static void R_MatrixMultiply(const GfxMatrix& a, const GfxMatrix& b, GfxMatrix* out) {
  // Building the product in a local lets out be the same matrix as a or b. Vectors are rows here,
  // with translation in row 3, so a * b applies a first and then b.
  GfxMatrix r;
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++)
      r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] +
                  a.m[i][3] * b.m[3][j];
  *out = r;
}

static void R_MatrixTranspose(const GfxMatrix& in, GfxMatrix* out) {
  GfxMatrix r;
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++) r.m[i][j] = in.m[j][i];
  *out = r;
}

// Cofactor inverse; a singular matrix gives zeros rather than infinities.
static void R_MatrixInverse(const GfxMatrix& in, GfxMatrix* out) {
  // Counts each inversion, including the one made inside the outdoor lookup, not just those for
  // inverse slots.
  s_code.inversions++;
  const float* m = &in.m[0][0];
  float inv[16];
  inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] + m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
  inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] - m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
  inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] + m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
  inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] - m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
  inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] - m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
  inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] + m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
  inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] - m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
  inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] + m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
  inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] + m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
  inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] - m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
  inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] + m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
  inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] - m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
  inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] - m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
  inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] + m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
  inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] - m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
  inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] + m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
  // The first row of the input times the first column of cofactors gives the determinant. For a
  // diagonal of 2, 2, 2, 1 it is 8, inv[0] is 4, and the result's first element is 4 / 8 = 0.5.
  float det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
  // The test is for exactly zero, so a nearly singular matrix still yields very large values.
  float scale = det != 0.0f ? 1.0f / det : 0.0f;
  for (int i = 0; i < 16; i++) (&out->m[0][0])[i] = inv[i] * scale;
}

static void R_TranslationMatrix(float x, float y, float z, GfxMatrix* out) {
  *out = kIdentity;
  out->m[3][0] = x;
  out->m[3][1] = y;
  out->m[3][2] = z;
}

// Expects a unit quaternion and writes the rotated x, y and z axes as rows. A quarter turn about
// z, (0, 0, 0.7071, 0.7071), gives about (0, 1, 0) for row 0 and (-1, 0, 0) for row 1.
static void R_QuatToAxes(const float* q, float axes[3][3]) {
  float x = q[0], y = q[1], z = q[2], w = q[3];
  axes[0][0] = 1 - 2 * (y * y + z * z);
  axes[0][1] = 2 * (x * y + w * z);
  axes[0][2] = 2 * (x * z - w * y);
  axes[1][0] = 2 * (x * y - w * z);
  axes[1][1] = 1 - 2 * (x * x + z * z);
  axes[1][2] = 2 * (y * z + w * x);
  axes[2][0] = 2 * (x * z + w * y);
  axes[2][1] = 2 * (y * z - w * x);
  axes[2][2] = 1 - 2 * (x * x + y * y);
}

// One increment makes all four slots of the group stale, because their stored versions no longer
// equal the group's. Versions are compared for equality, not for order.
static void R_BumpGroup(GfxCodeState* state, int group) { state->groupVersions[group]++; }

// Marks the group's base slot as computed at the current source version.
static void R_MarkBaseCurrent(GfxCodeState* state, int group) {
  // Call this after the bump, not before, or the base slot would count as stale. World and
  // previous-frame world matrices are written from outside, so R_ComputeBaseMatrix has no way to
  // rebuild them: an unmarked one would go through its world-view-projection path.
  state->matrixVersions[group * 4] = state->groupVersions[group];
}

// The index must be below GFX_CODE_VECTOR_COUNT; higher ones name matrices and are read through
// R_GetCodeMatrix. The version rises even if the values are equal, which
// R_SetCodeConstantIfChanged avoids.
void R_SetCodeConstant(GfxCodeState* state, int index, float x, float y, float z, float w) {
  float* v = state->constants.vectors[index].v;
  v[0] = x;
  v[1] = y;
  v[2] = z;
  v[3] = w;
  state->vectorVersions[index]++;
}

bool R_SetCodeConstantIfChanged(GfxCodeState* state, int index, const float* values) {
  float* v = state->constants.vectors[index].v;
  if (v[0] == values[0] && v[1] == values[1] && v[2] == values[2] && v[3] == values[3]) return false;
  R_SetCodeConstant(state, index, values[0], values[1], values[2], values[3]);
  return true;
}

const float* R_GetCodeConstant(const GfxCodeState* state, int index) {
  return state->constants.vectors[index].v;
}
uint16_t R_GetCodeConstantVersion(const GfxCodeState* state, int index) {
  return state->vectorVersions[index];
}

void R_SetCodeConstantUnitRect(GfxCodeState* state, int index) {
  R_SetCodeConstant(state, index, 0, 0, 1, 1);
}

void R_InitCodeState(GfxCodeState* state, const GfxCodeStateTemplate* tmpl, bool flag) {
  // Group and slot versions both become 0, so matrix slots count as current and read as zeros
  // until a setter bumps their group.
  memset(state, 0, sizeof(*state));
  state->constants = tmpl->constants;
  for (int i = 0; i < GFX_CODE_VECTOR_COUNT; i++) {
    // A template value survives if the template isn't the global default, the index is 147 or more
    // and the kind is 2. So 212 keeps its value with version 1, while 76 is also kind 2 but is
    // reset, being below 147.
    if (!tmpl->isGlobalDefault && i >= 147 && R_CodeConstantKind(i) == 2) {
      state->vectorVersions[i] = 1;
      continue;
    }
    GfxVec4& v = state->constants.vectors[i];
    // The unset marker goes into x, y and z, while w is 0. The version stays 0 from the memset.
    v.v[0] = v.v[1] = v.v[2] = GFX_CODE_UNSET;
    v.v[3] = 0.0f;
  }
  if (flag) state->flags |= GFX_CODE_FLAG_INIT;
  for (float& s : state->scales) s = 1.0f;
  state->targetScale = 1.0f;
  state->maxFilterLevel = GFX_CODE_MAX_FILTER_LEVEL;
  // This runs after the constants are copied, so the current float-depth image replaces whatever
  // the template held in that slot. A null target clears the slot.
  if (tmpl->constants.templateFlags & 0x80) {
    const GfxRenderTarget* floatZ = R_GetRenderTarget(R_RENDERTARGET_FLOAT_Z_COPY);
    state->constants.textures[TEXTURE_SRC_CODE_FLOATZ] = floatZ ? floatZ->image : nullptr;
  }
}

void R_SetWorldToViewOrigin(GfxCodeState* state) {
  // View, projection, view-projection, outdoor lookup and object 0's world, world-view and
  // world-view-projection.
  static const int kGroups[] = {0, 1, 2, 7, 9, 10, 11};
  for (int g : kGroups) R_BumpGroup(state, g);
  GfxMatrix* world = &state->matrices[GFX_MATRIX_GROUP_WORLD0 * 4];
  // Maps an absolute position to one relative to the eye: with the eye at x = 90, a vertex at x =
  // 100 comes out at 10. Geometry already in world coordinates can thus be drawn without a
  // placement.
  R_TranslationMatrix(-state->viewOrigin[0], -state->viewOrigin[1], -state->viewOrigin[2], world);
  R_MarkBaseCurrent(state, GFX_MATRIX_GROUP_WORLD0);
  R_SetCodeConstant(state, CONST_SRC_CODE_EYEOFFSET, state->viewOrigin[0], state->viewOrigin[1],
                    state->viewOrigin[2], 0.0f);
  R_SetCodeConstant(state, CONST_SRC_CODE_WORLD_MATRIX_EYE_OFFSET, 0, 0, 0, 0);
  R_SetCodeConstant(state, CONST_SRC_CODE_PREV_FRAME_WORLD_MATRIX_EYE_OFFSET, 0, 0, 0, 0);
  state->cameraRelativeWorld = 0;
}

void R_Set3DView(GfxCodeState* state) {
  // A repeated call does nothing. To load new parameters, the mode must first leave 3-D, which is
  // why R_SetupCodeStateForView sets it to none.
  if (state->viewMode == GFX_VIEW_MODE_3D) return;
  state->viewMode = GFX_VIEW_MODE_3D;
  if (state->hasViewport3D) {
    state->viewport = state->viewport3D;
    state->hasViewport3D = 0;
    state->flags |= GFX_CODE_FLAG_VIEWPORT_DIRTY;
  }
  // The 2-D modes overwrite the matrices in viewParms, so they are copied again from the source on
  // each return to 3-D. The source is kept by pointer and must outlive its use here.
  if (state->viewParmsSource) state->viewParms = *state->viewParmsSource;
  const float* o = state->viewParms.origin;
  state->viewOrigin[0] = o[0];
  state->viewOrigin[1] = o[1];
  state->viewOrigin[2] = o[2];
  state->viewOrigin[3] = 1.0f;
  // Without a shadow eye, the view's own origin is used. R_SetPrevFrameModelPlacement subtracts
  // the result, so it must be set before previous-frame placements.
  const float* eye = state->shadowEyeOrigin ? state->shadowEyeOrigin : o;
  state->prevEyeOrigin[0] = eye[0];
  state->prevEyeOrigin[1] = eye[1];
  state->prevEyeOrigin[2] = eye[2];
  state->prevEyeOrigin[3] = 1.0f;
  R_SetWorldToViewOrigin(state);
}

static void R_Set2DMode(GfxCodeState* state, uint32_t mode) {
  if (state->viewMode == mode) return;
  if (state->viewMode == GFX_VIEW_MODE_2D || state->viewMode == GFX_VIEW_MODE_2D_DEPTH)
    state->flags |= GFX_CODE_FLAG_2D_MODE_CHANGED;
  // Saves the viewport when entering from a mode that isn't 2-D. Moving between the two 2-D modes
  // must not replace the saved 3-D viewport with the one already computed for the screen.
  if (state->viewMode != GFX_VIEW_MODE_2D && state->viewMode != GFX_VIEW_MODE_2D_DEPTH) {
    state->viewport3D = state->viewport;
    state->hasViewport3D = 1;
  }
  // Must run before viewMode changes, because R_ComputeViewport skips the view scale when the mode
  // is plain 2-D. Entering from 3-D with scale 0.5, a 1280x720 viewport becomes 640x360 at (320,
  // 180).
  state->viewport = R_ComputeViewport(state);
  state->flags |= GFX_CODE_FLAG_VIEWPORT_DIRTY;
  state->viewMode = mode;
  float w = state->viewport.width, h = state->viewport.height;
  GfxViewParms& p = state->viewParms;
  p.viewMatrix = kIdentity;
  GfxMatrix proj{};
  // Maps pixels to clip space with y pointing down. For a 640x360 viewport, (0, 0) goes to (-1, 1)
  // and (640, 360) goes to (1, -1).
  proj.m[0][0] = 2.0f / w;
  proj.m[1][1] = -2.0f / h;
  proj.m[3][0] = -1.0f;
  proj.m[3][1] = 1.0f;
  if (mode == GFX_VIEW_MODE_2D) {
    // With m[2][2] left at 0, plain 2-D puts each vertex at depth 1 whatever its z. The depth
    // variant passes z through unchanged.
    proj.m[3][2] = 1.0f;
  } else {
    proj.m[2][2] = 1.0f;
  }
  proj.m[3][3] = 1.0f;
  p.projectionMatrix = proj;
  p.viewProjectionMatrix = proj;
  memset(&p.nearPlaneMatrix, 0, sizeof(p.nearPlaneMatrix));
  static const int kGroups[] = {0, 1, 2, 7, 9, 10, 11};
  for (int g : kGroups) R_BumpGroup(state, g);
  state->matrices[GFX_MATRIX_GROUP_WORLD0 * 4] = kIdentity;
  R_MarkBaseCurrent(state, GFX_MATRIX_GROUP_WORLD0);
  state->viewOrigin[0] = state->viewOrigin[1] = state->viewOrigin[2] = 0.0f;
  state->viewOrigin[3] = 1.0f;
  R_SetCodeConstant(state, CONST_SRC_CODE_EYEOFFSET, 0, 0, 0, 1);
  R_SetCodeConstant(state, CONST_SRC_CODE_WORLD_MATRIX_EYE_OFFSET, 0, 0, 0, 1);
  // The depth variant leaves the previous eye origin and its constant as they were.
  if (mode == GFX_VIEW_MODE_2D) {
    state->prevEyeOrigin[0] = state->prevEyeOrigin[1] = state->prevEyeOrigin[2] = 0.0f;
    state->prevEyeOrigin[3] = 1.0f;
    R_SetCodeConstant(state, CONST_SRC_CODE_PREV_FRAME_WORLD_MATRIX_EYE_OFFSET, 0, 0, 0, 1);
  }
  state->cameraRelativeWorld = 0;
}

void R_Set2DView(GfxCodeState* state) { R_Set2DMode(state, GFX_VIEW_MODE_2D); }
void R_Set2DDepthView(GfxCodeState* state) { R_Set2DMode(state, GFX_VIEW_MODE_2D_DEPTH); }

static void R_SetHeadRotationRows(GfxCodeState* state, const float* quat) {
  float axes[3][3];
  R_QuatToAxes(quat, axes);
  for (int i = 0; i < 3; i++)
    R_SetCodeConstant(state, CONST_SRC_CODE_HEAD_ROT_MAT_R0 + i, axes[i][0], axes[i][1], axes[i][2], 0.0f);
}

void R_SetHeadRotation(GfxCodeState* state, const float* quat) {
  // Compares bytes, so 0.0 and -0.0 count as different and cause a harmless rewrite. Equal
  // rotations leave the three row versions alone.
  if (memcmp(state->headRotation, quat, sizeof(state->headRotation)) == 0) return;
  memcpy(state->headRotation, quat, sizeof(state->headRotation));
  R_SetHeadRotationRows(state, quat);
}

static void R_SetNearPlaneConstants(GfxCodeState* state) {
  const GfxMatrix& n = state->viewParms.nearPlaneMatrix;
  const float* o = state->viewParms.origin;
  // The origin is the clip point (0, 0, 1, 1) taken through the near-plane matrix, divided by its
  // w and made relative to the eye. The DX and DY vectors span the full clip range of 2 units, DY
  // pointing down. A zero w gives q = 0 instead of a division by zero.
  float denom = n.m[3][3] + n.m[2][3];
  float q = denom != 0.0f ? 1.0f / denom : 0.0f;
  R_SetCodeConstant(state, CONST_SRC_CODE_NEARPLANE_ORG, (n.m[2][0] + n.m[3][0]) * q - o[0],
                    (n.m[2][1] + n.m[3][1]) * q - o[1], (n.m[2][2] + n.m[3][2]) * q - o[2], 0.0f);
  R_SetCodeConstant(state, CONST_SRC_CODE_NEARPLANE_DX, 2 * q * n.m[0][0], 2 * q * n.m[0][1],
                    2 * q * n.m[0][2], 0.0f);
  R_SetCodeConstant(state, CONST_SRC_CODE_NEARPLANE_DY, -2 * q * n.m[1][0], -2 * q * n.m[1][1],
                    -2 * q * n.m[1][2], 0.0f);
}

// Both pointers are stored, not copied, and are read again when R_Set3DView returns from a 2-D
// mode, so they must stay valid for as long as the state uses this view.
void R_SetupCodeStateForView(GfxCodeState* state, const GfxViewParms* parms,
                             const float* shadowEyeOrigin, int32_t viewTime) {
  state->viewParmsSource = parms;
  state->shadowEyeOrigin = shadowEyeOrigin;
  state->viewTime = viewTime;
  state->viewMode = GFX_VIEW_MODE_NONE;
  R_Set3DView(state);
  static const float kIdentityQuat[4] = {0, 0, 0, 1};
  // Zeroing the remembered rotation makes it differ from the identity quaternion, whose w is 1.
  // R_SetHeadRotation then can't return early, and the three rows are written for each new view.
  memset(state->headRotation, 0, sizeof(state->headRotation));
  R_SetHeadRotation(state, kIdentityQuat);
  R_SetNearPlaneConstants(state);
}

// The base matrix of a group, from the inputs.
static void R_ComputeBaseMatrix(GfxCodeState* state, int group, GfxMatrix* out) {
  const GfxViewParms& p = state->viewParms;
  bool alternate = state->projectionFlags & 1;
  switch (group) {
    case GFX_MATRIX_GROUP_VIEW:
      *out = p.viewMatrix;
      return;
    case GFX_MATRIX_GROUP_PROJECTION:
      if (!alternate) {
        *out = p.projectionMatrix;
        return;
      }
      *out = {};
      out->m[0][0] = p.tanHalfFovX != 0.0f ? 1.0f / p.tanHalfFovX : 0.0f;
      out->m[1][1] = p.tanHalfFovY != 0.0f ? 1.0f / p.tanHalfFovY : 0.0f;
      // Clip w becomes view z and clip z the constant altZNear, so depth is altZNear / z: with
      // altZNear 4 it is 1 at z = 4, 0.5 at z = 8, and tends to 0 with distance.
      out->m[2][3] = 1.0f;
      out->m[3][2] = p.altZNear;
      return;
    case GFX_MATRIX_GROUP_VIEW_PROJECTION:
      if (!alternate) {
        *out = p.viewProjectionMatrix;
        return;
      }
      R_MatrixMultiply(p.viewMatrix,
                       *reinterpret_cast<const GfxMatrix*>(R_GetCodeMatrix(state, CONST_SRC_CODE_PROJECTION_MATRIX, 0)),
                       out);
      return;
    case GFX_MATRIX_GROUP_WORLD_OUTDOOR_LOOKUP: {
      GfxMatrix t, r, invView, offset;
      // Lookup inputs are relative to the eye, so the view origin is added back before the outdoor
      // matrix applies.
      R_TranslationMatrix(state->viewOrigin[0], state->viewOrigin[1], state->viewOrigin[2], &t);
      R_MatrixMultiply(t, p.outdoorMatrix, &r);
      R_MatrixInverse(p.viewMatrix, &invView);
      R_MatrixMultiply(invView, p.outdoorMatrix, &offset);
      // Row 2 of offset is the view's z axis in lookup space. The lookup is shifted 32 units
      // backwards along it.
      for (int j = 0; j < 4; j++) r.m[3][j] += -32.0f * offset.m[2][j];
      *out = r;
      return;
    }
    default:
      break;
  }
  if (group >= GFX_MATRIX_GROUP_SHADOW_LOOKUP0 && group < GFX_MATRIX_GROUP_SHADOW_LOOKUP0 + 4) {
    GfxMatrix m = state->shadowLookup[group - GFX_MATRIX_GROUP_SHADOW_LOOKUP0];
    const float* o = state->viewOrigin;
    // Equals multiplying by a translation of the view origin on the left, so the stored absolute
    // matrix accepts eye-relative positions. It works on a copy, leaving shadowLookup unchanged
    // for the next computation.
    for (int j = 0; j < 4; j++) m.m[3][j] += o[0] * m.m[0][j] + o[1] * m.m[1][j] + o[2] * m.m[2][j];
    *out = m;
    return;
  }
  int object = (group - GFX_MATRIX_GROUP_WORLD0) / 3;
  // Group 13, for example, gives object 1 and kind 1, its world-view matrix, built from the world
  // matrix in group 12.
  int kind = (group - GFX_MATRIX_GROUP_WORLD0) % 3;  // 1 world-view, 2 world-view-projection
  GfxMatrix w = state->matrices[(GFX_MATRIX_GROUP_WORLD0 + object * 3) * 4];
  // In 3-D, this flag means the stored world matrix still holds an absolute position, so the eye
  // is subtracted here on the local copy. Otherwise the writer has already done so.
  if (state->viewMode == GFX_VIEW_MODE_3D && state->cameraRelativeWorld) {
    for (int j = 0; j < 3; j++) w.m[3][j] -= p.origin[j];
  }
  if (kind == 1) {
    R_MatrixMultiply(w, p.viewMatrix, out);
  } else if (alternate) {
    GfxMatrix vp = *reinterpret_cast<const GfxMatrix*>(R_GetCodeMatrix(state, CONST_SRC_CODE_VIEW_PROJECTION_MATRIX, 0));
    R_MatrixMultiply(w, vp, out);
  } else {
    R_MatrixMultiply(w, p.viewProjectionMatrix, out);
  }
}

// Index 350 is the first matrix, and each group holds matrix, inverse, transpose and inverse
// transpose. Index 397 gives k = 47, group 11, slot 3: the inverse transpose of object 0's
// world-view-projection. The returned row points into the cache, so a later recomputation of that
// slot changes what it shows.
const float* R_GetCodeMatrix(GfxCodeState* state, int index, int row) {
  int k = index - GFX_CODE_VECTOR_COUNT;
  int g = k / 4;
  uint16_t v = state->groupVersions[g];
  GfxMatrix* slots = state->matrices;
  uint16_t* done = state->matrixVersions;
  if (done[k] == v) return slots[k].m[row];
  int b = 4 * g;
  if (done[b] != v) {
    R_ComputeBaseMatrix(state, g, &slots[b]);
    done[b] = v;
    if (k == b) return slots[k].m[row];
  }
  done[k] = v;
  // k ^ 2 pairs a slot with its transpose: 0 with 2 and 1 with 3. A plain transpose always ends
  // here because its base is current by now, and an inverse does if its partner exists. A group is
  // therefore inverted at most once per version.
  if (done[k ^ 2] == v) {
    R_MatrixTranspose(slots[k ^ 2], &slots[k]);
  } else {
    // k ^ 1 is the matrix to invert: the base for slot 1, the transpose for slot 3. In the latter
    // case the transpose may have to be made first, and is cached as well.
    if (done[k ^ 1] != v) {
      R_MatrixTranspose(slots[b], &slots[k ^ 1]);
      done[k ^ 1] = v;
    }
    R_MatrixInverse(slots[k ^ 1], &slots[k]);
  }
  return slots[k].m[row];
}

// object must be 0 to 2, giving groups 9, 12 or 15. The base is marked current before it has been
// written, so the caller must fill the whole matrix before anything derived from it is read.
GfxMatrix* R_GetWorldMatrixForWrite(GfxCodeState* state, int object) {
  int g = GFX_MATRIX_GROUP_WORLD0 + object * 3;
  R_BumpGroup(state, g);
  R_BumpGroup(state, g + 1);
  R_BumpGroup(state, g + 2);
  if (object == 0) R_BumpGroup(state, GFX_MATRIX_GROUP_WORLD_OUTDOOR_LOOKUP);
  R_MarkBaseCurrent(state, g);
  return &state->matrices[g * 4];
}

GfxMatrix* R_GetWorld0ForWrite(GfxCodeState* state) { return R_GetWorldMatrixForWrite(state, 0); }

GfxMatrix* R_GetPrevFrameWorldForWrite(GfxCodeState* state) {
  R_BumpGroup(state, GFX_MATRIX_GROUP_PREV_FRAME_WORLD);
  R_MarkBaseCurrent(state, GFX_MATRIX_GROUP_PREV_FRAME_WORLD);
  return &state->matrices[GFX_MATRIX_GROUP_PREV_FRAME_WORLD * 4];
}

static void R_PlacementMatrix(const GfxPlacement* placement, float scale, const float* origin,
                              GfxMatrix* out) {
  float axes[3][3];
  R_QuatToAxes(placement->quat, axes);
  for (int i = 0; i < 3; i++) {
    // Scale applies to the axes alone, and the translation is the plain difference from the eye: a
    // model at x = 100 with the eye at 90 gets 10 at any scale.
    for (int j = 0; j < 3; j++) out->m[i][j] = axes[i][j] * scale;
    out->m[i][3] = 0.0f;
  }
  for (int j = 0; j < 3; j++) out->m[3][j] = placement->origin[j] - origin[j];
  out->m[3][3] = 1.0f;
}

void R_SetModelPlacement(GfxCodeState* state, const GfxPlacement* placement, float scale, int object) {
  R_PlacementMatrix(placement, scale, state->viewOrigin, R_GetWorldMatrixForWrite(state, object));
}

void R_SetModelPlacementScaled(GfxCodeState* state, const GfxPlacement* placement) {
  R_SetModelPlacement(state, placement, placement->scale, 0);
}

void R_SetPrevFrameModelPlacement(GfxCodeState* state, const GfxPlacement* placement) {
  // Compares addresses, not contents: passing the same pointer again leaves the matrix and its
  // version untouched.
  if (state->lastPrevPlacement == placement) return;
  state->lastPrevPlacement = placement;
  R_PlacementMatrix(placement, placement->scale, state->prevEyeOrigin, R_GetPrevFrameWorldForWrite(state));
}

void R_SetShadowLookupMatrix(GfxCodeState* state, const GfxMatrix* matrix, int index) {
  state->shadowLookup[index] = *matrix;
  R_BumpGroup(state, GFX_MATRIX_GROUP_SHADOW_LOOKUP0 + index);
}

bool R_SetAlternateProjection(GfxCodeState* state, bool on) {
  bool old = state->projectionFlags & 1;
  // Returns the former setting so that a caller can restore it. The early return also matters for
  // the sign flip below, which must happen once per real change.
  if (old == on) return old;
  // Projection, view-projection and the world-view-projection of objects 0, 1 and 2, which are the
  // groups that depend on the projection.
  static const int kGroups[] = {1, 2, 11, 14, 17};
  for (int g : kGroups) R_BumpGroup(state, g);
  float* depth = state->constants.vectors[CONST_SRC_CODE_DEPTH_FROM_CLIP].v;
  depth[3] = -depth[3];
  state->vectorVersions[CONST_SRC_CODE_DEPTH_FROM_CLIP]++;
  state->projectionFlags = (state->projectionFlags & ~1u) | (on ? 1u : 0u);
  return old;
}

static void R_SetViewportMode0(GfxCodeState* state) {
  // Dropping the mode means the next 3-D or 2-D call can't return early and sets its view up again
  // with the new viewport.
  state->viewMode = GFX_VIEW_MODE_NONE;
  state->flags = (state->flags | GFX_CODE_FLAG_VIEWPORT_DIRTY) & ~GFX_CODE_FLAG_2D_MODE_CHANGED;
}

void R_SetViewportRect(GfxCodeState* state, const GfxViewport* rect) {
  state->viewport = *rect;
  state->hasViewport3D = 0;  // a viewport set meanwhile is the one kept
  R_SetViewportMode0(state);
}

void R_SetViewportValues(GfxCodeState* state, int x, int y, int width, int height) {
  // Values are narrowed to 16 bits, so they should lie in 0 to 65535; -1 would become 65535.
  GfxViewport rect = {static_cast<uint16_t>(x), static_cast<uint16_t>(y), static_cast<uint16_t>(width),
                      static_cast<uint16_t>(height)};
  R_SetViewportRect(state, &rect);
}

void R_SetViewportFullTarget(GfxCodeState* state) {
  state->viewport = {0, 0, state->targetWidth, state->targetHeight};
  state->hasViewport3D = 0;
  R_SetViewportMode0(state);
}

void R_SetCodeStateTargetSize(GfxCodeState* state, int width, int height, bool fullTarget) {
  state->targetWidth = static_cast<uint16_t>(width);
  state->targetHeight = static_cast<uint16_t>(height);
  state->fullTarget = fullTarget ? 1 : 0;
}

GfxViewport R_ComputeViewport(const GfxCodeState* state) {
  GfxViewport r = state->fullTarget == 1 ? GfxViewport{0, 0, state->targetWidth, state->targetHeight}
                                         : state->viewport;
  float s = s_code.viewScale;
  if (state->viewMode != GFX_VIEW_MODE_2D && s != 1.0f) {
    // Centres the shrunken rectangle. The offsets use the unscaled width and height, so they must
    // be computed before those are overwritten.
    r.x = static_cast<uint16_t>(r.x + static_cast<int>((1.0f - s) * r.width * 0.5f));
    r.y = static_cast<uint16_t>(r.y + static_cast<int>((1.0f - s) * r.height * 0.5f));
    int w = static_cast<int>(r.width * s), h = static_cast<int>(r.height * s);
    // Keeps at least one pixel in each direction however small the scale is.
    r.width = static_cast<uint16_t>(w > 1 ? w : 1);
    r.height = static_cast<uint16_t>(h > 1 ? h : 1);
  }
  return r;
}

void R_SetViewportConstants(GfxCodeState* state, const GfxViewport* viewport) {
  // The dirty flags are cleared even when the function returns early below for lack of a target
  // size.
  state->flags &= ~(GFX_CODE_FLAG_VIEWPORT_DIRTY | GFX_CODE_FLAG_2D_MODE_CHANGED);
  float tw = state->targetWidth, th = state->targetHeight;
  if (tw <= 0.0f || th <= 0.0f) return;  // no target bound yet: nothing to relate the viewport to
  R_SetCodeConstant(state, CONST_SRC_CODE_RENDER_TARGET_SIZE, tw, th, 1.0f / tw, 1.0f / th);
  // Turns clip coordinates into target texture coordinates as clip * scale + offset. For 640x360
  // at (320, 180) in a 1280x720 target, both scales have size 0.25 and both offsets are 0.5, so
  // clip x from -1 to 1 covers 0.25 to 0.75. The y scale is negative because texture rows run
  // downwards.
  float sx = viewport->width / tw * 0.5f, sy = viewport->height / th * 0.5f;
  R_SetCodeConstant(state, CONST_SRC_CODE_CLIP_SPACE_LOOKUP_SCALE, sx, -sy, 0.0f, 1.0f);
  R_SetCodeConstant(state, CONST_SRC_CODE_CLIP_SPACE_LOOKUP_OFFSET, sx + viewport->x / tw,
                    sy + viewport->y / th, 0.0f, 0.0f);
}

void R_SetRenderSourceSize(GfxCodeState* state, int renderTargetId) {
  uint16_t w = 0, h = 0;
  R_GetRenderTargetSize(static_cast<GfxRenderTargetId>(renderTargetId), &w, &h);
  float fw = w, fh = h;
  // A zero dimension gets a reciprocal of 0 instead of infinity.
  R_SetCodeConstant(state, CONST_SRC_CODE_RENDER_SOURCE_SIZE, fw, fh, fw > 0 ? 1.0f / fw : 0.0f,
                    fh > 0 ? 1.0f / fh : 0.0f);
}

// Contexts that draw without a code state (device set-up, target clears) pass none.
void R_CodeStateNoteTargetBound(GfxCodeState* state) {
  if (!state) return;
  state->viewMode = GFX_VIEW_MODE_NONE;
  state->flags = (state->flags | GFX_CODE_FLAG_VIEWPORT_DIRTY) & ~GFX_CODE_FLAG_2D_MODE_CHANGED;
}

bool R_CodeStateTakeSuiteRebind(GfxCodeState* state) {
  if (!state) return false;
  // Reading the request also clears it, so one request forces one rebind.
  bool force = state->forceSuiteRebind != 0;
  state->forceSuiteRebind = 0;
  return force;
}

const uint16_t* R_CodeStateGetSuite(const GfxCodeState* state, uint32_t suite) {
  static const uint16_t kEmpty[3] = {R_RENDERTARGET_NONE, R_RENDERTARGET_NONE, R_RENDERTARGET_NONE};
  if (!state) return kEmpty;
  // An index past the last suite falls back to suite 0. The result points into the state and
  // shares its lifetime.
  return state->constants.suites[suite < GFX_CODE_SUITE_COUNT ? suite : 0];
}

void R_CodeStateSetTargetSize(GfxCodeState* state, bool fullTarget, uint16_t width, uint16_t height, float scale) {
  if (!state) return;
  R_SetCodeStateTargetSize(state, width, height, fullTarget);
  state->targetScale = scale;
}

int R_CodeStateGetDepthStencilOverride(const GfxCodeState* state) {
  return !state ? 0 : static_cast<int>(state->depthStencilOverride);
}

GfxImageResource* R_GetCodeTexture(const GfxCodeState* state, int index, uint8_t* samplerOut) {
  // samplerOut may be null when the caller needs just the image. The index must be below
  // GFX_CODE_TEXTURE_COUNT.
  if (samplerOut) *samplerOut = state->constants.samplers[index];
  return state->constants.textures[index];
}

bool R_IsOverrideModeSssOff(uint32_t mode) { return mode == 1 || mode == 4 || mode == 6; }
