using System.Collections.Generic;
using QuarnEngine;

// One combination of bounces the players can perform: a sequence of beats
// saying in which lane each ball bounces (-1 left, +1 right, 0 no bounce in
// that beat), and optional conditions on the push that leaves the last
// bounce. The game session feeds it every bounce and every beat; the same
// sequence also gives the scripted moves of a demonstration.
public class BallCombo
{
    // Variants in the order they are tested.
    const int kAsBuilt = 0;
    const int kSwapped = 1;
    const int kMirrored = 2;
    const int kSwappedMirrored = 3;

    static readonly string[] kVariantTexts =
    {
        "Combo completed as built: ",
        "Combo completed with the balls swapped: ",
        "Combo completed mirrored: ",
        "Combo completed swapped and mirrored: ",
    };
    const string kTimeInfix = " at ";

    public delegate void CompletedCallback(BallCombo combo);

    public string achievementId;
    public string title;
    public List<int>[] lanes = { new List<int>(), new List<int>() };
    public List<Vector2I>[] finalMoves = { new List<Vector2I>(), new List<Vector2I>() };
    public string name;
    public CompletedCallback completedCallback;
    public bool singleBall;
    public bool mirrorable = true;
    public bool repeatable;
    public int[] progress = new int[4];
    public int points;
    public int[] recordedLane = new int[2];
    public Vector2I[] recordedMove = new Vector2I[2];

    public BallCombo(string name, string achievementId, int points)
    {
        this.name = name;
        this.achievementId = achievementId;
        this.points = points;
    }

    public string Name { get { return name; } }
    public int Points { get { return points; } }
    public string Title { get { return title; } set { title = value; } }
    public int BeatCount { get { return lanes[0].Count; } }

    public void AddBeat(int lane0, int lane1)
    {
        lanes[0].Add(lane0);
        lanes[1].Add(lane1);
    }

    // high: 1 high, 0 low, -1 either.
    public void AddFinalMove(int slot, int direction, int high)
    {
        finalMoves[slot <= 0 ? 0 : 1].Add(new Vector2I(direction, high));
    }

    // The lane of the ball's bounce since the last beat and the push that left it.
    public void RecordBounce(int slot, int lane, int direction, int high)
    {
        int s = slot <= 0 ? 0 : 1;
        recordedLane[s] = lane;
        recordedMove[s] = new Vector2I(direction, high);
    }

    // Once per beat: true when a variant completed its sequence with an
    // accepted final push (its progress is then reset).
    public bool CheckBeat()
    {
        int r0 = recordedLane[0];
        int r1 = recordedLane[1];
        int variants = mirrorable ? 4 : 1;
        for (int v = 0; v < variants; v++)
            Advance(v, r0, r1);
        recordedLane[0] = 0;
        recordedLane[1] = 0;

        int beats = BeatCount;
        for (int v = 0; v < variants; v++)
        {
            if (progress[v] < beats)
                continue;
            if (FinalMovesPass(v))
            {
                Debug.LogWarning(kVariantTexts[v] + name + kTimeInfix + Time.time);
                ResetProgress();
                return true;
            }
            progress[v] = 0;
        }
        return false;
    }

    void Advance(int variant, int r0, int r1)
    {
        int p = progress[variant];
        if (p >= BeatCount)
            return;
        if (Matches(variant, p, r0, r1))
            progress[variant] = p + 1;
        else if (Matches(variant, 0, r0, r1))
            progress[variant] = 1;
        else
            progress[variant] = 0;
    }

    bool Matches(int variant, int beat, int r0, int r1)
    {
        int a = lanes[0][beat];
        int b = lanes[1][beat];
        switch (variant)
        {
            case kAsBuilt: return r0 == a && r1 == b;
            case kSwapped: return r1 == a && r0 == b;
            case kMirrored: return r0 == -a && r1 == -b;
            default: return r1 == -a && r0 == -b;
        }
    }

    bool FinalMovesPass(int variant)
    {
        Vector2I m0 = recordedMove[0];
        Vector2I m1 = recordedMove[1];
        bool mirrored = variant == kMirrored || variant == kSwappedMirrored;
        bool swapped = variant == kSwapped || variant == kSwappedMirrored;
        if (mirrored)
        {
            m0.x = -m0.x;
            m1.x = -m1.x;
        }
        List<Vector2I> list0 = finalMoves[swapped ? 1 : 0];
        List<Vector2I> list1 = finalMoves[swapped ? 0 : 1];
        return Accepts(list0, m0) && Accepts(list1, m1);
    }

    static bool Accepts(List<Vector2I> accepted, Vector2I move)
    {
        if (accepted.Count == 0)
            return true;
        for (int i = 0; i < accepted.Count; i++)
        {
            if (accepted[i].x == move.x && (accepted[i].y < 0 || accepted[i].y == move.y))
                return true;
        }
        return false;
    }

    public void ResetProgress()
    {
        for (int i = 0; i < progress.Length; i++)
            progress[i] = 0;
        recordedLane[0] = 0;
        recordedLane[1] = 0;
    }

    // The moves of both balls that play the sequence (x the direction, y > 0
    // high). True when a lead-in beat was put in front so that both balls
    // (or the one ball) start from a bounce.
    public bool GetDemoMoves(out List<Vector2> moves0, out List<Vector2> moves1)
    {
        List<int> copy0 = new List<int>(lanes[0]);
        List<int> copy1 = new List<int>(lanes[1]);
        bool leadIn = copy0.Count > 0 && (copy0[0] == 0 || (!singleBall && copy1[0] == 0));
        if (leadIn)
        {
            copy0.Insert(0, -1);
            copy1.Insert(0, 1);
        }
        moves0 = MovesOf(copy0);
        moves1 = MovesOf(copy1);
        return leadIn;
    }

    static List<Vector2> MovesOf(List<int> beats)
    {
        List<Vector2> moves = new List<Vector2>();
        if (beats.Count == 0)
            return moves;
        int previous = beats[0];
        float pendingHigh = 0.0f;
        for (int i = 1; i < beats.Count; i++)
        {
            int c = beats[i];
            if (c == 0)
            {
                pendingHigh = 1.0f;
                continue;
            }
            float x = c * previous > 0 ? 0.0f : Mathf.Sign(c);
            moves.Add(new Vector2(x, pendingHigh));
            pendingHigh = 0.0f;
            previous = c;
        }
        if (beats[beats.Count - 1] == 0)
            moves.Add(new Vector2(0, 1));
        return moves;
    }
}
