// Halos, lens flares, projectors, wind zones and trees on the camera tests'
// window and device: the managers' bookkeeping, the geometry they hand the
// device, and what they leave undrawn.

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Camera/FlareManager.h"
#include "Runtime/Camera/HaloManager.h"
#include "Runtime/Camera/LensFlare.h"
#include "Runtime/Camera/Projector.h"
#include "Runtime/Camera/RenderLayers/FlareLayer.h"
#include "Runtime/Camera/RenderLoops/ReplacementRenderLoop.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Camera/WindZone.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Math/Ray.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/TransferFunctions/BinaryReadTransfer.h"
#include "Runtime/Serialize/TransferFunctions/BinaryWriteTransfer.h"
#include "Runtime/Utilities/Tests/LogCapture.h"
#include "cmake/ScratchFolder.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderTags.h"

#include "Runtime/Camera/Tests/WindowReferenceGL.h"

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <cmath>
#include <cstring>

namespace FlareHaloTests
{

namespace
{
// Flares, projectors, wind zones and trees are not in the start-up class
// list; these tests add them, so this process registers them.
struct RegisterEffectClasses
{
    // The global declared with this struct runs this constructor during static initialization, so
    // the class ids are registered before a test body passes one of them to Object::Produce or
    // AddComponent.
    RegisterEffectClasses()
    {
        RegisterObjectClass<Flare>();
        RegisterObjectClass<LensFlare>();
        RegisterObjectClass<Halo>();
        RegisterObjectClass<Projector>();
        RegisterObjectClass<Tree>();
        RegisterObjectClass<WindZone>();
    }
} gRegisterEffectClasses;

// Vertex colour only, added, no depth writes: the built-in halo and flare
// shaders without their textures.
const char* const kAddedVertexColourSource = R"(
Shader "Test/AddedVertexColour" {
    SubShader {
        Pass {
            Lighting Off
            Cull Off
            ZWrite Off
            Fog { Mode Off }
            Blend One One
            BindChannels {
                Bind "Vertex", vertex
                Bind "Color", color
            }
        }
    }
})";

// A shader whose first pass gives no channels to draw with: a grab pass.
const char* const kUnusableShaderSource = R"(
Shader "Test/GrabOnly" {
    SubShader {
        GrabPass { }
    }
})";

// BuildStrip writes straight into an array of these, so the order and size of the fields must stay
// those of the vertices it produces: position, packed colour, then texture coordinates.
struct HaloStripVertex
{
    float x, y, z;
    ColorRGBA32 color;
    float u, v;
};

// Produces a manager, gives it its defaults and puts it in the manager table. Awake is
// deliberately not part of this: a manager made here answers calls on its data but is not in the
// camera manager's list of renderables, so tests that need halos on screen install an awakened one
// instead. The table does not take over deletion; the caller has to delete the object and clear
// the slot.
template<class T>
T* MakeEffectManager(int slot)
{
    T* manager = static_cast<T*>(Object::Produce(T::GetClassIDStatic()));
    manager->SetDefaults();
    GetManagerTable().managers[slot] = manager;
    return manager;
}

// A physics stand-in: reports a hit for rays that pass within radius of a point.
class SphereBlocker : public GlobalGameManager
{
public:
    // Built directly on a test's stack rather than through Object::Produce, so the fixture must
    // take its address out of the manager table once the test body has returned.
    SphereBlocker() : GlobalGameManager(nullptr, kCreateObjectDefault) {}
    // Finds the point of the ray nearest to m_Centre and compares its distance with m_Radius. The
    // ray direction has to be of unit length, since the dot product is used as a distance along
    // the ray. The call count and the mask are recorded before the early return, so misses are
    // noted too.
    bool RaycastAny(const Ray& ray, float distance, int layerMask) override
    {
        ++m_Casts;
        m_LastMask = layerMask;
        const Vector3f toCentre = m_Centre - ray.origin;
        const float along = Dot(toCentre, ray.direction);
        // A centre behind the origin or further away than the ray's end does not block. With the
        // centre at depth 15, a ray that ends at a source at depth 10 gets past, while one to a
        // source at depth 20 can be stopped.
        if (along < 0.0f || along > distance)
            return false;
        // Squared lengths are compared, which saves a square root; a ray that just touches the
        // sphere counts as a hit.
        return SqrMagnitude(toCentre - ray.direction * along) <= m_Radius * m_Radius;
    }
    Vector3f m_Centre { 0, 0, 1000 };
    float m_Radius = 0.0f;
    int m_Casts = 0;
    int m_LastMask = 0;
};
} // namespace

// Adds to the camera fixture a halo manager in its table slot and a list of flares made by hand.
// Both belong to this class: a test that replaces the manager must delete the old one and store
// the new one in m_Halos, or TearDown would delete a dead pointer.
class EffectsTest : public CameraTest
{
protected:
    void SetUp() override
    {
        CameraTest::SetUp();
        m_Halos = MakeEffectManager<HaloManager>(kHaloManager);
    }

    // The order matters. The physics slot is cleared first because it may point at a SphereBlocker
    // local to the finished test. The halo manager and the flares are deleted only after the base
    // class has torn down, so components that go away there can still reach them.
    void TearDown() override
    {
        GetManagerTable().managers[kPhysicsManager] = nullptr;
        CameraTest::TearDown();
        if (m_Halos != nullptr)
            DeleteObjectLowLevel(m_Halos);
        GetManagerTable().managers[kHaloManager] = nullptr;
        // These materials are set through free functions and not held by the fixture, so without
        // the reset the next test would begin with this test's materials in place.
        SetFlareMaterial(nullptr);
        SetHaloMaterial(nullptr);
        for (Object* flare : m_Flares)
            DeleteObjectLowLevel(flare);
    }

    // Returns an awakened flare holding the given number of default elements; zero is allowed and
    // leaves it empty. The flare is remembered in m_Flares and deleted in TearDown, so a test must
    // not delete it itself.
    Flare* NewFlare(int elements)
    {
        Flare* flare = static_cast<Flare*>(Object::Produce(Flare::GetClassIDStatic()));
        flare->SetDefaults();
        flare->Awake(kAwakeCreatedAtRunTime);
        flare->GetElements().assign(static_cast<size_t>(elements), FlareElement());
        m_Flares.push_back(flare);
        return flare;
    }

    // Goes through AddComponent by class id, as the engine does, so the component is hooked up to
    // its game object. On an active object it is enabled at once, which is why tests that need
    // settings in place beforehand deactivate the object first. A refusal is reported with the
    // engine's own error text.
    template<class T>
    T* Add(Quarn::GameObject& gameObject)
    {
        std::string error;
        T* component = static_cast<T*>(AddComponent(gameObject, T::GetClassIDStatic(), nullptr, error));
        EXPECT_NE(component, nullptr) << error;
        return component;
    }

    // Makes room for the worst case, 21 vertices for each halo in the manager, then shrinks to
    // what BuildStrip reports. BuildStrip returns a number of halos, not of vertices: with one
    // halo in the list the result holds 21 vertices when it is drawn and none when it is skipped.
    std::vector<HaloStripVertex> Strip(const Camera& camera)
    {
        std::vector<HaloStripVertex> vertices(m_Halos->GetHalos().size() * 21);
        vertices.resize(static_cast<size_t>(m_Halos->BuildStrip(camera, vertices.data())) * 21);
        return vertices;
    }

    HaloManager* m_Halos = nullptr;
    std::vector<Object*> m_Flares;
};

// ---- Halos ----

TEST_F(EffectsTest, HaloHandlesGrowFromOneAndReuseOnlyTheLast)
{
    // The expected handles follow the last entry's handle plus one. After four additions, deleting
    // 4 leaves 3 last, so 4 comes again; deleting 2 then leaves 1, 3, 4, so the next is 5 and the
    // list reads 1, 3, 4, 5.
    EXPECT_EQ(m_Halos->AddHalo(), 1);
    EXPECT_EQ(m_Halos->AddHalo(), 2);
    EXPECT_EQ(m_Halos->AddHalo(), 3);
    EXPECT_EQ(m_Halos->AddHalo(), 4);
    m_Halos->DeleteHalo(4);
    EXPECT_EQ(m_Halos->AddHalo(), 4);
    m_Halos->DeleteHalo(2);
    EXPECT_EQ(m_Halos->AddHalo(), 5) << "a handle freed in the middle is not reused";
    ASSERT_EQ(m_Halos->GetHalos().size(), 4u);
    EXPECT_EQ(m_Halos->GetHalos()[1].handle, 3) << "later entries move up, keeping their order";
    // Handle 99 was not handed out. Updating it must not create an entry and deleting it must not
    // remove another one, so the size stays at four.
    m_Halos->UpdateHalo(99, Vector3f(1, 2, 3), ColorRGBA32(1, 2, 3, 4), 2.0f, 8);
    m_Halos->DeleteHalo(99);
    EXPECT_EQ(m_Halos->GetHalos().size(), 4u) << "an unknown handle changes nothing";
}

