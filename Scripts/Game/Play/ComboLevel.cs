using System.Collections;
using QuarnEngine;

// The play level: links the balls to the stage, colours their hints, gives
// the session its join buttons and popups, and starts a game or the
// tutorial. It also holds the game's table of combinations.
public class ComboLevel : LevelBase
{
    public const string PlayLevelSceneName = "PlayStage";
    // The play level itself, as level-load buttons name it.
    public const string PlayLevelName = "Play";
    public const string FirstLeftHintName = "FirstLeftHint";
    public const string FirstRightHintName = "FirstRightHint";
    public const string SecondLeftHintName = "SecondLeftHint";
    public const string SecondRightHintName = "SecondRightHint";
    public const string HintSpriteChildName = "Sprite";
    public const string FirstHighlightMaterialName = "FirstHighlight";
    public const string SecondHighlightMaterialName = "SecondHighlight";
    public const string MainColorProperty = "_Color";
    public const string FirstJoinButtonName = "FirstJoinButton";
    public const string SecondJoinButtonName = "SecondJoinButton";
    public const string GameStartedAchievement = "game_started";

    public const string Combo01Name = "Side Step";
    public const string Combo01Title = "Side Step!";
    public const string Combo01Achievement = "combo01";
    public const string Combo02Name = "Left Hander";
    public const string Combo02Title = "Left Hander!";
    public const string Combo02Achievement = "combo02";
    public const string Combo03Name = "Zig Zag";
    public const string Combo03Title = "Zig Zag!";
    public const string Combo03Achievement = "combo03";
    public const string Combo04Name = "Skip Over";
    public const string Combo04Achievement = "combo04";
    public const string Combo05Name = "Double Back";
    public const string Combo05Title = "Double Back!";
    public const string Combo05Achievement = "combo05";
    public const string Combo06Name = "Pendulum";
    public const string Combo06Title = "Pendulum!";
    public const string Combo06Achievement = "combo06";
    public const string Combo07Name = "Wanderer";
    public const string Combo07Title = "Wanderer!";
    public const string Combo07Achievement = "combo07";
    public const string Combo08Name = "Twin Hop";
    public const string Combo08Title = "Twin Hop!";
    public const string Combo08Achievement = "combo08";
    public const string Combo09Name = "Relay";
    public const string Combo09Title = "Relay!";
    public const string Combo09Achievement = "combo09";
    public const string Combo10Name = "Crossover";
    public const string Combo10Title = "Crossover!";
    public const string Combo10Achievement = "combo10";
    public const string Combo11Name = "Drumroll";
    public const string Combo11Title = "Drumroll!";
    public const string Combo11Achievement = "combo11";
    public const string Combo12Name = "Clockwork";
    public const string Combo12Title = "Clockwork!";
    public const string Combo12Achievement = "combo12";
    public const string Combo13Name = "Leapfrog";
    public const string Combo13Title = "Leapfrog!";
    public const string Combo13Achievement = "combo13";
    public const string Combo14Name = "Waltz";
    public const string Combo14Title = "Waltz!";
    public const string Combo14Achievement = "combo14";
    public const string Combo15Name = "Shuffle";
    public const string Combo15Title = "Shuffle!";
    public const string Combo15Achievement = "combo15";
    public const string Combo16Name = "Carousel";
    public const string Combo16Title = "Carousel!";
    public const string Combo16Achievement = "combo16";
    public const string Combo17Name = "Huddle";
    public const string Combo17Title = "Huddle!";
    public const string Combo17Achievement = "combo17";
    public const string Combo18Name = "Round Trip";
    public const string Combo18Title = "Round Trip!";
    public const string Combo18Achievement = "combo18";
    public const string Combo19Name = "Tango";
    public const string Combo19Title = "Tango!";
    public const string Combo19Achievement = "combo19";
    public const string Combo20Name = "Grand Tour";
    public const string Combo20Title = "Grand Tour!";
    public const string Combo20Achievement = "combo20";
    public const string Combo21Name = "Masterpiece";
    public const string Combo21Title = "Masterpiece!";
    public const string Combo21Achievement = "combo21";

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
