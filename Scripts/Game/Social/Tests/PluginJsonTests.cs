using System;
using System.Collections;
using System.Collections.Generic;
using QuarnTesting;
using static SocialTests.JsonTree;

namespace SocialTests
{
    public class PluginJsonTests
    {
        static void ExpectDecode(string name, string text, object tree, bool succeeded)
        {
            object value = PluginJson.Decode(text);
            string difference = Difference(tree, value);
            if (difference != null)
                Assert.Fail(name + ": " + difference);
            Assert.AreEqual(succeeded, PluginJson.LastDecodeSucceeded, name + ": LastDecodeSucceeded");
            if (succeeded)
                Assert.AreEqual(-1, PluginJson.LastErrorIndex, name + ": error index");
        }

        // Texts the JSON grammar accepts decode to the tree a conforming
        // reader (Python's json.loads, numbers as doubles) gives.
        [Test]
        public void TextsTheGrammarAcceptsDecodeToTheirTree()
        {
            var cases = new object[]
            {
                "true", "true", true,
                "false", "false", false,
                "null", "null", null,
                "zero", "0", 0,
                "negative zero", "-0", 0,
                "integer", "123", 123,
                "negative fraction with exponent", "-12.5e+3", -12500,
                "capital exponent", "1E2", 100,
                "negative exponent", "1e-2", 0.01,
                "fraction", "0.5", 0.5,
                "exponent of a negative", "-5e2", -500,
                "more digits than a double holds", "123456789012345678", 123456789012345678.0,
                "largest double", "1.7976931348623157e308", 1.7976931348623157e308,
                "smallest subnormal", "5e-324", 5e-324,
                "empty text", "\"\"", "",
                "every short escape", "\"\\\"\\\\\\/\\b\\f\\n\\r\\t\"", "\"\\/\b\f\n\r\t",
                "unicode escape, lower case", "\"\\u00e9\"", "\u00e9",
                "unicode escape, upper case", "\"\\u00E9\"", "\u00e9",
                "escaped NUL", "\"a\\u0000b\"", "a\0b",
                "surrogate pair", "\"\\ud83d\\ude00\"", "\U0001F600",
                "characters beyond ASCII as they are", "\"\u00e9\u4e2d\U0001F600\"", "\u00e9\u4e2d\U0001F600",
                "whitespace everywhere", " \t\n\r[ 1 ,\t2\n]\r\n ", L(1, 2),
                "empty list", "[]", L(),
                "empty table", "{}", T(),
                "every kind in a table", "{\"s\":\"x\",\"n\":-1.5,\"t\":true,\"f\":false,\"z\":null,\"l\":[1,[2]],\"o\":{\"k\":{}}}",
                    T("s", "x", "n", -1.5, "t", true, "f", false, "z", null, "l", L(1, L(2)), "o", T("k", T())),
                "nested lists", "[[[[[]]]]]", L(L(L(L(L())))),
                "list of tables", "[{\"a\":1},{\"a\":2}]", L(T("a", 1), T("a", 2)),
                "empty member name", "{\"\":0}", T("", 0),
                "escaped member name", "{\"a\\nb\":1}", T("a\nb", 1),
            };
            for (int i = 0; i < cases.Length; i += 3)
                ExpectDecode((string)cases[i], (string)cases[i + 1], cases[i + 2], true);
        }

        // What the lenient reader makes of texts the grammar rejects.
        [Test]
        public void TextsTheGrammarRejectsGetTheLenientOutcome()
        {
            var cases = new object[]
            {
                // name, text, tree, decode succeeded
                "empty", "", null, false,
                "whitespace only", " \t\r\n", null, false,
                "closing brace first", "}", null, false,
                "closing bracket first", "]", null, false,
                "colon first", ":1", null, false,
                "comma first", ",1", null, false,
                "trailing comma in a list", "[1,]", L(1), true,
                "leading and doubled commas", "[,1,,2,]", L(1, 2), true,
                "no commas", "[1 2 \"a\"true]", L(1, 2, "a", true), true,
                "no comma between members", "{\"a\":1 \"b\":2}", T("a", 1, "b", 2), true,
                "trailing comma in a table", "{\"a\":1,}", T("a", 1), true,
                "leading zeros", "007", 7, true,
                "leading zeros with a fraction", "-00.5", -0.5, true,
                "trailing text", "[1] x", L(1), true,
                "second value ignored", "1 2", 1, true,
                "keyword prefix", "truex", true, true,
                "keyword prefix in a list", "[nullnull]", L(null, null), true,
                "capitalised keyword", "True", null, false,
                "keyword cut short", "nul", null, false,
                "plus sign", "+1", null, false,
                "leading full stop", ".5", null, false,
                "single quotes", "'a'", null, false,
                "NaN", "NaN", null, false,
                "Infinity", "Infinity", null, false,
                "name starting with a digit", "{1\":2}", T("", 2), true,
                "name starting with a letter", "{a\":2}", null, true,
                "name starting with a keyword's letter", "{true\":2}", T("rue", 2), true,
                "duplicate names keep the second", "{\"a\":1,\"a\":2}", T("a", 2), true,
                "unterminated text", "\"abc", null, true,
                "unterminated escape", "\"abc\\", null, true,
                "unterminated unicode escape", "\"\\u00e", null, true,
                "unterminated list", "[1, 2", null, true,
                "unterminated table", "{\"a\":1", null, true,
                "lone opener", "[", null, true,
                "failed table inside a list", "[1, {\"a\"}, 3]", L(1, null, 3), true,
                "failed table leaving a stray brace", "[1, {\"a\" 1}, 3]", null, true,
                "member without a value", "{\"a\":}", null, true,
                "unknown escape dropped", "\"a\\xb\"", "ab", true,
                "raw control characters kept", "\"a\tb\u0001\"", "a\tb\u0001", true,
                "lone surrogate escape kept", "\"\\ud83d\"", "\ud83d", true,
            };
            for (int i = 0; i < cases.Length; i += 4)
                ExpectDecode((string)cases[i], (string)cases[i + 1], cases[i + 2], (bool)cases[i + 3]);
        }

