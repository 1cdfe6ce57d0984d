// A headless host set up on a thread of its own: its first context was made
// current there and must work on the caller's thread, a share request must
// not be handed that unshared context, and a host dropped unused must end its
// thread first.

#include "Platform/GLContext/GLContext.h"
#include "Platform/GLContext/GLES.h"
#include "Platform/GLContext/HeadlessGLHost.h"

#include <gtest/gtest.h>

#include <array>

TEST(HeadlessGLHostStart, TheFirstContextMadeOnTheSetUpThreadDrawsOnTheCallersThread)
{
    std::string error;
    auto host = HeadlessGLHost::Start(16, 16, &error);
    ASSERT_TRUE(host) << error;
    // Asked for at once, while the set-up may still run: the call waits.
    auto context = GLContext::Create(GLContext::kOpenGLES1, host.get(), &error);
    ASSERT_TRUE(context) << error;
    ASSERT_TRUE(GLContext::SetCurrent(context.get()));
    glViewport(0, 0, 16, 16);
    glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    std::array<uint8_t, 4> pixel {};
    glReadPixels(8, 8, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
    EXPECT_EQ(pixel, (std::array<uint8_t, 4> { 0, 255, 0, 255 }));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    GLContext::SetCurrent(nullptr);
    context.reset();
    // The next context is a new one.
    auto second = GLContext::Create(GLContext::kOpenGLES1, host.get(), &error);
    ASSERT_TRUE(second) << error;
    ASSERT_TRUE(GLContext::SetCurrent(second.get()));
    GLContext::SetCurrent(nullptr);
}

TEST(HeadlessGLHostStart, AShareRequestGetsAContextThatShares)
{
    auto other = HeadlessGLHost::Create(8, 8);
    ASSERT_TRUE(other);
    GLHost::NativeContext owner = other->CreateContext(nullptr);
    ASSERT_TRUE(owner) << other->GetError();
    ASSERT_TRUE(other->MakeCurrent(owner));
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    const uint8_t texel[4] = { 1, 2, 3, 4 };
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
    other->MakeCurrent(nullptr);

    // The set-up's own first context shares with nothing.
    auto host = HeadlessGLHost::Start(8, 8);
    ASSERT_TRUE(host);
    ASSERT_TRUE(host->WaitUntilReady()) << host->GetError();
    GLHost::NativeContext sharing = host->CreateContext(owner);
    ASSERT_TRUE(sharing) << host->GetError();
    ASSERT_TRUE(host->MakeCurrent(sharing));
    EXPECT_TRUE(glIsTexture(texture));
    host->MakeCurrent(nullptr);
    host->DestroyContext(sharing);
    other->DestroyContext(owner);
}

TEST(HeadlessGLHostStart, AnEmptySurfaceIsRefusedAtOnceAndAnUnusedHostEndsItsThread)
{
    std::string error;
    EXPECT_FALSE(HeadlessGLHost::Start(0, 16, &error));
    EXPECT_NE(error.find("empty surface"), std::string::npos) << error;
    EXPECT_FALSE(HeadlessGLHost::Start(16, -1));
    // Dropped while its set-up may still run, and dropped once ready with its
    // first context never asked for.
    for (const bool wait : { false, true })
    {
        auto host = HeadlessGLHost::Start(8, 8);
        ASSERT_TRUE(host);
        if (wait)
        {
            EXPECT_TRUE(host->WaitUntilReady()) << host->GetError();
        }
    }
}
