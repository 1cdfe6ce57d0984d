using QuarnEngine;

// What the play and gallery levels share: linking the two balls to their
// marker, trail, shadow and marks in the stage scene, and handing the scene's
// popups to the game session.
public class LevelBase : MonoBehaviour
{
    public const string FirstBallMarkerName = Literals.FirstBallMarkerName;
    public const string FirstBallShadowName = Literals.FirstBallShadowName;
    public const string FirstBallMarksName = Literals.FirstBallMarksName;
    public const string FirstBallTrailResource = Literals.FirstBallTrailResource;
    public const string SecondBallMarkerName = Literals.SecondBallMarkerName;
    public const string SecondBallShadowName = Literals.SecondBallShadowName;
    public const string SecondBallMarksName = Literals.SecondBallMarksName;
    public const string SecondBallTrailResource = Literals.SecondBallTrailResource;
    public const string SpriteShaderName = Literals.SpriteShaderName;
    public const string ShadowMaterialName = Literals.ShadowMaterialName;

    public Ball firstBall;
    public Ball secondBall;

    public void SetUpBalls()
    {
        Material shadowMaterial = null;
        if (firstBall != null)
            shadowMaterial = LinkBall(firstBall, FirstBallMarkerName, FirstBallTrailResource, FirstBallShadowName, FirstBallMarksName, null);
        if (secondBall != null)
            LinkBall(secondBall, SecondBallMarkerName, SecondBallTrailResource, SecondBallShadowName, SecondBallMarksName, shadowMaterial);
    }

    // Links one ball; the first ball's shadow makes the shadow material, which
    // the second one shares.
    static Material LinkBall(Ball ball, string markerName, string trailResource, string shadowName, string marksName, Material shadowMaterial)
    {
        ball.marker = FindTransform(markerName);
        if (ball.marker != null)
            HideRenderer(ball.marker);
        ball.trailPrefab = Resources.Load(trailResource, typeof(TrailRenderer)) as TrailRenderer;
        ball.shadow = FindTransform(shadowName);
        if (ball.shadow != null)
        {
            HideRenderer(ball.shadow);
            if (shadowMaterial == null)
                shadowMaterial = MakeShadowMaterial(ball.shadow);
            Renderer r = ball.shadow.GetComponent<Renderer>();
            if (r != null && shadowMaterial != null)
                r.sharedMaterial = shadowMaterial;
        }
        Transform marks = FindTransform(marksName);
        ball.marks = marks != null ? marks.GetComponent<MarkTrail>() : null;
        return shadowMaterial;
    }

    static Material MakeShadowMaterial(Transform shadow)
    {
        SpriteSet set = SpriteAnimator.FindSpriteSet(shadow.gameObject);
        if (set == null || set.GetMaterial() == null)
            return null;
        Material material = new Material(set.GetMaterial());
        Shader shader = Shader.Find(SpriteShaderName);
        if (shader != null)
            material.shader = shader;
        material.name = ShadowMaterialName;
        return material;
    }

    static Transform FindTransform(string name)
    {
        GameObject go = GameObject.Find(name);
        return go != null ? go.transform : null;
    }

    static void HideRenderer(Transform t)
    {
        Renderer r = t.GetComponent<Renderer>();
        if (r != null)
            r.enabled = false;
    }

    public void SetUpComboEffects()
    {
        Object[] found = FindObjectsOfType(typeof(ComboTitlePopup));
        ComboTitlePopup[] effects = new ComboTitlePopup[found.Length];
        for (int i = 0; i < found.Length; i++)
            effects[i] = (ComboTitlePopup)found[i];
        if (GameSession.Instance != null)
            GameSession.Instance.SetComboEffects(effects);
    }

    public void SetUpMessageEffects()
    {
        Object[] found = FindObjectsOfType(typeof(MessagePopup));
        MessagePopup[] effects = new MessagePopup[found.Length];
        for (int i = 0; i < found.Length; i++)
            effects[i] = (MessagePopup)found[i];
        if (GameSession.Instance != null)
            GameSession.Instance.SetMessageEffects(effects);
    }
}
