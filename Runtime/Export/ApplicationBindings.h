#pragma once

// Test hosts' hold on what Application.platform answers (the iPhone player,
// 8, unless changed), so scripts' off-device paths can be exercised. Main thread.
void SetReportedRuntimePlatform(int platform);
// What Application.isEditor answers (false unless changed), so scripts' editor
// paths can be exercised. Main thread.
void SetReportedEditor(bool editor);
// Whether the game's own diagnostic lines (Debug.LogDiagnostic: the
// showcases' narration, which no player needs) are logged: off unless turned
// on; the player turns it on for QUARN_VERBOSE=1. Main thread.
void SetGameDiagnosticsLogged(bool logged);
