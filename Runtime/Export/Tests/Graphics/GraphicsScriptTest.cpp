/*
 * Runs managed probe scripts against the engine's test window and draws matching pictures by hand
 * in plain OpenGL ES for comparison. The suite set-up starts the managed runtime and keeps it in
 * gMono for the whole process, while each test gets its own shader mapper and documents folder,
 * which TearDown removes again. Probe carries the calls into managed code. ReferenceDrawing needs
 * Begin, OrthographicCamera, Texture, DrawModulated and Read in that order, and only after the
 * engine's frame was read, because both sides draw into the same framebuffer. SamePixels then
 * compares the two byte arrays.
 */
#include "Runtime/Export/Tests/Graphics/GraphicsScriptTest.h"

#include "Runtime/Camera/Tests/WindowReferenceGL.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/Player/Player.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptObjectConversion.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Mono/Tests/ScriptingEngineClasses.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Threads/Thread.h"

#include <mono/metadata/appdomain.h>
#include <mono/metadata/class.h>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include <algorithm>
#include <cstdlib>

// The two SetTexture stages are mirrored by units 0 and 1 in DrawModulated; a change to either
// combine has to be made on both sides or the pictures stop matching.
const char* const kVertexColoredShaderSource = R"(
Shader "Test/VertexColored" {
    Properties {
        _Color ("Tint", Color) = (1, 1, 1, 1)
        _MainTex ("Texture", 2D) = "white" {}
    }
    SubShader {
        Pass {
            Cull Off
            Lighting Off
            BindChannels {
                Bind "Vertex", vertex
                Bind "Color", color
                Bind "TexCoord", texcoord
            }
            SetTexture [_MainTex] { combine texture * primary }
            SetTexture [_MainTex] { constantColor [_Color] combine previous * constant }
        }
    }
})";

const float GraphicsScriptTest::kBackground[4] = { 0.2f, 0.4f, 0.6f, 1.0f };

namespace
{
const char* const kDataFolder = QUARN_TEST_ASSEMBLY_DIR "/ScriptingData";

// The runtime starts once per process, after the engine and its window.
MonoManager* gMono = nullptr;

// Null until the runtime and the test assemblies have loaded, which SetUp checks before any test
// runs. Image 2 is also where AddScript looks for its classes.
MonoClass* ProbeClass()
{
    return gMono != nullptr ? mono_class_from_name(gMono->GetAssemblyImage(2), "ScriptingTests", "GraphicsProbe") : nullptr;
}
} // namespace

// GoogleTest calls this for each suite that uses the fixture, so the gMono check keeps a second
// suite from starting the runtime again. If loading fails gMono stays null, and SetUp reports it
// for each test.
void GraphicsScriptTest::SetUpTestSuite()
{
    CameraTest::SetUpTestSuite();
    if (gMono != nullptr)
        return;
    // As the player records it at start-up; the log hands errors to tests
    // only on this thread.
    SetMainThreadID(CurrentThreadID());
    const std::string managed = std::string(kDataFolder) + "/Managed";
    if (InitializeMonoRuntime({ managed }, managed))
        gMono = LoadScriptingTestAssemblies(kDataFolder);
}

void GraphicsScriptTest::SetUp()
{
    CameraTest::SetUp();
    // A fatal assertion in the base set-up only returns from that function, so this one has to
    // stop by itself.
    if (HasFatalFailure())
        return;
    ASSERT_NE(gMono, nullptr) << "the managed runtime did not start";
    ASSERT_NE(ProbeClass(), nullptr);
    GetManagerTable().managers[kMonoManager] = gMono;
    m_Mapper = static_cast<ScriptMapper*>(Object::Produce(ScriptMapper::GetClassIDStatic()));
    GetManagerTable().managers[kScriptMapperManager] = m_Mapper;
    Shader* shader = NewShaderFromSource(kVertexColoredShaderSource);
    // Registered under the shader's own name, so that scripts can ask for "Test/VertexColored".
    m_Mapper->GetShaders().Add(shader, shader->GetName());
    // Taken before the test body runs: TearDown deletes exactly those textures that are not in
    // this list.
    Object::FindAllDerivedObjectIDs(Texture::GetClassIDStatic(), &m_TexturesBefore);
    m_Documents = std::make_unique<ScratchFolder>();
    // Points the persistent data path into the scratch folder, so captured files stay out of the
    // user's own data.
    setenv("XDG_DATA_HOME", m_Documents->Path().c_str(), 1);
}

