/*
 * Lays out packed, variable-size records and declares the writers that append them to whichever
 * list is current. The current list is shared state: no R_AddCmd writer takes a list argument, so
 * R_SetCurrentCommandList has to come before the first one. Most writers hand back a typed pointer
 * to the record inside the list, and the reader later steps over the same bytes with
 * R_FirstCommand and R_NextCommand, choosing the record type from the header's id. Text, vertices,
 * coordinates and colours travel by value, while materials and fonts travel as pointers. The
 * static_asserts pin the offsets that both sides rely on.
 */
#pragma once
// Render command lists: the stream of 2-D drawing commands that the main thread writes for a
// frame and the render thread walks. Every command starts with a GfxCmdHeader whose size (a
// multiple of 4) leads to the next; id 0 ends the list.

#include <cstddef>
#include <cstdint>

// Commands keep bare pointers to materials and fonts, so those objects must stay alive and in
// place until the render thread has walked the list, not just until the writer returns.
struct Material;
struct FontHandle;
// Incomplete in this header, so a text command cannot hold one as a member and carries raw style
// bytes instead.
struct FontGlowStyle;

// Two lists allow one to be filled while the other is being walked. Valid indexes are 0 and 1.
constexpr int GFX_CMD_LIST_COUNT = 2;
// 0x30000 is 196608 bytes; keeping the 8192-byte control reserve back leaves 188416 for data
// commands.
constexpr uint32_t GFX_CMD_LIST_CAPACITY = 0x30000;
// The tail of a list kept for control commands, so that the end of list, a scissor reset or a
// clear always fit after a full load of drawing.
constexpr uint32_t GFX_CMD_CONTROL_RESERVE = 8192;
// Command sizes are multiples of 4, so the largest one that can really occur is 65532. A larger
// command cannot be described by its header and has to be refused or split before it is written.
constexpr uint32_t GFX_CMD_MAX_SIZE = 0xFFFF;  // the header's u16 size
// The size field runs out long before this count does. An 8-byte record followed by 32-byte
// vertices holds at most 2047 of them in one command: 8 + 2047 * 32 = 65512, and one more would
// need 65544.
constexpr int GFX_CMD_MAX_VERTS_2D = 0x7FFF;   // the batch's i16 count

// The window index shares the byte with the flags, so it has to stay below 0x40. Index 3 gives
// 0x83, but index 64 would set the bit of GFX_CMD_TAG_LATE as well.
constexpr uint8_t GFX_CMD_TAG_UI3D = 0x80;  // | window index
constexpr uint8_t GFX_CMD_TAG_LATE = 0x40;  // run only by the late pass

// The numeric order carries meaning: ids below RC_FIRST_DATA are control commands, counted in
// controlBytes and served by the reserve. A new id must therefore be placed on the right side of
// 9, and RC_ID_COUNT raised if it goes past 27. The numbering has gaps, so a table indexed by id
// needs entries for values that have no name.
enum GfxCmdId : uint8_t {
  RC_END_OF_LIST = 0,
  RC_SET_CODE_CONSTANT_BLOCK = 2,
  RC_FRAME_COPY = 3,
  RC_FRAME_COPY_RECT = 4,
  RC_CLEAR_SCREEN = 5,
  RC_SET_SCISSOR = 7,
  RC_CLEAR_SCISSOR = 8,
  // Shares its value with RC_DRAW_PIC, so the two cannot both be case labels in one switch.
  RC_FIRST_DATA = 9,  // ids from here on are data commands
  RC_DRAW_PIC = 9,
  RC_DRAW_PIC_ALT = 10,
  RC_DRAW_ROTATED_PIC = 11,
  RC_DRAW_ROTATED_PIC_EX = 12,
  RC_DRAW_QUAD = 14,
  RC_DRAW_QUAD_EX = 15,
  RC_DRAW_TEXTURED_QUAD = 16,
  RC_DRAW_TEXTURED_QUAD_ROTATED = 17,
  RC_DRAW_TEXT = 19,
  RC_DRAW_FRAME_COPY_FADE = 21,
  RC_DRAW_FRAME_COPY_BLEND = 22,
  RC_DRAW_VERTS_2D = 24,
  // This and RC_SET_PROJECTION_MODE draw nothing but still rank as data commands, so they compete
  // with drawing for space and can be refused by a full list when a scissor reset would still fit.
  RC_SET_CODE_CONSTANT = 26,
  RC_SET_PROJECTION_MODE = 27,
  // One past the highest id, not the number of commands, because of the gaps.
  RC_ID_COUNT = 28,
};

