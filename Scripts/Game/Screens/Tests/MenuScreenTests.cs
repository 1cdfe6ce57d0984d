using System;
using System.Collections.Generic;
using System.Runtime.InteropServices;
using QuarnEngine;
using QuarnTesting;

namespace ScreensTests
{
    public class MenuScreenTests
    {
        static TextLabel Label(string name)
        {
            return new GameObject(name).AddComponent<TextLabel>();
        }

        // The plain log lines since the last call.
        static List<string> Logged()
        {
            List<string> lines = new List<string>();
            foreach (string line in EngineState.TakeLog())
            {
                if (line.StartsWith("log "))
                    lines.Add(line.Substring(4));
            }
            return lines;
        }

        [Test]
        public void WithoutAMenuTheSwitchIsOffAndTheBindingsDoNothing()
        {
            ScreensScene.Clear();
            MenuScreen.Instance = null;
            MenuScreen.SwitchOn = true;
            MenuScreen.GameCenterPanelVisible = true;
            Assert.IsFalse(MenuScreen.SwitchOn);
            Assert.AreEqual(new List<string>(), ScreensScene.Problems());
        }

        [Test]
        public void TheMenuStartsInOrderAndItsLabelsFollowTheServices()
        {
            ScreensScene.Clear();
            ConnectedFacebook facebook = ConnectedFacebook.Make();
            new GameObject("Chatter service").AddComponent<RefusingTwitter>();
            TextLabel facebookStatus = Label(MenuScreen.FacebookStatusLabelObject);
            TextLabel twitterStatus = Label(MenuScreen.TwitterStatusLabelObject);
            TextLabel switchLabel = Label(MenuScreen.SwitchLabelObject);
            Hideable switchPanel = new GameObject(MenuScreen.SwitchPanelObject).AddComponent<Hideable>();
            GameObject hidden = new GameObject(MenuScreen.MenuHiddenObject);
            InputButton facebookToggle = new GameObject(MenuScreen.FacebookToggleButtonObject).AddComponent<InputButton>();
            InputButton twitterToggle = new GameObject(MenuScreen.TwitterToggleButtonObject).AddComponent<InputButton>();
            EngineState.TakeLog();
            MenuScreen menu = new GameObject("Menu").AddComponent<MenuScreen>();
            Assert.AreSame(menu, MenuScreen.Instance);
            ScreensScene.Frames(3);
            List<string> logged = Logged();
            int available = logged.IndexOf(MenuScreen.GameCenterAvailableLog + "False");
            int unavailable = logged.IndexOf(MenuScreen.GameCenterUnavailableLog);
            int done = logged.IndexOf(MenuScreen.MenuStartDoneLog);
            Assert.IsTrue(available >= 0 && available < unavailable && unavailable < done, string.Join(" | ", logged.ToArray()));
            Assert.IsFalse(hidden.active, "the hidden object is put away at start");
            Assert.AreEqual(MenuScreen.ConnectedText, facebookStatus.text);
            Assert.AreEqual(MenuScreen.DisconnectedText, twitterStatus.text);
            // A login made elsewhere (a share on the play level) turns the
            // toggle on with its status, though nobody tapped it.
            Assert.IsTrue(facebookToggle.GetState(), "the friends toggle shows the login");
            Assert.IsFalse(twitterToggle.GetState(), "the chatter toggle shows no login");

            facebook.loggedIn = false;
            ScreensScene.Frames(1);
            Assert.AreEqual(MenuScreen.DisconnectedText, facebookStatus.text);
            Assert.IsFalse(facebookToggle.GetState(), "and follows the logout");

            // A service that goes is followed by the one that takes its place.
            QuarnEngine.Object.DestroyImmediate(facebook.gameObject);
            ConnectedFacebook.Make();
            ScreensScene.Frames(1);
            Assert.AreEqual(MenuScreen.ConnectedText, facebookStatus.text);

            // switch value, label text, panel heading (1 showing, -1 hiding)
            object[][] cases =
            {
                new object[] { false, MenuScreen.SwitchOffText, -1.0f },
                new object[] { true, MenuScreen.SwitchOnText, 1.0f },
            };
            foreach (object[] c in cases)
            {
                MenuScreen.SwitchOn = (bool)c[0];
                Assert.AreEqual((bool)c[0], MenuScreen.SwitchOn);
                Assert.AreEqual((string)c[1], switchLabel.text);
                Assert.AreEqual((float)c[2], switchPanel.direction);
            }
        }

