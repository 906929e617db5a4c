#pragma once
// Animated-object slots and entity maps.

// Not built yet: clears the animated-object pool and both entity maps.
void Com_InitDObjs();
