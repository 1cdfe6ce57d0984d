using System.Collections;
using QuarnEngine;
using QuarnTesting;

namespace TweenTests
{
    // What each kind of tween computes when it begins and shows every frame,
    // on the test clock. Where a single progress matters, the test sets it
    // and calls the tween's applier as the frames would.
    public class KindTests
    {
        static TweenEngine TweenOn(GameObject target)
        {
            TweenEngine[] tweens = target.GetComponents<TweenEngine>();
            Assert.AreEqual(1, tweens.Length, "one tween on " + target.name);
            return tweens[0];
        }

        static void ShowAt(TweenEngine tween, float progress)
        {
            tween.progress = progress;
            tween.applier();
        }

        static void AreClose(Vector3 expected, Vector3 actual, double tolerance, string what)
        {
            Assert.AreEqual(expected.x, actual.x, tolerance, what + " x");
            Assert.AreEqual(expected.y, actual.y, tolerance, what + " y");
            Assert.AreEqual(expected.z, actual.z, tolerance, what + " z");
        }

        static void AreClose(Color expected, Color actual, string what)
        {
            Assert.AreEqual(expected.r, actual.r, 1e-5, what + " r");
            Assert.AreEqual(expected.g, actual.g, 1e-5, what + " g");
            Assert.AreEqual(expected.b, actual.b, 1e-5, what + " b");
            Assert.AreEqual(expected.a, actual.a, 1e-5, what + " a");
        }

        static Hashtable Table(params object[] items)
        {
            return TweenEngine.BuildArguments(items);
        }

        [Test]
        public void MovesEndWhereTheirAppliersPutThem()
        {
            // (entry point, table, the x the object ends at) with the default curve:
            // goal appliers snap to their end, delta appliers stop where the curve does.
            object[][] cases = {
                new object[] { "relative", Table("delta", new Vector3(10, 0, 0)), 9.990234375 },
                new object[] { "offset", Table("x", 10), 9.990234375 },
                new object[] { "goal", Table("location", new Vector3(10, 0, 0)), 10.0 },
                new object[] { "goal x only", Table("x", 10, "location", new Vector3(3, 0, 0)), 3.0 },
            };
            foreach (object[] c in cases)
            {
                Tweens.Clear();
                GameObject mover = new GameObject("Mover");
                string form = (string)c[0];
                Hashtable table = (Hashtable)c[1];
                if (form == "relative") TweenEngine.TravelRelative(mover, table);
                else if (form == "offset") TweenEngine.TravelOffset(mover, table);
                else TweenEngine.TravelGoal(mover, table);
                Tweens.Frames(9);
                Assert.AreEqual(0, TweenEngine.CountAllTweens(), form + ": finished");
                Assert.AreEqual((double)c[2], mover.transform.position.x, 1e-5, form);
                Assert.AreEqual(0.0, mover.transform.position.y, 0.0, form);
            }
            Assert.AreEqual(0, Tweens.Problems().Count);
        }

        [Test]
        public void TurnsGoTheShorterWayAndDeltaTurnsStopWhereTheCurveDoes()
        {
            Tweens.Clear();
            GameObject turner = new GameObject("Turner");
            turner.transform.eulerAngles = new Vector3(0, 350, 0);
            TweenEngine.TurnGoal(turner, new Vector3(0, 10, 0), 1);
            Tweens.Frames(1);
            TweenEngine tween = TweenOn(turner);
            Assert.AreEqual(370.0, tween.vectors[1].y, 1e-3, "through 360, not back through 180");
            ShowAt(tween, 0.5f);
            Assert.IsTrue(tween.vectors[2].y > 350.0f && tween.vectors[2].y < 370.0f, "halfway stays on the short side");
            Tweens.Frames(9);
            Assert.AreEqual(10.0, turner.transform.eulerAngles.y, 1e-3);

            // A quarter turn in whole turns: exactly 90 with Linear, the curve's 1023/1024 without.
            object[][] quarter = { new object[] { "Linear", 90.0 }, new object[] { null, 89.912109375 } };
            foreach (object[] c in quarter)
            {
                Tweens.Clear();
                GameObject relative = new GameObject("Relative");
                Hashtable table = Table("delta", new Vector3(0, 0.25f, 0));
                if (c[0] != null)
                    table["curve"] = c[0];
                TweenEngine.TurnRelative(relative, table);
                Tweens.Frames(9);
                Assert.AreEqual((double)c[1], relative.transform.eulerAngles.y, 1e-3, "curve " + c[0]);
            }
            Assert.AreEqual(0, Tweens.Problems().Count);
        }

