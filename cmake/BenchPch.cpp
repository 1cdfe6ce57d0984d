// The unit that builds the precompiled header all benchmarks share; it has no
// code of its own.
