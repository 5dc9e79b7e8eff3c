/*
 * Turns one serialized object into JSON and back by walking its TypeDescription tree. ClassifyNode
 * sorts each node into a kind, and the Decoder and Encoder classes handle each kind in the same
 * order, so bytes written by one read back through the other. Both keep a running position in the
 * byte stream, pad to four bytes after any node flagged kAlignBytesFlag, and hand object
 * references to a caller-supplied ReferenceCodec. The Decoder stops at the first shortfall and
 * keeps only its first message; the Encoder also records the dotted field path where it failed.
 * OverlayFields lets a partial source be laid over a decoded object before it is encoded.
 */
#include "Tools/BundleBuilder/TypeTreeJson.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "Runtime/Scripting/TextAsset.h"
#include "Runtime/Serialize/TransferFunctions/TransferBase.h"
#include "Runtime/Serialize/TypeDescription.h"

namespace BundleTools
{
namespace
{
// The shapes a tree node can take. Every read and write switches on this, so a new kind needs a
// case in MinimumSize, Decoder::NodeBody and Encoder::NodeBody.
enum class NodeKind { Basic, String, Reference, TypelessData, Array, WrappedArray, Compound };

// Order matters. Arrays are tested first so a TypelessData array is not taken for a plain array,
// and a string, which also wraps one array, is recognized before the container test below.
NodeKind ClassifyNode(const TypeDescription& node)
{
    if (node.m_IsArray)
        return node.m_Type == "TypelessData" ? NodeKind::TypelessData : NodeKind::Array;
    if (node.m_Type == "string" && node.m_Children.size() == 1 && node.m_Children.front().m_IsArray)
        return NodeKind::String;
    // A reference is a PPtr node with exactly two children, read and written as two 4-byte words.
    if (node.m_Type.rfind("PPtr<", 0) == 0 && node.m_Children.size() == 2)
        return NodeKind::Reference;
    if (node.m_Children.empty())
        return NodeKind::Basic;
    // Containers (vector, set, map) are a node around one array: the text shows the array itself.
    if (node.m_Children.size() == 1 && node.m_Children.front().m_IsArray)
        return NodeKind::WrappedArray;
    return NodeKind::Compound;
}

// Relies on the "PPtr<" prefix that ClassifyNode checked and a closing '>': for "PPtr<Texture2D>"
// (15 characters), substr(5, 9) yields "Texture2D".
std::string ReferencedClassName(const TypeDescription& node)
{
    // "PPtr<Name>" -> "Name"
    return node.m_Type.substr(5, node.m_Type.size() - 6);
}

// The element description is the array node's second child; the first is skipped, because the
// count is read separately by ReadCount.
const TypeDescription& ArrayElement(const TypeDescription& arrayNode)
{
    return *std::next(arrayNode.m_Children.begin());
}

enum class BasicKind { Bool, Signed, Unsigned, Float, Double };

// Kind and byte width of a leaf value. The size is at most 8, which Decoder::Basic's 8-byte
// scratch buffer relies on.
struct BasicType
{
    BasicKind kind;
    size_t size;
};

// Maps a leaf's type name to how its bytes are read; "char" counts as a signed byte.
BasicType BasicTypeOf(const TypeDescription& node)
{
    const std::string& t = node.m_Type;
    if (t == "bool")
        return {BasicKind::Bool, 1};
    if (t == "float")
        return {BasicKind::Float, 4};
    if (t == "double")
        return {BasicKind::Double, 8};
    if (t == "char" || t == "SInt8")
        return {BasicKind::Signed, 1};
    if (t == "UInt8")
        return {BasicKind::Unsigned, 1};
    if (t == "SInt16")
        return {BasicKind::Signed, 2};
    if (t == "UInt16")
        return {BasicKind::Unsigned, 2};
    if (t == "int" || t == "SInt32")
        return {BasicKind::Signed, 4};
    if (t == "unsigned int" || t == "UInt32")
        return {BasicKind::Unsigned, 4};
    if (t == "SInt64")
        return {BasicKind::Signed, 8};
    if (t == "UInt64")
        return {BasicKind::Unsigned, 8};
    // A basic type this tool has no name for: an unsigned integer of the recorded size.
    size_t size = node.m_ByteSize > 0 && node.m_ByteSize <= 8 ? (size_t)node.m_ByteSize : 4;
    // Example: an unnamed leaf with m_ByteSize 2 reads as a 2-byte unsigned value, while a size of
    // 0 or above 8 falls back to 4.
    return {BasicKind::Unsigned, size};
}

// The fewest bytes one value of the node occupies; bounds counts read from a stream.
size_t MinimumSize(const TypeDescription& node)
{
    // Variable-length kinds count only their 4-byte length prefix, since they may be empty. A
    // compound sums its children, so {SInt32, float, PPtr} needs at least 4 + 4 + 8 = 16 bytes.
    // Alignment padding is not counted, which keeps this a lower bound.
    switch (ClassifyNode(node))
    {
    case NodeKind::Basic: return BasicTypeOf(node).size;
    case NodeKind::String:
    case NodeKind::TypelessData:
    case NodeKind::WrappedArray:
    case NodeKind::Array: return 4;
    case NodeKind::Reference: return 8;
    case NodeKind::Compound:
    {
        size_t sum = 0;
        for (const TypeDescription& child : node.m_Children)
            sum += MinimumSize(child);
        return sum;
    }
    }
    return 0;
}

// Two lowercase digits per byte, high nibble first: {0x0a, 0xff} becomes "0aff".
std::string ToHex(const UInt8* data, size_t size)
{
    static const char digits[] = "0123456789abcdef";
    std::string text(size * 2, '0');
    for (size_t i = 0; i < size; ++i)
    {
        text[2 * i] = digits[data[i] >> 4];
        text[2 * i + 1] = digits[data[i] & 15];
    }
    return text;
}

// Inverse of ToHex, taking digits of either case. An odd length or any pair that is not two hex
// digits fails, and out may then be partly filled.
bool FromHex(const std::string& text, std::vector<UInt8>& out)
{
    if (text.size() % 2)
        return false;
    out.resize(text.size() / 2);
    for (size_t i = 0; i < out.size(); ++i)
    {
        unsigned value = 0;
        const char* first = text.data() + 2 * i;
        std::from_chars_result r = std::from_chars(first, first + 2, value, 16);
        if (r.ec != std::errc() || r.ptr != first + 2)
            return false;
        out[i] = (UInt8)value;
    }
    return true;
}

// Floats print as the shortest text that reads back to the same float through a double, so that
// "0.1" stays "0.1" and a rebuild gives the same bits.
Json FloatToJson(double value, bool isFloat)
{
    // NaN and the infinities have no JSON number form, so they become the strings that
    // Encoder::Basic accepts back.
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value > 0 ? "Infinity" : "-Infinity";
    // Example: the float nearest 0.1, widened to double, is 0.100000001490116..., but to_chars on
    // the float gives "0.1", and strtod of that narrows back to the same float, so 0.1 is written.
    // When the round trip differs, the widened double is written unchanged.
    if (isFloat)
    {
        const float f = (float)value;
        char buffer[64];
        std::to_chars_result r = std::to_chars(buffer, buffer + sizeof(buffer), f);
        const double shortest = std::strtod(std::string(buffer, r.ptr).c_str(), nullptr);
        if ((float)shortest == f)
            return shortest;
    }
    return value;
}

// ---------------------------------------------------------------- decoding

class Decoder
{
public:
    // Reads sequentially from data[0, size), starting at position zero; the data and the codec
    // must outlive the decoder.
    Decoder(const UInt8* data, size_t size, ReferenceCodec& references) : m_Data(data), m_Size(size), m_References(references) {}

