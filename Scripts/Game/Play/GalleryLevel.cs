using System.Collections;
using QuarnEngine;

// The combination gallery: builds the table and has the information panel
// list it; an entry chosen there plays its demonstration.
public class GalleryLevel : LevelBase
{
    public const string GalleryStageName = Literals.SharedLevelName;
    const int kStartVoice = 43;

    IEnumerator Start()
    {
        Ball.Frozen = false;
        Application.LoadLevelAdditive(GalleryStageName);
        yield return null;
        // Touches the spoken start silently first, so that it plays at once later.
        SoundManager.PlayVoice(kStartVoice, 0.0f);
        yield return null;
        SoundManager.StopVoice();
        SetUpBalls();
        SetUpComboEffects();
        GameSession.playMode = 2;
        ComboLevel.BuildCombos();
        EventDispatcher.Instance.Dispatch(GameEvents.ComboInfoRequested, null);
        yield return new WaitForSeconds(2.0f);
        SoundManager.PlayVoice(kStartVoice, 1.0f);
    }

    void OnDestroy()
    {
        SoundManager.StopVoice();
    }
}