TEST_F(EffectsTest, HaloStripFadesNearTheCameraAndSkipsWhatItMustNot)
{
    Camera* camera = NewCamera("Camera");
    // Sees every layer but 5, which the last case uses for its halo.
    camera->SetCullingMask(~(1u << 5));
    struct Case
    {
        const char* name;
        float depth;
        int layer;
        bool drawn;
        ColorRGBA32 color;
    };
    // Size 1: f = -255 * z - 255 + 0.5, floored, scales the colour by f / 256.
    const Case cases[] = {
        { "depth 1.5 is halved (f 128)", 1.5f, 0, true, ColorRGBA32(100, 50, 25, 127) },
        { "depth 2.5 keeps its colour", 2.5f, 0, true, ColorRGBA32(200, 100, 50, 255) },
        { "depth 0.5 is not wholly in front", 0.5f, 0, false, ColorRGBA32() },
        { "behind the camera", -3.0f, 0, false, ColorRGBA32() },
        { "a layer the camera does not see", 4.0f, 5, false, ColorRGBA32() },
    };
    for (const Case& c : cases)
    {
        // Each case adds its own halo and removes it at the end of the loop, so the strip
        // describes that halo alone and its length is either 21 or 0.
        const int handle = m_Halos->AddHalo();
        m_Halos->UpdateHalo(handle, Vector3f(0.25f, -0.5f, c.depth), ColorRGBA32(200, 100, 50, 255), 1.0f, 1u << c.layer);
        const std::vector<HaloStripVertex> strip = Strip(*camera);
        // This has to be an ASSERT: the checks below index the strip up to vertex 20, which does
        // not exist when the halo was left out.
        ASSERT_EQ(strip.size(), c.drawn ? 21u : 0u) << c.name;
        if (c.drawn)
        {
            // The strip opens with the centre twice, so vertex 0 is the centre and vertex 2 the
            // first outer corner. For depth 1.5 the channels are 200 * 128 >> 8 = 100, then 50 and
            // 25, and alpha 255 * 128 >> 8 = 127, because the shift drops the remainder. Depth 2.5
            // lies beyond twice the size and is not scaled.
            const HaloStripVertex& centre = strip[0];
            EXPECT_EQ(centre.color.r, c.color.r) << c.name;
            EXPECT_EQ(centre.color.g, c.color.g) << c.name;
            EXPECT_EQ(centre.color.b, c.color.b) << c.name;
            EXPECT_EQ(centre.color.a, c.color.a) << c.name;
            // Camera space looks down -z; the centre is lifted a third of the size towards the camera.
            EXPECT_FLOAT_EQ(centre.x, 0.25f) << c.name;
            EXPECT_FLOAT_EQ(centre.z, -c.depth + 0.333f) << c.name;
            EXPECT_FLOAT_EQ(strip[2].x, centre.x - 1.0f) << c.name << ": the left corner";
            EXPECT_FLOAT_EQ(strip[2].z, -c.depth) << c.name;
            EXPECT_FLOAT_EQ(strip[20].x, centre.x) << c.name << ": the strip ends on a doubled centre";
        }
        m_Halos->DeleteHalo(handle);
    }
}

TEST_F(EffectsTest, HaloManagerDrawsAmongTransparentObjectsAndLeavesWhenDestroyed)
{
    // A second manager beside the fixture's. The fixture's was not awakened and so is not listed,
    // which lets the final check demand an entirely empty list.
    HaloManager* halos = static_cast<HaloManager*>(Object::Produce(HaloManager::GetClassIDStatic()));
    halos->Awake(kAwakeCreatedAtRunTime);
    halos->Awake(kAwakeCreatedAtRunTime);
    // Counts how often this manager is listed and checks the queue of each entry on the way.
    // Counting, rather than stopping at the first find, is what would reveal a double registration
    // by the second Awake.
    const auto entries = [&] {
        int count = 0;
        for (const auto& [queue, renderable] : Manager().GetRenderables())
        {
            if (renderable == static_cast<Renderable*>(halos))
            {
                EXPECT_EQ(queue, 3000);
                ++count;
            }
        }
        return count;
    };
    EXPECT_EQ(entries(), 1) << "woken twice, listed once";
    // The list holds plain pointers, so destroying the manager has to take its entry out;
    // otherwise the next frame would call into freed memory.
    DeleteObjectLowLevel(halos);
    EXPECT_EQ(Manager().GetRenderables().size(), 0u);
}

TEST_F(EffectsTest, HaloComponentHoldsAnEntryWhileEnabled)
{
    Quarn::GameObject* gameObject = NewGameObject("Glow", Vector3f(1, 2, 3), 4);
    Halo* halo = Add<Halo>(*gameObject);
    ASSERT_EQ(m_Halos->GetHalos().size(), 1u);
    // This refers to an element inside the manager's list, so it may be read only until the
    // component is disabled, which removes the entry. The size of 5 and the red of 128 are the
    // component's own defaults, as the test sets neither.
    const HaloEntry& entry = m_Halos->GetHalos()[0];
    EXPECT_EQ(entry.handle, halo->GetHandle());
    EXPECT_EQ(entry.layers, 1u << 4);
    EXPECT_FLOAT_EQ(entry.size, 5.0f);
    EXPECT_EQ(entry.color.r, 128);
    EXPECT_FLOAT_EQ(entry.position.y, 2.0f);
    halo->SetEnabled(false);
    EXPECT_TRUE(m_Halos->GetHalos().empty());
    // Handles start at 1, so 0 stands for holding no entry.
    EXPECT_EQ(halo->GetHandle(), 0);
}

// Without a material, or with one whose pass cannot be set, no halo reaches
// the window; with a usable one the same halo does.
TEST_F(EffectsTest, HalosAreDrawnOnlyWithAUsablePass)
{
    Camera* camera = NewCamera("Camera");
    camera->SetClearFlags(Camera::kClearSolidColor);
    camera->SetBackgroundColor(ColorRGBAf(0, 0, 0, 1));
    // The fixture's manager was not awakened and would not be drawn, so an awakened one takes its
    // place in the table. It is also stored in m_Halos, which makes TearDown delete this one; the
    // old one is deleted here and only here.
    HaloManager* halos = static_cast<HaloManager*>(Object::Produce(HaloManager::GetClassIDStatic()));
    DeleteObjectLowLevel(m_Halos);
    m_Halos = halos;
    GetManagerTable().managers[kHaloManager] = halos;
    halos->Awake(kAwakeCreatedAtRunTime);
    const int handle = halos->AddHalo();
    // The last argument is a mask of layers, so 1 means layer 0. At depth 5 and size 1 the halo is
    // too far off to fade, and it sits on the camera's axis, so the middle pixel shows it at full
    // red.
    halos->UpdateHalo(handle, Vector3f(0, 0, 5), ColorRGBA32(255, 0, 0, 255), 1.0f, 1);

    struct Case
    {
        const char* name;
        const char* source;
        bool drawn;
    };
    // The usable pass comes last and acts as the control: the same camera, manager and halo do
    // reach the window, so the black pixels of the first two cases come from the material alone.
    const Case cases[] = {
        { "no material", nullptr, false },
        { "a pass that cannot be set", kUnusableShaderSource, false },
        { "a usable pass", kAddedVertexColourSource, true },
    };
    for (const Case& c : cases)
    {
        SetHaloMaterial(c.source != nullptr ? NewMaterial(NewShaderFromSource(c.source), ColorRGBAf(1, 1, 1, 1)) : nullptr);
        RenderFrame();
        const Rgba centre = WindowPixel(40, 30);
        EXPECT_EQ(centre[0] > 0, c.drawn) << c.name << ": red " << int(centre[0]);
    }
}

// ---- Flares ----

TEST_F(EffectsTest, FlareImageRectanglesFollowTheLayout)
{
    struct Case
    {
        const char* name;
        int layout;
        int image;
        FlareImageRect rect;
    };
    // The inset kept from an image's edges, used for both axes. It is far larger than the
    // tolerance of 1e-6 below, so an inset that is missing or applied twice fails the comparison.
    // For the 3 x 3 grid, image 4 is column 4 % 3 = 1 and row 4 / 3 = 1, hence a span from 1/3 +
    // 0.01 to 2/3 - 0.01 on both axes.
    const float h = 0.01f;
    const Case cases[] = {
        { "large of large and four small", 0, 0, { h, 1 - h, h, 0.5f - h } },
        { "fourth small of large and four small", 0, 4, { 0.5f + h, 1 - h, 0.75f + h, 1 - h } },
        { "large of eight small: no left or top inset", 1, 0, { 0, 1 - h, 0, 0.5f - h } },
        { "second medium", 1, 2, { 0, 0.5f - h, 0.75f, 1 - h } },
        { "last small of eight", 1, 10, { 0.75f + h, 1 - h, 0.875f + h, 1 - h } },
        { "single image", 2, 0, { h, 1 - h, h, 1 - h } },
        { "3 x 3 grid, centre", 4, 4, { h + 1.0f / 3, 2.0f / 3 - h, h + 1.0f / 3, 2.0f / 3 - h } },
    };
    for (const Case& c : cases)
    {
        const FlareImageRect r = Flare::GetImageRect(c.layout, c.image, h, h);
        EXPECT_NEAR(r.x0, c.rect.x0, 1e-6f) << c.name;
        EXPECT_NEAR(r.x1, c.rect.x1, 1e-6f) << c.name;
        EXPECT_NEAR(r.y0, c.rect.y0, 1e-6f) << c.name;
        EXPECT_NEAR(r.y1, c.rect.y1, 1e-6f) << c.name;
    }
}

