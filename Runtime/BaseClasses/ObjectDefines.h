#pragma once

// The two macros that put an engine class into the class registry.
//
// In the header, first thing in the class body:
//
//     class Transform : public Quarn::Component
//     {
//         DECLARE_OBJECT_CLASS(Transform, Quarn::Component, 4)
//     public:
//         Transform(BaseAllocator* allocator, ObjectCreationMode mode);
//         template<class TransferFunction> void Transfer(TransferFunction& transfer);
//         ...
//     protected:
//         ~Transform() override;
//     };
//
// In the source, after the Transfer template's definition:
//
//     IMPLEMENT_OBJECT_CLASS(Transform)            // or IMPLEMENT_ABSTRACT_OBJECT_CLASS
//
// and one line in the start-up list (RegisterAllClasses, run by the engine's
// start-up before Object::InitializeAllClasses): RegisterObjectClass<Transform> ().
//
// A class needs the constructor (BaseAllocator*, ObjectCreationMode). A class
// without serialized fields of its own may leave out Transfer: its base's runs.
// The checks: a source macro without the header macro, a wrong base name or a
// base without the header macro fail to compile (static_assert); a header macro
// without the source macro fails to link (RegisterClass and the virtual entries
// have no definition).

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Utilities/BaseAllocator.h"

#include <new>
#include <type_traits>

// ClassName is the bare name, without namespace: it is the registered name.
#define DECLARE_OBJECT_CLASS(ClassName, BaseName, ClassIDValue)                       \
public:                                                                              \
    typedef BaseName Super;                                                          \
    typedef ClassName ThisType;                                                      \
    static constexpr int GetClassIDStatic() { return ClassIDValue; }                 \
    static constexpr const char* GetClassStringStatic() { return #ClassName; }       \
    /* Registers the base chain when absent, then this class. */                     \
    static void RegisterClass();                                                     \
    int GetClassIDVirtual() const override;                                          \
    void TransferTypeTree(TypeTreeTransfer& transfer) override;                      \
    void TransferBinaryWrite(BinaryWriteTransfer& transfer) override;                \
    void TransferBinaryReadSwapped(BinaryReadTransfer& transfer) override;           \
    void TransferBinaryRead(BinaryReadTransfer& transfer) override;                  \
    void TransferPPtrRemap(PPtrRemapTransfer& transfer, int metaFlags) override;     \
                                                                                     \
private:

// ---- Serialization entries ----
// IMPLEMENT_OBJECT_SERIALIZE(Class), the one place where a class's Transfer
// template is instantiated for the transfer families, comes with them.
#include "Runtime/Serialize/SerializeTransfer.h"

// The factory of a concrete class: its registered size from the allocator, then
// the constructor there. Null when the allocator has no memory.
template<class T>
Object* ProduceObject(BaseAllocator* allocator, ObjectCreationMode mode)
{
    void* memory = allocator->Allocate(sizeof(T));
    if (memory == nullptr)
        return nullptr;
    return new (memory) T(allocator, mode);
}

#define QUARN_IMPLEMENT_OBJECT_CLASS(Class, factory, isAbstract)                                           \
    static_assert(std::is_same_v<Class::ThisType, Class>,                                                  \
                  #Class " has no DECLARE_OBJECT_CLASS in its class body");                                \
    static_assert(std::is_base_of_v<Class::Super, Class> && !std::is_same_v<Class::Super, Class>,         \
                  #Class ": DECLARE_OBJECT_CLASS names a base it does not derive from");                   \
    static_assert(std::is_same_v<Class::Super::ThisType, Class::Super>,                                    \
                  #Class ": its base class has no DECLARE_OBJECT_CLASS");                                  \
    int Class::GetClassIDVirtual() const { return GetClassIDStatic(); }                                    \
    void Class::RegisterClass()                                                                            \
    {                                                                                                      \
        if (Object::ClassIDToRTTI(Super::GetClassIDStatic()) == nullptr)                                   \
            Super::RegisterClass();                                                                        \
        Object::RegisterClassRTTI(GetClassIDStatic(), Super::GetClassIDStatic(), GetClassStringStatic(),   \
                                  static_cast<int>(sizeof(Class)), factory, isAbstract);                   \
    }                                                                                                      \
    IMPLEMENT_OBJECT_SERIALIZE(Class)

// A class that Object::Produce can make.
#define IMPLEMENT_OBJECT_CLASS(Class) QUARN_IMPLEMENT_OBJECT_CLASS(Class, &ProduceObject<Class>, false)
// A class that is only ever a base: no factory, Object::Produce gives null.
#define IMPLEMENT_ABSTRACT_OBJECT_CLASS(Class) QUARN_IMPLEMENT_OBJECT_CLASS(Class, nullptr, true)

// One entry of the start-up list: stores T's callbacks in the registry, to run
// at Object::InitializeAllClasses (register), Object::CallPostInitializeClasses
// and Object::CleanupAllClasses.
template<class T>
void RegisterObjectClass(Object::ClassCallback postInitialize = nullptr, Object::ClassCallback cleanup = nullptr)
{
    static_assert(std::is_same_v<typename T::ThisType, T>, "the class has no DECLARE_OBJECT_CLASS in its class body");
    Object::RegisterClassCallbacks(T::GetClassIDStatic(), &T::RegisterClass, postInitialize, cleanup);
}
