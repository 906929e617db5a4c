/*
 * Records screen drawing (pictures, quads, vertex batches, text, clears, scissors) as
 * variable-size commands packed end to end in a linear list, which R_FirstCommand and
 * R_NextCommand later walk. Writers reserve space through R_GetCommandBuffer, which advances the
 * current list's used count, and fill the record in place; a null result means nothing was
 * recorded. The text writers are layers: a base record first, then optional parts that count once
 * their flag is set. Current list, closed mark and last command are shared state without a lock,
 * so R_InitCommandLists must run first and a list needs one writer at a time.
 */
#include "render/backend/r_cmd_list.h"

#include <cmath>
#include <cstring>

#include "core/config/localize.h"
#include "core/memory/mem_heap.h"
#include "render/backend/r_device.h"
#include "render/backend/r_ui3d.h"
#include "render/frontend/r_colors.h"
#include "render/frontend/r_warnings.h"
#include "render/resources/r_font.h"
#include "render/resources/r_material.h"
#include "render/resources/r_material_types.h"

struct CmdListGlobals {
  GfxCmdList lists[GFX_CMD_LIST_COUNT];
  // Bytes of memory behind a list, the same for each of them; R_GetCommandBuffer measures free
  // space against it.
  uint32_t capacity;
  GfxCmdList* current;
  bool closed;  // the current list ended its frame: nothing more is written into it
};

static CmdListGlobals s_cmd;

// Per-id draw weight added to the current UI 3-D window's draw count.
static const uint8_t s_cmdDrawWeight[RC_ID_COUNT] = {
    0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 1, 1, 1, 0, 0,
};

// May run again: a list that already has memory keeps it and is just emptied. The allocation is
// not tested here, because a list with a null base makes R_GetCommandBuffer return null.
void R_InitCommandLists() {
  s_cmd.capacity = GFX_CMD_LIST_CAPACITY;
  for (GfxCmdList& list : s_cmd.lists) {
    if (!list.base) list.base = static_cast<uint8_t*>(Mem_VirtualAllocCommitted(GFX_CMD_LIST_CAPACITY));
    R_ResetCommandList(&list);
  }
  s_cmd.current = &s_cmd.lists[0];
  s_cmd.closed = false;
}

void R_ShutdownCommandLists() {
  for (GfxCmdList& list : s_cmd.lists) {
    if (list.base) Mem_VirtualFree(list.base);
    list = {};
  }
  // Late writers now get null from R_GetCommandBuffer instead of a pointer into freed memory.
  s_cmd.current = nullptr;
}

// The mask takes the lowest bit, so a running frame number can be passed as it is: 6 gives list 0
// and 7 gives list 1.
GfxCmdList* R_GetCommandList(int index) { return &s_cmd.lists[index & 1]; }
GfxCmdList* R_GetCurrentCommandList() { return s_cmd.current; }
// Opens the list for writing again but does not empty it: a list that should start afresh must
// also go through R_ResetCommandList.
void R_SetCurrentCommandList(GfxCmdList* list) {
  s_cmd.current = list;
  s_cmd.closed = false;
}

void R_CloseCurrentCommandList() { s_cmd.closed = true; }

// Drops the contents and keeps the memory. Clearing lastCommand matters as much as clearing used,
// or the next vertex batch could try to grow a record that is no longer in the list.
void R_ResetCommandList(GfxCmdList* list) {
  list->used = 0;
  list->controlBytes = 0;
  list->lastCommand = nullptr;
}

// Reserves size bytes, header included, at the end of the current list and writes the header; the
// payload is left as it was, so the caller must fill or clear it. Null means no open list or no
// room.
void* R_GetCommandBuffer(uint8_t id, uint32_t size) {
  GfxCmdList* list = s_cmd.current;
  // A closed list is the render thread's until the next frame: a late writer would overwrite it
  // from its start.
  if (!list || !list->base || s_cmd.closed) return nullptr;
  // Signed 64-bit arithmetic lets the result go below zero, which then refuses the command instead
  // of wrapping to a huge free size.
  int64_t available = static_cast<int64_t>(s_cmd.capacity) - static_cast<int64_t>(list->used);
  // Data commands must leave room for control commands, and the control bytes already written are
  // added back so they are not charged twice. With a capacity of 1000, a reserve of 100 and 300
  // bytes used, 40 of them control, a data command may take 1000 - 300 + 40 - 100 = 640 bytes.
  if (id >= RC_FIRST_DATA) available += static_cast<int64_t>(list->controlBytes) - GFX_CMD_CONTROL_RESERVE;
  // The header's u16 could not say how far the reader must advance.
  if (size > GFX_CMD_MAX_SIZE || static_cast<int64_t>(size) > available) {
    // The lost command breaks the sequence. Were lastCommand kept, a later vertex batch could join
    // a record from before the gap.
    list->lastCommand = nullptr;
    return nullptr;
  }
  auto* header = reinterpret_cast<GfxCmdHeader*>(list->base + list->used);
  list->used += size;
  list->lastCommand = header;
  // Counted apart from used because the reserve test above needs to know how much of the list is
  // control data.
  if (id < RC_FIRST_DATA) list->controlBytes += size;
  header->size = static_cast<uint16_t>(size);
  header->id = id;
  // A command recorded while a UI 3-D window is current carries that window in its tag and adds
  // its weight to the window's count; a negative window leaves the tag 0. The bound on id keeps
  // the weight lookup inside its table.
  int window = R_GetCurrentUI3DWindow();
  header->tag = window >= 0 ? static_cast<uint8_t>(GFX_CMD_TAG_UI3D | window) : 0;
  if (window >= 0) R_CountUI3DCommand(window, id < RC_ID_COUNT ? s_cmdDrawWeight[id] : 0);
  return header;
}

// A command that does not fit leaves the one before it as it was: the caller's new data alone
// is lost.
void* R_ExtendLastCommand(uint32_t extra) {
  GfxCmdList* list = s_cmd.current;
  if (!list || !list->lastCommand) return nullptr;
  // Growth works by taking the last command off the list and reserving it again at the larger
  // size. With a 48-byte command at offset 200 and 32 extra bytes, used goes from 248 back to 200
  // and then to 280, and the result points at offset 248, where the new data belongs.
  GfxCmdHeader* last = list->lastCommand;
  // The header is saved by value because the new reservation writes over it in place.
  GfxCmdHeader saved = *last;
  uint64_t savedUsed = list->used;
  uint64_t savedControl = list->controlBytes;
  uint32_t oldSize = saved.size;
  list->used = static_cast<uint64_t>(reinterpret_cast<uint8_t*>(last) - list->base);
  // The reservation below adds the full new size to controlBytes, so the old size has to come off
  // first or it would count twice.
  if (saved.id < RC_FIRST_DATA) list->controlBytes -= oldSize;
  // Since used was set back to the command's start, the reservation lands on the same address: the
  // header is rewritten while the old payload stays where it is. The free space test likewise sees
  // the old bytes as free.
  if (!R_GetCommandBuffer(saved.id, oldSize + extra)) {
    // Puts back the counts and, below, the header, so the older command is whole again. When room
    // ran out, lastCommand stays null, and the next batch starts a command of its own.
    list->used = savedUsed;
    list->controlBytes = savedControl;
    *last = saved;
    return nullptr;
  }
  return reinterpret_cast<uint8_t*>(last) + oldSize;
}

