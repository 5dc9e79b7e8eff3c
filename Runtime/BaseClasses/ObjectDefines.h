#pragma once
// Class declaration and registration macros used by every engine class.
//
// In the class body (header):
//     REGISTER_DERIVED_CLASS(Transform, Component)            // concrete, registered name "Transform"
//     REGISTER_DERIVED_ABSTRACT_CLASS(Behaviour, Component)   // abstract: its factory makes nothing
//     REGISTER_DERIVED_CLASS_WITH_ID(Foo, Component, 190)     // a class without a ClassID(...) constant
// and a constructor Transform(BaseAllocator*, ObjectCreationMode) and a destructor.
//
// In exactly one .cpp (at the namespace of the class):
//     IMPLEMENT_CLASS(Transform)
//     IMPLEMENT_CLASS_FULL(Transform, initialize, postInitialize, cleanup)   // static functions or nullptr
// The register callback runs at InitializeObjectClasses (after its base class's one), post-initialise
// at engine graphics start (message handlers are registered there), cleanup at shut-down.
#include <cstddef>
#include <new>

#include "Runtime/BaseClasses/ClassIDs.h"

class BaseAllocator;
class Object;
typedef int ObjectCreationMode;
typedef Object* (*ObjectFactoryFunction)(BaseAllocator* allocator, ObjectCreationMode mode);
typedef void (*ClassCallback)();

// Adds a class to the start-up list that RegisterAllEngineClasses walks (ordered by class ID).
struct EngineClassRegistrar
{
    EngineClassRegistrar(ClassID classID, ClassCallback registerClass, ClassCallback postInitialize, ClassCallback cleanup);
};

#define QUARN_DECLARE_CLASS_COMMON_(x, d, id, abstractFlag)                                   \
public:                                                                                       \
    typedef d Super;                                                                          \
    typedef x ThisType;                                                                       \
    static constexpr ClassID kClassID = (id);                                                 \
    static constexpr bool kIsAbstract = (abstractFlag);                                       \
    static ClassID GetClassIDStatic() { return kClassID; }                                    \
    static const char* GetClassStringStatic() { return #x; }                                  \
    static bool IsAbstractStatic() { return kIsAbstract; }                                    \
    ClassID GetClassID() const override { return kClassID; }                                  \
    static Object* PRODUCE(BaseAllocator* allocator, ObjectCreationMode mode);                \
    static void RegisterClass();                                                              \
                                                                                              \
private:

#define REGISTER_DERIVED_CLASS(x, d) QUARN_DECLARE_CLASS_COMMON_(x, d, CLASS_##x, false)
#define REGISTER_DERIVED_ABSTRACT_CLASS(x, d) QUARN_DECLARE_CLASS_COMMON_(x, d, CLASS_##x, true)
#define REGISTER_DERIVED_CLASS_WITH_ID(x, d, id) QUARN_DECLARE_CLASS_COMMON_(x, d, id, false)
#define REGISTER_DERIVED_ABSTRACT_CLASS_WITH_ID(x, d, id) QUARN_DECLARE_CLASS_COMMON_(x, d, id, true)

// Defined in ClassRegistry.cpp; declared here so the macros need no further header.
class ClassRegistry;
struct ClassRegistryHooks
{
    static bool IsClassRegistered(ClassID classID);
    static void RegisterObjectClass(ClassID classID, ClassID baseClassID, const char* name, size_t size,
                                    ObjectFactoryFunction factory, bool isAbstract);
    static BaseAllocator* Resolve(BaseAllocator* allocator);
    // Null when the allocator is out of memory.
    static void* AllocateObjectMemory(BaseAllocator* allocator, size_t size, size_t alignment);
    static void FreeObjectMemory(BaseAllocator* allocator, void* memory);
};

// A template, so that the construction of an abstract class (which may have pure virtual
// operations) is discarded rather than compiled.
template<class T>
Object* ProduceObject(BaseAllocator* allocator, ObjectCreationMode mode)
{
    if constexpr (T::kIsAbstract)
        return nullptr;
    else
    {
        allocator = ClassRegistryHooks::Resolve(allocator);
        void* memory = ClassRegistryHooks::AllocateObjectMemory(allocator, sizeof(T), alignof(T));
        if (memory == nullptr)
            return nullptr;
        // Out of memory is an answer (null, which the creator logs), never an exception: objects
        // are made on the loading thread too, where nothing would catch one.
        try
        {
            return new (memory) T(allocator, mode);
        }
        catch (const std::bad_alloc&)
        {
            ClassRegistryHooks::FreeObjectMemory(allocator, memory);
            return nullptr;
        }
    }
}

#define QUARN_IMPLEMENT_PRODUCE_(x)                                                            \
    Object* x::PRODUCE(BaseAllocator* allocator, ObjectCreationMode mode)                      \
    {                                                                                          \
        return ProduceObject<x>(allocator, mode);                                              \
    }

// The register callback: the base class first, then the record, then the class's own initialisation
// once per engine start (a clean-up lets the next start initialise it again).
#define QUARN_IMPLEMENT_REGISTER_(x, initialize, initializedFlag)                             \
    void x::RegisterClass()                                                                    \
    {                                                                                          \
        if (!ClassRegistryHooks::IsClassRegistered(x::Super::GetClassIDStatic()))              \
            x::Super::RegisterClass();                                                         \
        if (!ClassRegistryHooks::IsClassRegistered(x::kClassID))                               \
            ClassRegistryHooks::RegisterObjectClass(x::kClassID, x::Super::GetClassIDStatic(), \
                                                    #x, sizeof(x), &x::PRODUCE, x::kIsAbstract); \
        if (initializedFlag)                                                                   \
            return;                                                                            \
        initializedFlag = true;                                                                \
        ClassCallback init = (initialize);                                                     \
        if (init)                                                                              \
            init();                                                                            \
    }

#define QUARN_CONCAT_INNER_(a, b) a##b
#define QUARN_CONCAT_(a, b) QUARN_CONCAT_INNER_(a, b)

#define IMPLEMENT_CLASS_FULL(x, initialize, postInitialize, cleanup)                           \
    static bool QUARN_CONCAT_(gClassInitialized_, x) = false;                                  \
    static void QUARN_CONCAT_(CleanupClassCallback_, x)()                                      \
    {                                                                                          \
        ClassCallback userCleanup = (cleanup);                                                 \
        if (userCleanup)                                                                       \
            userCleanup();                                                                     \
        QUARN_CONCAT_(gClassInitialized_, x) = false;                                          \
    }                                                                                          \
    QUARN_IMPLEMENT_PRODUCE_(x)                                                                \
    QUARN_IMPLEMENT_REGISTER_(x, initialize, QUARN_CONCAT_(gClassInitialized_, x))             \
    static EngineClassRegistrar QUARN_CONCAT_(gEngineClassRegistrar_, x)(                      \
        x::kClassID, &x::RegisterClass, (postInitialize), &QUARN_CONCAT_(CleanupClassCallback_, x));

#define IMPLEMENT_CLASS(x) IMPLEMENT_CLASS_FULL(x, nullptr, nullptr, nullptr)

// For a class that is registered only as the base of others (it has no start-up entry of its own).
#define IMPLEMENT_CLASS_NO_STARTUP_ENTRY(x)                                                    \
    static bool QUARN_CONCAT_(gClassInitialized_, x) = false;                                  \
    QUARN_IMPLEMENT_PRODUCE_(x)                                                                \
    QUARN_IMPLEMENT_REGISTER_(x, nullptr, QUARN_CONCAT_(gClassInitialized_, x))
