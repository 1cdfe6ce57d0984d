#pragma once

// The start-up list of the runtime's own hooks: where a lower part of the
// runtime calls a higher one whose answers are the same for the whole
// process, the higher part's table is installed here, once (LAYERS.md lists
// every hook). The player's start calls it first thing; a tool or test that
// stands the engine up calls it, or the one installer it needs, before it
// makes objects. Hooks whose answers live and die with a subsystem (the
// persistent manager, the managed runtime, the window, the input layer) are
// installed by that subsystem's own start-up instead.
//
// Nothing in the runtime calls this: the list names the files above every
// hook, which the files below must not need. Main thread, before other
// threads exist; calling it again changes nothing.
void InstallRuntimeHooks();
