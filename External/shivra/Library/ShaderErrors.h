#pragma once
// The errors and warnings collected while a shader text is scanned, parsed and built, ordered by
// line then message. Any entry that is not a warning makes the shader fail.
#include <set>
#include <string>

namespace Shivra
{
struct ShaderError
{
    std::string message;
    int line = 0;
    bool warning = false;

    bool operator<(const ShaderError& o) const
    {
        if (line != o.line)
            return line < o.line;
        if (message != o.message)
            return message < o.message;
        return warning < o.warning;
    }
};

class ShaderErrors
{
public:
    void Add(const std::string& message, int line, bool warning) { m_Entries.insert({message, line, warning}); }
    void Clear() { m_Entries.clear(); }
    bool HasErrors() const
    {
        for (const ShaderError& entry : m_Entries)
            if (!entry.warning)
                return true;
        return false;
    }
    const std::set<ShaderError>& GetEntries() const { return m_Entries; }

private:
    std::set<ShaderError> m_Entries;
};

inline void AddShaderError(ShaderErrors& errors, const std::string& message, int line, bool warning)
{
    errors.Add(message, line, warning);
}
inline bool HasShaderErrors(const ShaderErrors& errors)
{
    return errors.HasErrors();
}
}