TEST_F(EffectsTest, FlareElementsReadTheSameInPlaceAndFromTheResourceImage)
{
    // This flare is the expected value for all the reads below. Its elements differ from each
    // other and from the defaults in several fields, and the third is a plain default one, so
    // fields swapped or records shifted between elements show up.
    Flare* stored = NewFlare(0);
    FlareElement a;
    a.m_ImageIndex = 3;
    a.m_Position = 1.5f;
    a.m_Size = 0.25f;
    a.m_Color = ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f);
    a.m_UseLightColor = false;
    a.m_Rotate = true;
    a.m_Zoom = false;
    FlareElement b;
    b.m_ImageIndex = 7;
    b.m_Position = -0.5f;
    b.m_Color = ColorRGBAf(1.0f, 0.5f, 0.0f, 1.0f);
    b.m_Rotate = true;
    b.m_Fade = false;
    stored->GetElements() = { a, b, FlareElement() };
    // Compares floats exactly, which is right here because values are stored and loaded bit for
    // bit. The size check is an ASSERT; it leaves only this lambda, but that is enough to keep the
    // loop from indexing a list that is too short.
    auto expectElements = [&](Flare& read) {
        ASSERT_EQ(3u, read.GetElements().size());
        for (size_t i = 0; i < 3; ++i)
        {
            const FlareElement& want = stored->GetElements()[i];
            const FlareElement& got = read.GetElements()[i];
            EXPECT_EQ(want.m_ImageIndex, got.m_ImageIndex) << i;
            EXPECT_EQ(want.m_Position, got.m_Position) << i;
            EXPECT_EQ(want.m_Size, got.m_Size) << i;
            EXPECT_TRUE(want.m_Color == got.m_Color) << i;
            EXPECT_EQ(want.m_UseLightColor, got.m_UseLightColor) << i;
            EXPECT_EQ(want.m_Rotate, got.m_Rotate) << i;
            EXPECT_EQ(want.m_Zoom, got.m_Zoom) << i;
            EXPECT_EQ(want.m_Fade, got.m_Fade) << i;
        }
    };
    // Runs a write over a memory buffer and returns the bytes. The caller passes the part to be
    // written as a function, so the same steps serve a whole flare, its elements alone or a few
    // loose fields. The transfer is ended before the buffer is handed back.
    auto write = [](int options, auto&& transferTo) {
        std::vector<UInt8> bytes;
        MemoryCacher cache(bytes);
        BinaryWriteTransfer transfer(options);
        transfer.Begin(cache);
        transferTo(transfer);
        transfer.End();
        return bytes;
    };

    // In place: the whole flare written and read back.
    std::vector<UInt8> whole = write(kNoTransferOptions, [&](BinaryWriteTransfer& transfer) { stored->Transfer(transfer); });
    // Starts with one element, not none, so the read has to replace what is there; appending to it
    // would give four.
    Flare* inPlace = NewFlare(1);
    {
        MemoryCacher cache(whole);
        BinaryReadTransfer transfer;
        transfer.Init(cache, 0, static_cast<int>(whole.size()));
        inPlace->Transfer(transfer);
        // End returns how many bytes were read. Equality with the size written shows that reading
        // and writing walk through the same fields, with nothing left over.
        EXPECT_EQ(static_cast<int>(whole.size()), transfer.End());
        EXPECT_FALSE(transfer.DidReadFail());
    }
    expectElements(*inPlace);
    // Writing the copy again and comparing bytes also covers whatever the flare stores besides its
    // elements, which expectElements does not look at.
    EXPECT_EQ(whole, write(kNoTransferOptions, [&](BinaryWriteTransfer& transfer) { inPlace->Transfer(transfer); }));

    // From the image: the elements' records there (after 8 other bytes), and
    // in the stream only "ri_size" and "ri_offset", then the next field.
    ScratchFolder folder;
    // The whole image path is run in both byte orders, with the records and the stream written
    // under the same options, since data in the image has to be swapped just like data in the
    // stream.
    for (int options : { static_cast<int>(kNoTransferOptions), static_cast<int>(kSwapEndianess) })
    {
        SCOPED_TRACE(options == kSwapEndianess ? "swapped" : "native");
        std::vector<UInt8> elements = write(options, [&](BinaryWriteTransfer& transfer) { stored->TransferElements(transfer); });
        // A count of 4 bytes, then 32 for each element: 4 each for image index, position and size,
        // 16 for the colour and 4 single-byte flags. The offsets used below rest on this layout.
        ASSERT_EQ(4u + 3u * 32u, elements.size());
        // Filler ahead of the records, so a reader that ignored the offset and started at 0 would
        // pick up wrong values.
        std::vector<UInt8> imageBytes(8, 0xAB);
        // The count is left behind: in the image only the records are stored, and their number
        // comes from the stream. The image is then 8 + 96 = 104 bytes. The byte changed next
        // belongs to an element whose m_Rotate is already true, so the expected values stay the
        // same.
        imageBytes.insert(imageBytes.end(), elements.begin() + 4, elements.end());
        // Any byte but 0 is a true bool: the second element's m_Rotate.
        imageBytes[8 + 32 + 29] = 2;
        const std::string imagePath = folder / "flare.resourceImage";
        ASSERT_TRUE(WriteWholeFile(imageBytes.data(), static_cast<int>(imageBytes.size()), imagePath));
        ResourceImage image(imagePath, false);
        // The table is indexed by the kind of resource image; only the slot that kResourceImage
        // selects is filled.
        ResourceImage* images[kNbResourceImages] = { nullptr, &image, nullptr };

        struct Case
        {
            const char* name;
            UInt32 offset;
            bool held;
        };
        // Three records take 96 bytes. From offset 8 they end at 104, exactly the image's length,
        // so this is also the edge case that must still succeed; from offset 20 they would end at
        // 116 and must be refused.
        const Case cases[] = { { "inside the image", 8, true }, { "past the image's end", 20, false } };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            // Builds the stream a reader sees when the elements live in the image: the number of
            // elements, the byte offset and then an unrelated field that serves as a marker.
            std::vector<UInt8> reference = write(options, [&](BinaryWriteTransfer& transfer) {
                UInt32 size = 3, offset = c.offset;
                SInt32 next = 42;
                transfer.Transfer(size, "ri_size");
                transfer.Transfer(offset, "ri_offset");
                transfer.Transfer(next, "next");
            });
            MemoryCacher cache(reference);
            BinaryReadTransfer transfer(options, images);
            transfer.Init(cache, 0, static_cast<int>(reference.size()));
            // Set up before the read so that it catches the message about a failed load: one for
            // the bad offset and none for the good one.
            LogCapture log;
            Flare* fromImage = NewFlare(1);
            // The selection directs the elements' next read to the image. It lasts for one use:
            // TransferElements must leave it cleared, or the field after it would be looked for in
            // the image as well.
            transfer.SelectResourceImage(kResourceImage);
            fromImage->TransferElements(transfer);
            EXPECT_EQ(nullptr, transfer.GetCachedReader().GetSelectedResourceImage());
            SInt32 next = 0;
            transfer.Transfer(next, "next");
            // Finding the marker shows that exactly the two reference fields were taken from the
            // stream. This has to hold for the bad offset too, where the elements are lost but the
            // rest of the object must stay readable, so the transfer does not count as failed.
            EXPECT_EQ(42, next);
            EXPECT_FALSE(transfer.DidReadFail());
            if (c.held)
            {
                expectElements(*fromImage);
                EXPECT_EQ(0, log.Count("couldn't be loaded!"));
            }
            else
            {
                EXPECT_TRUE(fromImage->GetElements().empty());
                EXPECT_EQ(1, log.Count("couldn't be loaded!"));
            }
        }
    }
}

TEST_F(EffectsTest, FlareSlotsAreReusedAndEveryCameraKeepsAValuePerSlot)
{
    // A manager of the test's own, so slot numbers start fresh and do not depend on what is in the
    // shared one from GetFlareManager.
    FlareManager flares;
    Camera* camera = NewCamera("Camera");
    // One flare is added before the camera and one after it, because the two take different paths:
    // a new camera needs a value for every existing slot, and a new slot needs a value in every
    // known camera.
    const int a = flares.AddFlare();
    flares.AddCamera(camera);
    const int b = flares.AddFlare();
    ASSERT_NE(flares.GetVisibilities(camera), nullptr);
    EXPECT_EQ(flares.GetVisibilities(camera)->size(), 2u);
    flares.DeleteFlare(a);
    // Unlike halos, a freed slot is taken again wherever it lies. The next addition finds no gap
    // and opens slot b + 1, so the camera's list grows to three.
    EXPECT_EQ(flares.AddFlare(), a);
    EXPECT_EQ(flares.AddFlare(), b + 1);
    EXPECT_EQ(flares.GetVisibilities(camera)->size(), 3u);
    flares.RemoveCamera(camera);
    EXPECT_EQ(flares.GetVisibilities(camera), nullptr);
}