// The test against one header's size also covers the empty list, so a caller can loop from here
// with R_NextCommand until null.
const GfxCmdHeader* R_FirstCommand(const GfxCmdList* list) {
  if (!list->base || list->used < sizeof(GfxCmdHeader)) return nullptr;
  return reinterpret_cast<const GfxCmdHeader*>(list->base);
}

// Steps by the size in the header, so that size must match what the writer reserved. The walk ends
// at the end command, or at used if there is none.
const GfxCmdHeader* R_NextCommand(const GfxCmdList* list, const GfxCmdHeader* cmd) {
  // A size below the header's cannot come from a whole command, and a size of 0 would return the
  // same command for ever.
  if (cmd->id == RC_END_OF_LIST || cmd->size < sizeof(GfxCmdHeader)) return nullptr;
  uint64_t next = static_cast<uint64_t>(reinterpret_cast<const uint8_t*>(cmd) - list->base) + cmd->size;
  // The next header must lie wholly inside the used bytes. With used at 100, a 40-byte command at
  // offset 60 gives next = 100, so it was the last one.
  if (next + sizeof(GfxCmdHeader) > list->used) return nullptr;
  return reinterpret_cast<const GfxCmdHeader*>(list->base + next);
}

// Brings an angle into the range from 0 up to but not including 360 by keeping the fraction of a
// turn. Floor rounds downward, so negative angles come out positive: -90 is -0.25 turns, less -1
// gives 0.75, hence 270; 450 is 1.25 turns and gives 90.
float R_NormalizeCmdAngle(float degrees) {
  float f = degrees * 0.0027777778f;
  float r = (f - std::floor(f)) * 360.0f;
  // For a tiny negative angle the fraction rounds up to exactly 1, giving 360; this turns that
  // into 0.
  return r - 360.0f >= 0.0f ? r - 360.0f : r;
}

// Builds a style record out of a glow colour: -1 in the first float, the colour at style + 16 and
// zeros elsewhere. It leaves the command alone and returns false for a null colour, for alpha 0,
// or when a style record is already set. A given record therefore wins over the glow colour,
// provided that R_SetTextStyleRecord runs before this.
bool R_ApplyTextGlow(GfxCmdDrawText* cmd, const float* glowColor) {
  if (!glowColor || glowColor[3] == 0.0f || (cmd->flags & GFX_TEXT_FLAG_STYLE)) return false;
  cmd->flags |= GFX_TEXT_FLAG_STYLE;
  const float lead[4] = {-1.0f, 0.0f, 0.0f, 0.0f};
  memset(cmd->style, 0, sizeof(cmd->style));
  memcpy(cmd->style, lead, sizeof(lead));
  memcpy(cmd->style + 16, glowColor, 16);
  return true;
}

// Control commands

// The payload starts zeroed, padding included, so that a list's bytes depend only on what
// was written.
template <typename T>
static T* R_AddCmd(uint8_t id) {
  // T has to begin with a GfxCmdHeader, since the header has been written into its first bytes by
  // the time this returns.
  auto* cmd = static_cast<uint8_t*>(R_GetCommandBuffer(id, sizeof(T)));
  // Clearing starts past the header, which must keep its size, id and tag. For a bare GfxCmdHeader
  // the length is 0.
  if (cmd) memset(cmd + sizeof(GfxCmdHeader), 0, sizeof(T) - sizeof(GfxCmdHeader));
  return reinterpret_cast<T*>(cmd);
}

// The result can be dropped: if the end command does not fit, R_NextCommand still stops at the
// used count.
void R_AddCmdEndOfList() { R_GetCommandBuffer(RC_END_OF_LIST, sizeof(GfxCmdHeader)); }

// Reads as many bytes as the record's values array holds, so the source must not be null or
// shorter than that.
GfxCmdCodeConstantBlock* R_AddCmdSetCodeConstantBlock(const uint32_t* values33) {
  auto* cmd = R_AddCmd<GfxCmdCodeConstantBlock>(RC_SET_CODE_CONSTANT_BLOCK);
  if (cmd) memcpy(cmd->values, values33, sizeof(cmd->values));
  return cmd;
}

GfxCmdFrameCopy* R_AddCmdFrameCopy(int localClient) {
  auto* cmd = R_AddCmd<GfxCmdFrameCopy>(RC_FRAME_COPY);
  if (cmd) cmd->localClient = static_cast<uint32_t>(localClient);
  return cmd;
}

GfxCmdFrameCopyRect* R_AddCmdFrameCopyRect(float x, float y, float w, float h, int localClient) {
  auto* cmd = R_AddCmd<GfxCmdFrameCopyRect>(RC_FRAME_COPY_RECT);
  if (!cmd) return nullptr;
  cmd->x = x;
  cmd->y = y;
  cmd->w = w;
  cmd->h = h;
  cmd->localClient = static_cast<uint32_t>(localClient);
  return cmd;
}

// Just the low byte of which and stencil is stored, so a stencil of 256 would arrive as 0. The
// colour is kept as floats, unlike the pictures' byte colours, and must point to a full one.
GfxCmdClearScreen* R_AddCmdClearScreen(int which, const float* color, float depth, int stencil) {
  auto* cmd = R_AddCmd<GfxCmdClearScreen>(RC_CLEAR_SCREEN);
  if (!cmd) return nullptr;
  cmd->which = static_cast<uint8_t>(which);
  cmd->stencil = static_cast<uint8_t>(stencil);
  cmd->depth = depth;
  memcpy(cmd->color, color, sizeof(cmd->color));
  return cmd;
}

// The record holds 16-bit values, so the caller has to keep them within -32768 to 32767; 40000
// would be read back as -25536.
GfxCmdSetScissor* R_AddCmdSetScissor(int x, int y, int w, int h) {
  auto* cmd = R_AddCmd<GfxCmdSetScissor>(RC_SET_SCISSOR);
  if (!cmd) return nullptr;
  cmd->x = static_cast<int16_t>(x);
  cmd->y = static_cast<int16_t>(y);
  cmd->w = static_cast<int16_t>(w);
  cmd->h = static_cast<int16_t>(h);
  return cmd;
}

GfxCmdSetScissor* R_AddCmdSetScissorRect(int x, int y, int w, int h) {
  return R_AddCmdSetScissor(x, y, w, h);
}

GfxCmdSetScissor* R_AddCmdSetScissorLate(int x, int y, int w, int h) {
  GfxCmdSetScissor* cmd = R_AddCmdSetScissor(x, y, w, h);
  // Replaces the whole tag. If a UI 3-D window was current, its mark is gone from this command,
  // though the count made in R_GetCommandBuffer stands.
  if (cmd) cmd->header.tag = GFX_CMD_TAG_LATE;
  return cmd;
}

