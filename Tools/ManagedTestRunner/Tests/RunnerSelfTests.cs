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

        [Test]
        public void ReportsMissingException()
        {
            Assert.Throws<ArgumentException>(() => { });
        }
    }
}
