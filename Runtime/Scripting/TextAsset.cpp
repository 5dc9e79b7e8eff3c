/*
 * Stores a text asset's bytes, checks them as UTF-8 when they are set, serializes the text and
 * path name, and exposes the bytes to scripts as a string and a byte array. SetText keeps
 * well-formed UTF-8, or any input when keepAsIs is set, unchanged and otherwise drops every byte
 * above 126; the script bindings read the stored bytes back through GetScript.
 */
#include "Runtime/Scripting/TextAsset.h"

#include "Runtime/Scripting/ScriptingRegistration.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

IMPLEMENT_CLASS(TextAsset)

TextAsset::TextAsset(BaseAllocator* allocator, ObjectCreationMode mode) : NamedObject(allocator, mode)
{
}

TextAsset::~TextAsset()
{
}

// Walks the bytes one sequence at a time: the lead byte gives the number of continuation bytes and
// the smallest code point that length may encode. For example C3 A9 builds 0x03, then (0x03 << 6)
// | 0x29 = 0xE9, which passes; the overlong C0 80 builds 0 and fails against the minimum 0x80. An
// empty string is valid.
bool IsValidUTF8(const std::string& text)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text.data());
    const unsigned char* end = p + text.size();
    while (p < end)
    {
        const unsigned char c = *p;
        if (c < 0x80)
        {
            ++p;
            continue;
        }
        int extra;
        uint32_t codePoint;
        uint32_t minimum;
        // Lead bytes 0x80 to 0xBF (stray continuation bytes) and 0xF8 and up match no branch and
        // fail.
        if ((c & 0xE0) == 0xC0)
        {
            extra = 1;
            codePoint = c & 0x1F;
            minimum = 0x80;
        }
        else if ((c & 0xF0) == 0xE0)
        {
            extra = 2;
            codePoint = c & 0x0F;
            minimum = 0x800;
        }
        else if ((c & 0xF8) == 0xF0)
        {
            extra = 3;
            codePoint = c & 0x07;
            minimum = 0x10000;
        }
        else
            return false;
        // The sequence needs extra + 1 bytes from p, so a sequence cut off at the end of the text
        // fails here.
        if (end - p <= extra)
            return false;
        for (int i = 1; i <= extra; ++i)
        {
            if ((p[i] & 0xC0) != 0x80)
                return false;
            codePoint = (codePoint << 6) | (p[i] & 0x3F);
        }
        if (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
            return false;
        p += extra + 1;
    }
    return true;
}

bool TextAsset::SetText(const std::string& text, bool keepAsIs)
{
    // With keepAsIs any bytes are stored unchanged, valid or not.
    if (keepAsIs || IsValidUTF8(text))
    {
        m_Script = text;
        return true;
    }
    // Scripts read the text as a string: keep what survives as plain ASCII.
    m_Script.clear();
    m_Script.reserve(text.size());
    for (char c : text)
    {
        // Keeps ASCII bytes, control characters included, and drops every byte of 127 or more, so
        // the result may be shorter but is always valid UTF-8.
        if ((unsigned char)c <= 126)
            m_Script.push_back(c);
    }
    return true;
}

template<class TransferFunction>
void TextAsset::Transfer(TransferFunction& transfer)
{
    // The base class fields come first, then the text and the path; reading and writing must see
    // the same order, so moving a line changes the stored layout.
    Super::Transfer(transfer);
    transfer.Transfer(m_Script, "m_Script", 1);
    transfer.Transfer(m_PathName, "m_PathName", 1);
}

IMPLEMENT_OBJECT_SERIALIZE(TextAsset)
// Shader and MonoScript in other files run this routine first.
template void TextAsset::Transfer(TypeDescriptionTransfer&);
// Explicit instantiations for each transfer kind, since the template body exists only in this
// file.
template void TextAsset::Transfer(BinaryWriteTransfer&);
template void TextAsset::Transfer(BinaryReadTransfer&);
template void TextAsset::Transfer(ReferenceRemapTransfer&);

// --- Script bindings.

namespace
{
MonoString* TextAsset_get_text(MonoObject* self)
{
    return CreateMonoStringFromStd(ScriptingSelf<TextAsset>(self).GetScript());
}

MonoArray* TextAsset_get_bytes(MonoObject* self)
{
    const std::string& bytes = ScriptingSelf<TextAsset>(self).GetScript();
    // Uses the stored size rather than a terminator, so zero bytes inside the text are part of the
    // array.
    return CreateScriptArrayFromBuffer(bytes.data(), bytes.size(), mono_get_byte_class());
}
}

void ExportTextAssetBindings(InternalCallList& list)
{
    // Both getters are registered under the class name "TextAsset" and take the object from the
    // script's self argument.
    list.Add("TextAsset", "get_text", &TextAsset_get_text);
    list.Add("TextAsset", "get_bytes", &TextAsset_get_bytes);
}
