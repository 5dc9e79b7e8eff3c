#pragma once
// A shader property name interned to an int32 ID, so drawing code compares integers only.
// The two top bits of an ID tell built-in device parameters apart (01 vector, 10 matrix,
// 11 texture, low 30 bits the slot); every other name gets the next value of a counter
// starting at 0. Files store the text, never the ID.
#include <cstdint>
#include <string>

namespace ShaderPropertyID
{
enum : uint32_t
{
    kKindMask = 0xC0000000u,
    kIndexMask = 0x3FFFFFFFu,
    kBuiltinVector = 0x40000000u,
    kBuiltinMatrix = 0x80000000u,
    kBuiltinTexEnv = 0xC0000000u,
};
inline bool IsBuiltin(int id) { return id != -1 && (uint32_t(id) & kKindMask) != 0; }
inline uint32_t Kind(int id) { return uint32_t(id) & kKindMask; }
inline int Index(int id) { return int(uint32_t(id) & kIndexMask); }
}

struct FastPropertyName
{
    int index = -1;

    FastPropertyName() = default;
    explicit FastPropertyName(const char* name) { Init(name); }

    static FastPropertyName FromID(int id)
    {
        FastPropertyName name;
        name.index = id;
        return name;
    }
    void Init(const char* name);
    void Init(const std::string& name) { Init(name.c_str()); }
    bool IsValid() const { return index != -1; }
    // The text of the ID: "<noninit>" for -1 and IDs never issued; a built-in alias names back
    // as the entry it shares a slot with.
    const char* GetName() const;

    bool operator==(const FastPropertyName& o) const { return index == o.index; }
    bool operator!=(const FastPropertyName& o) const { return index != o.index; }
    bool operator<(const FastPropertyName& o) const { return index < o.index; }

    static const char* GetTypeString() { return "FastPropertyName"; }
    static constexpr bool kSerializeMightContainPPtr = false;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Frees the name table at shutdown of the shader runtime; later interning starts over.
    static void ReleaseNames();
};

// Interning as a free function, for code that only keeps the int.
int InternShaderPropertyName(const char* name);
const char* GetShaderPropertyName(int id);

template <class TransferFunction>
void FastPropertyName::Transfer(TransferFunction& transfer)
{
    std::string name;
    if (!transfer.IsReading())
        name = GetName();
    transfer.Transfer(name, "name", 0);
    if (transfer.IsReading())
        Init(name.c_str());
}
