#pragma once

// The managed rendering API run by scripts on the cameras' test window: the
// camera tests' engine and 80 x 60 headless window, the managed runtime with
// the engine assembly and the test scripts (ScriptingTests.GraphicsProbe),
// a shader name map, and documents in a folder of the test's own. Beside it,
// the hand-written side of the pixel comparisons: plain OpenGL ES 1.1 into a
// framebuffer object of the window's size, calling no engine code.

#include "Platform/GLContext/GLES.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "cmake/ScratchFolder.h"

#include <mono/metadata/object.h>

#include <memory>
#include <string>
#include <vector>

class MonoBehaviour;
class ScriptMapper;

// A vertex-coloured quad's shader: the texture times the vertex colour, then
// times "_Color"; unlit, both faces drawn, nothing blended.
extern const char* const kVertexColoredShaderSource;

class GraphicsScriptTest : public CameraTest
{
public:
    static constexpr int kWidth = 80;
    static constexpr int kHeight = 60;

protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    // ---- Scripts ----

    // ScriptingTests.GraphicsProbe.<name> with the arguments (boxed values
    // as pointers, references as objects); the exception it raised, if any,
    // goes to exception, else fails the test.
    MonoObject* Probe(const char* name, std::vector<void*> args = {}, MonoObject** exception = nullptr);
    template<class T>
    T ProbeValue(const char* name, std::vector<void*> args = {})
    {
        MonoObject* result = Probe(name, std::move(args));
        return result != nullptr ? *static_cast<T*>(mono_object_unbox(result)) : T();
    }
    // The native object behind a wrapper.
    template<class T>
    static T* Native(MonoObject* wrapper)
    {
        return dynamic_cast<T*>(NativeObject(wrapper));
    }
    static Object* NativeObject(MonoObject* wrapper);
    // The object's wrapper. Wrappers move with the managed heap: keep the
    // native object and ask for its wrapper when a call needs it.
    static MonoObject* Wrapper(Object* object);
    // The managed exception's class name and message, "Namespace.Class: message".
    static std::string Describe(MonoObject* exception);

    // A script component of ScriptingTests.<className> on gameObject.
    MonoBehaviour* AddScript(Quarn::GameObject& gameObject, const char* className);

    // A camera looking down +z from (0, 0, -10): orthographic, 3 units from
    // its centre to the top edge, clearing to kBackground.
    Camera* NewOrthographicCamera();
    static const float kBackground[4];

    // The documents folder, inside a temporary folder of the test's own.
    std::string DocumentsFolder() const;

    ScriptMapper* m_Mapper = nullptr;
    std::unique_ptr<ScratchFolder> m_Documents;
    std::vector<int> m_TexturesBefore;
};

// ---- The hand-written side ----

// One vertex of the reference quad: position, colour bytes, texture coordinate.
struct ReferenceVertex
{
    float x, y, z;
    uint8_t r, g, b, a;
    float u, v;
};

// The reference pictures, drawn into the window after the engine's frame
// was read (the same buffer format and dithering), with a texture of its own
// under a name the engine's counter does not reach. The device's state cache
// is invalidated when the drawing ends.
class ReferenceDrawing
{
public:
    ReferenceDrawing();
    ~ReferenceDrawing();
    ReferenceDrawing(const ReferenceDrawing&) = delete;
    ReferenceDrawing& operator=(const ReferenceDrawing&) = delete;

    // GL's defaults for what the picture uses; the target bound, cleared to color.
    void Begin(const float color[4]);
    // The camera: an orthographic projection of half-height halfHeight at
    // the window's aspect, seen from (0, 0, -distance) down +z.
    void OrthographicCamera(float halfHeight, float distance, float nearPlane, float farPlane);
    // RGBA bytes of a width x height texture, bottom row first; sampled
    // bilinearly, repeating, without mip maps.
    void Texture(const std::vector<uint8_t>& rgba, int width, int height);
    // Triangles of the vertices, textured on units 0 and 1: unit 0 the
    // texture times the vertex colour, unit 1 that times constant.
    void DrawModulated(const std::vector<ReferenceVertex>& vertices, const std::vector<GLushort>& indices, const float constant[4]);
    std::vector<uint8_t> Read() const;

private:
    GLuint m_Texture = 0;
};

// Equal pictures, or the first differing pixel and how many differ.
::testing::AssertionResult SamePixels(const std::vector<uint8_t>& expected, const std::vector<uint8_t>& actual, int width);
