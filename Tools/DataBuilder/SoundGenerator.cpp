/*
 * Turns a recipe into a cached WAV file by running command-line sound programs. GenerateSound has
 * the Plan function for the recipe's kind check it and write down argument vectors in which marks
 * stand for file paths. Those vectors, the recipe, any input text and the package versions are
 * hashed into the output's name. If no such file exists, the marks are replaced by paths in a work
 * folder, the steps run in order and the result is moved into the cache. New or reused, the file
 * is then read back and checked.
 */
#include "Tools/DataBuilder/SoundGenerator.h"

#include "Platform/Base/WholeFile.h"
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/Sha256.h"
#include "Tools/DataBuilder/GeneratedFileCache.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
using Args = std::vector<std::string>;

// The path is part of the fluidsynth step and so of the cache key; changes to the font's contents
// reach the key through its package version.
const char* const kSoundFont = "/usr/share/sounds/sf2/FluidR3_GM.sf2";
// Stands for a file path in the argument vectors that go into the cache key,
// so that the key does not depend on where the cache is.
const char* const kInputMark = "<in>";
const char* const kOutputMark = "<out>";
const char* const kTextMark = "<text>";

// A recipe value as a program argument: texts as they are, numbers in their JSON form.
bool ArgumentList(const Json& value, const char* what, Args& out, std::string& error)
{
    if (!value.is_array())
    {
        error = std::string(what) + ": expected a list of arguments";
        return false;
    }
    // Elements are appended as they are read, so after a failure out may hold the ones before the
    // bad element.
    for (const Json& element : value)
    {
        // A JSON number and its text give the same argument: 0.1 and "0.1" both become 0.1. Lists,
        // objects, booleans and null are refused.
        if (element.is_string())
            out.push_back(element.get<std::string>());
        else if (element.is_number())
            out.push_back(element.dump());
        else
        {
            error = std::string(what) + ": expected texts or numbers, got " + element.dump();
            return false;
        }
    }
    return true;
}

// Refuses keys outside the allowed list, so that a misspelt optional key such as "peakdB" stops
// the build and does not silently leave the default in force. The parameter key is the recipe's
// kind and serves the messages only.
bool CheckKeys(const Json& recipe, const char* key, std::initializer_list<const char*> allowed, std::string& error)
{
    if (!recipe.is_object())
    {
        error = std::string(key) + ": expected an object (the recipe)";
        return false;
    }
    for (auto it = recipe.begin(); it != recipe.end(); ++it)
    {
        bool known = false;
        for (const char* name : allowed)
            known = known || it.key() == name;
        if (!known)
        {
            std::string list;
            for (const char* name : allowed)
                list += std::string(list.empty() ? "" : ", ") + "\"" + name + "\"";
            error = std::string(key) + ": unknown key \"" + it.key() + "\" (a recipe takes " + list + ")";
            return false;
        }
    }
    return true;
}

// An absent field is a success with the fallback; a field that is present but no number, null
// included, is an error.
bool NumberOr(const Json& recipe, const char* key, const char* field, double fallback, double& out, std::string& error)
{
    out = fallback;
    if (!recipe.contains(field))
        return true;
    if (!recipe[field].is_number())
    {
        error = std::string(key) + "." + field + ": expected a number";
        return false;
    }
    out = recipe[field].get<double>();
    return true;
}

// Six significant digits without trailing zeros, so 160.0 becomes "160" and -1.5 stays "-1.5".
std::string FormatNumber(double value)
{
    std::ostringstream out;
    out.precision(6);
    out << value;
    return out.str();
}

// The steps that make one sound: argument vectors whose file paths are marks.
struct Plan
{
    std::vector<Args> steps;
    std::vector<std::string> packages;
    std::string hashInput;   // what besides the steps decides the output
    std::string text;        // written to the text mark's file (speech)
    std::string inputPath;   // the file the input mark stands for (music)
    double maxSeconds = 0.0; // 0: no limit
};

