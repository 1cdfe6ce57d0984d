using QuarnEngine;

// The showcase's popup button: a click opens a dialog with a confirm and a
// cancel button and logs the answer.
public class PopupShowcase : MonoBehaviour
{
    public string title = "Showcase";
    public string message = "A dialog over the level";
    public string cancelText = "Cancel";

    public static string LastAnswer = "";

    // The button's click.
    public void Open()
    {
        PopupDialog.Show(title, message, cancelText, Answered);
    }

    static void Answered(bool confirmed)
    {
        LastAnswer = confirmed ? "confirmed" : "cancelled";
        Debug.LogDiagnostic("Popup showcase: " + LastAnswer);
    }
}