// Sits at offset 0 of every command, which is what lets a walker read any command as a header
// first and cast it once the id is known. The size is counted from the start of this header, so
// adding it to the header's address gives the next command.
struct GfxCmdHeader {
  uint16_t size;
  uint8_t id;
  uint8_t tag;
};
static_assert(sizeof(GfxCmdHeader) == 4);

// Bytes from base up to used hold the commands back to back. Pointers returned by the writers
// point into this storage, so they lose their meaning once the list is reset and filled again.
struct GfxCmdList {
  uint8_t* base;
  uint64_t used;
  // Counted apart from used so that control and data shares can be told from each other: used
  // minus controlBytes is what the data commands have taken.
  uint64_t controlBytes;  // taken by ids below 9 since the last reset
  // Only the last command can grow in place, since the bytes after any earlier one already belong
  // to its successor. Batching of 2-D vertices depends on this.
  GfxCmdHeader* lastCommand;
};

// Texture coordinates of a rotated picture: centre, half extents, then the edges.
// Commands lie at any 4-byte boundary of a list, so their records are packed to 4; the
// padding words keep the pointers and sizes where the readers expect them.
#pragma pack(push, 4)

struct GfxTexFrame {
  float centerS, centerT, halfS, halfT;
  float uLeft, uRight, vTop, vBottom;
};

