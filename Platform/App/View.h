#pragma once

// The platform's views: a rectangle in its superview that can hold subviews and
// receive touches; the GL view whose layer is a GL drawable; the window that
// holds them all and that touches are hit-tested in.
//
// Ownership: whoever creates a view owns it; the hierarchy only refers to its
// members. Destroying a view takes it out of its superview and detaches its
// subviews. Threads: main thread only.

#include "Platform/App/Geometry.h"
#include "Platform/App/Touch.h"
#include "Platform/GLContext/GLDrawable.h"

#include <vector>

class Window;

class View
{
public:
    explicit View(const Rect& frame);
    virtual ~View();
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    // In the superview's points.
    const Rect& GetFrame() const { return m_Frame; }
    virtual void SetFrame(const Rect& frame);
    // The view's own coordinates: origin (0, 0), the frame's size.
    Rect GetBounds() const { return Rect { Point {}, m_Frame.size }; }
    // The frame in the coordinates of the view at the top of the hierarchy
    // (the window's points, for a view in a window).
    Rect GetFrameInWindow() const;

    bool IsHidden() const { return m_Hidden; }
    void SetHidden(bool hidden) { m_Hidden = hidden; }
    bool IsUserInteractionEnabled() const { return m_UserInteraction; }
    void SetUserInteractionEnabled(bool enabled) { m_UserInteraction = enabled; }
    // Kept for the view's owner; the mouse gives only one touch at a time.
    bool IsMultipleTouchEnabled() const { return m_MultipleTouch; }
    void SetMultipleTouchEnabled(bool enabled) { m_MultipleTouch = enabled; }
    bool IsExclusiveTouch() const { return m_ExclusiveTouch; }
    void SetExclusiveTouch(bool exclusive) { m_ExclusiveTouch = exclusive; }
    bool GetAutoresizesSubviews() const { return m_AutoresizesSubviews; }
    void SetAutoresizesSubviews(bool autoresizes) { m_AutoresizesSubviews = autoresizes; }

    // Pixels per point of what the view draws; 1.0 until set.
    float GetContentScaleFactor() const { return m_ContentScale; }
    virtual void SetContentScaleFactor(float scale);

    // Adds on top of the existing subviews; a view already elsewhere moves here.
    void AddSubview(View* view);
    void RemoveFromSuperview();
    void BringSubviewToFront(View* view);
    View* GetSuperview() const { return m_Superview; }
    const std::vector<View*>& GetSubviews() const { return m_Subviews; }
    // The window at the top of the hierarchy, or null.
    Window* GetWindow();

    // The frontmost visible, interactive view under `point` (in this view's own
    // coordinates), this view itself when no subview is hit, or null.
    View* HitTest(Point point);

    // Touch callbacks, main thread; `touches` are the changed ones. Locations
    // are in window points. The base class ignores them.
    virtual void TouchesBegan(TouchSet touches, const TouchEvent& event);
    virtual void TouchesMoved(TouchSet touches, const TouchEvent& event);
    virtual void TouchesEnded(TouchSet touches, const TouchEvent& event);
    virtual void TouchesCancelled(TouchSet touches, const TouchEvent& event);

protected:
    virtual Window* AsWindow() { return nullptr; }

private:
    Rect m_Frame;
    View* m_Superview = nullptr;
    std::vector<View*> m_Subviews; // back to front
    bool m_Hidden = false;
    bool m_UserInteraction = true;
    bool m_MultipleTouch = false;
    bool m_ExclusiveTouch = false;
    bool m_AutoresizesSubviews = true;
    float m_ContentScale = 1.0f;
};

// A view whose content is drawn with GL: its layer is a GL drawable that keeps
// the view's size in points and its content scale.
class GLView : public View
{
public:
    explicit GLView(const Rect& frame);

    GLDrawable& GetDrawable() { return m_Drawable; }
    const GLDrawable& GetDrawable() const { return m_Drawable; }

    void SetFrame(const Rect& frame) override;
    void SetContentScaleFactor(float scale) override;

private:
    GLDrawable m_Drawable;
};

// The application's window. Touches go to the key window; making it key also
// shows the native window when there is one.
class Window : public View
{
public:
    explicit Window(const Rect& frame);
    ~Window() override;

    // Makes this the application's key window (Application::GetKeyWindow) and
    // shows it.
    void MakeKeyAndVisible();
    bool IsKeyWindow() const;

protected:
    Window* AsWindow() override { return this; }
};
