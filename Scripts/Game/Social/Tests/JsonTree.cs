using System;
using System.Collections.Generic;
using System.Globalization;
using System.Text;

namespace SocialTests
{
    // Builds expected trees tersely and compares decoded trees with them.
    static class JsonTree
    {
        public static List<object> L(params object[] elements)
        {
            return new List<object>(elements);
        }

        // Members as name, value, name, value, ...
        public static Dictionary<string, object> T(params object[] members)
        {
            var table = new Dictionary<string, object>();
            for (int i = 0; i < members.Length; i += 2)
                table[(string)members[i]] = members[i + 1];
            return table;
        }

        // Where expected and actual differ, or null when they are the same tree
        // (numbers compared as doubles, exactly).
        public static string Difference(object expected, object actual, string path = "$")
        {
            if (expected == null || actual == null)
                return expected == null && actual == null ? null : path + ": expected " + Show(expected) + ", got " + Show(actual);
            if (expected is int || expected is double)
            {
                double want = Convert.ToDouble(expected, CultureInfo.InvariantCulture);
                if (!(actual is double) || !((double)actual).Equals(want))
                    return path + ": expected the number " + Show(want) + ", got " + Show(actual);
                return null;
            }
            var expectedTable = expected as Dictionary<string, object>;
            if (expectedTable != null)
            {
                var actualTable = actual as Dictionary<string, object>;
                if (actualTable == null || actualTable.Count != expectedTable.Count)
                    return path + ": expected " + Show(expected) + ", got " + Show(actual);
                foreach (KeyValuePair<string, object> member in expectedTable)
                {
                    object value;
                    if (!actualTable.TryGetValue(member.Key, out value))
                        return path + ": no member " + member.Key;
                    string difference = Difference(member.Value, value, path + "." + member.Key);
                    if (difference != null)
                        return difference;
                }
                return null;
            }
            var expectedList = expected as List<object>;
            if (expectedList != null)
            {
                var actualList = actual as List<object>;
                if (actualList == null || actualList.Count != expectedList.Count)
                    return path + ": expected " + Show(expected) + ", got " + Show(actual);
                for (int i = 0; i < expectedList.Count; ++i)
                {
                    string difference = Difference(expectedList[i], actualList[i], path + "[" + i + "]");
                    if (difference != null)
                        return difference;
                }
                return null;
            }
            return expected.Equals(actual) && expected.GetType() == actual.GetType()
                ? null : path + ": expected " + Show(expected) + ", got " + Show(actual);
        }

        public static string Show(object value)
        {
            if (value == null)
                return "nothing";
            if (value is double)
                return ((double)value).ToString("R", CultureInfo.InvariantCulture) + " (double)";
            string encoded = PluginJson.Encode(value);
            return (encoded ?? value.ToString()) + " (" + value.GetType().Name + ")";
        }

        public static string Repeat(string text, int count)
        {
            var builder = new StringBuilder(text.Length * count);
            for (int i = 0; i < count; ++i)
                builder.Append(text);
            return builder.ToString();
        }
    }
}
