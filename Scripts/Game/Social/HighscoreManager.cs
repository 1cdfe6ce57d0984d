using QuarnEngine;

// The best score of the run. Until the score providers are in place it keeps
// only what this run submitted.
public class HighscoreManager : MonoBehaviour
{
    static HighscoreManager s_Instance;

    int m_Best;

    // The live manager, made (and kept across level loads) on first use.
    public static HighscoreManager Instance
    {
        get
        {
            if (s_Instance == null)
            {
                GameObject go = new GameObject(typeof(HighscoreManager).Name);
                DontDestroyOnLoad(go);
                s_Instance = go.AddComponent<HighscoreManager>();
            }
            return s_Instance;
        }
    }

    public int GetBestScore()
    {
        return m_Best > 0 ? m_Best : 0;
    }

    public void SubmitScore(int score)
    {
        if (score > m_Best)
            m_Best = score;
    }
}
