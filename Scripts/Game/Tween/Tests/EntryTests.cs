using System.Collections;
using QuarnEngine;
using QuarnTesting;

namespace TweenTests
{
    // The entry points, the back forms, the screen fade and the immediate
    // updates, and pausing a tween before or between its waits.
    public class EntryTests
    {
        static Hashtable Table(params object[] items)
        {
            return TweenEngine.BuildArguments(items);
        }

        static void AreClose(Vector3 expected, Vector3 actual, double tolerance, string what)
        {
            Assert.AreEqual(expected.x, actual.x, tolerance, what + " x");
            Assert.AreEqual(expected.y, actual.y, tolerance, what + " y");
            Assert.AreEqual(expected.z, actual.z, tolerance, what + " z");
        }

        static Hashtable Registered(int index)
        {
            return (Hashtable)TweenEngine.registry[index];
        }

        [Test]
        public void FullFormsWriteTheirKindOnACopyOfTheCallersTable()
        {
            Tweens.Clear();
            GameObject target = new GameObject("Target");
            Hashtable mine = Table("DELTA", new Vector3(1, 0, 0), "duration", 2, "_type", "mine", "curve", "Spring");
            TweenEngine.TravelRelative(target, mine);
            Hashtable launched = Registered(0);
            Assert.AreEqual("travel", launched["_type"]);
            Assert.AreEqual("relative", launched["_method"]);
            Assert.AreEqual("Spring", launched["curve"], "a caller's curve survives");
            Assert.AreEqual("mine", mine["_type"], "the caller's table keeps its own entries");
            Assert.IsFalse(mine.Contains("_method"));
            Assert.AreEqual(2.0f, mine["duration"], "but its numbers became floats");

            // (entry point, type, method, curve written)
            object[][] forms = {
                new object[] { "TintGoal", "tint", "goal", EaseType.Linear },
                new object[] { "SoundGoal", "sound", "goal", EaseType.Linear },
                new object[] { "KickLocation", "kick", "location", EaseType.KickCurve },
                new object[] { "KickSize", "kick", "size", EaseType.KickCurve },
                new object[] { "KickOrientation", "kick", "orientation", EaseType.KickCurve },
                new object[] { "TweenByVector", "jitter", "location", null },
                new object[] { "JitterSize", "jitter", "size", null },
                new object[] { "JitterOrientation", "jitter", "orientation", null },
                new object[] { "TurnOffset", "turn", "offset", null },
                new object[] { "SizeOffset", "size", "offset", null },
                new object[] { "PlayClip", "playclip", null, null },
            };
            foreach (object[] form in forms)
            {
                Tweens.Clear();
                GameObject on = new GameObject("On");
                Hashtable table = Table("_method", "old", "with_children", false);
                if ((string)form[0] == "KickLocation")
                    table["curve"] = "Linear";
                typeof(TweenEngine).GetMethod((string)form[0], new[] { typeof(GameObject), typeof(Hashtable) }).Invoke(null, new object[] { on, table });
                Hashtable written = Registered(0);
                Assert.AreEqual(form[1], written["_type"], (string)form[0]);
                Assert.AreEqual(form[2] ?? "old", written["_method"], (string)form[0] + " method");
                Assert.AreEqual(form[3], written["curve"], (string)form[0] + " curve");
            }
        }

        [Test]
        public void GoalFormsCopyATransformGoalAtLaunch()
        {
            Tweens.Clear();
            GameObject marker = new GameObject("Marker");
            marker.transform.position = new Vector3(3, 0, 0);
            marker.transform.eulerAngles = new Vector3(0, 90, 0);
            marker.transform.localScale = new Vector3(2, 2, 2);
            GameObject mover = new GameObject("Mover");
            TweenEngine.TravelGoal(mover, Table("location", marker.transform, "duration", 0.5f));
            Hashtable launched = Registered(0);
            Assert.AreEqual(new Vector3(3, 0, 0), launched["location"]);
            AreClose(new Vector3(0, 90, 0), (Vector3)launched["orientation"], 1e-4, "orientation");
            Assert.AreEqual(new Vector3(2, 2, 2), launched["size"]);
            marker.transform.position = new Vector3(-5, 0, 0);
            Tweens.Frames(6);
            AreClose(new Vector3(3, 0, 0), mover.transform.position, 1e-6, "where the marker was");

            // A look keeps its Transform and has only its pose copied beside it.
            Tweens.Clear();
            marker = new GameObject("Marker");
            TweenEngine.FaceGoal(new GameObject("Looker"), Table("face_target", marker.transform));
            Assert.AreSame(marker.transform, Registered(0)["face_target"]);
            Assert.IsTrue(Registered(0).Contains("location") && !Registered(0).Contains("size"));
        }