// Ends with the output file because sox takes what follows it as effects. Callers append their own
// effects after this, with the normalising gain last so that nothing later moves the peak.
Args SoxFinish()
{
    // The common tail: 16-bit mono at the one rate, normalised to the peak.
    return { "-r", std::to_string(kGeneratedSoundRate), "-c", "1", "-b", "16", kOutputMark };
}

bool PlanSynth(const Json& recipe, Plan& plan, std::string& error)
{
    if (!CheckKeys(recipe, "synth", { "synth", "effects", "peakDb" }, error))
        return false;
    Args synth;
    Args effects;
    double peak = 0;
    if (!recipe.contains("synth") || !ArgumentList(recipe["synth"], "synth.synth", synth, error) ||
        (recipe.contains("effects") && !ArgumentList(recipe["effects"], "synth.effects", effects, error)) ||
        !NumberOr(recipe, "synth", "peakDb", kGeneratedSoundDefaultPeakDb, peak, error))
    {
        // Only a missing "synth" key gets here without a message; the helpers set one when they
        // fail.
        if (error.empty())
            error = "synth.synth: expected the arguments of sox's synth effect";
        return false;
    }
    // Decibels below full scale are negative, so -1.5 passes while -0.5 and 0 are refused.
    if (peak > -1.0)
    {
        error = "synth.peakDb: at most -1 dBFS";
        return false;
    }
    // The null input at the output's rate: a rate change after the
    // normalisation would move the peak.
    Args step = { "sox", "-R", "-r", std::to_string(kGeneratedSoundRate), "-c", "1", "-n" };
    for (const std::string& arg : SoxFinish())
        step.push_back(arg);
    step.push_back("synth");
    // The recipe's arguments follow the effect's name directly, then come the further effects.
    // With "0.1", "sine", "660-990" and a fade, the tail reads: synth 0.1 sine 660-990 fade q 0
    // 0.1 0.04 gain -n -1.5.
    step.insert(step.end(), synth.begin(), synth.end());
    step.insert(step.end(), effects.begin(), effects.end());
    step.insert(step.end(), { "gain", "-n", FormatNumber(peak) });
    plan.steps.push_back(step);
    plan.packages = { "sox" };
    return true;
}

// Plans two steps: espeak-ng writes a WAV file under the input mark, and sox reads it back, trims
// it and normalises it. The length limit can't be checked yet, so it goes into the plan for
// GenerateSound to compare with the finished sound.
bool PlanSpeech(const Json& recipe, Plan& plan, std::string& error)
{
    if (!CheckKeys(recipe, "speech", { "text", "voice", "wordsPerMinute", "pitch", "maxSeconds", "peakDb" }, error))
        return false;
    if (!recipe.contains("text") || !recipe["text"].is_string() || recipe["text"].get<std::string>().empty())
    {
        error = "speech.text: expected the line to speak";
        return false;
    }
    std::string voice = "en-us";
    if (recipe.contains("voice"))
    {
        // A leading dash is refused because espeak-ng could read such a voice as an option.
        if (!recipe["voice"].is_string() || recipe["voice"].get<std::string>().empty() || recipe["voice"].get<std::string>()[0] == '-')
        {
            error = "speech.voice: expected an espeak-ng voice name";
            return false;
        }
        voice = recipe["voice"].get<std::string>();
    }
    double speed = 0, pitch = 0, peak = 0;
    if (!NumberOr(recipe, "speech", "wordsPerMinute", 160, speed, error) || !NumberOr(recipe, "speech", "pitch", 50, pitch, error) ||
        !NumberOr(recipe, "speech", "maxSeconds", 0, plan.maxSeconds, error) ||
        !NumberOr(recipe, "speech", "peakDb", kGeneratedSoundDefaultPeakDb, peak, error))
        return false;
    if (speed < 80 || speed > 450 || pitch < 0 || pitch > 99)
    {
        error = "speech: wordsPerMinute runs from 80 to 450, pitch from 0 to 99";
        return false;
    }
    if (peak > -1.0)
    {
        error = "speech.peakDb: at most -1 dBFS";
        return false;
    }
    plan.text = recipe["text"].get<std::string>();
    // The line goes in a file, so no text can read as an option.
    plan.steps.push_back({ "espeak-ng", "-v", voice, "-s", FormatNumber(speed), "-p", FormatNumber(pitch), "-w", kInputMark, "-f", kTextMark });
    // The input mark is here the file espeak-ng has just written. plan.inputPath stays empty for
    // speech, which makes GenerateSound name that file input.wav.
    Args trim = { "sox", "-R", kInputMark };
    for (const std::string& arg : SoxFinish())
        trim.push_back(arg);
    // Silence (below 0.3% for 10 ms) off the start, then, reversed, off the end.
    trim.insert(trim.end(), { "silence", "1", "0.01", "0.3%", "reverse", "silence", "1", "0.01", "0.3%", "reverse", "gain", "-n", FormatNumber(peak) });
    plan.steps.push_back(trim);
    plan.packages = { "espeak-ng", "espeak-ng-data", "sox" };
    return true;
}

