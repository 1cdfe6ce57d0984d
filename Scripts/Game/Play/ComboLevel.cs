using System.Collections;
using QuarnEngine;

// The play level: links the balls to the stage, colours their hints, gives
// the session its join buttons and popups, and starts a game or the
// tutorial. It also holds the game's table of combinations.
public class ComboLevel : LevelBase
{
    public const string PlayLevelSceneName = Literals.PlayLevelSceneName;
    // The play level itself, as level-load buttons name it.
    public const string PlayLevelName = "Play";
    public const string FirstLeftHintName = Literals.FirstLeftHintName;
    public const string FirstRightHintName = Literals.FirstRightHintName;
    public const string SecondLeftHintName = Literals.SecondLeftHintName;
    public const string SecondRightHintName = Literals.SecondRightHintName;
    public const string HintSpriteChildName = Literals.HintSpriteChildName;
    public const string FirstHighlightMaterialName = Literals.FirstHighlightMaterialName;
    public const string SecondHighlightMaterialName = Literals.SecondHighlightMaterialName;
    public const string MainColorProperty = Literals.MainColorProperty;
    public const string FirstJoinButtonName = Literals.FirstJoinButtonName;
    public const string SecondJoinButtonName = Literals.SecondJoinButtonName;
    public const string GameStartedAchievement = Literals.GameStartedAchievement;

    public const string Combo01Name = Literals.Combo01Name;
    public const string Combo01Title = Literals.Combo01Title;
    public const string Combo01Achievement = Literals.Combo01Achievement;
    public const string Combo02Name = Literals.Combo02Name;
    public const string Combo02Title = Literals.Combo02Title;
    public const string Combo02Achievement = Literals.Combo02Achievement;
    public const string Combo03Name = Literals.Combo03Name;
    public const string Combo03Title = Literals.Combo03Title;
    public const string Combo03Achievement = Literals.Combo03Achievement;
    public const string Combo04Name = Literals.Combo04Name;
    public const string Combo04Achievement = Literals.Combo04Achievement;
    public const string Combo05Name = Literals.Combo05Name;
    public const string Combo05Title = Literals.Combo05Title;
    public const string Combo05Achievement = Literals.Combo05Achievement;
    public const string Combo06Name = Literals.Combo06Name;
    public const string Combo06Title = Literals.Combo06Title;
    public const string Combo06Achievement = Literals.Combo06Achievement;
    public const string Combo07Name = Literals.Combo07Name;
    public const string Combo07Title = Literals.Combo07Title;
    public const string Combo07Achievement = Literals.Combo07Achievement;
    public const string Combo08Name = Literals.Combo08Name;
    public const string Combo08Title = Literals.Combo08Title;
    public const string Combo08Achievement = Literals.Combo08Achievement;
    public const string Combo09Name = Literals.Combo09Name;
    public const string Combo09Title = Literals.Combo09Title;
    public const string Combo09Achievement = Literals.Combo09Achievement;
    public const string Combo10Name = Literals.Combo10Name;
    public const string Combo10Title = Literals.Combo10Title;
    public const string Combo10Achievement = Literals.Combo10Achievement;
    public const string Combo11Name = Literals.Combo11Name;
    public const string Combo11Title = Literals.Combo11Title;
    public const string Combo11Achievement = Literals.Combo11Achievement;
    public const string Combo12Name = Literals.Combo12Name;
    public const string Combo12Title = Literals.Combo12Title;
    public const string Combo12Achievement = Literals.Combo12Achievement;
    public const string Combo13Name = Literals.Combo13Name;
    public const string Combo13Title = Literals.Combo13Title;
    public const string Combo13Achievement = Literals.Combo13Achievement;
    public const string Combo14Name = Literals.Combo14Name;
    public const string Combo14Title = Literals.Combo14Title;
    public const string Combo14Achievement = Literals.Combo14Achievement;
    public const string Combo15Name = Literals.Combo15Name;
    public const string Combo15Title = Literals.Combo15Title;
    public const string Combo15Achievement = Literals.Combo15Achievement;
    public const string Combo16Name = Literals.Combo16Name;
    public const string Combo16Title = Literals.Combo16Title;
    public const string Combo16Achievement = Literals.Combo16Achievement;
    public const string Combo17Name = Literals.Combo17Name;
    public const string Combo17Title = Literals.Combo17Title;
    public const string Combo17Achievement = Literals.Combo17Achievement;
    public const string Combo18Name = Literals.Combo18Name;
    public const string Combo18Title = Literals.Combo18Title;
    public const string Combo18Achievement = Literals.Combo18Achievement;
    public const string Combo19Name = Literals.Combo19Name;
    public const string Combo19Title = Literals.Combo19Title;
    public const string Combo19Achievement = Literals.Combo19Achievement;
    public const string Combo20Name = Literals.Combo20Name;
    public const string Combo20Title = Literals.Combo20Title;
    public const string Combo20Achievement = Literals.Combo20Achievement;
    public const string Combo21Name = Literals.Combo21Name;
    public const string Combo21Title = Literals.Combo21Title;
    public const string Combo21Achievement = Literals.Combo21Achievement;

