#version 450
// The effect technique's pixel program: a round puff of the vertex colour over the quad's
// texture coordinates, nothing outside its disc or where the colour has faded out; its alpha
// goes out for the blended materials (the marks).

layout(location = 0) in vec4 inColor;
layout(location = 1) in vec2 inTexCoord;

layout(location = 0) out vec4 outColor;

void main() {
  vec2 d = inTexCoord - vec2(0.5);
  if (dot(d, d) > 0.25 || inColor.a < 0.01) discard;
  outColor = inColor;
}