// The command is a bare header: the id says it all and there is no payload to fill.
GfxCmdHeader* R_AddCmdClearScissor() { return R_AddCmd<GfxCmdHeader>(RC_CLEAR_SCISSOR); }

GfxCmdHeader* R_AddCmdClearScissorLate() {
  GfxCmdHeader* cmd = R_AddCmdClearScissor();
  if (cmd) cmd->tag = GFX_CMD_TAG_LATE;
  return cmd;
}

// Pictures and quads

static const Material* R_CmdMaterial(const Material* material) {
  // Null stands for the default material, so callers without a material of their own still get a
  // drawable record.
  return material ? material : R_GetDefaultMaterial();
}

// Tells whether the material's technique set has either of the two fog techniques. A material
// without a set counts as not fog-capable.
static bool R_IsFogCapableMaterial(const Material* material) {
  TechSet* set;
  // Copying the field's bytes gives a pointer without reading the field through a cast to another
  // type.
  memcpy(&set, &material->techniqueSet, sizeof(set));
  return set && (set->techniques[MATERIAL_TECHNIQUE_FOG_A] || set->techniques[MATERIAL_TECHNIQUE_FOG_B]);
}

// A fog-capable material or one barred from 2-D would draw wrongly on screen.
static const Material* R_PicMaterial(const Material* material) {
  material = R_CmdMaterial(material);
  // The default is the fallback itself, so testing it could not change the outcome.
  if (R_IsDefaultMaterial(material)) return material;
  if (R_IsFogCapableMaterial(material) || (material->info.flags2D & MATERIAL_2D_FLAG_NOT_DRAWABLE)) {
    return R_GetDefaultMaterial();
  }
  return material;
}

// Common writer of the three picture commands, which share one record and differ by id. The
// material is settled before the space is reserved, and the pointer is stored, not the material,
// so it must stay valid until the list has been read.
static GfxCmdDrawPic* R_AddCmdPic(uint8_t id, float x, float y, float w, float h, float s0,
                                  float t0, float s1, float t1, const float* color,
                                  const Material* material) {
  // Rotated pictures just get the null replacement; the fog and 2-D tests apply to the other ids.
  const Material* use = id == RC_DRAW_ROTATED_PIC ? R_CmdMaterial(material) : R_PicMaterial(material);
  auto* cmd = R_AddCmd<GfxCmdDrawPic>(id);
  if (!cmd) return nullptr;
  cmd->material = use;
  cmd->x = x;
  cmd->y = y;
  cmd->w = w;
  cmd->h = h;
  cmd->s0 = s0;
  cmd->t0 = t0;
  cmd->s1 = s1;
  cmd->t1 = t1;
  R_ConvertColorToBytes(color, cmd->color);
  cmd->angle = 0.0f;
  return cmd;
}

GfxCmdDrawPic* R_AddCmdDrawPic(float x, float y, float w, float h, float s0, float t0, float s1,
                               float t1, const float* color, const Material* material) {
  return R_AddCmdPic(RC_DRAW_PIC, x, y, w, h, s0, t0, s1, t1, color, material);
}

// Same record and same material checks as R_AddCmdDrawPic; the id alone tells the list's reader
// which one was asked for.
GfxCmdDrawPic* R_AddCmdDrawPicAlt(float x, float y, float w, float h, float s0, float t0,
                                  float s1, float t1, const float* color, const Material* material) {
  return R_AddCmdPic(RC_DRAW_PIC_ALT, x, y, w, h, s0, t0, s1, t1, color, material);
}

GfxCmdDrawPic* R_AddCmdDrawRotatedPic(float x, float y, float w, float h, float s0, float t0,
                                      float s1, float t1, float angle, const float* color,
                                      const Material* material) {
  GfxCmdDrawPic* cmd = R_AddCmdPic(RC_DRAW_ROTATED_PIC, x, y, w, h, s0, t0, s1, t1, color, material);
  // The shared writer left the angle at 0, so it is set afterwards, wrapped to one turn: 370 is
  // stored as about 10.
  if (cmd) cmd->angle = R_NormalizeCmdAngle(angle);
  return cmd;
}

// Like the rotated picture, but with a texture frame in place of the four coordinates. The frame
// is copied into the record, so the caller's may go away, but it must not be null. The material
// gets the null replacement without the fog test.
GfxCmdDrawRotatedPicEx* R_AddCmdDrawRotatedPicEx(float x, float y, float w, float h,
                                                 const GfxTexFrame* frame, float angle,
                                                 const float* color, const Material* material) {
  auto* cmd = R_AddCmd<GfxCmdDrawRotatedPicEx>(RC_DRAW_ROTATED_PIC_EX);
  if (!cmd) return nullptr;
  cmd->material = R_CmdMaterial(material);
  cmd->x = x;
  cmd->y = y;
  cmd->w = w;
  cmd->h = h;
  cmd->frame = *frame;
  R_ConvertColorToBytes(color, cmd->color);
  cmd->angle = R_NormalizeCmdAngle(angle);
  return cmd;
}

// Takes free corner points instead of a rectangle. They are copied, as many as the record's array
// holds, so the source must be at least that long.
GfxCmdDrawQuad* R_AddCmdDrawQuad(const float (*xy)[2], const float* color, const Material* material) {
  auto* cmd = R_AddCmd<GfxCmdDrawQuad>(RC_DRAW_QUAD);
  if (!cmd) return nullptr;
  cmd->material = R_CmdMaterial(material);
  memcpy(cmd->xy, xy, sizeof(cmd->xy));
  R_ConvertColorToBytes(color, cmd->color);
  return cmd;
}

GfxCmdDrawQuadEx* R_AddCmdDrawQuadEx(const float (*xy)[2], float s0, float t0, float s1, float t1,
                                     const float* color, const Material* material) {
  auto* cmd = R_AddCmd<GfxCmdDrawQuadEx>(RC_DRAW_QUAD_EX);
  if (!cmd) return nullptr;
  cmd->material = R_CmdMaterial(material);
  memcpy(cmd->xy, xy, sizeof(cmd->xy));
  cmd->s0 = s0;
  cmd->t0 = t0;
  cmd->s1 = s1;
  cmd->t1 = t1;
  R_ConvertColorToBytes(color, cmd->color);
  return cmd;
}

// Corners have four components here, copied unchanged; R_AddCmdDrawTexturedQuadScaled comes
// through this function after scaling the first two.
GfxCmdDrawTexturedQuad* R_AddCmdDrawTexturedQuad(const float (*corners)[4], float s0, float t0,
                                                 float s1, float t1, const float* color,
                                                 const Material* material) {
  auto* cmd = R_AddCmd<GfxCmdDrawTexturedQuad>(RC_DRAW_TEXTURED_QUAD);
  if (!cmd) return nullptr;
  cmd->material = R_CmdMaterial(material);
  memcpy(cmd->corners, corners, sizeof(cmd->corners));
  cmd->s0 = s0;
  cmd->t0 = t0;
  cmd->s1 = s1;
  cmd->t1 = t1;
  R_ConvertColorToBytes(color, cmd->color);
  return cmd;
}

