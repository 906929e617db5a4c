/*
 * Keeps the stack of 4x4 matrices that places UI elements, and maps view coordinates back onto a
 * root's plane. Matrices are row-major and multiply column vectors, so the translation sits in
 * elements 3, 7 and 11, and the matrix pushed last acts on a point first. Drawing starts with
 * LUI_BeginRootTransform; an element then pushes one level per property in use and must pop the
 * same number. LUI_SetRootRect stores a root's projection and its inverse in the root data, which
 * LUI_ProjectRootCoordinate later combines with the top of the stack. The stack is one shared
 * static object, so pushes and pops have to balance across all callers.
 */
#include "ui/lui/lui_transform.h"

#include <cmath>
#include <cstring>

#include "render/backend/r_device.h"
#include "render/backend/r_ui3d.h"
#include "ui/lui/lui.h"
#include "ui/lui/lui_element.h"
#include "ui/lui/lui_event.h"
#include "ui/lui/lui_vm.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace {

constexpr float LUI_DEG_TO_RAD = 3.14159265358979323846f / 180.0f;
constexpr float LUI_PARALLEL_EPSILON = 0.001f;

// depth is the index of the top level, not a count, and level 0 is the identity base. windowScale
// lies outside the stack and counts only while windowScaleSet is true.
struct LUITransformGlob {
  float stack[LUI_TRANSFORM_STACK_SIZE][16];
  int depth;
  float windowScale[16];
  bool windowScaleSet;
};

LUITransformGlob s_luiTransform = {{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}, 0, {}, false};

float Dot3(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// A zero vector is left as it is, which avoids a division by zero.
void Normalize3(float* v) {
  const float length = std::sqrt(Dot3(v, v));
  if (length == 0.0f) return;
  v[0] /= length;
  v[1] /= length;
  v[2] /= length;
}

// m·v divided by its w.
void TransformDivided(const float* m, float x, float y, float z, float* out) {
  const float v[4] = {x, y, z, 1.0f};
  float r[4];
  LUI_MatrixTransformVec4(m, v, r);
  // A zero w is replaced by 1 so that the division stays defined.
  const float w = r[3] != 0.0f ? r[3] : 1.0f;
  out[0] = r[0] / w;
  out[1] = r[1] / w;
  out[2] = r[2] / w;
}

// A new level whose matrix is top · T(c) · inner · T(-c).
void PushAbout(const float* inner, float cx, float cy, lua_State* L) {
  // luaL_error does not return, so the code below runs only with a new level, which already holds
  // a copy of its parent.
  if (!LUI_PushTransform()) luaL_error(L, "Maximum transformation depth exceeded!");
  float t[16], a[16], b[16];
  LUI_MatrixTranslation(cx, cy, 0.0f, t);
  float* top = s_luiTransform.stack[s_luiTransform.depth];
  LUI_MatrixMultiply(top, t, a);
  LUI_MatrixMultiply(a, inner, b);
  LUI_MatrixTranslation(-cx, -cy, 0.0f, t);
  // Moves the centre to the origin, applies the inner matrix and moves back. With a scale of 2
  // about (100, 50), the point (110, 50) becomes (10, 0), then (20, 0), and ends at (120, 50).
  LUI_MatrixMultiply(b, t, top);
}

void ElementCentre(const LUIElement* e, float* cx, float* cy) {
  *cx = (e->screenLeft + e->screenRight) * 0.5f;
  *cy = (e->screenTop + e->screenBottom) * 0.5f;
}

// lua_tonumber gives 0 for a missing or non-numeric argument, so such an argument raises no error
// here.
float ArgNumber(lua_State* L, int index) { return static_cast<float>(lua_tonumber(L, index)); }

}  // namespace

// ---- matrices ----

void LUI_MatrixIdentity(float* out) {
  memset(out, 0, 16 * sizeof(float));
  out[0] = out[5] = out[10] = out[15] = 1.0f;
}

void LUI_MatrixCopy(const float* in, float* out) { memmove(out, in, 16 * sizeof(float)); }

