/*
 * Turns a JSON module description into the bytes of a four-channel tracker module, failing with a
 * message that names the offending key, row or cell. WriteModule checks the top-level keys, then
 * parses every pattern into a fixed grid of 64 rows by 4 Cells through ParseCell. It next uses
 * PutEffect to add pattern breaks and the speed and tempo effects, so all effects are in the grid
 * before any pattern byte is written. It then emits, in order, a 20-byte title, 31 instrument
 * records, the order table, the "M.K." tag, the pattern cells and the sample bytes. Each
 * instrument's sample is synthesised by MakeInstrument through SynthesizeSamples, and the sample
 * bytes are kept until the very end.
 */
#include "Tools/BundleBuilder/ModuleWriter.h"
#include "Tools/BundleBuilder/SoundSynthesis.h"
#include "Tools/BundleBuilder/SourceParsing.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace BundleTools
{
namespace
{
// Cells in each row; each row is written as exactly this many four-byte cells.
constexpr int kChannels = 4;
// Every pattern is stored and written with this many rows, however few rows the source gives.
constexpr int kMaxRows = 64;
// Exactly this many 30-byte instrument records are written; slots beyond the source's instruments
// are filled as empty.
constexpr int kMaxInstruments = 31;
// The order table is always written at this length, with unused entries set to zero.
constexpr int kMaxOrder = 128;
// The rate at which an instrument played at C-2 (period 428) sounds at its own pitch.
constexpr int kInstrumentRate = 8287;
// 131070 bytes, the largest sample whose length in two-byte words fits the 16-bit length field. At
// kInstrumentRate this allows about 15.8 seconds.
constexpr size_t kMaxSampleBytes = 65535 * 2;
// Three octaves of twelve semitones, indexed (octave - 1) * 12 + semitone; C-2 is index 12, period
// 428.
const int kPeriods[36] = {856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,
                          428, 404, 381, 360, 340, 320, 302, 285, 269, 254, 240, 226,
                          214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113};

// One channel's slot in one row. All zeros is an empty cell: no note, no instrument, and effect 0
// with parameter 0.
struct Cell
{
    // period is a kPeriods value, instrument is 1-based, and effect and parameter are written as
    // the low nibble and the full byte.
    int period = 0, instrument = 0, effect = 0, parameter = 0;
    // Marks the effect column as taken, so PutEffect skips this cell; a cell with a volume
    // therefore cannot also hold a break, speed or tempo.
    bool hasEffect = false;
};

// Writes exactly width bytes: longer names are cut off and shorter ones are padded with zeros, so
// a name that fills the width has no terminator.
void PutName(std::vector<uint8_t>& out, const std::string& name, size_t width)
{
    for (size_t i = 0; i < width; ++i)
        out.push_back(i < name.size() ? uint8_t(name[i]) : 0);
}

// Writes the high byte first; only the low 16 bits of value are kept.
void PutWord(std::vector<uint8_t>& out, size_t value)
{
    out.push_back(uint8_t(value >> 8));
    out.push_back(uint8_t(value));
}

// "C-2", "C#2": index into the period table, or -1.
int NoteIndex(const std::string& note)
{
    // Two characters per semitone, so semitone n is found at offset 2n; "D#" matches at n = 3.
    static const std::string names = "C-C#D-D#E-F-F#G-G#A-A#B-";
    // Only three-character notes with octave 1 to 3 pass. For example, "D#3" gives (3 - 1) * 12 +
    // 3 = 27, period 180, while "c-2" and "Db2" give -1.
    if (note.size() != 3 || note[2] < '1' || note[2] > '3')
        return -1;
    for (int n = 0; n < 12; ++n)
        if (names.compare(size_t(n) * 2, 2, note, 0, 2) == 0)
            return (note[2] - '1') * 12 + n;
    return -1;
}

// A null value leaves the cell empty and succeeds. Otherwise the value fills period and
// instrument, plus a volume effect when a volume is given.
bool ParseCell(const Json& value, int instruments, Cell& cell, const std::string& where, std::string* error)
{
    if (value.is_null())
        return true;
    const char* usage = ": a cell is null or \"<note C-1..B-3> <instrument>\" with an optional volume 0..64";
    if (!value.is_string())
        return Fail(error, where + usage);
    char note[8] = {};
    int instrument = 0, volume = -1, used = 0;
    const std::string text = value.get<std::string>();
    // %n is stored only after the volume converts, so used counts the whole text only when three
    // fields were read.
    const int fields = std::sscanf(text.c_str(), "%3s %d %d%n", note, &instrument, &volume, &used);
    // Fewer than two fields, including an empty string (-1), is rejected; with a volume, any text
    // after it is rejected too.
    if (fields < 2 || (fields == 3 && size_t(used) != text.size()))
        return Fail(error, where + usage);
    const int index = NoteIndex(note);
    if (index < 0)
        return Fail(error, where + ": \"" + note + "\" is no note from C-1 to B-3");
    if (instrument < 1 || instrument > instruments)
        return Fail(error, where + ": instrument " + std::to_string(instrument) + " does not exist");
    if (fields == 3 && (volume < 0 || volume > 64))
        return Fail(error, where + ": the volume must be 0 to 64");
    // For example, "E-2 1 32" gives index 16, period 340, instrument 1, and volume 32 as effect C.
    cell.period = kPeriods[index];
    cell.instrument = instrument;
    if (fields == 3)
    {
        // Effect C (set volume) with the volume as its parameter takes this cell's effect column.
        cell.effect = 0xC;
        cell.parameter = volume;
        cell.hasEffect = true;
    }
    return true;
}

// Puts an effect into the first channel of the row whose effect column is free.
bool PutEffect(std::vector<Cell>& row, int effect, int parameter, const std::string& where, const char* what,
               std::string* error)
{
    // Channels are tried in order 0 to 3, so in the first pattern's row 0 speed and tempo land in
    // the first two cells without a volume.
    for (Cell& cell : row)
        if (!cell.hasEffect)
        {
            cell.effect = effect;
            cell.parameter = parameter;
            cell.hasEffect = true;
            return true;
        }
    return Fail(error, where + ": no channel's effect column is free for the " + what);
}

// Checks the instrument's keys and renders its one voice at kInstrumentRate into signed 8-bit
// sample bytes. It also returns the record's volume (default 64), the loop flag and the name.
bool MakeInstrument(const Json& value, const std::string& where, std::vector<uint8_t>& sample, int& volume, bool& loop,
                    std::string& name, std::string* error)
{
    static const std::set<std::string> keys = {"name", "volume", "synth", "seconds", "loop"};
    if (!value.is_object())
        return Fail(error, where + " must be an object");
    for (auto it = value.begin(); it != value.end(); ++it)
        if (!keys.count(it.key()))
            return Fail(error, where + ": unknown key \"" + it.key() + "\"");
    name = value.value("name", std::string());
    // The defaults are set before each check, so the outputs hold defined values even when a later
    // check fails.
    volume = 64;
    if (value.contains("volume") && (!value["volume"].is_number_integer() || value["volume"].get<int>() < 0 || value["volume"].get<int>() > 64))
        return Fail(error, where + ": \"volume\" must be 0 to 64");
    volume = value.value("volume", 64);
    loop = false;
    if (value.contains("loop") && !value["loop"].is_boolean())
        return Fail(error, where + ": \"loop\" must be true or false");
    loop = value.value("loop", false);
    double seconds = 0.5;
    // The !(x > 0) form also rejects NaN. The upper bound keeps seconds times 8287 within
    // kMaxSampleBytes, and the message shows the whole-second limit, 131070 / 8287 = 15.
    if (value.contains("seconds") && (!value["seconds"].is_number() || !(value["seconds"].get<double>() > 0) ||
                                      value["seconds"].get<double>() * kInstrumentRate > double(kMaxSampleBytes)))
        return Fail(error, where + ": \"seconds\" must be positive and at most " +
                               std::to_string(kMaxSampleBytes / kInstrumentRate) + " seconds");
    seconds = value.value("seconds", 0.5);
    if (!value.contains("synth"))
        return Fail(error, where + ": \"synth\" (one synthesiser voice) is required");
    // The synthesiser receives one voice, played at the rate at which C-2 sounds at its own pitch.
    const Json description = {{"seconds", seconds}, {"sampleRate", kInstrumentRate}, {"loop", loop}, {"voices", Json::array({value["synth"]})}};
    std::vector<float> samples;
    int rate = 0;
    std::string why;
    if (!SynthesizeSamples(description, samples, rate, &why))
        return Fail(error, where + ": " + why);
    // Sample lengths are counted in two-byte words.
    samples.resize(std::max<size_t>(2, samples.size() & ~size_t(1)), 0.0f);
    // After the resize above, the length is even and at least 2; for example, 4143 samples become
    // 4142 bytes, or 2071 words.
    sample.resize(samples.size());
    for (size_t i = 0; i < samples.size(); ++i)
        sample[i] = uint8_t(int8_t(std::lround(std::clamp(samples[i], -1.0f, 1.0f) * 127)));
    return true;
}
} // namespace

bool WriteModule(const Json& description, std::vector<uint8_t>& bytes, ModuleSummary* summary, std::string* error)
{
    // Any key outside this set fails, so misspelt keys are reported rather than ignored.
    static const std::set<std::string> keys = {"title", "speed", "tempo", "instruments", "patterns", "order"};
    if (!description.is_object())
        return Fail(error, "module must be an object");
    for (auto it = description.begin(); it != description.end(); ++it)
        if (!keys.count(it.key()))
            return Fail(error, "module: unknown key \"" + it.key() + "\"");
    if (description.contains("title") && !description["title"].is_string())
        return Fail(error, "module: \"title\" must be a string");
    int speed = 6, tempo = 125;
    if (description.contains("speed") && (!description["speed"].is_number_integer() || description["speed"].get<int>() < 1 ||
                                          description["speed"].get<int>() > 31))
        return Fail(error, "module: \"speed\" must be 1 to 31 ticks a row");
    if (description.contains("tempo") && (!description["tempo"].is_number_integer() || description["tempo"].get<int>() < 32 ||
                                          description["tempo"].get<int>() > 255))
        return Fail(error, "module: \"tempo\" must be 32 to 255");
    // These are read only after the checks above, so speed is 1 to 31 and tempo is 32 to 255.
    speed = description.value("speed", 6);
    tempo = description.value("tempo", 125);

    // A missing key yields null, which fails the is_array test, so "instruments", "patterns" and
    // "order" are in effect required.
    const Json& instruments = description.contains("instruments") ? description["instruments"] : Json();
    if (!instruments.is_array() || instruments.empty() || instruments.size() > size_t(kMaxInstruments))
        return Fail(error, "module: \"instruments\" must hold 1 to 31 instruments");
    const Json& patterns = description.contains("patterns") ? description["patterns"] : Json();
    if (!patterns.is_array() || patterns.empty() || patterns.size() > 64)
        return Fail(error, "module: \"patterns\" must hold 1 to 64 patterns");
    const Json& order = description.contains("order") ? description["order"] : Json();
    if (!order.is_array() || order.empty() || order.size() > size_t(kMaxOrder))
        return Fail(error, "module: \"order\" must list 1 to 128 pattern numbers");
    // Each order entry must be an integer index of a given pattern, which makes the lookups into
    // grid and patterns through order stay in range.
    for (size_t i = 0; i < order.size(); ++i)
        if (!order[i].is_number_integer() || order[i].get<int64_t>() < 0 || order[i].get<int64_t>() >= int64_t(patterns.size()))
            return Fail(error, "module: order[" + std::to_string(i) + "] names no pattern");

    // One slot for each possible pattern; only the first patterns.size() slots are filled and
    // written.
    std::vector<std::vector<Cell>> grid[64];
    for (size_t p = 0; p < patterns.size(); ++p)
    {
        const std::string where = "module: patterns[" + std::to_string(p) + "]";
        const Json& rows = patterns[p];
        if (!rows.is_array() || rows.empty() || rows.size() > size_t(kMaxRows))
            return Fail(error, where + " must hold 1 to 64 rows");
        // Rows past the source's last row stay empty, so each written pattern is 64 * 4 * 4 = 1024
        // bytes.
        grid[p].assign(kMaxRows, std::vector<Cell>(kChannels));
        for (size_t r = 0; r < rows.size(); ++r)
        {
            if (!rows[r].is_array() || rows[r].size() != size_t(kChannels))
                return Fail(error, where + "[" + std::to_string(r) + "] must be a row of 4 cells");
            for (int c = 0; c < kChannels; ++c)
                if (!ParseCell(rows[r][c], int(instruments.size()), grid[p][r][c],
                               where + "[" + std::to_string(r) + "][" + std::to_string(c) + "]", error))
                    return false;
        }
        // A shorter pattern gets break effect D on its last given row, so play moves on instead of
        // running through the empty rows. For example, a 16-row pattern gets the break on row 15.
        // This fails when all four cells of that row carry volumes.
        if (rows.size() < size_t(kMaxRows) &&
            !PutEffect(grid[p][rows.size() - 1], 0xD, 0, where + "[" + std::to_string(rows.size() - 1) + "]", "pattern break", error))
            return false;
    }
    // Both values use effect F; the ranges checked above keep speed at 1 to 31 and tempo at 32 to
    // 255. In a one-row first pattern, row 0 also holds the break placed above, so three free
    // effect columns are needed.
    const size_t first = order[0].get<size_t>();
    const std::string firstRow = "module: patterns[" + std::to_string(first) + "][0]";
    if (!PutEffect(grid[first][0], 0xF, speed, firstRow, "speed", error) ||
        !PutEffect(grid[first][0], 0xF, tempo, firstRow, "tempo", error))
        return false;

    // Samples are kept per instrument and appended only after the pattern data, in the same order
    // as the records.
    std::vector<std::vector<uint8_t>> samples(instruments.size());
    bytes.clear();
    PutName(bytes, description.value("title", std::string()), 20);
    for (size_t i = 0; i < size_t(kMaxInstruments); ++i)
    {
        // An empty slot gets the same 30-byte record layout: 22 name bytes, length 0, finetune,
        // volume 0, loop start 0 and loop length 1.
        if (i >= instruments.size())
        {
            PutName(bytes, "", 22);
            PutWord(bytes, 0);
            bytes.push_back(0);
            bytes.push_back(0);
            PutWord(bytes, 0);
            PutWord(bytes, 1);
            continue;
        }
        int volume = 64;
        bool loop = false;
        std::string name;
        if (!MakeInstrument(instruments[i], "module: instruments[" + std::to_string(i) + "]", samples[i], volume, loop,
                            name, error))
            return false;
        PutName(bytes, name, 22);
        // The length is given in words; the resize in MakeInstrument keeps every sample at an even
        // size.
        PutWord(bytes, samples[i].size() / 2);
        bytes.push_back(0);   // finetune
        bytes.push_back(uint8_t(volume));
        PutWord(bytes, 0);
        // The loop always starts at 0: a looping instrument repeats its whole sample, and a length
        // of one word marks no loop.
        PutWord(bytes, loop ? samples[i].size() / 2 : 1);
    }
    // Song length, then a fixed byte of 127, then the 128-entry order table. The header so far is
    // 20 + 31 * 30 + 2 + 128 = 1080 bytes, and the tag makes it 1084.
    bytes.push_back(uint8_t(order.size()));
    bytes.push_back(127);
    for (int i = 0; i < kMaxOrder; ++i)
        bytes.push_back(i < int(order.size()) ? uint8_t(order[size_t(i)].get<int>()) : 0);
    for (char c : std::string("M.K."))
        bytes.push_back(uint8_t(c));
    for (size_t p = 0; p < patterns.size(); ++p)
        for (const std::vector<Cell>& row : grid[p])
            for (const Cell& cell : row)
            {
                // The instrument is split across two nibbles and the period fills 12 bits. For
                // example, period 428 (0x1AC) with instrument 1 and effect C parameter 32 gives
                // 0x01, 0xAC, 0x1C, 0x20.
                bytes.push_back(uint8_t((cell.instrument & 0xF0) | ((cell.period >> 8) & 0x0F)));
                bytes.push_back(uint8_t(cell.period));
                bytes.push_back(uint8_t(((cell.instrument & 0x0F) << 4) | (cell.effect & 0x0F)));
                bytes.push_back(uint8_t(cell.parameter));
            }
    for (const std::vector<uint8_t>& sample : samples)
        bytes.insert(bytes.end(), sample.begin(), sample.end());
    if (summary)
    {
        // Only the source rows of each ordered pattern are counted, because a break skips the
        // padded empty rows.
        summary->rows = 0;
        for (const Json& position : order)
            summary->rows += int(patterns[position.get<size_t>()].size());
        // A tick lasts 2.5 / tempo seconds. For example, 64 rows at speed 6 and tempo 125 give 64
        // * 6 * 2.5 / 125 = 7.68 seconds.
        summary->seconds = summary->rows * speed * 2.5 / tempo;
    }
    return true;
}
}
