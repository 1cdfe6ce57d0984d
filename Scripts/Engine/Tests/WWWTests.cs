using System;
using System.Text;
using QuarnTesting;

namespace QuarnEngine.Tests
{
    public class WWWTests
    {
        [Test]
        public void EscapedURLTextKeepsOnlyPlainCharacters()
        {
            string[,] cases = {
                { "plain-text_1.2~x*y", "plain-text_1.2~x*y" },
                { "two words", "two+words" },
                { "a/b?c=d&e#f", "a%2Fb%3Fc%3Dd%26e%23f" },
                { "100% + more", "100%25+%2B+more" },
                { "tab\there", "tab%09here" },
                { "\u00fcber", "%C3%BCber" },
                { "", "" },
            };
            for (int i = 0; i < cases.GetLength(0); i++)
                Assert.AreEqual(cases[i, 1], WWW.EscapeURL(cases[i, 0]), cases[i, 0]);
            Assert.IsNull(WWW.EscapeURL(null));
            Assert.AreEqual("%FCber", WWW.EscapeURL("\u00fcber", Encoding.GetEncoding("iso-8859-1")));
        }

        [Test]
        public void ADisposedRequestSaysSo()
        {
            // Nothing services the request here, so nothing is ever sent.
            WWW www = new WWW("http://127.0.0.1:9/never");
            Assert.IsFalse(www.isDone);
            Assert.AreEqual(0, www.bytes.Length);
            Assert.IsNull(www.error);
            Assert.Throws<QuarnException>(() => { string unused = www.text; });
            Assert.Throws<QuarnException>(() => { var unused = www.responseHeaders; });
            www.Dispose();
            Assert.AreEqual("WWW request was cancelled", www.error);
            Assert.AreEqual("WWW class has already been disposed.", Assert.Throws<NullReferenceException>(() => { bool unused = www.isDone; }).Message);
            Assert.Throws<NullReferenceException>(() => { byte[] unused = www.bytes; });
            Assert.Throws<NullReferenceException>(() => { Texture2D unused = www.texture; });
            www.Dispose();
        }
    }
}
