// GUI elements and the GUI layer: when a registration change takes effect,
// which elements a camera's culling mask lets through, the order by local z,
// and the screen rectangles of GUI textures.

#include "Runtime/Camera/RenderLayers/GUIElement.h"
#include "Runtime/Camera/RenderLayers/GUILayer.h"
#include "Runtime/Camera/RenderLayers/GUIText.h"
#include "Runtime/Camera/RenderLayers/GUITexture.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/GUI/Tests/TextTestFont.h"
#include "Runtime/Misc/GameObjectUtility.h"

#include <string>
#include <vector>

namespace
{
std::vector<std::string>& DrawLog()
{
    // Built on first use and kept for the whole run, so SetUp has to empty it for each test.
    static std::vector<std::string> log;
    return log;
}
} // namespace

// An element that writes "<object> by <camera>" into the draw log.
class GUIProbe : public GUIElement
{
    DECLARE_OBJECT_CLASS(GUIProbe, GUIElement, 198)
public:
    GUIProbe(BaseAllocator* allocator, ObjectCreationMode mode) : Super(allocator, mode) {}
    void RenderGUIElement() override
    {
        // The camera is read at the moment of drawing, so an entry tells whose pass reached the
        // element.
        RenderManager* manager = GetRenderManagerPtr();
        Camera* camera = manager != nullptr ? manager->GetCurrentCamera() : nullptr;
        DrawLog().push_back(std::string(GetName()) + " by " + (camera != nullptr ? camera->GetName() : "none"));
    }
    Rectf GetScreenRect(const Camera*) override { return Rectf(); }

protected:
    ~GUIProbe() override = default;
};

IMPLEMENT_OBJECT_CLASS(GUIProbe)

namespace
{
// Before the engine starts (the test environment starts it).
const bool kProbeRegistered = (RegisterObjectClass<GUIProbe>(), true);

// The element registry and the draw log outlive a single test, so both are emptied before each
// one. The helpers build cameras with a GUI layer and probes in the middle of the viewport.
class GUILayerTest : public CameraTest
{
protected:
    void SetUp() override
    {
        CameraTest::SetUp();
        GetGUIElementRegistry().Clear();
        DrawLog().clear();
    }
    void TearDown() override
    {
        CameraTest::TearDown();
        // Cleared after the base tear-down, so that whatever that step leaves in the registry does
        // not reach the next test.
        GetGUIElementRegistry().Clear();
    }

    template<class T>
    T* Add(Quarn::GameObject& gameObject)
    {
        std::string error;
        // The expectation reports the error text but does not stop the test, so a failed add still
        // returns null.
        T* component = static_cast<T*>(AddComponent(gameObject, T::GetClassIDStatic(), nullptr, error));
        EXPECT_NE(component, nullptr) << error;
        return component;
    }
    Camera* NewGUICamera(const std::string& name, UInt32 mask = 0xFFFFFFFFu)
    {
        Camera* camera = NewCamera(name);
        camera->SetCullingMask(mask);
        Add<GUILayer>(camera->GetGameObject());
        return camera;
    }
    GUIProbe* NewProbe(const std::string& name, float z = 0.0f, int layer = 0)
    {
        return Add<GUIProbe>(*NewGameObject(name, Vector3f(0.5f, 0.5f, z), layer));
    }
    std::vector<std::string> TakeDraws()
    {
        std::vector<std::string> taken;
        // Swapping empties the log as it is read, so each check sees only the draws since the one
        // before.
        taken.swap(DrawLog());
        return taken;
    }
};
} // namespace

