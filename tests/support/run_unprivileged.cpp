// Runs a program as an ordinary user: root may write anywhere, so a test of
// what a read-only folder refuses must run as someone else.
//   run_unprivileged PROGRAM [ARGUMENT...]
// The program is opened while still root: a checkout in a folder only root
// may enter (mktemp -d makes such folders) is no reason for the run to fail.
// So is the screen's configuration file that QT_QPA_PLATFORM names, handed
// over open.
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <string>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc < 2)
        return 125;
    const int program = ::open(argv[1], O_RDONLY | O_CLOEXEC);
    if (program < 0) {
        std::perror("run_unprivileged");
        return 127;
    }
    if (::geteuid() == 0) {
        if (const char* platform = std::getenv("QT_QPA_PLATFORM")) {
            std::string value = platform;
            const std::string key = "configfile=";
            const size_t at = value.find(key);
            if (at != std::string::npos) {
                const size_t start = at + key.size();
                const size_t end = value.find(':', start);
                const std::string file = value.substr(start, end == std::string::npos ? end : end - start);
                const int config = ::open(file.c_str(), O_RDONLY);
                if (config >= 0) {
                    value.replace(start, file.size(), "/proc/self/fd/" + std::to_string(config));
                    ::setenv("QT_QPA_PLATFORM", value.c_str(), 1);
                }
            }
        }
        const passwd* nobody = ::getpwnam("nobody");
        if (!nobody || ::setgroups(0, nullptr) != 0 || ::setgid(nobody->pw_gid) != 0 ||
            ::setuid(nobody->pw_uid) != 0) {
            std::perror("run_unprivileged");
            return 126;
        }
        // The test's working folder may be out of reach now.
        if (::access(".", X_OK) != 0 && ::chdir("/") != 0) {
            std::perror("run_unprivileged");
            return 126;
        }
    }
    ::fexecve(program, argv + 1, environ);
    std::perror("run_unprivileged");
    return 127;
}
