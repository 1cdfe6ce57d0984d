using System.Collections;
using System.Collections.Generic;
using QuarnEngine;
using QuarnTesting;

namespace TweenTests
{
    // Argument tables: how they are built, normalised, launched and read.
    public class ArgumentTests
    {
        [Test]
        public void ItemsPairUpIntoATableAndAnOddCountIsRefused()
        {
            Tweens.Clear();
            Hashtable table = TweenEngine.BuildArguments("duration", 2, "curve", "Linear");
            Assert.AreEqual(2, table.Count);
            Assert.AreEqual(2, table["duration"]);
            Assert.AreEqual("Linear", table["curve"]);
            Assert.AreEqual(0, TweenEngine.BuildArguments().Count);

            Assert.IsNull(TweenEngine.BuildArguments("duration", 2, "curve"));
            Assert.AreEqual(1, Tweens.Problems().Count);
        }

        [Test]
        public void NormalisingLowersTheLaunchedKeysAndFloatsTheCallersNumbers()
        {
            Hashtable caller = new Hashtable();
            caller["Duration"] = 2;
            caller["START_DELAY"] = 0.5;
            caller["x"] = 3.5f;
            caller["On_End"] = "Done";
            caller["count"] = 7L;
            Hashtable launched = TweenEngine.NormalizeArguments(caller);

            Assert.AreNotEqual(caller, launched);
            Assert.AreEqual(new[] { "count", "duration", "on_end", "start_delay", "x" }, SortedKeys(launched));
            Assert.AreEqual(2.0f, launched["duration"]);
            Assert.AreEqual(0.5f, launched["start_delay"]);
            Assert.AreEqual("Done", launched["on_end"]);
            Assert.AreEqual(7L, launched["count"], "only 32-bit integers and doubles become floats");
            // The caller keeps its keys, with its numbers changed in place.
            Assert.AreEqual(new[] { "count", "Duration", "On_End", "START_DELAY", "x" }, SortedKeys(caller));
            Assert.AreEqual(2.0f, caller["Duration"]);
            Assert.AreEqual(0.5f, caller["START_DELAY"]);
        }

        // A launched table hashes its keys its own way; it must still find a
        // key by value, whatever string instance asks, and hold keys that are
        // not strings.
        [Test]
        public void LaunchedTablesFindKeysByValue()
        {
            Hashtable launched = TweenEngine.NormalizeArguments(TweenEngine.BuildArguments("On_Step", "Moved", "duration", 1));
            string built = new string(new[] { 'o', 'n', '_', 's', 't', 'e', 'p' });
            Assert.IsTrue(launched.Contains(built));
            Assert.AreEqual("Moved", launched[built]);
            Assert.IsFalse(launched.Contains("on_end"));
            Assert.IsFalse(launched.Contains("On_Step"));

            launched[7] = "seven";
            launched[built] = "Stepped";
            Assert.AreEqual("seven", launched[7]);
            Assert.IsFalse(launched.Contains("7"));
            Assert.AreEqual(3, launched.Count);
            Assert.AreEqual("Stepped", launched["on_step"]);
        }

        static string[] SortedKeys(Hashtable table)
        {
            List<string> keys = new List<string>();
            foreach (object key in table.Keys)
                keys.Add((string)key);
            keys.Sort(System.StringComparer.OrdinalIgnoreCase);
            return keys.ToArray();
        }

        [Test]
        public void LaunchingRegistersTheTableNewestFirstAndKeepsAGivenIdAndObject()
        {
            Tweens.Clear();
            GameObject target = new GameObject("Target");
            GameObject elsewhere = new GameObject("Elsewhere");
            Hashtable first = TweenEngine.NormalizeArguments(TweenEngine.BuildArguments("_type", "probe", "duration", 3));
            TweenEngine.Launch(target, first);
            Hashtable second = TweenEngine.NormalizeArguments(TweenEngine.BuildArguments("_type", "probe", "_id", "mine", "_object", elsewhere, "duration", 4));
            TweenEngine.Launch(target, second);

            Assert.AreSame(second, TweenEngine.registry[0]);
            Assert.AreSame(first, TweenEngine.registry[1]);
            string id = (string)first["_id"];
            Assert.AreEqual(15, id.Length);
            foreach (char letter in id)
                Assert.IsTrue(char.IsLetterOrDigit(letter) && letter < 128, "an id of letters and digits: " + id);
            Assert.AreSame(target, first["_object"]);
            Assert.AreEqual("mine", second["_id"]);
            Assert.AreSame(elsewhere, second["_object"]);
            Assert.AreNotEqual(TweenEngine.CreateTweenId(), TweenEngine.CreateTweenId());
        }

        [Test]
        public void TwoTweensLaunchedInOneFrameReadTheirOwnTables()
        {
            Tweens.Clear();
            GameObject target = new GameObject("Target");
            TweenEngine a = Tweens.Launch(target, "_type", "probe", "_method", "a", "duration", 2, "label", "first");
            TweenEngine b = Tweens.Launch(target, "_type", "probe", "_method", "b", "duration", 3, "label", "second");
            Assert.AreEqual("a", a.method);
            Assert.AreEqual(2.0f, a.duration, "an integer duration reads as seconds");
            Assert.AreEqual("first", a.label);
            Assert.AreEqual("b", b.method);
            Assert.AreEqual(3.0f, b.duration);
            Assert.AreEqual("probe", b.type);
            Assert.AreEqual(b.arguments["_id"], b.id);
        }

