using System.Collections;
using QuarnEngine;

// Scripts that download through WWW for the web-request tests; each writes
// what it sees through Trace.
namespace ScriptingTests
{
    public class WebFetcher : MonoBehaviour
    {
        // The last request started, so another call can dispose of it.
        public static WWW current;
        public static Texture2D textureBefore;
        public static Texture2D textureAfter;

        IEnumerator Fetch(string url)
        {
            WWW www = new WWW(url);
            current = www;
            Trace.Write("waiting " + www.isDone);
            yield return www;
            // A disposed request has no bytes to show, only its error.
            if (www.error == "WWW request was cancelled")
                Trace.Write("resumed: " + www.error);
            else
                Trace.Write("resumed: " + (www.error == null ? "no error" : "error") + ", " + www.bytes.Length + " bytes");
        }

        IEnumerator PostForm(string url)
        {
            Hashtable headers = new Hashtable();
            headers["X-Count"] = 3;
            WWW www = new WWW(url, System.Text.Encoding.ASCII.GetBytes("a=1"), headers);
            yield return www;
            Trace.Write(www.text);
        }

        IEnumerator FetchTexture(string url)
        {
            WWW www = new WWW(url);
            textureBefore = www.texture;
            yield return www;
            textureAfter = www.texture;
            Trace.Write("texture " + (textureBefore != textureAfter));
        }

        void DisposeCurrent()
        {
            current.Dispose();
        }

        void Abandon(string url)
        {
            current = new WWW(url);
        }
    }
}
