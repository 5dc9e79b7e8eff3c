/*
 * A font asset that serialises character records, kerning and grid settings, then derives lookup
 * tables after load for glyph widths, quads and texture coordinates. A grid font maps a character
 * index to a cell of an m_FontCountX by m_FontCountY texture grid, with widths from
 * m_PerCharacterKerning. Other fonts look up CharacterInfo records by index, size and style.
 * Lookups read only the derived tables, so BuildTables must run after the records or kerning
 * values change. Dynamic fonts are reported as unsupported and keep no records.
 */
#include "Runtime/Filters/Misc/Font.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

#include "External/shivra/Library/FastPropertyName.h"
#include "Runtime/GUI/TextMeshGenerator2.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Utilities/LogAssert.h"

IMPLEMENT_CLASS(Font)

namespace
{
// Indices 0 to 255 at default size and style use a direct table; others use a keyed map.
const int kTableSize = 256;
const int kMaxDynamicTextureSize = 4096;

// The order the kerning pairs are searched in: the low byte of the previous code as a signed
// value, then that of the next code.
// code - start, or -1 (no record) when a corrupt start offset puts it outside an int.
int OffsetIndex(int64_t code, int64_t start)
{
    const int64_t index = code - start;
    // 64-bit subtraction cannot overflow; code 65 with start 32 gives 33.
    return (index < INT32_MIN || index > INT32_MAX) ? -1 : int(index);
}

bool KerningLess(uint16_t aPrevious, uint16_t aNext, uint16_t bPrevious, uint16_t bNext)
{
    // Only the low bytes compare, so 0x0141 and 0x0041 count as equal previous codes.
    const int8_t ap = int8_t(aPrevious & 0xFF), bp = int8_t(bPrevious & 0xFF);
    if (ap != bp)
        return ap < bp;
    return int8_t(aNext & 0xFF) < int8_t(bNext & 0xFF);
}
}

void FontKerningTable::Assign(std::vector<Entry> entries)
{
    m_Entries = std::move(entries);
    // A stable sort keeps equal-comparing entries in input order, so Lookup returns the first of
    // them.
    std::stable_sort(m_Entries.begin(), m_Entries.end(), [](const Entry& a, const Entry& b) {
        return KerningLess(a.previous, a.next, b.previous, b.next);
    });
}

bool FontKerningTable::Lookup(uint16_t previous, uint16_t next, float* outValue) const
{
    auto it = std::lower_bound(m_Entries.begin(), m_Entries.end(), Entry{previous, next, 0.0f},
                               [](const Entry& a, const Entry& b) {
                                   return KerningLess(a.previous, a.next, b.previous, b.next);
                               });
    // lower_bound gives the first entry not below the key; unless the key is also not below it,
    // nothing matches.
    if (it == m_Entries.end() || KerningLess(previous, next, it->previous, it->next))
        return false;
    *outValue = it->value;
    return true;
}

Font::Font(BaseAllocator* allocator, ObjectCreationMode mode) : Super(allocator, mode)
{
    Reset();
    // Sized here so the direct table already covers indices 0 to 255 before any load.
    m_CharacterTable.resize(kTableSize);
}

Font::~Font() = default;

void Font::Reset()
{
    Super::Reset();
    m_Kerning = 1.0f;
    m_AsciiStartOffset = 0;
    m_LineSpacing = 0.1f;
    m_ConvertCase = 0;
    m_FontCountX = 16;
    m_FontCountY = 16;
    m_GridFont = true;
    m_FontSize = 0;
    m_Ascent = 0;
    m_DefaultStyle = 0;
    m_DefaultMaterial = PPtr<Quarn::Material>();
    m_Texture = PPtr<Texture>();
}