// Converts corners given in display pixels to render pixels and marks the command late. With a
// display 1920 wide and a render width of 960, sx is 0.5 and a corner at x = 400 is stored as 200.
GfxCmdDrawTexturedQuad* R_AddCmdDrawTexturedQuadScaled(const float (*corners)[4], float s0,
                                                       float t0, float s1, float t1,
                                                       const float* color, const Material* material) {
  const GfxVidConfig* vid = R_GetVidConfig();
  // A display size of 0 would divide by zero, so the scale falls back to 1 and the corners pass
  // unchanged.
  float sx = vid->displayWidth ? static_cast<float>(vid->renderWidth) / static_cast<float>(vid->displayWidth) : 1.0f;
  float sy = vid->displayHeight ? static_cast<float>(vid->renderHeight) / static_cast<float>(vid->displayHeight) : 1.0f;
  float scaled[4][4];
  for (int i = 0; i < 4; i++) {
    scaled[i][0] = corners[i][0] * sx;
    scaled[i][1] = corners[i][1] * sy;
    // The last two components are not screen pixels in this conversion and keep their values.
    scaled[i][2] = corners[i][2];
    scaled[i][3] = corners[i][3];
  }
  GfxCmdDrawTexturedQuad* cmd = R_AddCmdDrawTexturedQuad(scaled, s0, t0, s1, t1, color, material);
  if (cmd) cmd->header.tag = GFX_CMD_TAG_LATE;
  return cmd;
}

GfxCmdDrawTexturedQuadRotated* R_AddCmdDrawTexturedQuadRotated(const float (*corners)[4],
                                                               const GfxTexFrame* frame, float angle,
                                                               const float* color,
                                                               const Material* material) {
  auto* cmd = R_AddCmd<GfxCmdDrawTexturedQuadRotated>(RC_DRAW_TEXTURED_QUAD_ROTATED);
  if (!cmd) return nullptr;
  cmd->material = R_CmdMaterial(material);
  memcpy(cmd->corners, corners, sizeof(cmd->corners));
  cmd->frame = *frame;
  R_ConvertColorToBytes(color, cmd->color);
  cmd->angle = R_NormalizeCmdAngle(angle);
  return cmd;
}

GfxCmdDrawFrameCopyFade* R_AddCmdDrawFrameCopyFade(int durationMs, float x, float y, float w,
                                                   float h, int localClient) {
  // A record's duration is thus above zero, and a reader may divide by it.
  if (durationMs <= 0) return nullptr;
  auto* cmd = R_AddCmd<GfxCmdDrawFrameCopyFade>(RC_DRAW_FRAME_COPY_FADE);
  if (!cmd) return nullptr;
  cmd->durationMs = durationMs;
  cmd->x = x;
  cmd->y = y;
  cmd->w = w;
  cmd->h = h;
  cmd->localClient = static_cast<uint32_t>(localClient);
  return cmd;
}

GfxCmdDrawFrameCopyBlend* R_AddCmdDrawFrameCopyBlend(float blendA, float blendB, float x, float y,
                                                     float w, float h) {
  auto* cmd = R_AddCmd<GfxCmdDrawFrameCopyBlend>(RC_DRAW_FRAME_COPY_BLEND);
  if (!cmd) return nullptr;
  cmd->source = 0;
  cmd->blendA = blendA;
  cmd->blendB = blendB;
  cmd->x = x;
  cmd->y = y;
  cmd->w = w;
  cmd->h = h;
  return cmd;
}

// Appends raw vertices, joining them to the last command where it is a batch of the same primitive
// and vertex mode, so that many small calls become one command. The result may therefore be an
// older record that holds more vertices than this call gave. A count of 0 is accepted and can
// record an empty batch.
GfxCmdDrawVerts2D* R_AddCmdDrawVerts2D(int count, int primitive, int vertexMode, const void* verts) {
  // The i16 count and the u16 size cannot hold more, and a negative count has no meaning.
  if (count < 0 || static_cast<uint32_t>(count) > (GFX_CMD_MAX_SIZE - sizeof(GfxCmdDrawVerts2D)) / GFX_CMD_VERT_2D_SIZE) {
    // The refused batch should have come next, so a later one must not join across it.
    if (s_cmd.current) s_cmd.current->lastCommand = nullptr;
    return nullptr;
  }
  uint32_t bytes = static_cast<uint32_t>(count) * GFX_CMD_VERT_2D_SIZE;
  GfxCmdList* list = s_cmd.current;
  // The cast means nothing until the id has been compared, so the id test has to stay first in the
  // condition, ahead of the fields that a vertex batch alone has.
  auto* last = list ? reinterpret_cast<GfxCmdDrawVerts2D*>(list->lastCommand) : nullptr;
  if (last && last->header.id == RC_DRAW_VERTS_2D && last->primitive == primitive &&
      last->vertexMode == vertexMode && last->header.size + bytes <= GFX_CMD_MAX_SIZE &&
      last->count + count <= GFX_CMD_MAX_VERTS_2D) {
    // The record grows in place, so last stays valid after this. On failure just the new vertices
    // are lost and the earlier batch keeps its old count and size.
    auto* dest = static_cast<uint8_t*>(R_ExtendLastCommand(bytes));
    if (!dest) return nullptr;
    if (bytes) memcpy(dest, verts, bytes);
    // Raised after the vertices are in, and kept in range by the limit tested above.
    last->count = static_cast<int16_t>(last->count + count);
    return last;
  }
  // Reserved directly because the size varies with the vertices. There is no clearing as in
  // R_AddCmd; the fields are set one by one and the vertices follow right after the fixed part.
  auto* cmd = static_cast<GfxCmdDrawVerts2D*>(R_GetCommandBuffer(RC_DRAW_VERTS_2D, sizeof(GfxCmdDrawVerts2D) + bytes));
  if (!cmd) return nullptr;
  cmd->count = static_cast<int16_t>(count);
  cmd->primitive = static_cast<uint8_t>(primitive);
  cmd->vertexMode = static_cast<uint8_t>(vertexMode);
  if (bytes) memcpy(cmd + 1, verts, bytes);
  return cmd;
}

GfxCmdDrawVerts2D* R_AddCmdDrawVerts2DDefault(int count, int primitive, const void* verts) {
  return R_AddCmdDrawVerts2D(count, primitive, 2, verts);
}

GfxCmdSetCodeConstant* R_AddCmdSetCodeConstant(uint32_t index, float x, float y, float z, uint32_t w) {
  auto* cmd = R_AddCmd<GfxCmdSetCodeConstant>(RC_SET_CODE_CONSTANT);
  if (!cmd) return nullptr;
  cmd->index = index;
  cmd->x = x;
  cmd->y = y;
  cmd->z = z;
  cmd->w = w;
  return cmd;
}

GfxCmdSetProjectionMode* R_AddCmdSetProjectionMode(uint32_t mode) {
  auto* cmd = R_AddCmd<GfxCmdSetProjectionMode>(RC_SET_PROJECTION_MODE);
  if (cmd) cmd->mode = mode;
  return cmd;
}

// Text