        [Test]
        public void TintFormsLaunchOnTheWholeHierarchyWithoutChildCallbacks()
        {
            Tweens.Clear();
            GameObject parent = Tweens.Probe("Parent");
            GameObject first = Tweens.Probe("First");
            GameObject second = Tweens.Probe("Second");
            GameObject grandchild = Tweens.Probe("Grandchild");
            first.transform.parent = parent.transform;
            second.transform.parent = parent.transform;
            grandchild.transform.parent = first.transform;
            TweenEngine.TintGoal(parent, Table("a", 0.5f, "duration", 0.25f, "on_end", "Ended"));
            Assert.AreEqual(4, TweenEngine.CountAllTweens());
            Assert.AreSame(parent, Registered(0)["_object"], "the parent last, so newest");
            Assert.AreSame(grandchild, Registered(3)["_object"], "deepest first");
            Assert.IsFalse(Registered(0).Contains("_child"));
            Assert.AreEqual(true, Registered(1)["_child"]);
            Tweens.Frames(4);
            Assert.AreEqual(new[] { "end" }, Tweens.Take(), "one callback: the parent's");

            Tweens.Clear();
            parent = new GameObject("Parent");
            new GameObject("Child").transform.parent = parent.transform;
            TweenEngine.TintGoal(parent, Table("a", 0.5f, "with_children", false));
            Assert.AreEqual(1, TweenEngine.CountAllTweens());
        }

        [Test]
        public void TweenGenericRefusesWhatItCannotEase()
        {
            // (table, method word or null for an error)
            object[][] cases = {
                new object[] { Table("origin", 1, "goal", 5, "on_step", "Got"), "number" },
                new object[] { Table("origin", 1.5, "goal", 5.0, "on_step", "Got"), "number" },
                new object[] { Table("origin", new Rect(0, 0, 1, 1), "goal", new Rect(1, 1, 1, 1), "on_step", "Got"), "area" },
                new object[] { Table("origin", "text", "goal", "more", "on_step", "Got"), null },
                new object[] { Table("origin", new Vector4(0, 0, 0, 0), "goal", new Vector4(1, 1, 1, 1), "on_step", "Got"), null },
                new object[] { Table("origin", 0, "goal", 1), null },
                new object[] { Table("goal", 1, "on_step", "Got"), null },
            };
            foreach (object[] c in cases)
            {
                Tweens.Clear();
                TweenEngine.TweenGeneric(new GameObject("Free"), (Hashtable)c[0]);
                if (c[1] == null)
                {
                    Assert.AreEqual(0, TweenEngine.CountAllTweens());
                    Assert.AreEqual(1, Tweens.Problems().Count, "one error");
                    continue;
                }
                Assert.AreEqual(c[1], Registered(0)["_method"]);
                Assert.AreEqual(EaseType.Linear, Registered(0)["curve"]);
            }
        }