// The product is built in a local array, so out may be the same matrix as a or b;
// LUI_PushWindowScale and LUI_SetRootRect rely on this.
void LUI_MatrixMultiply(const float* a, const float* b, float* out) {
  float r[16];
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      r[i * 4 + j] = a[i * 4] * b[j] + a[i * 4 + 1] * b[4 + j] + a[i * 4 + 2] * b[8 + j] + a[i * 4 + 3] * b[12 + j];
    }
  }
  memcpy(out, r, sizeof(r));
}

void LUI_MatrixTranslation(float x, float y, float z, float* out) {
  LUI_MatrixIdentity(out);
  out[3] = x;
  out[7] = y;
  out[11] = z;
}

void LUI_MatrixScale(float x, float y, float z, float* out) {
  LUI_MatrixIdentity(out);
  out[0] = x;
  out[5] = y;
  out[10] = z;
}

// Builds the axis-angle rotation, whose formula needs a unit axis; an axis already within
// tolerance is not normalized again. With 90 degrees about z, (1, 0) goes to (0, 1), which is
// clockwise on a screen where y grows downwards.
void LUI_MatrixRotation(float degrees, float x, float y, float z, float* out) {
  float axis[3] = {x, y, z};
  const float lengthSq = Dot3(axis, axis);
  if (lengthSq != 0.0f && std::fabs(lengthSq - 1.0f) >= 0.001f) Normalize3(axis);
  const float radians = degrees * LUI_DEG_TO_RAD;
  const float c = std::cos(radians);
  const float s = std::sin(radians);
  const float k = 1.0f - c;
  x = axis[0];
  y = axis[1];
  z = axis[2];
  LUI_MatrixIdentity(out);
  out[0] = c + x * x * k;
  out[1] = x * y * k - z * s;
  out[2] = x * z * k + y * s;
  out[4] = y * x * k + z * s;
  out[5] = c + y * y * k;
  out[6] = y * z * k - x * s;
  out[8] = z * x * k - y * s;
  out[9] = z * y * k + x * s;
  out[10] = c + z * z * k;
}

// xDegrees shifts y in proportion to x, and yDegrees shifts x in proportion to y. An angle of 45
// gives a factor of 1, and the factor grows without limit towards 90.
void LUI_MatrixSkew(float xDegrees, float yDegrees, float* out) {
  LUI_MatrixIdentity(out);
  out[1] = std::tan(yDegrees * LUI_DEG_TO_RAD);
  out[4] = std::tan(xDegrees * LUI_DEG_TO_RAD);
}

// Makes w equal to 1 - z / d. With d = 1000, a point at z = 500 gets w = 0.5 and is drawn at twice
// its distance from the centre. d must not be 0; LUI_ApplyElementTransform skips the push in that
// case.
void LUI_MatrixPerspective(float d, float* out) {
  LUI_MatrixIdentity(out);
  out[14] = -1.0f / d;
}

// Computes the adjugate and divides it by the determinant. The result is written only on success,
// so out may be m itself, and after a false return it still holds its old contents; a caller must
// then supply its own matrix.
bool LUI_MatrixInverse(const float* m, float* out) {
  float inv[16];
  inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
           m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
  inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
           m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
  inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
           m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
  inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
            m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
  inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
           m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
  inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
           m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
  inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
           m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
  inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
            m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
  inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
           m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
  inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
           m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
  inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
            m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
  inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
            m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
  inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
           m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
  inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
           m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
  inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
            m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
  inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
            m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
  // Expansion along the first row of m, reusing the cofactors already in the first column of inv.
  const float det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
  if (det == 0.0f) return false;
  for (int i = 0; i < 16; ++i) out[i] = inv[i] / det;
  return true;
}

// The w of the result is not divided out; TransformDivided does that where a plain point is
// needed.
void LUI_MatrixTransformVec4(const float* m, const float* v, float* out) {
  float r[4];
  for (int i = 0; i < 4; ++i) r[i] = m[i * 4] * v[0] + m[i * 4 + 1] * v[1] + m[i * 4 + 2] * v[2] + m[i * 4 + 3] * v[3];
  memcpy(out, r, sizeof(r));
}

// ---- stack ----

