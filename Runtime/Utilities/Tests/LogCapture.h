#pragma once

// Records every message logged while it lives, from any thread, for tests that
// check which errors a piece of code reports.

#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class LogCapture
{
public:
    LogCapture()
    {
        std::lock_guard<std::mutex> lock(Mutex());
        Messages().clear();
        Types().clear();
        SetLogCallback(&Record, true);
    }
    ~LogCapture() { SetLogCallback(nullptr, false); }

    std::vector<std::string> Take()
    {
        std::lock_guard<std::mutex> lock(Mutex());
        std::vector<std::string> taken;
        taken.swap(Messages());
        Types().clear();
        return taken;
    }

    // The type of each message recorded since the start or the last Take.
    std::vector<LogType> TakeTypes()
    {
        std::lock_guard<std::mutex> lock(Mutex());
        std::vector<LogType> taken;
        taken.swap(Types());
        Messages().clear();
        return taken;
    }

    // Each message recorded since the start or the last Take with its type.
    std::vector<std::pair<LogType, std::string>> TakeTyped()
    {
        std::lock_guard<std::mutex> lock(Mutex());
        std::vector<std::pair<LogType, std::string>> taken;
        for (std::size_t i = 0; i < Messages().size(); ++i)
            taken.emplace_back(Types()[i], Messages()[i]);
        Messages().clear();
        Types().clear();
        return taken;
    }

    // How many recorded messages contain text; the record is kept.
    int Count(const std::string& text)
    {
        std::lock_guard<std::mutex> lock(Mutex());
        return static_cast<int>(std::count_if(Messages().begin(), Messages().end(),
            [&](const std::string& m) { return m.find(text) != std::string::npos; }));
    }

    int Total()
    {
        std::lock_guard<std::mutex> lock(Mutex());
        return static_cast<int>(Messages().size());
    }

private:
    static std::mutex& Mutex()
    {
        static std::mutex s_Mutex;
        return s_Mutex;
    }
    static std::vector<std::string>& Messages()
    {
        static std::vector<std::string> s_Messages;
        return s_Messages;
    }
    static std::vector<LogType>& Types()
    {
        static std::vector<LogType> s_Types;
        return s_Types;
    }
    static void Record(const std::string& message, const std::string&, LogType type)
    {
        std::lock_guard<std::mutex> lock(Mutex());
        Messages().push_back(message);
        Types().push_back(type);
    }
};