// 33 words after the header make 136 bytes. The writer takes a plain pointer, so the compiler does
// not check that the caller really supplies 33 values.
struct GfxCmdCodeConstantBlock {
  GfxCmdHeader header;
  uint32_t values[33];
};
struct GfxCmdFrameCopy {
  GfxCmdHeader header;
  uint32_t localClient;
};
struct GfxCmdFrameCopyRect {
  GfxCmdHeader header;
  float x, y, w, h;
  uint32_t localClient;
};
// Unlike the drawing commands, this keeps its colour as floats. Two bytes of padding follow
// stencil and bring depth to offset 8.
struct GfxCmdClearScreen {
  GfxCmdHeader header;
  uint8_t which;
  uint8_t stencil;
  float depth;
  float color[4];
};
// Coordinates are stored in 16 bits although the writers take int, so the record can express only
// -32768 to 32767.
struct GfxCmdSetScissor {
  GfxCmdHeader header;
  int16_t x, y, w, h;
};
// Shared by RC_DRAW_PIC, RC_DRAW_PIC_ALT and RC_DRAW_ROTATED_PIC. The fields do not say which one
// it is, so a reader must go by the header's id before it looks at angle.
struct GfxCmdDrawPic {
  GfxCmdHeader header;
  // Puts the pointer at offset 8 of the command. That is still only 4-byte aligned in memory,
  // because the command itself may start at any multiple of 4; reading the member through the
  // packed struct is fine, but its address must not be passed on as an ordinary pointer to a
  // pointer.
  uint32_t pad4;
  const Material* material;
  float x, y, w, h;
  float s0, t0, s1, t1;
  uint8_t color[4];
  float angle;  // rotated form only
};
// The frame is stored by value although the writer takes a pointer, so the command does not refer
// to the caller's copy once it is written.
struct GfxCmdDrawRotatedPicEx {
  GfxCmdHeader header;
  uint32_t pad4;
  const Material* material;
  float x, y, w, h;
  GfxTexFrame frame;
  uint8_t color[4];
  float angle;
};
struct GfxCmdDrawQuad {
  GfxCmdHeader header;
  uint32_t pad4;
  const Material* material;
  float xy[4][2];
  uint8_t color[4];
  // Rounds the record from 52 to 56 bytes; with packing at 4 the compiler would not add this by
  // itself.
  uint32_t pad52;
};
struct GfxCmdDrawQuadEx {
  GfxCmdHeader header;
  uint32_t pad4;
  const Material* material;
  float xy[4][2];
  float s0, t0, s1, t1;
  uint8_t color[4];
  uint32_t pad68;
};
// Each corner brings its own s and t, and the record also carries the separate s0, t0, s1, t1
// rectangle. The two sets are independent fields, so filling one does not fill the other.
struct GfxCmdDrawTexturedQuad {
  GfxCmdHeader header;
  uint32_t pad4;
  const Material* material;
  float corners[4][4];  // x, y, s, t
  float s0, t0, s1, t1;
  uint8_t color[4];
  uint32_t pad100;
};
struct GfxCmdDrawTexturedQuadRotated {
  GfxCmdHeader header;
  uint32_t pad4;
  const Material* material;
  float corners[4][4];
  GfxTexFrame frame;
  uint8_t color[4];
  float angle;
};
// A fixed part of 228 bytes followed by the characters themselves, so the caller's string is not
// needed after the command is written. The compiler also leaves two unnamed bytes after
// revealClock to bring revealStart to offset 68. Any field added or resized before text moves the
// text and lowers the longest length that fits.
struct GfxCmdDrawText {
  GfxCmdHeader header;
  float x, y, rotation;
  const FontHandle* font;
  int32_t pixelHeight;
  float xScale, yScale;
  float shear, slope;
  float depth;
  uint8_t color[4];
  int32_t maxChars;
  uint32_t flags;  // GFX_TEXT_FLAG_*
  int32_t cursorPos;
  uint8_t cursorChar;
  uint8_t revealClock;  // non-zero: the view time; zero: the client's real time
  int32_t revealStart, revealPerChar, revealDuration, revealFade;
  // Moves the two material pointers from offset 84, where packing at 4 would put them, to 88.
  uint32_t pad84;
  const Material* revealMaterials[2];
  float transform[16];
  uint32_t extraSpacing;
  // Raw storage that ends exactly where text begins. Its offset, 172, is a multiple of 4 but not
  // of 8, so copying bytes in and out is the sound way to use it with a type that needs stricter
  // alignment.
  uint8_t style[56];
  char text[4];  // the characters begin here; the command's size covers them and their zero
};
struct GfxCmdDrawFrameCopyFade {
  GfxCmdHeader header;
  int32_t durationMs;
  float x, y, w, h;
  uint32_t localClient;
};
struct GfxCmdDrawFrameCopyBlend {
  GfxCmdHeader header;
  uint8_t source;
  float blendA, blendB;
  float x, y, w, h;
};
// The vertices follow directly after these 8 bytes and are covered by the header's size, so count
// and size must change together. A batch of 3 vertices takes 8 + 3 * 32 = 104 bytes; joining 3
// more gives a count of 6 and a size of 200.
struct GfxCmdDrawVerts2D {
  GfxCmdHeader header;
  int16_t count;
  uint8_t primitive;
  uint8_t vertexMode;
};
// The last component is a 32-bit integer field next to three floats. Passing 1.0f for it converts
// to the integer 1 and does not keep the bit pattern of 1.0f.
struct GfxCmdSetCodeConstant {
  GfxCmdHeader header;
  uint32_t index;
  float x, y, z;
  uint32_t w;
};
struct GfxCmdSetProjectionMode {
  GfxCmdHeader header;
  uint32_t mode;
};

#pragma pack(pop)

// Taken from the offset of text and not from sizeof, which would count the four placeholder
// characters and give 232. A text of 5 characters needs 228 + 5 + 1 = 234 bytes, rounded up to a
// command of 236.
constexpr uint32_t GFX_CMD_TEXT_FIXED_SIZE = offsetof(GfxCmdDrawText, text);
constexpr uint32_t GFX_CMD_VERT_2D_SIZE = 32;
// The longest text whose command still fits the u16 size.
constexpr uint32_t GFX_CMD_MAX_TEXT_LENGTH = (GFX_CMD_MAX_SIZE & ~3u) - GFX_CMD_TEXT_FIXED_SIZE - 1;

