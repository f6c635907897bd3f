#pragma once

// The name of the environment variable that turns the browser engine's logging back on
// (PELMOR_ENGINE_LOG=1): the multi-line dump of its set-up (GL type, surface, start parameters)
// that Qt WebEngine writes to standard error at every start.
inline constexpr char engineLogVariable[] = "PELMOR_ENGINE_LOG";

// What Qt WebEngine needs before the application object exists:
// - As root Chromium refuses to start with its sandbox on, so root (CI runs as root) gets it
//   turned off; a normal user keeps it.
// - On Linux Qt WebEngine 6.4 gives screen readers nothing of a page unless
//   QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY is set; with it, the page's tree is built only while a
//   screen reader listens. A value the user set is kept.
// - A quiet start: the engine's set-up dump is off unless PELMOR_ENGINE_LOG asks for it
//   (QT_LOGGING_RULES still wins). Chromium's own switches are left alone: setting
//   QTWEBENGINE_CHROMIUM_FLAGS would make Qt WebEngine drop those after --webEngineArgs.
void PrepareWebEngineEnvironment();
