/*
 * Maps shader property texts to int IDs and back. Interning looks the text up in a map created on
 * first use. On a miss it asks the built-in parameter tables for a slot and tags that slot with a
 * kind in the top two bits; if no table has the name, the text gets the next counter value. Either
 * result is cached in the map. Lookup by ID decodes built-in kinds straight from the tables and
 * scans the map for counter IDs. ReleaseNames drops the map and restarts the counter, so an ID
 * issued before it can name a different text afterwards.
 */
#include "External/shivra/Library/FastPropertyName.h"

#include <map>
#include <string_view>

#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"

namespace
{
// Ordered by text (byte-wise); the map owns its copies of the texts.
typedef std::map<std::string, int, std::less<>> NameTable;
NameTable* gNames = nullptr;
int gNextRuntimeID = 0;

// The tables are tried in the order vector, matrix, texture, and the first match wins. Example: a
// name found at index 3 of the matrix table gives 0x80000003, which is a negative int.
int BuiltinIDForName(const char* name)
{
    int index = 0;
    if (FindBuiltinVectorParam(name, &index))
        return int(ShaderPropertyID::kBuiltinVector | uint32_t(index));
    if (FindBuiltinMatrixParam(name, &index))
        return int(ShaderPropertyID::kBuiltinMatrix | uint32_t(index));
    if (FindBuiltinTextureParam(name, &index))
        return int(ShaderPropertyID::kBuiltinTexEnv | uint32_t(index));
    return -1;
}
}

int InternShaderPropertyName(const char* name)
{
    if (!gNames)
        gNames = new NameTable();
    // A null name interns as the empty text, so it gets a real ID rather than -1.
    const std::string_view text(name ? name : "");
    auto found = gNames->find(text);
    if (found != gNames->end())
        return found->second;
    // Only misses reach the built-in tables; the map entry added below means later lookups of this
    // text skip them.
    int id = BuiltinIDForName(std::string(text).c_str());
    if (id == -1)
        id = gNextRuntimeID++;
    gNames->emplace(std::string(text), id);
    return id;
}

const char* GetShaderPropertyName(int id)
{
    static const char* const kNotInterned = "<noninit>";
    if (id == -1)
        return kNotInterned;
    // Built-in IDs name back through their slot's first table entry (aliases sit after every
    // slot); an index past the table was never issued.
    const int index = ShaderPropertyID::Index(id);
    switch (ShaderPropertyID::Kind(id))
    {
    case ShaderPropertyID::kBuiltinVector:
        return index < kBuiltinVectorNameCount ? GetBuiltinVectorParamName(index) : kNotInterned;
    case ShaderPropertyID::kBuiltinMatrix:
        return index < kBuiltinMatrixNameCount ? GetBuiltinMatrixParamName(index) : kNotInterned;
    case ShaderPropertyID::kBuiltinTexEnv:
        return index < kBuiltinTexEnvNameCount ? GetBuiltinTextureParamName(index) : kNotInterned;
    default:
        break;
    }
    // Counter IDs have no reverse index, so the name is found by scanning every entry, and the
    // cost grows with the table.
    if (gNames)
    {
        for (const auto& entry : *gNames)
        {
            if (entry.second == id)
                return entry.first.c_str();
        }
    }
    return kNotInterned;
}

void FastPropertyName::Init(const char* name)
{
    index = InternShaderPropertyName(name);
}

const char* FastPropertyName::GetName() const
{
    return GetShaderPropertyName(index);
}

void FastPropertyName::ReleaseNames()
{
    delete gNames;
    gNames = nullptr;
    gNextRuntimeID = 0;
}
