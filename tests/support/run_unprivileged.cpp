// Runs a program as an ordinary user: root may write anywhere, so a test of
// what a read-only folder refuses must run as someone else.
//   run_unprivileged PROGRAM [ARGUMENT...]
#include <cstdio>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc < 2)
        return 125;
    if (::geteuid() == 0) {
        const passwd* nobody = ::getpwnam("nobody");
        if (!nobody || ::setgroups(0, nullptr) != 0 || ::setgid(nobody->pw_gid) != 0 ||
            ::setuid(nobody->pw_uid) != 0) {
            std::perror("run_unprivileged");
            return 126;
        }
    }
    ::execv(argv[1], argv + 1);
    std::perror("run_unprivileged");
    return 127;
}
