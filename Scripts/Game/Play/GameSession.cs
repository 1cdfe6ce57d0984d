using System.Collections;
using System.Collections.Generic;
using QuarnEngine;

// Runs one game: puts the balls into play as players join, keeps the score,
// recognises and scores combinations at the beat, ends the game when every
// ball is lost and hands the result on; and plays combination
// demonstrations for the gallery.
public class GameSession : MonoBehaviour
{
    public const string FirstRunReportTag = Literals.FirstRunReportTag;
    public const string FirstRunReportedPrefix = Literals.FirstRunReportedPrefix;

    // A first run reported by either copy of the game on one device stays so.
    static GameSession()
    {
        PlayerPrefs.MergeKeys(FirstRunReportedPrefix + "*", "higher");
    }
    // Must be the prefix followed by the tag: the report's callback stores
    // under that name, and this key tells whether to send it again.
    public const string FirstRunReportedKey = Literals.FirstRunReportedKey;
    public const string FirstRunReportName = Literals.FirstRunReportName;
    public const string GameOverReportName = Literals.GameOverReportName;
    public const string OneBallLeftMessage = Literals.OneBallLeftMessage;
    public const string PlayTime30sAchievement = Literals.PlayTime30sAchievement;
    public const string PlayTime10minAchievement = Literals.PlayTime10minAchievement;
    public const string PlayTime30minAchievement = Literals.PlayTime30minAchievement;
    public const string ScoreColorProperty = "_Color";

    const string kSecondInstanceError = "GameSession: a second session woke; it takes over";
    const string kBallCountError = "GameSession: needs exactly two balls";
    const float kReplayDelay = 1.5f;

    public static GameSession Instance;

    public InputButton[] joinButtons;
    public Ball[] balls = new Ball[0];
    public TextMesh scoreText;
    public float floorHeight;
    public float jumpHeight = 7.0f;
    public float laneSpacing = 2.0f;
    // The lanes sit at -laneSpacing / 2 and +laneSpacing / 2, inside the
    // field: a ball landing at x <= -laneSpacing is out of play.
    public float leftLaneX = -1.0f;

    [System.NonSerialized] public List<BallCombo> combos = new List<BallCombo>();
    [System.NonSerialized] public ComboTitlePopup[] comboEffects = new ComboTitlePopup[0];
    [System.NonSerialized] public MessagePopup[] messageEffects = new MessagePopup[0];
    // 0 normal play, 1 tutorial, 2 combination gallery.
    public static int playMode;
    [System.NonSerialized] public bool secondJoinAllowed = true;
    [System.NonSerialized] public int ballsInPlay = -1;
    [System.NonSerialized] public int score;
    [System.NonSerialized] public bool playing;
    [System.NonSerialized] public bool gameOver;
    [System.NonSerialized] public float joinCountdown = 0.5f;
    [System.NonSerialized] public bool firstJoinPending;
    [System.NonSerialized] public bool secondJoinPending;
    [System.NonSerialized] public int pendingSpawnSlot = -1;
    [System.NonSerialized] public int lastBallsInPlay;
    [System.NonSerialized] public float nextBeatTime = float.PositiveInfinity;
    [System.NonSerialized] public float beatPeriod = float.PositiveInfinity;
    [System.NonSerialized] public int lastScoredCombo = -1;
    [System.NonSerialized] public float playTime;
    [System.NonSerialized] public bool firstJoined;
    [System.NonSerialized] public bool secondJoined;
    // Which game this is: every reset starts the next. A step that comes a
    // while after its game's event (the result panel, a demonstration's
    // replay) checks that its game is still the one being played, so a
    // restart in between ends it with its game.
    [System.NonSerialized] int m_Game;
    // Set from a first-run report's send to its answer, so that a restart
    // in between sends no second one. The session's own: the request's host
    // goes with the level as the session does, and a request whose answer
    // can no longer come leaves nothing set behind it for the next level.
    [System.NonSerialized] bool m_FirstRunReportOnItsWay;

    public int Game { get { return m_Game; } }

    public static bool IsGameOver
    {
        get { return Instance != null && Instance.gameOver; }
    }

    public int BallsInPlay { get { return ballsInPlay; } }

    public int Score
    {
        get { return score; }
        set
        {
            if (value == score)
                return;
            score = value;
            if (scoreText != null)
                scoreText.text = score.ToString(System.Globalization.CultureInfo.InvariantCulture);
        }
    }

    public List<BallCombo> Combos { get { return combos; } }

    void Awake()
    {
        if (Instance != null)
            Debug.LogError(kSecondInstanceError);
        Instance = this;
    }