    // Keeps the first message only, so the innermost failure is reported rather than the callers
    // that unwind after it. It always returns false, so callers can return it directly.
    bool Fail(const std::string& message)
    {
        if (m_Error.empty())
            m_Error = message;
        return false;
    }

    bool Take(void* out, size_t bytes)
    {
        // The first test covers a position that Align pushed past the end, where m_Size -
        // m_Position would otherwise wrap around.
        if (m_Position > m_Size || m_Size - m_Position < bytes)
            return Fail("the object's bytes end early");
        // An empty block (a texture without pixels) has no buffer to copy into.
        if (bytes)
            std::memcpy(out, m_Data + m_Position, bytes);
        m_Position += bytes;
        return true;
    }

    // Rounds up to a multiple of four (5 becomes 8, 8 stays 8). It may move past m_Size, which the
    // next Take or ReadCount treats as running out.
    void Align() { m_Position = (m_Position + 3) & ~(size_t)3; }

    bool ReadCount(SInt32& count, size_t minimumElement)
    {
        if (!Take(&count, 4))
            return false;
        const size_t left = m_Position <= m_Size ? m_Size - m_Position : 0;
        // Rejects a negative count and any count whose elements could not fit in the bytes left,
        // even at their minimum size: with 10 bytes left and 4-byte elements, 10 / 4 = 2, so a
        // count of 3 fails. Elements of minimum size zero (an empty compound) give no such bound,
        // so their count is capped at 2^20 to limit the JSON built.
        if (count < 0 || (minimumElement > 0 && (size_t)count > left / minimumElement) || (minimumElement == 0 && count > (1 << 20)))
            return Fail("an element count does not fit the object's bytes");
        return true;
    }

