#pragma once
// The UI's one drawing matrix: a fixed stack of 4 x 4 matrices (row-major, acting on column
// vectors) that element transforms push and pop, and the per-root projection that maps root
// pixels into the view.

#include <cstdint>

struct lua_State;
struct LUIElement;
struct LUIRootData;

constexpr int LUI_TRANSFORM_STACK_SIZE = 32;

// Matrix helpers (m[row * 4 + column]).
void LUI_MatrixIdentity(float* out);
void LUI_MatrixCopy(const float* in, float* out);
void LUI_MatrixMultiply(const float* a, const float* b, float* out);
void LUI_MatrixTranslation(float x, float y, float z, float* out);
void LUI_MatrixScale(float x, float y, float z, float* out);
void LUI_MatrixRotation(float degrees, float x, float y, float z, float* out);
void LUI_MatrixSkew(float xDegrees, float yDegrees, float* out);
void LUI_MatrixPerspective(float d, float* out);
// False (out untouched) when the determinant is exactly 0.
bool LUI_MatrixInverse(const float* m, float* out);
void LUI_MatrixTransformVec4(const float* m, const float* v, float* out);

// Stack.
void LUI_ResetTransformStack(int depth);
int LUI_GetTransformDepth();
const float* LUI_GetTransformTop();
// The matrix drawing uses: the root-level window scale times the top while that is set.
void LUI_GetCurrentMatrix(float* out);
void LUI_ClearWindowScale();
// A root's drawing starts at level 1, a scale of 1 / horizontalStretch in x.
void LUI_BeginRootTransform(float horizontalStretch);
void LUI_TransformPoint(float* x, float* y, float* z, float* w);
bool LUI_PushTransform();
void LUI_PushRotation(float degrees, float x, float y, float z, float cx, float cy, lua_State* L);
void LUI_PushScale(float s, float cx, float cy, lua_State* L);
void LUI_PushSkew(float xDegrees, float yDegrees, float cx, float cy, lua_State* L);
void LUI_PushDepthOffset(float z, lua_State* L);
void LUI_PushPerspective(float d, float cx, float cy, lua_State* L);
void LUI_PushWindowScale(const LUIElement* root, bool atRootLevel, lua_State* L);
void LUI_PopTransform(lua_State* L);
void LUI_ApplyElementTransform(const LUIElement* element, const LUIRootData* rootData, lua_State* L);
void LUI_UndoElementTransforms(const LUIElement* element, lua_State* L);

// Root projection: lays the root element over (l, t, r, b) pixels, gives its entry in LUI.roots
// a fresh root data record and writes the final projection back into projection.
LUIRootData* LUI_SetRootRect(const char* rootName, float l, float t, float r, float b, float* projection,
                             float horizontalStretch, lua_State* L);
// The point (centred root units) through the current matrix back onto the root's plane; false
// when the ray runs parallel to it or the root has no data.
bool LUI_ProjectRootCoordinate(const LUIRootData* data, float x, float y, float* outX, float* outY);

int LUI_LuaCall_Rotate(lua_State* L);
int LUI_LuaCall_Zoom(lua_State* L);
int LUI_LuaCall_UndoLastTransformation(lua_State* L);
int LUI_LuaCall_ProjectRootCoordinate(lua_State* L);
void LUI_RegisterTransformGlobals(lua_State* L);
