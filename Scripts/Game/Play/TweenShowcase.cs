using System.Collections;
using QuarnEngine;

// The showcase level's tweens until the intro screen has its own: the level
// fades in from black through the screen fade, a ball shakes and another
// gets a kick, the shiny cube travels a path looking where it goes, the
// board and its balls change tint, the chime fades and rings, and the score
// counts up through a free-value tween.
public class TweenShowcase : MonoBehaviour
{
    public Transform shaken;
    public Transform kicked;
    public Transform traveller;
    public Transform tinted;
    public Transform chime;
    public Transform score;
    public float finalScore = 1205.0f;

    void Start()
    {
        TweenEngine.AddScreenFade();
        TweenEngine.FadeScreenBack(1.0f, 1.5f);
        if (shaken != null)
            TweenEngine.TweenByVector(shaken.gameObject, new Vector3(0.15f, 0.15f, 0.0f), 1.5f);
        if (kicked != null)
            TweenEngine.KickSize(kicked.gameObject, new Vector3(0.25f, 0.25f, 0.25f), 1.2f);
        if (traveller != null)
        {
            Vector3 from = traveller.position;
            Vector3[] path = { from, from + new Vector3(0.8f, 1.0f, 0.0f), from + new Vector3(0.0f, 2.0f, 0.0f), from };
            TweenEngine.TravelGoal(traveller.gameObject, TweenEngine.BuildArguments(
                "waypoints", path, "face_path", true, "duration", 4.0f, "curve", EaseType.SineInOut, "repeat", RepeatMode.Restart));
        }
        if (tinted != null)
            TweenEngine.TintGoal(tinted.gameObject, TweenEngine.BuildArguments(
                "tint", new Color(1.0f, 0.75f, 0.5f, 1.0f), "duration", 2.0f, "repeat", RepeatMode.PingPong));
        if (chime != null)
        {
            AudioSource source = chime.gameObject.audio;
            TweenEngine.SoundGoal(chime.gameObject, 0.4f, 1.0f, 2.0f);
            if (source != null)
                TweenEngine.PlayClip(chime.gameObject, source.clip, 2.5f);
        }
        TweenEngine.TweenGeneric(gameObject, TweenEngine.BuildArguments(
            "origin", 0.0f, "goal", finalScore, "duration", 2.0f, "curve", EaseType.QuadraticOut, "on_step", "ShowScore"));
    }

    void ShowScore(object value)
    {
        if (score == null)
            return;
        TextMesh text = score.GetComponent<TextMesh>();
        if (text != null)
            text.text = "Score " + Mathf.RoundToInt((float)value);
    }
}
