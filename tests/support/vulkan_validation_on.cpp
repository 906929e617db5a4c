// Every test program, and every engine a test starts (it inherits the environment), runs with
// Vulkan's validation layer watching, which a player's engine leaves off: the tests count its
// messages and expect none.
#include <cstdlib>

namespace {
const int kValidationOn = setenv("Q7_VULKAN_VALIDATION", "1", 0);
}  // namespace