        [Test]
        public void BackFormsStartAtTheGivenStateAndTweenBack()
        {
            // Fade back from nothing to the colour the GUI texture had.
            Tweens.Clear();
            GameObject faded = new GameObject("Faded");
            GUITexture texture = (GUITexture)faded.AddComponent("GUITexture");
            texture.color = new Color(0.5f, 0.5f, 0.5f, 1);
            TweenEngine.FadeBack(faded, 0, 0.5f);
            Assert.AreEqual(0.0, texture.color.a, 0.0, "at once");
            Assert.IsFalse(Registered(0).Contains("opacity"));
            Assert.AreEqual(new Color(0.5f, 0.5f, 0.5f, 1), Registered(0)["tint"]);
            Tweens.Frames(6);
            Assert.AreEqual(1.0, texture.color.a, 0.0, "back to where it was");

            // Nothing to colour: nothing changes and the end is clear.
            Tweens.Clear();
            TweenEngine.TintBack(new GameObject("Bare"), new Color(1, 0, 0, 1), 1);
            Assert.AreEqual(new Color(0, 0, 0, 0), Registered(0)["tint"]);

            // A path back: jump to its first point and come home at its end.
            Vector3 a = new Vector3(1, 0, 0), b = new Vector3(2, 0, 0), p = new Vector3(0, 0, 3);
            foreach (Vector3[] points in new[] { new[] { a, b }, new[] { a, b, p } })
            {
                Tweens.Clear();
                GameObject mover = new GameObject("Mover");
                mover.transform.position = p;
                TweenEngine.TravelBack(mover, Table("waypoints", points));
                Assert.AreEqual(a, mover.transform.position, "jumped to the first point");
                Vector3[] stored = (Vector3[])Registered(0)["waypoints"];
                Assert.AreEqual(new[] { a, b, p }, stored, "the path ends at home");
            }

            // Location wins over x; size per axis; the look turns about its axis only.
            Tweens.Clear();
            GameObject placed = new GameObject("Placed");
            TweenEngine.TravelBack(placed, Table("location", new Vector3(0, 4, 0), "x", 9));
            Assert.AreEqual(new Vector3(0, 4, 0), placed.transform.position);
            Assert.AreEqual(Vector3.zero, Registered(0)["location"]);
            TweenEngine.SizeBack(placed, Table("y", 2));
            Assert.AreEqual(new Vector3(1, 2, 1), placed.transform.localScale);
            Assert.AreEqual(Vector3.one, Registered(0)["size"]);
            GameObject looker = new GameObject("Looker");
            TweenEngine.FaceBack(looker, Table("face_target", new Vector3(5, 5, 0), "turn_axis", "y"));
            AreClose(new Vector3(0, 90, 0), looker.transform.eulerAngles, 1e-3, "only about y");
            Assert.AreEqual("turn", Registered(0)["_type"]);
            AreClose(Vector3.zero, (Vector3)Registered(0)["orientation"], 1e-4, "back to the former rotation");
            TweenEngine.TurnBack(looker, Table("z", 30));
            AreClose(new Vector3(0, 90, 30), looker.transform.eulerAngles, 1e-3, "turn back starts turned");

            // Sound back needs a source and changes nothing without one.
            GameObject silent = new GameObject("Silent");
            int before = TweenEngine.CountAllTweens();
            TweenEngine.SoundBack(silent, 0, 2, 1);
            Assert.AreEqual(before, TweenEngine.CountAllTweens());
            Assert.AreEqual(1, Tweens.Problems().Count);
            AudioSource source = silent.AddComponent<AudioSource>();
            source.volume = 1;
            TweenEngine.SoundBack(silent, 0.25f, 2, 1);
            Assert.AreEqual(0.25, source.volume, 1e-6);
            Assert.AreEqual(2.0, source.pitch, 1e-6);
            Assert.AreEqual(1.0f, Registered(0)["loudness"]);
            Assert.AreEqual(0, Tweens.Problems().Count);
        }

