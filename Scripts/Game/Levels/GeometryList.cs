using System;
using System.Collections;
using System.Collections.Generic;
using QuarnEngine;

// A growable list of the values a mesh chunk collects (positions, texture
// coordinates, indices). A shape's values go in through Append with one
// room check for all of them, written straight into the backing array: one
// general-purpose append per value costs a check, a version bump and a copy
// each, which on a large grid's edges costs as much as working the geometry
// out. Clearing keeps the room and leaves the old values to be overwritten.
public sealed class GeometryList<T> : IReadOnlyList<T>
{
    public const string IndexError = "Geometry list index is out of range: ";

    static readonly T[] s_Empty = new T[0];

    // Written in place by MeshChunk's shape appends, which keep Append's
    // rule: precompiled code calls every method of a list over a value type
    // out of line, into code compiled at run time, and three such calls per
    // quad cost as much as the quad's own values.
    internal T[] m_Items = s_Empty;
    internal int m_Count;

    public int Count
    {
        get { return m_Count; }
    }

    // Outside 0 to Count - 1 the answer is the default value, with an error.
    public T this[int index]
    {
        get
        {
            if ((uint)index >= (uint)m_Count)
            {
                Debug.LogError(IndexError + index);
                return default(T);
            }
            return m_Items[index];
        }
        set
        {
            if ((uint)index >= (uint)m_Count)
            {
                Debug.LogError(IndexError + index);
                return;
            }
            m_Items[index] = value;
        }
    }

    public void Add(T item)
    {
        int first;
        T[] items = Append(1, out first);
        items[first] = item;
    }

    public void Clear()
    {
        m_Count = 0;
    }

    // Counts n more values in and answers the backing array, whose places
    // from first to first + n - 1 are the caller's to write before anything
    // else reads the list.
    internal T[] Append(int n, out int first)
    {
        first = m_Count;
        int end = first + n;
        if (end > m_Items.Length)
            Grow(end);
        m_Count = end;
        return m_Items;
    }

    internal void Grow(int needed)
    {
        int room = Math.Max(Math.Max(m_Items.Length * 2, needed), 16);
        T[] items = new T[room];
        Array.Copy(m_Items, items, m_Count);
        m_Items = items;
    }

    public T[] ToArray()
    {
        T[] array = new T[m_Count];
        Array.Copy(m_Items, array, m_Count);
        return array;
    }

    // Copies values index to index + count - 1 into array from arrayIndex;
    // a range outside the list copies nothing and logs an error.
    public void CopyTo(int index, T[] array, int arrayIndex, int count)
    {
        if (index < 0 || count < 0 || index > m_Count - count || array == null || arrayIndex < 0 || arrayIndex > array.Length - count)
        {
            Debug.LogError(IndexError + index);
            return;
        }
        Array.Copy(m_Items, index, array, arrayIndex, count);
    }

    public void CopyTo(T[] array)
    {
        CopyTo(0, array, 0, m_Count);
    }

    // A new list of values index to index + count - 1; empty, with an
    // error, for a range outside the list.
    public GeometryList<T> GetRange(int index, int count)
    {
        GeometryList<T> range = new GeometryList<T>();
        if (index < 0 || count < 0 || index > m_Count - count)
        {
            Debug.LogError(IndexError + index);
            return range;
        }
        int first;
        T[] items = range.Append(count, out first);
        Array.Copy(m_Items, index, items, 0, count);
        return range;
    }

    public IEnumerator<T> GetEnumerator()
    {
        for (int i = 0; i < m_Count; i++)
            yield return m_Items[i];
    }

    IEnumerator IEnumerable.GetEnumerator()
    {
        return GetEnumerator();
    }
}
