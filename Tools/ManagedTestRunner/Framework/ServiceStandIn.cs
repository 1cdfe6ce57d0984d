using System;
using System.Collections.Generic;
using System.Diagnostics;
using System.IO;

namespace QuarnTesting
{
    // The service stand-in of the source tree (Tools/ServiceStandIn) on the
    // loopback host, serving the settings given, in a folder of its own; it
    // logs every request it answers, one JSON line each. The test's
    // environment names the source tree (QUARN_SOURCE_DIR) and the
    // interpreter (QUARN_PYTHON; "python3" from the path when it does not).
    public sealed class ServiceStandIn : IDisposable
    {
        readonly Process m_Process;
        readonly string m_Folder;
        readonly bool m_Secure;
        // The settings with every section's address pointing here, as the
        // player reads them.
        public readonly string Settings;
        public readonly int Port;

        public static string SourceFolder
        {
            get
            {
                string source = Environment.GetEnvironmentVariable("QUARN_SOURCE_DIR");
                Assert.IsNotNull(source, "QUARN_SOURCE_DIR names the source tree");
                return source;
            }
        }

        // The settings the game ships with.
        public static string ShippedSettings
        {
            get { return File.ReadAllText(Path.Combine(SourceFolder, "Content/Services.json")); }
        }

        // settingsJson: the settings to serve (sections, their addresses and
        // their "standIn" switches); secure: over https, with a test
        // authority of its own that web requests trust while it runs.
        public ServiceStandIn(string settingsJson, bool secure = false)
        {
            m_Secure = secure;
            m_Folder = Scratch.PathOf("stand-in-" + Guid.NewGuid().ToString("N"));
            Directory.CreateDirectory(m_Folder);
            string input = Path.Combine(m_Folder, "Input.json");
            File.WriteAllText(input, settingsJson);
            string services = Path.Combine(m_Folder, "Services.json");
            // The interpreter the build found, not a version manager's shim
            // on the path: each start through the shim cost seconds on a
            // loaded machine, and a suite starts a stand-in per test.
            var start = new ProcessStartInfo(Environment.GetEnvironmentVariable("QUARN_PYTHON") ?? "python3",
                "\"" + Path.Combine(SourceFolder, "Tools/ServiceStandIn/service_stand_in.py") + "\" --services \"" + input +
                "\" --write-services \"" + services + "\" --log \"" + LogPath + "\"" +
                (secure ? " --tls-dir \"" + PathInFolder("tls") + "\"" : ""));
            start.UseShellExecute = false;
            start.RedirectStandardInput = true;
            start.RedirectStandardOutput = true;
            m_Process = Process.Start(start);
            string port = m_Process.StandardOutput.ReadLine();
            Assert.IsTrue(!string.IsNullOrEmpty(port), "the stand-in started");
            Port = int.Parse(port);
            if (secure)
                Assert.IsTrue(EngineState.TrustAuthorities(Path.Combine(PathInFolder("tls"), "authority.pem")), "the test authority is trusted");
            Settings = File.ReadAllText(services);
        }

        // One of the stand-in's commands (failing or redirecting the next
        // requests to a path), in force once this returns.
        public void Command(string line)
        {
            m_Process.StandardInput.WriteLine(line);
            m_Process.StandardInput.Flush();
            Assert.AreEqual("ok", m_Process.StandardOutput.ReadLine(), line);
        }

        // A file of the stand-in's folder, removed with it.
        public string PathInFolder(string name)
        {
            return Path.Combine(m_Folder, name);
        }

        string LogPath
        {
            get { return PathInFolder("requests.log"); }
        }

        public string RequestLog
        {
            get { return File.Exists(LogPath) ? File.ReadAllText(LogPath) : ""; }
        }

        // The logged lines of the requests to one path, in order.
        public List<string> Requests(string path)
        {
            var lines = new List<string>();
            foreach (string line in RequestLog.Split('\n'))
            {
                if (line.Contains("\"path\": \"" + path + "\""))
                    lines.Add(line);
            }
            return lines;
        }

        // Steps frames (web requests, coroutines) until done or ten seconds.
        public static bool StepUntil(Func<bool> done)
        {
            for (int i = 0; i < 500 && !done(); i++)
            {
                EngineState.ServiceWeb(0.02f);
                EngineState.PlayerFrame(0.02f);
            }
            return done();
        }

        public void Dispose()
        {
            if (m_Secure)
                EngineState.TrustAuthorities("");
            try
            {
                m_Process.StandardInput.Close();
                if (!m_Process.WaitForExit(5000))
                    m_Process.Kill();
            }
            catch (InvalidOperationException)
            {
            }
            Directory.Delete(m_Folder, true);
        }
    }
}