        [Test]
        public void AFailedFirstTokenIsReportedAtIndexZeroWithASnippet()
        {
            Assert.IsNull(PluginJson.Decode("  }, \"this text goes on and on\""));
            Assert.IsFalse(PluginJson.LastDecodeSucceeded);
            Assert.AreEqual(0, PluginJson.LastErrorIndex);
            Assert.AreEqual("  }, \"this text ", PluginJson.LastErrorSnippet, "index 0 to 15");
            Assert.IsNull(PluginJson.Decode(""));
            Assert.AreEqual("", PluginJson.LastErrorSnippet);
            // Null text changes no error state.
            Assert.IsNull(PluginJson.Decode(null));
            Assert.AreEqual(0, PluginJson.LastErrorIndex);
            Assert.AreEqual(1.0, PluginJson.Decode("1"));
            Assert.AreEqual("", PluginJson.LastErrorSnippet);
        }

        // Malformed number runs and \u escapes abandon the decode.
        [Test]
        public void FormatErrorsThrow()
        {
            foreach (string text in new[] { "-", "1.2.3", "1e", "1-2", "[1, 2e+]", "-e5", "\"\\u12G4\"", "{\"a\":\"\\uzzzz\"}" })
                Assert.Throws<FormatException>(() => PluginJson.Decode(text), text);
        }

        // Deep nesting fails the decode instead of taking the process down.
        [Test]
        public void NestingPastTheLimitFails()
        {
            int limit = PluginJson.MaxDepth;
            object deepest = L();
            for (int i = 1; i < limit; ++i)
                deepest = L(deepest);
            ExpectDecode("lists at the limit", Repeat("[", limit) + Repeat("]", limit), deepest, true);

            Assert.IsNull(PluginJson.Decode(Repeat("[", limit + 1) + Repeat("]", limit + 1)));
            Assert.IsFalse(PluginJson.LastDecodeSucceeded, "one list past the limit");
            Assert.AreEqual(limit, PluginJson.LastErrorIndex, "at the opener past the limit");
            Assert.AreEqual("[[[[[[]]]]]]]]]]]]]]]", PluginJson.LastErrorSnippet, "5 before to 15 after");

            var fixtures = new[]
            {
                "60000 lists", Repeat("[", 60000) + Repeat("]", 60000),
                "60000 unclosed lists", Repeat("[", 60000),
                "20000 tables", Repeat("{\"a\":", 20000) + "1" + Repeat("}", 20000),
                "tables and lists", Repeat("{\"a\":[", 10000) + Repeat("]}", 10000),
                "deep inside a shallow list", "[1, 2, " + Repeat("[", 5000) + "]",
            };
            for (int i = 0; i < fixtures.Length; i += 2)
            {
                Assert.IsNull(PluginJson.Decode(fixtures[i + 1]), fixtures[i]);
                Assert.IsFalse(PluginJson.LastDecodeSucceeded, fixtures[i]);
            }
            // The codec is usable afterwards.
            ExpectDecode("after", "[[1]]", L(L(1)), true);
        }

