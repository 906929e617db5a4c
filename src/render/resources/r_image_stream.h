#pragma once
// Image streaming as the error recovery resets it.

// Not built yet: drops every pending image stream request.
void R_ResetImageStreaming();
