#pragma once

// Where presented frames go when they are read back: kept in memory (the last
// one) and, with a folder, a few of them saved as PNG: the first, the middle
// and the last of a known number of frames, or the first and (on Close) the
// last when the number is open.
//
// Threads: main thread only (the presenter calls it while presenting).

#include <cstdint>
#include <string>
#include <vector>

class FrameSink
{
public:
    FrameSink() = default;
    ~FrameSink();
    FrameSink(const FrameSink&) = delete;
    FrameSink& operator=(const FrameSink&) = delete;

    // `frameLimit` 0 means the run has no known end. The folder is created
    // when the first frame is saved.
    void SetSaveFolder(const std::string& folder, uint64_t frameLimit);
    // Saves frame `frameNumber` (counted from 1) as "<name>.png" in `folder`,
    // beside whatever the save folder selects; frames may be asked in any order.
    void AddNamedShot(uint64_t frameNumber, const std::string& folder, const std::string& name);
    // Reads back every frame, not only the ones to save (tests).
    void SetKeepEveryFrame(bool keep) { m_KeepEveryFrame = keep; }

    // Per present: counts the frame (numbered from 1) and answers whether it
    // is to be read back. When it is, the presenter fills PixelBuffer and
    // calls EndFrame.
    bool BeginFrame();
    // RGBA, 8 bits a channel, width × height, rows bottom first as GL reads.
    std::vector<uint8_t>& PixelBuffer(int width, int height);
    void EndFrame();

    // Frames begun so far.
    uint64_t GetFrameCount() const { return m_FrameCount; }
    // The last frame read back: its number (0 for none), size and pixels.
    uint64_t GetLastFrameNumber() const { return m_LastNumber; }
    int GetLastWidth() const { return m_LastWidth; }
    int GetLastHeight() const { return m_LastHeight; }
    const std::vector<uint8_t>& GetLastPixels() const { return m_Last; }

    // Saves the last frame when the run had no known end and it is not saved
    // yet. Also done by the destructor.
    void Close();
    const std::vector<std::string>& GetSavedFiles() const { return m_SavedFiles; }

    // Writes 8-bit RGBA rows, bottom row first, as a PNG file (top row first).
    // Returns false and fills `error` on failure.
    static bool WritePng(const std::string& path, int width, int height, const uint8_t* rgbaBottomFirst, std::string* error);

private:
    struct Shot
    {
        uint64_t frame;
        std::string path;
    };

    bool IsSelected(uint64_t frame) const;
    bool IsShot(uint64_t frame) const;
    void Save(uint64_t frame);
    bool SaveAs(uint64_t frame, const std::string& path);

    std::string m_Folder;
    uint64_t m_FrameLimit = 0;
    bool m_KeepEveryFrame = false;
    bool m_Closed = false;

    uint64_t m_FrameCount = 0;
    uint64_t m_LastNumber = 0;
    uint64_t m_LastSaved = 0;
    int m_PendingWidth = 0;
    int m_PendingHeight = 0;
    std::vector<uint8_t> m_Pending;
    int m_LastWidth = 0;
    int m_LastHeight = 0;
    std::vector<uint8_t> m_Last;
    std::vector<std::string> m_SavedFiles;
    std::vector<Shot> m_Shots;
};