    void Start()
    {
        useGUILayout = false;
        if (balls == null || balls.Length != 2)
            Debug.LogError(kBallCountError);
        ResetSession();
        if (scoreText != null)
        {
            Renderer r = scoreText.GetComponent<Renderer>();
            if (r != null)
                r.material.SetColor(ScoreColorProperty, Color.red);
        }
    }

    public void ResetSession()
    {
        m_Game++;
        ClearBalls();
        for (int i = 0; i < comboEffects.Length; i++)
            if (comboEffects[i] != null)
                comboEffects[i].Hide();
        for (int i = 0; i < messageEffects.Length; i++)
            if (messageEffects[i] != null)
                messageEffects[i].Hide();
        PointsPopup.Hide();
        for (int i = 0; i < combos.Count; i++)
            combos[i].ResetProgress();

        lastScoredCombo = -1;
        playing = false;
        gameOver = false;
        pendingSpawnSlot = -1;
        Score = 0;
        joinCountdown = 0.5f;
        playTime = 0.0f;
        firstJoinPending = false;
        secondJoinPending = false;
        firstJoined = false;
        secondJoined = false;

        SetJoinButtonsActive(true);
        lastBallsInPlay = 0;
        EventDispatcher.Instance.Dispatch(GameEvents.SessionReset, null);

        if (PlayerPrefs.GetInt(FirstRunReportedKey, 0) == 0 && !m_FirstRunReportOnItsWay)
        {
            m_FirstRunReportOnItsWay = true;
            OnlineHighscores.Submit(FirstRunReportName, FirstRunReportTag, "", "", OnFirstRunReported, FirstRunReportTag);
        }
    }

    void OnFirstRunReported(bool success, string state)
    {
        m_FirstRunReportOnItsWay = false;
        if (success)
            PlayerPrefs.SetInt(FirstRunReportedPrefix + state, 1);
    }

    // Balls active and not lost.
    public int CountBallsInPlay()
    {
        int n = 0;
        if (balls == null)
            return 0;
        for (int i = 0; i < balls.Length; i++)
            if (balls[i] != null && balls[i].IsInPlay)
                n++;
        return n;
    }

    public void OnBallBounced(int side, int lane, Vector2I move)
    {
        bool several = CountBallsInPlay() > 1;
        for (int i = 0; i < combos.Count; i++)
        {
            BallCombo combo = combos[i];
            if (several && combo.singleBall)
                combo.ResetProgress();
            combo.RecordBounce(side, lane, move.x, move.y);
        }
        if (playMode == 0)
            Score += 5;
        if (pendingSpawnSlot >= 0)
        {
            SpawnBall(pendingSpawnSlot);
            pendingSpawnSlot = -1;
        }
    }

    void FixedUpdate()
    {
        BeatStep(Time.fixedDeltaTime);
    }

    // The beat clock and the join countdown; one call per fixed step.
    public void BeatStep(float dt)
    {
        if (nextBeatTime < Time.time)
        {
            EventDispatcher.LogStep("beat");
            bool several = CountBallsInPlay() > 1;
            BallCombo best = null;
            for (int i = 0; i < combos.Count; i++)
            {
                BallCombo combo = combos[i];
                if (several && combo.singleBall)
                    combo.ResetProgress();
                if (!combo.repeatable && i == lastScoredCombo)
                    combo.ResetProgress();
                if (combo.CheckBeat() && (best == null || best.points < combo.points))
                {
                    best = combo;
                    lastScoredCombo = i;
                }
            }
            if (best != null)
                Scored(best);
            nextBeatTime += beatPeriod;
            if (playMode == 0)
            {
                int n = CountBallsInPlay();
                if (lastBallsInPlay == 2 && n == 1)
                    ShowMessage(OneBallLeftMessage);
                lastBallsInPlay = n;
            }
        }

        if (((!playing && firstJoinPending) || secondJoinPending) && joinCountdown > 0.0f)
        {
            joinCountdown -= dt;
            if (joinCountdown <= 0.0f)
            {
                playing = true;
                if (firstJoinPending)
                    SpawnBall(0);
                if (secondJoinPending)
                    SpawnBall(1);
                firstJoinPending = false;
                secondJoinPending = false;
                pendingSpawnSlot = -1;
            }
        }
    }

    void Scored(BallCombo best)
    {
        for (int i = 0; i < comboEffects.Length; i++)
        {
            if (comboEffects[i] != null && !comboEffects[i].IsActive())
            {
                comboEffects[i].Show(best.title);
                break;
            }
        }
        PointsPopup.Show(best.points);
        if (playMode == 0)
        {
            Score += best.points;
            GameCenterAchievements.ReportAchievement(best.achievementId);
            GameCenterAchievements.RetryPending();
        }
        if (best.completedCallback != null)
            best.completedCallback(best);
        EventDispatcher.Instance.Dispatch(GameEvents.ComboScored, best);
    }

