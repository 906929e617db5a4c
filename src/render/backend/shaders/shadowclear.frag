#version 450
// Clears a spot shadow's region of its atlas: the far depth (depth is reversed: 0 is far).

void main() {
  gl_FragDepth = 0.0;
}
