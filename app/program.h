#pragma once
// The program's start, shared by main() and the start-up benchmark's probe.

namespace app {

// Receives the name of each start-up phase as it ends. The program installs
// none; the benchmark's probe takes the time of each mark.
using StartupMarkReceiver = void (*)(const char* phase);
void SetStartupMarkReceiver(StartupMarkReceiver receiver);
void StartupMark(const char* phase);

// Everything main() does: the application, the frame, the event loop.
int RunProgram(int argc, char* argv[]);

} // namespace app