        // The scoreboard panel as the menu scene holds it: hidden at its own
        // start, sliding down out of sight.
        static Hideable ScoreboardPanel()
        {
            Hideable panel = new GameObject(MenuScreen.GameCenterPanelObject).AddComponent<Hideable>();
            panel.startHidden = true;
            panel.hiddenOffset = new Vector3(0, -200, 0);
            return panel;
        }

        // The scoreboard's switch is a preference: the next menu's switch,
        // bound to the same operation, reads the choice back, and its panel
        // (there while the scoreboard is, its player signed in) stands as the
        // switch says once the panel's own start has run, with no tap. The
        // next menu is made in its level's order: the switch before the
        // panel (so the switch is bound, and shows the panel, before the
        // panel's own start places it), the menu's controller after both.
        [Test]
        public void TheScoreboardSwitchKeepsItsChoiceForTheNextMenu()
        {
            foreach (bool kept in new[] { true, false })
            {
                string state = WithGameCenter(true, true);
                try
                {
                    PlayerPrefs.SetInt(MenuScreen.ScoreboardShownKey, kept ? 0 : 1);
                    ScoreboardPanel();
                    new GameObject("Menu").AddComponent<MenuScreen>();
                    ScreensScene.Frames(2);
                    MenuScreen.GameCenterPanelVisible = kept;
                    Assert.AreEqual(kept ? 1 : 0, PlayerPrefs.GetInt(MenuScreen.ScoreboardShownKey, -1));

                    // The next visit of the menu.
                    ScreensScene.Clear();
                    InputButton toggle = new GameObject("Scoreboard Switch").AddComponent<InputButton>();
                    toggle.TargetSpec = "MenuScreen.GameCenterPanelVisible";
                    Hideable panel = ScoreboardPanel();
                    new GameObject("Menu").AddComponent<MenuScreen>();
                    ScreensScene.Frames(30);
                    Assert.IsTrue(panel.gameObject.active, "the scoreboard is there");
                    Assert.AreEqual(kept, toggle.GetState(), "the switch shows the kept choice " + kept);
                    Assert.AreEqual(kept, panel.IsVisible, "the panel shows the kept choice " + kept);
                    Assert.AreEqual(kept ? 0.0f : -200.0f, panel.transform.position.y, "the panel stands where the choice puts it");
                }
                finally
                {
                    PlayerPrefs.SetInt(MenuScreen.ScoreboardShownKey, 0);
                    EndGameCenter(state);
                }
            }
        }

        // The status labels are written only when their text differs from
        // the answer: a text written over them, even a copy of the answer,
        // and a login that changes after many steady frames are each put
        // right within a frame, and a label that goes stops only itself.
        [Test]
        public void TheStatusLabelsFollowTheirAnswerWhateverElseWritesThem()
        {
            ScreensScene.Clear();
            ConnectedFacebook facebook = ConnectedFacebook.Make();
            new GameObject("Chatter service").AddComponent<RefusingTwitter>();
            TextLabel facebookStatus = Label(MenuScreen.FacebookStatusLabelObject);
            TextLabel twitterStatus = Label(MenuScreen.TwitterStatusLabelObject);
            new GameObject("Menu").AddComponent<MenuScreen>();
            ScreensScene.Frames(30);
            // The start's warnings (no scoreboard, no server configuration).
            EngineState.TakeLog();

            // written over both labels, the friends login, friends label, chatter label
            object[][] cases =
            {
                new object[] { "Elsewhere", true, MenuScreen.ConnectedText, MenuScreen.DisconnectedText },
                new object[] { new string(MenuScreen.DisconnectedText.ToCharArray()), true, MenuScreen.ConnectedText, MenuScreen.DisconnectedText },
                new object[] { null, false, MenuScreen.DisconnectedText, MenuScreen.DisconnectedText },
                new object[] { MenuScreen.ConnectedText, false, MenuScreen.DisconnectedText, MenuScreen.DisconnectedText },
                new object[] { null, true, MenuScreen.ConnectedText, MenuScreen.DisconnectedText },
            };
            foreach (object[] c in cases)
            {
                string written = (string)c[0];
                if (written != null)
                {
                    facebookStatus.text = written;
                    twitterStatus.text = written;
                }
                facebook.loggedIn = (bool)c[1];
                ScreensScene.Frames(1);
                string label = written ?? "nothing";
                Assert.AreEqual((string)c[2], facebookStatus.text, label);
                Assert.AreEqual((string)c[3], twitterStatus.text, label);
            }

            QuarnEngine.Object.DestroyImmediate(facebookStatus.gameObject);
            twitterStatus.text = "Elsewhere";
            ScreensScene.Frames(1);
            Assert.AreEqual(MenuScreen.DisconnectedText, twitterStatus.text);
            Assert.AreEqual(new List<string>(), ScreensScene.Problems());
        }

