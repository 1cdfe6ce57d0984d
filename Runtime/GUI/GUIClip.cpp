/*
 * Keeps the stack of nested clip groups for a GUI pass and converts points between absolute pixels
 * and the innermost group. Begin records the event's mouse and pushes a root entry, Push cuts a
 * new group to its parent, Pop returns to the parent, and End removes the root. The calls that
 * change the innermost group or the matrix finish in Apply, which derives the event's mouse and
 * delta afresh from the recorded positions and, for a repaint with a device, loads the projection
 * and clip matrix. The functions at the end build the clip texture and the matrix that maps a rect
 * onto its opaque interior.
 */
#include "Runtime/GUI/GUIClip.h"

#include "Runtime/Camera/CameraUtility.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Shaders/PropertyTable.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace
{
// The source the clip stack's messages name.
const char* const kGUIClipSource = "Runtime/GUI/GUIClip";
struct GUIClipState
{
    std::vector<GUIClipEntry> stack;
    Matrix4x4f matrix = Matrix4x4f::identity;
    Matrix4x4f inverse = Matrix4x4f::identity;
    // The mouse as Begin received it. Apply converts from this and not from the event, whose
    // position it has already overwritten, so the offsets of nested groups do not add up.
    Vector2f absoluteMouse;
    Vector2f previousAbsoluteMouse;
    Rectf visibleRect;
    bool mouseInside = false;
    // Whether matrix (and so inverse) is the identity, as it is for almost
    // every pass: points then skip the transform.
    bool identity = true;
    // Whether matrix and inverse are still the identity Begin set, bit for
    // bit: nothing has set a matrix since.
    bool pristine = true;
    // Counts the Begin calls, for Restart: never 0 after the first.
    unsigned beginSerial = 0;
    // Counts the calls that may change the stack or the matrix.
    unsigned changes = 0;
};

// The offset cancels the rect's origin (-10000 + 10000 = 0), so local coordinates under the root
// equal absolute ones, while the rect reaches far enough past the screen that a group may start at
// a negative position without being cut.
const GUIClipEntry kRootEntry { Rectf(-10000.0f, -10000.0f, 40000.0f, 40000.0f), Vector2f(10000.0f, 10000.0f), Vector2f(0.0f, 0.0f),
                                Vector2f(0.0f, 0.0f) };

// Made by the start-up globals before main (or on first use by programs
// without them) and deleted at exit.
GUIClipState* gGUIClipState = nullptr;

[[gnu::noinline]] GUIClipState& MakeState()
{
    gGUIClipState = new GUIClipState();
    return *gGUIClipState;
}

// Every point the GUI clips passes here: the check stays inline.
inline GUIClipState& State()
{
    return gGUIClipState != nullptr ? *gGUIClipState : MakeState();
}

// Held outside GUIClipState, so it outlives DestroyGUIClipState.
Rectf gGUIClipRect;
int gClipTextureID = 0;

// The storage slot of "_GUIClipTextureMatrix" in the device's built-in block.
int ClipMatrixSlot()
{
    // Looked up once and kept. The index starts at -1 because SetGUIClipRect takes a negative slot
    // to mean that there is nowhere to load the matrix.
    static const int slot = [] {
        int index = -1;
        IsBuiltinMatrixName("_GUIClipTextureMatrix", &index);
        return index;
    }();
    return slot;
}

// The right and bottom edges are excluded: two rects that touch never both contain a point, and a
// rect of zero width or height contains none.
bool Contains(const Rectf& r, float x, float y)
{
    return x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
}

// Treats the point as lying at z = 0 and drops the resulting z. With the identity matrix the point
// comes back untouched, without rounding.
inline Vector2f Transform2D(const GUIClipState& s, const Matrix4x4f& m, const Vector2f& p)
{
    if (s.identity)
        return p;
    const Vector3f q = m.MultiplyPoint3(Vector3f(p.x, p.y, 0.0f));
    return Vector2f(q.x, q.y);
}

// GUIClip::Clip on a state with a non-empty stack.
inline Vector2f ClipPoint(const GUIClipState& s, const Vector2f& absolute)
{
    const GUIClipEntry& top = s.stack.back();
    const Vector2f q = Transform2D(s, s.inverse, absolute);
    return Vector2f(q.x - top.rect.x - top.scrollOffset.x, q.y - top.rect.y - top.scrollOffset.y);
}

// The repaint's share of Apply: the viewport, clip rect and projection of
// the innermost group. Out of line, so that what every pass does stays small
// enough to inline into Begin.
[[gnu::noinline]] void ApplyToDevice(GUIClipState& s, const GUIClipEntry& top)
{
    // Adding 0.5 and flooring rounds to the nearest whole pixel, with halves going up: 10.5 gives
    // 11 and -10.5 gives -10.
    const float width = std::floor(std::max(top.rect.width, 0.0f) + 0.5f);
    const float height = std::floor(std::max(top.rect.height, 0.0f) + 0.5f);
    const float rx = std::floor(top.rect.x - top.renderOffset.x + 0.5f);
    const float ry = std::floor(top.rect.y - top.renderOffset.y + 0.5f);
    float sw = 0.0f, sh = 0.0f;
    if (ScreenManager* screen = GetScreenManagerPtr())
    {
        sw = static_cast<float>(screen->GetWidth());
        sh = static_cast<float>(screen->GetHeight());
    }
    GfxDevice& device = *gGfxDevice;
    SetDeviceViewport(Rectf(0.0f, 0.0f, sw, sh));
    SetGUIClipRect(s.visibleRect);

    // The viewport stays the whole screen, so the group's size is expressed as a scale. With the
    // root entry, the identity matrix and a screen 800 wide, scaleX is 40000 / 800 = 50, left is
    // -10000 * 50 = -500000 and right is -460000; local 0 and 800, scaled by 50 and moved by
    // -500000, land exactly on those edges. Without a screen size the scale is 0, which avoids a
    // division by zero.
    const float scaleX = sw > 0.0f ? width / sw : 0.0f;
    const float scaleY = sh > 0.0f ? height / sh : 0.0f;
    const Vector2f p = Transform2D(s, s.matrix, Vector2f(rx, ry));
    const Vector2f q = Transform2D(s, s.matrix, Vector2f(-top.scrollOffset.x, -top.scrollOffset.y));
    const float left = q.x * scaleX;
    const float right = left + std::floor(top.rect.width + 0.5f);
    const float topEdge = q.y * scaleY;
    const float bottom = topEdge + std::floor(top.rect.height + 0.5f);
    Matrix4x4f projection;
    projection.SetOrtho(left, right, bottom, topEdge, -1.0f, 100.0f);
    projection.Translate(Vector3f(p.x * scaleX, p.y * scaleY, 0.0f));
    projection.Scale(Vector3f(scaleX, scaleY, 1.0f));
    projection *= s.matrix;
    device.SetProjectionMatrix(projection.GetPtr());
    device.SetViewMatrix(Matrix4x4f::identity.GetPtr());
    device.SetWorldMatrix(Matrix4x4f::identity.GetPtr());
}

// Every pass of every behaviour begins the stack here.
[[gnu::always_inline]] inline void Apply(GUIEvent& event, int type)
{
    GUIClipState& s = State();
    if (s.stack.empty())
        return;
    const GUIClipEntry& top = s.stack.back();
    event.mousePosition = ClipPoint(s, s.absoluteMouse);
    // The inside test needs the mouse in the space of top.rect, so the matrix is undone but the
    // group's offsets are not subtracted, unlike in ClipPoint.
    const Vector2f inverseMouse = Transform2D(s, s.inverse, s.absoluteMouse);
    s.mouseInside = Contains(top.rect, inverseMouse.x, inverseMouse.y);
    if (type != GUIEvent::kNoMouseDelta)
    {
        // Both ends are clipped and then subtracted, so the group's offsets cancel and only the
        // matrix affects the delta: under a scale of 2, a mouse movement of 10 pixels becomes a
        // delta of 5.
        const Vector2f previous = ClipPoint(s, s.previousAbsoluteMouse);
        event.delta = Vector2f(event.mousePosition.x - previous.x, event.mousePosition.y - previous.y);
    }
    // In local coordinates: a group scrolled by -30 shows the area that starts at local 30.
    // ApplyToDevice reads this, so it is set first.
    s.visibleRect = Rectf(-top.scrollOffset.x, -top.scrollOffset.y, top.rect.width, top.rect.height);
    if (type == GUIEvent::kRepaint && gGfxDevice != nullptr)
        ApplyToDevice(s, top);
}

// The second letter of what tells "pushing" from "popping" and selects the opposite word for the
// other half of the sentence, so what must be one of these two.
void LogUnbalanced(const char* what, int type)
{
    const std::string message = std::string("GUI Error: You are ") + what +
                                " more GUIClips than you are " + (what[1] == 'u' ? "popping" : "pushing") +
                                ". Make sure they are balanced (type:" + std::to_string(type) + ")";
    LogDebugMessage(message.c_str(), 0, kGUIClipSource, __LINE__, kError);
}
} // namespace

