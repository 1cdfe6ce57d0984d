#pragma once

// The render surfaces (colour textures and depth renderbuffers) that render
// textures bind through the device's framebuffer object. Only the query the
// device's clear needs exists so far.
//
// Main thread only.

// Whether the active render target takes colour: false only while a colour
// surface of a depth format is active. Until render surfaces can be made the
// window is the only target, and it takes colour.
inline bool CanWriteColorToActiveTarget()
{
    return true;
}
