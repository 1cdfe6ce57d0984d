#pragma once

// Screenshots that scripts ask for (Application.CaptureScreenshot). A request
// only remembers where to write; once the frame has been drawn (cameras and
// GUI), the player loop captures the whole window as an RGB PNG at that path.
// At most one file a frame: a later request before the capture replaces the
// earlier one.
//
// Main thread.

#include <string>

class ImageReference;

// The pending path becomes fileName inside the documents folder.
void QueueScreenshotCapture(const std::string& fileName);
// With a request pending: reads the window rectangle's pixels from the bound
// framebuffer and writes them; the request is dropped either way. Logs
// "Failed to capture screen shot" when the read fails and "Failed to store
// screen shot" when the file cannot be written.
void CaptureScreenshotIfRequested();
// image (any uncompressed format) as an RGB PNG at path; false when it could
// not be converted, encoded or written.
bool WriteScreenshotFile(const ImageReference& image, const std::string& path);
