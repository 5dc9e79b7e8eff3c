/*
 * Parses the line-based replay text into HostReplayEvent records. ParseHostReplay strips '#'
 * comments, splits each line into words, reads and checks the leading time, then hands the words
 * and the comment-free line to ParseCommand. ParseCommand fills the event for one command and
 * returns a reason on failure. The numeric helpers reject partial or out-of-range input, so a typo
 * fails the whole text instead of becoming a zero. LoadHostReplayFile reads a whole file and
 * prefixes any error with its path.
 */
#include "Kits/Host/HostReplay.h"
#include "Kits/Host/HostLocation.h"
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace
{
std::vector<std::string> SplitWords(const std::string& line)
{
    std::vector<std::string> words;
    std::istringstream in(line);
    std::string word;
    // Reading with >> splits on any whitespace, so a trailing '\r' from CRLF files never ends up
    // inside a word.
    while (in >> word)
        words.push_back(word);
    return words;
}

bool ParseDouble(const std::string& text, double& out)
{
    if (text.empty())
        return false;
    // errno is cleared first because strtod only sets it on error; ERANGE ("1e400") fails, as do
    // trailing characters ("1.5s") and inf or nan.
    errno = 0;
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    return errno == 0 && end && *end == '\0' && std::isfinite(out);
}

bool ParseInt(const std::string& text, int& out)
{
    if (text.empty())
        return false;
    errno = 0;
    char* end = nullptr;
    long value = std::strtol(text.c_str(), &end, 10);
    // long may be wider than int, so the range is checked explicitly; the lowest int value is
    // refused as well.
    if (errno != 0 || !end || *end != '\0' || value < -2147483647L || value > 2147483647L)
        return false;
    out = static_cast<int>(value);
    return true;
}

bool ParseTouchPhase(const std::string& text, HostTouchPhase& out)
{
    static const struct { const char* name; HostTouchPhase phase; } kPhases[] = {
        {"began", kHostTouchBegan}, {"moved", kHostTouchMoved}, {"stationary", kHostTouchStationary},
        {"ended", kHostTouchEnded}, {"cancelled", kHostTouchCancelled}};
    for (const auto& p : kPhases)
        if (text == p.name)
        {
            out = p.phase;
            return true;
        }
    return false;
}

// Parses the words after the time into event; returns an empty string or the reason.
std::string ParseCommand(const std::vector<std::string>& w, const std::string& rawLine, HostReplayEvent& event)
{
    // The caller guarantees at least two words, w[0] the time and w[1] the command, so args counts
    // what follows: "1.0 touch began 0 10 20" gives 4.
    const std::string& command = w[1];
    const size_t args = w.size() - 2;
    // Empty when the count matches, else a message such as "'accel' takes 3 arguments".
    auto expect = [&](size_t n) -> std::string {
        if (args != n)
            return "'" + command + "' takes " + std::to_string(n) + " argument" + (n == 1 ? "" : "s");
        return "";
    };

    if (command == "touch")
    {
        if (auto e = expect(4); !e.empty())
            return e;
        event.kind = kReplayTouch;
        double x, y;
        if (!ParseTouchPhase(w[2], event.touch.phase))
            return "unknown touch phase '" + w[2] + "'";
        // Negative ids are refused; the upper end is whatever ParseInt accepts.
        if (!ParseInt(w[3], event.touch.id) || event.touch.id < 0)
            return "bad touch id '" + w[3] + "'";
        if (!ParseDouble(w[4], x) || !ParseDouble(w[5], y))
            return "bad touch position";
        event.touch.x = static_cast<float>(x);
        event.touch.y = static_cast<float>(y);
        return "";
    }
    if (command == "accel")
    {
        if (auto e = expect(3); !e.empty())
            return e;
        event.kind = kReplayAccelerometer;
        for (int i = 0; i < 3; ++i)
            if (!ParseDouble(w[2 + i], event.accel[i]))
                return "bad accelerometer value '" + w[2 + i] + "'";
        return "";
    }
    if (command == "orientation")
    {
        if (auto e = expect(1); !e.empty())
            return e;
        event.kind = kReplayOrientation;
        // Out-of-range values are kept: the shell is the one that must ignore them.
        if (!ParseInt(w[2], event.orientation))
            return "bad orientation '" + w[2] + "'";
        return "";
    }
    if (command == "location")
    {
        if (args == 1 && w[2] == "failed")
        {
            event.kind = kReplayLocationFailed;
            return "";
        }
        if (args != 5)
            return "'location' takes latitude, longitude, altitude and two accuracies, or 'failed'";
        // The five words joined with spaces go to ParseHostLocationFix for its check; the fix it
        // fills is not kept, the stored values being those parsed into event.location below.
        std::string fields;
        for (size_t i = 2; i < w.size(); ++i)
            fields += w[i] + " ";
        HostLocationFix fix;
        // Each word is parsed separately first so the message names the word that is not a number.
        for (int i = 0; i < 5; ++i)
            if (!ParseDouble(w[2 + i], event.location[i]))
                return "bad location value '" + w[2 + i] + "'";
        if (!ParseHostLocationFix(fields, fix))
            return "location out of range";
        event.kind = kReplayLocation;
        return "";
    }
    if (command == "key")
    {
        if (args < 2 || (w[2] != "down" && w[2] != "up"))
            return "'key' takes down or up and a key name";
        event.kind = kReplayKey;
        event.keyDown = w[2] == "down";
        // The name is the rest of the line, so names with spaces ("Left Shift") work.
        size_t pos = rawLine.find(w[2], rawLine.find(command) + command.size()) + w[2].size();
        pos = rawLine.find_first_not_of(" \t", pos);
        size_t end = rawLine.find_last_not_of(" \t\r");
        event.key = rawLine.substr(pos, end - pos + 1);
        return "";
    }
    if (command == "screenshot")
    {
        if (args < 1)
            return "'screenshot' takes a file name";
        event.kind = kReplayScreenshot;
        // The name is the rest of the line; a relative one is taken from the working folder the
        // player started in, whatever folder it works in later.
        size_t pos = rawLine.find_first_not_of(" \t", rawLine.find(command) + command.size());
        size_t end = rawLine.find_last_not_of(" \t\r");
        std::error_code failed;
        // absolute() resolves against the current directory at the time of parsing; given an error
        // code it reports failure instead of throwing.
        event.path = std::filesystem::absolute(rawLine.substr(pos, end - pos + 1), failed).string();
        if (failed)
            return "bad file name";
        return "";
    }
    if (command == "focus")
    {
        if (auto e = expect(1); !e.empty())
            return e;
        if (w[2] == "lost")
            event.kind = kReplayFocusLost;
        else if (w[2] == "gained")
            event.kind = kReplayFocusGained;
        else
            return "'focus' takes lost or gained";
        return "";
    }
    // Commands without arguments; both spellings of minimise give the same kind.
    static const struct { const char* name; HostReplayKind kind; } kPlain[] = {
        {"minimise", kReplayMinimise}, {"minimize", kReplayMinimise}, {"restore", kReplayRestore},
        {"memorywarning", kReplayMemoryWarning}, {"quit", kReplayQuit}};
    for (const auto& p : kPlain)
        if (command == p.name)
        {
            if (auto e = expect(0); !e.empty())
                return e;
            event.kind = p.kind;
            return "";
        }
    return "unknown event '" + command + "'";
}
}

