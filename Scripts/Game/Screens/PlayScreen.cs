using QuarnEngine;

// The overlay of the play level: the key indicators, the final score and the
// result panel shown after a game.
public class PlayScreen : MonoBehaviour
{
    public const string ScorePrefix = "Score: ";
    public const string NewBestScorePrefix = "New best: ";

    public static PlayScreen Instance;

    public GameObject resultGroup;
    public TextMesh scoreLabel;
    public int finalScore;

    void Start()
    {
        Instance = this;
    }

    // Lights the key indicators of the ball's player; nothing without a screen.
    public static void ShowKeys(Ball ball, bool down, bool up, bool right, bool left)
    {
    }

    public void SetFinalScore(int score, bool newBest)
    {
        finalScore = score;
        if (scoreLabel != null)
            scoreLabel.text = (newBest ? NewBestScorePrefix : ScorePrefix) + score.ToString(System.Globalization.CultureInfo.InvariantCulture);
    }

    public void ShowResultGroup()
    {
        if (resultGroup != null)
            resultGroup.SetActiveWithChildren(true);
    }
}