        [Test]
        public void TheScreenFadeIsOneOverlayThatFadesFromInvisible()
        {
            Tweens.Clear();
            TweenEngine.screenFade = null;
            EngineState.SetScreenSize(8, 4);
            TweenEngine.FadeScreenGoal(1, 1);
            Assert.AreEqual(1, Tweens.Problems().Count, "no overlay yet");
            TweenEngine.SetScreenFadeDepth(3);
            TweenEngine.SetScreenFadeTexture(null);

            GameObject overlay = TweenEngine.AddScreenFade();
            Assert.IsNotNull(overlay);
            Assert.IsNull(TweenEngine.AddScreenFade(), "a second one is refused");
            Assert.AreEqual(1, Object.FindObjectsOfType(typeof(GUITexture)).Length);
            AreClose(new Vector3(0.5f, 0.5f, 999999), overlay.transform.position, 0.0, "centred at the fade depth");
            Assert.AreEqual(new Color(0.5f, 0.5f, 0.5f, 0), overlay.guiTexture.color);
            TweenEngine.SetScreenFadeDepth(7);
            Assert.AreEqual(7.0, overlay.transform.position.z, 0.0);

            TweenEngine.FadeScreenGoal(0.75f, 0.5f);
            Tweens.Frames(6);
            Assert.AreEqual(0.75, overlay.guiTexture.color.a, 1e-6, "faded to the delta");
            TweenEngine.FadeScreenBack(0, 0.5f);
            Assert.AreEqual(0.0, overlay.guiTexture.color.a, 0.0, "back starts clear");
            Tweens.Frames(6);
            Assert.AreEqual(0.75, overlay.guiTexture.color.a, 1e-6);

            TweenEngine.RemoveScreenFade();
            Tweens.Frames(1);
            GameObject again = TweenEngine.AddScreenFade();
            Assert.IsNotNull(again, "a new one after the old one went");
            Assert.AreEqual(0, Tweens.Problems().Count);
            TweenEngine.RemoveScreenFade();
        }

        [Test]
        public void WarmUpLeavesTheObjectWhereItIs()
        {
            Tweens.Clear();
            GameObject target = new GameObject("Target");
            target.transform.position = new Vector3(1, 2, 3);
            TweenEngine.WarmUp(target);
            Tweens.Frames(3);
            Assert.AreEqual(new Vector3(1, 2, 3), target.transform.position);
            Assert.AreEqual(0, TweenEngine.CountAllTweens());
            Assert.AreEqual(0, Tweens.Problems().Count);
        }

        // One damped step from a standing start closes this fraction of what is left
        // (k = 2 x frame time / smoothing time): (1 + k) / (1 + k + 0.48 k^2 + 0.235 k^3).
        static double Kept(double frame, double smoothing)
        {
            double k = 2.0 * frame / smoothing;
            return (1.0 + k) / (1.0 + k + 0.48 * k * k + 0.235 * k * k * k);
        }

        [Test]
        public void ImmediateUpdatesTakeOneDampedStepACall()
        {
            Tweens.Clear();
            EngineState.SetDeltaTime(1.0f / 30.0f);
            GameObject target = new GameObject("Target");
            TweenEngine.ResizeUpdate(target, new Vector3(2, 2, 2), 1);
            Assert.AreEqual(1.3767, target.transform.localScale.x, 1e-4, "the first step");
            Assert.AreEqual(0.6233, Kept(1.0 / 30.0, 0.05), 1e-4);
            TweenEngine.ResizeUpdate(target, new Vector3(2, 2, 2), 1);
            Assert.AreEqual(2.0 - 0.6233 * 0.6233, target.transform.localScale.y, 1e-4, "keeps the same share of the rest");

            // (update, table, smoothing time) on a 0 -> 1 move of x.
            object[][] cases = {
                new object[] { "travel", Table("x", 1, "duration", 2), 0.1 },
                new object[] { "travel", Table("x", 1), 0.05 },
                new object[] { "face", Table("face_target", new Vector3(10, 0, 0), "duration", 2), 0.015 },
                new object[] { "face", Table("face_target", new Vector3(10, 0, 0), "turn_time", 2, "duration", 9), 0.1 },
            };
            foreach (object[] c in cases)
            {
                GameObject moved = new GameObject("Moved");
                if ((string)c[0] == "travel")
                {
                    TweenEngine.TravelUpdate(moved, (Hashtable)c[1]);
                    Assert.AreEqual(1.0 - Kept(1.0 / 30.0, (double)c[2]), moved.transform.position.x, 1e-4, "travel " + c[2]);
                }
                else
                {
                    TweenEngine.FaceUpdate(moved, (Hashtable)c[1]);
                    Assert.AreEqual(90.0 * (1.0 - Kept(1.0 / 30.0, (double)c[2])), moved.transform.eulerAngles.y, 1e-3, "face " + c[2]);
                }
            }

            // A turn without a goal turns toward zero, the short way round.
            GameObject turned = new GameObject("Turned");
            turned.transform.eulerAngles = new Vector3(0, 350, 0);
            TweenEngine.TurnUpdate(turned, Table("duration", 1));
            Assert.AreEqual(350.0 + 10.0 * (1.0 - Kept(1.0 / 30.0, 0.05)), turned.transform.eulerAngles.y, 1e-3);

            // Tint: children first unless told otherwise; fade writes the alpha only.
            GameObject parent = new GameObject("Parent");
            Light lamp = parent.AddComponent<Light>();
            lamp.color = new Color(0, 0, 0, 1);
            GameObject child = new GameObject("Child");
            child.transform.parent = parent.transform;
            Light small = child.AddComponent<Light>();
            small.color = new Color(0, 0, 0, 1);
            TweenEngine.TintUpdate(parent, new Color(1, 0, 0, 1), 1);
            Assert.AreEqual(1.0 - Kept(1.0 / 30.0, 0.05), lamp.color.r, 1e-4);
            Assert.AreEqual(lamp.color.r, small.color.r, 1e-6, "the child too");
            TweenEngine.FadeUpdate(parent, Table("opacity", 0, "with_children", false));
            Assert.AreEqual(Kept(1.0 / 30.0, 0.05), lamp.color.a, 1e-4);
            Assert.AreEqual(1.0, small.color.a, 0.0, "the child is left alone");

            // Sound without a source and a look without a target log and change nothing.
            TweenEngine.BlendSoundUpdate(target, 0, 1, 1);
            TweenEngine.FaceUpdate(target, Table("duration", 1));
            Assert.AreEqual(2, Tweens.Problems().Count);

            EngineState.SetDeltaTime(0.1f);
            Assert.AreEqual(2.0, TweenEngine.ApproachFloat(0, 10, 2), 1e-5);
            Assert.AreEqual(new Rect(2, 0, 1, 1), TweenEngine.ApproachRect(new Rect(0, 0, 1, 1), new Rect(10, 0, 1, 1), 2));
        }