        [Test]
        public void AbsentKeysTakeTheDefaults()
        {
            Tweens.Clear();
            TweenEngine tween = Tweens.Launch(new GameObject("Target"), "_type", "probe");
            Assert.AreEqual(TweenDefaults.duration, tween.duration);
            Assert.AreEqual(TweenDefaults.startDelay, tween.startDelay);
            Assert.AreEqual(EaseType.ExponentialOut, tween.curve);
            Assert.AreEqual(RepeatMode.NoRepeat, tween.repeat);
            Assert.AreEqual(TweenDefaults.colorProperty, tween.colorProperty);
            Assert.AreEqual(Space.Self, tween.relativeTo);
            Assert.IsFalse(tween.useLocal);
            Assert.IsFalse(tween.unscaledTime);
            Assert.IsNull(tween.label);
            Assert.AreEqual(TweenEngine.EaseExponentialOut(0.0f, 1.0f, 0.3f), tween.easing(0.0f, 1.0f, 0.3f));
            Assert.AreEqual(0, Tweens.Problems().Count);
        }

        [Test]
        public void EnumerationKeysTakeMembersOrTheirNamesInAnyCaseAndWarnOtherwise()
        {
            // (key, value, field read back, warnings)
            object[][] cases = {
                new object[] { "curve", EaseType.BounceIn, EaseType.BounceIn, 0 },
                new object[] { "curve", "bounceout", EaseType.BounceOut, 0 },
                new object[] { "curve", "ELASTICIN", EaseType.ElasticIn, 0 },
                new object[] { "curve", "Lineer", EaseType.ExponentialOut, 1 },
                new object[] { "curve", (EaseType)33, EaseType.ExponentialOut, 1 },
                new object[] { "curve", (EaseType)(-1), EaseType.ExponentialOut, 1 },
                new object[] { "curve", "1", EaseType.ExponentialOut, 1 },
                new object[] { "repeat", "pingPong", RepeatMode.PingPong, 0 },
                new object[] { "repeat", 1, RepeatMode.NoRepeat, 1 },
                new object[] { "repeat", (RepeatMode)5, RepeatMode.NoRepeat, 1 },
                new object[] { "relative_to", "world", Space.World, 0 },
                new object[] { "relative_to", Space.World, Space.World, 0 },
                new object[] { "relative_to", true, Space.Self, 1 },
                new object[] { "color_property", "_tintcolor", ColorProperty._TintColor, 0 },
                new object[] { "color_property", "Color", ColorProperty._Color, 1 },
            };
            foreach (object[] c in cases)
            {
                Tweens.Clear();
                string key = (string)c[0];
                TweenEngine tween = Tweens.Launch(new GameObject("Target"), "_type", "probe", key, c[1]);
                object read = key == "curve" ? (object)tween.curve : key == "repeat" ? (object)tween.repeat
                    : key == "relative_to" ? (object)tween.relativeTo : tween.colorProperty;
                string what = key + " = " + c[1];
                Assert.AreEqual(c[2], read, what);
                Assert.AreEqual((int)c[3], Tweens.Problems().Count, what + " warnings");
            }
        }

        [Test]
        public void TheCurveChoosesTheEasingAndAKickChoosesNone()
        {
            Tweens.Clear();
            GameObject target = new GameObject("Target");
            for (int curve = 0; curve <= (int)EaseType.ElasticInOut; curve++)
            {
                TweenEngine tween = Tweens.Launch(target, "_type", "probe", "curve", (EaseType)curve);
                Assert.AreEqual(((EaseType)curve).ToString(), tween.easing.Method.Name.Substring("Ease".Length));
            }
            Assert.IsNull(Tweens.Launch(target, "_type", "kick", "curve", EaseType.KickCurve).easing);
        }

        [Test]
        public void ARigidBodyMakesAnyTweenAPhysicsTween()
        {
            Tweens.Clear();
            GameObject body = new GameObject("Body");
            body.AddComponent("Rigidbody");
            Assert.IsTrue(Tweens.Launch(body, "_type", "tint", "_method", "goal").usesPhysics);
            Assert.IsFalse(Tweens.Launch(new GameObject("Plain"), "_type", "travel", "_method", "goal").usesPhysics);
        }

        [Test]
        public void ATweenWithoutATableOrObjectIsRefusedWithAnError()
        {
            Tweens.Clear();
            TweenEngine.Launch(null, TweenEngine.BuildArguments("_type", "probe"));
            Assert.AreEqual(0, TweenEngine.CountAllTweens(), "nothing registered for a missing object");
            Assert.AreEqual(1, Tweens.Problems().Count);

            GameObject target = new GameObject("Target");
            TweenEngine stray = target.AddComponent<TweenEngine>();
            Assert.IsNull(stray.arguments);
            Assert.AreEqual(1, Tweens.Problems().Count);
            Tweens.Frames(2);
            Assert.IsTrue(Tweens.IsDestroyed(stray));
            Assert.AreEqual(0, Tweens.Problems().Count, "and it does nothing else");
        }
    }
}
