using System;
using System.Collections;
using System.Collections.Generic;
using System.Globalization;
using System.Text;

// The plug-in layer's JSON reader and writer. Values are null, bool, double
// (every number), string, List<object> and Dictionary<string, object>.
//
// The reader is lenient: it reads what a well-behaved writer produces and
// checks no more than it needs to find the next value. Commas are optional,
// characters after the first value are ignored, and a broken nested part
// gives null in its place while reading goes on. A malformed number or \u
// escape throws a FormatException, which abandons the decode; so does a
// number too large for a double (1e999), as the writer refuses an infinity:
// no text reads as a value that could not be written back.
//
// Main thread only: the last decoded text and error index are shared.
public static class PluginJson
{
    // Nesting beyond this fails the whole decode (null, LastDecodeSucceeded
    // false) instead of overflowing the runtime's stack, which a few tens of
    // thousands of "[" do.
    public const int MaxDepth = 512;

    enum Token
    {
        End,
        OpenTable,
        CloseTable,
        OpenList,
        CloseList,
        Colon,
        Comma,
        Text,
        Number,
        True,
        False,
        Null,
    }

    static string s_LastText = "";
    static int s_LastErrorIndex = -1;

    // The reader's state for one decode.
    sealed class Reader
    {
        readonly string m_Text;
        readonly StringBuilder m_Builder = new StringBuilder();
        public int index;
        int m_Depth;
        public bool tooDeep;
        public int tooDeepIndex;

        public Reader(string text)
        {
            m_Text = text;
        }

        void SkipWhitespace()
        {
            string text = m_Text;
            int i = index;
            while (i < text.Length)
            {
                char c = text[i];
                if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
                    break;
                ++i;
            }
            index = i;
        }

        bool KeywordAt(string keyword)
        {
            if (m_Text.Length - index < keyword.Length)
                return false;
            return string.CompareOrdinal(m_Text, index, keyword, 0, keyword.Length) == 0;
        }

        Token NextToken()
        {
            SkipWhitespace();
            if (index >= m_Text.Length)
                return Token.End;
            char c = m_Text[index++];
            switch (c)
            {
                case '{': return Token.OpenTable;
                case '}': return Token.CloseTable;
                case '[': return Token.OpenList;
                case ']': return Token.CloseList;
                case ':': return Token.Colon;
                case ',': return Token.Comma;
                case '"': return Token.Text;
            }
            if (c == '-' || (c >= '0' && c <= '9'))
                return Token.Number;
            --index;
            if (KeywordAt("false"))
            {
                index += 5;
                return Token.False;
            }
            if (KeywordAt("true"))
            {
                index += 4;
                return Token.True;
            }
            if (KeywordAt("null"))
            {
                index += 4;
                return Token.Null;
            }
            return Token.End;
        }

        Token Peek()
        {
            int saved = index;
            Token token = NextToken();
            index = saved;
            return token;
        }

        public object Value(ref bool success)
        {
            switch (Peek())
            {
                case Token.OpenTable: return Table();
                case Token.OpenList: return List();
                case Token.Text: return Text();
                case Token.Number: return Number();
                case Token.True: NextToken(); return true;
                case Token.False: NextToken(); return false;
                case Token.Null: NextToken(); return null;
            }
            success = false;
            return null;
        }

        // Entering a table or list: false (and the whole decode fails) past MaxDepth.
        bool Enter()
        {
            if (++m_Depth <= MaxDepth)
                return true;
            tooDeep = true;
            tooDeepIndex = index - 1;
            return false;
        }

        Dictionary<string, object> Table()
        {
            NextToken();
            if (!Enter())
                return null;
            var table = new Dictionary<string, object>();
            while (true)
            {
                Token token = Peek();
                if (token == Token.End)
                    break;
                if (token == Token.Comma)
                {
                    NextToken();
                    continue;
                }
                if (token == Token.CloseTable)
                {
                    NextToken();
                    --m_Depth;
                    return table;
                }
                string name = Text();
                if (name == null || NextToken() != Token.Colon)
                    break;
                bool success = true;
                object value = Value(ref success);
                if (!success || tooDeep)
                    break;
                table[name] = value;
            }
            --m_Depth;
            return null;
        }

