/*
 * Parses and checks JSON sources under a depth limit with readable error locations, checks bundle
 * file names, and writes bytes as hex. ParseSourceText gives the parser a callback that keeps a
 * stack of Frame records in step with the parse. When parsing stops for excess depth or an
 * out-of-range number, PathOf can therefore name the place. CheckSourceDepth applies the same
 * limit to a value already in memory, without recursion.
 */
#include "Tools/BundleBuilder/SourceParsing.h"

#include <filesystem>
#include <vector>

namespace BundleTools
{
namespace
{
// One open container: whether it is an array, how many of its elements have finished (which is the
// index of the element being read), and the last key read in an object.
struct Frame
{
    bool isArray = false;
    size_t index = 0;
    std::string key;
};

// Example: frames for an object at key "voices", an array at index 2 and an object at key
// "frequency" give "voices[2].frequency". Only the first frame's empty key is skipped; an empty
// key deeper down still adds a dot.
std::string PathOf(const std::vector<Frame>& frames)
{
    std::string path;
    for (const Frame& frame : frames)
    {
        if (frame.isArray)
            path += "[" + std::to_string(frame.index) + "]";
        else if (!frame.key.empty() || &frame != &frames.front())
            path += (path.empty() ? "" : ".") + frame.key;
    }
    return path.empty() ? "(top level)" : path;
}

// Thrown from the callback to abort the parse once the depth limit is reached.
struct TooDeep
{
};
} // namespace

// error must not be null, because it is assigned directly rather than through Fail. On any failure
// out is reset to null, so no earlier value is left behind.
bool ParseSourceText(const std::string& name, const std::string& text, Json& out, std::string* error)
{
    std::vector<Frame> frames;
    // Containers finish as an element of their parent: the parent's index moves on then.
    auto finishElement = [&frames]() {
        if (!frames.empty() && frames.back().isArray)
            ++frames.back().index;
    };
    Json::parser_callback_t track = [&](int, Json::parse_event_t event, Json& parsed) {
        switch (event)
        {
        case Json::parse_event_t::object_start:
        case Json::parse_event_t::array_start:
            // The check comes before the push, so 128 nested containers parse and the 129th is
            // refused; frames still hold the path to the place where it began.
            if (frames.size() >= kMaxSourceDepth)
                throw TooDeep();
            frames.push_back(Frame{event == Json::parse_event_t::array_start, 0, std::string()});
            break;
        case Json::parse_event_t::key:
            // A key arrives only inside an object, whose frame is on top of the stack.
            frames.back().key = parsed.get<std::string>();
            break;
        case Json::parse_event_t::object_end:
        case Json::parse_event_t::array_end:
            frames.pop_back();
            finishElement();
            break;
        case Json::parse_event_t::value:
            finishElement();
            break;
        }
        return true;
    };
    // out_of_range is caught before Json::exception, from which it derives. In the other order a
    // number too large for a double would lose its path.
    try
    {
        out = Json::parse(text, track);
        return true;
    }
    catch (const TooDeep&)
    {
        *error = name + ": " + PathOf(frames) + ": nested deeper than " + std::to_string(kMaxSourceDepth) + " levels";
    }
    catch (const Json::out_of_range& e)
    {
        *error = name + ": " + PathOf(frames) + ": " + e.what();
    }
    catch (const Json::exception& e)
    {
        *error = name + ": invalid JSON: " + e.what();
    }
    out = Json();
    return false;
}

bool CheckSourceDepth(const std::string& name, const Json& source, std::string* error)
{
    // Iterative: the value being checked may be deeper than the stack allows.
    struct Step
    {
        const Json* value;
        size_t depth;
        std::string path;
    };
    // Paths are only spelt out once a source is known to be too deep.
    std::vector<std::pair<const Json*, size_t>> walk = {{&source, 0}};
    // The first pass carries only pointers and depths and stops at the first container found at
    // the limit.
    bool tooDeep = false;
    while (!walk.empty() && !tooDeep)
    {
        const auto [value, depth] = walk.back();
        walk.pop_back();
        if (!value->is_structured())
            continue;
        // The outermost container is depth 0, so a container at depth 128 is the 129th level, the
        // same limit ParseSourceText keeps. Scalars never count.
        tooDeep = depth >= kMaxSourceDepth;
        for (const Json& child : *value)
            walk.push_back({&child, depth + 1});
    }
    if (!tooDeep)
        return true;
    // The second pass repeats the walk, this time building paths. The stack visits the last child
    // first, so when several branches are too deep, the one reported is the first met in this
    // order, not necessarily the first in the text.
    std::vector<Step> pending = {{&source, 0, std::string()}};
    while (!pending.empty())
    {
        Step step = std::move(pending.back());
        pending.pop_back();
        if (!step.value->is_structured())
            continue;
        if (step.depth >= kMaxSourceDepth)
        {
            *error = name + ": " + (step.path.empty() ? "(top level)" : step.path) + ": nested deeper than " +
                     std::to_string(kMaxSourceDepth) + " levels";
            return false;
        }
        if (step.value->is_array())
            for (size_t i = 0; i < step.value->size(); ++i)
                pending.push_back({&(*step.value)[i], step.depth + 1, step.path + "[" + std::to_string(i) + "]"});
        else
            for (Json::const_iterator it = step.value->begin(); it != step.value->end(); ++it)
                pending.push_back({&it.value(), step.depth + 1, step.path + (step.path.empty() ? "" : ".") + it.key()});
    }
    return true;
}

std::string CheckBundleFileName(const std::string& file)
{
    // Quoted as JSON with the replace handler, so a name that is not valid UTF-8 can still be
    // shown instead of making dump throw.
    const std::string quoted = Json(file).dump(-1, ' ', false, Json::error_handler_t::replace);
    // Only the last path component is checked for emptiness or a leading dot; "Dir/" has an empty
    // file name and is refused.
    const std::string diskName = std::filesystem::path(file).filename().string();
    bool control = false;
    for (unsigned char c : file)
        control = control || c < 0x20 || c == 0x7f;
    // ".." is refused anywhere in the text, so "a..b" fails too.
    if (control || file.find("..") != std::string::npos || diskName.empty() || diskName[0] == '.')
        return quoted + " is not a file name the bundle can hold";
    // Compares the last component only, so "Extra/Managed" is refused as well.
    if (diskName == "Managed")
        return quoted + " is not a file name the bundle can hold (\"Managed\" is the folder of the assemblies)";
    return std::string();
}

std::string HexBytes(const uint8_t* data, size_t size)
{
    // High nibble first: byte 0xA5 gives "a5", and zero bytes give an empty string.
    static const char digits[] = "0123456789abcdef";
    std::string text(size * 2, '0');
    for (size_t i = 0; i < size; ++i)
    {
        text[2 * i] = digits[data[i] >> 4];
        text[2 * i + 1] = digits[data[i] & 15];
    }
    return text;
}
}
