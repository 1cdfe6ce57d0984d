#pragma once

// The family that touches nothing but persistent pointers: each PPtr's instance
// ID goes to a GenerateIDFunctor, which may collect it or replace it. Plain
// data (primitives, strings, byte arrays) is skipped without a look, so a walk
// costs one pass over the pointer fields only.
//
// Lives on the stack for one object's visit.

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Serialize/GenerateIDFunctor.h"
#include "Runtime/Serialize/SerializeTraits.h"

#include <vector>

class PPtrRemapTransfer
{
public:
    // With applyResult the functor's answer is stored back into each pointer.
    PPtrRemapTransfer(GenerateIDFunctor& functor, bool applyResult, int options = kNoTransferOptions);

    // Fields that might hold a pointer are visited, with their meta flags
    // pushed for the visit when non-zero.
    template<class T>
    void Transfer(T& data, const char*, int metaFlags = kNoTransferFlags)
    {
        if constexpr (SerializeTraits<T>::kMightContainPPtr)
        {
            if (metaFlags != 0)
                PushMetaFlag(metaFlags);
            SerializeTraits<T>::Transfer(data, *this);
            if (metaFlags != 0)
                PopMetaFlag();
        }
    }
    template<class T>
    void TransferWithTypeString(T& data, const char* name, const char*, int metaFlags = kNoTransferFlags) { Transfer(data, name, metaFlags); }

    template<class T>
    void TransferBasicData(T&) {}

    template<class Container>
    void TransferSTLStyleArray(Container& data, int metaFlags = kNoTransferFlags);
    template<class Container>
    void TransferSTLStyleMap(Container& data, int metaFlags = kNoTransferFlags);
    template<class Container>
    void TransferSTLStyleSet(Container& data, int metaFlags = kNoTransferFlags);
    template<class T>
    void TransferPPtr(PPtr<T>& pptr)
    {
        const int instanceID = m_Functor.ProcessInstanceID(pptr.GetInstanceID(), m_CachedMetaFlag);
        if (m_ApplyResult)
            pptr.SetInstanceID(instanceID);
    }

    void TransferTypeless(SInt32&, const char*, int = kNoTransferFlags) {}
    void TransferTypelessData(int, const void*, int = kNoTransferFlags) {}
    void Align() {}
    void SetVersion(int) {}

    // The new top is the old one OR flags; balanced by PopMetaFlag.
    void PushMetaFlag(int flags)
    {
        m_MetaMaskStack.push_back(m_CachedMetaFlag | flags);
        m_CachedMetaFlag = m_MetaMaskStack.back();
    }
    void PopMetaFlag()
    {
        m_MetaMaskStack.pop_back();
        m_CachedMetaFlag = m_MetaMaskStack.back();
    }
    int GetMetaFlags() const { return m_CachedMetaFlag; }
    // Whether the functor's answers replace the visited IDs.
    bool AppliesResult() const { return m_ApplyResult; }
    size_t GetMetaFlagDepth() const { return m_MetaMaskStack.size(); }

    bool IsReading() const { return false; }
    bool IsWriting() const { return false; }
    bool IsRemapPPtrTransfer() const { return true; }
    bool NeedsInstanceIDRemapping() const { return false; }
    int GetFlags() const { return m_Options; }

private:
    GenerateIDFunctor& m_Functor;
    std::vector<int> m_MetaMaskStack;
    int m_CachedMetaFlag = 0;
    int m_Options;
    bool m_ApplyResult;
};

inline PPtrRemapTransfer::PPtrRemapTransfer(GenerateIDFunctor& functor, bool applyResult, int options)
    : m_Functor(functor)
    , m_Options(options)
    , m_ApplyResult(applyResult)
{
    m_MetaMaskStack.reserve(4);
    m_MetaMaskStack.push_back(0);
}

template<class Container>
void PPtrRemapTransfer::TransferSTLStyleArray(Container& data, int metaFlags)
{
    typedef typename Container::value_type T;
    if constexpr (SerializeTraits<T>::kMightContainPPtr)
    {
        // The array's flags are pushed once; its elements carry none of their own.
        if (metaFlags != 0)
            PushMetaFlag(metaFlags);
        for (T& element : data)
            Transfer(element, "data");
        if (metaFlags != 0)
            PopMetaFlag();
    }
}

template<class Container>
void PPtrRemapTransfer::TransferSTLStyleMap(Container& data, int metaFlags)
{
    typedef typename Container::key_type Key;
    if constexpr (SerializeTraits<typename NonConstContainerValueType<Container>::value_type>::kMightContainPPtr)
    {
        if (metaFlags != 0)
            PushMetaFlag(metaFlags);
        for (auto& element : data)
        {
            // Keys are visited through copies (a key cannot change in place); values in place.
            Key key = element.first;
            Transfer(key, "first");
            Transfer(element.second, "second");
        }
        if (metaFlags != 0)
            PopMetaFlag();
    }
}

template<class Container>
void PPtrRemapTransfer::TransferSTLStyleSet(Container& data, int metaFlags)
{
    typedef typename Container::value_type T;
    if constexpr (SerializeTraits<T>::kMightContainPPtr)
    {
        if (metaFlags != 0)
            PushMetaFlag(metaFlags);
        // Elements are visited through copies: a set's elements cannot change in place.
        for (const T& element : data)
        {
            T copy = element;
            Transfer(copy, "data");
        }
        if (metaFlags != 0)
            PopMetaFlag();
    }
}