// These checks fix the layout for writers and readers together. If one fails after a change, the
// readers' expectations have to change along with the number here.
static_assert(sizeof(GfxCmdCodeConstantBlock) == 136);
static_assert(sizeof(GfxCmdFrameCopy) == 8 && sizeof(GfxCmdFrameCopyRect) == 24);
static_assert(sizeof(GfxCmdClearScreen) == 28 && sizeof(GfxCmdSetScissor) == 12);
// 56 bytes holds only with 8-byte pointers, so a 32-bit build stops here instead of producing a
// different stream.
static_assert(sizeof(GfxCmdDrawPic) == 56 && offsetof(GfxCmdDrawPic, material) == 8);
static_assert(sizeof(GfxCmdDrawRotatedPicEx) == 72 && sizeof(GfxCmdDrawQuad) == 56);
static_assert(sizeof(GfxCmdDrawQuadEx) == 72 && sizeof(GfxCmdDrawTexturedQuad) == 104);
static_assert(sizeof(GfxCmdDrawTexturedQuadRotated) == 120);
static_assert(GFX_CMD_TEXT_FIXED_SIZE == 228 && offsetof(GfxCmdDrawText, font) == 16 &&
              offsetof(GfxCmdDrawText, cursorChar) == 64 &&
              offsetof(GfxCmdDrawText, revealStart) == 68 &&
              offsetof(GfxCmdDrawText, revealMaterials) == 88 &&
              offsetof(GfxCmdDrawText, transform) == 104 && offsetof(GfxCmdDrawText, style) == 172);
// Masking the cap down to a multiple of 4 is what makes this hold. Without the mask the limit
// would be 65306 characters, whose 65535 bytes round up to 65536, and a u16 stores that as 0.
static_assert(GFX_CMD_MAX_TEXT_LENGTH == 65303);  // 228 + 65303 + 1 rounds up to 65532
static_assert(sizeof(GfxCmdDrawFrameCopyFade) == 28 && sizeof(GfxCmdDrawFrameCopyBlend) == 32);
static_assert(sizeof(GfxCmdDrawVerts2D) == 8 && sizeof(GfxCmdSetCodeConstant) == 24);
static_assert(sizeof(GfxCmdSetProjectionMode) == 8);

// Text flags.
constexpr uint32_t GFX_TEXT_FLAG_MONOSPACE = 0x01;
constexpr uint32_t GFX_TEXT_FLAG_CURSOR = 0x02;
constexpr uint32_t GFX_TEXT_FLAG_GLITCH_SHADOW = 0x04;
// Contains the bit of GFX_TEXT_FLAG_GLITCH_SHADOW. A test for 0x04 is therefore true for both
// variants, and telling the second apart needs (flags & 0x0C) == 0x0C, not just a non-zero result.
constexpr uint32_t GFX_TEXT_FLAG_GLITCH_SHADOW_2 = 0x0C;
constexpr uint32_t GFX_TEXT_FLAG_STYLE = 0x10;
constexpr uint32_t GFX_TEXT_FLAG_DECODE = 0x40;
constexpr uint32_t GFX_TEXT_FLAG_EXTRA_SPACING = 0x80;
constexpr uint32_t GFX_TEXT_FLAG_GLOW = 0x100;
constexpr uint32_t GFX_TEXT_FLAG_EXTRA_GLOW = 0x200;
constexpr uint32_t GFX_TEXT_FLAG_SHEAR = 0x1000;
constexpr uint32_t GFX_TEXT_FLAG_DEPTH = 0x2000;
constexpr uint32_t GFX_TEXT_FLAG_TRANSFORM = 0x4000;

