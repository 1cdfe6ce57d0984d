/*
 * Turns the text of a touch script into the event and shot lists of a TouchScript, or into one
 * error that names the place of the first mistake. LoadTouchScript reads the file and passes its
 * text to ParseTouchScript, which cuts it into lines and words and gives each line with words to
 * one Reader. The Reader picks a handler by the first word, checks the row and appends to the
 * script. What a row may say depends on the rows before it: frames cannot go back, a finger moves
 * or lifts only while down, shot names are unique and a seed comes once.
 */
#include "TouchScript.h"

#include "Platform/App/Touch.h"
#include "Platform/Base/WholeFile.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sstream>

namespace
{
// The engine's key codes run from 0 to 529; 0 is no key.
constexpr long long kKeyCodeLimit = 530;
// Far beyond any run, and small enough that frame + 1 cannot overflow.
constexpr unsigned long long kFrameLimit = 1ull << 48;
// Far beyond a script a person or a test writes (the game's scenario is a few KiB).
constexpr std::size_t kMostTouchScriptBytes = 16u << 20;

// Stream extraction splits at any run of whitespace, so tabs, repeated blanks and the '\r' of a
// CRLF line end never reach a word. A blank line gives no words.
std::vector<std::string> SplitWords(const std::string& line)
{
    std::vector<std::string> words;
    std::istringstream stream(line);
    std::string word;
    while (stream >> word)
        words.push_back(word);
    return words;
}

bool ParseUnsigned(const std::string& text, unsigned long long limit, unsigned long long& out)
{
    // strtoull would skip blanks and take a sign, turning "-1" into a huge value, so the first
    // character must be a digit. Twenty digits are enough for the largest 64-bit number.
    if (text.empty() || text.size() > 20 || text[0] < '0' || text[0] > '9')
        return false;
    // strtoull reports overflow only through errno and never clears it, so an old error would
    // otherwise refuse a good number.
    errno = 0;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text.c_str(), &end, 10);
    // A character left at end means the number did not fill the word: "12a" stops at 'a' and is
    // refused. The limit itself is still accepted, and out keeps its old value on failure.
    if (errno != 0 || *end != '\0' || value > limit)
        return false;
    out = value;
    return true;
}

bool ParseCoordinate(const std::string& text, float& out)
{
    if (text.empty())
        return false;
    errno = 0;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // strtod also reads "nan" and "inf", which isfinite refuses. Negative points pass, down to
    // -1e6, so a finger may be placed outside the window.
    if (errno != 0 || *end != '\0' || !std::isfinite(value) || std::fabs(value) > 1e6)
        return false;
    out = static_cast<float>(value);
    return true;
}

// A shot becomes a file in the save folder: a plain name, no path.
bool IsShotName(const std::string& name)
{
    // Refusing a leading dot rules out "." and "..", and with no slash among the allowed
    // characters a name cannot leave its folder.
    if (name.empty() || name.size() > 100 || name[0] == '.')
        return false;
    for (char c : name)
    {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
        if (!plain)
            return false;
    }
    return true;
}

// Checks and stores one row at a time. It must live for the whole script, because m_Down carries
// each finger's state from row to row.
class Reader
{
public:
    explicit Reader(TouchScript& script) : m_Script(script) {}

    bool Row(const std::vector<std::string>& words, std::string& what)
    {
        // The caller skips lines without words, so there is always a first word here.
        const std::string& head = words[0];
        if (head == "key")
            return Key(words, what);
        if (head == "shot")
            return Shot(words, what);
        if (head == "seed")
            return Seed(words, what);
        // A touch row has no keyword: its first word is the frame, so a leading digit selects it.
        if (!head.empty() && head[0] >= '0' && head[0] <= '9')
            return Touch(words, what);
        what = "unknown row \"" + head + "\"";
        return false;
    }

private:
    // Reads a row's frame and makes it the lower bound for the next one. After a row at frame 10,
    // another at 10 is accepted and one at 9 is refused.
    bool Frame(const std::string& text, uint64_t& frame, std::string& what)
    {
        unsigned long long value = 0;
        if (!ParseUnsigned(text, kFrameLimit, value))
        {
            what = "\"" + text + "\" is not a frame";
            return false;
        }
        if (value < m_Script.lastFrame)
        {
            what = "frame " + text + " goes back (the row before is at frame " + std::to_string(m_Script.lastFrame) + ")";
            return false;
        }
        frame = m_Script.lastFrame = value;
        return true;
    }

    bool Touch(const std::vector<std::string>& words, std::string& what)
    {
        if (words.size() != 5)
        {
            what = "a touch row is: frame finger phase x y";
            return false;
        }
        ScriptedEvent row;
        if (!Frame(words[0], row.afterFrames, what))
            return false;
        unsigned long long finger = 0;
        // The limit keeps finger a valid index into m_Down, which is used right after.
        if (!ParseUnsigned(words[1], TouchTracker::kMaxPointers - 1, finger))
        {
            what = "finger \"" + words[1] + "\" is not 0 to " + std::to_string(TouchTracker::kMaxPointers - 1);
            return false;
        }
        const std::string& phase = words[2];
        // A reference, so the assignments below record the finger's new state for later rows.
        bool& down = m_Down[finger];
        if (phase == "down")
        {
            if (down)
            {
                what = "finger " + words[1] + " is already down";
                return false;
            }
            row.event.type = PlatformEvent::Type::PointerDown;
            down = true;
        }
        else if (phase == "move" || phase == "up")
        {
            if (!down)
            {
                what = "finger " + words[1] + " " + phase + " without down";
                return false;
            }
            row.event.type = phase == "move" ? PlatformEvent::Type::PointerMove : PlatformEvent::Type::PointerUp;
            // A move leaves the finger down and an up lifts it. "0 0 down", "5 0 up", "6 0 move",
            // each with a point, is therefore refused at the third row.
            down = phase == "move";
        }
        else
        {
            what = "unknown phase \"" + phase + "\" (down, move or up)";
            return false;
        }
        if (!ParseCoordinate(words[3], row.event.location.x) || !ParseCoordinate(words[4], row.event.location.y))
        {
            what = "\"" + words[3] + " " + words[4] + "\" is not a window point";
            return false;
        }
        row.event.pointer = static_cast<int>(finger);
        m_Script.events.push_back(row);
        return true;
    }

