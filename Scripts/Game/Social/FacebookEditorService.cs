using System.Collections;
using System.Collections.Generic;
using QuarnEngine;

// The friends service in the editor: a login succeeds at once and ten fixed
// test users arrive a second later; nothing goes over the network.
public class FacebookEditorService : FacebookService
{
    public const string EditorPictureSize = Literals.EditorPictureSize;
    public const string EditorPictureSuffix = Literals.EditorPictureSuffix;

    static readonly string[,] s_TestUsers =
    {
        { "900001", "Alex Tester", "https://127.0.0.1/test-pictures/900001" },
        { "900002", "Editor Player", "https://127.0.0.1/test-pictures/900002" },
        { "900003", "Bailey Tester", "https://127.0.0.1/test-pictures/900003" },
        { "900004", "Casey Tester", "https://127.0.0.1/test-pictures/900004" },
        { "900005", "Devon Tester", "https://127.0.0.1/test-pictures/900005" },
        { "900006", "Emery Tester", "https://127.0.0.1/test-pictures/900006" },
        { "900007", "Finley Tester", "https://127.0.0.1/test-pictures/900007" },
        { "900008", "Gray Tester", "https://127.0.0.1/test-pictures/900008" },
        { "900009", "Harper Tester", "https://127.0.0.1/test-pictures/900009" },
        { "900010", "Indy Tester", "https://127.0.0.1/test-pictures/900010" },
    };

    bool loggedIn;

    public override bool IsLoggedIn()
    {
        return loggedIn;
    }

    public override void Init(string applicationId)
    {
    }

    protected override void PlatformLogin(bool silent)
    {
        loggedIn = true;
        OnLoginResult(true);
    }

    protected override void PlatformLogout()
    {
        loggedIn = false;
        OnLoginResult(false);
    }

    public override void GraphRequest(string path, string method, Dictionary<string, string> parameters)
    {
        Debug.Log("Friends (editor): graph request " + path);
    }

    protected override void FetchUserData(LoginCallback done)
    {
        StartCoroutine(FetchUserDataRoutine(done));
    }

    IEnumerator FetchUserDataRoutine(LoginCallback done)
    {
        yield return new WaitForSeconds(1.0f);
        ClearUsers();
        for (int i = 0; i < s_TestUsers.GetLength(0); i++)
            AddUser(i == 1, s_TestUsers[i, 0], s_TestUsers[i, 1], s_TestUsers[i, 2] + EditorPictureSize + EditorPictureSuffix);
        if (done != null)
            done();
    }
}