// Plans three steps: abc2midi turns the notes into MIDI, fluidsynth renders that with the sound
// font, and sox cuts the render to the exact length. The ABC file is read here already, for its
// bar length and for the cache key.
bool PlanMusic(const Json& recipe, const std::string& contentRoot, Plan& plan, std::string& error)
{
    if (!CheckKeys(recipe, "music", { "abc", "bars", "peakDb" }, error))
        return false;
    if (!recipe.contains("abc") || !recipe["abc"].is_string())
    {
        error = "music.abc: expected the path of an ABC file in the content folder";
        return false;
    }
    if (!recipe.contains("bars") || !recipe["bars"].is_number_integer() || recipe["bars"].get<int>() < 1)
    {
        error = "music.bars: expected the number of whole bars to keep (1 or more)";
        return false;
    }
    double peak = 0;
    if (!NumberOr(recipe, "music", "peakDb", kGeneratedSoundDefaultPeakDb, peak, error))
        return false;
    if (peak > -1.0)
    {
        error = "music.peakDb: at most -1 dBFS";
        return false;
    }
    const std::string relative = recipe["abc"].get<std::string>();
    const fs::path path = fs::path(contentRoot) / relative;
    std::string abc;
    // Keeps the path inside the content folder. The test for ".." is on the plain text, so a file
    // name that merely contains two dots in a row is refused as well.
    if (relative.empty() || fs::path(relative).is_absolute() || relative.find("..") != std::string::npos)
    {
        error = "music.abc: " + relative + " is no path inside the content folder";
        return false;
    }
    const FileReadResult read = ReadRegularFile(path.string(), abc);
    if (!read)
    {
        error = "music.abc: " + read.Describe(relative) + " (in the content folder)";
        return false;
    }
    std::size_t barFrames = 0;
    if (!AbcBarFrames(abc, kGeneratedSoundRate, barFrames, error))
    {
        error = "music.abc: " + relative + ": " + error;
        return false;
    }
    // With M:4/4 and Q:1/4=120 a bar is 44100 frames, so 8 bars are 352800 frames, or 16 seconds.
    const std::size_t frames = barFrames * static_cast<std::size_t>(recipe["bars"].get<int>());
    plan.inputPath = path.string();
    // The recipe holds only the file's path and the steps only a mark, so the notes must enter the
    // key themselves; otherwise an edited tune would still find its old sound.
    plan.hashInput = abc;
    // Marks are replaced at the start of an argument, so these names become input.abc.mid and
    // input.abc.render.wav in the work folder, beside the copy of the notes.
    const std::string midi = std::string(kInputMark) + ".mid";
    const std::string rendered = std::string(kInputMark) + ".render.wav";
    plan.steps.push_back({ "abc2midi", kInputMark, "-o", midi });
    // No reverb or chorus: their tails would not wrap round the loop's end.
    plan.steps.push_back({ "fluidsynth", "-n", "-i", "-q", "-R", "0", "-C", "0", "-g", "0.5", "-r", std::to_string(kGeneratedSoundRate), "-F",
                           rendered, kSoundFont, midi });
    // The render already has the output's rate, so the sample counts given to pad and trim are
    // output frames. Remix folds its channels into one first, and gain comes after the trim, so
    // the peak is that of the part kept.
    Args cut = { "sox", "-R", rendered };
    for (const std::string& arg : SoxFinish())
        cut.push_back(arg);
    // Padded first, so that a tune that ends early still gives every bar.
    cut.insert(cut.end(), { "remix", "-", "pad", "0", std::to_string(frames) + "s", "trim", "0", std::to_string(frames) + "s", "gain", "-n",
                            FormatNumber(peak) });
    plan.steps.push_back(cut);
    plan.packages = { "abcmidi", "fluidsynth", "fluid-soundfont-gm", "sox" };
    return true;
}