static uint32_t R_TextStyleFlags(int style) {
  uint32_t flags = 0;
  if (style & GFX_TEXT_STYLE_MONOSPACE) flags |= GFX_TEXT_FLAG_MONOSPACE;
  // At most one shadow flag is set, and the second shadow wins: a style with both shadow bits
  // gives GFX_TEXT_FLAG_GLITCH_SHADOW_2 alone. Glow asks for that same shadow.
  if (style & (GFX_TEXT_STYLE_GLITCH_SHADOW_2 | GFX_TEXT_STYLE_GLOW)) {
    flags |= GFX_TEXT_FLAG_GLITCH_SHADOW_2;
  } else if (style & GFX_TEXT_STYLE_GLITCH_SHADOW) {
    flags |= GFX_TEXT_FLAG_GLITCH_SHADOW;
  }
  return flags;
}

// Fixed part, characters and terminating zero, rounded up to a multiple of 4 so the next command
// starts aligned to that. If the fixed part were 100 bytes, 5 characters would need 106 and take
// 108.
static uint32_t R_TextCmdSize(size_t length) {
  return static_cast<uint32_t>((GFX_CMD_TEXT_FIXED_SIZE + length + 1 + 3) & ~size_t{3});
}

// Reserves a text command for `length` characters and fills everything but them; the record's
// optional parts stay zero until a writer sets their flag.
static GfxCmdDrawText* R_BeginTextCmd(size_t length, int maxChars, const FontHandle* font,
                                      int pixelHeight, float x, float y, float xScale,
                                      float yScale, float rotation, const float* color,
                                      uint32_t flags) {
  // Tested before the size is worked out, so a huge length cannot overflow the 32-bit size. As
  // elsewhere, a refused command ends the run that a vertex batch could join.
  if (length > GFX_CMD_MAX_TEXT_LENGTH) {
    if (s_cmd.current) s_cmd.current->lastCommand = nullptr;
    return nullptr;
  }
  auto* cmd = static_cast<GfxCmdDrawText*>(R_GetCommandBuffer(RC_DRAW_TEXT, R_TextCmdSize(length)));
  if (!cmd) return nullptr;
  // Clears the fixed part behind the header and no further; the characters are the caller's to
  // write. Zeroed flags and fields are what let later writers add just the parts they need.
  memset(reinterpret_cast<uint8_t*>(cmd) + sizeof(GfxCmdHeader), 0, GFX_CMD_TEXT_FIXED_SIZE - sizeof(GfxCmdHeader));
  cmd->x = x;
  cmd->y = y;
  cmd->rotation = rotation;
  cmd->font = font;
  cmd->pixelHeight = pixelHeight;
  cmd->xScale = xScale;
  cmd->yScale = yScale;
  R_ConvertColorToBytes(color, cmd->color);
  cmd->maxChars = maxChars;
  cmd->flags = flags;
  // Zero would be a real cursor place, so no cursor has to be -1.
  cmd->cursorPos = -1;
  // The characters run past the declared array, over the command's size: written through a
  // pointer, as the bounds of the array do not hold them.
  char* chars = reinterpret_cast<char*>(cmd) + GFX_CMD_TEXT_FIXED_SIZE;
  // The terminator is in place from the start, so callers copy exactly length characters.
  chars[length] = 0;
  // The padding after the zero is never read, but it is not left as whatever was there.
  memset(chars + length + 1, 0, cmd->header.size - GFX_CMD_TEXT_FIXED_SIZE - length - 1);
  return cmd;
}

// A null record leaves the style flag clear, which keeps the slot open for R_ApplyTextGlow.
static void R_SetTextStyleRecord(GfxCmdDrawText* cmd, const FontGlowStyle* styleRecord) {
  if (!styleRecord) return;
  memcpy(cmd->style, styleRecord, sizeof(cmd->style));
  cmd->flags |= GFX_TEXT_FLAG_STYLE;
}

// The base of the text writers, apart from the console ones, which copy from a ring. The string is
// copied, so the caller's buffer may be reused at once, but the font is kept as a pointer and must
// outlive the list's reading. The optional parts are added later to the command this returns.
GfxCmdDrawText* R_AddCmdDrawTextInternal(const char* text, int maxChars, const FontHandle* font,
                                         int pixelHeight, float x, float y, float xScale,
                                         float yScale, float rotation, const float* color,
                                         int style, int cursorPos, char cursorChar,
                                         const FontGlowStyle* styleRecord) {
  size_t length = text ? strlen(text) : 0;
  // Empty or null text is still recorded when a cursor is wanted, so an empty input field can show
  // one; otherwise there is nothing to draw.
  if (length == 0 && cursorPos < 0) return nullptr;
  uint32_t flags = R_TextStyleFlags(style);
  GfxCmdDrawText* cmd = R_BeginTextCmd(length, maxChars, font, pixelHeight, x, y, xScale, yScale,
                                       rotation, color, flags);
  if (!cmd) return nullptr;
  if (length) memcpy(cmd->text, text, length);
  // A negative position means no cursor. The position is not compared with the text's length here.
  if (cursorPos >= 0) {
    cmd->flags |= GFX_TEXT_FLAG_CURSOR;
    cmd->cursorPos = cursorPos;
    cmd->cursorChar = static_cast<uint8_t>(cursorChar);
  }
  R_SetTextStyleRecord(cmd, styleRecord);
  return cmd;
}

// The style counts twice: it gives the command's flags and also picks the style record through
// R_GetTextStyleForFlags.
GfxCmdDrawText* R_AddCmdDrawText(const char* text, int maxChars, const FontHandle* font,
                                 int pixelHeight, float x, float y, float xScale, float yScale,
                                 float rotation, const float* color, int style) {
  return R_AddCmdDrawTextInternal(text, maxChars, font, pixelHeight, x, y, xScale, yScale, rotation,
                                  color, style, -1, 0, R_GetTextStyleForFlags(style));
}

// Passes style 0, so neither monospace nor shadow flags are set and the look comes from the given
// record.
GfxCmdDrawText* R_AddCmdDrawTextWithStyle(const char* text, int maxChars, const FontHandle* font,
                                          int pixelHeight, float x, float y, float xScale,
                                          float yScale, float rotation, const float* color,
                                          const FontGlowStyle* styleRecord) {
  return R_AddCmdDrawTextInternal(text, maxChars, font, pixelHeight, x, y, xScale, yScale, rotation,
                                  color, 0, -1, 0, styleRecord);
}

GfxCmdDrawText* R_AddCmdDrawTextWithCursor(const char* text, int maxChars, const FontHandle* font,
                                           int pixelHeight, float x, float y, float xScale,
                                           float yScale, float rotation, const float* color,
                                           const FontGlowStyle* styleRecord, int cursorPos,
                                           char cursorChar) {
  return R_AddCmdDrawTextInternal(text, maxChars, font, pixelHeight, x, y, xScale, yScale, rotation,
                                  color, 0, cursorPos, cursorChar, styleRecord);
}

static void R_SetTextDepth(GfxCmdDrawText* cmd, float depth) {
  cmd->depth = depth;
  cmd->flags |= GFX_TEXT_FLAG_DEPTH;
}

