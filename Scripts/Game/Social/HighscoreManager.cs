using System.Collections.Generic;
using QuarnEngine;

// The player's best score, kept by three providers at once (the friends
// service, the scoreboard, this device). Every finished game goes to all of
// them and to the online score table; the best is the highest any provider
// knows, and on a tie the earlier provider in that order holds it.
public class HighscoreManager : MonoBehaviour
{
    public const string NoProviderName = Literals.NoProviderName;

    static HighscoreManager s_Instance;

    public List<IHighscoreProvider> providers = new List<IHighscoreProvider>();

    // The live manager. Scenes carry one; a level without it (a test field,
    // a level played on its own) gets one made here and kept across loads.
    public static HighscoreManager Instance
    {
        get
        {
            if (s_Instance == null)
            {
                HighscoreManager found = (HighscoreManager)Object.FindObjectOfType(typeof(HighscoreManager));
                if (found == null)
                    found = new GameObject(nameof(HighscoreManager)).AddComponent<HighscoreManager>();
                s_Instance = found;
            }
            return s_Instance;
        }
    }

    void Awake()
    {
        if (s_Instance != null && s_Instance != this)
        {
            Debug.Log("HighscoreManager: one is already live, removing " + gameObject.name);
            DestroyImmediate(gameObject);
            return;
        }
        DontDestroyOnLoad(gameObject);
        s_Instance = this;
        providers.Clear();
        providers.Add(new FacebookHighscoreProvider());
        providers.Add(new GameCenterHighscoreProvider());
        providers.Add(new LocalHighscoreProvider());
        for (int i = 0; i < providers.Count; i++)
            providers[i].Enable();
    }

    void OnEnable()
    {
        for (int i = 0; i < providers.Count; i++)
            providers[i].Enable();
    }

    void OnDisable()
    {
        for (int i = 0; i < providers.Count; i++)
            providers[i].Disable();
    }

    public void SubmitScore(int score)
    {
        for (int i = 0; i < providers.Count; i++)
            providers[i].SubmitScore(score);
        OnlineHighscores.RequestScores(score, false);
    }

    public int GetBestScore()
    {
        int best = 0;
        for (int i = 0; i < providers.Count; i++)
        {
            int score = providers[i].GetBestScore();
            if (score > best)
                best = score;
        }
        return best;
    }

    // The provider holding the best score: the first whose score beats every
    // earlier one and 0; null when none has a score.
    IHighscoreProvider BestProvider()
    {
        IHighscoreProvider bestProvider = null;
        int best = 0;
        for (int i = 0; i < providers.Count; i++)
        {
            int score = providers[i].GetBestScore();
            if (score > best)
            {
                best = score;
                bestProvider = providers[i];
            }
        }
        return bestProvider;
    }

    public string GetBestProviderName()
    {
        IHighscoreProvider provider = BestProvider();
        return provider != null ? provider.GetProviderName() : NoProviderName;
    }

    public string GetBestPlayerName()
    {
        IHighscoreProvider provider = BestProvider();
        return provider != null ? provider.GetPlayerName() : NoProviderName;
    }
}