bool ParseHostReplay(const std::string& text, std::vector<HostReplayEvent>& events, std::string& error)
{
    events.clear();
    std::istringstream in(text);
    std::string line;
    int lineNumber = 0;
    double lastTime = 0;
    std::vector<HostReplayEvent> parsed;
    while (std::getline(in, line))
    {
        // Every line is counted, blank and comment-only ones included, so the numbers in messages
        // match the file.
        ++lineNumber;
        // A NUL would cut the line short where C strings read it: the bytes after it are not ignored.
        if (line.find('\0') != std::string::npos)
        {
            error = "line " + std::to_string(lineNumber) + ": NUL byte in the line";
            return false;
        }
        // '#' starts a comment anywhere in the line and ParseCommand sees only the text before it,
        // so a key or file name cannot contain '#'.
        const size_t hash = line.find('#');
        const std::string content = hash == std::string::npos ? line : line.substr(0, hash);
        const std::vector<std::string> words = SplitWords(content);
        if (words.empty())
            continue;
        auto fail = [&](const std::string& reason) {
            error = "line " + std::to_string(lineNumber) + ": " + reason;
            return false;
        };
        HostReplayEvent event;
        event.line = lineNumber;
        // Times may repeat but never decrease, keeping events in playing order: 1.0 then 1.0
        // passes, 2.0 then 1.5 fails with "time goes backwards".
        if (!ParseDouble(words[0], event.time) || event.time < 0)
            return fail("bad time '" + words[0] + "'");
        if (event.time < lastTime)
            return fail("time goes backwards");
        if (words.size() < 2)
            return fail("missing event");
        const std::string reason = ParseCommand(words, content, event);
        if (!reason.empty())
            return fail(reason);
        lastTime = event.time;
        parsed.push_back(std::move(event));
    }
    events = std::move(parsed);
    return true;
}

bool LoadHostReplayFile(const std::string& path, std::vector<HostReplayEvent>& events, std::string& error)
{
    // Cleared first so events is empty on every failure path.
    events.clear();
    // A folder opens as a stream on this system and reads as empty: a session without end.
    std::error_code code;
    // If the check itself fails, code is set, false comes back and the open below reports the
    // problem instead.
    if (std::filesystem::is_directory(path, code))
    {
        error = "replay file " + path + " is a directory";
        return false;
    }
    // Binary mode passes the bytes through unchanged, so the parser's NUL check sees them as they
    // are.
    std::ifstream file(path, std::ios::binary);
    if (!file)
    {
        error = "cannot read replay file " + path;
        return false;
    }
    std::ostringstream content;
    content << file.rdbuf();
    if (!ParseHostReplay(content.str(), events, error))
    {
        error = path + ": " + error;
        return false;
    }
    return true;
}
