using System;
using QuarnTesting;

// The runner's own fixture. "Passing" must pass as a whole; every test in
// "Failing" must be reported with its message, which CTest checks in the output.
namespace RunnerSelfTests
{
    public class Passing
    {
        int m_Counter;

        [Test]
        public void InstanceTestsGetAFreshInstance()
        {
            m_Counter++;
            Assert.AreEqual(1, m_Counter);
        }

        [Test]
        public void InstanceTestsGetAFreshInstanceAgain()
        {
            m_Counter++;
            Assert.AreEqual(1, m_Counter);
        }

        [Test]
        public static void StaticTestsRun()
        {
            Assert.AreEqual(0.1 + 0.2, 0.3, 1e-12);
            Assert.Throws<InvalidOperationException>(() => { throw new InvalidOperationException(); });
        }

        // The player's preferences, documents and caches go to folders of
        // this run's own under the temporary folder, never the user's.
        [Test]
        public void PreferencesGoToAFolderOfTheRunsOwn()
        {
            string temporary = System.IO.Path.GetTempPath();
            foreach (string variable in new[] { "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME" })
            {
                string folder = Environment.GetEnvironmentVariable(variable);
                Assert.IsNotNull(folder, variable);
                Assert.IsTrue(folder.StartsWith(System.IO.Path.Combine(temporary, "quarn-managed-tests-")), variable + " is " + folder);
                Assert.IsTrue(System.IO.Directory.Exists(folder), folder);
            }
        }

        static string s_EarlierFolder;

        // A test's own folder holds what it writes and goes as the test
        // ends: the next test finds it gone and gets a new one.
        [Test]
        public void ScratchFolderHoldsTheTestsFiles()
        {
            s_EarlierFolder = Scratch.Folder;
            System.IO.Directory.CreateDirectory(Scratch.PathOf("inner"));
            System.IO.File.WriteAllText(Scratch.PathOf("inner/written.txt"), "kept until the test ends");
            Assert.IsTrue(System.IO.File.Exists(System.IO.Path.Combine(s_EarlierFolder, "inner/written.txt")));
            Assert.AreEqual(s_EarlierFolder, Scratch.Folder, "one folder for the whole test");
        }

        [Test]
        public void ScratchFolderWentWithTheTestBefore()
        {
            Assert.IsNotNull(s_EarlierFolder, "the test before ran first");
            Assert.IsFalse(System.IO.Directory.Exists(s_EarlierFolder), s_EarlierFolder);
            Assert.AreNotEqual(s_EarlierFolder, Scratch.Folder);
        }

        public void NotATest()
        {
            throw new Exception("methods without [Test] must not run");
        }
    }

    public class Failing
    {
        [Test]
        public void ReportsAssertionMessage()
        {
            Assert.AreEqual(3, 1 + 1);
        }

        [Test]
        public void ReportsUnexpectedException()
        {
            throw new InvalidOperationException("boom from a test");
        }

        // Its folder goes all the same; the output names it for the check.
        [Test]
        public void ThrowsWithAFileInItsScratchFolder()
        {
            System.IO.File.WriteAllText(Scratch.PathOf("left.txt"), "written before the throw");
            Console.WriteLine("Scratch folder: " + Scratch.Folder);
            throw new InvalidOperationException("thrown with a file in its folder");
        }

        [Test]
        public void ReportsMissingException()
        {
            Assert.Throws<ArgumentException>(() => { });
        }
    }
}
