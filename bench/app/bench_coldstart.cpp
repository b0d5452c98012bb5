// From starting a process to its first window painted, as a person meets
// it: Velmora's executable as installed (its program folder laid out by the
// build) against a minimal Qt Widgets program (one dialog, a label and a
// button), and against the same dialog linked with the shared libraries
// Velmora links, each started fresh, in turn, on the same platform
// (QT_QPA_PLATFORM, offscreen or an X server, the same for both). Both end
// at their first paint and say so (VELMORA_FIRST_PAINT); the medians of the
// rounds are printed with their spread, and the children's processor time,
// which a busy machine disturbs less.
//   QT_QPA_PLATFORM=offscreen bench_coldstart [ROUNDS]
#include "common/Spawn.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct Program {
    const char* name;
    std::string path;
    std::vector<double> wall;
    std::vector<double> cpu;
};

void print(const Program& program)
{
    const Spawn::Spread wall = Spawn::Of(program.wall);
    const Spawn::Spread cpu = Spawn::Of(program.cpu);
    std::printf("%-34s %6.1f ms (quartiles %.1f-%.1f, %.1f-%.1f)  cpu %6.1f ms\n", program.name, wall.median,
                wall.low, wall.high, wall.min, wall.max, cpu.median);
}

} // namespace

int main(int argc, char* argv[])
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;
    std::vector<Program> programs{{"Velmora, login window painted", VELMORA_PROGRAM, {}, {}},
                                  {"minimal Qt dialog painted", MINIMAL_PROGRAM, {}, {}},
                                  {"the dialog with Velmora's libraries", LINKED_PROGRAM, {}, {}}};
    // A run-time folder of the user's own for both: neither makes one nor
    // warns that there is none.
    char runtime[] = "/tmp/coldstart-XXXXXX";
    if (!::mkdtemp(runtime))
        return 1;
    const std::vector<std::string> marker{"VELMORA_FIRST_PAINT=1", std::string("XDG_RUNTIME_DIR=") + runtime};
    // Two starts each unmeasured: the files in the page cache, as on a
    // machine where the program was started before.
    for (int round = -2; round < rounds; ++round) {
        for (Program& program : programs) {
            const Spawn::Run run = Spawn::Start({program.path}, marker);
            if (!run.ok || run.line != "painted") {
                std::fprintf(stderr, "%s did not paint: %s\n", program.path.c_str(), run.output.c_str());
                return 1;
            }
            if (round >= 0) {
                program.wall.push_back(run.wallMs);
                program.cpu.push_back(run.cpuMs);
            }
        }
    }
    ::rmdir(runtime);
    for (const Program& program : programs)
        print(program);
    std::printf("medians of %d rounds, on %s\n", rounds,
                std::getenv("QT_QPA_PLATFORM") ? std::getenv("QT_QPA_PLATFORM") : "the default platform");
    Spawn::Figure("cold start to the first window painted", Spawn::Of(programs[0].wall).median,
                  Spawn::Of(programs[1].wall).median, "ms", Spawn::Goal::Ratio, 1.2);
    Spawn::Figure("cold start, processor time", Spawn::Of(programs[0].cpu).median,
                  Spawn::Of(programs[1].cpu).median, "ms");
    // What the libraries alone cost: the least any program linking them pays.
    Spawn::Figure("cold start: the dialog with Velmora's libraries linked",
                  Spawn::Of(programs[2].wall).median, Spawn::Of(programs[1].wall).median, "ms");
    Spawn::Figure("cold start over the dialog with Velmora's libraries", Spawn::Of(programs[0].wall).median,
                  Spawn::Of(programs[2].wall).median, "ms");
    return 0;
}
