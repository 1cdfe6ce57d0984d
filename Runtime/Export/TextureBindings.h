#pragma once

// What the texture internal calls share with the rest of the engine.

// Whether scripts may read the screen back (Texture2D.ReadPixels): true
// unless a downloaded texture came without permission to read its data,
// which the web request's security policy would decide; this system's policy
// always allows it. Main thread.
extern bool gScreenReadAllowed;
