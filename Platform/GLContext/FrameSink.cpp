/*
 * Counts frames, keeps the pixels of those that may be needed and writes chosen ones as PNG files.
 * A true from BeginFrame asks for the pixels: they go into PixelBuffer, and EndFrame then makes
 * them the last frame and saves them if the frame is selected or a named shot. Close writes the
 * last kept frame if the save folder lacks it, since an open-ended run shows its last frame only
 * then.
 */
#include "FrameSink.h"

#include <png.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>

FrameSink::~FrameSink()
{
    Close();
}

void FrameSink::SetSaveFolder(const std::string& folder, uint64_t frameLimit)
{
    m_Folder = folder;
    m_FrameLimit = frameLimit;
}

bool FrameSink::IsSelected(uint64_t frame) const
{
    if (m_Folder.empty())
        return false;
    if (m_FrameLimit == 0)
        return frame == 1;
    // First, middle and last: a limit of 10 gives frames 1, 5 and 10, a limit of 1 just frame 1.
    return frame == 1 || frame == (m_FrameLimit + 1) / 2 || frame == m_FrameLimit;
}

void FrameSink::AddNamedShot(uint64_t frameNumber, const std::string& folder, const std::string& name)
{
    m_Shots.push_back({ frameNumber, (std::filesystem::path(folder) / (name + ".png")).string() });
}

bool FrameSink::IsShot(uint64_t frame) const
{
    for (const Shot& shot : m_Shots)
        if (shot.frame == frame)
            return true;
    return false;
}

bool FrameSink::BeginFrame()
{
    // Frames whose pixels are not wanted count too, so the numbers in file names follow the frames
    // begun.
    ++m_FrameCount;
    // With no known end every frame may be the last one.
    return m_KeepEveryFrame || IsSelected(m_FrameCount) || IsShot(m_FrameCount) || (!m_Folder.empty() && m_FrameLimit == 0);
}

std::vector<uint8_t>& FrameSink::PixelBuffer(int width, int height)
{
    m_PendingWidth = width > 0 ? width : 0;
    m_PendingHeight = height > 0 ? height : 0;
    // After a swap in EndFrame this can hold an older frame's bytes, so the caller has to write
    // every pixel.
    m_Pending.resize(static_cast<size_t>(m_PendingWidth) * m_PendingHeight * 4);
    return m_Pending;
}

void FrameSink::EndFrame()
{
    m_Last.swap(m_Pending);
    m_LastWidth = m_PendingWidth;
    m_LastHeight = m_PendingHeight;
    m_LastNumber = m_FrameCount;
    if (IsSelected(m_LastNumber))
        Save(m_LastNumber);
    for (const Shot& shot : m_Shots)
        if (shot.frame == m_LastNumber)
            SaveAs(m_LastNumber, shot.path);
}

void FrameSink::Close()
{
    if (m_Closed)
        return;
    m_Closed = true;
    // With a folder, no limit and 7 frames kept, frame 1 is already saved and frame 7 is written
    // here.
    if (!m_Folder.empty() && m_LastNumber != 0 && m_LastSaved != m_LastNumber)
        Save(m_LastNumber);
}

void FrameSink::Save(uint64_t frame)
{
    char name[64];
    std::snprintf(name, sizeof(name), "frame-%04" PRIu64 ".png", frame);
    // Named shots call SaveAs directly and leave m_LastSaved alone, so Close still puts the last
    // frame in the folder.
    if (SaveAs(frame, (std::filesystem::path(m_Folder) / name).string()))
        m_LastSaved = frame;
}

bool FrameSink::SaveAs(uint64_t frame, const std::string& path)
{
    // A folder that cannot be made is not reported here; the write below then fails and gives its
    // reason.
    std::error_code ignored;
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (!folder.empty())
        std::filesystem::create_directories(folder, ignored);
    std::string error;
    const bool saved = WritePng(path, m_LastWidth, m_LastHeight, m_Last.data(), &error);
    if (saved)
    {
        m_SavedFiles.push_back(path);
        std::printf("Saved frame %" PRIu64 " to %s\n", frame, path.c_str());
    }
    else
    {
        std::printf("Could not save frame %" PRIu64 " to %s: %s\n", frame, path.c_str(), error.c_str());
    }
    std::fflush(stdout);
    return saved;
}

bool FrameSink::WritePng(const std::string& path, int width, int height, const uint8_t* rgbaBottomFirst, std::string* error)
{
    if (width <= 0 || height <= 0 || !rgbaBottomFirst)
    {
        if (error)
            *error = "no pixels";
        return false;
    }
    png_image image;
    // libpng's simplified interface needs the struct zeroed and its version set before the call.
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGBA;
    // A negative stride walks the rows from the last in memory, which is the
    // top of the picture.
    const png_int_32 stride = -static_cast<png_int_32>(PNG_IMAGE_ROW_STRIDE(image));
    if (!png_image_write_to_file(&image, path.c_str(), 0, rgbaBottomFirst, stride, nullptr))
    {
        if (error)
            *error = image.message;
        png_image_free(&image);
        return false;
    }
    return true;
}