    void ShowMessage(string text)
    {
        EventDispatcher.LogStep("message", text);
        for (int i = 0; i < messageEffects.Length; i++)
        {
            if (messageEffects[i] != null && !messageEffects[i].IsActive())
            {
                messageEffects[i].Show(text);
                return;
            }
        }
    }

    void Update()
    {
        if (playing)
        {
            // Frozen balls are a paused game (or the tutorial's end), not
            // play: the clock that the play-time achievements and the
            // game's report read stands still with them.
            if (!Ball.Frozen)
            {
                float before = playTime;
                playTime += Time.deltaTime;
                if (playMode == 0)
                {
                    ReportPassed(before, 30.0f, PlayTime30sAchievement);
                    ReportPassed(before, 600.0f, PlayTime10minAchievement);
                    ReportPassed(before, 1800.0f, PlayTime30minAchievement);
                }
            }
            ballsInPlay = CountBallsInPlay();
            if (playMode == 0 && ballsInPlay == 0)
                EndGame();
        }

        if (playMode == 1 && joinButtons != null)
        {
            for (int i = 0; i < joinButtons.Length && i < 2; i++)
            {
                InputButton button = joinButtons[i];
                if (button == null)
                    continue;
                bool pending = i == 0 ? firstJoinPending : secondJoinPending;
                bool ballInPlay = balls != null && i < balls.Length && balls[i] != null && balls[i].IsInPlay;
                bool show = (i == 0 || secondJoinAllowed) && !gameOver && pendingSpawnSlot < 0 && !ballInPlay && !pending;
                if (button.gameObject.active != show)
                    button.gameObject.SetActiveWithChildren(show);
            }
        }

        if (balls == null)
            return;
        if (!gameOver)
        {
            for (int i = 0; i < balls.Length; i++)
                if (balls[i] != null)
                    balls[i].UpdateIndicators();
        }
        for (int i = 0; i < balls.Length; i++)
        {
            Ball ball = balls[i];
            if (ball == null || ball.IsInPlay)
                continue;
            if (KeyInput.GetKeyDown(ball.downKey))
            {
                if (i == 0)
                    JoinFirst();
                else
                    JoinSecond();
            }
        }
    }

    void ReportPassed(float before, float mark, string achievement)
    {
        if (before < mark && playTime >= mark)
            GameCenterAchievements.ReportAchievement(achievement);
    }

    // The game is over before anyone hears of it: the play screen holds the
    // final score and the join buttons are gone when GameOver goes out, so
    // the result panel's listeners decide on the finished game. The score
    // is submitted after the event, so listeners that compare it with the
    // best (the game-over comment) still read the best before this game.
    void EndGame()
    {
        playing = false;
        gameOver = true;
        SetJoinButtonsActive(false);
        HighscoreManager highscores = HighscoreManager.Instance;
        int best = highscores.GetBestScore();
        if (PlayScreen.Instance != null)
            PlayScreen.Instance.SetFinalScore(score, score > best);
        EventDispatcher.Instance.Dispatch(GameEvents.GameOver, score);
        StartCoroutine(GameOverSequence(m_Game));
        highscores.SubmitScore(score);
        OnlineHighscores.SubmitSimple(GameOverReportName, playTime.ToString(), score.ToString(System.Globalization.CultureInfo.InvariantCulture), "");
    }

    // A finished game takes no joins: a join would put a ball into it.
    void SetJoinButtonsActive(bool state)
    {
        if (joinButtons == null || joinButtons.Length != 2)
            return;
        for (int i = 0; i < 2; i++)
            if (joinButtons[i] != null)
                joinButtons[i].gameObject.SetActiveWithChildren(state);
    }

    IEnumerator GameOverSequence(int game)
    {
        yield return new WaitForSeconds(1.0f);
        if (game == m_Game && PlayScreen.Instance != null)
        {
            EventDispatcher.LogStep("result group");
            PlayScreen.Instance.ShowResultGroup();
        }
    }

    public void JoinFirst()
    {
        Join(0);
    }

    public void JoinSecond()
    {
        Join(1);
    }

