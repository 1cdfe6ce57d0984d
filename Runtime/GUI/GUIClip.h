#pragma once

// The clip stack of one GUI pass. Groups, scroll views and windows push the
// part of the screen they may draw into and the offset of their local
// coordinates; the stack converts points between the innermost group and
// absolute GUI pixels (origin at the top left, y down) through the GUI
// matrix, rewrites the event's mouse position and delta into the innermost
// group's coordinates, and during a repaint sets the projection and the clip
// texture's matrix so that GUI drawing is cut to the visible area.
// Main thread.

#include "Runtime/GUI/GUIEvent.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"

#include <vector>

struct GUIClipEntry
{
    Rectf rect;               // visible area, absolute, cut to the parent's
    Vector2f scrollOffset;    // added to a local point to place it in rect
    Vector2f globalScrollOffset;
    Vector2f renderOffset;    // subtracted from rect's position for the projection
};

namespace GUIClip
{
// Starts a pass: the root entry, identity matrix, the event's mouse as the
// absolute mouse position.
void Begin(GUIEvent& event, int type);
void Push(GUIEvent& event, int type, const Rectf& screenRect, Vector2f scrollOffset, const Vector2f& renderOffset, bool resetOffset);
void Pop(GUIEvent& event, int type);
// The number of the last Begin, for Restart; 0 before the first.
unsigned GetBeginSerial();
// Begins a pass again as Begin would with the event and type of the Begin
// numbered beginSerial, but cheaply, when that Begin was the last and its
// pass ended balanced with the matrix untouched, so that Begin would leave
// the state as it is: the event Begin would rewrite is then that Begin's.
// False (and nothing done) otherwise.
bool Restart(unsigned beginSerial, int type);
// Counts every call that may change the stack or the matrix (the begins,
// pushes, pops, ends and matrices); it lives as long as the clip state. A pass
// during which it did not move kept only its root entry and the identity
// matrix: its end and a Restart of the next pass would leave the state as it
// is, but for the device's matrices, which Restart sets again for a repaint
// with a device (RestartChangesNothing answers whether it would).
const unsigned* GetChangeCounter();
bool RestartChangesNothing(int type);
// Ends a pass; an unbalanced stack is reported and left alone.
void End(int type);
// A script exception aborted the pass: the stack is emptied.
void EndThroughException();
// A matrix without inverse is reported and ignored.
void SetMatrix(GUIEvent& event, int type, const Matrix4x4f& matrix);
const Matrix4x4f& GetMatrix();
// Absolute to the innermost group's coordinates, and back. Zero on an empty stack.
Vector2f Clip(const Vector2f& absolute);
Vector2f Unclip(const Vector2f& local);
Rectf UnclipRect(const Rectf& local);
Vector2f GetAbsoluteMousePosition();
bool IsMouseInside();
// The visible area of the innermost group in its own coordinates.
Rectf GetVisibleRect();
size_t GetDepth();
const GUIClipEntry* GetTopEntry();
} // namespace GUIClip

// The current clip rect (GUI pixels) and the clip texture's matrix that cuts
// drawing to it; a rect without area cuts everything away.
void SetGUIClipRect(const Rectf& rect);
const Rectf& GetGUIClipRect();
// The matrix SetGUIClipRect loads: (x, y) inside rect to the opaque interior
// of the clip texture, outside to its transparent border.
Matrix4x4f ComputeGUIClipMatrix(const Rectf& rect);
// The clip stack's state: made before main by the start-up globals (or on
// first use), deleted at exit. Main thread.
void CreateGUIClipState();
void DestroyGUIClipState();
bool HasGUIClipState();
// Makes the 16 x 16 clip texture and sets it as the global "_GUIClipTexture";
// nothing while it exists (it is made again after the engine deleted it).
void InitializeGUIClipTexture();
