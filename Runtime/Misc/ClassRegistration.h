#pragma once

// The start-up list: one line per engine class that stores its registration
// callbacks (RegisterObjectClass, ObjectDefines.h). The engine's start-up, and
// every program that needs the whole registry (the data-building tool), call
// it once before Object::InitializeAllClasses. A class that is not listed here
// cannot be produced by name or loaded from a file. The engine's
// initialisation and clean-up around the classes are here too: they are the
// one part of level loading's glue (SaveAndLoadHelper.h) that needs every
// class, the network's among them, so the glue itself needs none of them.

// Sets the registry's side (Object::SetMaxClassID) and stores the callbacks of
// every engine class. Main thread, once per process.
void RegisterAllClasses();

// ---- Engine initialisation and clean-up ----

// Registers every engine class (RegisterAllClasses; a test registers its own
// classes before), builds the class matrix, numbers the messages, fills the
// manager table's class IDs, registers the default tags and layers, creates
// the render-buffer pool and the GUI manager. Always true. Once per process.
bool InitializeEngine();
// Once the graphics device exists: the global shader properties, the classes'
// post-initialize callbacks, the message handlers, the built-in resources and
// the default shader. Effective once; later calls return true at once.
bool InitializeEngineGraphics();
// Destroys every object (DestroyAllObjects) and undoes InitializeEngine.
// Also from a static object's destructor as the process exits (an owner that
// a benchmark program keeps), when that object was made after main began:
// the exit destroys the statics made after it first, and none of the tables
// the clean-up reaches is ever destroyed (each is made on first use and kept
// for the process). An owner at namespace scope is not supported: it may
// start the engine before the engine's own globals are made.
void CleanupEngine();
