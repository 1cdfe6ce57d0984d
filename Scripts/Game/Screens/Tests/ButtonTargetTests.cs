using System;
using System.Collections.Generic;
using System.IO;
using System.Reflection;
using System.Text;
using QuarnEngine;
using QuarnTesting;

namespace ScreensTests
{
    // Every button target the content names is an operation of the compiled
    // scripts that a button can call, as the button binds it: a type with a
    // public static member of that name, or, for "Object.Component.member",
    // the one object of that name in the same level (active, since the
    // binding finds it by name) carrying that component, a script the
    // scripts' manager lists by its class (so the binding's lookup by name
    // finds it) or an engine class; the member a method without arguments
    // or with one bool, or a property a bool can be written to. A target
    // that binds nothing leaves the button looking pressable and doing
    // nothing.
    public class ButtonTargetTests
    {
        static string ContentFolder()
        {
            string source = Environment.GetEnvironmentVariable("QUARN_SOURCE_DIR");
            Assert.IsFalse(string.IsNullOrEmpty(source), "QUARN_SOURCE_DIR names the source tree");
            return Path.Combine(source, "Content");
        }

        // The content's JSON without its // comments (outside strings).
        static string WithoutComments(string text)
        {
            StringBuilder kept = new StringBuilder(text.Length);
            bool inString = false;
            for (int i = 0; i < text.Length; i++)
            {
                char c = text[i];
                if (inString)
                {
                    kept.Append(c);
                    if (c == '\\' && i + 1 < text.Length)
                        kept.Append(text[++i]);
                    else if (c == '"')
                        inString = false;
                }
                else if (c == '/' && i + 1 < text.Length && text[i + 1] == '/')
                {
                    while (i < text.Length && text[i] != '\n')
                        i++;
                    kept.Append('\n');
                }
                else
                {
                    inString = c == '"';
                    kept.Append(c);
                }
            }
            return kept.ToString();
        }

        static Dictionary<string, object> Parse(string text, string what)
        {
            Dictionary<string, object> document = PluginJson.Decode(WithoutComments(text)) as Dictionary<string, object>;
            Assert.IsTrue(document != null && PluginJson.LastDecodeSucceeded, what + " reads as JSON: " + PluginJson.LastErrorSnippet);
            return document;
        }

        static List<object> ListOf(Dictionary<string, object> table, string key)
        {
            object value;
            return table.TryGetValue(key, out value) && value is List<object> ? (List<object>)value : new List<object>();
        }

        static string TextOf(Dictionary<string, object> table, string key)
        {
            object value;
            return table.TryGetValue(key, out value) && value is string ? (string)value : "";
        }

        // One game object of a level: its name, whether it and its fathers
        // are active, and the classes of its components (a script component
        // by its script's class).
        class SceneObject
        {
            public string name;
            public bool active;
            public List<string> components = new List<string>();
        }

        // What the binding can reach in the content: the class of each
        // script asset by its reference, and the classes the scripts'
        // manager lists.
        class Scripts
        {
            public readonly Dictionary<string, string> classes = new Dictionary<string, string>();
            public readonly HashSet<string> listed = new HashSet<string>();
        }

        static Scripts s_Scripts;

        static Scripts ContentScripts()
        {
            if (s_Scripts != null)
                return s_Scripts;
            Scripts scripts = new Scripts();
            string content = ContentFolder();
            foreach (string file in Directory.GetFiles(Path.Combine(content, "Assets"), "*.json"))
            {
                Dictionary<string, object> group = Parse(File.ReadAllText(file), file);
                foreach (object entry in ListOf(group, "objects"))
                {
                    Dictionary<string, object> asset = entry as Dictionary<string, object>;
                    if (asset != null && TextOf(asset, "class") == "MonoScript")
                        scripts.classes["Assets/" + Path.GetFileNameWithoutExtension(file) + ":" + TextOf(asset, "name")] = TextOf(asset, "m_ClassName");
                }
            }
            Dictionary<string, object> manager = Parse(File.ReadAllText(Path.Combine(content, "Settings/MonoManager.json")), "MonoManager.json");
            foreach (object reference in ListOf(manager, "m_Scripts"))
            {
                string name;
                if (scripts.classes.TryGetValue((string)reference, out name))
                    scripts.listed.Add(name);
            }
            s_Scripts = scripts;
            return scripts;
        }