        [Test]
        public void ARateMakesTheDurationTheDistanceOverTheSpeed()
        {
            // (entry point, table, duration)
            object[][] cases = {
                new object[] { "turn", Table("orientation", new Vector3(0, 90, 0), "rate", 45), 2.0 },
                new object[] { "travel", Table("location", new Vector3(0, 0, -10), "rate", 2, "duration", 9), 5.0 },
                new object[] { "size", Table("size", new Vector3(1, 1, 5), "rate", 8), 0.5 },
                new object[] { "travel without rate", Table("location", new Vector3(0, 0, -10), "duration", 9), 9.0 },
            };
            foreach (object[] c in cases)
            {
                Tweens.Clear();
                GameObject target = new GameObject("Target");
                string form = (string)c[0];
                if (form == "turn") TweenEngine.TurnGoal(target, (Hashtable)c[1]);
                else if (form == "size") TweenEngine.SizeGoal(target, (Hashtable)c[1]);
                else TweenEngine.TravelGoal(target, (Hashtable)c[1]);
                Tweens.Frames(1);
                TweenEngine tween = TweenOn(target);
                Assert.AreEqual((double)c[2], tween.duration, 1e-5, form);
                if (form.StartsWith("travel"))
                    Assert.AreEqual(9.0f, tween.arguments["duration"], "the table keeps its duration");
            }
        }

        [Test]
        public void SizeEndsFollowTheirMethods()
        {
            // (method, table, start scale, end scale)
            object[][] cases = {
                new object[] { "goal", Table("y", 3), new Vector3(1, 2, 4), new Vector3(1, 3, 4) },
                new object[] { "relative", Table("delta", new Vector3(2, 1, 0.5f)), new Vector3(1, 2, 4), new Vector3(2, 2, 2) },
                new object[] { "relative", Table("z", 0.25f), new Vector3(1, 2, 4), new Vector3(1, 2, 1) },
                new object[] { "offset", Table("delta", new Vector3(1, -1, 0)), new Vector3(1, 2, 4), new Vector3(2, 1, 4) },
            };
            foreach (object[] c in cases)
            {
                Tweens.Clear();
                GameObject target = new GameObject("Target");
                target.transform.localScale = (Vector3)c[2];
                string method = (string)c[0];
                if (method == "goal") TweenEngine.SizeGoal(target, (Hashtable)c[1]);
                else if (method == "relative") TweenEngine.SizeRelative(target, (Hashtable)c[1]);
                else TweenEngine.SizeOffset(target, (Hashtable)c[1]);
                Tweens.Frames(10);
                AreClose((Vector3)c[3], target.transform.localScale, 1e-5, method);
            }
        }

