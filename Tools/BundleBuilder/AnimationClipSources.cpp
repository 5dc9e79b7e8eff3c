/*
 * Implements the "animation-clip" generator. JSON parameters build a real engine AnimationClip:
 * wrap mode, sample rate, compression, four curve lists and events. The clip is serialized by its
 * own binary write. The bytes are then decoded through the clip's type description into the JSON
 * fields that the builder lays over the planned object. ReadCurveList reads each list entry
 * through ReadCurve, and ReadCurve reads each key through ReadNumbers. NullReferences stands in
 * for references during decoding, so any stored reference comes back as null.
 */
#include "Tools/BundleBuilder/AnimationClipSources.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Serialize/MemoryCache.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TypeDescription.h"
#include "Tools/BundleBuilder/TypeTreeJson.h"

namespace BundleTools
{
namespace
{
// A clip made here holds no references: every stored reference is null.
class NullReferences : public ReferenceCodec
{
public:
    // Decoding any stored reference yields JSON null. Encoding always succeeds, with file ID and
    // path ID both 0.
    Json DecodeReference(SInt32, SInt32) override { return nullptr; }
    bool EncodeReference(const Json&, const std::string&, SInt32& fileID, SInt32& pathID, std::string*) override
    {
        fileID = pathID = 0;
        return true;
    }
};

// Copies exactly count numbers from a JSON array into out. A wrong length, a non-array or a
// non-number fails with the whole key dumped into the message; in that case out may already be
// partly written.
bool ReadNumbers(const Json& key, size_t count, float* out, std::string* error)
{
    if (!key.is_array() || key.size() != count)
    {
        *error = "a key must be an array of " + std::to_string(count) + " numbers, got " + key.dump();
        return false;
    }
    for (size_t i = 0; i < count; ++i)
    {
        if (!key[i].is_number())
        {
            *error = "a key must hold numbers, got " + key.dump();
            return false;
        }
        out[i] = key[i].get<float>();
    }
    return true;
}

// Keys as [time, components...]; the slopes make each segment a straight line (flat at the ends),
// or steps when "stepped" is set.
template<class T>
bool ReadCurve(const Json& entry, AnimationCurveTpl<T>& curve, std::string* error)
{
    // Number of floats in one value of T. Each key array holds 1 + n numbers: with n = 3 a key
    // reads [time, a, b, c].
    constexpr int n = CurveValue::Traits<T>::kComponents;
    if (!entry.contains("keys") || !entry["keys"].is_array())
    {
        *error = "a curve needs \"keys\"";
        return false;
    }
    std::vector<KeyframeTpl<T>> keys;
    for (const Json& key : entry["keys"])
    {
        // The buffer is sized by the compile-time constant n: one slot for the time plus n
        // components.
        float numbers[1 + n];
        if (!ReadNumbers(key, 1 + n, numbers, error))
            return false;
        KeyframeTpl<T> frame;
        frame.time = numbers[0];
        std::copy(numbers + 1, numbers + 1 + n, CurveValue::Traits<T>::Ptr(frame.value));
        keys.push_back(frame);
    }
    // "stepped" defaults to false, which means straight-line segments.
    const bool stepped = entry.value("stepped", false);
    // Slopes are set segment by segment. Key i's out-slope and key i+1's in-slope both get the
    // segment's gradient, so keys [0, 0] and [2, 4] get slope 2 on both sides of their segment.
    // Stepped curves get kInfinity instead. A zero-length segment gets 0, which avoids a division
    // by zero. The first key's in-slope and the last key's out-slope are not set here.
    for (size_t i = 0; i + 1 < keys.size(); ++i)
    {
        const float dt = keys[i + 1].time - keys[i].time;
        float* out = CurveValue::Traits<T>::Ptr(keys[i].outSlope);
        float* in = CurveValue::Traits<T>::Ptr(keys[i + 1].inSlope);
        const float* a = CurveValue::Traits<T>::Ptr(keys[i].value);
        const float* b = CurveValue::Traits<T>::Ptr(keys[i + 1].value);
        for (int c = 0; c < n; ++c)
            out[c] = in[c] = stepped ? kInfinity : (dt > 0.0f ? (b[c] - a[c]) / dt : 0.0f);
    }
    // A negative index from AddKey is treated as a second key at the same time. It fails the whole
    // curve and names that time.
    for (const KeyframeTpl<T>& key : keys)
        if (curve.AddKey(key) < 0)
        {
            *error = "two keys at time " + std::to_string(key.time);
            return false;
        }
    return true;
}

// Reads the optional list params[name] into out. A missing list is success and leaves out
// unchanged. Only FloatCurve records read "attribute" and "classID". A curve error is prefixed
// with the list name and the entry's path.
template<class Record>
bool ReadCurveList(const Json& params, const char* name, std::vector<Record>& out, std::string* error)
{
    if (!params.contains(name))
        return true;
    for (const Json& entry : params[name])
    {
        Record record;
        record.path = entry.value("path", std::string());
        if constexpr (std::is_same_v<Record, FloatCurve>)
        {
            record.attribute = entry.value("attribute", std::string());
            record.classID = entry.value("classID", 0);
        }
        if (!ReadCurve(entry, record.curve, error))
        {
            *error = std::string(name) + " \"" + record.path + "\": " + *error;
            return false;
        }
        out.push_back(std::move(record));
    }
    return true;
}

bool GenerateAnimationClip(const Json& params, Json& fields, std::string* error)
{
    // The clip is created through the object system. The Deleter destroys it on every return,
    // including each early failure below.
    AnimationClip* clip = CreateObject<AnimationClip>();
    struct Deleter
    {
        AnimationClip* clip;
        ~Deleter() { DeleteObject(clip); }
    } deleter{clip};

    // A missing setting falls back to a default: wrap mode 0, 60 samples per second, no
    // compression.
    clip->SetWrapMode(params.value("wrapMode", 0));
    clip->SetSampleRate(params.value("sampleRate", 60.0f));
    clip->SetCompressed(params.value("compressed", false));
    if (!ReadCurveList(params, "rotations", clip->GetRotationCurves(), error) ||
        !ReadCurveList(params, "positions", clip->GetPositionCurves(), error) ||
        !ReadCurveList(params, "scales", clip->GetScaleCurves(), error) ||
        !ReadCurveList(params, "floats", clip->GetFloatCurves(), error))
        return false;
    if (params.contains("events"))
        for (const Json& entry : params["events"])
        {
            AnimationEvent event;
            event.time = entry.value("time", 0.0f);
            event.functionName = entry.value("function", std::string());
            event.data = entry.value("string", std::string());
            event.floatParameter = entry.value("float", 0.0f);
            event.intParameter = entry.value("int", 0);
            clip->GetEvents().push_back(event);
        }
    // Orders events by time. stable_sort keeps events with equal times in their source order.
    std::stable_sort(clip->GetEvents().begin(), clip->GetEvents().end(),
                     [](const AnimationEvent& a, const AnimationEvent& b) { return a.time < b.time; });

    // The clip's own write gives the stored form (compression included); the type tree turns it into
    // the fields the builder lays over the object.
    std::vector<UInt8> bytes;
    {
        // The steps run in order: InitWrite, the clip's own transfer, then CompleteWriting.
        // Together they leave the clip's serialized form in bytes before the block closes.
        MemoryCacher cache(bytes, 0);
        BinaryWriteTransfer transfer;
        transfer.GetCachedWriter().InitWrite(cache);
        clip->VirtualRedirectTransfer(transfer);
        transfer.GetCachedWriter().CompleteWriting();
    }
    TypeDescription tree;
    // The type description comes from the same live clip, so it matches the layout the write just
    // produced.
    GenerateTypeDescription(*clip, tree, 0);
    NullReferences references;
    Json decoded;
    if (!DecodeObjectBytes(tree, bytes.data(), bytes.size(), references, decoded, error))
        return false;
    // The name is dropped so the generated fields carry none.
    decoded.erase("m_Name");
    // Script references of float curves are the builder's own reference values ({"id": ...}),
    // passed through for it to resolve.
    if (params.contains("floats"))
        for (size_t i = 0; i < params["floats"].size() && i < decoded["m_FloatCurves"].size(); ++i)
            if (params["floats"][i].contains("script"))
                decoded["m_FloatCurves"][i]["script"] = params["floats"][i]["script"];
    // fields is replaced only after a full decode. On any failure above it keeps its previous
    // content.
    fields = std::move(decoded);
    return true;
}
} // namespace

// The builder's generator table merges this map under the name "animation-clip".
std::map<std::string, ContentGenerator> AnimationClipGenerators()
{
    return {{"animation-clip", &GenerateAnimationClip}};
}
} // namespace BundleTools