    // Reads one node, then pads when the node itself carries kAlignBytesFlag; NodeBody aligns only
    // for inner arrays.
    bool Node(const TypeDescription& node, Json& out)
    {
        if (!NodeBody(node, out))
            return false;
        if (node.m_MetaFlag & kAlignBytesFlag)
            Align();
        return true;
    }

    bool NodeBody(const TypeDescription& node, Json& out)
    {
        switch (ClassifyNode(node))
        {
        case NodeKind::Basic: return Basic(node, out);
        case NodeKind::String:
        {
            // The alignment flag of a string sits on its inner character array, so it is checked
            // there after the characters.
            const TypeDescription& array = node.m_Children.front();
            SInt32 count = 0;
            if (!ReadCount(count, 1))
                return false;
            std::string text((size_t)count, '\0');
            if (!Take(text.data(), (size_t)count))
                return false;
            if (array.m_MetaFlag & kAlignBytesFlag)
                Align();
            // Text JSON cannot hold (overlong forms, surrogates, values past U+10FFFF) goes out as
            // hex: printing it as a string would throw.
            if (IsValidUTF8(text))
                out = text;
            else
                out = Json{{"hex", ToHex((const UInt8*)text.data(), text.size())}};
            return true;
        }
        // Raw blocks decode to a bare hex string. Padding follows only when the node's own flag
        // asks for it, which Node applies.
        case NodeKind::TypelessData:
        {
            SInt32 count = 0;
            if (!ReadCount(count, 1))
                return false;
            std::vector<UInt8> bytes((size_t)count);
            if (!Take(bytes.data(), bytes.size()))
                return false;
            out = ToHex(bytes.data(), bytes.size());
            return true;
        }
        case NodeKind::Reference:
        {
            SInt32 fileID = 0, pathID = 0;
            if (!Take(&fileID, 4) || !Take(&pathID, 4))
                return false;
            // The codec alone decides the JSON form of a reference, so decoded text depends on the
            // codec the caller supplies.
            out = m_References.DecodeReference(fileID, pathID);
            return true;
        }
        // A container shows as its inner array; going through Node applies the array's own
        // alignment flag.
        case NodeKind::WrappedArray: return Node(node.m_Children.front(), out);
        case NodeKind::Array:
        {
            const TypeDescription& element = ArrayElement(node);
            SInt32 count = 0;
            // The element's minimum size bounds the count before any JSON is allocated.
            if (!ReadCount(count, MinimumSize(element)))
                return false;
            out = Json::array();
            for (SInt32 i = 0; i < count; ++i)
            {
                Json value;
                if (!Node(element, value))
                    return false;
                out.push_back(std::move(value));
            }
            return true;
        }
        case NodeKind::Compound:
        {
            // Fields go into the ordered object in tree order, the same order Encoder::Compound
            // walks.
            out = Json::object();
            for (const TypeDescription& child : node.m_Children)
            {
                Json value;
                if (!Node(child, value))
                    return false;
                out[child.m_Name] = std::move(value);
            }
            return true;
        }
        }
        return false;
    }

