#pragma once

// The marks of the engine's start-up steps that run once per engine start
// (the shader language's globals, the graphics start-up, the built-in
// textures, a test's class set-up), kept in one list with how each step is
// undone. The engine's clean-up undoes the whole list, last step first, and
// clears every mark with it, so a start that follows in the same process
// runs every step again: no mark outlives the clean-up that undoes its step.
//
// Threads: the main thread only, as the start-up and the clean-up are.

// True the first time since the step was last undone, and the caller runs
// its step then; false while it stands. mark is the step's own flag (a
// global of its file, false at first); undo, when not null, undoes the step.
bool BeginStartupStep(bool& mark, void (*undo)() = nullptr);

// Undoes the one step of that mark, when it stands: the mark is cleared and
// then its undo runs (an undo may itself call this for its own mark).
// False when the step was not standing.
bool UndoStartupStep(bool& mark);

// Undoes every standing step, the last begun first: the end of an engine
// start (CleanupEngine).
void UndoStartupSteps();