        [Test]
        public void TheApproachHelpersStepEveryComponentAsApproachFloatDoes()
        {
            // At a frame time of 0.1 s and speed 0.7, the difference times the
            // speed first and the speed times the frame time first round apart
            // for 3 and 9.9 (and alike for 0.7): a vector helper grouping its
            // products otherwise would miss ApproachFloat by the last bit.
            EngineState.SetDeltaTime(0.1f);
            const float speed = 0.7f;
            float step = speed * Time.deltaTime;
            Assert.AreNotEqual(TweenEngine.ApproachFloat(0, 3, speed), 0 + (3 - 0) * step, "the case tells the two orders apart");
            float[] to = { 3, 9.9f, 0.7f };
            Vector3 moved = TweenEngine.ApproachVector3(Vector3.zero, new Vector3(to[0], to[1], to[2]), speed);
            Vector2 slid = TweenEngine.ApproachVector2(Vector2.zero, new Vector2(to[0], to[1]), speed);
            float[] vector3 = { moved.x, moved.y, moved.z };
            float[] vector2 = { slid.x, slid.y };
            for (int i = 0; i < 3; i++)
                Assert.AreEqual(TweenEngine.ApproachFloat(0, to[i], speed), vector3[i], 0.0, "vector3 component " + i);
            for (int i = 0; i < 2; i++)
                Assert.AreEqual(TweenEngine.ApproachFloat(0, to[i], speed), vector2[i], 0.0, "vector2 component " + i);
        }

        [Test]
        public void ALookUpdateKeepsToItsAxisAndAFacePathTravelLooksWhereItGoes()
        {
            Tweens.Clear();
            EngineState.SetDeltaTime(1.0f / 30.0f);
            // (turn_axis, whether x may change)
            object[][] cases = { new object[] { "y", false }, new object[] { "Y", true } };
            foreach (object[] c in cases)
            {
                GameObject looker = new GameObject("Looker");
                TweenEngine.FaceUpdate(looker, Table("face_target", new Vector3(5, 5, 0), "turn_axis", c[0]));
                Vector3 angles = looker.transform.eulerAngles;
                Assert.IsTrue(angles.y > 1.0f, "turned about y with " + c[0]);
                Assert.AreEqual((bool)c[1], Mathf.Abs(Mathf.DeltaAngle(angles.x, 0)) > 1.0f, "x turned with " + c[0]);
            }

            GameObject traveller = new GameObject("Traveller");
            Hashtable mine = Table("location", new Vector3(10, 0, 0), "face_path", true);
            TweenEngine.TravelUpdate(traveller, mine);
            Assert.IsTrue(traveller.transform.eulerAngles.y > 1.0f, "turned toward where it is going");
            Assert.IsFalse(mine.Contains("face_target"), "the caller's table gets no face_target");
        }