        [Test]
        public void TintRowsFollowTheColourSourceTheObjectHas()
        {
            Tweens.Clear();
            GameObject drawn = new GameObject("Drawn");
            MeshRenderer renderer = drawn.AddComponent<MeshRenderer>();
            EngineState.SetMaterialCount(renderer, 3);
            Material[] materials = renderer.materials;
            for (int i = 0; i < 3; i++)
                materials[i].SetColor("_TintColor", new Color(0.1f * i, 0, 0, 1));
            TweenEngine.TintGoal(drawn, Table("tint", new Color(1, 1, 1, 1), "delta", 0.5f, "color_property", "_TintColor"));
            Tweens.Frames(1);
            TweenEngine tween = TweenOn(drawn);
            Assert.AreEqual(3, tween.colors.GetLength(0), "a row per material");
            for (int i = 0; i < 3; i++)
            {
                AreClose(new Color(0.1f * i, 0, 0, 1), tween.colors[i, 0], "start " + i);
                AreClose(new Color(1, 1, 1, 0.5f), tween.colors[i, 1], "delta sets the end alpha over tint " + i);
            }
            ShowAt(tween, 0.5f);
            for (int i = 0; i < 3; i++)
                AreClose(new Color(0.1f * i + (1 - 0.1f * i) * 0.5f, 0.5f, 0.5f, 0.75f), renderer.materials[i].GetColor("_TintColor"), "halfway " + i);

            // A material taken away after the begin leaves its row undriven.
            EngineState.SetMaterialCount(renderer, 2);
            ShowAt(tween, 1.0f);
            Assert.AreEqual(2, renderer.materials.Length);
            AreClose(new Color(1, 1, 1, 0.5f), renderer.materials[1].GetColor("_TintColor"), "the rows there are");
            Assert.AreEqual(0, Tweens.Problems().Count);

            // A GUI texture comes first: one row, and the renderer is left alone.
            Tweens.Clear();
            GameObject both = new GameObject("Both");
            GUITexture texture = (GUITexture)both.AddComponent("GUITexture");
            texture.color = new Color(0.5f, 0.5f, 0.5f, 1);
            MeshRenderer beside = both.AddComponent<MeshRenderer>();
            EngineState.SetMaterialCount(beside, 2);
            Color untouched = beside.materials[0].color;
            TweenEngine.TintGoal(both, Table("r", 1, "opacity", 0.25f, "duration", 0.25f));
            Tweens.Frames(4);
            AreClose(new Color(1, 0.5f, 0.5f, 0.25f), texture.color, "channels replace, opacity sets alpha");
            AreClose(untouched, beside.materials[0].color, "renderer untouched");

            // A light, and nothing at all.
            Tweens.Clear();
            GameObject lamp = new GameObject("Lamp");
            Light light = lamp.AddComponent<Light>();
            light.color = new Color(0, 0, 0, 1);
            TweenEngine.TintGoal(lamp, Table("g", 1, "duration", 0.25f));
            GameObject bare = new GameObject("Bare");
            TweenEngine.TintGoal(bare, Table("g", 1, "duration", 0.25f));
            Tweens.Frames(4);
            AreClose(new Color(0, 1, 0, 1), light.color, "light");
            Assert.AreEqual(0, TweenEngine.CountAllTweens());
            Assert.AreEqual(0, Tweens.Problems().Count);

            // A source destroyed mid-tween: nothing is shown and nothing else is driven.
            Tweens.Clear();
            GameObject dimmed = new GameObject("Dimmed");
            GUITexture gone = (GUITexture)dimmed.AddComponent("GUITexture");
            MeshRenderer kept = dimmed.AddComponent<MeshRenderer>();
            Color keptColor = kept.material.color;
            TweenEngine.TintGoal(dimmed, Table("g", 1, "duration", 0.25f));
            Tweens.Frames(1);
            Object.DestroyImmediate(gone);
            Tweens.Frames(4);
            AreClose(keptColor, kept.material.color, "another source on the object");
            Assert.AreEqual(0, Tweens.Problems().Count);
        }

        [Test]
        public void APhysicsMoveLeavesTheTransformAndAsksTheBody()
        {
            Tweens.Clear();
            GameObject body = new GameObject("Body");
            body.AddComponent<Rigidbody>();
            TweenEngine.TravelGoal(body, Table("location", new Vector3(4, 0, 0), "curve", "Linear"));
            Tweens.Frames(1);
            TweenEngine tween = TweenOn(body);
            Assert.IsTrue(tween.usesPhysics);
            Vector3 before = body.transform.position;
            ShowAt(tween, 0.5f);
            AreClose(before, body.transform.position, 0.0, "the transform keeps the old pose");
            AreClose(before, tween.positionBefore, 0.0, "before");
            AreClose(new Vector3(2, 0, 0), tween.positionAfter, 1e-6, "the pose handed to the body");

            // The same for a turn, in Euler angles.
            Tweens.Clear();
            GameObject spinner = new GameObject("Spinner");
            spinner.AddComponent<Rigidbody>();
            TweenEngine.TurnGoal(spinner, Table("orientation", new Vector3(0, 90, 0), "curve", "Linear"));
            Tweens.Frames(1);
            tween = TweenOn(spinner);
            Vector3 turned = spinner.transform.eulerAngles;
            ShowAt(tween, 0.5f);
            AreClose(turned, spinner.transform.eulerAngles, 1e-4, "the transform keeps the old rotation");
            AreClose(new Vector3(0, 45, 0), tween.positionAfter, 1e-3, "the rotation handed to the body");
        }