// Caller style bits read by the text writers.
constexpr int GFX_TEXT_STYLE_GLITCH_SHADOW = 0x2;
// Style bits and command flags are separate numberings and have to be translated, not copied. As a
// flag, 0x4 is the first glitch shadow rather than the second, 0x2 is the cursor, 0x80 is extra
// spacing and 0x2000 is depth.
constexpr int GFX_TEXT_STYLE_GLITCH_SHADOW_2 = 0x4;
constexpr int GFX_TEXT_STYLE_MONOSPACE = 0x80;
constexpr int GFX_TEXT_STYLE_GLOW = 0x2000;

// Lists and the reservation primitive.
void R_InitCommandLists();
void R_ShutdownCommandLists();
// The index must be below GFX_CMD_LIST_COUNT.
GfxCmdList* R_GetCommandList(int index);
GfxCmdList* R_GetCurrentCommandList();
// Redirects every later writer call, so it belongs between commands and not between reserving a
// record and filling it.
void R_SetCurrentCommandList(GfxCmdList* list);
// Ends writing into the current list until a list is made current again: what is added in
// between is refused, as when the list is full.
void R_CloseCurrentCommandList();
// Must not run on a list the render thread is still walking, because new commands would overwrite
// the ones being read.
void R_ResetCommandList(GfxCmdList* list);
// The low-level reservation beneath a typed record. The id decides whether the bytes count as
// control or data, and the size has to fit the header's u16 although the parameter is wider. A
// reservation can be refused, so callers must allow for that before writing into the result.
void* R_GetCommandBuffer(uint8_t id, uint32_t size);
// Serves to append payload to the command written last, so nothing else may be added between that
// command and this call. The extra bytes must keep the size a multiple of 4 and within 65532. A
// batch of 2047 vertices stands at 65512 and has 20 bytes left, too few for another vertex, so a
// new command has to start.
void* R_ExtendLastCommand(uint32_t extra);
// The first command of a list, and the one after `cmd`, or null at the end of the list.
const GfxCmdHeader* R_FirstCommand(const GfxCmdList* list);
// Works from the command's own size, so cmd must be a command of this same list whose header is
// already complete.
const GfxCmdHeader* R_NextCommand(const GfxCmdList* list, const GfxCmdHeader* cmd);
float R_NormalizeCmdAngle(float degrees);
// The text glow of a command: true when it wrote the glow style.
bool R_ApplyTextGlow(GfxCmdDrawText* cmd, const float* glowColor);

// Control commands.
void R_AddCmdEndOfList();
GfxCmdCodeConstantBlock* R_AddCmdSetCodeConstantBlock(const uint32_t* values33);
GfxCmdFrameCopy* R_AddCmdFrameCopy(int localClient);
GfxCmdFrameCopyRect* R_AddCmdFrameCopyRect(float x, float y, float w, float h, int localClient);
GfxCmdClearScreen* R_AddCmdClearScreen(int which, const float* color, float depth, int stencil);
GfxCmdSetScissor* R_AddCmdSetScissor(int x, int y, int w, int h);
GfxCmdSetScissor* R_AddCmdSetScissorRect(int x, int y, int w, int h);
// Returns the same record type as the ordinary scissor writers, so its fields do not show which
// pass it is meant for; the header's tag is the place that can.
GfxCmdSetScissor* R_AddCmdSetScissorLate(int x, int y, int w, int h);
// Returns a bare header because the command has no payload: the id says everything in 4 bytes.
GfxCmdHeader* R_AddCmdClearScissor();
GfxCmdHeader* R_AddCmdClearScissorLate();

// Pictures and quads.
GfxCmdDrawPic* R_AddCmdDrawPic(float x, float y, float w, float h, float s0, float t0, float s1,
                               float t1, const float* color, const Material* material);
GfxCmdDrawPic* R_AddCmdDrawPicAlt(float x, float y, float w, float h, float s0, float t0,
                                  float s1, float t1, const float* color, const Material* material);
GfxCmdDrawPic* R_AddCmdDrawRotatedPic(float x, float y, float w, float h, float s0, float t0,
                                      float s1, float t1, float angle, const float* color,
                                      const Material* material);
GfxCmdDrawRotatedPicEx* R_AddCmdDrawRotatedPicEx(float x, float y, float w, float h,
                                                 const GfxTexFrame* frame, float angle,
                                                 const float* color, const Material* material);
