using QuarnEngine;

public delegate void DialogResult(bool confirmed);

// A modal message box made from a resource prefab, with a confirm and an
// optional cancel button. While any dialog exists the game's keyboard is
// off, and Return and Escape answer the dialog instead.
public class PopupDialog : MonoBehaviour
{
    public const string PopupDialogResourcePath = Literals.PopupDialogResourcePath;
    const string kMissingPrefabError = "PopupDialog: no dialog prefab at the resource " + PopupDialogResourcePath;

    public TextLabel messageLabel;
    public GameObject confirmButton;
    public TextLabel cancelLabel;
    public GameObject cancelButton;
    public TextLabel titleLabel;
    [System.NonSerialized] public DialogResult resultCallback;

    // Dialogs open now: the keyboard comes back only when the last one goes.
    static int s_OpenCount;
    bool m_Counted;
    bool m_Answered;

    public static int OpenCount
    {
        get { return s_OpenCount; }
    }

    public static void Show(string title, string message, string cancelText, DialogResult callback)
    {
        PopupDialog prefab = Resources.Load(PopupDialogResourcePath, typeof(PopupDialog)) as PopupDialog;
        if (prefab == null)
        {
            Debug.LogError(kMissingPrefabError);
            return;
        }
        PopupDialog dialog = (PopupDialog)Instantiate(prefab, prefab.transform.position, prefab.transform.rotation);
        dialog.Fill(title, message, cancelText, callback);
    }

    void Fill(string title, string message, string cancelText, DialogResult callback)
    {
        if (titleLabel != null)
            titleLabel.text = title;
        if (messageLabel != null)
            messageLabel.text = message;
        InputButton confirm = confirmButton != null ? confirmButton.GetComponent<InputButton>() : null;
        if (confirm != null)
            confirm.SetCallback(Confirm);
        if (string.IsNullOrEmpty(cancelText) && cancelButton != null)
        {
            cancelButton.SetActiveWithChildren(false);
            if (confirmButton != null)
            {
                Vector3 p = confirmButton.transform.localPosition;
                confirmButton.transform.localPosition = new Vector3(0.0f, p.y, p.z);
            }
        }
        if (cancelLabel != null)
            cancelLabel.text = cancelText;
        InputButton cancel = cancelButton != null ? cancelButton.GetComponent<InputButton>() : null;
        if (cancel != null)
            cancel.SetCallback(Cancel);
        resultCallback = callback;
        Open();
    }

    // Only a dialog opened by Show holds the keyboard and answers keys.
    void Open()
    {
        m_Counted = true;
        s_OpenCount++;
        KeyInput.KeysEnabled = false;
    }

    void OnDestroy()
    {
        if (!m_Counted)
            return;
        m_Counted = false;
        s_OpenCount--;
        if (s_OpenCount <= 0)
        {
            s_OpenCount = 0;
            KeyInput.KeysEnabled = true;
        }
    }

    void Update()
    {
        if (!m_Counted)
            return;
        // Read past the keyboard switch, which the dialog itself holds off.
        if (Input.GetKeyDown(KeyCode.Return))
            Confirm();
        else if (Input.GetKeyDown(KeyCode.Escape))
            Cancel();
    }

    public void Confirm()
    {
        // A click and a key in one frame answer once.
        if (m_Answered)
            return;
        m_Answered = true;
        if (resultCallback != null)
            resultCallback(true);
        Destroy(gameObject);
    }

    public void Cancel()
    {
        if (m_Answered || cancelButton == null || !cancelButton.active)
            return;
        m_Answered = true;
        if (resultCallback != null)
            resultCallback(false);
        Destroy(gameObject);
    }
}