void LUI_ResetTransformStack(int depth) {
  LUI_MatrixIdentity(s_luiTransform.stack[0]);
  // The depth is clamped to a valid index, and the loop below clears every level up to it, so no
  // matrix from an earlier use shows through.
  s_luiTransform.depth = depth < 0 ? 0 : (depth >= LUI_TRANSFORM_STACK_SIZE ? LUI_TRANSFORM_STACK_SIZE - 1 : depth);
  for (int i = 1; i <= s_luiTransform.depth; ++i) LUI_MatrixIdentity(s_luiTransform.stack[i]);
}

int LUI_GetTransformDepth() { return s_luiTransform.depth; }

// Points into the stack itself: a later push or pop does not move the pointer to the new top, and
// a reset overwrites what it refers to.
const float* LUI_GetTransformTop() { return s_luiTransform.stack[s_luiTransform.depth]; }

void LUI_GetCurrentMatrix(float* out) {
  if (s_luiTransform.windowScaleSet) {
    // The window scale is the left factor, so it acts after all the transforms on the stack.
    LUI_MatrixMultiply(s_luiTransform.windowScale, LUI_GetTransformTop(), out);
  } else {
    LUI_MatrixCopy(LUI_GetTransformTop(), out);
  }
}

// Needed once drawing into a root-level window is over, because the scale otherwise applies to
// every later matrix from LUI_GetCurrentMatrix.
void LUI_ClearWindowScale() { s_luiTransform.windowScaleSet = false; }

void LUI_BeginRootTransform(float horizontalStretch) {
  LUI_ResetTransformStack(0);
  LUI_PushTransform();
  // Level 1 undoes the horizontal stretch: a stretch of 1.25 gives a factor of 0.8, and 0 counts
  // as no stretch. Elements push on top of this level.
  const float sx = horizontalStretch != 0.0f ? 1.0f / horizontalStretch : 1.0f;
  LUI_MatrixScale(sx, 1.0f, 1.0f, s_luiTransform.stack[1]);
}

void LUI_TransformPoint(float* x, float* y, float* z, float* w) {
  // On the bare base the point is left untouched, even when a window scale is set.
  if (s_luiTransform.depth == 0) return;
  float m[16];
  LUI_GetCurrentMatrix(m);
  const float v[4] = {*x, *y, *z, *w};
  float r[4];
  LUI_MatrixTransformVec4(m, v, r);
  *x = r[0];
  *y = r[1];
  *z = r[2];
  *w = r[3];
}

// The new level starts as a copy of the top, so it inherits everything above it in the element
// tree. A full stack returns false and changes nothing.
bool LUI_PushTransform() {
  if (s_luiTransform.depth >= LUI_TRANSFORM_STACK_SIZE - 1) return false;
  LUI_MatrixCopy(s_luiTransform.stack[s_luiTransform.depth], s_luiTransform.stack[s_luiTransform.depth + 1]);
  ++s_luiTransform.depth;
  return true;
}

void LUI_PushRotation(float degrees, float x, float y, float z, float cx, float cy, lua_State* L) {
  float r[16];
  LUI_MatrixRotation(degrees, x, y, z, r);
  PushAbout(r, cx, cy, L);
}

// Scales x and y only; depth keeps its size.
void LUI_PushScale(float s, float cx, float cy, lua_State* L) {
  float m[16];
  LUI_MatrixScale(s, s, 1.0f, m);
  PushAbout(m, cx, cy, L);
}

void LUI_PushSkew(float xDegrees, float yDegrees, float cx, float cy, lua_State* L) {
  float m[16];
  LUI_MatrixSkew(xDegrees, yDegrees, m);
  PushAbout(m, cx, cy, L);
}

void LUI_PushDepthOffset(float z, lua_State* L) {
  float m[16];
  LUI_MatrixTranslation(0.0f, 0.0f, z, m);
  // A translation needs no centre, since moving there and back would cancel out.
  PushAbout(m, 0.0f, 0.0f, L);
}

void LUI_PushPerspective(float d, float cx, float cy, lua_State* L) {
  float m[16];
  LUI_MatrixPerspective(d, m);
  PushAbout(m, cx, cy, L);
}

