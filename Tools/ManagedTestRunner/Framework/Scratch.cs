using System;
using System.IO;

namespace QuarnTesting
{
    // The running test's own folder for the files it writes (a recording, a
    // service's state, a second player's home): made under the temporary
    // folder when the test first asks for it, and removed with everything
    // in it as the test ends, passed, failed or thrown, as a native test's
    // scratch folder is (cmake/ScratchFolder.h). Nothing else in a test names
    // the temporary folder.
    public static class Scratch
    {
        static string s_Folder;

        public static string Folder
        {
            get
            {
                if (s_Folder == null)
                {
                    string folder = Path.Combine(Path.GetTempPath(), "quarn-managed-test-" + Guid.NewGuid().ToString("N"));
                    Directory.CreateDirectory(folder);
                    s_Folder = folder;
                }
                return s_Folder;
            }
        }

        // A path in the test's folder; name may hold folders of its own,
        // which the caller makes.
        public static string PathOf(string name)
        {
            return Path.Combine(Folder, name);
        }

        // The runner, as each test ends: null, or why the folder could not
        // be removed (a process the test started still writes in it).
        internal static string End()
        {
            string folder = s_Folder;
            s_Folder = null;
            if (folder == null || !Directory.Exists(folder))
                return null;
            try
            {
                Directory.Delete(folder, true);
                return null;
            }
            catch (Exception e)
            {
                return "The test's scratch folder " + folder + " could not be removed: " + e.Message;
            }
        }
    }
}