        [Test]
        public void WriterExamples()
        {
            var ordered = new Dictionary<string, object>();
            ordered["a"] = 1;
            ordered["b"] = "x";
            var cases = new object[]
            {
                null, "null",
                true, "true",
                false, "false",
                new Dictionary<string, object>(), "{}",
                new List<object>(), "[]",
                ordered, "{\"a\":1, \"b\":\"x\"}",
                L(1, "two", null, L()), "[1, \"two\", null, []]",
                new int[] { 1, 2 }, "[1, 2]",
                'x', "\"x\"",
                '"', "\"\\\"\"",
                "q\"\n\u007f\u00e9/\\\b\f\r\t\u0001", "\"q\\\"\\n\\u007f\\u00e9/\\\\\\b\\f\\r\\t\\u0001\"",
                "\U0001F600", "\"\\ud83d\\ude00\"",
                3.0, "3",
                0.5, "0.5",
                0.00001, "1E-05",
                0.0001, "0.0001",
                1e20, "1E+20",
                1e15, "1E+15",
                123456789012345.0, "123456789012345",
                1.0 / 3.0, "0.333333333333333",
                -2.5f, "-2.5",
                (byte)7, "7",
                (short)-7, "-7",
                7u, "7",
                -9000000000L, "-9000000000",
                ulong.MaxValue, "1.84467440737096E+19",
                1.5m, "1.5",
                new Hashtable { { 1, true } }, "{\"1\":true}",
            };
            for (int i = 0; i < cases.Length; i += 2)
                Assert.AreEqual(cases[i + 1], PluginJson.Encode(cases[i]), "encoding " + Show(cases[i]));
        }

        [Test]
        public void AnUnsupportedValueAtAnyDepthGivesNothing()
        {
            Assert.IsNull(PluginJson.Encode(new object()));
            Assert.IsNull(PluginJson.Encode(L(1, L(2, new object()))));
            Assert.IsNull(PluginJson.Encode(T("a", T("b", DateTime.Now))));
            Assert.IsNull(PluginJson.Encode(new object[] { 1, new Exception() }));
            var loop = new List<object>();
            loop.Add(loop);
            Assert.IsNull(PluginJson.Encode(loop), "a list that holds itself");
        }

        // The numbers of a JSON conformance corpus that no double holds: an
        // overflow is refused as a malformed number is, since the writer
        // would refuse the infinity it reads as; an underflow reads as zero
        // and an integer past 64 bits rounds, as a double reader rounds them.
        // The writer never writes an infinity or a NaN, which are not JSON,
        // and gives nothing for a tree that holds one.
        [Test]
        public void NumbersPastADoubleAreRefusedOrRoundedAndOnlyFiniteOnesAreWritten()
        {
            var overflows = new[]
            {
                "[1.5e+9999]", "[-1e+9999]", "[123123e100000]", "[-123123e100000]", "[0.4e" + new string('9', 300) + "]", "1e999", "-1e999",
                "{\"score\": 1e999}", "[1, [2, -1E400]]",
            };
            foreach (string text in overflows)
                Assert.Throws<FormatException>(() => PluginJson.Decode(text), text);
            var cases = new object[]
            {
                "underflow", "[123e-10000000]", 0.0, "[0]",
                "huge negative exponent", "[123.456e-789]", 0.0, "[0]",
                "integer past 64 bits", "[100000000000000000000]", 1e20, "[1E+20]",
                "negative integer past 64 bits", "[-237462374673276894279832749832423479823246327846]", -237462374673276894279832749832423479823246327846.0,
                    "[-2.37462374673277E+47]",
            };
            for (int i = 0; i < cases.Length; i += 4)
            {
                string name = (string)cases[i];
                ExpectDecode(name, (string)cases[i + 1], L(cases[i + 2]), true);
                Assert.AreEqual(cases[i + 3], PluginJson.Encode(PluginJson.Decode((string)cases[i + 1])), name + ": encoded");
            }
            var unwritten = new object[]
            {
                double.NaN, double.PositiveInfinity, double.NegativeInfinity, float.NaN, float.PositiveInfinity,
                L(1, L(2, double.NaN)), T("a", T("b", double.NegativeInfinity)), new double[] { 1, double.PositiveInfinity },
            };
            foreach (object value in unwritten)
                Assert.IsNull(PluginJson.Encode(value), Show(value));
        }

        [Test]
        public void DecodedTreesEncodeBackAndDecodeAlike()
        {
            var texts = new[]
            {
                "{\"friends\":[{\"id\":\"1\",\"name\":\"Ann \\u00e9\\ud83d\\ude00\"}],\"n\":-0.25,\"ok\":true,\"none\":null}",
                "[1E+20, 1E-05, 0.333333333333333, \"a/b\"]",
            };
            foreach (string text in texts)
            {
                object tree = PluginJson.Decode(text);
                string encoded = PluginJson.Encode(tree);
                Assert.IsNotNull(encoded, text);
                string difference = Difference(tree, PluginJson.Decode(encoded));
                Assert.IsNull(difference, text + " -> " + encoded + ": " + difference);
            }
            Assert.AreEqual("[1E+20, 1E-05, 0.333333333333333, \"a/b\"]", PluginJson.Encode(PluginJson.Decode(texts[1])));
            Assert.AreEqual("\"\\ud83d\\ude00\"", PluginJson.Encode(PluginJson.Decode("\"\\ud83d\\ude00\"")));
        }
    }
}
