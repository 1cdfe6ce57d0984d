using System;

// Two integers: grid coordinates, or a ball's move (x the direction, y the
// height). Equal when both members are equal.
[Serializable]
public struct Vector2I : IEquatable<Vector2I>
{
    // Between the two numbers of the text form; the alpha region's text uses
    // the same character.
    public const string Separator = ",";

    public int x;
    public int y;

    public Vector2I(int x, int y)
    {
        this.x = x;
        this.y = y;
    }

    public bool Equals(Vector2I other)
    {
        return x == other.x && y == other.y;
    }

    public override bool Equals(object other)
    {
        return other is Vector2I && Equals((Vector2I)other);
    }

    public override int GetHashCode()
    {
        return x ^ (y << 16 | (int)((uint)y >> 16));
    }

    public static bool operator ==(Vector2I a, Vector2I b)
    {
        return a.x == b.x && a.y == b.y;
    }

    public static bool operator !=(Vector2I a, Vector2I b)
    {
        return !(a == b);
    }

    public override string ToString()
    {
        return x.ToString(System.Globalization.CultureInfo.InvariantCulture) + Separator
            + y.ToString(System.Globalization.CultureInfo.InvariantCulture);
    }
}
