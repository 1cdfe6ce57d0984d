#include "Runtime/Misc/Screenshot.h"

#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Misc/Player/Player.h"
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/PathNameUtility.h"

namespace
{
// Empty when no screenshot is requested.
std::string gPendingScreenshot;
}

void QueueScreenshotCapture(const std::string& fileName)
{
    // The documents folder as the platform keeps it, made when missing.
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

    RenderManager* renderManager = GetRenderManagerPtr();
    const Rectf rect = renderManager != nullptr ? renderManager->GetWindowRect() : Rectf();
    const int x = static_cast<int>(rect.x), y = static_cast<int>(rect.y);
    const int width = static_cast<int>(rect.width), height = static_cast<int>(rect.height);
    Image image(width, height, kTexFormatRGBA32);
    if (!image.HasData() || gGfxDevice == nullptr || !gGfxDevice->ReadPixelsRGBA(x, y, width, height, image.GetImageData()))
    {
        ErrorString("Failed to capture screen shot");
        return;
    }
    if (!WriteScreenshotFile(image, path))
        ErrorString("Failed to store screen shot");
}