    // Set by the menus before the level loads: the tutorial instead of a game.
    public static bool TutorialRequested;

    IEnumerator Start()
    {
        Ball.Frozen = false;
        Application.LoadLevelAdditive(PlayLevelSceneName);
        yield return null;
        SoundManager.EnsureInstance();
        SetUpBalls();
        SetUpHints(firstBall, FirstLeftHintName, FirstRightHintName, FirstHighlightMaterialName,
                   new Color(0.07254902f, 0.2607843f, 0.03529412f, 0.0f));
        SetUpHints(secondBall, SecondLeftHintName, SecondRightHintName, SecondHighlightMaterialName,
                   new Color(0.4215686f, 0.05686275f, 0.03725490f, 0.0f));
        GameSession session = GameSession.Instance;
        if (session != null)
            session.SetJoinButtons(FindButton(FirstJoinButtonName), FindButton(SecondJoinButtonName));
        SetUpComboEffects();
        SetUpMessageEffects();
        StartPlay();
    }

    // A normal game in the play level; what a level-load button binds to.
    public static void LoadPlayLevel()
    {
        TutorialRequested = false;
        Application.LoadLevel(PlayLevelName);
    }

    // The last step of the start: the tutorial when the menu asked for it, else a game.
    public void StartPlay()
    {
        if (TutorialRequested)
            StartTutorial();
        else
            StartGame();
    }

    static InputButton FindButton(string name)
    {
        GameObject go = GameObject.Find(name);
        return go != null ? go.GetComponent<InputButton>() : null;
    }

    // Both hint sprites of a ball share one material, whose alpha the ball drives.
    static void SetUpHints(Ball ball, string leftName, string rightName, string materialName, Color color)
    {
        if (ball == null)
            return;
        GameObject left = GameObject.Find(leftName);
        GameObject right = GameObject.Find(rightName);
        ball.leftHint = left != null ? left.transform : null;
        ball.rightHint = right != null ? right.transform : null;
        SpriteAnimator leftSprite = HintSprite(left);
        SpriteAnimator rightSprite = HintSprite(right);
        SpriteSet set = leftSprite != null ? SpriteAnimator.FindSpriteSet(leftSprite) : null;
        if (set == null || set.GetMaterial() == null)
            return;
        Material material = new Material(set.GetMaterial());
        Shader shader = Shader.Find(SpriteShaderName);
        if (shader != null)
            material.shader = shader;
        material.name = materialName;
        material.SetColor(MainColorProperty, color);
        SetMaterial(leftSprite, material);
        SetMaterial(rightSprite, material);
        ball.highlightMaterial = material;
    }

    static SpriteAnimator HintSprite(GameObject hint)
    {
        if (hint == null)
            return null;
        Transform child = hint.transform.Find(HintSpriteChildName);
        return child != null ? child.GetComponent<SpriteAnimator>() : null;
    }

    static void SetMaterial(SpriteAnimator sprite, Material material)
    {
        Renderer r = sprite != null ? sprite.GetComponent<Renderer>() : null;
        if (r != null)
            r.sharedMaterial = material;
    }

    public void StartTutorial()
    {
        GameSession.playMode = 1;
        TutorialFlow.Begin();
    }

    public void StartGame()
    {
        GameSession.playMode = 0;
        BuildCombos();
        GameCenterAchievements.ReportAchievement(GameStartedAchievement);
    }

