// The GUI's tests reach its internal helpers.
[assembly: System.Runtime.CompilerServices.InternalsVisibleTo("QuarnEngineTests")]
[assembly: System.Runtime.CompilerServices.InternalsVisibleTo("ScriptingTestScripts")]
