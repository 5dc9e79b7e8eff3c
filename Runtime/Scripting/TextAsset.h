#pragma once
// An asset holding a text of any bytes: the game's own data texts, and the base of shader sources and
// script assets.
#include <string>

#include "Runtime/BaseClasses/NamedObject.h"

class TextAsset : public NamedObject
{
    REGISTER_DERIVED_CLASS(TextAsset, NamedObject)
    DECLARE_OBJECT_SERIALIZE(TextAsset)
public:
    TextAsset(BaseAllocator* allocator, ObjectCreationMode mode);
    ~TextAsset() override;

    void AwakeAfterLoad(int awakeMode) override {}

    // Stores the text. Unless keepAsIs is set, a text scripts could not receive as a string (not
    // valid UTF-8) is reduced to its bytes of value 126 or less, in order. Always true.
    virtual bool SetText(const std::string& text, bool keepAsIs);
    virtual bool SetScriptText(const std::string& text) { return SetText(text, false); }
    // The name scripts and shaders are looked up by: empty for a plain text.
    virtual std::string GetScriptClassName() const { return std::string(); }

    // Plain replacement, no check.
    void SetScript(const std::string& text) { m_Script = text; }
    const std::string& GetScript() const { return m_Script; }
    const std::string& GetPathName() const { return m_PathName; }
    void SetPathName(const std::string& path) { m_PathName = path; }

protected:
    std::string m_PathName;
    std::string m_Script;
};

// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool IsValidUTF8(const std::string& text);

// The scripts' internal calls "QuarnEngine.TextAsset::get_text" and "get_bytes", for the script
// host's registration list.
class InternalCallList;
void ExportTextAssetBindings(InternalCallList& list);
