#pragma once

class Rand;

// The generator behind the scripts' Random class, seeded before main from the
// calendar clock and never re-seeded by the engine. Main thread only.
Rand& GetScriptingRand();
