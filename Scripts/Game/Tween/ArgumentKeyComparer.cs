using System.Collections;

// The key comparer of launched argument tables. A running tween looks up its
// step callback in its table every frame, and the runtime's randomised string
// hash cost more than the rest of that lookup; the keys are short words
// written by code, so a plain FNV-1a over their characters serves. Equality
// is the keys' own, so the table answers exactly as one without a comparer.
sealed class ArgumentKeyComparer : IEqualityComparer
{
    public static readonly ArgumentKeyComparer instance = new ArgumentKeyComparer();

    bool IEqualityComparer.Equals(object x, object y)
    {
        return x == null ? y == null : x.Equals(y);
    }

    public int GetHashCode(object key)
    {
        string text = key as string;
        if (text == null)
            return key.GetHashCode();
        int hash = unchecked((int)2166136261);
        for (int i = 0; i < text.Length; i++)
            hash = unchecked((hash ^ text[i]) * 16777619);
        return hash;
    }
}
