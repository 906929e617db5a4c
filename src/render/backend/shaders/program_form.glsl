// A code program's four parameters (the last vector of its constant block) as specialisation
// constants: the device compiles each form of a program on its own, so that the branches and
// loop counts they decide cost the pixels nothing.
layout(constant_id = 0) const int kForm0 = 0;
layout(constant_id = 1) const int kForm1 = 0;
layout(constant_id = 2) const int kForm2 = 0;
layout(constant_id = 3) const int kForm3 = 0;
const ivec4 kForm = ivec4(kForm0, kForm1, kForm2, kForm3);
