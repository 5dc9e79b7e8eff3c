/*
 * Compares, wraps and copies UTF16Text runs; a view borrows characters, while a copy allocates its
 * own buffer, which only FreeUTF16Text releases.
 */
#include "Runtime/GUI/UTF16Text.h"

#include <cstring>

bool UTF16Text::operator==(const UTF16Text& other) const
{
    // Compares the contents, length * 2 bytes, so two empty texts are equal whatever their
    // pointers.
    return length == other.length && (length == 0 || std::memcmp(text, other.text, size_t(length) * 2) == 0);
}

UTF16Text MakeUTF16TextView(const uint16_t* characters, int length)
{
    UTF16Text view;
    if (characters && length > 0)
    {
        view.text = const_cast<uint16_t*>(characters);
        view.length = length;
    }
    return view;
}

UTF16Text CopyUTF16Text(const UTF16Text& source)
{
    UTF16Text copy;
    // An empty or null source gives an empty text that owns nothing.
    if (source.length <= 0 || !source.text)
        return copy;
    copy.text = new uint16_t[size_t(source.length)];
    std::memcpy(copy.text, source.text, size_t(source.length) * 2);
    copy.length = source.length;
    copy.ownsBuffer = true;
    return copy;
}

void FreeUTF16Text(UTF16Text& text)
{
    if (text.ownsBuffer)
        delete[] text.text;
    // The reset leaves an empty text, so freeing it again does nothing.
    text = UTF16Text();
}