    bool Basic(const TypeDescription& node, Json& out)
    {
        const BasicType type = BasicTypeOf(node);
        // raw is zeroed and 8 bytes wide, the largest BasicType size.
        UInt8 raw[8] = {};
        if (!Take(raw, type.size))
            return false;
        switch (type.kind)
        {
        case BasicKind::Bool: out = raw[0] != 0; return true;
        case BasicKind::Float: { float f; std::memcpy(&f, raw, 4); out = FloatToJson(f, true); return true; }
        case BasicKind::Double: { double d; std::memcpy(&d, raw, 8); out = FloatToJson(d, false); return true; }
        // Narrow signed values are copied at their own width first, so the sign is extended: a
        // 1-byte 0xff reads as -1, not 255.
        case BasicKind::Signed:
        {
            int64_t v = 0;
            switch (type.size)
            {
            case 1: { int8_t x; std::memcpy(&x, raw, 1); v = x; break; }
            case 2: { int16_t x; std::memcpy(&x, raw, 2); v = x; break; }
            case 4: { int32_t x; std::memcpy(&x, raw, 4); v = x; break; }
            default: std::memcpy(&v, raw, 8); break;
            }
            out = v;
            return true;
        }
        case BasicKind::Unsigned:
        {
            uint64_t v = 0;
            // Copies size bytes into the start of a zeroed 64-bit value, which yields the number
            // on a little-endian machine.
            std::memcpy(&v, raw, type.size);
            out = v;
            return true;
        }
        }
        return false;
    }

    // Bytes consumed so far, including any trailing alignment; DecodeObjectPrefix reports this.
    size_t Position() const { return m_Position; }
    const std::string& Error() const { return m_Error; }

private:
    const UInt8* m_Data;
    size_t m_Size;
    size_t m_Position = 0;
    ReferenceCodec& m_References;
    std::string m_Error;
};

// ---------------------------------------------------------------- encoding

class Encoder
{
public:
    // Appends to out, which the caller clears. m_Path holds the field names and "[index]" parts
    // leading to the node being written, for error messages.
    Encoder(std::vector<UInt8>& out, ReferenceCodec& references) : m_Out(out), m_References(references) {}

    // Joins the path at the first error: ["materials", "[2]", "name"] becomes "materials[2].name".
    // Only the first message and path are kept.
    bool Fail(const std::string& message)
    {
        if (m_Error.empty())
        {
            m_Error = message;
            std::string path;
            for (const std::string& part : m_Path)
            {
                if (!path.empty() && part[0] != '[')
                    path += '.';
                path += part;
            }
            m_ErrorPath = path;
        }
        return false;
    }

    // Copies bytes in memory order, so numbers are written in the machine's byte order, which is
    // how Decoder reads them.
    void Put(const void* data, size_t size)
    {
        const UInt8* bytes = static_cast<const UInt8*>(data);
        m_Out.insert(m_Out.end(), bytes, bytes + size);
    }
    // Pads with zeros to a multiple of four, counted from the start of out; EncodeObjectBytes
    // clears out first, so that start is the object's start.
    void Align()
    {
        while (m_Out.size() % 4)
            m_Out.push_back(0);
    }

    bool Node(const TypeDescription& node, const Json& value)
    {
        if (!NodeBody(node, value))
            return false;
        if (node.m_MetaFlag & kAlignBytesFlag)
            Align();
        return true;
    }

    // Passes on ok. Otherwise it fails with what was expected and the JSON kind found, e.g.
    // "expected an array, found a string".
    bool Expect(bool ok, const char* what, const Json& value)
    {
        if (ok)
            return true;
        return Fail(std::string("expected ") + what + ", found " + DescribeJsonKind(value));
    }