std::string Replace(const std::string& arg, const std::string& mark, const std::string& with)
{
    // Only a mark at the very start counts, and what follows it is kept: "<in>.mid" with
    // "/w/input.abc" gives "/w/input.abc.mid".
    if (arg.compare(0, mark.size(), mark) != 0)
        return arg;
    return with + arg.substr(mark.size());
}
} // namespace

// Null can mean no recipe or more than one, and error is set only for the latter, so callers
// should pass it in empty and look at it after a null. The returned pointer is a string literal
// and needs no freeing.
const char* FindSoundRecipeKey(const Json& fields, std::string& error)
{
    const char* found = nullptr;
    for (const char* key : { "synth", "speech", "music" })
    {
        if (!fields.is_object() || !fields.contains(key))
            continue;
        if (found != nullptr)
        {
            error = std::string("give one recipe, not both \"") + found + "\" and \"" + key + "\"";
            return nullptr;
        }
        found = key;
    }
    return found;
}

bool GenerateSound(const std::string& key, const Json& recipe, const std::string& contentRoot,
                   const std::string& cacheFolder, std::string& wavPath, std::string& error, bool* fromCache)
{
    Plan plan;
    bool planned = false;
    if (key == "synth")
        planned = PlanSynth(recipe, plan, error);
    else if (key == "speech")
        planned = PlanSpeech(recipe, plan, error);
    else if (key == "music")
        planned = PlanMusic(recipe, contentRoot, plan, error);
    else
        error = "no sound recipe is called \"" + key + "\"";
    if (!planned)
        return false;

    // The recipe's own text is in the key besides the steps, so a field that shapes no argument,
    // such as maxSeconds, still gives a different file name.
    std::string keyText = key + "\n" + recipe.dump() + "\n" + plan.hashInput + "\n";
    for (const Args& step : plan.steps)
    {
        // The zero byte ends each argument, so "a", "bc" and "ab", "c" do not run together into
        // the same key.
        for (const std::string& arg : step)
            keyText += arg + '\0';
        keyText += "\n";
    }
    // An upgraded program may give other bytes for the same arguments, so a new package version
    // means a new key.
    for (const std::string& package : plan.packages)
        keyText += package + "=" + PackageVersion(package) + "\n";
    const std::string hash = Sha256Hex(keyText);

    std::error_code ec;
    fs::create_directories(cacheFolder, ec);
    wavPath = (fs::path(cacheFolder) / (key + "-" + hash + ".wav")).string();
    if (fs::is_regular_file(wavPath, ec))
    {
        if (fromCache != nullptr)
            *fromCache = true;
        NoteGeneratedFileReused();
    }
    else
    {
        if (fromCache != nullptr)
            *fromCache = false;
        // Work files beside the output, moved into place only when complete;
        // a folder of this process's own, since builds may share the cache.
        const std::string work = (fs::path(cacheFolder) / (key + "-" + hash + ".work" + std::to_string(getpid()))).string();
        // Clears what an earlier process with the same ID may have left behind after stopping
        // midway.
        fs::remove_all(work, ec);
        fs::create_directories(work, ec);
        // The extension matters to sox, which tells a file's type by it. Music starts from a copy
        // of its ABC file; speech has its first step create the WAV file.
        const std::string input = plan.inputPath.empty() ? work + "/input.wav" : work + "/input.abc";
        if (!plan.inputPath.empty())
            fs::copy_file(plan.inputPath, input, fs::copy_options::overwrite_existing, ec);
        if (!plan.text.empty())
        {
            std::ofstream text(work + "/text.txt", std::ios::binary);
            text << plan.text;
        }
        const std::string output = work + "/output.wav";
        // Steps run in order, since later ones read files that earlier ones wrote. The first
        // failure ends the run and removes the work folder, so nothing partial reaches the cache.
        for (const Args& step : plan.steps)
        {
            Args argv;
            for (const std::string& arg : step)
                argv.push_back(Replace(Replace(Replace(arg, kInputMark, input), kOutputMark, output), kTextMark, work + "/text.txt"));
            if (!RunLoggedProgram(argv, work + "/log.txt", error))
            {
                fs::remove_all(work, ec);
                return false;
            }
        }
        // The output lies inside the work folder, so it has to be committed before that is
        // removed. The result is held back so that the folder goes in both cases.
        const bool committed = CommitGeneratedFile(output, wavPath, error);
        fs::remove_all(work, ec);
        if (!committed)
            return false;
    }

    // Runs for cached files as well. A spoken line that is too long is in the cache by now, so the
    // next build with the same recipe fails here again without running the programs.
    WavInfo info;
    if (!ReadWavInfo(wavPath, info, error))
        return false;
    if (info.format != 1 || info.channels != 1 || info.sampleRate != kGeneratedSoundRate || info.bitsPerSample != 16 || info.frames == 0)
    {
        error = "the generated sound is not 16-bit mono PCM at 22050 Hz with samples";
        return false;
    }
    // For example, 123480 frames at 22050 Hz last 5.6 seconds.
    const double seconds = static_cast<double>(info.frames) / kGeneratedSoundRate;
    if (plan.maxSeconds > 0 && seconds > plan.maxSeconds)
    {
        error = "speech: the line lasts " + FormatNumber(seconds) + " s, longer than its maxSeconds " + FormatNumber(plan.maxSeconds) +
                ": shorten the text or speak it faster";
        return false;
    }
    return true;
}