        // The level the last fade asked for, from the loader's complaint
        // (the test host has no levels).
        static string LevelAskedFor()
        {
            string asked = null;
            foreach (string line in EngineState.TakeLog())
            {
                int start = line.IndexOf("Level '");
                if (start < 0)
                    continue;
                start += 7;
                asked = line.Substring(start, line.IndexOf('\'', start) - start);
            }
            return asked;
        }

        static SoundManager Sound()
        {
            GameObject go = new GameObject("Sound");
            go.AddComponent<AudioSource>();
            GameObject sfx = new GameObject(SoundManager.SfxSourceName);
            sfx.transform.parent = go.transform;
            sfx.AddComponent<AudioSource>();
            sfx.AddComponent<AudioSource>();
            return go.AddComponent<SoundManager>();
        }

        // A mascot done with its introduction, its face on another clip than
        // the face strip that an interruption shows.
        static SpriteAnimator Mascot()
        {
            Notifier.Played = true;
            SpriteAnimator face = new GameObject("Face").AddComponent<SpriteAnimator>();
            foreach (string clip in new[] { "Talking", MascotAnimator.MascotFaceStrip })
            {
                SpriteAnimator.SpriteClip made = new SpriteAnimator.SpriteClip();
                made.name = clip;
                face.clips.Add(made);
            }
            Notifier notifier = new GameObject("Notifier").AddComponent<Notifier>();
            notifier.Face = face;
            return face;
        }

        [Test]
        public void EachLevelChangeQuietsTheMascotSwitchesMusicAndModeThenFadesToItsLevel()
        {
            // operation, music track after (0 = unchanged), tutorial flag after (null = unchanged), level
            object[][] cases =
            {
                new object[] { "PlayGame", 1, false, MenuScreen.GameLevelName },
                new object[] { "PlayGameAlternate", 2, true, MenuScreen.GameLevelName },
                new object[] { "GoToHighscores", 1, null, MenuScreen.HighscoreLevelName },
                new object[] { "GoToInfo", 0, null, MenuScreen.InfoLevelName },
                new object[] { "GoToMenu", 2, null, MenuScreen.MenuLevelName },
                new object[] { "PlayThirdLevel", 0, true, MenuScreen.ThirdPlayLevelName },
            };
            foreach (object[] c in cases)
            {
                foreach (bool flagBefore in new[] { false, true })
                {
                    string name = (string)c[0] + " with the flag " + flagBefore;
                    ScreensScene.Clear();
                    Sound();
                    ScreenFader fader = new GameObject("Fader").AddComponent<ScreenFader>();
                    SoundManager.PlayMusic(0);
                    SpriteAnimator face = Mascot();
                    ComboLevel.TutorialRequested = flagBefore;
                    typeof(MenuScreen).GetMethod((string)c[0]).Invoke(null, null);
                    Assert.AreEqual(MascotAnimator.MascotFaceStrip, face.CurrentClipName(), name + ": the mascot is quieted");
                    Assert.AreEqual((int)c[1], SoundManager.CurrentTrack, name + ": music");
                    Assert.AreEqual(1.0f, fader.fadeDirection, name + ": fading out");
                    Assert.IsTrue(fader.showLoadingImage, name);
                    Assert.AreEqual(flagBefore, ComboLevel.TutorialRequested, name + ": the mode waits for the fade");
                    EngineState.TakeLog();
                    ScreensScene.Frames(30);
                    bool flagAfter = c[2] == null ? flagBefore : (bool)c[2];
                    Assert.AreEqual(flagAfter, ComboLevel.TutorialRequested, name + ": mode");
                    Assert.AreEqual((string)c[3], LevelAskedFor(), name + ": level");
                    Assert.AreEqual(-1.0f, fader.fadeDirection, name + ": fading in");
                }
            }
        }