        [Test]
        public void WaypointPathsJoinCloseAndLookAhead()
        {
            Vector3 p = new Vector3(0, 5, 0), a = new Vector3(1, 0, 0), b = new Vector3(2, 1, 0), c = new Vector3(4, 0, 0);
            // (standing at, waypoints, join_path, control array)
            object[][] cases = {
                new object[] { p, new[] { a, b, c }, null, new[] { 2 * p - a, p, a, b, c, 2 * c - b } },
                new object[] { p, new[] { a, b, c }, false, new[] { 2 * a - b, a, b, c, 2 * c - b } },
                new object[] { a, new[] { a, b, c }, null, new[] { 2 * a - b, a, b, c, 2 * c - b } },
                new object[] { a, new[] { a, b, a }, null, new[] { b, a, b, a, b } },
            };
            foreach (object[] row in cases)
            {
                Tweens.Clear();
                GameObject mover = new GameObject("Mover");
                mover.transform.position = (Vector3)row[0];
                Hashtable table = Table("waypoints", row[1]);
                if (row[2] != null)
                    table["join_path"] = row[2];
                TweenEngine.TravelGoal(mover, table);
                Tweens.Frames(1);
                TweenEngine tween = TweenOn(mover);
                Vector3[] expected = (Vector3[])row[3];
                Assert.AreEqual(expected.Length, tween.vectors.Length, "control points");
                for (int i = 0; i < expected.Length; i++)
                    AreClose(expected[i], tween.path.points[i], 1e-5, "control " + i);
            }

            // Looking ahead: at 0.95 both the given 0.1 and the default 0.05 look at the end.
            foreach (object lookAhead in new object[] { 0.1f, null })
            {
                Tweens.Clear();
                GameObject mover = new GameObject("Mover");
                mover.transform.position = a;
                Hashtable table = Table("waypoints", new[] { a, b, c }, "face_path", true, "curve", "Linear");
                if (lookAhead != null)
                    table["look_ahead"] = lookAhead;
                TweenEngine.TravelGoal(mover, table);
                Tweens.Frames(1);
                TweenEngine tween = TweenOn(mover);
                ShowAt(tween, 0.95f);
                AreClose(c, (Vector3)tween.arguments["face_target"], 1e-4, "look point with " + lookAhead);
                AreClose(tween.path.Interpolate(0.95f), mover.transform.position, 1e-5, "on the path");
            }
            Assert.AreEqual(0, Tweens.Problems().Count);
        }

        [Test]
        public void ARestartedOffsetMovesOverTheSameStretchEveryPass()
        {
            Tweens.Clear();
            GameObject mover = new GameObject("Mover");
            TweenEngine.TravelOffset(mover, Table("delta", new Vector3(2, 0, 0), "duration", 0.5f, "repeat", "restart"));
            float reached = 0;
            for (int pass = 0; pass < 3; pass++)
            {
                Tweens.Frames(4);
                float x = mover.transform.position.x;
                Assert.IsTrue(x > 1.9f, "moved in pass " + pass);
                if (pass > 0)
                    Assert.AreEqual(reached, x, 1e-5, "the same stretch in pass " + pass);
                reached = x;
                // The pass ends: the restart puts the object back where it began.
                Tweens.Frames(1);
                Assert.AreEqual(0.0, mover.transform.position.x, 1e-5, "back at the start after pass " + pass);
            }
        }