    // Buttons and keys alike come here; a finished game takes no joins
    // until the next reset, a demonstration none at all (in the gallery
    // the second ball's key also moves through the list), and the second
    // player none until the tutorial asks for one (its button is hidden
    // until then, its key is not).
    void Join(int slot)
    {
        if (gameOver || playMode == 2 || (slot == 1 && !secondJoinAllowed))
            return;
        if (joinButtons != null && joinButtons.Length == 2 && joinButtons[slot] != null)
            joinButtons[slot].gameObject.SetActiveWithChildren(false);
        if (slot == 0 ? firstJoined : secondJoined)
            return;
        if (slot == 0)
        {
            firstJoined = true;
            EventDispatcher.Instance.Dispatch(GameEvents.FirstPlayerJoined, null);
            EventDispatcher.Instance.Dispatch(GameEvents.FirstBallJoined, null);
        }
        else
        {
            secondJoined = true;
            EventDispatcher.Instance.Dispatch(GameEvents.SecondPlayerJoined, null);
            EventDispatcher.Instance.Dispatch(GameEvents.SecondBallJoined, null);
        }
        if (!playing)
        {
            if (slot == 0)
                firstJoinPending = true;
            else
                secondJoinPending = true;
        }
        else
        {
            pendingSpawnSlot = slot;
        }
    }

    public void SpawnBall(int slot)
    {
        if (balls == null)
            return;
        Ball ball = null;
        int first = slot >= 0 ? slot : 0;
        int last = slot >= 0 ? slot : balls.Length - 1;
        for (int i = first; i <= last && i < balls.Length; i++)
        {
            Ball candidate = balls[i];
            if (candidate != null && (!candidate.gameObject.active || candidate.IsLost))
            {
                ball = candidate;
                break;
            }
        }
        if (ball == null)
            return;
        ball.Reset();
        ball.gameObject.SetActiveWithChildren(true);
        float x = ball.side < 1 ? leftLaneX : leftLaneX + laneSpacing;
        ball.Teleport(new Vector2(x, jumpHeight));
        ball.ClearScriptedMoves();
        EventDispatcher.Instance.Dispatch(GameEvents.BallSpawned, ball);
    }

    public void SpawnNextBall()
    {
        SpawnBall(-1);
        pendingSpawnSlot = -1;
    }

    public void SetJoinButtons(InputButton first, InputButton second)
    {
        joinButtons = new InputButton[] { first, second };
        if (first != null)
            first.SetCallback(JoinFirst);
        if (second != null)
            second.SetCallback(JoinSecond);
    }

    public void ClearBalls()
    {
        playing = false;
        if (balls != null)
        {
            for (int i = 0; i < balls.Length; i++)
                if (balls[i] != null)
                    balls[i].gameObject.SetActiveWithChildren(false);
        }
        ballsInPlay = 0;
    }

    public void SetComboEffects(ComboTitlePopup[] effects)
    {
        comboEffects = effects ?? new ComboTitlePopup[0];
        for (int i = 0; i < comboEffects.Length; i++)
            if (comboEffects[i] != null)
                comboEffects[i].Hide();
    }

    public void SetMessageEffects(MessagePopup[] effects)
    {
        messageEffects = effects ?? new MessagePopup[0];
        for (int i = 0; i < messageEffects.Length; i++)
            if (messageEffects[i] != null)
                messageEffects[i].Hide();
    }

    public void ClearCombos()
    {
        lastScoredCombo = -1;
        combos.Clear();
    }

    public void AddCombo(BallCombo combo)
    {
        combos.Add(combo);
    }

    public void SetBallsHeld(bool state)
    {
        if (balls == null)
            return;
        for (int i = 0; i < balls.Length; i++)
            if (balls[i] != null)
                balls[i].held = state;
    }

    public void PlayComboDemo(BallCombo combo)
    {
        ResetSession();
        List<Vector2> moves0;
        List<Vector2> moves1;
        bool leadIn = combo.GetDemoMoves(out moves0, out moves1);
        combo.completedCallback = OnDemoCompleted;
        int budget = combo.BeatCount - 1;
        SpawnBall(-1);
        if (balls.Length > 0 && balls[0] != null)
        {
            balls[0].SetScriptedMoves(moves0.ToArray(), leadIn);
            balls[0].MarkBudget = budget;
        }
        if (!combo.singleBall && balls.Length > 1 && balls[1] != null)
        {
            SpawnBall(1);
            balls[1].SetScriptedMoves(moves1.ToArray(), leadIn);
            balls[1].MarkBudget = budget;
        }
        lastScoredCombo = -1;
    }

    void OnDemoCompleted(BallCombo combo)
    {
        combo.completedCallback = null;
        StartCoroutine(Replay(combo, m_Game));
    }

    IEnumerator Replay(BallCombo combo, int game)
    {
        float timer = kReplayDelay;
        while (timer > 0.0f)
        {
            if (lastScoredCombo < 0 || game != m_Game)
                yield break;
            yield return null;
            timer -= Time.deltaTime;
        }
        if (lastScoredCombo < 0 || game != m_Game)
            yield break;
        PlayComboDemo(combo);
    }
}
