// The scripting tests' runtime (one per process), shared with the scripting
// bridge's own tests.
#include "Runtime/Mono/Tests/ScriptingTestEnvironment.cpp"