void LUI_PushWindowScale(const LUIElement* root, bool atRootLevel, lua_State* L) {
  const int window = R_GetCurrentUI3DWindow();
  // Without a valid window or root height nothing is pushed. The root-level path pushes nothing
  // either, so a matching pop belongs only to the path that reaches LUI_PushTransform.
  if (window < 0 || window >= R_UI3D_WINDOW_COUNT) return;
  const GfxUI3DWindow* w = R_GetUI3DWindow(window);
  const float rootHeight = root->props.bottom - root->props.top;
  if (!w || rootHeight == 0.0f) return;
  // For a root 720 high u is 1, and a 1024 by 256 window gets 0.5 for both factors unless its mode
  // is 0 or 1. Mode 0 ignores the window's size and uses u alone.
  const float u = 720.0f / rootHeight;
  float sx = static_cast<float>(w->width) / 2048.0f * u;
  float sy = static_cast<float>(w->height) / 512.0f * u;
  const uint32_t kind = R_GetUI3DWindowMode(window);
  if (kind == 0) {
    sx = sy = u;
  } else if (kind == 1) {
    const GfxVidConfig* vid = R_GetVidConfig();
    // An unknown display size counts as 16:9. For a 1920 by 1080 display, the 1024 by 256 window
    // with u = 1 gets sx = 1024 / 1280 = 0.8 and sy of about 0.356.
    const float aspect = vid && vid->displayHeight ? static_cast<float>(vid->displayWidth) / vid->displayHeight : 16.0f / 9.0f;
    sy = static_cast<float>(w->height) / 512.0f * u * 0.7111111f;
    sx = sx * 2048.0f / (aspect * 720.0f);
  }
  float s[16];
  LUI_MatrixScale(sx, sy, 1.0f, s);
  if (atRootLevel) {
    LUI_MatrixCopy(s, s_luiTransform.windowScale);
    s_luiTransform.windowScaleSet = true;
    return;
  }
  // A lone window replaces the top; nested in another, it scales within it.
  const bool nested = R_GetUI3DWindowStackDepth() > 1;
  if (!LUI_PushTransform()) luaL_error(L, "Maximum transformation depth exceeded!");
  float* top = s_luiTransform.stack[s_luiTransform.depth];
  if (nested) {
    LUI_MatrixMultiply(top, s, top);
  } else {
    LUI_MatrixCopy(s, top);
  }
}

void LUI_PopTransform(lua_State* L) {
  // The matrix of the dropped level stays in memory until the next push overwrites it. Level 0 can
  // never be popped.
  if (s_luiTransform.depth <= 0) luaL_error(L, "No transformations to undo!");
  --s_luiTransform.depth;
}

// Since the last push acts first, a point is rotated about z, x and y, then skewed, scaled, moved
// in depth and at last put in perspective. Changing the order changes the picture.
// LUI_UndoElementTransforms must test the same conditions.
void LUI_ApplyElementTransform(const LUIElement* e, const LUIRootData* rootData, lua_State* L) {
  const LUIAnimationState& p = e->props;
  float cx, cy;
  ElementCentre(e, &cx, &cy);
  if (p.perspective != 0.0f) {
    // Elements under one root share its centre as their vanishing point; without root data the
    // element's own centre serves.
    const float rx = rootData ? (rootData->rootLeft + rootData->rootRight) * 0.5f : cx;
    const float ry = rootData ? (rootData->rootTop + rootData->rootBottom) * 0.5f : cy;
    LUI_PushPerspective(p.perspective, rx, ry, L);
  }
  if (p.z != 0.0f) LUI_PushDepthOffset(p.z, L);
  // The property is the difference from full size: 0.5 draws at 1.5 times the size, and 0 needs no
  // level.
  if (p.scale != 0.0f) LUI_PushScale(1.0f + p.scale, cx, cy, L);
  if (p.skewAngleX != 0.0f || p.skewAngleY != 0.0f) LUI_PushSkew(p.skewAngleX, p.skewAngleY, cx, cy, L);
  if (p.yRot != 0.0f) LUI_PushRotation(p.yRot, 0, 1, 0, cx, cy, L);
  if (p.xRot != 0.0f) LUI_PushRotation(p.xRot, 1, 0, 0, cx, cy, L);
  // The sign is turned, so a positive zRot runs counter-clockwise on the screen.
  if (p.zRot != 0.0f) LUI_PushRotation(-p.zRot, 0, 0, 1, cx, cy, L);
}

