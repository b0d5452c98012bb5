#pragma once

// Fresh processes timed from outside: started with posix_spawn, timed until
// they print their first line (or end), their processor time read from
// wait4. What the cold-start and first-open benchmarks share.

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace Spawn {

struct Run {
    double wallMs = 0;  // from the spawn to the first line read
    double cpuMs = 0;   // the child's user and system time, to its end
    std::string line;   // its first line (without the line end)
    std::string output; // all it printed
    bool ok = false;    // it printed a line and ended with 0
};

inline double nowMs()
{
    timespec t{};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

/// Runs program with arguments (program first) and extra environment
/// entries ("NAME=value") added to this process's.
inline Run Start(const std::vector<std::string>& arguments, const std::vector<std::string>& environment = {})
{
    Run run;
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    // What a child warns about is not waited for on a terminal.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    posix_spawn_file_actions_addclose(&actions, pipeFds[1]);
    std::vector<char*> argv;
    for (const std::string& a : arguments)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        env.emplace_back(*e);
    env.insert(env.end(), environment.begin(), environment.end());
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    const double start = nowMs();
    const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (spawned != 0) {
        ::close(pipeFds[0]);
        return run;
    }
    char buffer[4096];
    bool haveLine = false;
    for (;;) {
        const ssize_t got = ::read(pipeFds[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        run.output.append(buffer, size_t(got));
        if (!haveLine && run.output.find('\n') != std::string::npos) {
            run.wallMs = nowMs() - start;
            haveLine = true;
        }
    }
    ::close(pipeFds[0]);
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    const auto ms = [](const timeval& t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
    run.cpuMs = ms(usage.ru_utime) + ms(usage.ru_stime);
    run.line = run.output.substr(0, run.output.find('\n'));
    run.ok = haveLine && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

/// Median and spread of a sample.
struct Spread {
    double median = 0;
    double low = 0;  // first quartile
    double high = 0; // third quartile
    double min = 0;
    double max = 0;
};

inline Spread Of(std::vector<double> values)
{
    Spread s;
    if (values.empty())
        return s;
    std::sort(values.begin(), values.end());
    const auto at = [&values](double q) { return values[size_t(q * double(values.size() - 1) + 0.5)]; };
    s.median = at(0.5);
    s.low = at(0.25);
    s.high = at(0.75);
    s.min = values.front();
    s.max = values.back();
    return s;
}

/// How a step's goal reads: the most Velmora's figure may be as a multiple of
/// the baseline's, above it, or at all; or no goal.
enum class Goal { Ratio, Over, Most, None };

/// One line of the benchmark table the run script prints: step, Velmora's
/// figure, the baseline's, the unit, and the goal. Times and sizes are
/// medians.
inline void Figure(const char* step, double velmora, double baseline, const char* unit,
                   Goal goal = Goal::None, double limit = 0)
{
    const char* kinds[] = {"ratio", "over", "most", "none"};
    std::printf("FIGURE\t%s\t%.3f\t%.3f\t%s\t%s\t%.3f\n", step, velmora, baseline, unit, kinds[int(goal)],
                limit);
    std::fflush(stdout);
}

} // namespace Spawn