        // Steps single frames until one records what; the records of those frames.
        static string[] FramesUntil(string what)
        {
            System.Collections.Generic.List<string> seen = new System.Collections.Generic.List<string>();
            for (int i = 0; i < 20 && !seen.Contains(what); i++)
            {
                Tweens.Frames(1);
                seen.AddRange(Tweens.Take());
            }
            Assert.IsTrue(seen.Contains(what), "no " + what + " within 20 frames");
            return seen.ToArray();
        }

        [Test]
        public void ATweenPausedBeforeItsWaitKeepsItsWholeDelayAndBeginsOnce()
        {
            Tweens.Clear();
            GameObject target = Tweens.Probe("Mover");
            // Game time has run, so a wait that never began has no start to count from.
            Tweens.Frames(4);
            TweenEngine tween = Tweens.Launch(target, "_type", "probe", "duration", 0.25, "start_delay", 0.45, "on_begin", "Began");
            TweenEngine.PauseTweens(target);
            Assert.AreEqual(0.45f, tween.startDelay, "nothing was waited yet");
            Tweens.Frames(3);
            Assert.AreEqual(new string[0], Tweens.Take());
            float resumed = Time.time;
            TweenEngine.ResumeTweens(target);
            Assert.AreEqual(new[] { "begin" }, FramesUntil("begin"));
            float waited = Time.time - resumed;
            Assert.IsTrue(waited > 0.45f - 1e-4f && waited < 0.45f + Tweens.kFrame + 1e-4f, "the whole delay: " + waited);
            Tweens.Frames(4);
            Assert.AreEqual(new[] { "apply 0", "apply 0.5", "apply 1" }, Tweens.Take(), "begun once");
            Assert.AreEqual(0.45f, tween.startDelay);
            Assert.AreEqual(0, Tweens.Problems().Count);
        }

        [Test]
        public void ATweenPausedDuringARestartDelayBeginsItsPassOnceAfterTheRest()
        {
            Tweens.Clear();
            GameObject target = Tweens.Probe("Mover");
            TweenEngine tween = Tweens.Launch(target, "_type", "probe", "duration", 0.125, "repeat", "restart", "start_delay", 0.45, "on_begin", "Began");
            Assert.AreEqual(new[] { "begin", "apply 0", "apply 1", "apply 0" }, FramesUntil("apply 1"), "a pass, then the restart delay");
            float restartedAt = Time.time;
            Tweens.Frames(2);
            TweenEngine.PauseTweens(target);
            float left = tween.startDelay;
            Assert.AreEqual(0.45 - (Time.time - restartedAt), left, 1e-4, "what was left of the restart delay");
            Assert.IsTrue(left > 0.0f);
            Tweens.Frames(8);
            Assert.AreEqual(new string[0], Tweens.Take(), "nothing while paused");
            float resumed = Time.time;
            TweenEngine.ResumeTweens(target);
            Assert.AreEqual(new[] { "begin" }, FramesUntil("begin"), "the pass begins once");
            float waited = Time.time - resumed;
            Assert.IsTrue(waited > left - 1e-4f && waited < left + Tweens.kFrame + 1e-4f, "the rest of the delay: " + waited);
            Assert.IsTrue(tween.restarted, "as a restart");
            Tweens.Frames(1);
            Assert.AreEqual(new[] { "apply 0" }, Tweens.Take());
            Tweens.Frames(1);
            Assert.AreEqual(new[] { "apply 1", "apply 0" }, Tweens.Take(), "and no second begin");
            Assert.AreEqual(0, Tweens.Problems().Count);
        }
    }
}
