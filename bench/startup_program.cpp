// The program as main() starts it, with the marks of its start-up phases
// printed for startup_bench. After the settling time it also reports the
// resident memory after what File New does to the project record.
#include "app/program.h"
#include "project/project_state.h"
#include "startup_probe.h"

#include <cstring>
#include <memory>

namespace {
std::unique_ptr<startup_probe::FirstShowWatch> watch;

void receive(const char* phase) {
    startup_probe::Mark(phase);
    if (std::strcmp(phase, "frame") == 0)
        watch = std::make_unique<startup_probe::FirstShowWatch>([] {
            project::ResetProject();
            QCoreApplication::processEvents();
            std::printf("rss new %ld\n", startup_probe::ResidentKb());
        });
}
} // namespace

int main(int argc, char** argv) {
    startup_probe::Mark("main");
    app::SetStartupMarkReceiver(&receive);
    return app::RunProgram(argc, argv);
}
