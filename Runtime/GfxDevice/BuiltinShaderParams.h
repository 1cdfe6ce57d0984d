#pragma once

// The built-in shader parameters that the device holds for every shader:
// matrices, vectors and textures by property id. The block itself comes with
// the built-in textures and shader parameters; the device already resets it
// when it is created.
//
// Main thread only.

class BuiltinShaderParams
{
public:
    // Back to the state of a new device.
    void Reset() {}
};
