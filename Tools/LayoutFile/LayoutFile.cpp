/*
 * Reads and writes the layout file format described in the header. ReadLayout moves a ByteReader
 * cursor over the input span, pulling fields in file order and failing at the first short or
 * malformed read. WriteLayout emits the same order with the Put helpers. WriteLayoutFile writes
 * WriteLayout's bytes to a temporary file that replaces the target by rename. Both directions use
 * the same little-endian 32-bit integers and floats and the same 7-bit string length prefix.
 */
#include "Tools/LayoutFile/LayoutFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ContentNames.h"

namespace LayoutFile
{
namespace
{
// A forward-only cursor over a borrowed span whose bytes must outlive the reader. Int32 and Float
// leave the cursor where it was when too few bytes remain, but String may already have consumed
// prefix bytes when it fails.
class ByteReader
{
public:
    explicit ByteReader(std::span<const uint8_t> bytes) : m_Bytes(bytes) {}

    size_t Left() const { return m_Bytes.size() - m_Pos; }

    // Assembles the four bytes least significant first, so 01 00 00 00 reads 1 and FF FF FF FF
    // reads -1 through the cast.
    bool Int32(int32_t& value, std::string& error)
    {
        if (Left() < 4)
            return EndOfData(error);
        uint32_t bits = 0;
        for (int i = 0; i < 4; ++i)
            bits |= uint32_t(m_Bytes[m_Pos + i]) << (8 * i);
        m_Pos += 4;
        value = (int32_t)bits;
        return true;
    }

    // Reinterprets the same four bytes as the float's bit pattern through memcpy, so NaN or
    // infinity bits pass through unchanged.
    bool Float(float& value, std::string& error)
    {
        int32_t bits = 0;
        if (!Int32(bits, error))
            return false;
        std::memcpy(&value, &bits, 4);
        return true;
    }

    // The prefix holds 7 bits per byte, lowest group first, and a set high bit means another byte
    // follows: 0x80 0x01 gives 128. A fifth byte lands at shift 28; a sixth would need shift 35
    // and is refused.
    bool String(std::string& value, std::string& error)
    {
        uint32_t length = 0;
        for (int shift = 0;; shift += 7)
        {
            if (shift == 35)
            {
                error = "A string length prefix is longer than five bytes";
                return false;
            }
            if (Left() < 1)
                return EndOfData(error);
            const uint8_t b = m_Bytes[m_Pos++];
            length |= uint32_t(b & 0x7F) << shift;
            if ((b & 0x80) == 0)
                break;
        }
        // A fifth prefix byte can set bit 31. Such a length reads negative as int32 and is refused
        // before the size check.
        if ((int32_t)length < 0)
        {
            error = "A string has a negative length";
            return false;
        }
        // The length is compared with the bytes left before anything is copied, so a huge prefix
        // on short data fails without allocating.
        if (length > Left())
            return EndOfData(error);
        value = ReplaceInvalidUtf8(m_Bytes.subspan(m_Pos, length));
        m_Pos += length;
        return true;
    }

    // count must be at most Left(); ReadLayout clamps it with std::min before calling.
    std::span<const uint8_t> Take(size_t count)
    {
        std::span<const uint8_t> taken = m_Bytes.subspan(m_Pos, count);
        m_Pos += count;
        return taken;
    }

private:
    static bool EndOfData(std::string& error)
    {
        error = "Unable to read beyond the end of the layout data";
        return false;
    }

