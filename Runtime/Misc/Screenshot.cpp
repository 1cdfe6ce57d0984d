#include "Runtime/Misc/Screenshot.h"

#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Misc/Player/PlayerLevels.h"
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/StartupSteps.h"

#include <cstring>

namespace
{
// Empty when no screenshot is requested.
std::string gPendingScreenshot;

// A request is its engine start's: one made in a quit frame that ends before
// it is drawn would otherwise be written by the next start's first frame, of
// that start's screen, into the folder the earlier start named.
bool gRequestMade = false;

void ForgetRequest()
{
    gPendingScreenshot.clear();
}

// The surface's rectangle (portrait order) into the window's own order.
void TurnSurfacePixels(const ImageReference& surface, int orientation, ImageReference& window)
{
    const int width = window.GetWidth(), height = window.GetHeight();
    for (int y = 0; y < height; ++y)
    {
        uint8_t* row = window.GetRowPtr(y);
        for (int x = 0; x < width; ++x)
        {
            // Window pixel (x, y) lies at (sx, sy) of the surface's rectangle.
            int sx = x, sy = y;
            switch (orientation)
            {
            case kLandscapeRight: sx = height - 1 - y; sy = x; break;
            case kLandscapeLeft: sx = y; sy = width - 1 - x; break;
            case kPortraitUpsideDown: sx = width - 1 - x; sy = height - 1 - y; break;
            default: break;
            }
            std::memcpy(row + 4 * x, surface.GetRowPtr(sy) + 4 * sx, 4);
        }
    }
}
}

void QueueScreenshotCapture(const std::string& fileName)
{
    // The documents folder as the platform keeps it, made when missing.
    BeginStartupStep(gRequestMade, &ForgetRequest);
    gPendingScreenshot = AppendPathName(GetPersistentDataPath(), fileName);
}

bool WriteScreenshotFile(const ImageReference& image, const std::string& path)
{
    Image rgb;
    rgb.ReformatImage(image, image.GetWidth(), image.GetHeight(), kTexFormatRGB24, kImageBlitCopy);
    std::string png;
    return rgb.HasData() && rgb.EncodePNG(png) && WriteWholeFile(png.data(), static_cast<int>(png.size()), path);
}

void CaptureScreenshotIfRequested()
{
    if (gPendingScreenshot.empty())
        return;
    std::string path;
    path.swap(gPendingScreenshot);

    // The surface keeps portrait order and the projection turns the picture:
    // read the window's rectangle of the surface and turn the pixels back so
    // the file shows what the screen shows.
    RenderManager* renderManager = GetRenderManagerPtr();
    const Rectf rect = renderManager != nullptr ? renderManager->GetWindowRect() : Rectf();
    const Rectf surfaceRect = renderManager != nullptr ? renderManager->GetWindowViewport() : Rectf();
    const ScreenManager* screen = GetScreenManagerPtr();
    const int orientation = screen != nullptr ? screen->GetScreenOrientation() : kPortrait;
    const int width = static_cast<int>(rect.width), height = static_cast<int>(rect.height);
    const bool sideways = orientation == kLandscapeLeft || orientation == kLandscapeRight;
    const int surfaceWidth = sideways ? height : width, surfaceHeight = sideways ? width : height;
    Image surface(surfaceWidth, surfaceHeight, kTexFormatRGBA32);
    if (!surface.HasData() || gGfxDevice == nullptr ||
        !gGfxDevice->ReadPixelsRGBA(static_cast<int>(surfaceRect.x), static_cast<int>(surfaceRect.y), surfaceWidth, surfaceHeight, surface.GetImageData()))
    {
        ErrorString("Failed to capture screen shot");
        return;
    }
    Image image(width, height, kTexFormatRGBA32);
    TurnSurfacePixels(surface, orientation, image);
    if (!WriteScreenshotFile(image, path))
        ErrorString("Failed to store screen shot");
}
