#pragma once

// The data tool's JSON value: objects keep their keys in the author's order
// (messages, dumps and every file written from a document follow it), and
// find a key through a hash index once they hold more than a few. Content
// sources are the tool's outside input: a source whose object holds tens of
// thousands of keys must read in time proportional to its size, which a
// search of the ordered entries on every insert and lookup would make
// quadratic.
//
// The entries stay one vector in insertion order; the index holds positions
// into it, so moving or copying a map carries a valid index along. A lookup
// answers exactly as a first-match search of the entries would: a key set
// again keeps its first place and takes the new value (the parser's answer to
// a key given twice), and of entries that arrive with one key twice (a range
// of pairs) the first is found.
//
// Header-only, the JSON library and the standard library alone: the text
// table's small generator (quarn-literals) links nothing of the engine.
// Reading one map from several threads is safe: lookups write nothing.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <new>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

template <class Key, class T, class IgnoredLess = std::less<Key>, class Allocator = std::allocator<std::pair<const Key, T>>>
class IndexedOrderedMap : private std::vector<std::pair<const Key, T>, Allocator>
{
    using Container = std::vector<std::pair<const Key, T>, Allocator>;

public:
    // Transparent, as the library's own ordered object: a key may be looked up
    // as a string_view or a C string without building a std::string.
    using key_compare = std::equal_to<>;

private:
    // Types a key may be looked up by besides key_type: those the library
    // accepts for its transparent lookups that read as a string_view, which
    // the index hashes.
    template <class KeyType>
    using IsLookupKey = std::bool_constant<nlohmann::detail::is_usable_as_key_type<key_compare, Key, KeyType>::value &&
                                           std::is_convertible_v<const std::remove_reference_t<KeyType>&, std::string_view>>;

public:
    using key_type = Key;
    using mapped_type = T;
    using value_type = typename Container::value_type;
    using size_type = typename Container::size_type;
    using difference_type = typename Container::difference_type;
    using reference = typename Container::reference;
    using const_reference = typename Container::const_reference;
    using iterator = typename Container::iterator;
    using const_iterator = typename Container::const_iterator;
    using allocator_type = typename Container::allocator_type;

    using Container::begin;
    using Container::cbegin;
    using Container::cend;
    using Container::empty;
    using Container::end;
    using Container::max_size;
    using Container::size;

    IndexedOrderedMap() = default;
    explicit IndexedOrderedMap(const Allocator& allocator) : Container(allocator) {}
    template <class It>
    IndexedOrderedMap(It first, It last, const Allocator& allocator = Allocator()) : Container(first, last, allocator)
    {
        RebuildIndex();
    }
    IndexedOrderedMap(std::initializer_list<value_type> entries, const Allocator& allocator = Allocator())
        : Container(entries, allocator)
    {
        RebuildIndex();
    }

    std::pair<iterator, bool> emplace(const key_type& key, T&& value) { return EmplaceKey(key, std::move(value)); }
    template <class KeyType, std::enable_if_t<IsLookupKey<KeyType>::value, int> = 0>
    std::pair<iterator, bool> emplace(KeyType&& key, T&& value)
    {
        return EmplaceKey(std::forward<KeyType>(key), std::move(value));
    }

    T& operator[](const key_type& key) { return emplace(key, T{}).first->second; }
    template <class KeyType, std::enable_if_t<IsLookupKey<KeyType>::value, int> = 0>
    T& operator[](KeyType&& key)
    {
        return emplace(std::forward<KeyType>(key), T{}).first->second;
    }

    std::pair<iterator, bool> insert(value_type&& entry) { return emplace(entry.first, std::move(entry.second)); }
    std::pair<iterator, bool> insert(const value_type& entry)
    {
        const size_type found = Find(entry.first);
        if (found != size())
            return { begin() + static_cast<difference_type>(found), false };
        Container::push_back(entry);
        IndexLast();
        return { std::prev(end()), true };
    }
    template <class InputIt, std::enable_if_t<std::is_convertible_v<typename std::iterator_traits<InputIt>::iterator_category,
                                                                    std::input_iterator_tag>, int> = 0>
    void insert(InputIt first, InputIt last)
    {
        for (InputIt it = first; it != last; ++it)
            insert(*it);
    }

    iterator find(const key_type& key) { return begin() + static_cast<difference_type>(Find(key)); }
    const_iterator find(const key_type& key) const { return begin() + static_cast<difference_type>(Find(key)); }
    template <class KeyType, std::enable_if_t<IsLookupKey<KeyType>::value, int> = 0>
    iterator find(KeyType&& key)
    {
        return begin() + static_cast<difference_type>(Find(key));
    }
    template <class KeyType, std::enable_if_t<IsLookupKey<KeyType>::value, int> = 0>
    const_iterator find(KeyType&& key) const
    {
        return begin() + static_cast<difference_type>(Find(key));
    }

