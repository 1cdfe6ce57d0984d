using System;
using System.Collections.Generic;
using System.Runtime.InteropServices;
using QuarnEngine;
using QuarnTesting;

namespace SocialTests
{
    // The service stand-in of the source tree on the loopback host, with the
    // shipped settings; the native clients and the service settings point at
    // it while it runs.
    sealed class SocialStandIn : IDisposable
    {
        [DllImport("__Internal")] static extern void QuarnSocialConfigure(string facebookJson, string twitterJson, string loginFile);
        [DllImport("__Internal")] static extern void QuarnStorePluginsSetServiceSettings(string settingsJson);

        readonly ServiceStandIn m_StandIn;
        public readonly string LoginFile;

        public SocialStandIn() : this(false)
        {
        }

        // secure: over https, with a test authority of its own that web
        // requests trust while it runs.
        public SocialStandIn(bool secure)
        {
            m_StandIn = new ServiceStandIn(ServiceStandIn.ShippedSettings, secure);
            LoginFile = m_StandIn.PathInFolder("social-logins.json");
            QuarnStorePluginsSetServiceSettings(m_StandIn.Settings);
            Configure();
        }

        public int Port
        {
            get { return m_StandIn.Port; }
        }

        // One of the stand-in's commands (failing or redirecting the next
        // requests to a path), in force once this returns.
        public void Command(string line)
        {
            m_StandIn.Command(line);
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
            get { return m_StandIn.RequestLog; }
        }

        // The logged lines of the requests to one path, in order.
        public List<string> Requests(string path)
        {
            return m_StandIn.Requests(path);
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
            m_StandIn.Dispose();
        }
    }
}
