#pragma once
// The class side of serialization: what a serializable class writes to take part in the four
// transfer kinds. Deliberately light (forward declarations and macros only) so that the object
// model's own headers can include it without pulling in the transfer machinery.
#include <cstdint>

typedef int8_t SInt8;
typedef uint8_t UInt8;
typedef int16_t SInt16;
typedef uint16_t UInt16;
typedef int32_t SInt32;
typedef uint32_t UInt32;
typedef SInt32 InstanceID;
typedef UInt32 TransferMetaFlags;

class TypeDescriptionTransfer;
class BinaryWriteTransfer;
class SwappedBinaryReadTransfer;
class BinaryReadTransfer;
class ReferenceRemapTransfer;

// Declares a class's transfer routine and its overrides of the object's five transfer slots
// (type description, write, read of the other byte order, read, reference remapping).
#define DECLARE_OBJECT_SERIALIZE(Class)                                                   \
public:                                                                                   \
    template<class TransferFunction> void Transfer(TransferFunction& transfer);           \
    void VirtualRedirectTransfer(TypeDescriptionTransfer& transfer) override;             \
    void VirtualRedirectTransfer(BinaryWriteTransfer& transfer) override;                 \
    void VirtualRedirectTransfer(SwappedBinaryReadTransfer& transfer) override;           \
    void VirtualRedirectTransfer(BinaryReadTransfer& transfer) override;                  \
    void VirtualRedirectTransfer(ReferenceRemapTransfer& transfer) override;              \
                                                                                          \
private:

// Defines the five overrides; they instantiate Class::Transfer for each kind, so this goes in the
// class's .cpp after the definition of its Transfer template, with
// "Runtime/Serialize/TransferFunctions/SerializeTransfer.h" included.
// The type description opens the root node "Base" named after the object's registered class (the
// dynamic one: a derived class without its own routine still describes itself); the data of the
// other byte order is not read at all.
#define IMPLEMENT_OBJECT_SERIALIZE(Class)                                                 \
    void Class::VirtualRedirectTransfer(TypeDescriptionTransfer& transfer)                \
    { transfer.TransferRoot(*this, this->GetClassName()); }                        \
    void Class::VirtualRedirectTransfer(BinaryWriteTransfer& transfer)                    \
    { Transfer(transfer); }                                                               \
    void Class::VirtualRedirectTransfer(SwappedBinaryReadTransfer&)                       \
    { }                                                                                   \
    void Class::VirtualRedirectTransfer(BinaryReadTransfer& transfer)                     \
    { Transfer(transfer); }                                                               \
    void Class::VirtualRedirectTransfer(ReferenceRemapTransfer& transfer)                 \
    { Transfer(transfer); }

// Plain structs visited as one compound node (vectors, colours, a class's own records).
// The Transfer template should be defined in the header: every user instantiates it.
#define DECLARE_SERIALIZE(TypeName)                                                       \
public:                                                                                   \
    static const char* GetTypeString() { return #TypeName; }                             \
    [[maybe_unused]] static constexpr bool kSerializeMightContainPPtr = true;                              \
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

// The same for a struct known to hold no object references: reference remapping skips it.
#define DECLARE_SERIALIZE_NO_PPTR(TypeName)                                               \
public:                                                                                   \
    static const char* GetTypeString() { return #TypeName; }                             \
    [[maybe_unused]] static constexpr bool kSerializeMightContainPPtr = false;                             \
    template<class TransferFunction> void Transfer(TransferFunction& transfer);

// Visits a field under its own member name.
#define TRANSFER(x) transfer.Transfer(x, #x, 0)
#define TRANSFER_WITH_FLAGS(x, flags) transfer.Transfer(x, #x, (flags))
