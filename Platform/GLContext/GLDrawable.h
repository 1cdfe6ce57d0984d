#pragma once

// The GL-backed layer of a view: what a colour renderbuffer takes its storage
// from (GLContext::RenderbufferStorageFromDrawable) and what a present shows.
// It only describes the drawable; the storage belongs to the context.
//
// Threads: main thread only.

#include <cmath>

enum class GLColorFormat
{
    RGB565, // 16-bit colour, no alpha
    RGBA8   // 32-bit colour with alpha
};

struct GLDrawableProperties
{
    // Whether the contents survive a present. Without it (the default) they are
    // undefined afterwards and the engine redraws every frame.
    bool retainedBacking = false;
    GLColorFormat colorFormat = GLColorFormat::RGBA8;
};

class GLDrawable
{
public:
    // Bounds in points; the storage is bounds × contents scale pixels.
    void SetBounds(float width, float height)
    {
        m_Width = width;
        m_Height = height;
    }
    float GetBoundsWidth() const { return m_Width; }
    float GetBoundsHeight() const { return m_Height; }

    // Pixels per point, 1.0 unless the view was given a content scale.
    void SetContentsScale(float scale) { m_Scale = scale > 0.0f ? scale : 1.0f; }
    float GetContentsScale() const { return m_Scale; }

    int GetPixelWidth() const { return static_cast<int>(std::lround(m_Width * m_Scale)); }
    int GetPixelHeight() const { return static_cast<int>(std::lround(m_Height * m_Scale)); }

    void SetProperties(const GLDrawableProperties& properties) { m_Properties = properties; }
    const GLDrawableProperties& GetProperties() const { return m_Properties; }

    void SetOpaque(bool opaque) { m_Opaque = opaque; }
    bool IsOpaque() const { return m_Opaque; }

private:
    float m_Width = 0.0f;
    float m_Height = 0.0f;
    float m_Scale = 1.0f;
    GLDrawableProperties m_Properties;
    bool m_Opaque = false;
};