// With both values zero the flag stays clear, and the text remains plain rather than sheared by
// nothing.
static void R_SetTextShear(GfxCmdDrawText* cmd, float shear, float slope) {
  if (shear == 0.0f && slope == 0.0f) return;
  cmd->shear = shear;
  cmd->slope = slope;
  cmd->flags |= GFX_TEXT_FLAG_SHEAR;
}

// Copies the matrix, so it must hold as many floats as the record's array. Depth comes with it and
// both flags are set together.
static void R_SetTextTransform(GfxCmdDrawText* cmd, const float* transform16, float depth) {
  memcpy(cmd->transform, transform16, sizeof(cmd->transform));
  cmd->depth = depth;
  cmd->flags |= GFX_TEXT_FLAG_TRANSFORM | GFX_TEXT_FLAG_DEPTH;
}

// Fills the part that reveals text over time. The caller decides whether a reveal is wanted:
// reveal must not be null, and nothing is tested here. The extra spacing flag is raised with a
// spacing of 0.
static void R_SetTextDecode(GfxCmdDrawText* cmd, int clock, const GfxTextReveal* reveal) {
  cmd->flags |= GFX_TEXT_FLAG_DECODE | GFX_TEXT_FLAG_EXTRA_SPACING;
  cmd->revealClock = static_cast<uint8_t>(clock);
  cmd->revealStart = reveal->start;
  cmd->revealPerChar = reveal->perChar;
  cmd->revealDuration = reveal->duration;
  cmd->revealFade = reveal->fade;
  cmd->revealMaterials[0] = reveal->materials[0];
  cmd->revealMaterials[1] = reveal->materials[1];
  cmd->extraSpacing = 0;
}

// A reveal needs both materials and a start time other than 0; with one of them missing the text
// is drawn whole.
static bool R_HasDecode(const GfxTextReveal* reveal) {
  return reveal && reveal->materials[0] && reveal->materials[1] && reveal->start != 0;
}

// Takes the pixel height from the font and adds a depth to the plain text command; the offset and
// decorated forms build on it.
GfxCmdDrawText* R_AddCmdDrawTextScaled(const char* text, int maxChars, const FontHandle* font,
                                       float x, float y, float depth, float xScale, float yScale,
                                       float rotation, const float* color, int style) {
  GfxCmdDrawText* cmd = R_AddCmdDrawText(text, maxChars, font, R_GetFontPixelHeight(font), x, y,
                                         xScale, yScale, rotation, color, style);
  if (cmd) R_SetTextDepth(cmd, depth);
  return cmd;
}

GfxCmdDrawText* R_AddCmdDrawTextScaledOffset(const char* text, int maxChars, const FontHandle* font,
                                             float x, float y, float depth, float xScale,
                                             float yScale, float rotation, float shear, float slope,
                                             const float* color, int style) {
  GfxCmdDrawText* cmd = R_AddCmdDrawTextScaled(text, maxChars, font, x, y, depth, xScale, yScale,
                                               rotation, color, style);
  if (cmd) R_SetTextShear(cmd, shear, slope);
  return cmd;
}

GfxCmdDrawText* R_AddCmdDrawTextScaledDecorated(const char* text, int maxChars,
                                                const FontHandle* font, float x, float y,
                                                float depth, float xScale, float yScale,
                                                float rotation, const float* color, int style,
                                                int revealClock, int revealStart, int perChar,
                                                const Material* material1,
                                                const Material* material2) {
  GfxCmdDrawText* cmd = R_AddCmdDrawTextScaled(text, maxChars, font, x, y, depth, xScale, yScale,
                                               rotation, color, style);
  // Duration and fade are 0 because this form has no parameters for them.
  GfxTextReveal reveal = {{material1, material2}, revealStart, perChar, 0, 0};
  if (cmd && R_HasDecode(&reveal)) R_SetTextDecode(cmd, revealClock, &reveal);
  return cmd;
}

// Rotation goes in as 0, since this form places the text by a matrix instead of an angle.
GfxCmdDrawText* R_AddCmdDrawTextScaledTransformed(const char* text, int maxChars,
                                                  const FontHandle* font, float x, float y,
                                                  float depth, float xScale, float yScale,
                                                  const float* transform16, const float* color,
                                                  int style) {
  GfxCmdDrawText* cmd = R_AddCmdDrawText(text, maxChars, font, R_GetFontPixelHeight(font), x, y,
                                         xScale, yScale, 0.0f, color, style);
  if (cmd) R_SetTextTransform(cmd, transform16, depth);
  return cmd;
}

GfxCmdDrawText* R_AddCmdDrawTextGlow(const char* text, int maxChars, const FontHandle* font,
                                     float x, float y, float xScale, float yScale, float rotation,
                                     const float* color, int style, const float* glowColor,
                                     bool extraGlow) {
  GfxCmdDrawText* cmd = R_AddCmdDrawText(text, maxChars, font, R_GetFontPixelHeight(font), x, y,
                                         xScale, yScale, rotation, color, style);
  if (!cmd) return nullptr;
  // The glow flag is set whatever the colour is. The colour itself has an effect only if the style
  // did not already bring a record, as R_ApplyTextGlow then leaves that one in place.
  cmd->flags |= GFX_TEXT_FLAG_GLOW | (extraGlow ? GFX_TEXT_FLAG_EXTRA_GLOW : 0);
  R_ApplyTextGlow(cmd, glowColor);
  return cmd;
}

GfxCmdDrawText* R_AddCmdDrawTextWithEffects(const char* text, int maxChars, const FontHandle* font, float x,
                                            float y, float xScale, float yScale, const float* color, int style,
                                            const float* glowColor, const Material* decodeMaterial,
                                            const Material* decodeGlowMaterial, int decodeBirth, int decodeLetterTime,
                                            int decodeRemovalStart, int decodeRemovalDuration) {
  GfxCmdDrawText* cmd = R_AddCmdDrawText(text, maxChars, font, R_GetFontPixelHeight(font), x, y,
                                         xScale, yScale, 0.0f, color, style);
  if (!cmd) return nullptr;
  // Here the glow flag depends on a visible colour, in contrast to R_AddCmdDrawTextGlow, so alpha
  // 0 gives text without glow.
  if (glowColor && glowColor[3] > 0.0f) {
    cmd->flags |= GFX_TEXT_FLAG_GLOW;
    R_ApplyTextGlow(cmd, glowColor);
  }
  const GfxTextReveal reveal = {{decodeMaterial, decodeGlowMaterial}, decodeBirth, decodeLetterTime,
                                decodeRemovalStart, decodeRemovalDuration};
  // This passes clock 1, as the material text writers do, while the pulse text passes 0; the value
  // is stored for the list's reader to tell them apart.
  if (R_HasDecode(&reveal)) R_SetTextDecode(cmd, 1, &reveal);
  return cmd;
}