// Walks the file's chunks until it meets a data chunk that follows a format chunk, and returns
// there. After a failure info may hold the format but no frames.
bool ReadWavInfo(const std::string& path, WavInfo& info, std::string& error)
{
    info = WavInfo();
    std::string bytes;
    const FileReadResult read = ReadRegularFile(path, bytes);
    if (!read)
    {
        error = read.Describe(path);
        return false;
    }
    // WAV numbers are little-endian. The cast to an unsigned byte keeps values from 0x80 up from
    // being sign-extended where char is signed. Neither helper checks bounds, so callers must have
    // made sure the bytes are there.
    auto u16 = [&](size_t at) { return std::uint32_t(std::uint8_t(bytes[at])) | (std::uint32_t(std::uint8_t(bytes[at + 1])) << 8); };
    auto u32 = [&](size_t at) { return u16(at) | (u16(at + 2) << 16); };
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0)
    {
        error = path + " is no WAV file";
        return false;
    }
    bool haveFormat = false;
    for (size_t at = 12; at + 8 <= bytes.size();)
    {
        const std::string id = bytes.substr(at, 4);
        const size_t size = u32(at + 4);
        // The loop condition guarantees the 8 header bytes, so the subtraction can't wrap. A chunk
        // that claims more than the file holds ends the walk, and the file is reported as lacking
        // its chunks.
        if (size > bytes.size() - at - 8)
            break;
        if (id == "fmt " && size >= 16)
        {
            info.format = static_cast<int>(u16(at + 8));
            info.channels = static_cast<int>(u16(at + 10));
            info.sampleRate = static_cast<int>(u32(at + 12));
            info.bitsPerSample = static_cast<int>(u16(at + 22));
            haveFormat = true;
        }
        else if (id == "data" && haveFormat)
        {
            // 16-bit mono makes 2 bytes a frame. Fewer than 8 bits or no channels make 0, which
            // gives 0 frames and avoids a division by zero.
            const size_t frameBytes = static_cast<size_t>(info.channels) * static_cast<size_t>(info.bitsPerSample / 8);
            info.frames = frameBytes == 0 ? 0 : size / frameBytes;
            if (info.format == 1 && info.bitsPerSample == 16)
            {
                int peak = 0;
                for (size_t i = 0; i + 1 < size; i += 2)
                {
                    // Going through a signed 16-bit value restores the sign. The negation is done
                    // in int, where the lowest sample, -32768, becomes 32768 without overflow.
                    const int sample = static_cast<std::int16_t>(u16(at + 8 + i));
                    peak = std::max(peak, sample < 0 ? -sample : sample);
                }
                // Full scale is 32768, so a peak of 16384 is about -6.02 dB. Silence has no
                // logarithm and gets -1000.
                info.peakDb = peak == 0 ? -1000.0 : 20.0 * std::log10(peak / 32768.0);
            }
            return true;
        }
        // Chunks start at even offsets, so an odd size is followed by a padding byte: a chunk of 5
        // bytes takes 8 + 5 + 1 = 14.
        at += 8 + size + (size & 1);
    }
    error = path + " has no format and data chunks";
    return false;
}