        [Test]
        public void JittersStayInTheirShrinkingRangeAndEndAtTheStart()
        {
            Tweens.Clear();
            EngineState.SeedScriptRandom(12345);
            GameObject shaken = new GameObject("Shaken");
            shaken.transform.position = new Vector3(1, 2, 3);
            TweenEngine.TweenByVector(shaken, new Vector3(2, 0, 0), 1);
            Tweens.Frames(1);
            TweenEngine tween = TweenOn(shaken);
            float low = 1, high = 1;
            for (int i = 0; i < 200; i++)
            {
                ShowAt(tween, 0.75f);
                Vector3 at = shaken.transform.position;
                Assert.IsTrue(at.x >= 0.5f - 1e-5f && at.x <= 1.5f + 1e-5f, "x within start +- 0.5: " + at.x);
                Assert.AreEqual(2.0, at.y, 1e-5, "y");
                Assert.AreEqual(3.0, at.z, 1e-5, "z");
                low = Mathf.Min(low, at.x);
                high = Mathf.Max(high, at.x);
            }
            Assert.IsTrue(low < 0.75f && high > 1.25f, "the draws spread over the range");
            Tweens.Frames(9);
            AreClose(new Vector3(1, 2, 3), shaken.transform.position, 1e-6, "ends at the start");

            // Size and orientation jitters end at their start too.
            Tweens.Clear();
            GameObject other = new GameObject("Other");
            TweenEngine.JitterSize(other, new Vector3(0.5f, 0.5f, 0.5f), 0.5f);
            TweenEngine.JitterOrientation(other, new Vector3(0, 30, 0), 0.5f);
            Tweens.Frames(2);
            Assert.IsTrue(other.transform.localScale != Vector3.one, "shaking");
            Tweens.Frames(6);
            AreClose(Vector3.one, other.transform.localScale, 1e-6, "scale");
            AreClose(Vector3.zero, other.transform.eulerAngles, 1e-4, "angles");
            Assert.AreEqual(0, Tweens.Problems().Count);
        }

        [Test]
        public void KicksSwingByThePunchCurveAndComeBack()
        {
            Tweens.Clear();
            GameObject kicked = new GameObject("Kicked");
            TweenEngine.KickLocation(kicked, new Vector3(1, 0, -2), 1);
            GameObject sized = new GameObject("Sized");
            TweenEngine.KickSize(sized, new Vector3(1, 1, 1), 1);
            Tweens.Frames(1);
            TweenEngine location = TweenOn(kicked);
            Assert.AreEqual(EaseType.KickCurve, location.curve);
            ShowAt(location, 0.1f);
            AreClose(new Vector3(0.43301f, 0, -0.86603f), kicked.transform.position, 1e-4, "at 0.1");
            ShowAt(location, 0.05f);
            Assert.AreEqual(0.61237, kicked.transform.position.x, 1e-4, "at 0.05");
            TweenEngine size = TweenOn(sized);
            ShowAt(size, 0.5f);
            AreClose(new Vector3(0.97294f, 0.97294f, 0.97294f), sized.transform.localScale, 1e-4, "size at 0.5");
            Tweens.Frames(9);
            AreClose(Vector3.zero, kicked.transform.position, 1e-6, "location back");
            AreClose(Vector3.one, sized.transform.localScale, 1e-6, "size back");
            Assert.AreEqual(0, Tweens.Problems().Count, "a kick eases nothing, so nothing warns");
        }

        [Test]
        public void AFaceTweenTurnsOnlyAboutItsAxisTheShorterWay()
        {
            Tweens.Clear();
            GameObject looker = new GameObject("Looker");
            looker.transform.eulerAngles = new Vector3(0, 10, 0);
            // Straight down the direction of 350 degrees, a little below.
            Vector3 toward = Quaternion.Euler(20, 350, 0) * Vector3.forward * 5;
            TweenEngine.FaceGoal(looker, Table("face_target", toward, "turn_axis", "y", "curve", "Linear"));
            Tweens.Frames(1);
            TweenEngine tween = TweenOn(looker);
            AreClose(new Vector3(0, -10, 0), tween.vectors[1], 1e-3, "350 from 10 is -10; x and z kept");
            AreClose(new Vector3(0, 10, 0), looker.transform.eulerAngles, 1e-3, "the trial look is undone");
            Tweens.Frames(9);
            AreClose(new Vector3(0, 350, 0), looker.transform.eulerAngles, 1e-3, "ends looking along y only");
        }

