// The preview of the display settings: a still picture in a child window of
// another program's window, named by its X window id. On a display
// connection of its own, beside the window layer.
#pragma once

#include <cstddef>

// Covers the parent's area (its size now; later resizes are not followed) with
// the picture (JPEG or PNG bytes) stretched to fit, redrawn whenever exposed,
// until the parent destroys our window. Returns at once when the parent is no
// window (the X error is logged). A picture that cannot be decoded, or made in a
// window whose visual is not TrueColor, leaves the parent's background showing.
void RunPreviewWindow(unsigned long parent, const unsigned char* pPicture, std::size_t size);