// Expects four corners, 8 floats in all. The parameter is a pointer to rows of two, so a shorter
// array would compile and be read past its end. The textured forms likewise expect four rows of
// four.
GfxCmdDrawQuad* R_AddCmdDrawQuad(const float (*xy)[2], const float* color, const Material* material);
GfxCmdDrawQuadEx* R_AddCmdDrawQuadEx(const float (*xy)[2], float s0, float t0, float s1, float t1,
                                     const float* color, const Material* material);
GfxCmdDrawTexturedQuad* R_AddCmdDrawTexturedQuad(const float (*corners)[4], float s0, float t0,
                                                 float s1, float t1, const float* color,
                                                 const Material* material);
GfxCmdDrawTexturedQuad* R_AddCmdDrawTexturedQuadScaled(const float (*corners)[4], float s0,
                                                       float t0, float s1, float t1,
                                                       const float* color, const Material* material);
GfxCmdDrawTexturedQuadRotated* R_AddCmdDrawTexturedQuadRotated(const float (*corners)[4],
                                                               const GfxTexFrame* frame, float angle,
                                                               const float* color,
                                                               const Material* material);
GfxCmdDrawFrameCopyFade* R_AddCmdDrawFrameCopyFade(int durationMs, float x, float y, float w,
                                                   float h, int localClient);
GfxCmdDrawFrameCopyBlend* R_AddCmdDrawFrameCopyBlend(float blendA, float blendB, float x, float y,
                                                     float w, float h);
// count vertices of 32 bytes each; a batch of the same kind right before is extended.
GfxCmdDrawVerts2D* R_AddCmdDrawVerts2D(int count, int primitive, int vertexMode, const void* verts);
GfxCmdDrawVerts2D* R_AddCmdDrawVerts2DDefault(int count, int primitive, const void* verts);
// Takes effect by its place in the stream, so it has to be added before the draws that depend on
// it.
GfxCmdSetCodeConstant* R_AddCmdSetCodeConstant(uint32_t index, float x, float y, float z, uint32_t w);
GfxCmdSetProjectionMode* R_AddCmdSetProjectionMode(uint32_t mode);

// Text. Reveal times are start, time per character, duration and fade, in ms.
constexpr int32_t R_TEXT_PULSE_MS_PER_CHAR = 50;

// Groups the two materials and four times that a text command stores in its reveal fields. With a
// start of 1000 and 50 per character, a text of 10 characters takes 500 ms and is complete at
// 1500.
struct GfxTextReveal {
  const Material* materials[2];
  int32_t start, perChar, duration, fade;
};

// Its parameters cover those of the plain, styled and cursor forms that follow: each of them
// leaves out some of the style bits, the style record and the cursor arguments.
GfxCmdDrawText* R_AddCmdDrawTextInternal(const char* text, int maxChars, const FontHandle* font,
                                         int pixelHeight, float x, float y, float xScale,
                                         float yScale, float rotation, const float* color,
                                         int style, int cursorPos, char cursorChar,
                                         const FontGlowStyle* styleRecord);
GfxCmdDrawText* R_AddCmdDrawText(const char* text, int maxChars, const FontHandle* font,
                                 int pixelHeight, float x, float y, float xScale, float yScale,
                                 float rotation, const float* color, int style);
GfxCmdDrawText* R_AddCmdDrawTextWithStyle(const char* text, int maxChars, const FontHandle* font,
                                          int pixelHeight, float x, float y, float xScale,
                                          float yScale, float rotation, const float* color,
                                          const FontGlowStyle* styleRecord);
GfxCmdDrawText* R_AddCmdDrawTextWithCursor(const char* text, int maxChars, const FontHandle* font,
                                           int pixelHeight, float x, float y, float xScale,
                                           float yScale, float rotation, const float* color,
                                           const FontGlowStyle* styleRecord, int cursorPos,
                                           char cursorChar);