        static void AreSameAngles(Vector3 expected, Vector3 actual, string what)
        {
            Assert.AreEqual(0.0, Mathf.DeltaAngle(expected.x, actual.x), 2e-3, what + " x");
            Assert.AreEqual(0.0, Mathf.DeltaAngle(expected.y, actual.y), 2e-3, what + " y");
            Assert.AreEqual(0.0, Mathf.DeltaAngle(expected.z, actual.z), 2e-3, what + " z");
        }

        [Test]
        public void LooksEndAtTheAnglesOfALookAtWorkedOutApart()
        {
            // Every look of the table (Reference/make_goldens.py: a turn, a
            // pitch, both, another up vector) through the three ways to look:
            // a face goal ends on the look's angles, a face back starts on
            // them at once and turns back to where it was, and face updates
            // called frame after frame settle on them.
            foreach (ReferenceGoldens.Look look in ReferenceGoldens.looks)
            {
                foreach (string form in new[] { "goal", "back", "update" })
                {
                    string what = form + " from " + look.position + " at " + look.target + (look.defaultUp ? "" : " up " + look.up);
                    Tweens.Clear();
                    GameObject looker = new GameObject("Looker");
                    looker.transform.position = look.position;
                    looker.transform.eulerAngles = look.start;
                    Hashtable table = look.defaultUp ? Table("face_target", look.target, "curve", "Linear")
                                                     : Table("face_target", look.target, "curve", "Linear", "up_vector", look.up);
                    if (form == "goal")
                    {
                        TweenEngine.FaceGoal(looker, table);
                        Tweens.Frames(12);
                        Assert.AreEqual(0, TweenEngine.CountAllTweens(), what + ": finished");
                        AreSameAngles(look.expected, looker.transform.eulerAngles, what);
                    }
                    else if (form == "back")
                    {
                        TweenEngine.FaceBack(looker, table);
                        AreSameAngles(look.expected, looker.transform.eulerAngles, what + ", at once");
                        Tweens.Frames(12);
                        Assert.AreEqual(0, TweenEngine.CountAllTweens(), what + ": finished");
                        AreSameAngles(look.start, looker.transform.eulerAngles, what + ", back where it was");
                    }
                    else
                    {
                        EngineState.SetDeltaTime(1.0f / 30.0f);
                        for (int frame = 0; frame < 60; frame++)
                            TweenEngine.FaceUpdate(looker, table);
                        AreSameAngles(look.expected, looker.transform.eulerAngles, what);
                    }
                    AreClose(look.position, looker.transform.position, 0.0, what + ": it only turns");
                }
            }
            Assert.AreEqual(0, Tweens.Problems().Count);
        }

        [Test]
        public void GenericTweensHandTheirValueToOnStep()
        {
            // (origin, goal, value at 0.5, end)
            object[][] cases = {
                new object[] { 0, 10, 5.0f, 10.0f },
                new object[] { new Vector2(0, 2), new Vector2(4, 0), new Vector2(2, 1), new Vector2(4, 0) },
                new object[] { new Vector3(0, 2, 4), new Vector3(4, 0, 0), new Vector3(2, 1, 2), new Vector3(4, 0, 0) },
                new object[] { new Color(0, 0, 0, 0), new Color(1, 1, 0, 1), new Color(0.5f, 0.5f, 0, 0.5f), new Color(1, 1, 0, 1) },
                new object[] { new Rect(0, 0, 2, 2), new Rect(2, 2, 4, 0), new Rect(1, 1, 3, 1), new Rect(2, 2, 4, 0) },
            };
            foreach (object[] c in cases)
            {
                Tweens.Clear();
                GameObject scored = Tweens.Probe("Scored");
                TweenEngine.TweenGeneric(scored, Table("origin", c[0], "goal", c[1], "on_step", "Got"));
                Tweens.Frames(1);
                TweenEngine tween = TweenOn(scored);
                ShowAt(tween, 0.5f);
                Assert.AreEqual(c[2], tween.arguments["on_step_param"], "halfway " + c[0]);
                Tweens.Take();
                Tweens.Frames(10);
                string[] record = Tweens.Take();
                Assert.AreEqual("got " + c[3], record[record.Length - 1], "the end, exactly");
            }
            Assert.AreEqual(0, Tweens.Problems().Count);
        }