// Fading in takes a third of a second of play, fading out two thirds; hidden
// by physics, outside the viewport or beyond the far plane is not seen.
TEST_F(EffectsTest, FlareVisibilityFadesWithTheFrameTime)
{
    // Lives on this test's stack while the manager table points to it; TearDown clears that slot.
    SphereBlocker blocker;
    GetManagerTable().managers[kPhysicsManager] = &blocker;
    FlareManager flares;
    Camera* camera = NewCamera("Camera");
    camera->SetFar(50.0f);
    flares.AddCamera(camera);
    Flare* flare = NewFlare(1);
    struct Source
    {
        const char* name;
        Vector3f position;
        bool directional;
        bool seen;
    };
    const Source sources[] = {
        { "in view", Vector3f(0, 0, 10), false, true },
        { "behind the blocker", Vector3f(0.5f, 0, 20), false, false },
        { "outside the viewport", Vector3f(40, 0, 10), false, false },
        { "beyond the far plane", Vector3f(0, 0, 60), false, false },
        // A directional source shines along its direction: the sun lies the
        // other way.
        { "a sun ahead", Vector3f(0, 0, -1), true, true },
        { "a sun off to the side", NormalizeVector3(Vector3f(1, 0, -0.2f)), true, false },
    };
    // Only the second source is blocked. Its ray passes 0.125 from the centre, inside the radius
    // of 0.3. The rays straight ahead pass 0.5 away, so the source at depth 60 is unseen because
    // of the far plane alone and the sun ahead stays visible.
    blocker.m_Centre = Vector3f(0.5f, 0, 15);
    blocker.m_Radius = 0.3f;
    for (const Source& source : sources)
        flares.UpdateFlare(flares.AddFlare(), flare, source.position, source.directional, 1.0f, ColorRGBAf(1, 1, 1, 1), 1u, 6u);

    // One frame of fixed length: the default delta is requested before the clock is advanced, so
    // the fade does not depend on how fast the test runs.
    const auto stepFrame = [&] {
        m_Time->UseDefaultDeltaNextFrame();
        m_Time->Update();
        flares.UpdateVisibility(*camera);
    };
    for (int frame = 0; frame < 5; ++frame)
        stepFrame();
    // Refers to the manager's own list, so later steps show through it. That works because no
    // flare or camera is added or removed from here on. The sources were added to an empty
    // manager, so slot i belongs to sources[i].
    const std::vector<float>& seen = *flares.GetVisibilities(camera);
    EXPECT_EQ(blocker.m_LastMask, static_cast<int>(~6u)) << "the ray ignores the source's ignored layers";
    for (size_t i = 0; i < std::size(sources); ++i)
        EXPECT_NEAR(seen[i], sources[i].seen ? 0.3f : 0.0f, 1e-5f) << sources[i].name << ": 5 frames of 0.02 s at 3 per second";

    // A sphere this large, centred between the camera and the first source, blocks its ray. Two
    // frames at 1.5 per second take away 2 * 0.02 * 1.5 = 0.06, which brings 0.3 down to 0.24.
    blocker.m_Centre = Vector3f(0, 0, 5);
    blocker.m_Radius = 100.0f;
    for (int frame = 0; frame < 2; ++frame)
        stepFrame();
    EXPECT_NEAR(seen[0], 0.24f, 1e-5f) << "fading out runs at half the speed";
    // The source's own layer mask now overlaps the layers it ignores. The sphere still blocks it,
    // so if it were treated as before its value would drop to 0.21.
    flares.UpdateFlare(0, flare, Vector3f(0, 0, 10), false, 1.0f, ColorRGBAf(1, 1, 1, 1), 2u, 2u);
    stepFrame();
    EXPECT_NEAR(seen[0], 0.24f, 1e-5f) << "a source on ignored layers keeps its value";
}

TEST_F(EffectsTest, LensFlareAndFlareLayerEnterTheManagerWhileEnabled)
{
    Camera* camera = NewCamera("Camera");
    FlareLayer* layer = Add<FlareLayer>(*camera->GetGameObjectPtr());
    // The manager shared by the whole process, which the components register with on their own;
    // nothing here adds the camera or the flare by hand.
    FlareManager& flares = GetFlareManager();
    ASSERT_NE(flares.GetVisibilities(camera), nullptr);
    Quarn::GameObject* sun = NewGameObject("Sun", Vector3f(3, 4, 5), 3);
    LensFlare* lens = Add<LensFlare>(*sun);
    ASSERT_GE(lens->GetHandle(), 0);
    const FlareEntry& entry = flares.GetFlares()[static_cast<size_t>(lens->GetHandle())];
    EXPECT_TRUE(entry.used);
    // The layer mask comes from the game object's layer 3, while the ignored layers are the
    // component's default, as the test does not set them.
    EXPECT_EQ(entry.layers, 1u << 3);
    EXPECT_EQ(entry.ignoreLayers, 6u);
    EXPECT_FLOAT_EQ(entry.position.x, 3.0f);
    lens->SetDirectional(true);
    // Waking it again passes the changed setting on to its entry. The object is not rotated, so
    // its forward axis has z = 1, which cannot be mistaken for its position's z of 5.
    lens->Awake(kAwakeCreatedAtRunTime);
    EXPECT_FLOAT_EQ(flares.GetFlares()[static_cast<size_t>(lens->GetHandle())].position.z, 1.0f) << "a directional source keeps its forward axis";
    // Read while the component is enabled, since disabling gives the slot back. The slot itself
    // stays in the list, marked unused, so it can still be indexed afterwards.
    const int handle = lens->GetHandle();
    lens->SetEnabled(false);
    EXPECT_FALSE(flares.GetFlares()[static_cast<size_t>(handle)].used);
    layer->SetEnabled(false);
    EXPECT_EQ(flares.GetVisibilities(camera), nullptr);
}

// The first flare's pass sets the draw up for the rest; when it cannot be
// set nothing is drawn that frame.
TEST_F(EffectsTest, FlaresAreDrawnOnlyWithAUsablePass)
{
    Camera* camera = NewCamera("Camera");
    camera->SetClearFlags(Camera::kClearSolidColor);
    camera->SetBackgroundColor(ColorRGBAf(0, 0, 0, 1));
    Add<FlareLayer>(*camera->GetGameObjectPtr());
    Flare* flare = NewFlare(1);
    flare->SetUseFog(false);
    // Large enough to cover the middle of the window, which is the one pixel looked at.
    flare->GetElements()[0].m_Size = 50.0f;
    flare->GetElements()[0].m_Color = ColorRGBAf(1, 1, 1, 1);
    FlareManager& flares = GetFlareManager();
    const int handle = flares.AddFlare();
    flares.UpdateFlare(handle, flare, Vector3f(0, 0, 10), false, 1.0f, ColorRGBAf(0, 1, 0, 1), 1u, 0u);
    struct Case
    {
        const char* name;
        const char* source;
        bool drawn;
    };
    const Case cases[] = {
        { "a pass that cannot be set", kUnusableShaderSource, false },
        { "a usable pass", kAddedVertexColourSource, true },
    };
    for (const Case& c : cases)
    {
        SetFlareMaterial(NewMaterial(NewShaderFromSource(c.source), ColorRGBAf(1, 1, 1, 1)));
        // A flare starts invisible and gains strength with frame time, so a single frame could
        // look black even with a usable pass. Several frames are drawn, and any green at all
        // counts as drawn.
        for (int frame = 0; frame < 20; ++frame)
            RenderFrame();
        const Rgba centre = WindowPixel(40, 30);
        EXPECT_EQ(centre[1] > 0, c.drawn) << c.name << ": green " << int(centre[1]);
    }
    // The shared manager outlives this test, and its entry points at a flare that TearDown
    // deletes, so the slot has to be released here.
    flares.DeleteFlare(handle);
}

// ---- Projectors ----

TEST_F(EffectsTest, ProjectorRegistersAtItsMaterialsQueue)
{
    struct Case
    {
        const char* name;
        int materialQueue; // -1: no material
        int registered;
    };
    // A projector adds to surfaces already drawn, so an opaque queue of 2000 and a missing
    // material both end up at 2501, after the opaque objects. Queues 1000 and 3000 are kept as
    // they are, so this is not a simple minimum.
    const Case cases[] = {
        { "no material", -1, 2501 },
        { "opaque queue 2000", 2000, 2501 },
        { "transparent queue 3000", 3000, 3000 },
        { "queue 1000", 1000, 1000 },
    };
    for (const Case& c : cases)
    {
        Quarn::GameObject* gameObject = NewGameObject(c.name);
        // The projector is added while its object is inactive, so it is not registered yet.
        // Activating after the material is set makes it enter the list with that material's queue.
        gameObject->Deactivate(kNormalDeactivate);
        Projector* projector = Add<Projector>(*gameObject);
        if (c.materialQueue >= 0)
        {
            Quarn::Material* material = NewMaterial(NewShaderFromSource(kOpaqueShaderSource), ColorRGBAf(1, 1, 1, 1));
            material->SetCustomRenderQueue(c.materialQueue);
            projector->SetMaterial(material);
        }
        gameObject->Activate();
        // Stays at -1 when the projector is not listed at all, which matches none of the expected
        // queues.
        int found = -1;
        for (const auto& [queue, renderable] : Manager().GetRenderables())
        {
            if (renderable == static_cast<Renderable*>(projector))
                found = queue;
        }
        EXPECT_EQ(found, c.registered) << c.name;
        gameObject->Deactivate(kNormalDeactivate);
        // Leaving the list on deactivation is part of what is tested, and it also gives the next
        // case an empty list to start from.
        EXPECT_TRUE(Manager().GetRenderables().empty()) << c.name;
    }
}

TEST_F(EffectsTest, ProjectorMatricesMeasureAlongItsAxis)
{
    Quarn::GameObject* gameObject = NewGameObject("Projector", Vector3f(1, 2, 3));
    Projector* projector = Add<Projector>(*gameObject);
    projector->SetNearClipPlane(1.0f);
    projector->SetFarClipPlane(11.0f);
    Matrix4x4f image, distance, clip;
    projector->CalculateProjectorMatrices(image, distance, clip);
    // Six units along the axis from the projector's position. The clip matrix measures from the
    // near plane, (6 - 1) / (11 - 1) = 0.5, while the distance matrix measures from the projector
    // itself, 6 / 11.
    const Vector3f ahead(1, 2, 3 + 6);
    EXPECT_NEAR(clip.MultiplyPoint3(ahead).x, 0.5f, 1e-6f) << "halfway between near and far";
    EXPECT_NEAR(distance.MultiplyPoint3(ahead).x, 6.0f / 11.0f, 1e-6f);
    // The axis lands on the image's centre.
    const float x = image[0] * ahead.x + image[4] * ahead.y + image[8] * ahead.z + image[12];
    // Elements are stored column by column, so a row is read in steps of four: 1, 5, 9 and 13
    // here.
    const float y = image[1] * ahead.x + image[5] * ahead.y + image[9] * ahead.z + image[13];
    // The product is written out because the fourth component is needed: with a perspective
    // projector it varies with depth, and only x / w and y / w are positions in the image.
    const float w = image[3] * ahead.x + image[7] * ahead.y + image[11] * ahead.z + image[15];
    EXPECT_NEAR(x / w, 0.5f, 1e-5f);
    EXPECT_NEAR(y / w, 0.5f, 1e-5f);
}

