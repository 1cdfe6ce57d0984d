using System;
using System.Collections;
using System.Collections.Generic;
using System.IO;
using System.Runtime.InteropServices;
using System.Text;

namespace QuarnEngine
{
    // A web request: a GET of a URL, or a POST of a body with extra header
    // fields (header fields go with a POST only). Poll isDone, or yield the
    // request from a coroutine to resume once it is done; then read bytes,
    // text, texture or error. Dispose cancels a request still running.
    [StructLayout(LayoutKind.Sequential)]
    public sealed partial class WWW : IDisposable
    {
        // The native request, with one reference; zero once disposed.
        internal IntPtr m_Ptr;

        public WWW(string url)
        {
            InitWWW(url, null, null);
        }

        // headers: names and values, each turned into text; null for none.
        public WWW(string url, byte[] postData, Hashtable headers)
        {
            string[] flattened = null;
            if (headers != null)
            {
                flattened = new string[headers.Count * 2];
                int i = 0;
                foreach (DictionaryEntry entry in headers)
                {
                    flattened[i++] = entry.Key.ToString();
                    flattened[i++] = entry.Value.ToString();
                }
            }
            InitWWW(url, postData, flattened);
        }

        ~WWW()
        {
            DestroyWWW(false);
        }

        public void Dispose()
        {
            DestroyWWW(true);
            GC.SuppressFinalize(this);
        }

        // The response header fields by upper-case name; empty on this platform.
        public Dictionary<string, string> responseHeaders
        {
            get
            {
                if (!isDone)
                    throw new QuarnException("WWW is not finished downloading yet");
                return ParseHTTPHeaderString(responseHeadersString);
            }
        }

        // The bytes as text, in the character set the response names, UTF-8 otherwise.
        public string text
        {
            get
            {
                if (!isDone)
                    throw new QuarnException("WWW is not ready downloading yet");
                byte[] data = bytes;
                return GetTextEncoder().GetString(data, 0, data.Length);
            }
        }

        public static string EscapeURL(string s)
        {
            return EscapeURL(s, Encoding.UTF8);
        }

        public static string EscapeURL(string s, Encoding e)
        {
            if (s == null)
                return null;
            if (s == "")
                return "";
            if (e == null)
                return null;
            return UrlTranscoder.EscapeURL(s, e);
        }

        Encoding GetTextEncoder()
        {
            string contentType;
            if (responseHeaders.TryGetValue("CONTENT-TYPE", out contentType))
            {
                int charset = contentType.IndexOf("charset", StringComparison.OrdinalIgnoreCase);
                int equals = charset < 0 ? -1 : contentType.IndexOf('=', charset);
                if (equals >= 0)
                {
                    string name = contentType.Substring(equals + 1).Trim().Trim('\'', '"').Trim();
                    int end = name.IndexOf(';');
                    if (end >= 0)
                        name = name.Substring(0, end);
                    try
                    {
                        return Encoding.GetEncoding(name);
                    }
                    catch (ArgumentException)
                    {
                    }
                }
            }
            return Encoding.UTF8;
        }

        static Dictionary<string, string> ParseHTTPHeaderString(string input)
        {
            if (input == null)
                throw new ArgumentException("input was null to ParseHTTPHeaderString");
            Dictionary<string, string> result = new Dictionary<string, string>();
            StringReader reader = new StringReader(input);
            string line;
            while ((line = reader.ReadLine()) != null)
            {
                int separator = line.IndexOf(": ");
                if (separator == -1)
                    continue;
                string key = line.Substring(0, separator).ToUpper();
                result[key] = line.Substring(separator + 2);
            }
            return result;
        }
    }

    // Escaping of URL text: each byte of the text's encoding stays itself,
    // becomes "+" (a space) or "%" and two upper-case hexadecimal digits.
    internal static class UrlTranscoder
    {
        static readonly byte[] s_LowerHexDigits = Encoding.ASCII.GetBytes("0123456789abcdef");
        static readonly byte[] s_UpperHexDigits = Encoding.ASCII.GetBytes("0123456789ABCDEF");
        const byte kURLEscapeByte = 37; // '%'
        const byte kURLSpaceByte = 43;  // '+'
        // Printable bytes that a URL's parts must not carry as themselves.
        static readonly byte[] s_URLForbidden = Encoding.ASCII.GetBytes("@&;:<>=?\"'/\\!#%+$,{}|^[]`");

        public static string EscapeURL(string text, Encoding encoding)
        {
            byte[] bytes = Encode(encoding.GetBytes(text), kURLEscapeByte, kURLSpaceByte, s_URLForbidden, true);
            return Encoding.ASCII.GetString(bytes, 0, bytes.Length);
        }

        static byte[] Encode(byte[] input, byte escape, byte space, byte[] forbidden, bool upperCase)
        {
            byte[] digits = upperCase ? s_UpperHexDigits : s_LowerHexDigits;
            MemoryStream output = new MemoryStream(input.Length * 2);
            foreach (byte b in input)
            {
                if (b == 32)
                    output.WriteByte(space);
                else if (b < 32 || b > 126 || Array.IndexOf(forbidden, b) >= 0)
                {
                    output.WriteByte(escape);
                    output.WriteByte(digits[b >> 4]);
                    output.WriteByte(digits[b & 15]);
                }
                else
                    output.WriteByte(b);
            }
            return output.ToArray();
        }
    }
}