// Each case sets its states in a row before one frame, and only the last state may count. The
// registry's list has to stay empty until the layer draws, which shows that changes are held back
// until then.
TEST_F(GUILayerTest, ChangesTakeEffectAtTheNextLayerDrawing)
{
    NewGUICamera("Cam");
    struct Case
    {
        const char* name;
        std::vector<bool> states; // enabled states set one after the other before the frame
        bool drawn;
    };
    const Case cases[] = {
        { "enabled", { true }, true },
        { "enabled then disabled", { true, false }, false },
        { "disabled then enabled", { false, true }, true },
        { "disabled", { false }, false },
        { "toggled three times", { false, true, false }, false },
    };
    for (const Case& c : cases)
    {
        GUIProbe* probe = NewProbe("Probe");
        for (bool enabled : c.states)
            probe->SetEnabled(enabled);
        EXPECT_EQ(GetGUIElementRegistry().GetElements().size(), 0u) << c.name;
        RenderFrame();
        EXPECT_EQ(TakeDraws(), c.drawn ? std::vector<std::string> { "Probe by Cam" } : std::vector<std::string> {}) << c.name;
        // Destroying the object must take the probe out as well: the second frame draws nothing
        // and leaves the list empty, so the next case starts from the same state.
        DestroyObjectImmediately(&probe->GetGameObject());
        RenderFrame();
        EXPECT_TRUE(TakeDraws().empty()) << c.name;
        EXPECT_TRUE(GetGUIElementRegistry().GetElements().empty()) << c.name;
    }
}

// Four cameras see the same two probes: one masks out layer 3, one sees only layer 3, one has no
// GUI layer and one has it disabled. The depths 0 to 3 fix the order of the cameras and so the
// order of the log.
TEST_F(GUILayerTest, CullingMaskAndLayerPresence)
{
    Camera* excluding = NewGUICamera("Excluding", ~(1u << 3));
    excluding->SetDepth(0);
    Camera* including = NewGUICamera("Including", 1u << 3);
    including->SetDepth(1);
    Camera* bare = NewCamera("Bare");
    bare->SetDepth(2);
    Camera* disabledLayer = NewGUICamera("Disabled");
    disabledLayer->SetDepth(3);
    disabledLayer->QueryComponent<GUILayer>()->SetEnabled(false);
    NewProbe("OnThree", 0.0f, 3);
    NewProbe("OnZero", 0.0f, 0);
    RenderFrame();
    EXPECT_EQ(TakeDraws(), (std::vector<std::string> { "OnZero by Excluding", "OnThree by Including" }));
}

// The probes are made in the order Two, Zero, One, so neither creation order nor its reverse gives
// the expected log.
TEST_F(GUILayerTest, LocalDepthOrdersTheDrawing)
{
    NewGUICamera("Cam");
    NewProbe("Two", 2.0f);
    NewProbe("Zero", 0.0f);
    // Its parent sits far in front, but only its own local z counts.
    GUIProbe* one = NewProbe("One", 1.0f);
    Quarn::GameObject* parent = NewGameObject("Parent", Vector3f(0, 0, 50));
    one->QueryComponent<Transform>()->SetParent(parent->QueryComponent<Transform>(), false);
    // The local z is 1 while the parent's 50 puts the world z at 51; sorting by world depth would
    // draw this probe last.
    one->QueryComponent<Transform>()->SetLocalPosition(Vector3f(0.5f, 0.5f, 1.0f));
    RenderFrame();
    EXPECT_EQ(TakeDraws(), (std::vector<std::string> { "Zero by Cam", "One by Cam", "Two by Cam" }));
}