        static void Gather(List<object> gameObjects, bool fatherActive, Scripts scripts, List<SceneObject> into)
        {
            foreach (object entry in gameObjects)
            {
                Dictionary<string, object> gameObject = entry as Dictionary<string, object>;
                if (gameObject == null)
                    continue;
                object active;
                SceneObject o = new SceneObject();
                o.name = TextOf(gameObject, "m_Name");
                o.active = fatherActive && !(gameObject.TryGetValue("m_IsActive", out active) && active is bool && !(bool)active);
                foreach (object c in ListOf(gameObject, "components"))
                {
                    Dictionary<string, object> component = c as Dictionary<string, object>;
                    if (component == null)
                        continue;
                    string className = TextOf(component, "class");
                    string scriptClass;
                    if (className == "MonoBehaviour" && scripts.classes.TryGetValue(TextOf(component, "m_Script"), out scriptClass))
                        className = scriptClass;
                    o.components.Add(className);
                }
                into.Add(o);
                Gather(ListOf(gameObject, "children"), o.active, scripts, into);
            }
        }

        // The game objects of a level's file (a level like another has the
        // other's too), or of an asset group's prefabs (stored inactive,
        // every copy active).
        static List<SceneObject> ObjectsOf(Dictionary<string, object> document, bool prefabs)
        {
            List<SceneObject> objects = new List<SceneObject>();
            string like = TextOf(document, "like");
            if (like.Length > 0)
                Gather(ListOf(Parse(File.ReadAllText(Path.Combine(ContentFolder(), like)), like), "gameObjects"), true, ContentScripts(), objects);
            Gather(ListOf(document, "gameObjects"), true, ContentScripts(), objects);
            if (prefabs)
                foreach (SceneObject o in objects)
                    o.active = true;
            return objects;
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

        // Whether a component of the class (a script's or an engine's) is
        // what the binding's lookup by the name finds.
        static bool Answers(string componentClass, string named, Type namedType)
        {
            if (componentClass == named)
                return true;
            Type type = MemberBinding.FindType(componentClass);
            return type != null && namedType.IsAssignableFrom(type);
        }

        // What is wrong with a target among a level's objects ("" when it
        // names a callable operation; an empty target is the reachability
        // check's to judge).
        static string Fault(string target, List<SceneObject> objects)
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
                List<SceneObject> named = objects.FindAll(o => o.name == pieces[0]);
                if (named.Count == 0)
                    return "no object named " + pieces[0];
                if (named.Count > 1)
                    return named.Count + " objects named " + pieces[0] + ": the binding takes whichever it finds first";
                if (!named[0].active)
                    return "the object " + pieces[0] + " is inactive: the binding finds active objects only";
                if (!named[0].components.Exists(c => Answers(c, typeName, type)))
                    return "the object " + pieces[0] + " has no " + typeName;
                if (typeof(MonoBehaviour).IsAssignableFrom(type) && !ContentScripts().listed.Contains(typeName))
                    return "the scripts' manager does not list " + typeName + ": the binding cannot find it by name";
            }
            MemberInfo[] members = type.GetMember(memberName, flags);
            if (members.Length == 0)
                return typeName + " has no public " + memberName;
            foreach (MemberInfo member in members)
                if (Callable(member))
                    return "";
            return typeName + "." + memberName + " is no method or bool property a button can call";
        }

        // Every target of a content file's buttons, found in its game objects.
        static List<string> Targets(List<object> gameObjects)
        {
            List<string> targets = new List<string>();
            foreach (object entry in gameObjects)
            {
                Dictionary<string, object> gameObject = entry as Dictionary<string, object>;
                if (gameObject == null)
                    continue;
                foreach (object c in ListOf(gameObject, "components"))
                {
                    Dictionary<string, object> component = c as Dictionary<string, object>;
                    if (component != null && component.ContainsKey("TargetSpec"))
                        targets.Add(TextOf(component, "TargetSpec"));
                }
                targets.AddRange(Targets(ListOf(gameObject, "children")));
            }
            return targets;
        }

