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