        [Test]
        public void AGeneratorThatGivesUpLeavesNothingRunning()
        {
            // (entry point, table) that a generator refuses when the tween begins.
            object[][] cases = {
                new object[] { "sound", Table("loudness", 0) },
                new object[] { "face", Table("duration", 1) },
                new object[] { "one point", Table("waypoints", new[] { Vector3.one }) },
                new object[] { "no points", Table("waypoints", new Vector3[0]) },
            };
            foreach (object[] c in cases)
            {
                Tweens.Clear();
                GameObject target = Tweens.Probe("Target");
                Hashtable table = (Hashtable)c[1];
                table["on_begin"] = "Began";
                table["on_step"] = "Stepped";
                table["on_end"] = "Ended";
                string form = (string)c[0];
                if (form == "sound") TweenEngine.SoundGoal(target, table);
                else if (form == "face") TweenEngine.FaceGoal(target, table);
                else TweenEngine.TravelGoal(target, table);
                Tweens.Frames(1);
                Assert.AreEqual(1, Tweens.Problems().Count, form + ": one error");
                Assert.AreEqual(0, TweenEngine.CountAllTweens(), form + ": unregistered");
                TweenEngine tween = target.GetComponent<TweenEngine>();
                if (tween != null)
                {
                    Assert.IsFalse(tween.isRunning, form + ": not running");
                    Assert.IsNull(tween.applier, form + ": no applier");
                }
                Tweens.Frames(2);
                Assert.AreEqual(new[] { "begin" }, Tweens.Take(), form + ": nothing after its begin");
                Assert.IsNull(target.GetComponent<TweenEngine>(), form + ": gone");
                Assert.AreEqual(0, Tweens.Problems().Count, form + ": nothing more");
            }
        }

        [Test]
        public void ASoundTweenDrivesItsSourceAndAClipIsPlayedFromItsOwnSource()
        {
            Tweens.Clear();
            GameObject speaker = new GameObject("Speaker");
            AudioSource source = speaker.AddComponent<AudioSource>();
            source.volume = 1;
            source.pitch = 1;
            TweenEngine.SoundGoal(speaker, 0, 2, 1);
            Tweens.Frames(5);
            Assert.AreEqual(0.5, source.volume, 1e-5, "linear by default");
            Assert.AreEqual(1.5, source.pitch, 1e-5);
            Tweens.Frames(5);
            Assert.AreEqual(0.0, source.volume, 0.0);
            Assert.AreEqual(2.0, source.pitch, 0.0);

            // Without a source a clip gets one that does not play by itself;
            // the pass lasts the clip at the pitch.
            Tweens.Clear();
            GameObject quiet = new GameObject("Quiet");
            TweenEngine.PlayClip(quiet, Table("clip", null, "pitch_level", 1.5f, "loudness", 0.5f, "duration", 7));
            Tweens.Frames(1);
            AudioSource added = quiet.audio;
            Assert.IsNotNull(added, "a source was added");
            TweenEngine tween = TweenOn(quiet);
            Assert.AreSame(added, tween.audioSource);
            Assert.AreEqual(1.5, added.pitch, 0.0);
            Assert.AreEqual(0.5, added.volume, 0.0);
            Assert.AreEqual(0.0, tween.duration, 0.0, "a clip without a sound lasts nothing, whatever duration says");
            Assert.AreEqual(0, Tweens.Problems().Count);
        }

        [Test]
        public void AnEasingTweenOnTheKickCurveWarnsOnceAndUsesTheDefault()
        {
            Tweens.Clear();
            GameObject mover = new GameObject("Mover");
            TweenEngine.TravelGoal(mover, Table("x", 10, "curve", EaseType.KickCurve));
            Tweens.Frames(10);
            Assert.AreEqual(1, Tweens.Problems().Count, "one warning");
            Assert.AreEqual(10.0, mover.transform.position.x, 1e-5);
        }
    }
}