// In the third case scale 0 leaves only the inset around the centre: 0.5 * 40 - 16 = 4 and 0.5 *
// 60 - 8 = 22. The second case passes no camera and so gets the window's size.
TEST_F(GUILayerTest, GUITextureScreenRects)
{
    Camera* camera = NewCamera("Cam");
    // Half the window's width, so a rect taken from the window by mistake would differ from one
    // taken from the camera.
    camera->SetNormalizedViewportRect(Rectf(0, 0, 0.5f, 1));
    struct Case
    {
        Vector3f position, scale;
        Rectf inset;
        bool withCamera;
        Rectf expected;
    };
    // The window is 80 x 60; the camera's viewport 40 x 60.
    const Case cases[] = {
        { Vector3f(0.5f, 0.5f, 0), Vector3f(1, 1, 1), Rectf(), true, Rectf(0, 0, 40, 60) },
        { Vector3f(0.5f, 0.5f, 0), Vector3f(1, 1, 1), Rectf(), false, Rectf(0, 0, 80, 60) },
        { Vector3f(0.5f, 0.5f, 0), Vector3f(0, 0, 1), Rectf(-16, -8, 32, 16), true, Rectf(4, 22, 32, 16) },
        { Vector3f(0, 0, 0), Vector3f(0, 0, 1), Rectf(3, 4, 10, 20), false, Rectf(3, 4, 10, 20) },
    };
    for (const Case& c : cases)
    {
        Quarn::GameObject* gameObject = NewGameObject("Image", c.position);
        gameObject->QueryComponent<Transform>()->SetLocalScale(c.scale);
        GUITexture* texture = Add<GUITexture>(*gameObject);
        texture->m_PixelInset = c.inset;
        EXPECT_EQ(texture->GetScreenRect(c.withCamera ? camera : nullptr), c.expected) << c.position.x << " " << c.withCamera;
        EXPECT_EQ(texture->GetColor(), ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f));
    }
}

// The pixel-correct text of 40 x 16 around (40, 30) starts at (20, 22). Scaled, the width is 40 /
// 10 * 0.05 * 80 = 16 and the height 16 / 10 * 0.05 * 60 = 4.8, so the rect starts at (40 - 8, 30
// - 2.4).
TEST_F(GUILayerTest, GUITextScreenRects)
{
    Camera* camera = NewCamera("Cam");
    // Glyphs 10 by 16 pixels; "abcd" is 40 wide.
    Font* font = NewTestFont(10.0f, 16.0f);
    // The texts below set no material of their own, so the font brings one.
    font->m_DefaultMaterial = PPtr<Quarn::Material>(NewMaterial(NewShaderFromSource(kOpaqueShaderSource), ColorRGBAf(1, 1, 1, 1)));
    struct Case
    {
        const char* name;
        const char* text;
        bool pixelCorrect;
        Vector2f pixelOffset;
        Rectf expected;
    };
    // The camera sees the whole 80 x 60 window; the text is centred on the
    // middle of it (anchor 4).
    const Case cases[] = {
        { "pixel correct", "abcd", true, Vector2f(0, 0), Rectf(20, 22, 40, 16) },
        { "pixel offset", "abcd", true, Vector2f(10, 0), Rectf(30, 22, 40, 16) },
        // A tenth of the glyph size, 0.05 of the viewport per unit.
        { "scaled", "abcd", false, Vector2f(0, 0), Rectf(32, 27.6f, 16, 4.8f) },
        { "empty", "", true, Vector2f(0, 0), Rectf() },
    };
    for (const Case& c : cases)
    {
        Quarn::GameObject* gameObject = NewGameObject("Caption", Vector3f(0.5f, 0.5f, 0));
        GUIText* text = Add<GUIText>(*gameObject);
        text->m_Font = PPtr<Font>(font);
        text->m_Anchor = 4;
        text->m_Text = c.text;
        text->m_PixelCorrect = c.pixelCorrect;
        text->m_PixelOffset = c.pixelOffset;
        const Rectf rect = text->GetScreenRect(camera);
        // The scaled numbers, such as 27.6, have no exact float, hence the tolerance.
        EXPECT_NEAR(rect.x, c.expected.x, 1e-4f) << c.name;
        EXPECT_NEAR(rect.y, c.expected.y, 1e-4f) << c.name;
        EXPECT_NEAR(rect.width, c.expected.width, 1e-4f) << c.name;
        EXPECT_NEAR(rect.height, c.expected.height, 1e-4f) << c.name;
    }
    DeleteObjectLowLevel(font);
}
