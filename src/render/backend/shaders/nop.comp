#version 450
// Does nothing: the code zone's stand-in program of the compute passes not drawn yet, and the
// default every missing compute shader copies.

layout(local_size_x = 1) in;

void main() {}