void GraphicsScriptTest::TearDown()
{
    // The textures the test made; the built-in ones stay.
    std::vector<int> textures;
    Object::FindAllDerivedObjectIDs(Texture::GetClassIDStatic(), &textures);
    for (int instanceID : textures)
    {
        Object* texture = Object::IDToPointer(instanceID);
        if (texture != nullptr && std::find(m_TexturesBefore.begin(), m_TexturesBefore.end(), instanceID) == m_TexturesBefore.end())
            DeleteObjectLowLevel(texture);
    }
    m_TexturesBefore.clear();
    std::vector<int> scripts;
    // Instance IDs are kept across the base tear-down instead of pointers: a script already
    // deleted by then resolves to null and is skipped.
    Object::FindAllDerivedObjectIDs(MonoScript::GetClassIDStatic(), &scripts);
    CameraTest::TearDown();
    for (int instanceID : scripts)
    {
        if (Object* script = Object::IDToPointer(instanceID))
            DeleteObjectLowLevel(script);
    }
    // Null when SetUp stopped early. The table entry is cleared before the delete so that it never
    // points at a destroyed mapper.
    if (m_Mapper != nullptr)
    {
        GetManagerTable().managers[kScriptMapperManager] = nullptr;
        DeleteObjectLowLevel(m_Mapper);
    }
    unsetenv("XDG_DATA_HOME");
    m_Documents.reset();
}

// Finds the method by name and argument count only, so two probes of the same name must differ in
// their number of arguments. The probes are static, hence the null object in the invoke.
MonoObject* GraphicsScriptTest::Probe(const char* name, std::vector<void*> args, MonoObject** exception)
{
    MonoMethod* method = mono_class_get_method_from_name(ProbeClass(), name, static_cast<int>(args.size()));
    // EXPECT rather than ASSERT, because ASSERT can only be used in functions that return void;
    // the explicit return does the stopping.
    EXPECT_NE(method, nullptr) << name;
    if (method == nullptr)
        return nullptr;
    MonoObject* raised = nullptr;
    MonoObject* result = mono_runtime_invoke(method, nullptr, args.empty() ? nullptr : args.data(), &raised);
    if (exception != nullptr)
        *exception = raised;
    else
        EXPECT_EQ(raised, nullptr) << name << " raised " << Describe(raised);
    // Null can mean that the method raised or that it returned null; a caller that must tell them
    // apart passes exception.
    return raised != nullptr ? nullptr : result;
}

Object* GraphicsScriptTest::NativeObject(MonoObject* wrapper)
{
    return ScriptObjectToObject(wrapper);
}

MonoObject* GraphicsScriptTest::Wrapper(Object* object)
{
    return ObjectToScriptObject(object);
}

std::string GraphicsScriptTest::Describe(MonoObject* exception)
{
    // No exception gives an empty string, so tests can compare "nothing raised" like any other
    // expected text.
    if (exception == nullptr)
        return "";
    MonoClass* klass = mono_object_get_class(exception);
    std::string text = std::string(mono_class_get_namespace(klass)) + "." + mono_class_get_name(klass) + ": ";
    MonoProperty* message = mono_class_get_property_from_name(klass, "Message");
    // The Message getter is managed code and may raise as well; the text then ends after the class
    // name and colon.
    MonoObject* raised = nullptr;
    MonoObject* value = message != nullptr ? mono_property_get_value(message, exception, nullptr, &raised) : nullptr;
    if (value != nullptr && raised == nullptr)
        text += ScriptStringToStdString(reinterpret_cast<MonoString*>(value));
    return text;
}

