using System;
using QuarnEngine;

// The managed half of the game frame benchmark, run inside the player on the
// build's own data: both balls of the loaded play level into play on long
// queues of scripted moves, and the empty level the baseline draws (every
// object gone, one camera that clears).
public static class GameFrameBench
{
    // Moves that keep a ball inside the field: out and back, low and high.
    static Vector2[] Moves(int direction, int count)
    {
        Vector2[] moves = new Vector2[count];
        for (int i = 0; i < count; i++)
        {
            int step = i % 4;
            float x = step == 0 ? direction : (step == 2 ? -direction : 0);
            moves[i] = new Vector2(x, i % 3 == 0 ? 1 : 0);
        }
        return moves;
    }

    // True when the level had a session with a ball of the slot to put
    // into play. The benchmark spawns the two apart, so that their bounces
    // fall in different frames, as players' do.
    public static bool Spawn(int slot)
    {
        GameSession session = GameSession.Instance;
        if (session == null || session.balls == null || session.balls.Length <= slot || session.balls[slot] == null)
            return false;
        session.SpawnBall(slot);
        session.balls[slot].SetScriptedMoves(Moves(slot == 0 ? 1 : -1, 100000), false);
        return true;
    }

    public static void SetFrozen(bool frozen)
    {
        Ball.Frozen = frozen;
    }

    public static int BallsInPlay()
    {
        return GameSession.Instance != null ? GameSession.Instance.CountBallsInPlay() : 0;
    }

    public static void MakeEmpty()
    {
        Ball.Frozen = false;
        foreach (GameObject go in (GameObject[])QuarnEngine.Object.FindObjectsOfType(typeof(GameObject)))
            QuarnEngine.Object.Destroy(go);
        GameObject cameraObject = new GameObject("Empty Camera");
        // A new camera clears to its background and draws nothing else.
        cameraObject.AddComponent<Camera>();
    }

    public static long AllocatedBytes()
    {
        return GC.GetAllocatedBytesForCurrentThread();
    }

    // The session's score; 0 without a session.
    public static int Score()
    {
        return GameSession.Instance != null ? GameSession.Instance.Score : 0;
    }
}
