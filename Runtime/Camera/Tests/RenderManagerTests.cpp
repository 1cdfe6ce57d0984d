// The render manager: camera order, changes asked for during a pass, the
// current camera and viewport, the window, and the drawables at render queues.

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Misc/GameObjectUtility.h"

namespace
{
// A reference that no longer resolves becomes "<gone>", so a list that still holds a destroyed
// camera fails its comparison with a readable entry instead of a null dereference.
std::vector<std::string> Names(const RenderManager::CameraContainer& cameras)
{
    std::vector<std::string> names;
    for (const PPtr<Camera>& entry : cameras)
    {
        Camera* camera = entry.Resolve();
        names.push_back(camera != nullptr ? camera->GetName() : "<gone>");
    }
    return names;
}

// The cameras a frame rendered, in order, as their probes saw "OnPreRender".
std::vector<std::string> RenderedCameras()
{
    // Taking the log also empties it, so a second call reports just the frames rendered since the
    // first. A camera that got as far as "OnPreCull" and was then dropped does not count as
    // rendered.
    std::vector<std::string> rendered;
    for (const std::string& entry : TakeProbeLog())
    {
        // The space belongs to the search text, so the name comes out bare: "c1 OnPreRender"
        // matches at 2 and gives "c1".
        const size_t at = entry.find(" OnPreRender");
        if (at != std::string::npos)
            rendered.push_back(entry.substr(0, at));
    }
    return rendered;
}

struct CountingRenderable : Renderable
{
    void Render() override { ++renders; }
    int renders = 0;
};
} // namespace

TEST_F(CameraTest, CamerasRenderByDepthEqualDepthsInTheOrderTheyCame)
{
    // Camera i is named "c" plus i and gets depths[i]. In the first case c1 leads with -1, while
    // c0 and c2 tie at 0 and keep the order in which they were enabled.
    struct Case
    {
        std::vector<float> depths;
        std::vector<std::string> order;
    };
    const Case cases[] = {
        { { 0, -1, 0 }, { "c1", "c0", "c2" } },
        { { 3, 2, 1 }, { "c2", "c1", "c0" } },
        { { 1, 1, 1 }, { "c0", "c1", "c2" } },
        { { -5, 10, 0.5f }, { "c0", "c2", "c1" } },
    };
    for (const Case& c : cases)
    {
        std::vector<Camera*> cameras;
        for (size_t i = 0; i < c.depths.size(); ++i)
        {
            Quarn::GameObject* gameObject = NewGameObject("c" + std::to_string(i));
            Camera* camera = AddCamera(*gameObject);
            // Disabled while its depth is set, because the depth counts at the moment a camera is
            // added to the list.
            camera->SetEnabled(false);
            camera->SetDepth(c.depths[i]);
            AddProbe(*gameObject);
            cameras.push_back(camera);
        }
        // Enabling in index order is what fixes the "order they came" for equal depths.
        for (Camera* camera : cameras)
            camera->SetEnabled(true);
        EXPECT_EQ(Names(Manager().GetOnscreenCameras()), c.order);
        RenderFrame();
        EXPECT_EQ(RenderedCameras(), c.order);
        // The next case uses the same names, so these cameras must be gone first. Outside a pass a
        // destroyed camera leaves the list at once.
        for (Camera* camera : cameras)
            DestroyObjectImmediately(&camera->GetGameObject());
        EXPECT_TRUE(Manager().GetOnscreenCameras().empty());
    }
}

TEST_F(CameraTest, ADepthChangeTakesEffectWhenTheCameraIsAddedAgain)
{
    Camera* a = NewCamera("a");
    Camera* b = NewCamera("b");
    // The list keeps the place a was given when it was added. Only the disabling and enabling
    // below sorts it again, with its 5 now behind b's untouched depth.
    a->SetDepth(5);
    EXPECT_EQ(Names(Manager().GetOnscreenCameras()), (std::vector<std::string> { "a", "b" }));
    a->SetEnabled(false);
    a->SetEnabled(true);
    EXPECT_EQ(Names(Manager().GetOnscreenCameras()), (std::vector<std::string> { "b", "a" }));
    // A camera changed at run time and awoken again is re-sorted.
    b->SetDepth(9);
    // Here 9 goes behind a's 5 without the camera having been disabled in between.
    b->Awake(kAwakeCreatedAtRunTime);
    EXPECT_EQ(Names(Manager().GetOnscreenCameras()), (std::vector<std::string> { "a", "b" }));
}

