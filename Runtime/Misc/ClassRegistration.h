#pragma once

// The start-up list: one line per engine class that stores its registration
// callbacks (RegisterObjectClass, ObjectDefines.h). The engine's start-up, and
// every program that needs the whole registry (the data-building tool), call
// it once before Object::InitializeAllClasses. A class that is not listed here
// cannot be produced by name or loaded from a file.

// Sets the registry's side (Object::SetMaxClassID) and stores the callbacks of
// every engine class. Main thread, once per process.
void RegisterAllClasses();