    size_type count(const key_type& key) const { return Find(key) != size() ? 1 : 0; }
    template <class KeyType, std::enable_if_t<IsLookupKey<KeyType>::value, int> = 0>
    size_type count(KeyType&& key) const
    {
        return Find(key) != size() ? 1 : 0;
    }

    size_type erase(const key_type& key) { return EraseKey(key); }
    template <class KeyType, std::enable_if_t<IsLookupKey<KeyType>::value, int> = 0>
    size_type erase(KeyType&& key)
    {
        return EraseKey(key);
    }
    iterator erase(iterator position) { return erase(position, std::next(position)); }
    // Entries after the range move up, so the index is rebuilt: erasing costs
    // as much as moving them did already.
    iterator erase(iterator first, iterator last)
    {
        const difference_type offset = first - begin();
        const difference_type removed = last - first;
        if (removed == 0)
            return first;
        // Keys are const: each later entry is rebuilt in place, as the
        // library's own ordered object does.
        for (iterator it = first; it + removed != end(); ++it)
        {
            it->~value_type();
            new (&*it) value_type{ std::move(*(it + removed)) };
        }
        Container::resize(size() - static_cast<size_type>(removed));
        RebuildIndex();
        return begin() + offset;
    }

    void clear() noexcept
    {
        Container::clear();
        m_Slots.clear();
    }

    friend bool operator==(const IndexedOrderedMap& a, const IndexedOrderedMap& b) { return a.Entries() == b.Entries(); }
    friend auto operator<=>(const IndexedOrderedMap& a, const IndexedOrderedMap& b) { return a.Entries() <=> b.Entries(); }

private:
    // Up to this many entries a search of them is as quick as hashing the
    // key, and most content objects are that small: no index is kept.
    static constexpr size_type kSearchedEntries = 8;
    static constexpr std::uint32_t kEmptySlot = 0;

    const Container& Entries() const { return *this; }

    static std::size_t Hash(std::string_view key) { return std::hash<std::string_view>()(key); }

    // The position of the first entry with the key, size() when none has it.
    template <class KeyType>
    size_type Find(const KeyType& key) const
    {
        if (m_Slots.empty())
        {
            for (size_type i = 0; i < size(); ++i)
            {
                if (key_compare()(Entries()[i].first, key))
                    return i;
            }
            return size();
        }
        const std::size_t mask = m_Slots.size() - 1;
        for (std::size_t slot = Hash(std::string_view(key)) & mask;; slot = (slot + 1) & mask)
        {
            const std::uint32_t entry = m_Slots[slot];
            if (entry == kEmptySlot)
                return size();
            if (key_compare()(Entries()[entry - 1].first, key))
                return entry - 1;
        }
    }

    template <class KeyType>
    std::pair<iterator, bool> EmplaceKey(KeyType&& key, T&& value)
    {
        const size_type found = Find(key);
        if (found != size())
            return { begin() + static_cast<difference_type>(found), false };
        Container::emplace_back(std::forward<KeyType>(key), std::move(value));
        IndexLast();
        return { std::prev(end()), true };
    }

    template <class KeyType>
    size_type EraseKey(const KeyType& key)
    {
        const size_type found = Find(key);
        if (found == size())
            return 0;
        erase(begin() + static_cast<difference_type>(found));
        return 1;
    }

    // Slots hold a position plus one (kEmptySlot marks a free one); linear
    // probing with at most half of them taken keeps a miss to a few probes.
    void Place(size_type position)
    {
        const std::size_t mask = m_Slots.size() - 1;
        std::size_t slot = Hash(std::string_view(Entries()[position].first)) & mask;
        while (m_Slots[slot] != kEmptySlot)
            slot = (slot + 1) & mask;
        m_Slots[slot] = static_cast<std::uint32_t>(position + 1);
    }

    // The entry just appended, whose key no other entry has.
    void IndexLast()
    {
        if (m_Slots.empty() || 2 * size() > m_Slots.size())
            RebuildIndex();
        else
            Place(size() - 1);
    }

    void RebuildIndex()
    {
        if (size() <= kSearchedEntries)
        {
            m_Slots.clear();
            return;
        }
        std::size_t slots = 64;
        while (slots < 4 * size())
            slots *= 2;
        m_Slots.assign(slots, kEmptySlot);
        // Positions in order, a repeated key left out: the first one is found.
        for (size_type i = 0; i < size(); ++i)
        {
            if (Find(Entries()[i].first) == size())
                Place(i);
        }
    }

    std::vector<std::uint32_t> m_Slots;
};

// Key order is the author's: it is kept in messages, dumps and written data.
typedef nlohmann::basic_json<IndexedOrderedMap> Json;
