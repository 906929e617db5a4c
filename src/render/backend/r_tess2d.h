#pragma once
// The 2-D batch: all screen-space drawing of the back end gathered into indexed triangles under
// one material technique, drawn when the material changes, when it would overflow, and when a
// command changes state the pending geometry depends on. Render thread only.

#include <cstddef>
#include <cstdint>

struct Material;
struct MaterialTechnique;
struct GfxCmdHeader;
struct GfxMatrix;

constexpr uint32_t TESS2D_MAX_VERTS = 5450;
constexpr uint32_t TESS2D_MAX_INDICES = 0x100000 + 4;
constexpr uint32_t TESS2D_NORMAL = 0x3FFE7F7F;
constexpr int TESS2D_TECHNIQUE_TYPE = 8;
constexpr int TESS2D_VERTEX_FORMAT = 0;  // the batch's vertices as a technique's passes read them

struct GfxTessVertex {
  float x, y, z, w;
  uint32_t color;  // bytes red, green, blue, alpha in memory order
  float u, v;
  uint32_t normal;
};
static_assert(sizeof(GfxTessVertex) == 32 && offsetof(GfxTessVertex, color) == 16 &&
              offsetof(GfxTessVertex, normal) == 28);

struct Tess2D {
  GfxTessVertex verts[TESS2D_MAX_VERTS];
  uint16_t indices[TESS2D_MAX_INDICES];
  uint32_t indexCount;
  uint32_t vertexCount;
  const Material* material;
  int techType;
  const MaterialTechnique* technique;
};

Tess2D* R_GetTess2D();
// Arms the material for the technique type and makes room for the vertices and indices, drawing
// the batch first when it would overflow; the first new vertex number.
uint32_t R_ReserveTess2D(const Material* material, int techType, uint32_t verts, uint32_t indices);
// One batch vertex with the 2-D batch's normal.
void R_SetTess2DVertex(uint32_t index, float x, float y, float z, float w, uint32_t color, float u, float v);
// Forgets the current material and technique, so the next emitter arms them again.
void R_ForgetTess2DMaterial();
// Empties the batch without drawing it.
void R_ResetTess2D();

// Colour bytes as the vertices store them.
uint32_t R_PackColorBytes(const uint8_t* rgba);

// Emitters (all arm technique type 8 of the material).
void R_TessQuad(const Material* material, float x, float y, float w, float h, float uL, float vT,
                float uR, float vB, uint32_t color);
void R_TessQuadTransposed(const Material* material, float x, float y, float w, float h, float uL,
                          float vT, float uR, float vB, uint32_t color);
void R_TessRotatedQuad(const Material* material, float x, float y, float w, float h, float leftDy,
                       float rightDy, float topDx, float uL, float vT, float uR, float vB,
                       float sinA, float cosA, uint32_t color);
void R_TessRotatedQuadDepth(const Material* material, float x, float y, float w, float h,
                            float leftDy, float rightDy, float topDx, float uL, float vT, float uR,
                            float vB, float sinA, float cosA, uint32_t color, float depth);
void R_TessTransformedQuad(const Material* material, float x, float y, float w, float h, float uL,
                           float vT, float uR, float vB, const GfxMatrix* matrix, uint32_t color,
                           float depth);
void R_TessFullTriangle(const Material* material, float x, float y, float w, float h, float uL,
                        float vT, float uR, float vB, uint32_t color);
void R_TessQuad3D(const Material* material, const float* corner, const float* edge1,
                  const float* edge2, float uL, float vT, float uR, float vB, uint32_t color);
// Four vertices and six indices at the batch's end; the caller has reserved the room.
void R_TessQuadVerts(uint32_t color, float left, float top, float right, float bottom, float uL,
                     float vT, float uR, float vB);

// Picture commands: each advances the cursor past its command and returns the command it ran.
const GfxCmdHeader* R_CmdDrawPic(const GfxCmdHeader** cursor);
const GfxCmdHeader* R_CmdDrawPicTransposed(const GfxCmdHeader** cursor);
const GfxCmdHeader* R_CmdDrawRotatedPic(const GfxCmdHeader** cursor);
const GfxCmdHeader* R_CmdDrawPicRotatedST(const GfxCmdHeader** cursor);
const GfxCmdHeader* R_CmdDrawQuad(const GfxCmdHeader** cursor);
const GfxCmdHeader* R_CmdDrawQuadST(const GfxCmdHeader** cursor);
const GfxCmdHeader* R_CmdDrawQuad4D(const GfxCmdHeader** cursor);
const GfxCmdHeader* R_CmdDrawQuad4DRotatedST(const GfxCmdHeader** cursor);
const GfxCmdHeader* R_CmdDrawFullScreenPic(const GfxCmdHeader** cursor);

// The full-screen picture command, which no writer emits: material, texture rectangle, colour.
#pragma pack(push, 4)
struct GfxCmdDrawFullScreenPic {
  uint8_t header[4];
  uint32_t pad4;
  const Material* material;
  float s0, t0, s1, t1;
  uint8_t color[4];
  uint32_t pad36;
};
#pragma pack(pop)
static_assert(sizeof(GfxCmdDrawFullScreenPic) == 40);
