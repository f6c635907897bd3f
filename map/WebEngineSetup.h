#pragma once

// The name of the environment variable that turns the browser engine's own logging back on
// (PELMOR_ENGINE_LOG=1): its set-up dump (GL type, surface, start parameters) and Chromium's
// messages on standard error.
inline constexpr char engineLogVariable[] = "PELMOR_ENGINE_LOG";

// What Qt WebEngine needs before the application object exists:
// - As root Chromium refuses to start with its sandbox on, so root (CI runs as root) gets it
//   turned off; a normal user keeps it.
// - On Linux Qt WebEngine 6.4 gives screen readers nothing of a page unless
//   QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY is set; with it, the page's tree is built only while a
//   screen reader listens. A value the user set is kept.
// - A quiet start: the engine's logging is off unless PELMOR_ENGINE_LOG asks for it.
void PrepareWebEngineEnvironment();