        // A mono 16-bit WAV of a 0.1 s tone at half amplitude.
        static byte[] ClickWav()
        {
            const int rate = 44100;
            const int frames = rate / 10;
            var stream = new System.IO.MemoryStream();
            var w = new System.IO.BinaryWriter(stream);
            w.Write(System.Text.Encoding.ASCII.GetBytes("RIFF"));
            w.Write(36 + frames * 2);
            w.Write(System.Text.Encoding.ASCII.GetBytes("WAVEfmt "));
            w.Write(16);
            w.Write((short)1);
            w.Write((short)1);
            w.Write(rate);
            w.Write(rate * 2);
            w.Write((short)2);
            w.Write((short)16);
            w.Write(System.Text.Encoding.ASCII.GetBytes("data"));
            w.Write(frames * 2);
            for (int i = 0; i < frames; i++)
                w.Write((short)(16000 * Math.Sin(2.0 * Math.PI * 600.0 * i / rate)));
            w.Flush();
            return stream.ToArray();
        }

        // The loudest sample the audio manager rendered (16 or 32 bits).
        static float Loudest(string path)
        {
            byte[] bytes = System.IO.File.ReadAllBytes(path);
            int bits = 0;
            int at = 12;
            float loudest = 0;
            while (at + 8 <= bytes.Length)
            {
                string id = System.Text.Encoding.ASCII.GetString(bytes, at, 4);
                int size = BitConverter.ToInt32(bytes, at + 4);
                int body = at + 8;
                if (id == "fmt ")
                    bits = BitConverter.ToInt16(bytes, body + 14);
                else if (id == "data")
                {
                    int end = size <= 0 || body + size > bytes.Length ? bytes.Length : body + size;
                    for (int i = body; i + bits / 8 <= end; i += bits / 8)
                    {
                        float v = bits == 32 ? BitConverter.ToSingle(bytes, i) : BitConverter.ToInt16(bytes, i) / 32768.0f;
                        loudest = Math.Max(loudest, Math.Abs(v));
                    }
                    break;
                }
                at = body + size + (size & 1);
            }
            return loudest;
        }

        // Every level change clicks: the click is the only clip the sound
        // manager has, so anything rendered is the click.
        [Test]
        public void EachLevelChangeClicks()
        {
            string[] operations = { null, "PlayGame", "PlayGameAlternate", "GoToHighscores", "GoToInfo", "GoToMenu", "PlayThirdLevel" };
            foreach (string operation in operations)
            {
                ScreensScene.Clear();
                string path = Scratch.PathOf("menu_click_" + Guid.NewGuid().ToString("N") + ".wav");
                EngineState.StartAudioRender(path, 44100, 735);
                try
                {
                    SoundManager sound = Sound();
                    sound.EffectClips = new[] { (AudioClip)EngineState.MakeAudioClip("Click", ClickWav()) };
                    new GameObject("Fader").AddComponent<ScreenFader>();
                    ScreensScene.Frames(10);
                    if (operation != null)
                        typeof(MenuScreen).GetMethod(operation).Invoke(null, null);
                    ScreensScene.Frames(60);
                    EngineState.TakeLog();
                }
                finally
                {
                    EngineState.FinishAudioRender();
                }
                float loudest = Loudest(path);
                System.IO.File.Delete(path);
                if (operation == null)
                    Assert.AreEqual(0.0f, loudest, "nothing sounds without a level change");
                else
                    Assert.IsTrue(loudest > 0.05f, operation + " clicks: loudest " + loudest);
            }
            ScreensScene.Clear();
        }

