using System;
using QuarnEngine;

// The managed half of the play frame benchmark: a session with two balls in
// play on long queues of scripted moves (sideways and straight, low and
// high), in the gallery's mode, with no combinations, so that frames bounce
// and announce but nothing scores and no ball is lost.
public static class PlayFrameBench
{
    static GameObject[] s_Objects = new GameObject[0];

    static Ball MakeBall(string name, int side)
    {
        GameObject go = new GameObject(name);
        Ball ball = go.AddComponent<Ball>();
        ball.side = side;
        return ball;
    }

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

    public static void MakeField()
    {
        Ball.Frozen = false;
        GameSession.Instance = null;
        GameSession.playMode = 2;
        Ball first = MakeBall("FirstBall", -1);
        Ball second = MakeBall("SecondBall", 1);
        GameObject go = new GameObject("Session");
        GameSession session = go.AddComponent<GameSession>();
        session.balls = new Ball[] { first, second };
        s_Objects = new GameObject[] { first.gameObject, second.gameObject, go };
    }

    // After the session's start (which clears the field): both balls into
    // play, each on its queue of moves.
    public static void Spawn()
    {
        GameSession session = GameSession.Instance;
        session.SpawnBall(0);
        session.SpawnBall(1);
        session.balls[0].SetScriptedMoves(Moves(1, 100000), false);
        session.balls[1].SetScriptedMoves(Moves(-1, 100000), false);
    }

    public static void SetFrozen(bool frozen)
    {
        Ball.Frozen = frozen;
    }

    public static int BallsInPlay()
    {
        return GameSession.Instance != null ? GameSession.Instance.CountBallsInPlay() : 0;
    }

    public static void Clear()
    {
        Ball.Frozen = false;
        foreach (GameObject go in s_Objects)
            QuarnEngine.Object.Destroy(go);
        s_Objects = new GameObject[0];
    }

    public static long AllocatedBytes()
    {
        return GC.GetAllocatedBytesForCurrentThread();
    }
}
