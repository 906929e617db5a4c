#version 450
// The program's four specialisation constants as the pixel's colour, one byte each.

#extension GL_GOOGLE_include_directive : require
#include "program_form.glsl"

layout(location = 0) out vec4 outColor;

void main() { outColor = vec4(kForm) / 255.0; }
