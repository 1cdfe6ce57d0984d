// The input tests and benchmark start from a controller without handlers.
[assembly: System.Runtime.CompilerServices.InternalsVisibleTo("InputTests")]
[assembly: System.Runtime.CompilerServices.InternalsVisibleTo("GameInputBench")]