void LUI_UndoElementTransforms(const LUIElement* e, lua_State* L) {
  const LUIAnimationState& p = e->props;
  // Counts the levels LUI_ApplyElementTransform pushed; both skew angles share one. The properties
  // must not change between the two calls, or the stack loses its balance.
  const int count = (p.zRot != 0.0f) + (p.xRot != 0.0f) + (p.yRot != 0.0f) +
                    (p.skewAngleX != 0.0f || p.skewAngleY != 0.0f) + (p.scale != 0.0f) + (p.z != 0.0f) +
                    (p.perspective != 0.0f);
  for (int i = 0; i < count; ++i) LUI_PopTransform(L);
}

// ---- root projection ----

LUIRootData* LUI_SetRootRect(const char* rootName, float l, float t, float r, float b, float* projection,
                             float horizontalStretch, lua_State* L) {
  // The root entry stays on the Lua stack while its data is attached, and both ways out of this
  // part pop it.
  LUI_PushRootEntry(L, rootName);
  LUIElement* root = LUI_ToElement(L, -1);
  if (!root) {
    lua_pop(L, 1);
    return nullptr;
  }
  LUIAnimationState* state = root->toState ? root->toState : &root->props;
  state->flags |= LUI_FLAG_LEFT_RIGHT | LUI_FLAG_TOP_BOTTOM;
  state->left = l;
  state->top = t;
  state->right = r;
  state->bottom = b;
  LUI_InvalidateLayout(root);

  LUIRootData* data = LUI_AllocRootData(L);  // raises the empty error when all are in use
  data->horizontalStretch = horizontalStretch;
  data->motionEntity = LUI_MOTION_ENTITY_NONE;
  data->motionTag = LUI_MOTION_TAG_NONE;
  data->rootLeft = l;
  data->rootTop = t;
  data->rootRight = r;
  data->rootBottom = b;
  // Stores the new root data in the root element and takes it off the Lua stack, leaving the
  // element for the pop that follows.
  lua_setfield(L, -2, "m_userData");
  lua_pop(L, 1);

  float q[16];
  if (!LUI_MatrixInverse(projection, q)) {
    LUI_DebugPrintf("Projection matrix not invertible!\n");
    LUI_MatrixIdentity(q);
  }
  float corner[3];
  // Takes the lower right corner of clip space back into view space. Twice its offsets are the
  // size of the view, with y negated because the corner lies at -1. The identity fallback gives 2
  // by 2 at depth 0.5.
  TransformDivided(q, 1.0f, -1.0f, 0.5f, corner);
  data->viewWidth = 2.0f * corner[0];
  data->viewHeight = -2.0f * corner[1];
  data->viewDepth = corner[2];

  const float width = r - l;
  const float height = b - t;
  float m[16], step[16];
  LUI_MatrixTranslation(0.0f, 0.0f, data->viewDepth, step);
  // From here m becomes projection · depth · scale · centring. With an identity projection and a
  // root of 1280 by 720, the point (0, 0) is centred to (-640, -360) and scaled to (-1, 1), the
  // upper left corner.
  LUI_MatrixMultiply(projection, step, m);
  LUI_MatrixScale(data->viewWidth / width, -data->viewHeight / height, data->viewHeight / height, step);
  LUI_MatrixMultiply(m, step, m);
  LUI_MatrixTranslation(-width / 2.0f, -height / 2.0f, 0.0f, step);
  LUI_MatrixMultiply(m, step, m);
  LUI_MatrixCopy(m, data->matrix);
  // The caller's projection is input and output: it now maps root coordinates directly.
  LUI_MatrixCopy(m, projection);
  if (!LUI_MatrixInverse(m, data->inverse)) {
    LUI_MatrixIdentity(data->inverse);
    LUI_DebugPrintf("Projection matrix not invertible!\n");
  }
  return data;
}

