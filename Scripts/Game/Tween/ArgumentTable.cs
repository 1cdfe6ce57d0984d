using System.Collections;

// The table a tween is launched with. It counts the writes that add or take
// out keys, so that a running tween can keep what it learnt about its keys
// until one of them comes or goes, instead of looking them up every frame.
sealed class ArgumentTable : Hashtable
{
    // Bumped by every change of the set of keys.
    public int keyChanges;
    // Bumped with keyChanges of any table: while it stands still, no table's
    // keys changed, and a tween need not look at its own table to know it.
    // Tables are changed on the main thread only, as the tweens that read
    // them run there.
    public static int keyChangesAnywhere;

    public ArgumentTable(int capacity) : base(capacity, ArgumentKeyComparer.instance)
    {
    }

    public override void Add(object key, object value)
    {
        base.Add(key, value);
        CountKeyChange();
    }

    public override object this[object key]
    {
        get { return base[key]; }
        set
        {
            int before = Count;
            base[key] = value;
            if (Count != before)
                CountKeyChange();
        }
    }

    public override void Remove(object key)
    {
        int before = Count;
        base.Remove(key);
        if (Count != before)
            CountKeyChange();
    }

    public override void Clear()
    {
        base.Clear();
        CountKeyChange();
    }

    void CountKeyChange()
    {
        keyChanges++;
        keyChangesAnywhere++;
    }
}
