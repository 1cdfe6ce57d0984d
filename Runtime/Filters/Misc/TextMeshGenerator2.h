#pragma once

// The cache of text-mesh generators (one per font, text and layout). What
// exists so far: emptying it, at shutdown and after a level load. Main thread.

class TextMeshGenerator2
{
public:
    // Deletes every cached generator. Nothing is cached yet.
    static void Clear();
};