        List<object> List()
        {
            NextToken();
            if (!Enter())
                return null;
            var list = new List<object>();
            while (true)
            {
                Token token = Peek();
                if (token == Token.End)
                    break;
                if (token == Token.Comma)
                {
                    NextToken();
                    continue;
                }
                if (token == Token.CloseList)
                {
                    NextToken();
                    --m_Depth;
                    return list;
                }
                bool success = true;
                object value = Value(ref success);
                if (!success || tooDeep)
                    break;
                list.Add(value);
            }
            --m_Depth;
            return null;
        }

        // Null when the text is unterminated. The opening character is
        // skipped unchecked (a member name may start with something else).
        string Text()
        {
            SkipWhitespace();
            string text = m_Text;
            int i = index + 1;
            // Most texts hold no escape: take them in one piece.
            int start = i;
            while (i < text.Length)
            {
                char c = text[i];
                if (c == '"')
                {
                    index = i + 1;
                    return text.Substring(start, i - start);
                }
                if (c == '\\')
                    break;
                ++i;
            }
            StringBuilder builder = m_Builder;
            builder.Length = 0;
            builder.Append(text, start, i - start);
            while (true)
            {
                if (i >= text.Length)
                {
                    index = i;
                    return null;
                }
                char c = text[i++];
                if (c == '"')
                    break;
                if (c != '\\')
                {
                    builder.Append(c);
                    continue;
                }
                if (i >= text.Length)
                {
                    index = i;
                    return null;
                }
                char escaped = text[i++];
                switch (escaped)
                {
                    case '"':
                    case '\\':
                    case '/':
                        builder.Append(escaped);
                        break;
                    case 'b': builder.Append('\b'); break;
                    case 'f': builder.Append('\f'); break;
                    case 'n': builder.Append('\n'); break;
                    case 'r': builder.Append('\r'); break;
                    case 't': builder.Append('\t'); break;
                    case 'u':
                        if (text.Length - i < 4)
                        {
                            index = i;
                            return null;
                        }
                        builder.Append((char)HexUnit(text, i));
                        i += 4;
                        break;
                    default:
                        // An unknown escape is dropped with its reverse solidus.
                        break;
                }
            }
            index = i;
            return builder.ToString();
        }

        static int HexUnit(string text, int at)
        {
            int value = 0;
            for (int k = 0; k < 4; ++k)
            {
                char c = text[at + k];
                int digit;
                if (c >= '0' && c <= '9')
                    digit = c - '0';
                else if (c >= 'a' && c <= 'f')
                    digit = c - 'a' + 10;
                else if (c >= 'A' && c <= 'F')
                    digit = c - 'A' + 10;
                else
                    throw new FormatException("Bad \\u escape in JSON text: \"" + text.Substring(at, 4) + "\"");
                value = value * 16 + digit;
            }
            return value;
        }

        static bool IsNumberChar(char c)
        {
            return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
        }

        double Number()
        {
            SkipWhitespace();
            string text = m_Text;
            int start = index;
            int i = start;
            while (i < text.Length && IsNumberChar(text[i]))
                ++i;
            index = i;
            // Whole numbers of up to 15 digits are exact as doubles: add them up
            // without the general parser.
            int digitsStart = text[start] == '-' ? start + 1 : start;
            if (i > digitsStart && i - digitsStart <= 15)
            {
                long whole = 0;
                int k = digitsStart;
                while (k < i && text[k] >= '0' && text[k] <= '9')
                    whole = whole * 10 + (text[k++] - '0');
                if (k == i)
                    return digitsStart == start ? whole : -(double)whole;
            }
            string run = text.Substring(start, i - start);
            double number;
            try
            {
                number = double.Parse(run, NumberStyles.AllowLeadingSign | NumberStyles.AllowDecimalPoint | NumberStyles.AllowExponent,
                                      CultureInfo.InvariantCulture);
            }
            catch (OverflowException)
            {
                number = double.PositiveInfinity;
            }
            // Some runtimes' parsers give an infinity where others throw.
            if (double.IsInfinity(number))
                throw new FormatException("Number too large for JSON: " + (run.Length > 40 ? run.Substring(0, 40) + "..." : run));
            return number;
        }
    }