template<class TransferFunction>
void Font::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    transfer.Transfer(m_AsciiStartOffset, "m_AsciiStartOffset", 0);
    transfer.Transfer(m_FontCountX, "m_FontCountX", 0);
    transfer.Transfer(m_FontCountY, "m_FontCountY", 0);
    transfer.Transfer(m_Kerning, "m_Kerning", 0);
    transfer.Transfer(m_LineSpacing, "m_LineSpacing", 0);
    transfer.Transfer(m_PerCharacterKerning, "m_PerCharacterKerning", 0x40000);
    transfer.Transfer(m_ConvertCase, "m_ConvertCase", 0);
    transfer.Transfer(m_DefaultMaterial, "m_DefaultMaterial", 0);
    // When writing, a dynamic font stores an empty list; when reading, it is cleared after the
    // read below.
    if (m_ConvertCase == kDynamicFont && !transfer.IsReading())
    {
        // Dynamic fonts keep no character records on disk.
        std::vector<CharacterInfo> none;
        transfer.Transfer(none, "m_CharacterRects", 1);
    }
    else
    {
        transfer.Transfer(m_CharacterRects, "m_CharacterRects", 1);
    }
    if (m_ConvertCase == kDynamicFont && transfer.IsReading())
        m_CharacterRects.clear();
    transfer.Transfer(m_Texture, "m_Texture", 1);
    transfer.Transfer(m_KerningValues, "m_KerningValues", 1);
    transfer.Transfer(m_GridFont, "m_GridFont", 1);
    transfer.Align();
    transfer.Transfer(m_FontData, "m_FontData", 1);
    transfer.Align();
    float fontSize = float(m_FontSize);
    transfer.Transfer(fontSize, "m_FontSize", 1);
    if (transfer.IsReading())
    {
        // A size that is not a number or does not fit an int means no size of its own.
        m_FontSize = (std::isfinite(fontSize) && std::fabs(fontSize) < 2147483520.0f) ? int(fontSize) : 0;
    }
    transfer.Transfer(m_Ascent, "m_Ascent", 1);
    transfer.Transfer(m_DefaultStyle, "m_DefaultStyle", 1);
    transfer.Transfer(m_FontNames, "m_FontNames", 1);
}

IMPLEMENT_OBJECT_SERIALIZE(Font)

void Font::AwakeAfterLoad(int awakeMode)
{
    Super::AwakeAfterLoad(awakeMode);
    BuildTables();
    // Checked after BuildTables, so the tables exist even when the grid is reported empty.
    if (m_GridFont && !HasGrid())
        ErrorStringObject("Grid font has no cells: it needs at least one column and one row", GetInstanceID());
    if (IsDynamic())
    {
        if (m_FontNames.empty())
        {
            ErrorStringObject("Font does not contain font names!", GetInstanceID());
            m_FontNames.push_back("Arial");
        }
        ErrorStringObject("Dynamic Font Rendering is not supported on this platform!", GetInstanceID());
        ResetDynamicTexture();
    }
}

void Font::BuildTables()
{
    m_GridWidths.clear();
    for (const auto& [code, width] : m_PerCharacterKerning)
        m_GridWidths[OffsetIndex(code, m_AsciiStartOffset)] = width;

    m_CharacterTable.assign(kTableSize, CharacterInfo());
    m_ExtraRecords.clear();
    for (size_t position = 0; position < m_CharacterRects.size(); ++position)
    {
        CharacterInfo record = m_CharacterRects[position];
        // An index of unsigned(-1) means the record's position in the list is its index.
        if (record.index == unsigned(-1))
            record.index = unsigned(position);
        if (record.index <= 255 && record.size == 0 && record.style == 0)
            m_CharacterTable[record.index] = record;
        else
            m_ExtraRecords.emplace(std::make_tuple(int(record.index), record.size, record.style), record);
    }

    std::vector<FontKerningTable::Entry> pairs;
    pairs.reserve(m_KerningValues.size());
    for (const auto& [key, value] : m_KerningValues)
        pairs.push_back({key.first, key.second, value});
    m_KerningTable.Assign(std::move(pairs));
}

void Font::ResetDynamicTexture()
{
    m_CharacterRects.clear();
    BuildTables();
    // An oversized texture is reported and clamped to 4096 per side, and the flush is skipped.
    if (m_DynamicTextureWidth > kMaxDynamicTextureSize || m_DynamicTextureHeight > kMaxDynamicTextureSize)
    {
        ErrorStringObject("Failed to generate dynamic font texture, because all the needed characters do not fit "
                          "onto a single texture. Try using less text or a smaller font size.",
                          GetInstanceID());
        m_DynamicTextureWidth = std::min(m_DynamicTextureWidth, kMaxDynamicTextureSize);
        m_DynamicTextureHeight = std::min(m_DynamicTextureHeight, kMaxDynamicTextureSize);
        return;
    }
    TextMeshGenerator2::Flush();
}

int Font::GetCharacterIndex(int code) const
{
    // Only ASCII letters change case: other bytes would become negative signed characters, and
    // the C case functions are undefined for those.
    if (m_ConvertCase == 1 && code >= 'a' && code <= 'z')
        code -= 'a' - 'A';
    else if (m_ConvertCase == 2 && code >= 'A' && code <= 'Z')
        code += 'a' - 'A';
    return OffsetIndex(code, m_AsciiStartOffset);
}

float Font::GetLineSpacing(int size) const
{
    if (size != 0 && m_FontSize != 0)
        return float(size) * m_LineSpacing / float(m_FontSize);
    return m_LineSpacing;
}

