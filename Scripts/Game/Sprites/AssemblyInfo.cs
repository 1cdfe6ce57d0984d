// The toolkit's tests drive the input controller with events of their own.
[assembly: System.Runtime.CompilerServices.InternalsVisibleTo("SpriteTests")]
