using System;
using System.Collections;

namespace QuarnTesting
{
    // Marks a public method with no parameters as a test. The runner creates
    // one instance of the declaring class per test (none for a static method).
    [AttributeUsage(AttributeTargets.Method, AllowMultiple = false)]
    public sealed class TestAttribute : Attribute
    {
    }

    public sealed class AssertionException : Exception
    {
        public AssertionException(string message) : base(message)
        {
        }
    }

    public static class Assert
    {
        public static void Fail(string message)
        {
            throw new AssertionException(message);
        }

        static string With(string message, string text)
        {
            return string.IsNullOrEmpty(message) ? text : message + ": " + text;
        }

        static string Show(object value)
        {
            if (value == null)
                return "null";
            if (value is string)
                return "\"" + value + "\"";
            if (value is float)
                return ((float)value).ToString("R");
            if (value is double)
                return ((double)value).ToString("R");
            return value.ToString();
        }

        public static void IsTrue(bool condition, string message = null)
        {
            if (!condition)
                Fail(With(message, "expected true"));
        }

        public static void IsFalse(bool condition, string message = null)
        {
            if (condition)
                Fail(With(message, "expected false"));
        }

        public static void IsNull(object value, string message = null)
        {
            if (value != null)
                Fail(With(message, "expected null but was " + Show(value)));
        }

        public static void IsNotNull(object value, string message = null)
        {
            if (value == null)
                Fail(With(message, "expected a value but was null"));
        }

        public static void AreEqual(object expected, object actual, string message = null)
        {
            if (!Equals(expected, actual))
                Fail(With(message, "Expected: " + Show(expected) + " But was: " + Show(actual)));
        }

        public static void AreNotEqual(object notExpected, object actual, string message = null)
        {
            if (Equals(notExpected, actual))
                Fail(With(message, "Expected a value other than " + Show(notExpected)));
        }

        public static void AreSame(object expected, object actual, string message = null)
        {
            if (!ReferenceEquals(expected, actual))
                Fail(With(message, "Expected the same instance as " + Show(expected) + " But was: " + Show(actual)));
        }

        public static void AreEqual(double expected, double actual, double tolerance, string message = null)
        {
            if (double.IsNaN(expected) ? !double.IsNaN(actual) : !(Math.Abs(expected - actual) <= tolerance))
                Fail(With(message, "Expected: " + Show(expected) + " +/- " + Show(tolerance) + " But was: " + Show(actual)));
        }

        public static void AreEqual(IList expected, IList actual, string message = null)
        {
            if (expected == null || actual == null)
            {
                AreEqual((object)expected, (object)actual, message);
                return;
            }
            if (expected.Count != actual.Count)
                Fail(With(message, "Expected " + expected.Count + " elements But was: " + actual.Count));
            for (int i = 0; i < expected.Count; i++)
            {
                if (!Equals(expected[i], actual[i]))
                    Fail(With(message, "At index " + i + ": Expected: " + Show(expected[i]) + " But was: " + Show(actual[i])));
            }
        }

        public static T Throws<T>(Action action, string message = null) where T : Exception
        {
            try
            {
                action();
            }
            catch (T expected)
            {
                return expected;
            }
            catch (Exception other)
            {
                Fail(With(message, "Expected " + typeof(T).Name + " But was: " + other.GetType().Name + ": " + other.Message));
            }
            Fail(With(message, "Expected " + typeof(T).Name + " But nothing was thrown"));
            return null;
        }
    }
}
