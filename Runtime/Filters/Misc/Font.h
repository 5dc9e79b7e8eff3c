#pragma once
// A font: a texture of glyphs plus what text layout asks of it (glyph rectangles, advances,
// kerning, line spacing). Grid fonts keep their glyphs in a regular grid of texture cells;
// rectangle fonts keep a texture and vertex rectangle per character. Dynamic fonts (convert case
// -2) would render glyphs on demand, which this platform does not do: they answer no characters.
#include <cstdint>
#include <map>
#include <tuple>
#include <utility>
#include <vector>

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Serialize/SerializeUtility.h"

class Texture;
namespace Quarn
{
class Material;
}

struct CharacterInfo
{
    unsigned int index = unsigned(-1);  // character code minus the start offset; -1: its list position
    Rectf uv;                            // texture rectangle (GL space)
    Rectf vert;                          // glyph rectangle from the pen and the line top, y up
    float width = 0;                     // advance
    // In memory only; 0 for loaded records.
    int size = 0;
    int style = 0;
    bool flipped = false;  // stored rotated in the texture

    static const char* GetTypeString() { return "CharacterInfo"; }
    static constexpr bool kSerializeMightContainPPtr = false;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(index, "index", 0);
        transfer.Transfer(uv, "uv", 0);
        transfer.Transfer(vert, "vert", 0);
        transfer.Transfer(width, "width", 0);
    }
};

// Kerning of (previous, next) pairs. Looked up by the low 8 bits of both codes (as signed
// values), so codes that differ only above their low byte share a pair's value.
class FontKerningTable
{
public:
    struct Entry
    {
        uint16_t previous;
        uint16_t next;
        float value;
    };
    // Sorts the pairs into the order they are searched in (a stable sort: of pairs with equal
    // low bytes the first given wins).
    void Assign(std::vector<Entry> entries);
    bool Lookup(uint16_t previous, uint16_t next, float* outValue) const;
    bool empty() const { return m_Entries.empty(); }
    const std::vector<Entry>& GetEntries() const { return m_Entries; }

private:
    std::vector<Entry> m_Entries;
};

class Font : public NamedObject
{
    REGISTER_DERIVED_CLASS(Font, NamedObject)
    DECLARE_OBJECT_SERIALIZE(Font)
public:
    typedef std::pair<UInt16, UInt16> KerningPair;
    typedef std::map<KerningPair, float> KerningValues;

    Font(BaseAllocator* allocator, ObjectCreationMode mode);
    ~Font() override;

    void Reset() override;
    void AwakeAfterLoad(int awakeMode) override;

    // Character code to table index (after the font's case conversion); -1 and below have no record.
    int GetCharacterIndex(int code) const;
    float GetLineSpacing(int size = 0) const;
    float GetCharacterWidth(int code, int size = 0, int style = 0) const;
    void GetCharacterRenderInfo(int code, int size, int style, Rectf& outVert, Rectf& outUV, bool& outFlipped) const;
    float GetTabWidth() const;
    float GetGridScale() const;
    bool PrepareCharacters(const uint16_t* text, int length, int size, int style);
    bool GetKerning(uint16_t previous, uint16_t next, float* outValue) const { return m_KerningTable.Lookup(previous, next, outValue); }
    bool HasKerning() const { return !m_KerningTable.empty(); }

    bool IsGridFont() const { return m_GridFont; }
    bool IsDynamic() const { return m_ConvertCase == kDynamicFont; }
    int GetFontSize() const { return m_FontSize; }
    float GetAscent() const { return m_Ascent; }
    Texture* GetTexture() const;
    PPtr<Texture> GetTexturePPtr() const { return m_Texture; }
    Quarn::Material* GetMaterial() const;
    // The texture drawn with: the font's own, else the default material's _MainTex.
    Texture* GetGlyphTexture() const;

    // Settings the content builder and tests fill before AwakeAfterLoad.
    void SetTexture(Texture* texture);
    void SetMaterial(Quarn::Material* material);
    void SetGrid(bool grid, int columns, int rows);
    void SetRects(std::vector<CharacterInfo> rects) { m_CharacterRects = std::move(rects); }
    void SetKerningValues(KerningValues values) { m_KerningValues = std::move(values); }
    void SetPerCharacterKerning(std::vector<std::pair<int, float>> widths) { m_PerCharacterKerning = std::move(widths); }

    enum
    {
        kDynamicFont = -2
    };
    int m_AsciiStartOffset;
    int m_FontCountX;
    int m_FontCountY;
    float m_Kerning;
    float m_LineSpacing;
    int m_ConvertCase;
    int m_FontSize;
    float m_Ascent;
    unsigned int m_DefaultStyle;
    std::vector<std::string> m_FontNames;

private:
    void BuildTables();
    void ResetDynamicTexture();
    const CharacterInfo* FindRecord(int index, int size, int style) const;
    void NormalizeSizeAndStyle(int& size, int& style) const;
    bool HasGrid() const { return m_FontCountX > 0 && m_FontCountY > 0; }

    std::vector<std::pair<int, float>> m_PerCharacterKerning;
    PPtr<Quarn::Material> m_DefaultMaterial;
    std::vector<CharacterInfo> m_CharacterRects;
    PPtr<Texture> m_Texture;
    KerningValues m_KerningValues;
    bool m_GridFont;
    std::vector<char> m_FontData;

    std::map<int, float> m_GridWidths;
    std::vector<CharacterInfo> m_CharacterTable;  // 256 records by index
    std::map<std::tuple<int, int, int>, CharacterInfo> m_ExtraRecords;
    FontKerningTable m_KerningTable;
    int m_DynamicTextureWidth = 256;
    int m_DynamicTextureHeight = 256;
};