// The UI's text writers: the style record and a depth, skew values, a glow colour or a full matrix.
GfxCmdDrawText* R_AddCmdDrawTextAtDepth(const char* text, int maxChars, const FontHandle* font,
                                        int pixelHeight, float x, float y, float xScale,
                                        float yScale, float rotation, const float* color,
                                        const FontGlowStyle* styleRecord, float depth) {
  GfxCmdDrawText* cmd = R_AddCmdDrawTextInternal(text, maxChars, font, pixelHeight, x, y, xScale,
                                                 yScale, rotation, color, 0, -1, 0, styleRecord);
  if (!cmd) return nullptr;
  cmd->depth = depth;
  cmd->flags |= GFX_TEXT_FLAG_DEPTH;
  return cmd;
}

GfxCmdDrawText* R_AddCmdDrawTextSkewed(const char* text, int maxChars, const FontHandle* font,
                                       int pixelHeight, float x, float y, float xScale, float yScale,
                                       float rotation, const float* color,
                                       const FontGlowStyle* styleRecord, float depth, float skewY,
                                       float skewX) {
  GfxCmdDrawText* cmd = R_AddCmdDrawTextAtDepth(text, maxChars, font, pixelHeight, x, y, xScale,
                                                yScale, rotation, color, styleRecord, depth);
  if (!cmd) return nullptr;
  // skewY is stored as shear and skewX as slope. The flag is set even when both are 0, unlike in
  // R_SetTextShear.
  cmd->shear = skewY;
  cmd->slope = skewX;
  cmd->flags |= GFX_TEXT_FLAG_SHEAR;
  return cmd;
}

GfxCmdDrawText* R_AddCmdDrawTextPulse(const char* text, int maxChars, const FontHandle* font,
                                      int pixelHeight, float x, float y, float xScale, float yScale,
                                      float rotation, const float* color,
                                      const FontGlowStyle* styleRecord, float depth,
                                      uint8_t pulse, int32_t pulseStart, int32_t now) {
  GfxCmdDrawText* cmd = R_AddCmdDrawTextAtDepth(text, maxChars, font, pixelHeight, x, y, xScale,
                                                yScale, rotation, color, styleRecord, depth);
  // Without a pulse this is the plain text at a depth. Past this line the text is known to hold
  // characters, since empty text gave no command.
  if (!cmd || !pulse) return cmd;
  // Once every character has been typed in the text stands as it is: the block is left out, so
  // the back end draws it whole without working out the reveal.
  const int64_t typed = static_cast<int64_t>(Loc_CountPrintableChars(text)) * R_TEXT_PULSE_MS_PER_CHAR;
  // Time since the start against the time needed to type the text, in 64 bits so that neither the
  // product nor the difference overflows. At 50 ms a character, 10 characters need 500: started at
  // 1000, the reveal is still written at 1400 and left out from 1500 on.
  if (static_cast<int64_t>(now) - pulseStart >= typed) return cmd;
  const GfxTextReveal reveal = {{nullptr, nullptr}, pulseStart, R_TEXT_PULSE_MS_PER_CHAR, 0, 0};
  // Calls the writer directly because R_HasDecode would turn this reveal down: it has no
  // materials, and its start may be 0.
  R_SetTextDecode(cmd, 0, &reveal);
  return cmd;
}

GfxCmdDrawText* R_AddCmdDrawTextGlowSkewed(const char* text, int maxChars, const FontHandle* font,
                                           int pixelHeight, float x, float y, float xScale,
                                           float yScale, float rotation, const float* color,
                                           const float* glowColor, float depth, float skewY,
                                           float skewX) {
  // No style record is passed, so the slot is free and a glow colour with alpha other than 0 takes
  // effect.
  GfxCmdDrawText* cmd = R_AddCmdDrawTextSkewed(text, maxChars, font, pixelHeight, x, y, xScale,
                                               yScale, rotation, color, nullptr, depth, skewY, skewX);
  if (!cmd) return nullptr;
  cmd->flags |= GFX_TEXT_FLAG_GLOW;
  R_ApplyTextGlow(cmd, glowColor);
  return cmd;
}

GfxCmdDrawText* R_AddCmdDrawText3D(const char* text, int maxChars, const FontHandle* font,
                                   int pixelHeight, float x, float y, float xScale, float yScale,
                                   const float* color, const FontGlowStyle* styleRecord,
                                   const float* transform16, float depth) {
  // Passes rotation 0 and leaves the placing to the matrix; the base writer has no depth, so that
  // is added with the matrix.
  GfxCmdDrawText* cmd = R_AddCmdDrawTextInternal(text, maxChars, font, pixelHeight, x, y, xScale,
                                                 yScale, 0.0f, color, 0, -1, 0, styleRecord);
  if (cmd) R_SetTextTransform(cmd, transform16, depth);
  return cmd;
}

GfxCmdDrawText* R_AddCmdDrawText3DGlow(const char* text, int maxChars, const FontHandle* font,
                                       int pixelHeight, float x, float y, float xScale, float yScale,
                                       const float* color, const float* glowColor,
                                       const float* transform16, float depth) {
  // Again without a style record, so R_ApplyTextGlow can put the colour in.
  GfxCmdDrawText* cmd = R_AddCmdDrawText3D(text, maxChars, font, pixelHeight, x, y, xScale, yScale,
                                           color, nullptr, transform16, depth);
  if (!cmd) return nullptr;
  cmd->flags |= GFX_TEXT_FLAG_GLOW;
  R_ApplyTextGlow(cmd, glowColor);
  return cmd;
}

// A fog-capable material would draw the text with the world's fog: refused with a warning.
static bool R_TextMaterialsAllowed(const char* text, const GfxTextReveal* reveal) {
  // Text without a reveal brings no materials of its own and has nothing to test.
  if (!reveal) return true;
  for (const Material* m : reveal->materials) {
    // A missing material is tested as the default one and passes, so a half-filled reveal does not
    // refuse the text; R_HasDecode later just leaves the effect out.
    const Material* use = R_CmdMaterial(m);
    if (!R_IsDefaultMaterial(use) && R_IsFogCapableMaterial(use)) {
      R_WarnRateLimited(R_WARN_FOGABLE_2D_TEXT, use->info.name, text ? text : "");
      return false;
    }
  }
  return true;
}

GfxCmdDrawText* R_AddCmdDrawTextWithMaterials(const char* text, int maxChars,
                                              const FontHandle* font, int pixelHeight, float x,
                                              float y, float xScale, float yScale, float rotation,
                                              const float* color, int style,
                                              const float* glowColor, const GfxTextReveal* reveal,
                                              const FontGlowStyle* styleRecord) {
  // Tested before space is reserved, so refused text leaves the list untouched.
  if (!R_TextMaterialsAllowed(text, reveal)) return nullptr;
  GfxCmdDrawText* cmd = R_AddCmdDrawTextInternal(
      text, maxChars, font, pixelHeight, x, y, xScale, yScale, rotation, color, style, -1, 0,
      styleRecord ? styleRecord : R_GetTextStyleForFlags(style));
  if (!cmd) return nullptr;
  // Order matters: the style record, given or picked by the style, is already in, and the glow
  // colour fills the slot if there was none.
  R_ApplyTextGlow(cmd, glowColor);
  if (R_HasDecode(reveal)) R_SetTextDecode(cmd, 1, reveal);
  return cmd;
}

