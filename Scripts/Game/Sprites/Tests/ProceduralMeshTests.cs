using System;
using System.Net;
using System.Net.Sockets;
using System.Text;
using System.Threading;
using QuarnEngine;
using QuarnTesting;

namespace SpriteTests
{
    // An HTTP server on a loopback port of the system's choosing: "/tile.png"
    // answers a 2 x 2 PNG, anything else 404 (an answer, not a failure, to
    // a web request). One request per connection.
    sealed class LoopbackPictureServer : IDisposable
    {
        // Red over blue, 2 x 2.
        static readonly byte[] kPicture = { 137, 80, 78, 71, 13, 10, 26, 10, 0, 0, 0, 13, 73, 72, 68, 82, 0, 0, 0, 2, 0, 0, 0, 2, 8, 6, 0, 0, 0, 114, 182, 13, 36, 0, 0, 0, 17, 73, 68, 65, 84, 120, 156, 99, 248, 207, 192, 0, 66, 255, 25, 96, 12, 0, 67, 206, 7, 249, 88, 237, 102, 160, 0, 0, 0, 0, 73, 69, 78, 68, 174, 66, 96, 130 };

        readonly TcpListener m_Listener;
        readonly Thread m_Thread;

        public LoopbackPictureServer()
        {
            m_Listener = new TcpListener(IPAddress.Loopback, 0);
            m_Listener.Start();
            m_Thread = new Thread(Serve);
            m_Thread.IsBackground = true;
            m_Thread.Start();
        }

        public string Url(string path)
        {
            return "http://127.0.0.1:" + ((IPEndPoint)m_Listener.LocalEndpoint).Port + path;
        }

        void Serve()
        {
            try
            {
                while (true)
                {
                    using (TcpClient client = m_Listener.AcceptTcpClient())
                    {
                        NetworkStream stream = client.GetStream();
                        byte[] buffer = new byte[4096];
                        string request = "";
                        while (!request.Contains("\r\n\r\n"))
                        {
                            int read = stream.Read(buffer, 0, buffer.Length);
                            if (read <= 0)
                                break;
                            request += Encoding.ASCII.GetString(buffer, 0, read);
                        }
                        string[] words = request.Split(' ');
                        bool found = words.Length > 1 && words[1] == "/tile.png";
                        byte[] body = found ? kPicture : Encoding.ASCII.GetBytes("missing");
                        string head = (found ? "HTTP/1.1 200 OK" : "HTTP/1.1 404 Not Found") + "\r\nContent-Type: " +
                                      (found ? "image/png" : "text/plain") + "\r\nContent-Length: " + body.Length + "\r\nConnection: close\r\n\r\n";
                        byte[] headBytes = Encoding.ASCII.GetBytes(head);
                        stream.Write(headBytes, 0, headBytes.Length);
                        stream.Write(body, 0, body.Length);
                    }
                }
            }
            catch (Exception)
            {
                // The listener stopped.
            }
        }

        public void Dispose()
        {
            m_Listener.Stop();
        }
    }

    public class ProceduralMeshTests
    {
        const string kShader = "Shader \"Test/Downloaded\" { Properties { _MainTex (\"Picture\", 2D) = \"white\" {} } SubShader { Pass { } } }";

        static Vector3[] Rectangle(float width, float height)
        {
            return new Vector3[] { new Vector3(0, 0, 0), new Vector3(0, height, 0), new Vector3(width, height, 0), new Vector3(width, 0, 0) };
        }

        // Frames with the network serviced between them until the mesh
        // changes or the log has a warning; false when neither happens.
        static bool FramesUntilDone(ProceduralMesh procedural, Vector3[] before)
        {
            for (int frame = 0; frame < 500; frame++)
            {
                EngineState.ServiceWeb(0.01f);
                EngineState.PlayerFrame(0.02f);
                if (procedural.mesh != null && !Equal(before, procedural.mesh.vertices))
                    return true;
                if (s_Log.Length > 0 || (s_Log = EngineState.TakeLog()).Length > 0)
                    return true;
            }
            return false;
        }

        static string[] s_Log = new string[0];

        // A loopback address on which nothing listens: a port the system
        // just handed out and took back.
        static string ClosedPortUrl()
        {
            TcpListener probe = new TcpListener(IPAddress.Loopback, 0);
            probe.Start();
            int port = ((IPEndPoint)probe.LocalEndpoint).Port;
            probe.Stop();
            return "http://127.0.0.1:" + port + "/tile.png";
        }

        static bool Equal(Vector3[] a, Vector3[] b)
        {
            if (a.Length != b.Length)
                return false;
            for (int i = 0; i < a.Length; i++)
                if (a[i] != b[i])
                    return false;
            return true;
        }

        [Test]
        public void TheDownloadTexturesTheRectangleAtItsCurrentSize()
        {
            Sprites.Clear();
            using (LoopbackPictureServer server = new LoopbackPictureServer())
            {
                // url -> whether it loads
                object[][] cases =
                {
                    new object[] { server.Url("/tile.png"), true },
                    new object[] { ClosedPortUrl(), false },                 // nothing answers
                    new object[] { "ftp://127.0.0.1/tile.png", false },   // http and https only
                };
                foreach (object[] c in cases)
                {
                    string url = (string)c[0];
                    bool loads = (bool)c[1];
                    GameObject go = Sprites.Rendering("Downloaded");
                    go.GetComponent<MeshRenderer>().sharedMaterial = new Material((Shader)EngineState.MakeShader(kShader));
                    ProceduralMesh procedural = go.AddComponent<ProceduralMesh>();
                    procedural.url = url;
                    s_Log = new string[0];
                    EngineState.TakeLog();
                    EngineState.PlayerFrame(0.02f);
                    Assert.IsNotNull(procedural.mesh, url + ": built at the start");
                    Assert.AreSame(procedural.mesh, go.GetComponent<MeshFilter>().sharedMesh);
                    Assert.AreEqual(Rectangle(50, 50), procedural.mesh.vertices, url);
                    // Resized while the download runs: the rectangle follows once it is done.
                    procedural.width = 30;
                    procedural.height = 20;
                    Assert.IsTrue(FramesUntilDone(procedural, Rectangle(50, 50)), url + ": the download ends");
                    if (loads)
                    {
                        Assert.AreEqual(Rectangle(30, 20), procedural.mesh.vertices, url);
                        Assert.AreEqual(new Vector3(15, 10, 0), go.GetComponent<MeshRenderer>().bounds.center, url + ": bounds recalculated");
                        Texture2D texture = EngineState.MaterialTexture(go.GetComponent<MeshRenderer>().sharedMaterial, "_MainTex") as Texture2D;
                        Assert.IsNotNull(texture, url);
                        Assert.AreEqual(new int[] { 2, 2 }, new int[] { texture.width, texture.height }, url);
                        Assert.AreEqual(0, Sprites.Problems().Count, url);
                    }
                    else
                    {
                        Assert.AreEqual(Rectangle(50, 50), procedural.mesh.vertices, url + ": the first rectangle stays");
                        Assert.AreEqual(1, s_Log.Length, url + ": " + string.Join("|", s_Log));
                        Assert.IsTrue(s_Log[0].StartsWith("warning " + ProceduralMesh.LoadFailedPrefix + url + ProceduralMesh.LoadFailedInfix), s_Log[0]);
                    }
                    Release(go);
                }
            }
            Sprites.Clear();
        }

        static void Release(GameObject go)
        {
            QuarnEngine.Object.DestroyImmediate(go);
        }
    }
}