        static List<string> Faults(string file, string text, bool prefabs, ref int count)
        {
            Dictionary<string, object> document = Parse(text, file);
            List<SceneObject> objects = ObjectsOf(document, prefabs);
            List<string> faults = new List<string>();
            foreach (string target in Targets(ListOf(document, "gameObjects")))
            {
                count++;
                string fault = Fault(target, objects);
                if (fault.Length > 0)
                    faults.Add(file + ": " + target + ": " + fault);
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
                    faults.AddRange(Faults(Path.GetFileName(file), File.ReadAllText(file), folder == "Assets", ref targets));
            Assert.AreEqual(new List<string>(), faults, string.Join("\n", faults.ToArray()));
            Assert.IsTrue(targets >= 25, targets + " targets read");
        }

        // Targets as a level could hold them, each with the fault it must be
        // named for ("" for one that binds).
        [Test]
        public void ATargetNamingNothingCallableIsNamed()
        {
            const string scene = "{ \"gameObjects\": [\n"
                + "  { \"m_Name\": \"Play Screen\", // the play level's controller\n"
                + "    \"components\": [ { \"class\": \"Transform\" }, { \"class\": \"MonoBehaviour\", \"m_Script\": \"Assets/Play:PlayScreen\" } ] },\n"
                + "  { \"m_Name\": \"Points\", \"components\": [ { \"class\": \"MonoBehaviour\", \"m_Script\": \"Assets/Scripts:TextLabel\" } ],\n"
                + "    \"children\": [ { \"m_Name\": \"Popup\", \"components\": [ { \"class\": \"MonoBehaviour\", \"m_Script\": \"Assets/Scripts:PointsPopup\" } ] } ] },\n"
                + "  { \"m_Name\": \"Panel\", \"m_IsActive\": false,\n"
                + "    \"children\": [ { \"m_Name\": \"Hidden Screen\", \"components\": [ { \"class\": \"MonoBehaviour\", \"m_Script\": \"Assets/Play:PlayScreen\" } ] } ] },\n"
                + "  { \"m_Name\": \"Twice\" }, { \"m_Name\": \"Twice\", \"components\": [ { \"class\": \"MonoBehaviour\", \"m_Script\": \"Assets/Play:PlayScreen\" } ] },\n"
                + "  { \"m_Name\": \"Label\", \"components\": [ { \"class\": \"MonoBehaviour\", \"m_Script\": \"Assets/Scripts:TextLabel\" } ] }\n"
                + "] }";
            List<SceneObject> objects = ObjectsOf(Parse(scene, "the planted level"), false);
            string[][] cases =
            {
                new[] { "MenuScreen.PlayGame", "" },
                new[] { "MenuScreen.SwitchOn", "" },
                new[] { "Play Screen.PlayScreen.OnLink1", "" },
                new[] { "Play Screen.PlayScreen.ShowTwitterPostButton", "" },
                new[] { "Popup.PointsPopup.Restart", "" },
                new[] { "MenuScreen.PlayGaem", "MenuScreen has no public PlayGaem" },
                new[] { "Play Screen.PlayScreen.OnLink3", "PlayScreen has no public OnLink3" },
                new[] { "MenuScreen.Instance", "MenuScreen.Instance is no method or bool property a button can call" },
                new[] { "MenuScreen.GameLevelName", "MenuScreen.GameLevelName is no method or bool property a button can call" },
                new[] { "Play Screen.PlayScreen.SetFinalScore", "PlayScreen.SetFinalScore is no method or bool property a button can call" },
                new[] { "PlayScreen.OnPause", "PlayScreen has no public OnPause" },
                new[] { "Result Panel.PlayScreen.OnQuit", "no object named Result Panel" },
                new[] { "MenuScreens.PlayGame", "no script MenuScreens" },
                new[] { "PlayGame", "not Type.member or Object.Component.member" },
                // The object is there, the component is not: the binding finds nothing on it.
                new[] { "Points.PointsPopup.Restart", "the object Points has no PointsPopup" },
                new[] { "Play Screen.PointsPopup.Restart", "the object Play Screen has no PointsPopup" },
                new[] { "Hidden Screen.PlayScreen.OnLink1", "the object Hidden Screen is inactive: the binding finds active objects only" },
                new[] { "Twice.PlayScreen.OnLink1", "2 objects named Twice: the binding takes whichever it finds first" },
                new[] { "Label.TextLabel.Rebuild", "the scripts' manager does not list TextLabel: the binding cannot find it by name" },
            };
            foreach (string[] c in cases)
                Assert.AreEqual(c[1], Fault(c[0], objects), c[0]);
            // Through the file reading: a planted target is named with its file.
            int count = 0;
            string menu = "{ \"gameObjects\": [ { \"m_Name\": \"Play\", \"components\": [ { \"class\": \"MonoBehaviour\", \"m_Script\": \"Assets/Scripts:InputButton\", \"TargetSpec\": \"MenuScreen.PlayGame\" } ],\n"
                + "  \"children\": [ { \"m_Name\": \"Typo\", \"components\": [ { \"class\": \"MonoBehaviour\", \"m_Script\": \"Assets/Scripts:InputButton\", \"TargetSpec\": \"MenuScreen.PlayGaem\" } ] } ] } ] }";
            Assert.AreEqual(new List<string> { "Menu.json: MenuScreen.PlayGaem: MenuScreen has no public PlayGaem" }, Faults("Menu.json", menu, false, ref count));
            Assert.AreEqual(2, count);
        }
    }
}
