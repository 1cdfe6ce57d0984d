using System.Collections.Generic;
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
            new GameObject("Twitter").AddComponent<RefusingTwitter>();
            TextLabel facebookStatus = Label(MenuScreen.FacebookStatusLabelObject);
            TextLabel twitterStatus = Label(MenuScreen.TwitterStatusLabelObject);
            TextLabel switchLabel = Label(MenuScreen.SwitchLabelObject);
            Hideable switchPanel = new GameObject(MenuScreen.SwitchPanelObject).AddComponent<Hideable>();
            GameObject hidden = new GameObject(MenuScreen.MenuHiddenObject);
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

            facebook.loggedIn = false;
            ScreensScene.Frames(1);
            Assert.AreEqual(MenuScreen.DisconnectedText, facebookStatus.text);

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
    }
}