void Font::NormalizeSizeAndStyle(int& size, int& style) const
{
    // The font's own size maps to 0, so its records are found in the direct table.
    if (size == m_FontSize)
        size = 0;
    if (!IsDynamic() && (size != 0 || style != 0))
    {
        ErrorStringObject("Font size and style overrides are only supported for dynamic fonts.", GetInstanceID());
        size = 0;
        style = 0;
    }
}

const CharacterInfo* Font::FindRecord(int index, int size, int style) const
{
    // Also catches the -1 from a corrupt start offset.
    if (index < 0)
        return nullptr;
    if (index <= 255 && size == 0 && style == 0)
    {
        const CharacterInfo& record = m_CharacterTable[index];
        // A slot whose index is unsigned(-1) counts as empty.
        return record.index == unsigned(-1) ? nullptr : &record;
    }
    auto it = m_ExtraRecords.find(std::make_tuple(index, size, style));
    return it == m_ExtraRecords.end() ? nullptr : &it->second;
}

float Font::GetCharacterWidth(int code, int size, int style) const
{
    const int index = GetCharacterIndex(code);
    // The grid path never normalises, so size and style are ignored without an error.
    if (m_GridFont)
    {
        auto it = m_GridWidths.find(index);
        // A missing width counts as 1, giving m_Kerning itself.
        return it == m_GridWidths.end() ? m_Kerning : it->second * m_Kerning;
    }
    NormalizeSizeAndStyle(size, style);
    const CharacterInfo* record = FindRecord(index, size, style);
    // A character without a record takes no width.
    return record ? record->width * m_Kerning : 0.0f;
}

void Font::GetCharacterRenderInfo(int code, int size, int style, Rectf& outVert, Rectf& outUV, bool& outFlipped) const
{
    const int index = GetCharacterIndex(code);
    outFlipped = false;
    if (m_GridFont)
    {
        if (!HasGrid() || index < 0)
        {
            outVert = outUV = Rectf();
            return;
        }
        // Rows count from the top of the texture. For example, a 16 by 16 grid with index 33 gives
        // column 1, row 2 and a UV rect of (0.0625, 0.8125, 0.0625, 0.0625).
        const int column = index % m_FontCountX;
        const int row = index / m_FontCountX;
        // A unit quad reaching downward from the pen position.
        outVert = Rectf(0, 0, 1, -1);
        outUV = Rectf(float(column) / m_FontCountX, 1.0f - float(row + 1) / m_FontCountY, 1.0f / m_FontCountX,
                      1.0f / m_FontCountY);
        return;
    }
    NormalizeSizeAndStyle(size, style);
    if (const CharacterInfo* record = FindRecord(index, size, style))
    {
        outVert = record->vert;
        outUV = record->uv;
        outFlipped = record->flipped;
        return;
    }
    outVert = outUV = Rectf();
}

float Font::GetTabWidth() const
{
    // Grid fonts measure the tab character (9); others measure the space (32).
    return GetCharacterWidth(m_GridFont ? 9 : 32, 0, 0);
}

Texture* Font::GetTexture() const
{
    return m_Texture;
}

Quarn::Material* Font::GetMaterial() const
{
    return m_DefaultMaterial;
}

Texture* Font::GetGlyphTexture() const
{
    // The font's own texture is preferred over its material's main texture.
    if (Texture* texture = m_Texture)
        return texture;
    if (Quarn::Material* material = m_DefaultMaterial)
    {
        // Interned on the first call only; later calls reuse the id.
        static const int mainTex = InternShaderPropertyName("_MainTex");
        return material->GetTexture(mainTex);
    }
    return nullptr;
}

float Font::GetGridScale() const
{
    if (!m_GridFont)
        return 1.0f;
    Texture* texture = GetGlyphTexture();
    if (!texture)
    {
        ErrorStringObject("Unable to find texture for font", GetInstanceID());
        return 1.0f;
    }
    // No cells, or fewer texels than columns, leave no cell width to scale by.
    if (!HasGrid())
        return 1.0f;
    // Integer division: a 256-texel texture with 16 columns gives 16-texel cells and a scale of
    // 0.0625.
    const int cellWidth = texture->GetDataWidth() / m_FontCountX;
    return cellWidth > 0 ? 1.0f / float(cellWidth) : 1.0f;
}

bool Font::PrepareCharacters(const uint16_t*, int, int, int)
{
    // Nothing is prepared, so every request reports success.
    return true;
}

void Font::SetTexture(Texture* texture)
{
    m_Texture = texture;
}

void Font::SetMaterial(Quarn::Material* material)
{
    m_DefaultMaterial = material;
}

void Font::SetGrid(bool grid, int columns, int rows)
{
    // Nothing is validated or rebuilt here; HasGrid is consulted when the font is used.
    m_GridFont = grid;
    m_FontCountX = columns;
    m_FontCountY = rows;
}