TEST_F(CameraTest, CamerasChangedDuringAPassChangeTheListsWhenItEnds)
{
    Quarn::GameObject* first = NewGameObject("first");
    AddCamera(*first);
    AddProbe(*first);
    Quarn::GameObject* second = NewGameObject("second");
    Camera* secondCamera = AddCamera(*second);
    AddProbe(*second);
    Quarn::GameObject* third = NewGameObject("third");
    Camera* thirdCamera = AddCamera(*third);
    // The depth is set before the hook enables the camera, so that it is sorted by -1 when the
    // pass ends.
    thirdCamera->SetDepth(-1);
    thirdCamera->SetEnabled(false);
    AddProbe(*third);
    // Drops what the setup may have logged, so that the names read below come from the frame
    // alone.
    TakeProbeLog();

    // The first camera's "OnPreCull" disables the second and enables the
    // third, which sorts before both.
    first->QueryComponent<RenderMessageProbe>()->m_Hook = [&](RenderMessageProbe&, const std::string& message) {
        // The hook hears each message of its probe, so it has to pick out the one it acts on. It
        // holds the locals by reference and must not run after the test body has ended.
        if (message != "OnPreCull")
            return;
        secondCamera->SetEnabled(false);
        thirdCamera->SetEnabled(true);
        EXPECT_EQ(Names(Manager().GetOnscreenCameras()), (std::vector<std::string> { "first", "second" })) << "the lists wait";
    };
    RenderFrame();
    // The second is still listed when its turn comes, but is passed over as disabled. The third is
    // enabled but not yet listed, so it waits for the next frame.
    EXPECT_EQ(RenderedCameras(), (std::vector<std::string> { "first" }));
    EXPECT_EQ(Names(Manager().GetOnscreenCameras()), (std::vector<std::string> { "third", "first" }));

    // A camera destroyed during the pass is skipped, and leaves at its end.
    secondCamera->SetEnabled(true);
    // Enabled between passes, the second joins at once, behind the first, whose depth it shares.
    EXPECT_EQ(Names(Manager().GetOnscreenCameras()), (std::vector<std::string> { "third", "first", "second" }));
    // This replaces the earlier hook. The third camera renders before the first, so the
    // destruction falls between a camera already done and one still to come.
    first->QueryComponent<RenderMessageProbe>()->m_Hook = [&](RenderMessageProbe&, const std::string& message) {
        if (message == "OnPreCull")
            DestroyObjectImmediately(second);
    };
    RenderFrame();
    EXPECT_EQ(RenderedCameras(), (std::vector<std::string> { "third", "first" }));
    // A destroyed camera left in the list would show up here as "<gone>".
    EXPECT_EQ(Names(Manager().GetOnscreenCameras()), (std::vector<std::string> { "third", "first" }));
}

TEST_F(CameraTest, ACameraDisabledByItsOwnPreCullIsNotRendered)
{
    Quarn::GameObject* gameObject = NewGameObject("shy");
    Camera* camera = AddCamera(*gameObject);
    AddProbe(*gameObject)->m_Hook = [camera](RenderMessageProbe&, const std::string& message) {
        if (message == "OnPreCull")
            camera->SetEnabled(false);
    };
    RenderFrame();
    // The whole log is compared, which also rules out an "OnPostRender" for a camera that stopped
    // after culling.
    EXPECT_EQ(TakeProbeLog(), (std::vector<std::string> { "shy OnPreCull" }));
    EXPECT_TRUE(Manager().GetOnscreenCameras().empty());
}

TEST_F(CameraTest, RemovingTheCurrentCameraMakesTheFirstOnscreenOneCurrent)
{
    Camera* a = NewCamera("a");
    Camera* b = NewCamera("b");
    RenderFrame();
    // The pass leaves its last camera current when it ends, which gives the removal below
    // something to replace.
    EXPECT_EQ(Manager().GetCurrentCamera(), b) << "the last one visited";
    b->SetEnabled(false);
    EXPECT_EQ(Manager().GetCurrentCamera(), a);
    a->SetEnabled(false);
    EXPECT_EQ(Manager().GetCurrentCamera(), nullptr);
    // With no current camera the call reports false, so a caller has to check the result before
    // using the rect.
    Rectf rect;
    EXPECT_FALSE(Manager().GetCurrentCameraPixelRect(rect));
}