    bool NodeBody(const TypeDescription& node, const Json& value)
    {
        switch (ClassifyNode(node))
        {
        case NodeKind::Basic: return Basic(node, value);
        case NodeKind::String:
        {
            std::string text;
            // JSON text or {"hex": ...} is accepted. Decoder writes the hex form for bytes that
            // are not valid UTF-8, so decoded strings encode back to the same bytes.
            if (value.is_string())
                text = value.get<std::string>();
            else if (value.is_object() && value.size() == 1 && value.contains("hex") && value["hex"].is_string())
            {
                std::vector<UInt8> bytes;
                if (!FromHex(value["hex"].get<std::string>(), bytes))
                    return Fail("\"hex\" must hold pairs of hexadecimal digits");
                text.assign(bytes.begin(), bytes.end());
            }
            else
                return Expect(false, "a string", value);
            const SInt32 count = (SInt32)text.size();
            Put(&count, 4);
            Put(text.data(), text.size());
            if (node.m_Children.front().m_MetaFlag & kAlignBytesFlag)
                Align();
            return true;
        }
        // Takes the hex string Decoder produces, or an array of byte values; unlike strings, no
        // alignment is added here.
        case NodeKind::TypelessData:
        {
            std::vector<UInt8> bytes;
            if (value.is_string())
            {
                if (!FromHex(value.get<std::string>(), bytes))
                    return Fail("expected pairs of hexadecimal digits");
            }
            else if (value.is_array())
            {
                for (const Json& b : value)
                {
                    if (!b.is_number_integer() || b.get<int64_t>() < 0 || b.get<int64_t>() > 255)
                        return Fail("expected bytes (integers 0 to 255)");
                    bytes.push_back((UInt8)b.get<int64_t>());
                }
            }
            else
                return Expect(false, "a hexadecimal string", value);
            const SInt32 count = (SInt32)bytes.size();
            Put(&count, 4);
            Put(bytes.data(), bytes.size());
            return true;
        }
        case NodeKind::Reference:
        {
            SInt32 fileID = 0, pathID = 0;
            std::string error;
            // The codec turns the source value into the two words, given the class named inside
            // the PPtr; its error message is passed through as is.
            if (!m_References.EncodeReference(value, ReferencedClassName(node), fileID, pathID, &error))
                return Fail(error);
            Put(&fileID, 4);
            Put(&pathID, 4);
            return true;
        }
        case NodeKind::WrappedArray: return Node(node.m_Children.front(), value);
        case NodeKind::Array:
        {
            const TypeDescription& element = ArrayElement(node);
            // Byte arrays (sound data) may be given as {"hex": "..."}: generators write large ones
            // that way, far cheaper to keep and encode than an array of numbers.
            if (element.m_Type == "UInt8" && value.is_object() && value.size() == 1 && value.contains("hex") && value["hex"].is_string())
            {
                std::vector<UInt8> bytes;
                if (!FromHex(value["hex"].get<std::string>(), bytes))
                    return Fail("\"hex\" must hold pairs of hexadecimal digits");
                const SInt32 count = (SInt32)bytes.size();
                Put(&count, 4);
                Put(bytes.data(), bytes.size());
                return true;
            }
            if (!value.is_array())
                return Expect(false, "an array", value);
            // The count comes first, then each element with "[i]" on the path. On failure the path
            // is not popped, because Fail has already recorded it.
            const SInt32 count = (SInt32)value.size();
            Put(&count, 4);
            for (size_t i = 0; i < value.size(); ++i)
            {
                m_Path.push_back("[" + std::to_string(i) + "]");
                if (!Node(element, value[i]))
                    return false;
                m_Path.pop_back();
            }
            return true;
        }
        case NodeKind::Compound: return Compound(node, value);
        }
        return false;
    }

    // Every child of the tree must be present and is written in tree order, so key order in the
    // JSON does not matter. Extra keys are looked for only after all children are written, so a
    // missing field is reported before an unknown one.
    bool Compound(const TypeDescription& node, const Json& value)
    {
        {
            if (!value.is_object())
                return Expect(false, "an object", value);
            for (const TypeDescription& child : node.m_Children)
            {
                m_Path.push_back(child.m_Name);
                Json::const_iterator it = value.find(child.m_Name);
                if (it == value.end())
                    return Fail("missing field");
                if (!Node(child, *it))
                    return false;
                m_Path.pop_back();
            }
            // All earlier pushes were popped, so an unknown key is reported as the parent's path
            // plus that key.
            for (Json::const_iterator it = value.begin(); it != value.end(); ++it)
            {
                bool known = false;
                for (const TypeDescription& child : node.m_Children)
                    known = known || child.m_Name == it.key();
                if (!known)
                {
                    m_Path.push_back(it.key());
                    return Fail("unknown field");
                }
            }
            return true;
        }
    }