namespace GUIClip
{
void Begin(GUIEvent& event, int type)
{
    GUIClipState& s = State();
    ++s.changes;
    // When the counter wraps it skips 0, which Restart refuses as the number of no Begin.
    s.beginSerial = s.beginSerial + 1 != 0 ? s.beginSerial + 1 : 1;
    s.absoluteMouse = event.mousePosition;
    // The event carries only its position and delta; the earlier position is worked out here so
    // that Apply can clip it for whichever group is innermost.
    s.previousAbsoluteMouse = Vector2f(event.mousePosition.x - event.delta.x, event.mousePosition.y - event.delta.y);
    // Entries left by an unbalanced pass are dropped here, so one pass's error does not reach the
    // next.
    s.stack.clear();
    if (!s.pristine)
    {
        s.matrix = Matrix4x4f::identity;
        s.inverse = Matrix4x4f::identity;
        s.identity = true;
        s.pristine = true;
    }
    s.stack.push_back(kRootEntry);
    Apply(event, type);
}

unsigned GetBeginSerial()
{
    return State().beginSerial;
}

bool Restart(unsigned beginSerial, int type)
{
    // Begin's state is a function of the event it was given and the
    // matrix: the mouse it clipped, the visible area and whether the mouse
    // is inside were recomputed with the root entry on top by the last pop
    // of a balanced pass, and the end took only the root entry away.
    GUIClipState& s = State();
    // The counter moves even when the answer is false, so a change in it does not prove that the
    // stack changed.
    ++s.changes;
    // A stack that is not empty means that the pass is still open or ended unbalanced. beginSerial
    // is left as it is on success, so the same number can restart pass after pass until another
    // Begin.
    if (beginSerial == 0 || s.beginSerial != beginSerial || !s.pristine || !s.stack.empty())
        return false;
    s.stack.push_back(kRootEntry);
    if (type == GUIEvent::kRepaint && gGfxDevice != nullptr)
        ApplyToDevice(s, s.stack.back());
    return true;
}

// Places r, given in the parent's coordinates, in absolute pixels and cuts it to the parent. Under
// a parent at x = 100 without scroll, an r at -30 that is 100 wide starts at 70; it is cut to
// start at 100 with width 70, and scroll.x drops by 30. Local 30 then lies at 100 - 30 + 30 = 100,
// so the contents stay in place while their left part is hidden.
void Push(GUIEvent& event, int type, const Rectf& r, Vector2f scroll, const Vector2f& renderOffset, bool resetOffset)
{
    GUIClipState& s = State();
    ++s.changes;
    if (s.stack.empty())
    {
        LogDebugMessage("GUIClip pushing empty stack not allowed.", 0, kGUIClipSource, __LINE__, kError);
        return;
    }
    const GUIClipEntry parent = s.stack.back();
    float x = r.x + parent.rect.x + parent.scrollOffset.x;
    float y = r.y + parent.rect.y + parent.scrollOffset.y;
    float right = x + r.width;
    float bottom = y + r.height;
    if (x < parent.rect.x)
    {
        scroll.x += x - parent.rect.x;
        x = parent.rect.x;
    }
    if (y < parent.rect.y)
    {
        scroll.y += y - parent.rect.y;
        y = parent.rect.y;
    }
    right = std::min(right, parent.rect.x + parent.rect.width);
    bottom = std::min(bottom, parent.rect.y + parent.rect.height);
    // A group wholly past the parent's right or bottom edge gets size 0, never a negative one: x =
    // 350 with right cut to 300 gives width 0.
    const float width = std::max(right, x) - x;
    const float height = std::max(bottom, y) - y;
    GUIClipEntry entry;
    entry.rect = Rectf(x, y, width, height);
    entry.scrollOffset = scroll;
    entry.globalScrollOffset = Vector2f(parent.globalScrollOffset.x + scroll.x, parent.globalScrollOffset.y + scroll.y);
    // x + scroll.x is the group's position before the cut, plus the caller's own scroll, so
    // cutting at the left or top does not shift the offset. Without a reset the parent's offset
    // carries on.
    entry.renderOffset = resetOffset ? Vector2f(x + scroll.x + renderOffset.x, y + scroll.y + renderOffset.y) : parent.renderOffset;
    s.stack.push_back(entry);
    Apply(event, type);
}

void Pop(GUIEvent& event, int type)
{
    GUIClipState& s = State();
    ++s.changes;
    // The root entry is refused here because only End, or a cleared stack, may remove it; Apply
    // would otherwise find no group to convert into.
    if (s.stack.size() <= 1)
    {
        LogDebugMessage("Invalid GUIClip stack popping", 0, kGUIClipSource, __LINE__, kError);
        return;
    }
    s.stack.pop_back();
    Apply(event, type);
}

void End(int type)
{
    GUIClipState& s = State();
    ++s.changes;
    // Passes of these types may end with groups still open: one entry is removed without a report,
    // and the next Begin clears the rest.
    const bool exempt = type == GUIEvent::kIgnore || type == GUIEvent::kUsed;
    if (s.stack.size() == 1 || (exempt && !s.stack.empty()))
    {
        s.stack.pop_back();
        return;
    }
    if (exempt)
        return;
    if (s.stack.size() > 1)
        LogUnbalanced("pushing", type);
    else
        LogUnbalanced("popping", type);
}

void EndThroughException()
{
    GUIClipState& s = State();
    ++s.changes;
    s.stack.clear();
}

// The pointer leads into the state and is valid until DestroyGUIClipState. The count may wrap, so
// compare two readings for inequality, not for order.
const unsigned* GetChangeCounter()
{
    return &State().changes;
}

// Must keep the same condition as the device step in Restart, or callers would skip a Restart that
// still had matrices to load.
bool RestartChangesNothing(int type)
{
    return type != GUIEvent::kRepaint || gGfxDevice == nullptr;
}

void SetMatrix(GUIEvent& event, int type, const Matrix4x4f& matrix)
{
    GUIClipState& s = State();
    ++s.changes;
    Matrix4x4f inverse;
    // Inverted into a local first, so a matrix without inverse leaves the old pair, and the match
    // between the two, intact.
    if (!Matrix4x4f::Invert(matrix, inverse))
    {
        LogDebugMessage("Ignoring invalid matrix assinged to GUI.matrix - the matrix needs to be invertible. Did you scale by 0 on Z-axis?", 0, kGUIClipSource,
                        __LINE__, kError);
        return;
    }
    s.matrix = matrix;
    s.inverse = inverse;
    // Cleared even if the new matrix is the identity: the comparison below takes -0.0 as equal to
    // 0.0, so identity may hold for a matrix that differs in its bits. Until the next Begin,
    // Restart refuses.
    s.pristine = false;
    s.identity = std::equal(matrix.GetPtr(), matrix.GetPtr() + 16, Matrix4x4f::identity.GetPtr());
    if (!s.stack.empty())
        Apply(event, type);
}

const Matrix4x4f& GetMatrix()
{
    return State().matrix;
}

Vector2f Clip(const Vector2f& absolute)
{
    GUIClipState& s = State();
    if (s.stack.empty())
        return Vector2f(0.0f, 0.0f);
    return ClipPoint(s, absolute);
}

Vector2f Unclip(const Vector2f& local)
{
    GUIClipState& s = State();
    if (s.stack.empty())
        return Vector2f(0.0f, 0.0f);
    const GUIClipEntry& top = s.stack.back();
    const Vector2f q = Transform2D(s, s.matrix, local);
    return Vector2f(q.x + top.rect.x + top.scrollOffset.x, q.y + top.rect.y + top.scrollOffset.y);
}

Rectf UnclipRect(const Rectf& local)
{
    GUIClipState& s = State();
    if (s.stack.empty())
        return Rectf();
    const GUIClipEntry& top = s.stack.back();
    return Rectf(local.x + top.rect.x + top.scrollOffset.x, local.y + top.rect.y + top.scrollOffset.y, local.width, local.height);
}

Vector2f GetAbsoluteMousePosition()
{
    return State().absoluteMouse;
}

bool IsMouseInside()
{
    return State().mouseInside;
}

Rectf GetVisibleRect()
{
    return State().visibleRect;
}

size_t GetDepth()
{
    return State().stack.size();
}

// Points into the stack's vector: a Push may move the entries, and Pop, Begin and the ends remove
// them, so do not keep the pointer across those calls.
const GUIClipEntry* GetTopEntry()
{
    return State().stack.empty() ? nullptr : &State().stack.back();
}
} // namespace GUIClip

