using System;
using System.Collections.Generic;
using System.IO;
using System.Reflection;
using System.Text.RegularExpressions;
using QuarnEngine;
using QuarnTesting;

namespace ScreensTests
{
    // Every button target the content names is an operation of the compiled
    // scripts that a button can call: a type (or, for "Object.Component.member",
    // a script on an object of that name in the same file) with a public
    // member of that name that is a method without arguments or with one
    // bool, or a property a bool can be written to. A target that names
    // nothing binds to nothing: the button looks pressable and does nothing.
    public class ButtonTargetTests
    {
        static readonly Regex kTarget = new Regex("\"TargetSpec\"\\s*:\\s*\"([^\"]*)\"");
        static readonly Regex kObjectName = new Regex("\"m_Name\"\\s*:\\s*\"([^\"]*)\"");

        static string ContentFolder()
        {
            string source = Environment.GetEnvironmentVariable("QUARN_SOURCE_DIR");
            Assert.IsFalse(string.IsNullOrEmpty(source), "QUARN_SOURCE_DIR names the source tree");
            return Path.Combine(source, "Content");
        }

        // Whether a button can call the member: what its binding takes.
        static bool Callable(MemberInfo member)
        {
            PropertyInfo property = member as PropertyInfo;
            if (property != null)
            {
                MethodInfo setter = property.GetSetMethod();
                return setter != null && setter.GetParameters().Length == 1 && setter.GetParameters()[0].ParameterType == typeof(bool);
            }
            MethodInfo method = member as MethodInfo;
            if (method == null || method.ReturnType != typeof(void))
                return false;
            ParameterInfo[] arguments = method.GetParameters();
            return arguments.Length == 0 || (arguments.Length == 1 && arguments[0].ParameterType == typeof(bool));
        }

        // What is wrong with a target of a content file's text ("" when it
        // names a callable operation; an empty target is the reachability
        // check's to judge).
        static string Fault(string target, string fileText)
        {
            if (target.Length == 0)
                return "";
            string[] pieces = MemberBinding.SplitPath(target);
            if (pieces.Length != 2 && pieces.Length != 3)
                return "not Type.member or Object.Component.member";
            string typeName = pieces[pieces.Length - 2];
            string memberName = pieces[pieces.Length - 1];
            Type type = MemberBinding.FindType(typeName);
            if (type == null)
                return "no script " + typeName;
            BindingFlags flags = BindingFlags.Public | BindingFlags.Static;
            if (pieces.Length == 3)
            {
                flags |= BindingFlags.Instance;
                bool named = false;
                foreach (Match m in kObjectName.Matches(fileText))
                    named = named || m.Groups[1].Value == pieces[0];
                if (!named)
                    return "no object named " + pieces[0];
            }
            MemberInfo[] members = type.GetMember(memberName, flags);
            if (members.Length == 0)
                return typeName + " has no public " + memberName;
            foreach (MemberInfo member in members)
                if (Callable(member))
                    return "";
            return typeName + "." + memberName + " is no method or bool property a button can call";
        }

        static List<string> Faults(string file, string text)
        {
            List<string> faults = new List<string>();
            foreach (Match m in kTarget.Matches(text))
            {
                string fault = Fault(m.Groups[1].Value, text);
                if (fault.Length > 0)
                    faults.Add(file + ": " + m.Groups[1].Value + ": " + fault);
            }
            return faults;
        }

        [Test]
        public void EveryButtonTargetOfTheContentNamesAnOperationOfTheScripts()
        {
            string content = ContentFolder();
            List<string> faults = new List<string>();
            int targets = 0;
            foreach (string folder in new[] { "Scenes", "Assets" })
                foreach (string file in Directory.GetFiles(Path.Combine(content, folder), "*.json"))
                {
                    string text = File.ReadAllText(file);
                    targets += kTarget.Matches(text).Count;
                    faults.AddRange(Faults(Path.GetFileName(file), text));
                }
            Assert.AreEqual(new List<string>(), faults, string.Join("\n", faults.ToArray()));
            Assert.IsTrue(targets >= 25, targets + " targets read");
        }

        // Targets as a scene could hold them, each with the fault it must be
        // named for ("" for one that binds).
        [Test]
        public void ATargetNamingNothingCallableIsNamed()
        {
            const string scene = "{ \"m_Name\": \"Play Screen\" }";
            string[][] cases =
            {
                new[] { "MenuScreen.PlayGame", "" },
                new[] { "MenuScreen.SwitchOn", "" },
                new[] { "Play Screen.PlayScreen.OnLink1", "" },
                new[] { "Play Screen.PlayScreen.ShowTwitterPostButton", "" },
                new[] { "MenuScreen.PlayGaem", "MenuScreen has no public PlayGaem" },
                new[] { "Play Screen.PlayScreen.OnLink3", "PlayScreen has no public OnLink3" },
                new[] { "MenuScreen.Instance", "MenuScreen.Instance is no method or bool property a button can call" },
                new[] { "MenuScreen.GameLevelName", "MenuScreen.GameLevelName is no method or bool property a button can call" },
                new[] { "Play Screen.PlayScreen.SetFinalScore", "PlayScreen.SetFinalScore is no method or bool property a button can call" },
                new[] { "PlayScreen.OnPause", "PlayScreen has no public OnPause" },
                new[] { "Result Panel.PlayScreen.OnQuit", "no object named Result Panel" },
                new[] { "MenuScreens.PlayGame", "no script MenuScreens" },
                new[] { "PlayGame", "not Type.member or Object.Component.member" },
            };
            foreach (string[] c in cases)
                Assert.AreEqual(c[1], Fault(c[0], scene), c[0]);
            // Through the file reading: a planted target is named with its file.
            Assert.AreEqual(new List<string> { "Menu.json: MenuScreen.PlayGaem: MenuScreen has no public PlayGaem" },
                            Faults("Menu.json", "{ \"TargetSpec\": \"MenuScreen.PlayGame\" }, { \"TargetSpec\": \"MenuScreen.PlayGaem\" }"));
        }
    }
}