    bool Basic(const TypeDescription& node, const Json& value)
    {
        const BasicType type = BasicTypeOf(node);
        switch (type.kind)
        {
        case BasicKind::Bool:
        {
            if (!value.is_boolean())
                return Expect(false, "true or false", value);
            const UInt8 b = value.get<bool>() ? 1 : 0;
            Put(&b, 1);
            return true;
        }
        case BasicKind::Float:
        case BasicKind::Double:
        {
            double d;
            // Numbers of either JSON kind are read as double, as are the three strings FloatToJson
            // writes.
            if (value.is_number())
                d = value.get<double>();
            else if (value == "NaN")
                d = std::numeric_limits<double>::quiet_NaN();
            else if (value == "Infinity")
                d = std::numeric_limits<double>::infinity();
            else if (value == "-Infinity")
                d = -std::numeric_limits<double>::infinity();
            else
                return Expect(false, "a number", value);
            if (type.kind == BasicKind::Float)
            {
                // Past this magnitude the value rounds to infinity; values between it and the
                // largest float still round to the largest float, as the dump prints that one.
                if (std::isfinite(d) && std::fabs(d) >= 0x1.ffffffp+127)
                    return Fail("number " + value.dump() + " out of range for " + node.m_Type);
                // Below the limit, narrowing rounds to nearest: 3.4028235e38 becomes the largest
                // float, while 3.5e38 lies above 0x1.ffffffp+127 and was rejected above.
                const float f = (float)d;
                Put(&f, 4);
            }
            else
                Put(&d, 8);
            return true;
        }
        case BasicKind::Signed:
        case BasicKind::Unsigned:
        {
            // Script bools are stored as one unsigned byte: true and false are what a source says.
            if (value.is_boolean() && type.kind == BasicKind::Unsigned && type.size == 1)
            {
                const UInt8 b = value.get<bool>() ? 1 : 0;
                Put(&b, 1);
                return true;
            }
            if (!value.is_number_integer())
                return Expect(false, "an integer", value);
            // A signed width of b bits holds -2^(b-1) to 2^(b-1)-1, so SInt8 takes -128 to 127 and
            // 200 fails. 64 bits use the type's own limits, because shifting 1 by 63 would
            // overflow.
            const unsigned bits = (unsigned)type.size * 8;
            if (type.kind == BasicKind::Signed)
            {
                // An unsigned JSON value above INT64_MAX is rejected before get<int64_t> would
                // turn it negative.
                if (value.is_number_unsigned() && value.get<uint64_t>() > (uint64_t)INT64_MAX)
                    return Fail("integer out of range for " + node.m_Type);
                const int64_t v = value.get<int64_t>();
                const int64_t low = bits == 64 ? INT64_MIN : -(int64_t(1) << (bits - 1));
                const int64_t high = bits == 64 ? INT64_MAX : (int64_t(1) << (bits - 1)) - 1;
                if (v < low || v > high)
                    return Fail("integer " + std::to_string(v) + " out of range for " + node.m_Type);
                // Writes the first size bytes of the 64-bit value, the low-order ones on a
                // little-endian machine.
                Put(&v, type.size);
            }
            else
            {
                // A negative integer fails for any unsigned width; after that, anything above
                // 2^bits - 1 fails, e.g. 256 for UInt8.
                if (!value.is_number_unsigned() && value.get<int64_t>() < 0)
                    return Fail("integer " + std::to_string(value.get<int64_t>()) + " out of range for " + node.m_Type);
                const uint64_t v = value.get<uint64_t>();
                if (bits < 64 && v > ((uint64_t(1) << bits) - 1))
                    return Fail("integer " + std::to_string(v) + " out of range for " + node.m_Type);
                Put(&v, type.size);
            }
            return true;
        }
        }
        return false;
    }