    // Valid sequences are copied; each maximal invalid part becomes U+FFFD.
    static std::string ReplaceInvalidUtf8(std::span<const uint8_t> in)
    {
        std::string out;
        out.reserve(in.size());
        size_t i = 0;
        while (i < in.size())
        {
            const uint8_t b = in[i];
            size_t need = 0;
            // low and high bound only the first continuation byte. They narrow for E0 (A0..BF, no
            // overlongs), ED (80..9F, no surrogates), F0 (90..BF, no overlongs) and F4 (80..8F,
            // nothing past U+10FFFF). Every later continuation byte uses 80..BF.
            uint8_t low = 0x80, high = 0xBF;
            if (b < 0x80)
            {
                out += (char)b;
                ++i;
                continue;
            }
            if (b >= 0xC2 && b <= 0xDF) need = 1;
            else if (b >= 0xE0 && b <= 0xEF)
            {
                need = 2;
                if (b == 0xE0) low = 0xA0;
                if (b == 0xED) high = 0x9F;
            }
            else if (b >= 0xF0 && b <= 0xF4)
            {
                need = 3;
                if (b == 0xF0) low = 0x90;
                if (b == 0xF4) high = 0x8F;
            }
            // need stays 0 for bytes that cannot lead (80..C1, F5..FF), so valid starts false and
            // that byte alone is replaced.
            size_t j = i + 1;
            bool valid = need > 0;
            // j advances even on the failing step, so after a failure it is one past the byte that
            // broke the sequence, and the else branch steps back one. Example: E2 82 41 yields one
            // U+FFFD for E2 82, then restarts at 41.
            for (size_t k = 0; valid && k < need; ++k, ++j)
            {
                const uint8_t lo = k == 0 ? low : 0x80, hi = k == 0 ? high : 0xBF;
                if (j >= in.size() || in[j] < lo || in[j] > hi)
                    valid = false;
            }
            if (valid)
            {
                out.append(reinterpret_cast<const char*>(in.data() + i), need + 1);
                i = j;
            }
            else
            {
                out += "\xEF\xBF\xBD";
                // The invalid part is the lead byte and the continuation bytes that fitted; the
                // byte that broke the sequence starts the next one.
                i = need == 0 ? i + 1 : j - 1;
            }
        }
        return out;
    }

    std::span<const uint8_t> m_Bytes;
    size_t m_Pos = 0;
};

// An empty marker would match everywhere, so it does nothing. The search resumes after the
// inserted replacement, so replacement text is never scanned again: replacing "a" with "aa" in
// "aa" gives "aaaa".
void ReplaceAll(std::string& text, std::string_view marker, std::string_view replacement)
{
    if (marker.empty())
        return;
    for (size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + replacement.size()))
        text.replace(at, marker.size(), replacement);
}

// Emits the two's-complement bits least significant byte first, matching ByteReader::Int32: -2
// becomes FE FF FF FF.
void PutInt32(std::vector<uint8_t>& out, int32_t value)
{
    const uint32_t bits = (uint32_t)value;
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(bits >> (8 * i)));
}

void PutFloat(std::vector<uint8_t>& out, float value)
{
    int32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    PutInt32(out, bits);
}

// Writes the length in 7-bit groups, lowest first, with the high bit set on every byte but the
// last: 300 becomes AC 02, which ByteReader::String reads back as 300.
void PutString(std::vector<uint8_t>& out, const std::string& text)
{
    uint32_t length = (uint32_t)text.size();
    while (length >= 0x80)
    {
        out.push_back(uint8_t(length | 0x80));
        length >>= 7;
    }
    out.push_back(uint8_t(length));
    out.insert(out.end(), text.begin(), text.end());
}
}