// A projector draws, once more with its material, what lies in both its
// frustum and the camera's view, except renderers on its ignored layers; a
// projector on a layer the camera does not render draws nothing.
TEST_F(EffectsTest, ProjectorDrawsWhatItsFrustumHoldsOnItsLayers)
{
    Camera* camera = NewCamera("Camera");
    camera->SetClearFlags(Camera::kClearSolidColor);
    camera->SetBackgroundColor(ColorRGBAf(0, 0, 0, 1));
    Mesh* cube = NewCubeMesh();
    Quarn::Material* green = NewMaterial(NewShaderFromSource(kOpaqueShaderSource), ColorRGBAf(0, 0.5f, 0, 1));
    // Each of the other two cubes fails for one reason only. The ignored one lies inside the
    // frustum. The far one is within the half-height of 3, but its front face at depth 8.5 is
    // beyond the far plane at 7.
    NewMeshObject("Inside", cube, { green }, Vector3f(-1, 0, 5));
    NewMeshObject("Ignored", cube, { green }, Vector3f(1, 0, 5), Vector3f(1, 1, 1), 3);
    NewMeshObject("Beyond", cube, { green }, Vector3f(0, 1.2f, 9));

    // Layer 7 is the projector's own layer, which the second part of the test removes from the
    // camera's mask. It is separate from the layers the projector ignores, which concern the
    // renderers it draws on.
    Quarn::GameObject* gameObject = NewGameObject("Projector", Vector3f(0, 0, 0), 7);
    gameObject->Deactivate(kNormalDeactivate);
    Projector* projector = Add<Projector>(*gameObject);
    projector->SetOrthographic(true);
    projector->SetOrthographicSize(3.0f);
    projector->SetFarClipPlane(7.0f);
    projector->SetIgnoreLayers(1u << 3);
    // Adds full red to what is already there, so a tinted pixel keeps the cube's green and gains
    // red. That lets one pixel answer both questions: was the cube drawn, and did the projector
    // reach it.
    projector->SetMaterial(NewMaterial(NewShaderFromSource(R"(
Shader "Test/AddedRed" {
    SubShader { Pass { Lighting Off ZWrite Off Blend One One Color (1, 0, 0, 1) } }
})"), ColorRGBAf(1, 1, 1, 1)));
    gameObject->Activate();

    struct Probe
    {
        const char* name;
        int x, y;
        bool tinted;
    };
    const Probe probes[] = {
        { "in its frustum", 30, 30, true },
        { "on an ignored layer", 50, 30, false },
        { "beyond its far plane", 40, 37, false },
    };
    RenderFrame();
    for (const Probe& probe : probes)
    {
        const Rgba pixel = WindowPixel(probe.x, probe.y);
        // Guards the untinted probes: without it, a pixel that missed its cube would pass as a
        // cube the projector left alone.
        EXPECT_GT(pixel[1], 100) << probe.name << ": the cube is drawn";
        EXPECT_EQ(pixel[0] > 200, probe.tinted) << probe.name << ": red " << int(pixel[0]);
    }
    camera->SetCullingMask(~(1u << 7));
    RenderFrame();
    EXPECT_LT(WindowPixel(30, 30)[0], 50) << "a projector the camera does not see draws nothing";
}

// ---- Replacement shaders ----

// Which subshader of the replacement shader a material slot is drawn with.
TEST_F(EffectsTest, ReplacementEntriesPairSlotsBySubShaderTags)
{
    // Writes the source of a shader with two subshaders that differ only in their RenderType tag;
    // a null tag leaves that subshader untagged. The name goes into the shader's name so that each
    // case has one of its own.
    const auto tagged = [this](const char* name, const char* firstTag, const char* secondTag) {
        std::string source = std::string("Shader \"Test/") + name + "\" {\n";
        for (const char* tag : { firstTag, secondTag })
        {
            source += "    SubShader {\n";
            if (tag != nullptr)
                source += std::string("        Tags { \"RenderType\" = \"") + tag + "\" }\n";
            source += "        Pass { Lighting Off }\n    }\n";
        }
        return NewShaderFromSource((source + "}\n").c_str());
    };
    // Transparent comes first on purpose: an Opaque material must get index 1, so code that simply
    // took the first subshader would fail.
    Shader* replacement = tagged("Replacement", "Transparent", "Opaque");
    struct Case
    {
        const char* name;
        Shader* materialShader;
        const char* tag;
        int subShader; // -1: not drawn
    };
    // Only the first subshader of the material's shader decides, which is why the one tagged in
    // its second subshader is left out. An empty tag name switches the matching off and gives
    // index 0. The third case varies the case of both the tag's name and its value.
    const Case cases[] = {
        { "no tag: the first subshader", tagged("Untagged", nullptr, nullptr), "", 0 },
        { "tagged Opaque", tagged("Opaque", "Opaque", nullptr), "RenderType", 1 },
        { "tag values compare in any case", tagged("LowerOpaque", "opaque", nullptr), "rendertype", 1 },
        { "only a later subshader is tagged", tagged("Late", nullptr, "Opaque"), "RenderType", -1 },
        { "a value the replacement lacks", tagged("Cutout", "TransparentCutout", nullptr), "RenderType", -1 },
    };
    for (const Case& c : cases)
    {
        TemporaryVector<ReplacementEntry> entries;
        Quarn::Material* material = NewMaterial(c.materialShader, ColorRGBAf(1, 1, 1, 1));
        // Depth 2.5 and slot 3 are arbitrary markers that must arrive unchanged in the entry. The
        // flag tells whether the tag name is empty; the caller works it out beside the id.
        AddReplacementEntry(entries, material, *replacement, std::string(c.tag).empty(), ShaderTagNameToID(c.tag), nullptr, 2.5f, 3);
        // Stops the test on a wrong count, because the checks below read entries[0].
        ASSERT_EQ(entries.size(), c.subShader >= 0 ? 1u : 0u) << c.name;
        if (c.subShader < 0)
            continue;
        EXPECT_EQ(entries[0].subShaderIndex, c.subShader) << c.name;
        EXPECT_EQ(entries[0].material, material) << c.name;
        EXPECT_EQ(entries[0].shader, replacement) << c.name;
        EXPECT_EQ(entries[0].materialSlot, 3) << c.name;
        EXPECT_FLOAT_EQ(entries[0].depth, 2.5f) << c.name;
    }
    TemporaryVector<ReplacementEntry> entries;
    AddReplacementEntry(entries, nullptr, *replacement, true, ShaderTagNameToID(""), nullptr, 0.0f, 0);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].material, Quarn::Material::GetDefaultMaterial()) << "an empty slot takes the default material";
}

