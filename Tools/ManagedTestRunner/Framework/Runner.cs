using System;
using System.Collections.Generic;
using System.Reflection;

namespace QuarnTesting
{
    // Runs the [Test] methods of one assembly inside the embedding process, so
    // tests see the same runtime, internal calls and native engine as the player.
    public static class Runner
    {
        // Returns the number of failed tests, or -1 when the filter matched no test.
        public static int Run(string assemblyPath, string filter)
        {
            Assembly assembly = Assembly.LoadFrom(assemblyPath);
            var tests = new List<MethodInfo>();
            foreach (Type type in assembly.GetTypes())
            {
                foreach (MethodInfo method in type.GetMethods(BindingFlags.Public | BindingFlags.Instance | BindingFlags.Static | BindingFlags.DeclaredOnly))
                {
                    if (method.GetCustomAttributes(typeof(TestAttribute), false).Length == 0)
                        continue;
                    string name = type.FullName + "." + method.Name;
                    if (!string.IsNullOrEmpty(filter) && name.IndexOf(filter, StringComparison.Ordinal) < 0)
                        continue;
                    tests.Add(method);
                }
            }
            tests.Sort((a, b) => string.CompareOrdinal(a.DeclaringType.FullName + "." + a.Name, b.DeclaringType.FullName + "." + b.Name));

            if (tests.Count == 0)
            {
                Console.WriteLine("No tests found in " + assemblyPath + (string.IsNullOrEmpty(filter) ? "" : " matching \"" + filter + "\""));
                return -1;
            }

            int failures = 0;
            var failedNames = new List<string>();
            foreach (MethodInfo method in tests)
            {
                string name = method.DeclaringType.FullName + "." + method.Name;
                Console.WriteLine("[ RUN      ] " + name);
                string failure = RunOne(method);
                if (failure == null)
                {
                    Console.WriteLine("[       OK ] " + name);
                }
                else
                {
                    failures++;
                    failedNames.Add(name);
                    Console.WriteLine(failure);
                    Console.WriteLine("[  FAILED  ] " + name);
                }
            }
            Console.WriteLine("[==========] " + tests.Count + " tests, " + (tests.Count - failures) + " passed, " + failures + " failed");
            foreach (string name in failedNames)
                Console.WriteLine("[  FAILED  ] " + name);
            Console.Out.Flush();
            return failures;
        }

        // A test's failure, or a folder it left that could not go, fails it.
        static string RunOne(MethodInfo method)
        {
            string failure = RunBody(method);
            string leftover = Scratch.End();
            if (leftover == null)
                return failure;
            return failure == null ? leftover : failure + "\n" + leftover;
        }

        static string RunBody(MethodInfo method)
        {
            if (method.GetParameters().Length != 0)
                return "Test methods take no parameters";
            try
            {
                object instance = method.IsStatic ? null : Activator.CreateInstance(method.DeclaringType);
                method.Invoke(instance, null);
                return null;
            }
            catch (TargetInvocationException wrapped)
            {
                Exception e = wrapped.InnerException ?? wrapped;
                if (e is AssertionException)
                    return e.Message + "\n" + e.StackTrace;
                return e.GetType().FullName + ": " + e.Message + "\n" + e.StackTrace;
            }
            catch (Exception e)
            {
                return e.GetType().FullName + ": " + e.Message;
            }
        }
    }
}
