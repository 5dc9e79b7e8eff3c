#pragma once
// A run of UTF-16 code units handed from managed strings to the native GUI: a view of the
// string's own characters, or a copy that owns its buffer.
#include <cstdint>

struct UTF16Text
{
    uint16_t* text = nullptr;
    int32_t length = 0;
    bool ownsBuffer = false;

    bool operator==(const UTF16Text& other) const;
};

// A view of the characters without copying; null or empty gives length 0 and no pointer.
UTF16Text MakeUTF16TextView(const uint16_t* characters, int length);
// A copy with its own buffer (none for an empty text).
UTF16Text CopyUTF16Text(const UTF16Text& source);
// Frees the buffer when the text owns it; leaves an empty text.
void FreeUTF16Text(UTF16Text& text);