GfxCmdDrawText* R_AddCmdDrawTextWithMaterialsFontHeight(const char* text, int maxChars,
                                                        const FontHandle* font, float x, float y,
                                                        float xScale, float yScale, float rotation,
                                                        const float* color, int style,
                                                        const float* glowColor,
                                                        const GfxTextReveal* reveal,
                                                        const FontGlowStyle* styleRecord) {
  return R_AddCmdDrawTextWithMaterials(text, maxChars, font, R_GetFontPixelHeight(font), x, y,
                                       xScale, yScale, rotation, color, style, glowColor, reveal,
                                       styleRecord);
}

GfxCmdDrawText* R_AddCmdDrawTextWithMaterialsScaled(const char* text, int maxChars,
                                                    const FontHandle* font, float x, float y,
                                                    float depth, float xScale, float yScale,
                                                    float rotation, const float* color, int style,
                                                    const float* glowColor,
                                                    const GfxTextReveal* reveal) {
  GfxCmdDrawText* cmd = R_AddCmdDrawTextWithMaterialsFontHeight(
      text, maxChars, font, x, y, xScale, yScale, rotation, color, style, glowColor, reveal, nullptr);
  if (cmd) R_SetTextDepth(cmd, depth);
  return cmd;
}

static int R_ScaledPixelHeight(const FontHandle* font, float scale) {
  return static_cast<int>(std::floor(static_cast<float>(R_GetFontPixelHeight(font)) * scale + 0.5f));
}

// Puts the vertical scale into the pixel height instead of stretching glyphs, then divides it out
// of the horizontal scale so the width comes out the same. A 20-pixel font with scale 1.5 and
// xScale 3 is asked for at 30 pixels with scales 2 and 1: 30 x 2 equals 20 x 3. The scale must not
// be 0, as it is a divisor.
GfxCmdDrawText* R_AddCmdDrawTextWithMaterialsOffset(const char* text, int maxChars,
                                                    const FontHandle* font, float x, float y,
                                                    float depth, float xScale, float scale,
                                                    float rotation, float shear, float slope,
                                                    const float* color, int style,
                                                    const float* glowColor,
                                                    const GfxTextReveal* reveal) {
  GfxCmdDrawText* cmd = R_AddCmdDrawTextWithMaterials(
      text, maxChars, font, R_ScaledPixelHeight(font, scale), x, y, xScale / scale, 1.0f, rotation,
      color, style, glowColor, reveal, nullptr);
  if (!cmd) return nullptr;
  R_SetTextShear(cmd, shear, slope);
  R_SetTextDepth(cmd, depth);
  return cmd;
}

GfxCmdDrawText* R_AddCmdDrawTextWithMaterialsTransformed(const char* text, int maxChars,
                                                         const FontHandle* font, float x, float y,
                                                         float depth, float xScale, float yScale,
                                                         const float* transform16,
                                                         const float* color, int style,
                                                         const float* glowColor,
                                                         const GfxTextReveal* reveal) {
  GfxCmdDrawText* cmd = R_AddCmdDrawTextWithMaterialsFontHeight(
      text, maxChars, font, x, y, xScale, yScale, 0.0f, color, style, glowColor, reveal, nullptr);
  if (cmd) R_SetTextTransform(cmd, transform16, depth);
  return cmd;
}

// Console text

GfxCmdDrawText* R_AddCmdDrawConsoleText(const char* ring, int ringSize, int firstIndex, int count,
                                        const FontHandle* font, int pixelHeight, float x, float y,
                                        float xScale, float yScale, const float* color, int style) {
  // Unlike the other text writers there is no cursor case, so an empty range is simply not
  // recorded.
  if (count <= 0 || ringSize <= 0 || !ring) return nullptr;
  // Of the style bits, monospace alone becomes a flag here; the rest act through the style record
  // picked at the end.
  uint32_t flags = (style & GFX_TEXT_STYLE_MONOSPACE) ? GFX_TEXT_FLAG_MONOSPACE : 0;
  // The character limit is set to the largest int because count already bounds the text.
  GfxCmdDrawText* cmd = R_BeginTextCmd(static_cast<size_t>(count), 0x7FFFFFFF, font, pixelHeight,
                                       x, y, xScale, yScale, 0.0f, color, flags);
  if (!cmd) return nullptr;
  // The remainder keeps the sign of firstIndex, hence the correction below. In a ring of 100, -3
  // becomes 97, and five characters are then read from 97, 98, 99, 0 and 1.
  int index = firstIndex % ringSize;
  if (index < 0) index += ringSize;
  char* chars = reinterpret_cast<char*>(cmd) + GFX_CMD_TEXT_FIXED_SIZE;
  // Copying straightens the ring into one run, so the console may overwrite its buffer as soon as
  // this returns.
  for (int i = 0; i < count; i++) {
    chars[i] = ring[index];
    if (++index == ringSize) index = 0;
  }
  R_SetTextStyleRecord(cmd, R_GetTextStyleForFlags(style));
  return cmd;
}

// Trades vertical scale for pixel height as R_AddCmdDrawTextWithMaterialsOffset does, so scale
// must not be 0 here either.
GfxCmdDrawText* R_AddCmdDrawConsoleTextScaled(const char* ring, int ringSize, int firstIndex,
                                              int count, const FontHandle* font, float x, float y,
                                              float xScale, float scale, const float* color,
                                              int style) {
  return R_AddCmdDrawConsoleText(ring, ringSize, firstIndex, count, font,
                                 R_ScaledPixelHeight(font, scale), x, y, xScale / scale, 1.0f,
                                 color, style);
}

GfxCmdDrawText* R_AddCmdDrawConsoleTextGlow(const char* ring, int ringSize, int firstIndex,
                                            int count, const FontHandle* font, float x, float y,
                                            float xScale, float scale, const float* color,
                                            int style, const float* glowColor) {
  GfxCmdDrawText* cmd = R_AddCmdDrawConsoleTextScaled(ring, ringSize, firstIndex, count, font, x,
                                                      y, xScale, scale, color, style);
  if (!cmd) return nullptr;
  cmd->flags |= GFX_TEXT_FLAG_GLOW;
  // Takes effect only if the style gave no record of its own.
  R_ApplyTextGlow(cmd, glowColor);
  return cmd;
}

GfxCmdDrawText* R_AddCmdDrawConsoleTextDecorated(const char* ring, int ringSize, int firstIndex,
                                                 int count, const FontHandle* font, float x,
                                                 float y, float xScale, float scale,
                                                 const float* color, int style,
                                                 const float* glowColor,
                                                 const GfxTextReveal* reveal) {
  // The ring has no terminated string to name in a warning, so an empty one is passed. A refusal
  // comes before anything is reserved.
  if (!R_TextMaterialsAllowed("", reveal)) return nullptr;
  GfxCmdDrawText* cmd = R_AddCmdDrawConsoleTextScaled(ring, ringSize, firstIndex, count, font, x,
                                                      y, xScale, scale, color, style);
  if (!cmd) return nullptr;
  R_ApplyTextGlow(cmd, glowColor);
  if (R_HasDecode(reveal)) R_SetTextDecode(cmd, 1, reveal);
  return cmd;
}
