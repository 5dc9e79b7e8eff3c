/*
 * Builds an AudioClip's fields from exactly one source: a synth description, a module description,
 * a tone or a sound file below the content folder. The chosen source is turned into file bytes
 * plus an audio type. The audio kit decodes those bytes once as a check, and nothing is set unless
 * that succeeds. The same raw bytes are then stored hex-encoded in m_AudioData, with m_Type naming
 * their format and the 3D, hardware and stream options beside them. ReadTone validates a tone
 * description and lays it over ToneDescription's defaults.
 */
#include "Tools/BundleBuilder/AudioSources.h"
#include "Tools/BundleBuilder/GeneratorCache.h"
#include "Tools/BundleBuilder/ModuleWriter.h"
#include "Tools/BundleBuilder/SoundSynthesis.h"
#include "Tools/BundleBuilder/SourceParsing.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

#include "Kits/Audio/AudioKit.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/ToneGenerator.h"

namespace BundleTools
{
namespace
{
bool ReadTone(const Json& description, ToneDescription& tone, std::string* error)
{
    // Every key must be known. "waveform" must be a string and every other key a number; anything
    // else fails before any value is copied.
    static const std::set<std::string> keys = {"waveform", "frequency", "seconds", "amplitude", "sampleRate", "channels", "fade"};
    if (!description.is_object())
        return Fail(error, "\"tone\" must be an object");
    for (auto it = description.begin(); it != description.end(); ++it)
    {
        if (!keys.count(it.key()))
            return Fail(error, "tone: unknown key \"" + it.key() + "\"");
        if (it.key() == "waveform" ? !it->is_string() : !it->is_number())
            return Fail(error, "tone: \"" + it.key() + "\" has the wrong type");
    }
    // Keys that are left out keep ToneDescription's own defaults.
    tone.waveform = description.value("waveform", tone.waveform);
    tone.frequency = description.value("frequency", tone.frequency);
    tone.seconds = description.value("seconds", tone.seconds);
    tone.amplitude = description.value("amplitude", tone.amplitude);
    tone.sampleRate = description.value("sampleRate", tone.sampleRate);
    tone.channels = description.value("channels", tone.channels);
    tone.fadeSeconds = description.value("fade", tone.fadeSeconds);
    return true;
}
} // namespace

bool AudioClipFromSource(const std::string& contentFolder, const Json& params, Json& fields, std::string* error)
{
    // Any other key fails the whole clip, so misspelled options are caught instead of ignored.
    static const std::set<std::string> keys = {"sound", "tone", "synth", "module", "3D", "stream", "useHardware"};
    if (!params.is_object())
        return Fail(error, "params must be an object");
    for (auto it = params.begin(); it != params.end(); ++it)
        if (!keys.count(it.key()))
            return Fail(error, "unknown key \"" + it.key() + "\"");
    // The booleans add up as integers, so exactly one source key must be present. Both none and
    // two sources fail.
    if (params.contains("sound") + params.contains("tone") + params.contains("synth") + params.contains("module") != 1)
        return Fail(error, "give one of \"sound\" (a file below Content/), \"tone\", \"synth\" or \"module\"");

    std::vector<uint8_t> bytes;
    std::string name;
    int type = 0;
    if (params.contains("synth"))
    {
        if (!SynthesizeWav(params["synth"], bytes, error))
            return false;
        name = "synth";
        type = AudioKit::kTypeWAV;
    }
    else if (params.contains("module"))
    {
        if (!WriteModule(params["module"], bytes, nullptr, error))
            return false;
        name = "module";
        type = AudioTypeFromExtension("mod");
    }
    else if (params.contains("tone"))
    {
        ToneDescription tone;
        std::string why;
        // ReadTone writes its own error. GenerateToneWav's reason goes into why and is prefixed
        // with "tone: " here.
        if (!ReadTone(params["tone"], tone, error))
            return false;
        if (!GenerateToneWav(tone, bytes, &why))
            return Fail(error, "tone: " + why);
        name = "tone";
        type = AudioKit::kTypeWAV;
    }
    else
    {
        if (!params["sound"].is_string())
            return Fail(error, "\"sound\" must name a sound file below Content/");
        name = params["sound"].get<std::string>();
        const std::filesystem::path relative(name);
        // The path must be non-empty, relative and free of any ".." part. "Sounds/hit.wav" passes;
        // "../x.wav" and "a/../b" both fail.
        bool below = !name.empty() && !relative.is_absolute();
        for (const auto& part : relative)
            below = below && part != "..";
        if (!below)
            return Fail(error, "sound \"" + name + "\" must be a path below Content/");
        // The extension loses its dot and is lowercased: "Hit.WAV" gives "wav". A name without an
        // extension gives "", which maps to no type.
        std::string extension = relative.extension().string();
        if (!extension.empty())
            extension.erase(0, 1);
        std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        type = AudioTypeFromExtension(extension);
        // A type of 0 means the extension names no sound type the audio kit knows.
        if (type == 0)
            return Fail(error, "sound \"" + name + "\" (field \"m_Type\"): \"" + extension + "\" is not a sound type");
        std::ifstream file(std::filesystem::path(contentFolder) / relative, std::ios::binary);
        if (!file)
            return Fail(error, "sound \"" + name + "\" cannot be read");
        bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        // Only files read from Content/ are recorded. Synthesized, module and tone bytes are not.
        RecordContentFile(name, bytes);
    }
    AudioKit::DecodedSound decoded;
    // The decode is only a check; the decoded sound is not used. A failure names the source and
    // the m_AudioData field, together with the kit's result text.
    const int result = AudioKit::DecodeSound(bytes.data(), bytes.size(), type, nullptr, &decoded);
    if (result != AudioKit::kOk)
        return Fail(error, "sound \"" + name + "\" (field \"m_AudioData\") cannot be decoded: " + AudioKit::ResultText(result));

    int stream = 0;
    // Defaults for options left out: 3D on, hardware off, stream 0.
    bool is3D = true, useHardware = false;
    if (params.contains("3D"))
    {
        if (!params["3D"].is_boolean())
            return Fail(error, "\"3D\" must be true or false");
        is3D = params["3D"].get<bool>();
    }
    if (params.contains("useHardware"))
    {
        if (!params["useHardware"].is_boolean())
            return Fail(error, "\"useHardware\" must be true or false");
        useHardware = params["useHardware"].get<bool>();
    }
    if (params.contains("stream"))
    {
        // "stream" must be an integer from 0 to 2. The range is checked before the value is
        // stored.
        if (!params["stream"].is_number_integer() || params["stream"].get<int>() < 0 || params["stream"].get<int>() > 2)
            return Fail(error, "\"stream\" must be 0, 1 or 2");
        stream = params["stream"].get<int>();
    }
    fields["m_Format"] = 0;
    fields["m_Type"] = type;
    fields["m_3D"] = is3D;
    fields["m_UseHardware"] = useHardware;
    fields["m_Stream"] = stream;
    // The raw source bytes are stored, not the decoded samples, as hex text under "hex".
    fields["m_AudioData"] = {{"hex", HexBytes(bytes.data(), bytes.size())}};
    return true;
}
} // namespace BundleTools