// A camera given a replacement shader and "RenderType" natively draws the
// matching slots with the replacement's colour and leaves the others out.
TEST_F(EffectsTest, CameraWithAReplacementShaderDrawsOnlyMatchingSlots)
{
    Camera* camera = NewCamera("Camera");
    camera->SetClearFlags(Camera::kClearSolidColor);
    camera->SetBackgroundColor(ColorRGBAf(0, 0, 0, 1));
    Mesh* cube = NewCubeMesh();
    Shader* opaque = NewShaderFromSource(R"(
Shader "Test/TaggedOpaque" {
    Properties { _Color ("Colour", Color) = (1, 1, 1, 1) }
    SubShader { Tags { "RenderType" = "Opaque" } Pass { Lighting Off Color [_Color] } }
})");
    // Both cubes have blue materials while the replacement is yellow. Yellow therefore proves the
    // replacement's pass was used, and any blue would mean a cube was drawn with its own shader.
    NewMeshObject("Tagged", cube, { NewMaterial(opaque, ColorRGBAf(0, 0, 1, 1)) }, Vector3f(-1, 0, 5));
    NewMeshObject("Untagged", cube, { NewMaterial(NewShaderFromSource(kOpaqueShaderSource), ColorRGBAf(0, 0, 1, 1)) }, Vector3f(1, 0, 5));
    camera->SetReplacementShader(NewShaderFromSource(R"(
Shader "Test/ReplaceOpaque" {
    SubShader { Tags { "RenderType" = "Opaque" } Pass { Lighting Off Color (1, 1, 0, 1) } }
})"), "RenderType");
    RenderFrame();
    const Rgba tagged = WindowPixel(30, 30), untagged = WindowPixel(50, 30);
    EXPECT_EQ(tagged[0], 255) << "drawn with the replacement's colour";
    EXPECT_EQ(tagged[2], 0);
    EXPECT_EQ(untagged[0] + untagged[1] + untagged[2], 0) << "no RenderType: not drawn";
}

// ---- Wind zones and trees ----

TEST_F(EffectsTest, WindZonesListInTheOrderOfEnabling)
{
    WindZone* first = Add<WindZone>(*NewGameObject("First"));
    WindZone* second = Add<WindZone>(*NewGameObject("Second"));
    // Copies the linked list into a vector so that order and content are compared in one step. It
    // is taken anew for each check because enabling and disabling relink the nodes.
    const auto listed = [] {
        std::vector<WindZone*> zones;
        for (auto& node : GetWindZones())
            zones.push_back(node.GetData());
        return zones;
    };
    EXPECT_EQ(listed(), (std::vector<WindZone*> { first, second }));
    first->SetEnabled(false);
    EXPECT_EQ(listed(), (std::vector<WindZone*> { second }));
    first->SetEnabled(true);
    EXPECT_EQ(listed(), (std::vector<WindZone*> { second, first })) << "enabling again appends";
    // Destroying an enabled zone has to unlink it as disabling does; a node left behind would
    // point into freed memory.
    DestroyObjectImmediately(second);
    EXPECT_EQ(listed(), (std::vector<WindZone*> { first }));
    DestroyObjectImmediately(first);
    EXPECT_TRUE(listed().empty());
}

TEST_F(EffectsTest, TreeAsksForTheWillRenderGroup)
{
    Quarn::GameObject* gameObject = NewGameObject("Tree");
    // Checked before the tree is added, so that the bit found afterwards is known to come from the
    // component and not from a plain game object.
    EXPECT_EQ(gameObject->GetSupportedMessages() & 16u, 0u);
    Add<Tree>(*gameObject);
    EXPECT_EQ(gameObject->GetSupportedMessages() & 16u, 16u);
}

// ---- Pixels ----

namespace
{
// Position is in world space. The engine test and the hand-written drawing both read the same
// table, so an edit to it changes both pictures together.
struct PixelHalo
{
    glm::vec3 position;
    glm::u8vec4 color;
    float size;
};
const PixelHalo kPixelHalos[] = {
    { { -1.0f, 0.2f, 6.0f }, { 200, 40, 40, 255 }, 1.0f },
    { { 1.5f, -0.5f, 8.0f }, { 40, 180, 60, 255 }, 0.8f },
    // Near enough to fade: depth 1.5 at size 1 halves the colour.
    { { 0.3f, 0.4f, 1.5f }, { 90, 90, 220, 255 }, 1.0f },
};
// The flare drawn: one element at the source, half a unit across at depth 10.
const glm::vec3 kPixelFlare(0.8f, 1.0f, 10.0f);
const glm::vec4 kPixelFlareColor(0.25f, 0.5f, 1.0f, 1.0f);
const float kPixelFlareSize = 5.0f;

// Position and colour are interleaved; the stride passed to the two array pointers is the size of
// this struct.
struct ReferenceVertex
{
    float x, y, z;
    GLubyte r, g, b, a;
};

// The window as a hand-written program draws it: black, the halos' strips
// and the flare's quad added in camera space (the camera at the origin
// looking down +z, so camera space is world space with z negated).
std::vector<uint8_t> DrawHalosAndFlareReference()
{
    ResetWindowGL();
    glViewport(0, 0, 80, 60);
    glClearColor(0, 0, 0, 1);
    glClearDepthf(1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    // Field of view, aspect and planes have to be those of the test camera, since the pictures are
    // compared exactly. The vertices are already in camera space, which is why the modelview
    // matrix is the identity.
    glLoadMatrixf(glm::value_ptr(glm::perspective(glm::radians(60.0f), 80.0f / 60.0f, 0.3f, 1000.0f)));
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    // Matches ZWrite Off in the engine's shader. It is turned on again at the end, because
    // clearing the depth buffer also obeys this mask.
    glDepthMask(0);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);

    std::vector<ReferenceVertex> strip;
    for (const PixelHalo& halo : kPixelHalos)
    {
        const glm::vec3 v(halo.position.x, halo.position.y, -halo.position.z);
        const float s = halo.size;
        glm::u8vec4 c = halo.color;
        // Nearer than twice its size a halo fades, from 255 at depth 2 * s down to 0 at depth s.
        // The third halo, depth 1.5 and size 1, gets f = floor(382.5 - 255 + 0.5) = 128, which
        // turns 90, 90, 220, 255 into 45, 45, 110, 127. Shifting integers, not multiplying floats,
        // keeps the rounding equal to the engine's.
        if (v.z > -2.0f * s)
        {
            const int f = static_cast<int>(std::floor(-255.0f * v.z / s - 255.0f + 0.5f));
            c = glm::u8vec4((c.r * f) >> 8, (c.g * f) >> 8, (c.b * f) >> 8, (c.a * f) >> 8);
        }
        const float zc = v.z + s * 0.333f;
        const glm::vec3 centre(v.x, v.y, zc), l(v.x - s, v.y, v.z), bl(v.x - s, v.y - s, v.z), b(v.x, v.y - s, v.z), br(v.x + s, v.y - s, v.z),
            r(v.x + s, v.y, v.z), tr(v.x + s, v.y + s, v.z), t(v.x, v.y + s, v.z), tl(v.x - s, v.y + s, v.z);
        // Returning to the centre between corners turns the strip into a fan: corner, centre, next
        // corner is a real triangle and the ones in between have no area, which leaves eight
        // triangles. The first corner comes again to close the ring. The doubled centre at either
        // end joins this halo to its neighbours through triangles without area, so all halos go
        // out in one draw.
        for (const glm::vec3& p : { centre, centre, l, centre, bl, centre, b, centre, br, centre, r, centre, tr, centre, t, centre, tl, centre, l,
                                     centre, centre })
            strip.push_back(ReferenceVertex { p.x, p.y, p.z, c.r, c.g, c.b, c.a });
    }
    glVertexPointer(3, GL_FLOAT, sizeof(ReferenceVertex), &strip[0].x);
    glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(ReferenceVertex), &strip[0].r);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, static_cast<GLsizei>(strip.size()));

    // The flare: h = size * z * 0.01 around the source's image, in its colour.
    const glm::vec3 p(kPixelFlare.x, kPixelFlare.y, -kPixelFlare.z);
    // p.z is -10, so h is -0.5. The sign only swaps opposite corners: the square is the same, and
    // turning both axes leaves its winding as it was.
    const float h = kPixelFlareSize * p.z * 0.01f;
    // Rounds to the nearest byte: 0.25 gives 63.75 + 0.5, cut to 64, and 0.5 gives 128.
    const auto channel = [](float value) { return static_cast<GLubyte>(value * 255.0f + 0.5f); };
    const GLubyte fr = channel(kPixelFlareColor.r), fg = channel(kPixelFlareColor.g), fb = channel(kPixelFlareColor.b), fa = channel(kPixelFlareColor.a);
    const ReferenceVertex quad[4] = {
        { p.x - h, p.y - h, p.z, fr, fg, fb, fa },
        { p.x + h, p.y - h, p.z, fr, fg, fb, fa },
        { p.x + h, p.y + h, p.z, fr, fg, fb, fa },
        { p.x - h, p.y + h, p.z, fr, fg, fb, fa },
    };
    glVertexPointer(3, GL_FLOAT, sizeof(ReferenceVertex), &quad[0].x);
    glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(ReferenceVertex), &quad[0].r);
    glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    glDepthMask(1);
    glDisable(GL_BLEND);

    std::vector<uint8_t> pixels(80 * 60 * 4);
    glReadPixels(0, 0, 80, 60, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}
} // namespace