// Fields are read strictly in file order and any failed read returns at once, so on false, layout
// may hold the fields read before the fault. entries and points are cleared first, so a reused
// Layout never carries entries or points from an earlier read.
bool ReadLayout(std::span<const uint8_t> bytes, const std::string& expectedName, Layout& layout,
                std::string& error, ReadMode mode)
{
    layout.entries.clear();
    layout.points.clear();
    ByteReader reader(bytes);
    std::string storedName;
    if (!reader.String(storedName, error))
        return false;
    // The comparison happens after U+FFFD replacement, so a stored name with invalid UTF-8 matches
    // only an expectedName that already holds those replacement characters.
    if (storedName != expectedName)
    {
        error = "The layout's name field does not match its file name";
        return false;
    }
    layout.layoutName = storedName;
    int32_t count = 0;
    if (!reader.String(layout.infoText, error) || !reader.Int32(layout.textureNumber, error) ||
        !reader.Int32(layout.skinIndex, error) || !reader.Int32(count, error))
        return false;
    if (layout.textureNumber < 0)
        layout.textureNumber = 0;
    if (count < 0)
    {
        error = "The layout has a negative entry count";
        return false;
    }
    // Entries are appended as they are read, never reserved from the count.
    for (int32_t i = 0; i < count; ++i)
    {
        LayoutEntry entry;
        if (!reader.String(entry.objectName, error) || !reader.Int32(entry.reserved, error) ||
            !reader.Int32(entry.variant, error))
            return false;
        for (float& value : entry.position)
            if (!reader.Float(value, error))
                return false;
        for (float& value : entry.eulerAngles)
            if (!reader.Float(value, error))
                return false;
        // The marker is replaced after the entry's numbers are read, on the name whose UTF-8 has
        // already been repaired.
        ReplaceAll(entry.objectName, ContentNames::LayoutNameMarker, ContentNames::LayoutNameMarkerReplacement);
        layout.entries.push_back(std::move(entry));
    }
    // The 30 guide-point floats follow the entries with no count of their own, so they are always
    // read.
    for (int i = 0; i < 30; ++i)
    {
        float value = 0;
        if (!reader.Float(value, error))
            return false;
        layout.points.push_back(value);
    }
    int32_t thumbnailLength = 0;
    if (!reader.Int32(thumbnailLength, error))
        return false;
    if (thumbnailLength < 0)
    {
        error = "The layout has a negative thumbnail length";
        return false;
    }
    // In Whole mode the declared length must equal the bytes left exactly. In Lenient mode the min
    // below takes what is there: a length of 100 with 40 bytes left reads 40 bytes, and trailing
    // bytes stay unread.
    if (mode == ReadMode::Whole && (size_t)thumbnailLength != reader.Left())
    {
        error = (size_t)thumbnailLength > reader.Left() ? "The layout's thumbnail is cut short"
                                                         : "The layout has bytes after its thumbnail";
        return false;
    }
    const std::span<const uint8_t> thumbnail = reader.Take(std::min((size_t)thumbnailLength, reader.Left()));
    layout.thumbnail.assign(thumbnail.begin(), thumbnail.end());
    return true;
}

// Writes fields in the order ReadLayout reads them. The reserve is only a capacity estimate; the
// vector grows past it as needed.
std::vector<uint8_t> WriteLayout(const Layout& layout)
{
    std::vector<uint8_t> out;
    out.reserve(64 + layout.layoutName.size() + layout.infoText.size() + layout.entries.size() * 48 +
                layout.thumbnail.size());
    PutString(out, layout.layoutName);
    PutString(out, layout.infoText);
    PutInt32(out, layout.textureNumber);
    PutInt32(out, layout.skinIndex);
    // The entry count, like the thumbnail length below, goes out as an int32, which is how
    // ReadLayout reads it.
    PutInt32(out, (int32_t)layout.entries.size());
    for (const LayoutEntry& entry : layout.entries)
    {
        PutString(out, entry.objectName);
        PutInt32(out, entry.reserved);
        PutInt32(out, entry.variant);
        for (float value : entry.position)
            PutFloat(out, value);
        for (float value : entry.eulerAngles)
            PutFloat(out, value);
    }
    // Exactly 30 floats are written: points beyond 30 are dropped and missing ones become 0.
    for (size_t i = 0; i < 30; ++i)
        PutFloat(out, i < layout.points.size() ? layout.points[i] : 0.0f);
    PutInt32(out, (int32_t)layout.thumbnail.size());
    out.insert(out.end(), layout.thumbnail.begin(), layout.thumbnail.end());
    return out;
}

// mkstemp replaces the XXXXXX suffix and creates the file beside path, so the final rename stays
// within one directory. On any failure the temporary file is unlinked, and path is left as it was.
bool WriteLayoutFile(const std::string& path, const Layout& layout, std::string& error)
{
    const std::vector<uint8_t> bytes = WriteLayout(layout);
    std::string temporary = path + ".XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0)
    {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    size_t written = 0;
    // write may take fewer bytes than asked, so the loop resumes from written. EINTR retries; a
    // zero or other failing return ends the loop with written short.
    while (written < bytes.size())
    {
        const ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        written += (size_t)n;
    }
    // fchmod widens mkstemp's owner-only mode to 0644, and fsync puts the bytes on disk before the
    // rename makes them visible under path.
    const bool ok = written == bytes.size() && fchmod(fd, 0644) == 0 && fsync(fd) == 0;
    // errno is saved because close can overwrite it; when ok is false, the message reports the
    // write, fchmod or fsync error rather than close's.
    const int savedErrno = errno;
    if (close(fd) != 0 || !ok || rename(temporary.c_str(), path.c_str()) != 0)
    {
        error = path + ": " + std::strerror(ok ? errno : savedErrno);
        unlink(temporary.c_str());
        return false;
    }
    return true;
}
}
