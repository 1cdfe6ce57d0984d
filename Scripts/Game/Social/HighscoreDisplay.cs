using QuarnEngine;

// A small panel with the best score and the icon of the provider holding it.
// The icon's animation has one clip per provider name and one named
// HighscoreManager.NoProviderName.
public class HighscoreDisplay : MonoBehaviour
{
    public const string FriendRowScoreName = Literals.FriendRowScoreName;
    public const string FriendRowNameName = Literals.FriendRowNameName;
    public const string HighscoreIconChildName = Literals.HighscoreIconChildName;
    public const string HighscorePlaceholderText = Literals.HighscorePlaceholderText;

    public TextLabel scoreLabel;
    // Looked up with the score label; the panel never writes it.
    public TextLabel nameLabel;
    public SpriteAnimator providerIcon;
    public int lastShownScore = -1;

    void Start()
    {
        Transform score = transform.Find(FriendRowScoreName);
        if (score != null)
            scoreLabel = score.GetComponent<TextLabel>();
        Transform name = transform.Find(FriendRowNameName);
        if (name != null)
            nameLabel = name.GetComponent<TextLabel>();
        Transform icon = transform.Find(HighscoreIconChildName);
        if (icon != null)
            providerIcon = icon.GetComponent<SpriteAnimator>();
        if (scoreLabel != null)
            scoreLabel.text = HighscorePlaceholderText;
    }

    void Update()
    {
        HighscoreManager manager = HighscoreManager.Instance;
        if (manager == null)
            return;
        int best = manager.GetBestScore();
        if (best != lastShownScore)
        {
            if (scoreLabel != null)
                scoreLabel.text = best.ToString(System.Globalization.CultureInfo.InvariantCulture);
            lastShownScore = best;
        }
        if (providerIcon != null)
            providerIcon.Play(manager.GetBestProviderName());
    }
}