    // The first JSON value of text, or null (also for a JSON null). Null
    // text gives null and keeps the last error index.
    public static object Decode(string text)
    {
        s_LastText = text;
        if (text == null)
            return null;
        var reader = new Reader(text);
        bool success = true;
        object value = reader.Value(ref success);
        if (reader.tooDeep)
        {
            s_LastErrorIndex = reader.tooDeepIndex;
            return null;
        }
        s_LastErrorIndex = success ? -1 : reader.index;
        return value;
    }

    public static bool LastDecodeSucceeded
    {
        get { return s_LastErrorIndex == -1; }
    }

    public static int LastErrorIndex
    {
        get { return s_LastErrorIndex; }
    }

    // Up to 21 characters of the last decoded text around the error: from 5
    // before it to 15 after it. "" after a successful decode.
    public static string LastErrorSnippet
    {
        get
        {
            if (s_LastErrorIndex == -1 || s_LastText == null)
                return "";
            int start = Math.Max(0, s_LastErrorIndex - 5);
            int end = Math.Min(s_LastErrorIndex + 15, s_LastText.Length - 1);
            return end < start ? "" : s_LastText.Substring(start, end - start + 1);
        }
    }

    // The JSON text of value, or null when the tree holds a value of a kind
    // the writer does not take (anything but null, arrays, strings, chars,
    // dictionaries, lists, bools and numbers).
    public static string Encode(object value)
    {
        var builder = new StringBuilder(2000);
        return WriteValue(value, builder, 0) ? builder.ToString() : null;
    }

    static bool WriteValue(object value, StringBuilder builder, int depth)
    {
        // A tree that holds itself would never end.
        if (depth > MaxDepth)
            return false;
        if (value == null)
        {
            builder.Append("null");
            return true;
        }
        if (value is Array)
            return WriteList((IList)value, builder, depth);
        string text = value as string;
        if (text != null)
        {
            WriteString(text, builder);
            return true;
        }
        if (value is char)
        {
            WriteString(((char)value).ToString(), builder);
            return true;
        }
        IDictionary table = value as IDictionary;
        if (table != null)
        {
            builder.Append('{');
            bool first = true;
            foreach (DictionaryEntry member in table)
            {
                if (!first)
                    builder.Append(", ");
                first = false;
                WriteString(member.Key.ToString(), builder);
                builder.Append(':');
                if (!WriteValue(member.Value, builder, depth + 1))
                    return false;
            }
            builder.Append('}');
            return true;
        }
        IList list = value as IList;
        if (list != null)
            return WriteList(list, builder, depth);
        if (value is bool)
        {
            builder.Append((bool)value ? "true" : "false");
            return true;
        }
        if (value is double || value is float || value is int || value is long || value is short || value is sbyte
            || value is byte || value is ushort || value is uint || value is ulong || value is decimal)
        {
            double number = Convert.ToDouble(value, CultureInfo.InvariantCulture);
            // JSON has no infinity and no NaN: such a value is not written,
            // as no other value the writer does not take is.
            if (double.IsNaN(number) || double.IsInfinity(number))
                return false;
            builder.Append(FormatNumber(number));
            return true;
        }
        return false;
    }

    static bool WriteList(IList list, StringBuilder builder, int depth)
    {
        builder.Append('[');
        for (int i = 0; i < list.Count; ++i)
        {
            if (i > 0)
                builder.Append(", ");
            if (!WriteValue(list[i], builder, depth + 1))
                return false;
        }
        builder.Append(']');
        return true;
    }

    static void WriteString(string text, StringBuilder builder)
    {
        builder.Append('"');
        foreach (char c in text)
        {
            switch (c)
            {
                case '"': builder.Append("\\\""); break;
                case '\\': builder.Append("\\\\"); break;
                case '\b': builder.Append("\\b"); break;
                case '\f': builder.Append("\\f"); break;
                case '\n': builder.Append("\\n"); break;
                case '\r': builder.Append("\\r"); break;
                case '\t': builder.Append("\\t"); break;
                default:
                    if (c >= 0x20 && c <= 0x7E)
                        builder.Append(c);
                    else
                        builder.Append("\\u").Append(((int)c).ToString("x4", CultureInfo.InvariantCulture));
                    break;
            }
        }
        builder.Append('"');
    }

    // The general form with at most 15 significant digits ("3", "0.5",
    // "1E-05", "1E+20"); the records read numbers back through it too.
    public static string FormatNumber(double number)
    {
        return number.ToString("G15", CultureInfo.InvariantCulture);
    }
}