bool AbcBarFrames(const std::string& abcText, int sampleRate, std::size_t& frames, std::string& error)
{
    int meterNum = 0, meterDen = 0, beatNum = 0, beatDen = 0, perMinute = 0;
    std::istringstream lines(abcText);
    std::string line;
    while (std::getline(lines, line))
    {
        // Files with Windows line ends leave a carriage return, as getline strips only the
        // newline.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.size() < 2 || line[1] != ':')
            continue;
        const std::string value = line.substr(2);
        // The first readable meter wins, and the same goes for the tempo below; a change later in
        // the tune does not alter the bar length.
        if (line[0] == 'M' && meterNum == 0)
        {
            // "C|" has to be tried before "C", which it contains; cut time would otherwise count
            // as 4/4.
            if (value.find("C|") != std::string::npos)
                meterNum = 2, meterDen = 2;
            else if (value.find('C') != std::string::npos)
                meterNum = 4, meterDen = 4;
            else if (std::sscanf(value.c_str(), " %d/%d", &meterNum, &meterDen) != 2)
                meterNum = 0;
        }
        else if (line[0] == 'Q' && perMinute == 0 && std::sscanf(value.c_str(), " %d/%d=%d", &beatNum, &beatDen, &perMinute) != 3)
            perMinute = 0;
    }
    // Also catches a field that was found but could not be read, since a failed match puts the
    // number back to 0. A bare "Q:120" ends up that way in the tempo check below.
    if (meterNum <= 0 || meterDen <= 0)
    {
        error = "no meter: the header needs \"M:<beats>/<unit>\"";
        return false;
    }
    if (perMinute <= 0 || beatNum <= 0 || beatDen <= 0)
    {
        error = "no tempo: the header needs \"Q:<n>/<d>=<per minute>\"";
        return false;
    }
    // A bar is meterNum/meterDen of a whole note; a beat beatNum/beatDen of it.
    const long long numerator = 60LL * sampleRate * meterNum * beatDen;
    // Seconds per bar are 60 / perMinute times the beats in a bar. For M:3/4 and Q:1/4=120 the
    // fraction is 60 * 22050 * 3 * 4 = 15876000 over 4 * 1 * 120 = 480, which is 33075 frames or
    // 1.5 seconds.
    const long long denominator = static_cast<long long>(meterDen) * beatNum * perMinute;
    // A rounded bar would add its error once per bar and shift the cut away from the bar line. In
    // 4/4 at 110 quarter notes a minute, 21168000 / 440 leaves a remainder of 40 and is refused.
    if (numerator % denominator != 0)
    {
        error = "a bar at this tempo is no whole number of samples at " + std::to_string(sampleRate) + " Hz";
        return false;
    }
    frames = static_cast<std::size_t>(numerator / denominator);
    return true;
}
