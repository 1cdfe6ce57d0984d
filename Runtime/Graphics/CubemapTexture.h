#pragma once

// Cube maps (six square faces) and volume textures (one image per depth
// slice): Texture2D storage with several images of one power-of-two size.
// This device has neither kind, so both stay textures in memory whose pixels
// can still be filled and read; their uploads only report that. Main thread.

#include "Runtime/Graphics/Texture2D.h"

class Cubemap : public Texture2D
{
    DECLARE_OBJECT_CLASS(Cubemap, Texture2D, 89)
public:
    Cubemap(BaseAllocator* allocator, ObjectCreationMode mode) : Super(allocator, mode) {}

    int GetDimension() const override { return kTexDimCube; }
    // Square power-of-two faces; always six images.
    bool InitTexture(int width, int height, int format, unsigned flags = 0, int imageCount = 6) override;
    // Nothing on a device without cube maps.
    void UploadTexture(bool force) override;

protected:
    ~Cubemap() override = default;
};

// Made only by engine code: not in the class registry, so no file makes one.
class Texture3D : public Texture2D
{
    DECLARE_OBJECT_CLASS(Texture3D, Texture2D, 117)
public:
    Texture3D(BaseAllocator* allocator, ObjectCreationMode mode) : Super(allocator, mode) {}

    int GetDimension() const override { return kTexDim3D; }
    // Width, height and depth (imageCount) all powers of two.
    bool InitTexture(int width, int height, int format, unsigned flags = 0, int imageCount = 1) override;
    void UploadTexture(bool force) override;
    int CountMipmaps() const;

protected:
    ~Texture3D() override = default;
};