MonoBehaviour* GraphicsScriptTest::AddScript(Quarn::GameObject& gameObject, const char* className)
{
    MonoClass* klass = mono_class_from_name(gMono->GetAssemblyImage(2), "ScriptingTests", className);
    EXPECT_NE(klass, nullptr) << className;
    if (klass == nullptr)
        return nullptr;
    // The script object made here is not released by this method; TearDown finds it by its class
    // ID and deletes it.
    MonoScript* script = CreateMonoScriptForClass(klass);
    script->SetName(className);
    std::string error;
    Quarn::Component* component = AddComponent(gameObject, MonoBehaviour::GetClassIDStatic(), script, error);
    EXPECT_EQ(error, "");
    return static_cast<MonoBehaviour*>(component);
}

Camera* GraphicsScriptTest::NewOrthographicCamera()
{
    Camera* camera = NewCamera("Camera", Vector3f(0, 0, -10));
    camera->SetOrthographic(true);
    // Half the height is 3 units, so the 60 pixel rows give 10 pixels a unit and the 80 columns
    // span 8 units. World point (4, 3) is thus the top right corner of the window.
    camera->SetOrthographicSize(3.0f);
    camera->SetNear(1.0f);
    camera->SetFar(20.0f);
    camera->SetClearFlags(Camera::kClearSolidColor);
    camera->SetBackgroundColor(ColorRGBAf(kBackground[0], kBackground[1], kBackground[2], kBackground[3]));
    return camera;
}

std::string GraphicsScriptTest::DocumentsFolder() const
{
    return GetPersistentDataPath();
}

// ---- The hand-written side ----

ReferenceDrawing::ReferenceDrawing()
{
    // Far above any name the engine's counter hands out in a test.
    m_Texture = 60000;
}

ReferenceDrawing::~ReferenceDrawing()
{
    // GL ignores names that hold no texture, so a drawing that never called Texture can be
    // destroyed as well.
    glDeleteTextures(1, &m_Texture);
    // What was set here behind the device's back is unknown to its cache.
    if (gGfxDevice != nullptr)
        gGfxDevice->InvalidateState();
}