    bool Key(const std::vector<std::string>& words, std::string& what)
    {
        if (words.size() != 4)
        {
            what = "a key row is: key frame code down|up";
            return false;
        }
        ScriptedEvent row;
        if (!Frame(words[1], row.afterFrames, what))
            return false;
        unsigned long long code = 0;
        // Code 0 passes the range check of ParseUnsigned, so it needs its own test.
        if (!ParseUnsigned(words[2], kKeyCodeLimit - 1, code) || code == 0)
        {
            what = "key code \"" + words[2] + "\" is not 1 to " + std::to_string(kKeyCodeLimit - 1);
            return false;
        }
        // Unlike fingers, keys have no remembered state: an up without a down before it is
        // accepted.
        if (words[3] != "down" && words[3] != "up")
        {
            what = "unknown phase \"" + words[3] + "\" (down or up)";
            return false;
        }
        row.event.type = PlatformEvent::Type::Key;
        row.event.key = static_cast<int>(code);
        row.event.down = words[3] == "down";
        m_Script.events.push_back(row);
        return true;
    }

    bool Shot(const std::vector<std::string>& words, std::string& what)
    {
        if (words.size() != 3)
        {
            what = "a shot row is: shot frame name";
            return false;
        }
        uint64_t frame = 0;
        if (!Frame(words[1], frame, what))
            return false;
        if (!IsShotName(words[2]))
        {
            what = "shot name \"" + words[2] + "\" is not letters, digits, '_', '-' and '.'";
            return false;
        }
        // Two shots of one name would mean the same file. The comparison is exact, so names that
        // differ only in case count as different.
        for (const TouchScriptShot& shot : m_Script.shots)
        {
            if (shot.name == words[2])
            {
                what = "shot name \"" + words[2] + "\" is used twice";
                return false;
            }
        }
        // Rows count frames already presented, while shots are numbered from 1: "shot 0 title"
        // asks for frame number 1. kFrameLimit keeps the addition from overflowing.
        m_Script.shots.push_back({ frame + 1, words[2] });
        return true;
    }

    bool Seed(const std::vector<std::string>& words, std::string& what)
    {
        unsigned long long seed = 0;
        // The limit is the largest 32-bit value, so the cast below loses nothing.
        if (words.size() != 2 || !ParseUnsigned(words[1], 0xffffffffull, seed))
        {
            what = "a seed row is: seed n (0 to 4294967295)";
            return false;
        }
        // Tested through hasSeed because 0 is a valid seed. A seed row has no frame and may stand
        // anywhere in the script.
        if (m_Script.hasSeed)
        {
            what = "a second seed";
            return false;
        }
        m_Script.hasSeed = true;
        m_Script.seed = static_cast<uint32_t>(seed);
        return true;
    }

    TouchScript& m_Script;
    bool m_Down[TouchTracker::kMaxPointers] = {};
};
} // namespace

bool ParseTouchScript(const std::string& text, const std::string& fileName, TouchScript& script, std::string& error)
{
    // Starts from an empty script, so nothing from an earlier parse remains, and lastFrame is 0
    // before the Reader first compares with it.
    script = TouchScript();
    Reader reader(script);
    size_t start = 0;
    int lineNumber = 0;
    while (start < text.size())
    {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        // Steps over the newline. For a last line without one, start becomes text.size() + 1 and
        // the loop ends.
        start = end + 1;
        // Counted before blank and comment lines are skipped, so the number in an error matches
        // the line in an editor.
        ++lineNumber;
        const size_t comment = line.find('#');
        if (comment != std::string::npos)
            line.erase(comment);
        const std::vector<std::string> words = SplitWords(line);
        if (words.empty())
            continue;
        std::string what;
        if (!reader.Row(words, what))
        {
            error = fileName + ":" + std::to_string(lineNumber) + ": " + what;
            return false;
        }
    }
    return true;
}

bool LoadTouchScript(const std::string& path, TouchScript& script, std::string& error)
{
    std::string text;
    const FileReadResult read = ReadRegularFile(path, text, kMostTouchScriptBytes);
    if (!read)
    {
        // When the file cannot be read or is empty, script stays as the caller passed it; only
        // ParseTouchScript resets it.
        error = read.Describe(path);
        return false;
    }
    // Not a script without rows (a run may well have none): a file with no
    // bytes at all was cut short or is the wrong one.
    if (text.empty())
    {
        error = path + " is empty";
        return false;
    }
    return ParseTouchScript(text, path, script, error);
}
