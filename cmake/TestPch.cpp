// The unit that builds the precompiled header all test executables share; it
// has no code of its own.