// Has no pixel height and takes the depth right after y. The numeric arguments convert silently,
// so a call changed over from R_AddCmdDrawText with its old argument order can still compile and
// draw in the wrong place.
GfxCmdDrawText* R_AddCmdDrawTextScaled(const char* text, int maxChars, const FontHandle* font,
                                       float x, float y, float depth, float xScale, float yScale,
                                       float rotation, const float* color, int style);
GfxCmdDrawText* R_AddCmdDrawTextScaledOffset(const char* text, int maxChars, const FontHandle* font,
                                             float x, float y, float depth, float xScale,
                                             float yScale, float rotation, float shear, float slope,
                                             const float* color, int style);
// Takes only the start and the time per character, with no duration or fade. The clock is an int
// here but one byte in the command, so pass 0 or 1: a value such as 256 becomes 0 when narrowed.
GfxCmdDrawText* R_AddCmdDrawTextScaledDecorated(const char* text, int maxChars,
                                                const FontHandle* font, float x, float y,
                                                float depth, float xScale, float yScale,
                                                float rotation, const float* color, int style,
                                                int revealClock, int revealStart, int perChar,
                                                const Material* material1,
                                                const Material* material2);
// Has no rotation argument; the 16 floats of the transform stand in its place. The pointer must
// lead to all 16.
GfxCmdDrawText* R_AddCmdDrawTextScaledTransformed(const char* text, int maxChars,
                                                  const FontHandle* font, float x, float y,
                                                  float depth, float xScale, float yScale,
                                                  const float* transform16, const float* color,
                                                  int style);
GfxCmdDrawText* R_AddCmdDrawTextGlow(const char* text, int maxChars, const FontHandle* font,
                                     float x, float y, float xScale, float yScale, float rotation,
                                     const float* color, int style, const float* glowColor,
                                     bool extraGlow);
// A glowing text (no glow while the glow alpha is 0) that types itself in and out letter by
// letter from decodeBirth (0: no decode).
GfxCmdDrawText* R_AddCmdDrawTextWithEffects(const char* text, int maxChars, const FontHandle* font, float x,
                                            float y, float xScale, float yScale, const float* color, int style,
                                            const float* glowColor, const Material* decodeMaterial,
                                            const Material* decodeGlowMaterial, int decodeBirth, int decodeLetterTime,
                                            int decodeRemovalStart, int decodeRemovalDuration);
// The UI's text: at a depth, skewed, glowing and skewed, or through a full matrix.
GfxCmdDrawText* R_AddCmdDrawTextAtDepth(const char* text, int maxChars, const FontHandle* font,
                                        int pixelHeight, float x, float y, float xScale,
                                        float yScale, float rotation, const float* color,
                                        const FontGlowStyle* styleRecord, float depth);
// The skew arguments come as Y and then X, both floats after the depth, so swapping them gives no
// compiler message.
GfxCmdDrawText* R_AddCmdDrawTextSkewed(const char* text, int maxChars, const FontHandle* font,
                                       int pixelHeight, float x, float y, float xScale, float yScale,
                                       float rotation, const float* color,
                                       const FontGlowStyle* styleRecord, float depth, float skewY,
                                       float skewX);
// A text that types itself in from pulseStart (the client's real time, like now), one character
// every R_TEXT_PULSE_MS_PER_CHAR through the decode effect, then stands; pulse 0: plain text.
GfxCmdDrawText* R_AddCmdDrawTextPulse(const char* text, int maxChars, const FontHandle* font,
                                      int pixelHeight, float x, float y, float xScale, float yScale,
                                      float rotation, const float* color,
                                      const FontGlowStyle* styleRecord, float depth,
                                      uint8_t pulse, int32_t pulseStart, int32_t now);
GfxCmdDrawText* R_AddCmdDrawTextGlowSkewed(const char* text, int maxChars, const FontHandle* font,
                                           int pixelHeight, float x, float y, float xScale,
                                           float yScale, float rotation, const float* color,
                                           const float* glowColor, float depth, float skewY,
                                           float skewX);
