/*
 * Keeps the view tree, finds the view under a point and ties views to the application and the GL
 * drawable. Parent and child point at each other without owning, so each change to the tree
 * updates both sides, and destruction clears both before the application is told to forget the
 * view. GLView passes size and scale on to its drawable, and Window registers itself as the key
 * window.
 */
#include "View.h"

#include "Platform/App/Application.h"

#include <algorithm>

View::View(const Rect& frame)
    : m_Frame(frame)
{
}

View::~View()
{
    RemoveFromSuperview();
    for (View* child : m_Subviews)
        child->m_Superview = nullptr;
    m_Subviews.clear();
    if (Application* app = Application::Get())
        app->ForgetView(this);
}

void View::SetFrame(const Rect& frame)
{
    m_Frame = frame;
}

Rect View::GetFrameInWindow() const
{
    Rect frame = m_Frame;
    for (const View* above = m_Superview; above != nullptr; above = above->m_Superview)
    {
        frame.origin.x += above->m_Frame.origin.x;
        frame.origin.y += above->m_Frame.origin.y;
    }
    return frame;
}

void View::SetContentScaleFactor(float scale)
{
    // Zero, negative and NaN scales all fail the comparison and become 1.
    m_ContentScale = scale > 0.0f ? scale : 1.0f;
}

void View::AddSubview(View* view)
{
    if (!view || view == this)
        return;
    // Leaving the old parent first keeps a view in one list only. Adding a view to the parent it
    // already has moves it to the front.
    view->RemoveFromSuperview();
    view->m_Superview = this;
    m_Subviews.push_back(view);
}

void View::RemoveFromSuperview()
{
    if (!m_Superview)
        return;
    auto& siblings = m_Superview->m_Subviews;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    m_Superview = nullptr;
}

void View::BringSubviewToFront(View* view)
{
    auto it = std::find(m_Subviews.begin(), m_Subviews.end(), view);
    if (it == m_Subviews.end())
        return;
    m_Subviews.erase(it);
    m_Subviews.push_back(view);
}

Window* View::GetWindow()
{
    View* top = this;
    while (top->m_Superview)
        top = top->m_Superview;
    return top->AsWindow();
}

View* View::HitTest(Point point)
{
    if (m_Hidden || !m_UserInteraction || !GetBounds().Contains(point))
        return nullptr;
    // The list runs back to front, so walking it in reverse lets the topmost view win.
    for (auto it = m_Subviews.rbegin(); it != m_Subviews.rend(); ++it)
    {
        View* child = *it;
        // Each level works in its own coordinates: point (50, 40) over a child at (30, 10) becomes
        // (20, 30). A child's part outside this view's bounds is never reached, since the bounds
        // test comes first.
        const Point local { point.x - child->m_Frame.origin.x, point.y - child->m_Frame.origin.y };
        if (View* hit = child->HitTest(local))
            return hit;
    }
    return this;
}

void View::TouchesBegan(TouchSet, const TouchEvent&) {}
void View::TouchesMoved(TouchSet, const TouchEvent&) {}
void View::TouchesEnded(TouchSet, const TouchEvent&) {}
void View::TouchesCancelled(TouchSet, const TouchEvent&) {}

GLView::GLView(const Rect& frame)
    : View(frame)
{
    m_Drawable.SetBounds(frame.size.width, frame.size.height);
}

void GLView::SetFrame(const Rect& frame)
{
    View::SetFrame(frame);
    m_Drawable.SetBounds(frame.size.width, frame.size.height);
}

void GLView::SetContentScaleFactor(float scale)
{
    View::SetContentScaleFactor(scale);
    // Reads the scale back instead of passing the argument, so the drawable gets the corrected
    // value.
    m_Drawable.SetContentsScale(GetContentScaleFactor());
}

Window::Window(const Rect& frame)
    : View(frame)
{
}

Window::~Window()
{
    // Only the key window clears the entry; destroying another window leaves it alone.
    if (Application* app = Application::Get(); app && app->GetKeyWindow() == this)
        app->SetKeyWindow(nullptr);
}

void Window::MakeKeyAndVisible()
{
    SetHidden(false);
    if (Application* app = Application::Get())
        app->SetKeyWindow(this);
}

bool Window::IsKeyWindow() const
{
    Application* app = Application::Get();
    return app && app->GetKeyWindow() == this;
}