void ReferenceDrawing::Begin(const float color[4])
{
    // The reset comes first because glClear obeys the scissor and write masks that the engine's
    // frame may have left behind.
    ResetWindowGL();
    glViewport(0, 0, GraphicsScriptTest::kWidth, GraphicsScriptTest::kHeight);
    glClearColor(color[0], color[1], color[2], color[3]);
    glClearDepthf(1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void ReferenceDrawing::OrthographicCamera(float halfHeight, float distance, float nearPlane, float farPlane)
{
    // 80 / 60 gives 4/3, so a half-height of 3 makes a half-width of 4. The cast keeps the
    // division from being an integer one, which would give 1.
    const float aspect = static_cast<float>(GraphicsScriptTest::kWidth) / GraphicsScriptTest::kHeight;
    const glm::mat4 projection = glm::ortho(-halfHeight * aspect, halfHeight * aspect, -halfHeight, halfHeight, nearPlane, farPlane);
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(glm::value_ptr(projection));
    // Looking down +z from (0, 0, -distance): the view flips z into GL's
    // camera space, which looks down -z.
    const glm::mat4 view = glm::scale(glm::mat4(1.0f), glm::vec3(1, 1, -1)) * glm::translate(glm::mat4(1.0f), glm::vec3(0, 0, distance));
    // With distance 10, a point at z = 0 moves to 10 and is flipped to -10, which lies between a
    // near plane of 1 and a far plane of 20.
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(glm::value_ptr(view));
}

void ReferenceDrawing::Texture(const std::vector<uint8_t>& rgba, int width, int height)
{
    glActiveTexture(GL_TEXTURE0);
    // The name was never generated: OpenGL ES 1.1 creates the texture object when an unused name
    // is first bound.
    glBindTexture(GL_TEXTURE_2D, m_Texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    // The default minifying filter expects mip maps. With only level 0 loaded the texture would be
    // incomplete and the unit would act as if texturing were off.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
}

// Texture must have been called before, and vertices must not be empty, since the array pointers
// are taken from its first element.
void ReferenceDrawing::DrawModulated(const std::vector<ReferenceVertex>& vertices, const std::vector<GLushort>& indices, const float constant[4])
{
    for (int unit = 0; unit < 2; ++unit)
    {
        glActiveTexture(GL_TEXTURE0 + unit);
        // Unit 1 never samples its texture, but a unit's combine stage runs only while texturing
        // is enabled on it with a complete texture bound.
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, m_Texture);
    }
    glActiveTexture(GL_TEXTURE0);
    CombineModulate(GL_TEXTURE, GL_PRIMARY_COLOR, 1.0f);
    glActiveTexture(GL_TEXTURE1);
    CombineModulate(GL_PREVIOUS, GL_CONSTANT, 1.0f);
    // The constant colour belongs to the active unit, so it has to be set while unit 1 is
    // selected.
    glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, constant);
    glActiveTexture(GL_TEXTURE0);

    // Vertices are interleaved: 12 bytes of position, 4 of colour and 8 of texture coordinate make
    // a stride of 24. The pointers refer to the caller's memory, which glDrawElements reads during
    // the call.
    const GLsizei stride = sizeof(ReferenceVertex);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, stride, &vertices[0].x);
    glEnableClientState(GL_COLOR_ARRAY);
    glColorPointer(4, GL_UNSIGNED_BYTE, stride, &vertices[0].r);
    // The client-side unit is selected separately from glActiveTexture. Only unit 0 needs
    // coordinates, as unit 1 combines the previous result with the constant.
    glClientActiveTexture(GL_TEXTURE0);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, stride, &vertices[0].u);
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(indices.size()), GL_UNSIGNED_SHORT, indices.data());
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    // Counts down so that unit 0 is the active one afterwards.
    for (int unit = 1; unit >= 0; --unit)
    {
        glActiveTexture(GL_TEXTURE0 + unit);
        glDisable(GL_TEXTURE_2D);
    }
}

std::vector<uint8_t> ReferenceDrawing::Read() const
{
    // Binds the window's framebuffer itself, so the result does not depend on what was bound
    // before. The bytes come bottom row first.
    glBindFramebufferOES(GL_FRAMEBUFFER_OES, static_cast<GLuint>(GetWindowFramebuffer()));
    std::vector<uint8_t> pixels(GraphicsScriptTest::kWidth * GraphicsScriptTest::kHeight * 4);
    glReadPixels(0, 0, GraphicsScriptTest::kWidth, GraphicsScriptTest::kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

::testing::AssertionResult SamePixels(const std::vector<uint8_t>& expected, const std::vector<uint8_t>& actual, int width)
{
    // Checked first because the loop below indexes both arrays by the size of expected.
    if (expected.size() != actual.size())
        return ::testing::AssertionFailure() << "sizes " << expected.size() << " and " << actual.size();
    int differing = 0;
    size_t first = expected.size();
    for (size_t i = 0; i < expected.size(); i += 4)
    {
        // Compares whole RGBA pixels, so one that differs in several channels counts once. No
        // tolerance is allowed.
        if (!std::equal(expected.begin() + i, expected.begin() + i + 4, actual.begin() + i))
        {
            if (differing++ == 0)
                first = i;
        }
    }
    if (differing == 0)
        return ::testing::AssertionSuccess();
    // Turns the byte offset into a position: offset 1000 is pixel 250, which at width 80 is column
    // 10 of row 3. Rows count from the bottom for pictures that came from Read.
    const size_t pixel = first / 4;
    auto show = [&](const std::vector<uint8_t>& p) {
        return "(" + std::to_string(p[first]) + ", " + std::to_string(p[first + 1]) + ", " + std::to_string(p[first + 2]) + ", " +
               std::to_string(p[first + 3]) + ")";
    };
    return ::testing::AssertionFailure() << differing << " pixels differ; the first at (" << pixel % width << ", " << pixel / width
                                         << "): expected " << show(expected) << ", got " << show(actual);
}
