#pragma once

// The cache of text-mesh generators (one per font, text and layout). What
// exists so far: emptying it, at shutdown and after a level load. Main thread.

class TextMeshGenerator2
{
public:
    // Deletes every cached generator. Nothing is cached yet.
    static void Clear();
    // Deletes the generators that no frame used for 6 or more frames; once
    // per frame, by the player loop. Nothing is cached yet.
    static void PurgeUnused();
};
