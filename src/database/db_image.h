#pragma once
// The registry's steps for images.

// Not built yet: fills an image's streaming fields (its streaming kind and dimensions) from its
// mip information after the image loads.
void DB_ImagePostLoad(void* image);
