#pragma once

// Two-dimensional textures. What exists so far is the hand-over of uploads:
// textures read on the loading thread queue their upload, and the main
// thread, which owns the GL context, performs the queued uploads.

class Texture2D
{
public:
    // Main thread: uploads every texture the loading thread queued and empties
    // the queue. The asynchronous loader calls it at every step and before a
    // level's main-thread part. No texture queues an upload yet.
    static void ProcessPendingUploads();
};