TEST_F(CameraTest, OffscreenCamerasLeaveTheScreensViewportAlone)
{
    RenderTexture* target = NewObject<RenderTexture>();
    target->SetDefaults();
    target->SetWidth(32);
    target->SetHeight(16);
    target->Awake(kAwakeCreatedAtRunTime);
    Camera* offscreen = NewCamera("offscreen");
    // Enabled again only once the target is set, so that the camera is filed among the offscreen
    // ones and not for the window.
    offscreen->SetEnabled(false);
    offscreen->SetTargetTexture(target);
    // The right half of 32 x 16 has an aspect of 1; the whole texture would give 2.
    offscreen->SetNormalizedViewportRect(Rectf(0.5f, 0, 0.5f, 1));
    offscreen->SetEnabled(true);
    EXPECT_EQ(Names(Manager().GetOffscreenCameras()), (std::vector<std::string> { "offscreen" }));
    EXPECT_TRUE(Manager().GetOnscreenCameras().empty());
    EXPECT_FLOAT_EQ(offscreen->GetAspect(), 1.0f) << "16 x 16 of the texture";

    // The pointer leads to the manager's own four numbers, so the values written through it stand
    // in for a screen viewport that the offscreen pass must leave as it was.
    int* viewport = Manager().GetCurrentViewport();
    const int before[4] = { 1, 2, 3, 4 };
    std::copy(before, before + 4, viewport);
    Manager().RenderOffscreenCameras();
    EXPECT_EQ(std::vector<int>(viewport, viewport + 4), std::vector<int>(before, before + 4));
    DeleteObjectLowLevel(target);
}

TEST_F(CameraTest, TheWindowRectSetsEveryImplicitAspect)
{
    Camera* camera = NewCamera("camera");
    // In the 320 x 480 window the right half starts at x = 160 and is 160 wide, and 160 / 480
    // gives the aspect of 1/3.
    camera->SetNormalizedViewportRect(Rectf(0.5f, 0, 0.5f, 1));
    Manager().SetWindowRect(Rectf(0, 0, 320, 480));
    EXPECT_EQ(camera->ComputePixelRect(), Rectf(160, 0, 160, 480));
    EXPECT_FLOAT_EQ(camera->GetAspect(), 1.0f / 3.0f);
    EXPECT_EQ(Manager().GetWindowSizeRect(), Rectf(0, 0, 320, 480));
    // The offset of 10, 20 is dropped from the size rect and has no part in the aspect: half of
    // 100 over 50 is 1.
    Manager().SetWindowRect(Rectf(10, 20, 100, 50));
    EXPECT_FLOAT_EQ(camera->GetAspect(), 1.0f);
    EXPECT_EQ(Manager().GetWindowSizeRect(), Rectf(0, 0, 100, 50));
    EXPECT_EQ(Manager().GetUnrotatedWindowRect(), Rectf(10, 20, 100, 50)) << "the second rect is the first without one";
}

TEST_F(CameraTest, ARenderableUnderTwoQueuesLeavesBothAtOnce)
{
    CountingRenderable halo, projector;
    Manager().AddRenderable(&halo, 3000);
    Manager().AddRenderable(&projector, 3000);
    // Added last but listed first, since the queue decides before the order of adding. Under 3000
    // the halo stays ahead of the projector, which came after it.
    Manager().AddRenderable(&halo, 2000);
    std::vector<std::pair<int, Renderable*>> entries(Manager().GetRenderables().begin(), Manager().GetRenderables().end());
    EXPECT_EQ(entries, (std::vector<std::pair<int, Renderable*>> { { 2000, &halo }, { 3000, &halo }, { 3000, &projector } }));
    // The call names no queue, so it has to find the entries under both 2000 and 3000.
    Manager().RemoveRenderable(&halo);
    entries.assign(Manager().GetRenderables().begin(), Manager().GetRenderables().end());
    EXPECT_EQ(entries, (std::vector<std::pair<int, Renderable*>> { { 3000, &projector } }));
    // The manager holds plain pointers to these locals, so they must be taken out before they go
    // out of scope.
    Manager().RemoveRenderable(&projector);
}
