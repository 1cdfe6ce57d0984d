#pragma once

// The engine's growable array of plain values. Its storage is either its own or
// borrowed (storage it does not own, such as a range inside a resource image;
// the top bit of the capacity marks it). Borrowed storage is copied into storage
// of its own the first time the array must hold more than the borrowed capacity.

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

template<class T>
class GrowableArray
{
    static_assert(std::is_trivially_copyable_v<T>, "GrowableArray holds plain values");

public:
    typedef T value_type;
    typedef T* iterator;
    typedef const T* const_iterator;

    GrowableArray() = default;
    GrowableArray(const GrowableArray& other) { assign(other.begin(), other.end()); }
    GrowableArray(GrowableArray&& other) noexcept { swap(other); }
    GrowableArray& operator=(const GrowableArray& other)
    {
        if (this != &other)
            assign(other.begin(), other.end());
        return *this;
    }
    GrowableArray& operator=(GrowableArray&& other) noexcept
    {
        swap(other);
        return *this;
    }
    ~GrowableArray() { deallocate(); }

    size_t size() const { return m_Size; }
    bool empty() const { return m_Size == 0; }
    size_t capacity() const { return m_Capacity & ~kNotOwnedBit; }
    bool owns_data() const { return (m_Capacity & kNotOwnedBit) == 0; }

    T* data() { return m_Data; }
    const T* data() const { return m_Data; }
    T* begin() { return m_Data; }
    T* end() { return m_Data + m_Size; }
    const T* begin() const { return m_Data; }
    const T* end() const { return m_Data + m_Size; }
    T& operator[](size_t i) { return m_Data[i]; }
    const T& operator[](size_t i) const { return m_Data[i]; }
    T& back() { return m_Data[m_Size - 1]; }

    void reserve(size_t count)
    {
        if (count > capacity())
            reallocate(count);
    }
    // New elements are value-initialised.
    void resize(size_t count)
    {
        reserve(count);
        if (count > m_Size)
            memset(static_cast<void*>(m_Data + m_Size), 0, (count - m_Size) * sizeof(T));
        m_Size = count;
    }
    // New elements are left as the storage holds them: for a caller that
    // writes every one of them next. Borrowed storage large enough is kept.
    void resize_uninitialized(size_t count)
    {
        reserve(count);
        m_Size = count;
    }
    void clear()
    {
        deallocate();
        m_Data = nullptr;
        m_Size = 0;
        m_Capacity = 0;
    }
    void push_back(const T& value)
    {
        if (m_Size == capacity())
        {
            const T copy = value;  // value may live in the storage about to move
            reallocate(m_Size == 0 ? 4 : m_Size * 2);
            m_Data[m_Size++] = copy;
        }
        else
            m_Data[m_Size++] = value;
    }
    T& emplace_back()
    {
        push_back(T{});
        return back();
    }
    void assign(const T* first, const T* last)
    {
        const size_t count = static_cast<size_t>(last - first);
        if (!owns_data() || count > capacity())
        {
            clear();
            reallocate(count);
        }
        if (count != 0 && first != nullptr)
            memmove(static_cast<void*>(m_Data), first, count * sizeof(T));
        m_Size = count;
    }
    // Points the array at count elements that it does not own and never frees.
    void assign_external(T* data, size_t count)
    {
        clear();
        m_Data = data;
        m_Size = count;
        m_Capacity = count | kNotOwnedBit;
    }
    void swap(GrowableArray& other) noexcept
    {
        T* data = m_Data;
        m_Data = other.m_Data;
        other.m_Data = data;
        const size_t size = m_Size;
        m_Size = other.m_Size;
        other.m_Size = size;
        const size_t capacity = m_Capacity;
        m_Capacity = other.m_Capacity;
        other.m_Capacity = capacity;
    }

private:
    static constexpr size_t kNotOwnedBit = ~(~size_t(0) >> 1);

    void reallocate(size_t count)
    {
        T* fresh = static_cast<T*>(malloc(count * sizeof(T) + (count == 0)));
        if (fresh == nullptr)
            std::abort();
        if (m_Size != 0)
            memcpy(static_cast<void*>(fresh), m_Data, m_Size * sizeof(T));
        deallocate();
        m_Data = fresh;
        m_Capacity = count;
    }
    void deallocate()
    {
        if (owns_data())
            free(m_Data);
    }

    T* m_Data = nullptr;
    size_t m_Size = 0;
    size_t m_Capacity = 0;
};