        [Test]
        public void TheInformationLevelHasASmallLayoutForScreensExactly480Wide()
        {
            // width, height, level
            object[][] cases =
            {
                new object[] { 479, 320, MenuScreen.InfoLevelName },
                new object[] { 480, 320, MenuScreen.InfoLevelSmallName },
                new object[] { 960, 640, MenuScreen.InfoLevelName },
            };
            foreach (object[] c in cases)
            {
                ScreensScene.Clear();
                // Landscape, so the long side is the width.
                Screen.orientation = ScreenOrientation.LandscapeLeft;
                EngineState.SetScreenSize((int)c[0], (int)c[1]);
                Assert.AreEqual((int)c[0], Screen.width);
                new GameObject("Fader").AddComponent<ScreenFader>();
                MenuScreen.GoToInfo();
                EngineState.TakeLog();
                ScreensScene.Frames(30);
                Assert.AreEqual((string)c[2], LevelAskedFor(), c[0] + " pixels wide");
            }
            ScreensScene.Clear();
        }

        [Test]
        public void TheServerConfigurationNamesTheKeysEntryInTheServiceSettings()
        {
            ScreensScene.Clear();
            ConfigurationHolder holder = new GameObject("ServerConfig").AddComponent<ConfigurationHolder>();
            holder.configValue = OnlineHighscores.ServiceKeyEntry;
            EngineState.AddResource(MenuScreen.ServerConfigResourcePath, holder);
            ScoreServiceStandIn.SetSettings("{ \"highscores\": { \"serviceKey\": \"from-settings\" } }");
            try
            {
                MenuScreen.ApplyServerConfiguration();
                Assert.AreEqual("from-settings", OnlineHighscores.ServiceKey);

                // A missing entry keeps the key and says which entry it missed.
                holder.configValue = "highscores.nothing";
                MenuScreen.ApplyServerConfiguration();
                Assert.AreEqual("from-settings", OnlineHighscores.ServiceKey);
                List<string> problems = ScreensScene.Problems();
                Assert.AreEqual(1, problems.Count);
                Assert.IsTrue((problems[0]).Contains(MenuScreen.MissingServiceKeyWarning + "highscores.nothing"), problems[0]);
            }
            finally
            {
                ScoreServiceStandIn.ClearSettings();
            }
        }

        // The local scoreboard of the store plug-ins, as the player reaches it.
        [DllImport("__Internal")] static extern void QuarnScoreboardConfigure(string settingsJson, string systemVersion, string stateFile);
        [DllImport("__Internal")] static extern void QuarnScoreboardSignIn(bool signedIn);
        [DllImport("__Internal")] static extern void QuarnStorePluginsRecordCalls(bool record);
        [DllImport("__Internal")] static extern string QuarnStorePluginsTakeCalls();
        [DllImport("__Internal")] static extern bool QuarnStorePluginsWaitForRequests(double seconds);
        [DllImport("__Internal")] static extern bool QuarnStorePluginsCloseScreen();
        [DllImport("__Internal")] static extern bool QuarnStorePluginsIsScreenShown();
        [DllImport("__Internal")] static extern void QuarnStorePluginsScreensCloseAtOnce(bool atOnce);

        static string ScoreboardSettings(bool enabled)
        {
            return "{\"enabled\":" + (enabled ? "true" : "false") + ",\"localPlayer\":{\"playerId\":\"G:menu\",\"alias\":\"Menu\"}," +
                   "\"players\":[],\"leaderboards\":{\"" + GameCenterHighscoreProvider.LeaderboardCategory + "\":\"Scores\"},\"achievements\":[]}";
        }

        // The scoreboard calls since the last look, without the questions
        // that only read state.
        static List<string> GameCenterCalls()
        {
            List<string> calls = new List<string>();
            foreach (string call in QuarnStorePluginsTakeCalls().Split(new[] { '\n' }, StringSplitOptions.RemoveEmptyEntries))
            {
                if (call.StartsWith("_gameCenter") && !call.StartsWith("_gameCenterIs") && !call.StartsWith("_gameCenterPlayer"))
                    calls.Add(call);
            }
            return calls;
        }

        static string WithGameCenter(bool enabled, bool signedIn)
        {
            ScreensScene.Clear();
            EngineState.SetPlatform(8);
            string state = Scratch.PathOf("menu-gc-" + Guid.NewGuid().ToString("N") + ".json");
            QuarnScoreboardConfigure(ScoreboardSettings(enabled), "4.1", state);
            QuarnStorePluginsScreensCloseAtOnce(false);
            QuarnScoreboardSignIn(signedIn);
            QuarnStorePluginsWaitForRequests(10.0);
            ScreensScene.Frames(1);
            QuarnStorePluginsRecordCalls(true);
            QuarnStorePluginsTakeCalls();
            EngineState.TakeLog();
            return state;
        }