    const std::string& Error() const { return m_Error; }
    const std::string& ErrorPath() const { return m_ErrorPath; }

private:
    std::vector<UInt8>& m_Out;
    ReferenceCodec& m_References;
    std::vector<std::string> m_Path;
    std::string m_Error;
    std::string m_ErrorPath;
};
} // namespace

// Feeds Expect's messages. Signed and unsigned integers read alike, and the remaining library
// kinds share one phrase.
const char* DescribeJsonKind(const Json& value)
{
    switch (value.type())
    {
    case Json::value_t::null: return "null";
    case Json::value_t::object: return "an object";
    case Json::value_t::array: return "an array";
    case Json::value_t::string: return "a string";
    case Json::value_t::boolean: return "a boolean";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "an integer";
    case Json::value_t::number_float: return "a number";
    default: return "a value of another kind";
    }
}

// Reads the root's children one after another, as one compound, and names the failing top-level
// field in the error. Trailing bytes are left unread; *consumed gives where they start, after any
// final alignment.
bool DecodeObjectPrefix(const TypeDescription& root, const UInt8* data, size_t size, ReferenceCodec& references,
                        Json& out, size_t* consumed, std::string* error)
{
    Decoder decoder(data, size, references);
    out = Json::object();
    for (const TypeDescription& child : root.m_Children)
    {
        Json value;
        if (!decoder.Node(child, value))
        {
            *error = decoder.Error() + " (field " + child.m_Name + ")";
            return false;
        }
        out[child.m_Name] = std::move(value);
    }
    if (root.m_MetaFlag & kAlignBytesFlag)
        decoder.Align();
    *consumed = decoder.Position();
    return true;
}

// For a whole object, any leftover byte is an error, e.g. "the object has 20 bytes but its fields
// take 16".
bool DecodeObjectBytes(const TypeDescription& root, const UInt8* data, size_t size, ReferenceCodec& references,
                       Json& out, std::string* error)
{
    size_t consumed = 0;
    if (!DecodeObjectPrefix(root, data, size, references, out, &consumed, error))
        return false;
    if (consumed != size)
    {
        *error = "the object has " + std::to_string(size) + " bytes but its fields take " + std::to_string(consumed);
        return false;
    }
    return true;
}

bool EncodeObjectBytes(const TypeDescription& root, const Json& value, ReferenceCodec& references,
                       std::vector<UInt8>& out, std::string* errorPath, std::string* error)
{
    // Clearing out makes alignment count from the object's start.
    out.clear();
    Encoder encoder(out, references);
    // The root is the object itself, a compound even when the class has no fields.
    bool ok = encoder.Compound(root, value);
    // Final alignment happens only on success. On failure out holds a partial encoding, and the
    // path and message come from the encoder.
    if (ok && (root.m_MetaFlag & kAlignBytesFlag))
        encoder.Align();
    if (!ok)
    {
        *errorPath = encoder.ErrorPath();
        *error = encoder.Error();
        return false;
    }
    return true;
}

// Walks the source's keys only, so defaults keeps every field it had and stays complete for
// EncodeObjectBytes. Example: defaults {"m_Color": {"r": 0, "g": 0}} under source {"m_Color":
// {"r": 1}} gives {"r": 1, "g": 0}, while a source key "m_Colour" fails with errorPath "m_Colour".
bool OverlayFields(Json& defaults, const Json& source, std::string* errorPath)
{
    for (Json::const_iterator it = source.begin(); it != source.end(); ++it)
    {
        Json::iterator target = defaults.find(it.key());
        if (target == defaults.end())
        {
            *errorPath = it.key();
            return false;
        }
        // Compound values merge so that a source may set one member ({"x": 1}); references and
        // strings written as objects ({"pathID": 3}, {"hex": ...}) replace the value whole.
        const bool compound = target->is_object() && it->is_object() && !target->empty() &&
                              !target->contains("pathID") && !target->contains("hex") && !target->contains("instanceID");
        // An empty default object is replaced whole, since it has no keys to merge into.
        if (compound)
        {
            std::string inner;
            if (!OverlayFields(*target, *it, &inner))
            {
                *errorPath = it.key() + "." + inner;
                return false;
            }
        }
        else
            *target = *it;
    }
    return true;
}
}
