#pragma once

// What Qt WebEngine needs before the application object exists. As root Chromium refuses to
// start with its sandbox on, so root (CI runs as root) gets it turned off; a normal user keeps it.
void PrepareWebEngineEnvironment();