        static void EndGameCenter(string state)
        {
            QuarnStorePluginsCloseScreen();
            QuarnStorePluginsWaitForRequests(10.0);
            QuarnStorePluginsRecordCalls(false);
            QuarnScoreboardConfigure(null, "4.1", "");
            QuarnStorePluginsScreensCloseAtOnce(true);
            ScreensScene.Clear();
            if (System.IO.File.Exists(state))
                System.IO.File.Delete(state);
        }

        [Test]
        public void TheGameCenterScreensOpenOnlyWithGameCenterAndAskForASignInFirst()
        {
            // Scoreboard on, signed in, operation; the calls it makes
            object[][] cases =
            {
                new object[] { false, false, "ShowLeaderboard", new string[0] },
                new object[] { false, false, "ShowAchievements", new string[0] },
                new object[] { true, false, "ShowLeaderboard", new[] { "_gameCenterAuthenticateLocalPlayer()" } },
                new object[] { true, false, "ShowAchievements", new[] { "_gameCenterAuthenticateLocalPlayer()" } },
                new object[] { true, true, "ShowLeaderboard", new[] { "_gameCenterShowLeaderboardWithTimeScope(2)" } },
                new object[] { true, true, "ShowAchievements", new[] { "_gameCenterShowAchievements()" } },
            };
            foreach (object[] c in cases)
            {
                string name = c[2] + (((bool)c[0]) ? " with the scoreboard" : " without the scoreboard") + (((bool)c[1]) ? ", signed in" : "");
                string state = WithGameCenter((bool)c[0], (bool)c[1]);
                try
                {
                    Assert.AreEqual((bool)c[0], GameCenterBinding.IsGameCenterAvailable(), name);
                    typeof(MenuScreen).GetMethod((string)c[2]).Invoke(null, null);
                    Assert.AreEqual(new List<string>((string[])c[3]), GameCenterCalls(), name);
                    Assert.AreEqual((bool)c[1], QuarnStorePluginsIsScreenShown(), name + ": a screen shows only for a signed-in player");
                }
                finally
                {
                    EndGameCenter(state);
                }
            }
        }

        [Test]
        public void TheGameCenterRowsShowWithinAFrameOfTheSignInAndGoWithTheSignOut()
        {
            string state = WithGameCenter(true, false);
            try
            {
                ConnectedFacebook.Make();
                new GameObject("Chatter service").AddComponent<RefusingTwitter>();
                // The scoreboard's buttons were left shown at the last visit.
                PlayerPrefs.SetInt(MenuScreen.ScoreboardShownKey, 1);
                GameObject panel = ScoreboardPanel().gameObject;
                GameObject row = new GameObject("Leaderboard row");
                row.transform.parent = panel.transform;
                new GameObject("Menu").AddComponent<MenuScreen>();
                Assert.IsTrue(panel.active, "The scoreboard is there: the rows are woken with it");
                ScreensScene.Frames(1);
                Assert.IsFalse(panel.active || row.active, "nobody signed in yet");
                ScreensScene.Frames(1);
                Assert.IsTrue(GameCenterCalls().Contains("_gameCenterAuthenticateLocalPlayer()"), "the menu asks for a sign-in");

                // The local player signs in as asked.
                QuarnStorePluginsWaitForRequests(10.0);
                Assert.IsTrue(GameCenterBinding.IsPlayerAuthenticated());
                ScreensScene.Frames(1);
                Assert.IsTrue(panel.active && row.active, "within one frame of the sign-in");
                ScreensScene.Frames(30);
                Assert.IsTrue(panel.GetComponent<Hideable>().IsVisible, "the panel turned on late stands as the kept choice says");
                Assert.AreEqual(0.0f, panel.transform.position.y);

                QuarnScoreboardSignIn(false);
                QuarnStorePluginsWaitForRequests(10.0);
                Assert.IsFalse(GameCenterBinding.IsPlayerAuthenticated());
                ScreensScene.Frames(1);
                Assert.IsFalse(panel.active || row.active, "gone with the sign-out");
            }
            finally
            {
                PlayerPrefs.SetInt(MenuScreen.ScoreboardShownKey, 0);
                EndGameCenter(state);
            }
        }
    }
}