    // Replaces the session's combinations with the table, in order.
    public static void BuildCombos()
    {
        GameSession session = GameSession.Instance;
        if (session == null)
            return;
        session.ClearCombos();
        Add(session, Combo01Name, Combo01Title, Combo01Achievement, 10, true, false, new int[] { -1, 0, 1, 0 }, new int[] { 0, 0, 0 });
        Add(session, Combo02Name, Combo02Title, Combo02Achievement, 10, true, false, new int[] { -1, 0, -1, 0, -1, 0, -1, 0, -1, 0, -1, 0 }, null);
        Add(session, Combo03Name, Combo03Title, Combo03Achievement, 20, true, false, new int[] { -1, 0, 1, 0, -1, 0 }, new int[] { 0, 0, -1 });
        Add(session, Combo04Name, Combo04Name, Combo04Achievement, 20, true, false, new int[] { -1, 0, 0, 0, 1, 0 }, new int[] { 0, 0, 0 });
        Add(session, Combo05Name, Combo05Title, Combo05Achievement, 30, true, false, new int[] { -1, 0, 0, 0, -1, 0, 1, 0, 0, 0, 1, 0 }, null);
        Add(session, Combo06Name, Combo06Title, Combo06Achievement, 50, true, false, new int[] { -1, 0, 1, 0, -1, 0, 1, 0, -1, 0, 1, 0, -1, 0, 1, 0, -1, 0, 1, 0, -1, 0, 1, 0 }, null);
        Add(session, Combo07Name, Combo07Title, Combo07Achievement, 50, true, false, new int[] { -1, 0, 0, 0, -1, 0, -1, 0, 1, 0, 0, 0, 1, 0, 0, 0, -1, 0, 0, 0, 1, 0 }, null);
        Add(session, Combo08Name, Combo08Title, Combo08Achievement, 50, false, false, new int[] { -1, 1, 0, 0, -1, 1, 0, 0 }, null);
        Add(session, Combo09Name, Combo09Title, Combo09Achievement, 50, false, false, new int[] { 0, 1, -1, 0, 0, 1, -1, 0 }, null);
        Add(session, Combo10Name, Combo10Title, Combo10Achievement, 100, false, false, new int[] { -1, 1, 1, -1, -1, 1 }, new int[] { 0, 0, -1, 1, 0, -1 });
        Add(session, Combo11Name, Combo11Title, Combo11Achievement, 200, false, true, new int[] { -1, 1, -1, 0, -1, 1, -1, 0, -1, 1 }, null);
        Add(session, Combo12Name, Combo12Title, Combo12Achievement, 200, false, true, new int[] { -1, 1, 0, 1, -1, 1, -1, 0, -1, 1, 0, 1, -1, 1 }, null);
        Add(session, Combo13Name, Combo13Title, Combo13Achievement, 250, false, true, new int[] { -1, 1, 0, -1, -1, 1 }, null);
        Add(session, Combo14Name, Combo14Title, Combo14Achievement, 300, false, true, new int[] { -1, 1, 1, 1, -1, 1, -1, -1, -1, 1, 1, 1, -1, 1 }, null);
        Add(session, Combo15Name, Combo15Title, Combo15Achievement, 300, false, true, new int[] { -1, 1, 0, 0, 1, -1, 0, 0, 1, -1, -1, 1, 0, 0, -1, 1 }, null);
        Add(session, Combo16Name, Combo16Title, Combo16Achievement, 400, false, true, new int[] { -1, 1, 0, -1, 1, 0, -1, 1 }, null);
        Add(session, Combo17Name, Combo17Title, Combo17Achievement, 450, false, true, new int[] { -1, 1, -1, -1, 0, -1, -1, -1, -1, 0, -1, -1 }, null);
        Add(session, Combo18Name, Combo18Title, Combo18Achievement, 500, false, true, new int[] { -1, 1, 0, -1, 1, -1, -1, 0, -1, 1 }, null);
        Add(session, Combo19Name, Combo19Title, Combo19Achievement, 700, false, true, new int[] { -1, 1, 1, 0, -1, -1, 0, 1, -1, 1 }, null);
        Add(session, Combo20Name, Combo20Title, Combo20Achievement, 900, false, true, new int[] { -1, 1, 0, -1, -1, 0, -1, 1, 1, 0, 1, -1, -1, 0, -1, 1 }, null);
        Add(session, Combo21Name, Combo21Title, Combo21Achievement, 1500, false, true, new int[] { -1, 1, 1, -1, -1, 1, 1, 0, -1, -1, 0, 1, -1, 0, 0, 1, 1, -1, -1, 0, -1, 1 }, null);
    }

    // beats: the lanes of slot 0 and slot 1 per beat; finalMoves: triples of
    // (slot, direction, height or -1 for either).
    static void Add(GameSession session, string name, string title, string achievement, int points, bool singleBall,
                    bool repeatable, int[] beats, int[] finalMoves)
    {
        BallCombo combo = new BallCombo(name, achievement, points);
        combo.title = title;
        combo.singleBall = singleBall;
        combo.repeatable = repeatable;
        for (int i = 0; i + 1 < beats.Length; i += 2)
            combo.AddBeat(beats[i], beats[i + 1]);
        if (finalMoves != null)
        {
            for (int i = 0; i + 2 < finalMoves.Length; i += 3)
                combo.AddFinalMove(finalMoves[i], finalMoves[i + 1], finalMoves[i + 2]);
        }
        session.AddCombo(combo);
    }
}
