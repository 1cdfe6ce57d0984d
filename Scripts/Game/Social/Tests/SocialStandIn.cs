using System;
using System.Diagnostics;
using System.IO;
using System.Runtime.InteropServices;
using QuarnEngine;
using QuarnTesting;

namespace SocialTests
{
    // The service stand-in of the source tree over plain http on the loopback
    // host, with the shipped settings; the native clients and the service
    // settings point at it while it runs.
    sealed class SocialStandIn : IDisposable
    {
        [DllImport("__Internal")] static extern void QuarnSocialConfigure(string facebookJson, string twitterJson, string loginFile);
        [DllImport("__Internal")] static extern void QuarnStorePluginsSetServiceSettings(string settingsJson);

        readonly Process m_Process;
        readonly string m_Folder;
        public readonly string LoginFile;
        public readonly int Port;

        readonly bool m_Secure;

        public SocialStandIn() : this(false)
        {
        }

        // secure: over https, with a test authority of its own that web
        // requests trust while it runs.
        public SocialStandIn(bool secure)
        {
            m_Secure = secure;
            string source = Environment.GetEnvironmentVariable("QUARN_SOURCE_DIR");
            Assert.IsNotNull(source, "QUARN_SOURCE_DIR names the source tree");
            m_Folder = Path.Combine(Path.GetTempPath(), "quarn-social-" + Guid.NewGuid().ToString("N"));
            Directory.CreateDirectory(m_Folder);
            LoginFile = Path.Combine(m_Folder, "social-logins.json");
            string services = Path.Combine(m_Folder, "Services.json");
            var start = new ProcessStartInfo("python3",
                "\"" + Path.Combine(source, "Tools/ServiceStandIn/service_stand_in.py") + "\" --services \"" +
                Path.Combine(source, "Content/Services.json") + "\" --write-services \"" + services + "\" --log \"" +
                Path.Combine(m_Folder, "requests.log") + "\"" +
                (secure ? " --tls-dir \"" + Path.Combine(m_Folder, "tls") + "\"" : ""));
            start.UseShellExecute = false;
            start.RedirectStandardInput = true;
            start.RedirectStandardOutput = true;
            m_Process = Process.Start(start);
            string port = m_Process.StandardOutput.ReadLine();
            Assert.IsTrue(!string.IsNullOrEmpty(port), "the stand-in started");
            Port = int.Parse(port);
            if (secure)
                Assert.IsTrue(EngineState.TrustAuthorities(Path.Combine(m_Folder, "tls", "authority.pem")), "the test authority is trusted");
            string settings = File.ReadAllText(services);
            QuarnStorePluginsSetServiceSettings(settings);
            Configure();
        }

        // One of the stand-in's commands (failing or redirecting the next
        // requests to a path), in force once this returns.
        public void Command(string line)
        {
            m_Process.StandardInput.WriteLine(line);
            m_Process.StandardInput.Flush();
            Assert.AreEqual("ok", m_Process.StandardOutput.ReadLine(), line);
        }

        // As a restarted player: the settings and the login file read again.
        public void Configure()
        {
            QuarnSocialConfigure(Setting("friends"), Setting("chatter"), LoginFile);
        }

        static string Setting(string name)
        {
            return StorePlugins.QuarnServiceSetting(name);
        }

        public string RequestLog
        {
            get { return File.ReadAllText(Path.Combine(m_Folder, "requests.log")); }
        }

        // Steps frames (answers, web requests, coroutines) until done or ten seconds.
        public static bool StepUntil(Func<bool> done)
        {
            for (int i = 0; i < 500 && !done(); i++)
            {
                StorePlugins.QuarnStorePluginsWaitForRequests(0.02);
                EngineState.ServiceWeb(0.02f);
                EngineState.PlayerFrame(0.02f);
            }
            return done();
        }

        public void Dispose()
        {
            StorePlugins.QuarnStorePluginsWaitForRequests(10.0);
            QuarnSocialConfigure(null, null, "");
            QuarnStorePluginsSetServiceSettings("{}");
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