Matrix4x4f ComputeGUIClipMatrix(const Rectf& r)
{
    Matrix4x4f m;
    m.SetIdentity();
    // A clip rect without area cuts everything: every point maps onto the
    // transparent border, and no division by zero makes the matrix non-finite.
    if (!(r.width > 0.0f) || !(r.height > 0.0f))
    {
        m.Get(0, 0) = 0.0f;
        m.Get(1, 1) = 0.0f;
        m.Get(2, 2) = 0.0f;
        m.Get(0, 3) = 0.0f;
        m.Get(1, 3) = 0.0f;
        m.Get(2, 3) = 1.0f;
        return m;
    }
    const float sx = 0.875f / r.width;
    const float sy = 0.875f / r.height;
    m.Get(0, 0) = sx;
    m.Get(1, 1) = sy;
    m.Get(2, 2) = 0.0f;
    m.Get(0, 3) = 0.0625f - r.x * sx;
    m.Get(1, 3) = 0.0625f - r.y * sy;
    m.Get(2, 3) = 1.0f;
    return m;
}

void SetGUIClipRect(const Rectf& rect)
{
    // Stored before the device check, so GetGUIClipRect answers with the last rect even when no
    // matrix could be loaded.
    gGUIClipRect = rect;
    if (gGfxDevice == nullptr || ClipMatrixSlot() < 0)
        return;
    const Matrix4x4f m = ComputeGUIClipMatrix(rect);
    std::copy(m.GetPtr(), m.GetPtr() + 16, gGfxDevice->GetBuiltinParams().GetMatrix(ClipMatrixSlot()));
}

