#pragma once
// Script errors a content author sees on the terminal (standard error): runtime errors while
// "developer_script" is on, once per code position, naming the script file, the function, the
// instruction and, when the zone carries the file's line map, the source line; and what a
// script the level cannot start with lacks, whatever the setting.
//
// A line map is a raw file beside its script file, named by the script's name with
// SCR_LINE_MAP_SUFFIX: a first line SCR_LINE_MAP_HEADER followed by the source's name, then
// one line "<byte-code offset> <source line>" per instruction, in the order of the offsets.

#include <cstddef>
#include <cstdint>

#define SCR_LINE_MAP_SUFFIX ".lines"
#define SCR_LINE_MAP_HEADER "lines "

// The hook of the execution loop: pos is the failed instruction; message may be null.
void Scr_ReportRuntimeError(const uint8_t* pos, int unused, const char* message, int unused2);
// A run that its bound ends, once for the run (the VM keeps count), whatever was reported at the
// position before: "script runtime error: <message>: <where>" while "developer_script" is on.
void Scr_ReportRunEnd(const uint8_t* pos, const char* message);
// "script '<script>' refused: <reason>".
void Scr_ReportScriptRefusal(const char* script, const char* reason);

// "<file>::<function>, <instruction>" with " (<source>:<line>)" when the line map tells it.
void Scr_DescribeCodePosition(const uint8_t* pos, char* out, size_t size);
// The source and the line of a byte-code offset in a line map's text; false when the text is
// no line map or names no instruction at or before the offset.
bool Scr_FindSourceLine(const char* text, uint32_t offset, char* source, size_t sourceSize, uint32_t* line);