// Halos of the level's manager and flares made in code (one hidden behind a
// box by the physics stand-in, one beyond the far plane, neither drawn)
// equal, pixel for pixel, the same strips and quad drawn by hand.
TEST_F(EffectsTest, HalosAndFlaresEqualAHandWrittenProgram)
{
    // Placed for the second flare at (-2, 0, 20): its ray passes 0.995 from this centre, just
    // inside the radius of 1, so moving or shrinking the sphere slightly would let the flare
    // through. The third flare's ray passes 2 away and is not blocked.
    SphereBlocker box;
    box.m_Centre = Vector3f(-2, 0, 10);
    box.m_Radius = 1.0f;
    GetManagerTable().managers[kPhysicsManager] = &box;
    Camera* camera = NewCamera("Camera");
    camera->SetClearFlags(Camera::kClearSolidColor);
    camera->SetBackgroundColor(ColorRGBAf(0, 0, 0, 1));
    Add<FlareLayer>(*camera->GetGameObjectPtr());
    Quarn::Material* added = NewMaterial(NewShaderFromSource(kAddedVertexColourSource), ColorRGBAf(1, 1, 1, 1));
    SetHaloMaterial(added);
    SetFlareMaterial(added);

    HaloManager* halos = static_cast<HaloManager*>(Object::Produce(HaloManager::GetClassIDStatic()));
    DeleteObjectLowLevel(m_Halos);
    m_Halos = halos;
    GetManagerTable().managers[kHaloManager] = halos;
    halos->Awake(kAwakeCreatedAtRunTime);
    for (const PixelHalo& halo : kPixelHalos)
        halos->UpdateHalo(halos->AddHalo(), Vector3f(halo.position.x, halo.position.y, halo.position.z),
                          ColorRGBA32(halo.color.r, halo.color.g, halo.color.b, halo.color.a), halo.size, 1);

    Flare* flare = NewFlare(1);
    // Fog, zoom and the light's colour are switched off so that size and colour depend only on the
    // element, as the quad drawn by hand assumes.
    flare->SetUseFog(false);
    FlareElement& element = flare->GetElements()[0];
    element.m_Size = kPixelFlareSize;
    element.m_Zoom = false;
    element.m_UseLightColor = false;
    element.m_Color = ColorRGBAf(kPixelFlareColor.r, kPixelFlareColor.g, kPixelFlareColor.b, kPixelFlareColor.a);
    FlareManager& flares = GetFlareManager();
    std::vector<int> handles;
    for (const Vector3f& position : { Vector3f(kPixelFlare.x, kPixelFlare.y, kPixelFlare.z), Vector3f(-2, 0, 20), Vector3f(0, 0, 2000) })
    {
        handles.push_back(flares.AddFlare());
        flares.UpdateFlare(handles.back(), flare, position, false, 1.0f, ColorRGBAf(1, 1, 1, 1), 1u, 0u);
    }
    // Fully faded in before the picture is taken.
    for (int frame = 0; frame < 1000 && (*flares.GetVisibilities(camera))[static_cast<size_t>(handles[0])] < 1.0f; ++frame)
    {
        // At 0.02 s a frame and 3 per second the fade takes about 17 frames. The limit in the loop
        // only keeps the test from hanging if the value stops short of 1.
        m_Time->UseDefaultDeltaNextFrame();
        m_Time->Update();
        RenderFrame();
    }
    // Must be exactly 1: at a lower visibility the flare would be dimmer than the quad drawn by
    // hand and the pictures could not match.
    ASSERT_EQ((*flares.GetVisibilities(camera))[static_cast<size_t>(handles[0])], 1.0f);
    EXPECT_EQ((*flares.GetVisibilities(camera))[static_cast<size_t>(handles[1])], 0.0f) << "hidden behind the box";
    EXPECT_EQ((*flares.GetVisibilities(camera))[static_cast<size_t>(handles[2])], 0.0f) << "beyond the far plane";
    m_Time->UseDefaultDeltaNextFrame();
    m_Time->Update();
    RenderFrame();
    // Read before the reference is drawn, because that drawing goes into the same window and
    // overwrites the engine's picture.
    const std::vector<uint8_t> engine = ReadWindow();
    const std::vector<uint8_t> reference = DrawHalosAndFlareReference();
    // The hand-written program changed GL state behind the device's back.
    gGfxDevice->InvalidateState();
    int differing = 0, lit = 0;
    for (size_t i = 0; i < engine.size(); i += 4)
    {
        // Compares red, green and blue and leaves alpha out.
        differing += std::memcmp(&engine[i], &reference[i], 3) != 0;
        lit += reference[i] + reference[i + 1] + reference[i + 2] > 0;
    }
    EXPECT_EQ(differing, 0);
    // Two black pictures would also be equal, so this makes sure there was something to compare.
    EXPECT_GT(lit, 200) << "the picture shows the halos and the flare";
    // The entries in the shared manager point at a flare that TearDown is about to delete.
    for (int handle : handles)
        flares.DeleteFlare(handle);
}

namespace
{
// What the hand-written program draws of a cube: its centre and flat colour.
struct ReferenceCube
{
    glm::vec3 position;
    glm::vec4 color;
    // Selects the way the colour reaches the pixel, so the reference goes through the same kind of
    // lighting state as the engine's lit shader.
    bool lit; // the colour as emission under lighting, not a vertex colour
};

// The camera tests' unit cube, face by face as the engine's test mesh holds it.
void CubeGeometry(std::vector<glm::vec3>& vertices, std::vector<GLushort>& indices)
{
    // Builds 24 vertices and 36 indices, four and six to a face. Vertices are not shared between
    // faces.
    const glm::vec3 axes[3] = { { 1, 0, 0 }, { 0, 1, 0 }, { 0, 0, 1 } };
    for (int axis = 0; axis < 3; ++axis)
    {
        for (float sign : { -1.0f, 1.0f })
        {
            // n points out of the face, and u and v span it with half-unit steps. Taking the axes
            // in cyclic order makes u, v and n right-handed on the positive sides.
            const glm::vec3 n = axes[axis] * sign, u = axes[(axis + 1) % 3] * 0.5f, v = axes[(axis + 2) % 3] * 0.5f;
            const GLushort base = static_cast<GLushort>(vertices.size());
            for (const glm::vec2& corner : { glm::vec2(-1, -1), glm::vec2(1, -1), glm::vec2(1, 1), glm::vec2(-1, 1) })
                vertices.push_back(n * 0.5f + u * corner.x + v * corner.y);
            const GLushort quad[6] = { base, GLushort(base + 1), GLushort(base + 2), base, GLushort(base + 2), GLushort(base + 3) };
            // On a negative side only n turns round while u and v stay, so the corners would wind
            // the other way; reading the indices backwards keeps all faces turned outwards.
            for (int i = 0; i < 6; ++i)
                indices.push_back(sign < 0 ? quad[5 - i] : quad[i]);
        }
    }
}

// The projector's cookie: 4 x 4 texels, black but for a red middle 2 x 2,
// point-sampled and clamped, so only the middle half of the projector's
// square is tinted.
const int kCookieSize = 4;
// Texels run along x first, then y, so texel i lies at column i % 4 and row i / 4. The engine's
// texture is filled with the same arithmetic.
std::vector<glm::u8vec4> CookieTexels()
{
    std::vector<glm::u8vec4> texels;
    for (int y = 0; y < kCookieSize; ++y)
    {
        for (int x = 0; x < kCookieSize; ++x)
        {
            const bool middle = x >= 1 && x <= 2 && y >= 1 && y <= 2;
            texels.push_back(middle ? glm::u8vec4(255, 0, 0, 255) : glm::u8vec4(0, 0, 0, 255));
        }
    }
    return texels;
}

// An orthographic projector at the origin looking down +z: half-height 2,
// planes 1 and 9. Every value is a power of two, so the engine's and the
// hand-written matrices agree bit for bit.
const float kProjectorSize = 2.0f, kProjectorNear = 1.0f, kProjectorFar = 9.0f;

// The window as a hand-written program draws it: black, the cubes, then,
// with projected, each cube once more with the cookie added, its texture
// coordinates the object-space positions through projector image * world.
std::vector<uint8_t> DrawCubesReference(const std::vector<ReferenceCube>& cubes, bool projected)
{
    ResetWindowGL();
    // Untextured (the engine's last pass may have left its texture on).
    glDisable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glViewport(0, 0, 80, 60);
    glClearColor(0, 0, 0, 1);
    glClearDepthf(1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(glm::value_ptr(glm::perspective(glm::radians(60.0f), 80.0f / 60.0f, 0.3f, 1000.0f)));
    glMatrixMode(GL_MODELVIEW);
    std::vector<glm::vec3> vertices;
    std::vector<GLushort> indices;
    CubeGeometry(vertices, indices);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, sizeof(glm::vec3), vertices.data());
    // Negating z turns the engine's forward axis +z into OpenGL's view direction -z. The camera
    // stands at the origin unrotated, so nothing else is needed.
    const glm::mat4 view = glm::scale(glm::mat4(1.0f), glm::vec3(1, 1, -1));
    const float black[4] = { 0, 0, 0, 1 }, none[4] = { 0, 0, 0, 0 };
    for (const ReferenceCube& cube : cubes)
    {
        const glm::mat4 world = glm::translate(glm::mat4(1.0f), cube.position);
        glLoadMatrixf(glm::value_ptr(view * world));
        if (cube.lit)
        {
            // With no ambient light and black ambient, diffuse and specular colours, lighting adds
            // up to the emission alone, so neither normals nor lights affect the result.
            glEnable(GL_LIGHTING);
            glLightModelfv(GL_LIGHT_MODEL_AMBIENT, none);
            glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, black);
            glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, black);
            glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, black);
            glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, glm::value_ptr(cube.color));
        }
        else
            glColor4f(cube.color.r, cube.color.g, cube.color.b, cube.color.a);
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(indices.size()), GL_UNSIGNED_SHORT, indices.data());
        // Turned off after each cube, because a following unlit cube would otherwise ignore its
        // glColor, and the projector's pass below must be unlit as well.
        glDisable(GL_LIGHTING);
    }
    if (projected)
    {
        const std::vector<glm::u8vec4> texels = CookieTexels();
        GLuint texture = 0;
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kCookieSize, kCookieSize, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
        // The default minifying filter expects mipmaps, and with only level 0 supplied the texture
        // would count as incomplete. Nearest filtering also keeps the cookie's edges sharp.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glEnable(GL_TEXTURE_2D);
        // Takes the texel as it is, so the last glColor or lit colour does not tint the cookie.
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        // The positions serve as three-component texture coordinates, and the texture matrix turns
        // them into places on the cookie.
        glTexCoordPointer(3, GL_FLOAT, sizeof(glm::vec3), vertices.data());
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE);
        glDepthMask(0);
        // Read from right to left: halve x and y, flip z, divide by the half-height of 2, then
        // shift by 0.5, so x becomes x / 4 + 0.5. World x from -2 to 2 covers the whole cookie and
        // the red middle, 0.25 to 0.75, covers -1 to 1. Beyond that range clamping repeats the
        // black border, which adds nothing.
        const glm::mat4 image = glm::translate(glm::mat4(1.0f), glm::vec3(0.5f, 0.5f, 0.0f))
                                * glm::ortho(-kProjectorSize, kProjectorSize, -kProjectorSize, kProjectorSize, kProjectorNear, kProjectorFar)
                                * glm::scale(glm::mat4(1.0f), glm::vec3(1, 1, -1)) * glm::scale(glm::mat4(1.0f), glm::vec3(0.5f, 0.5f, 1.0f));
        for (const ReferenceCube& cube : cubes)
        {
            const glm::mat4 world = glm::translate(glm::mat4(1.0f), cube.position);
            // Set for each cube, because the coordinates are in object space and need that cube's
            // world matrix before the projector's.
            glMatrixMode(GL_TEXTURE);
            glLoadMatrixf(glm::value_ptr(image * world));
            glMatrixMode(GL_MODELVIEW);
            glLoadMatrixf(glm::value_ptr(view * world));
            glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(indices.size()), GL_UNSIGNED_SHORT, indices.data());
        }
        // The texture matrix is put back to the identity so that later textured drawing is not
        // shifted by the last cube's projection.
        glMatrixMode(GL_TEXTURE);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glDepthMask(1);
        glDisable(GL_BLEND);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        glDisable(GL_TEXTURE_2D);
        glDeleteTextures(1, &texture);
    }
    glDisableClientState(GL_VERTEX_ARRAY);
    std::vector<uint8_t> pixels(80 * 60 * 4);
    glReadPixels(0, 0, 80, 60, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

// The tag matters to the replacement test: materials with this shader match "Opaque", while those
// with the lit shader below carry no tag and are left out.
const char* const kFlatColourSource = R"(
Shader "Test/Flat" {
    Properties { _Color ("Colour", Color) = (1, 1, 1, 1) }
    SubShader { Tags { "RenderType" = "Opaque" } Pass { Lighting Off Color [_Color] } }
})";
const char* const kLitEmissionSource = R"(
Shader "Test/LitEmission" {
    Properties { _Color ("Colour", Color) = (1, 1, 1, 1) }
    SubShader { Pass { Material { Emission [_Color] } Lighting On } }
})";

