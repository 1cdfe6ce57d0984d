using QuarnEngine;

// The showcase level's stand-in for a ball: every interval it adds a mark to
// the level's mark trail, shows a push on it (every other one mirrored) and
// pulses the points popup.
public class EffectsShowcase : MonoBehaviour
{
    static readonly string[] kPushSprites = { Literals.MarkLowStraightSprite, Literals.MarkLowSideSprite, Literals.MarkHighStraightSprite, Literals.MarkHighSideSprite };
    static readonly int[] kPoints = { 12, 0, 40, -5 };

    // Seconds between two marks.
    public float interval = 1.0f;

    MarkTrail m_Marks;
    float m_Wait;
    int m_Step;

    void Start()
    {
        m_Marks = (MarkTrail)Object.FindObjectOfType(typeof(MarkTrail));
        m_Wait = interval;
    }

    void Update()
    {
        m_Wait -= Time.deltaTime;
        if (m_Wait > 0.0f)
            return;
        m_Wait += interval;
        if (m_Marks != null)
        {
            m_Marks.AddMark();
            m_Marks.hideNewest = false;
            string push = kPushSprites[m_Step % kPushSprites.Length];
            if ((m_Step & 1) == 0)
                m_Marks.ShowOverlay(push);
            else
                m_Marks.ShowOverlayMirrored(push);
        }
        PointsPopup.Show(kPoints[m_Step % kPoints.Length]);
        m_Step++;
    }
}