bool LUI_ProjectRootCoordinate(const LUIRootData* data, float x, float y, float* outX, float* outY) {
  if (!data || data->viewWidth == 0.0f || data->viewHeight == 0.0f) return false;
  const float xn = 2.0f * x / data->viewWidth;
  const float yn = -2.0f * y / data->viewHeight;
  const float cx = (data->rootLeft + data->rootRight) * 0.5f;
  const float cy = (data->rootTop + data->rootBottom) * 0.5f;
  const float* top = LUI_GetTransformTop();
  float a[3], b[3], n[3];
  // The images of the root's centre at z = 0 and z = 1 give a point on the transformed plane and
  // the direction of its z axis.
  TransformDivided(top, cx, cy, 0.0f, a);
  TransformDivided(top, cx, cy, 1.0f, b);
  for (int i = 0; i < 3; ++i) n[i] = b[i] - a[i];
  Normalize3(n);
  float p0[3], p1[3], ray[3];
  // Two depths at the same view position, taken back through the stored inverse, span the view
  // ray.
  TransformDivided(data->inverse, xn, yn, 1.0f, p0);
  TransformDivided(data->inverse, xn, yn, -1.0f, p1);
  for (int i = 0; i < 3; ++i) ray[i] = p1[i] - p0[i];
  Normalize3(ray);
  const float along = Dot3(ray, n);
  // Written as a negated comparison so that a NaN is refused as well.
  if (!(std::fabs(along) >= LUI_PARALLEL_EPSILON)) return false;
  const float toPlane[3] = {a[0] - p0[0], a[1] - p0[1], a[2] - p0[2]};
  // Distance along the ray from p0 to the plane. The hit point then goes through the inverse of
  // the top matrix, which gives the position before the transforms.
  const float t = Dot3(toPlane, n) / along;
  float topInverse[16];
  // A top matrix that flattens the plane, such as one with scale 0, has no inverse and gives no
  // answer.
  if (!LUI_MatrixInverse(top, topInverse)) return false;
  float h[3];
  TransformDivided(topInverse, p0[0] + t * ray[0], p0[1] + t * ray[1], p0[2] + t * ray[2], h);
  *outX = h[0];
  *outY = h[1];
  return true;
}

// ---- script globals ----

int LUI_LuaCall_Rotate(lua_State* L) {
  // The arguments are the angle, the axis and the centre. The new level stays until the script
  // calls UndoLastTransformation.
  LUI_PushRotation(ArgNumber(L, 1), ArgNumber(L, 2), ArgNumber(L, 3), ArgNumber(L, 4), ArgNumber(L, 5),
                   ArgNumber(L, 6), L);
  return 0;
}

int LUI_LuaCall_Zoom(lua_State* L) {
  // The sign is the reverse of the z property's: Zoom(10) pushes a depth offset of -10.
  LUI_PushDepthOffset(-ArgNumber(L, 1), L);
  return 0;
}

int LUI_LuaCall_UndoLastTransformation(lua_State* L) {
  LUI_PopTransform(L);
  return 0;
}

// An unknown root, or one without data, returns nothing.
int LUI_LuaCall_ProjectRootCoordinate(lua_State* L) {
  const char* name = lua_tostring(L, 1);
  if (!name) return 0;
  LUI_PushRootEntry(L, name);
  // Values left on the stack need no pop, because Lua keeps only the results a function reports.
  if (!LUI_ToElement(L, -1)) return 0;
  lua_getfield(L, -1, "m_userData");
  const LUIRootData* data = LUI_ToRootData(L, -1);
  float x, y;
  // Missing root data is caught inside the call. Arguments 2 and 3 keep their positive indices
  // despite the values pushed above them.
  if (!LUI_ProjectRootCoordinate(data, ArgNumber(L, 2), ArgNumber(L, 3), &x, &y)) return 0;
  lua_pushnumber(L, x);
  lua_pushnumber(L, y);
  return 2;
}

void LUI_RegisterTransformGlobals(lua_State* L) {
  LUI_RegisterGlobal(L, "Rotate", LUI_LuaCall_Rotate);
  LUI_RegisterGlobal(L, "Zoom", LUI_LuaCall_Zoom);
  LUI_RegisterGlobal(L, "UndoLastTransformation", LUI_LuaCall_UndoLastTransformation);
  LUI_RegisterGlobal(L, "ProjectRootCoordinate", LUI_LuaCall_ProjectRootCoordinate);
}