// Pixels that differ between the engine's frame and the reference (colour only).
int DifferingPixels(const std::vector<uint8_t>& engine, const std::vector<uint8_t>& reference, int* lit = nullptr)
{
    // Adds to the lit count without clearing it, so the caller starts it at 0. Only the common
    // length is compared and empty input gives 0, which is why callers also check the lit count.
    int differing = 0;
    for (size_t i = 0; i < engine.size() && i < reference.size(); i += 4)
    {
        differing += std::memcmp(&engine[i], &reference[i], 3) != 0;
        if (lit != nullptr)
            *lit += reference[i] + reference[i + 1] + reference[i + 2] > 0;
    }
    return differing;
}
} // namespace

// A projector over an unlit and a lit renderer adds its cookie through its
// image matrix; the lit pass's lighting does not reach the projector's pass.
TEST_F(EffectsTest, ProjectorOverLitAndUnlitRenderersEqualsAHandWrittenProgram)
{
    Camera* camera = NewCamera("Camera");
    camera->SetClearFlags(Camera::kClearSolidColor);
    camera->SetBackgroundColor(ColorRGBAf(0, 0, 0, 1));
    Mesh* cube = NewCubeMesh();
    // One list feeds both the engine's scene and the reference. The cubes span x from -1.5 to -0.5
    // and from 0.5 to 1.5, so the cookie's edges at -1 and 1 run through the middle of each.
    const std::vector<ReferenceCube> cubes = {
        { { -1.0f, 0.0f, 5.0f }, { 0.0f, 1.0f, 0.0f, 1.0f }, false },
        { { 1.0f, 0.25f, 5.0f }, { 0.0f, 0.0f, 1.0f, 1.0f }, true },
    };
    for (const ReferenceCube& c : cubes)
    {
        Shader* shader = NewShaderFromSource(c.lit ? kLitEmissionSource : kFlatColourSource);
        NewMeshObject(c.lit ? "Lit" : "Unlit", cube, { NewMaterial(shader, ColorRGBAf(c.color.r, c.color.g, c.color.b, c.color.a)) },
                      Vector3f(c.position.x, c.position.y, c.position.z));
    }

    Texture2D* cookie = NewObject<Texture2D>();
    cookie->SetDefaults();
    ASSERT_TRUE(cookie->InitTexture(kCookieSize, kCookieSize, kTexFormatRGBA32));
    const std::vector<glm::u8vec4> texels = CookieTexels();
    for (int i = 0; i < kCookieSize * kCookieSize; ++i)
    {
        const glm::u8vec4 t = texels[static_cast<size_t>(i)];
        cookie->SetPixel(0, i % kCookieSize, i / kCookieSize, ColorRGBAf(t.r / 255.0f, t.g / 255.0f, t.b / 255.0f, t.a / 255.0f));
    }
    // Filter and wrap mode have to be those of the reference texture, or pixels near the cookie's
    // edges would differ.
    cookie->SetFilterMode(kTexFilterNearest);
    cookie->SetWrapMode(kTexWrapClamp);
    cookie->Apply();
    // ObjectLinear hands the object-space position to the texture stage and the _Projector matrix
    // maps it onto the cookie, the same route that the reference takes through the texture matrix.
    Quarn::Material* material = NewMaterial(NewShaderFromSource(R"(
Shader "Test/Cookie" {
    Properties { _ShadowTex ("Cookie", 2D) = "" { TexGen ObjectLinear } }
    SubShader { Pass { Lighting Off ZWrite Off Blend One One SetTexture [_ShadowTex] { Matrix [_Projector] combine texture } } }
})"),
                                            ColorRGBAf(1, 1, 1, 1));
    material->SetTexture(FastPropertyName("_ShadowTex"), cookie);

    Quarn::GameObject* gameObject = NewGameObject("Projector");
    // Kept inactive until size, planes and material are set, so the projector registers once with
    // its final values.
    gameObject->Deactivate(kNormalDeactivate);
    Projector* projector = Add<Projector>(*gameObject);
    projector->SetOrthographic(true);
    projector->SetOrthographicSize(kProjectorSize);
    projector->SetNearClipPlane(kProjectorNear);
    projector->SetFarClipPlane(kProjectorFar);
    projector->SetMaterial(material);
    gameObject->Activate();

    RenderFrame();
    const std::vector<uint8_t> engine = ReadWindow();
    const std::vector<uint8_t> reference = DrawCubesReference(cubes, true);
    // The device remembers which state it last set, and the direct GL calls made that memory
    // wrong; dropping it makes the device set everything again.
    gGfxDevice->InvalidateState();
    int lit = 0;
    EXPECT_EQ(DifferingPixels(engine, reference, &lit), 0);
    EXPECT_GT(lit, 200);
    // Both cubes carry the cookie's edge: tinted and untinted parts of each.
    struct Probe
    {
        const char* name;
        int x, y;
        Rgba color;
    };
    // Added red turns green into yellow and blue into magenta. On the front faces at depth 4.5,
    // columns 30 and 47 lie at about x = -0.8 and 0.6, inside the red middle, while columns 25 and
    // 53 lie at about -1.3 and 1.2, outside it.
    const Probe probes[] = {
        { "the unlit cube outside the cookie", 25, 30, { 0, 255, 0, 255 } },
        { "the unlit cube inside the cookie", 30, 30, { 255, 255, 0, 255 } },
        { "the lit cube inside the cookie", 47, 32, { 255, 0, 255, 255 } },
        { "the lit cube outside the cookie", 53, 32, { 0, 0, 255, 255 } },
    };
    for (const Probe& probe : probes)
        EXPECT_EQ(WindowPixel(probe.x, probe.y), probe.color) << probe.name;
    // The test made this texture itself, so it deletes it too, after the last frame that draws
    // with it.
    DeleteObjectLowLevel(cookie);
}

// A camera given a replacement shader and "RenderType" draws only the slots
// whose shaders carry a matching tag, with the replacement's pass.
TEST_F(EffectsTest, ReplacementFrameEqualsAHandWrittenProgram)
{
    Camera* camera = NewCamera("Camera");
    camera->SetClearFlags(Camera::kClearSolidColor);
    camera->SetBackgroundColor(ColorRGBAf(0, 0, 0, 1));
    Mesh* cube = NewCubeMesh();
    NewMeshObject("Tagged", cube, { NewMaterial(NewShaderFromSource(kFlatColourSource), ColorRGBAf(0, 0, 1, 1)) }, Vector3f(-1, 0, 5));
    NewMeshObject("Untagged", cube, { NewMaterial(NewShaderFromSource(kLitEmissionSource), ColorRGBAf(0, 0, 1, 1)) }, Vector3f(1, 0.25f, 5));
    // Its own colour is red, unlike the first cube's blue, so both coming out in the replacement's
    // yellow shows that the material's colour plays no part.
    NewMeshObject("Also tagged", cube, { NewMaterial(NewShaderFromSource(kFlatColourSource), ColorRGBAf(1, 0, 0, 1)) }, Vector3f(0.5f, -1, 7));
    // The Transparent subshader stands first and is magenta, so choosing by position instead of by
    // tag would show in the picture.
    camera->SetReplacementShader(NewShaderFromSource(R"(
Shader "Test/ReplaceOpaque" {
    SubShader { Tags { "RenderType" = "Transparent" } Pass { Lighting Off Color (1, 0, 1, 1) } }
    SubShader { Tags { "RenderType" = "Opaque" } Pass { Lighting Off Color (1, 1, 0, 1) } }
})"), "RenderType");
    RenderFrame();
    const std::vector<uint8_t> engine = ReadWindow();
    // Lists only the two tagged cubes, at the positions given above and in the replacement's
    // yellow. The untagged one is missing on purpose, so if the engine drew it, its pixels would
    // count as differing.
    const std::vector<uint8_t> reference =
        DrawCubesReference({ { { -1.0f, 0.0f, 5.0f }, { 1, 1, 0, 1 }, false }, { { 0.5f, -1.0f, 7.0f }, { 1, 1, 0, 1 }, false } }, false);
    gGfxDevice->InvalidateState();
    int lit = 0;
    EXPECT_EQ(DifferingPixels(engine, reference, &lit), 0);
    EXPECT_GT(lit, 200);
}
} // namespace FlareHaloTests
