/*
 * Walks the packed bytes of a GfxCmdList and gives back either typed copies of one kind of command
 * or one string per command. Records lie end to end, each opening with a GfxCmdHeader whose size
 * leads to the next, and both walkers stop quietly at the first header that cannot be right,
 * keeping what they have so far. Records are copied out with memcpy before their fields are read,
 * so their alignment in the list does not matter. The list is only read, but material and font
 * pointers inside it are followed for their names, so those assets must still be alive.
 */
#pragma once
// A frame's 2-D command list as text, one line per command: what it is, its corners and texture
// coordinates, colour, material or font, text, lines, scissor or mode; a late-pass command says
// "late".

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "render/backend/r_cmd_list.h"
#include "render/backend/r_debug_geom.h"
#include "render/resources/r_font.h"
#include "render/resources/r_material_types.h"

namespace q7test {

// %g keeps six significant digits and drops trailing zeros: 1.0f gives "1", 0.5f gives "0.5" and
// 1234567.0f gives "1.23457e+06". Values that differ only beyond the sixth digit read the same.
inline std::string CmdListNumber(float v) {
  char text[32];
  snprintf(text, sizeof(text), "%g", v);
  return text;
}

inline std::string CmdListPoint(const GfxPointVertex& p) {
  return CmdListNumber(p.xyz[0]) + "," + CmdListNumber(p.xyz[1]) + "," + CmdListNumber(p.xyz[2]) + " rgba " +
         std::to_string(p.color[0]) + "," + std::to_string(p.color[1]) + "," + std::to_string(p.color[2]) + "," +
         std::to_string(p.color[3]);
}

// Starts with a space so that it can be appended straight to a line. A null material and a
// material without a name both read "none".
inline std::string CmdListColourAndMaterial(const uint8_t* color, const Material* material) {
  return " rgba " + std::to_string(color[0]) + "," + std::to_string(color[1]) + "," + std::to_string(color[2]) + "," +
         std::to_string(color[3]) + " material " + (material && material->info.name ? material->info.name : "none");
}

// The list's commands of one kind, in order.
template <typename Cmd>
std::vector<Cmd> CmdListCommands(const GfxCmdList* list, uint32_t id) {
  // Cmd must be the plain struct that belongs to id; nothing here checks that the two match.
  std::vector<Cmd> out;
  for (uint64_t at = 0; at + sizeof(GfxCmdHeader) <= list->used;) {
    GfxCmdHeader header;
    memcpy(&header, list->base + at, sizeof(header));
    // A size below the header's, zero included, could leave the walk standing still, and one
    // reaching past used would read beyond the list.
    if (header.size < sizeof(header) || at + header.size > list->used) break;
    if (header.id == id) {
      Cmd cmd;
      // Copies the smaller of the two sizes: a record with data behind its struct is cut to the
      // struct, and a shorter record is not read past its end.
      memcpy(&cmd, list->base + at, sizeof(cmd) < header.size ? sizeof(cmd) : header.size);
      out.push_back(cmd);
    }
    at += header.size;
  }
  return out;
}

// Each record walked gives exactly one line, so a line's index is also its command's place in the
// list.
inline std::vector<std::string> CmdListLines(const GfxCmdList* list) {
  std::vector<std::string> out;
  for (uint64_t at = 0; at + sizeof(GfxCmdHeader) <= list->used;) {
    GfxCmdHeader header;
    memcpy(&header, list->base + at, sizeof(header));
    if (header.size < sizeof(header) || at + header.size > list->used) break;
    const uint8_t* p = list->base + at;
    std::string line;
    if (header.id == RC_SET_SCISSOR) {
      GfxCmdSetScissor c;
      memcpy(&c, p, sizeof(c));
      line = "scissor " + std::to_string(c.x) + "," + std::to_string(c.y) + "," + std::to_string(c.w) + "," +
             std::to_string(c.h);
    } else if (header.id == RC_CLEAR_SCISSOR) {
      line = "clear scissor";
    } else if (header.id == RC_DRAW_PIC || header.id == RC_DRAW_PIC_ALT || header.id == RC_DRAW_ROTATED_PIC) {
      GfxCmdDrawPic c;
      memcpy(&c, p, sizeof(c) < header.size ? sizeof(c) : header.size);
      // RC_DRAW_PIC and RC_DRAW_PIC_ALT both read "pic"; only the rotated kind can be told apart
      // in the text.
      line = std::string(header.id == RC_DRAW_ROTATED_PIC ? "rotated pic " : "pic ") + CmdListNumber(c.x) + "," +
             CmdListNumber(c.y) + " size " + CmdListNumber(c.w) + "," + CmdListNumber(c.h) + " st " +
             CmdListNumber(c.s0) + "," + CmdListNumber(c.t0) + "," + CmdListNumber(c.s1) + "," + CmdListNumber(c.t1);
      if (header.id == RC_DRAW_ROTATED_PIC) line += " angle " + CmdListNumber(c.angle);
      line += CmdListColourAndMaterial(c.color, c.material);
    } else if (header.id == RC_DRAW_QUAD || header.id == RC_DRAW_QUAD_EX) {
      // Both kinds of quad are brought into the larger struct to share one way of printing. A
      // plain quad stores no texture coordinates: zeroed s0 and t0 with s1 and t1 set to 1 make it
      // read "st 0,0,1,1".
      GfxCmdDrawQuadEx c{};
      if (header.id == RC_DRAW_QUAD) {
        GfxCmdDrawQuad q;
        memcpy(&q, p, sizeof(q));
        c.material = q.material;
        memcpy(c.xy, q.xy, sizeof(c.xy));
        memcpy(c.color, q.color, sizeof(c.color));
        c.s1 = c.t1 = 1.0f;
      } else {
        memcpy(&c, p, sizeof(c));
      }
      line = "corners";
      for (const auto& corner : c.xy) line += " " + CmdListNumber(corner[0]) + "," + CmdListNumber(corner[1]);
      line += " st " + CmdListNumber(c.s0) + "," + CmdListNumber(c.t0) + "," + CmdListNumber(c.s1) + "," +
              CmdListNumber(c.t1) + CmdListColourAndMaterial(c.color, c.material);
    } else if (header.id == RC_DRAW_TEXTURED_QUAD) {
      GfxCmdDrawTexturedQuad c;
      memcpy(&c, p, sizeof(c));
      line = "quad";
      for (const auto& corner : c.corners) line += " " + CmdListNumber(corner[0]) + "," + CmdListNumber(corner[1]);
      line += " st " + CmdListNumber(c.s0) + "," + CmdListNumber(c.t0) + "," + CmdListNumber(c.s1) + "," +
              CmdListNumber(c.t1);
      line += " rgba " + std::to_string(c.color[0]) + "," + std::to_string(c.color[1]) + "," +
              std::to_string(c.color[2]) + "," + std::to_string(c.color[3]);
      line += std::string(" material ") + (c.material && c.material->info.name ? c.material->info.name : "none");
    } else if (header.id == RC_DRAW_TEXT) {
      GfxCmdDrawText c;
      memcpy(&c, p, sizeof(c) < header.size ? sizeof(c) : header.size);
      // The characters are taken from the record itself, as the copy in c ends with the struct
      // while the text may run on behind it.
      const char* text = reinterpret_cast<const char*>(p) + offsetof(GfxCmdDrawText, text);
      // Counts the bytes from the text field to the record's end, padding included. The string
      // ends at the first zero or at this count, so "abc" with its terminator and four bytes of
      // padding has room 8 and prints three characters.
      const size_t room = header.size - offsetof(GfxCmdDrawText, text);
      line = "text \"" + std::string(text, strnlen(text, room)) + "\" at " + CmdListNumber(c.x) + "," +
             CmdListNumber(c.y) + " scale " + CmdListNumber(c.xScale) + "," + CmdListNumber(c.yScale) + " rot " +
             CmdListNumber(c.rotation);
      // Optional fields are printed only under their flag, so a leftover value behind a clear flag
      // does not change the line.
      if (c.flags & GFX_TEXT_FLAG_DEPTH) line += " depth " + CmdListNumber(c.depth);
      if (c.flags & GFX_TEXT_FLAG_SHEAR) line += " skew " + CmdListNumber(c.shear) + "," + CmdListNumber(c.slope);
      if (c.flags & GFX_TEXT_FLAG_GLOW) line += " glow";
      if (c.flags & GFX_TEXT_FLAG_CURSOR) {
        line += " cursor " + std::to_string(c.cursorPos) + " " + std::string(1, static_cast<char>(c.cursorChar));
      }
      if (c.flags & GFX_TEXT_FLAG_DECODE) {
        line += " typed from " + std::to_string(c.revealStart) + " every " + std::to_string(c.revealPerChar) + " clock " +
                std::to_string(c.revealClock);
      }
      line += " rgba " + std::to_string(c.color[0]) + "," + std::to_string(c.color[1]) + "," +
              std::to_string(c.color[2]) + "," + std::to_string(c.color[3]);
      line += std::string(" font ") + (c.font && c.font->name ? c.font->name : "none");
    } else if (header.id == RC_DRAW_VERTS_2D) {
      GfxCmdDrawVerts2D c;
      memcpy(&c, p, sizeof(c));
      // The width comes from the field named primitive. The count is the one the command states,
      // even if fewer lines follow it.
      line = "lines " + std::to_string(c.count) + " width " + std::to_string(c.primitive) + " mode " +
             std::to_string(c.vertexMode) + ":";
      for (int i = 0; i < c.count && sizeof(c) + (i + 1) * sizeof(GfxLine) <= header.size; ++i) {
        GfxLine l;
        memcpy(&l, p + sizeof(c) + i * sizeof(GfxLine), sizeof(l));
        line += (i ? "; " : " ") + CmdListPoint(l.start) + " to " + CmdListPoint(l.end);
      }
    } else if (header.id == RC_SET_CODE_CONSTANT) {
      GfxCmdSetCodeConstant c;
      memcpy(&c, p, sizeof(c));
      line = "constant " + std::to_string(c.index) + " " + CmdListNumber(c.x) + "," + CmdListNumber(c.y) + "," +
             CmdListNumber(c.z);
    } else if (header.id == RC_SET_PROJECTION_MODE) {
      GfxCmdSetProjectionMode c;
      memcpy(&c, p, sizeof(c));
      line = "mode " + std::to_string(c.mode);
    } else {
      // A kind without a branch above still gets a line, so it shows up in a comparison instead of
      // vanishing.
      line = "id " + std::to_string(header.id);
    }
    // Tested after the branches so that it applies to every kind, and always as the last word.
    // Other tag bits are not shown.
    if (header.tag & GFX_CMD_TAG_LATE) line += " late";
    out.push_back(line);
    at += header.size;
  }
  return out;
}

}  // namespace q7test