// Depth comes last here, after the matrix, whereas the scaled forms take it right after y.
GfxCmdDrawText* R_AddCmdDrawText3D(const char* text, int maxChars, const FontHandle* font,
                                   int pixelHeight, float x, float y, float xScale, float yScale,
                                   const float* color, const FontGlowStyle* styleRecord,
                                   const float* transform16, float depth);
GfxCmdDrawText* R_AddCmdDrawText3DGlow(const char* text, int maxChars, const FontHandle* font,
                                       int pixelHeight, float x, float y, float xScale, float yScale,
                                       const float* color, const float* glowColor,
                                       const float* transform16, float depth);
GfxCmdDrawText* R_AddCmdDrawTextWithMaterials(const char* text, int maxChars,
                                              const FontHandle* font, int pixelHeight, float x,
                                              float y, float xScale, float yScale, float rotation,
                                              const float* color, int style,
                                              const float* glowColor, const GfxTextReveal* reveal,
                                              const FontGlowStyle* styleRecord);
// Same arguments as R_AddCmdDrawTextWithMaterials without the pixel height.
GfxCmdDrawText* R_AddCmdDrawTextWithMaterialsFontHeight(const char* text, int maxChars,
                                                        const FontHandle* font, float x, float y,
                                                        float xScale, float yScale, float rotation,
                                                        const float* color, int style,
                                                        const float* glowColor,
                                                        const GfxTextReveal* reveal,
                                                        const FontGlowStyle* styleRecord);
// Adds a depth and drops the style record, so glow can be asked for here only through glowColor
// and the style bits.
GfxCmdDrawText* R_AddCmdDrawTextWithMaterialsScaled(const char* text, int maxChars,
                                                    const FontHandle* font, float x, float y,
                                                    float depth, float xScale, float yScale,
                                                    float rotation, const float* color, int style,
                                                    const float* glowColor,
                                                    const GfxTextReveal* reveal);
GfxCmdDrawText* R_AddCmdDrawTextWithMaterialsOffset(const char* text, int maxChars,
                                                    const FontHandle* font, float x, float y,
                                                    float depth, float xScale, float scale,
                                                    float rotation, float shear, float slope,
                                                    const float* color, int style,
                                                    const float* glowColor,
                                                    const GfxTextReveal* reveal);
GfxCmdDrawText* R_AddCmdDrawTextWithMaterialsTransformed(const char* text, int maxChars,
                                                         const FontHandle* font, float x, float y,
                                                         float depth, float xScale, float yScale,
                                                         const float* transform16,
                                                         const float* color, int style,
                                                         const float* glowColor,
                                                         const GfxTextReveal* reveal);

// Console text: count characters of a ring buffer from firstIndex on, wrapping at ringSize.
GfxCmdDrawText* R_AddCmdDrawConsoleText(const char* ring, int ringSize, int firstIndex, int count,
                                        const FontHandle* font, int pixelHeight, float x, float y,
                                        float xScale, float yScale, const float* color, int style);
// A command's text is one contiguous run ending in a zero, so a wrapped range has to be joined
// while it is copied. With a ring of 8, a first index of 6 and a count of 5, the characters come
// from 6, 7, 0, 1 and 2.
GfxCmdDrawText* R_AddCmdDrawConsoleTextScaled(const char* ring, int ringSize, int firstIndex,
                                              int count, const FontHandle* font, float x, float y,
                                              float xScale, float scale, const float* color,
                                              int style);
GfxCmdDrawText* R_AddCmdDrawConsoleTextGlow(const char* ring, int ringSize, int firstIndex,
                                            int count, const FontHandle* font, float x, float y,
                                            float xScale, float scale, const float* color,
                                            int style, const float* glowColor);
// Combines the ring source with the glow and reveal arguments of the other text writers; reveal
// times count characters of the joined text, not positions in the ring.
GfxCmdDrawText* R_AddCmdDrawConsoleTextDecorated(const char* ring, int ringSize, int firstIndex,
                                                 int count, const FontHandle* font, float x,
                                                 float y, float xScale, float scale,
                                                 const float* color, int style,
                                                 const float* glowColor,
                                                 const GfxTextReveal* reveal);