const Rectf& GetGUIClipRect()
{
    return gGUIClipRect;
}

void InitializeGUIClipTexture()
{
    // The instance ID is kept in place of a pointer, so a texture the engine has deleted is
    // noticed and made again.
    if (gClipTextureID != 0 && Object::IDToPointer(gClipTextureID) != nullptr)
        return;
    Texture2D* texture = CreateBuiltinTexture2D(16, 16, kTexFormatAlpha8, [](std::uint8_t* texel, int x, int y, int width, int height) {
        *texel = (x == 0 || y == 0 || x == width - 1 || y == height - 1) ? 0 : 255;
    });
    if (texture == nullptr)
        return;
    // Nearest filtering keeps the cut sharp, with no blend between border and interior. Clamping
    // extends the border outwards without end; with repeat, a coordinate of 1.5 would land on the
    // interior again and draw outside the rect.
    texture->GetSettings().m_FilterMode = kTexFilterNearest;
    texture->GetSettings().m_WrapMode = kTexWrapClamp;
    texture->ApplySettings();
    gClipTextureID = texture->GetInstanceID();
    static const FastPropertyName clipName("_GUIClipTexture");
    if (Matscript::TexEnv* env = SetGlobalShaderTexture(texture, clipName))
    {
        env->SetTexGenMode(3);
        // The same name as in ClipMatrixSlot: it ties the texture's coordinates to the matrix that
        // SetGUIClipRect loads.
        env->SetMatrixProperty(FastPropertyName("_GUIClipTextureMatrix"));
    }
}

void CreateGUIClipState()
{
    State();
}

// Ends the life of references from GetMatrix and pointers from GetChangeCounter and GetTopEntry.
// With the pointer null, a later call makes a fresh state.
void DestroyGUIClipState()
{
    delete gGUIClipState;
    gGUIClipState = nullptr;
}

bool HasGUIClipState()
{
    return gGUIClipState != nullptr;
}
