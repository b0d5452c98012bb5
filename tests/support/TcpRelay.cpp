/*
 * Forwards bytes between clients of a loopback port and a target port on the same machine, with
 * one thread polling every socket. Each accepted client is paired with its own connection to the
 * target, and each direction reads again only once its previous chunk has been sent. Other threads
 * never touch the pairs: they set atomic fields and write a byte to a pipe that interrupts the
 * poll. A cut also waits for the thread to acknowledge it through a pair of counters.
 */
#include "TcpRelay.h"

#include <QByteArray>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <vector>

namespace {

bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

void nonBlocking(int fd)
{
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

sockaddr_in loopback(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(quint16(port));
    return address;
}

// One way of one connection: what was read from one side and not yet
// written to the other.
struct Way {
    int from = -1;
    int to = -1;
    QByteArray pending;
};

// Both ways share the same two descriptors with the roles swapped, so closing those of up closes
// the whole connection. Setting all four to -1 makes a second close harmless.
struct Pair {
    Way up;   // client to server
    Way down; // server to client
    bool dead = false;

    void close()
    {
        if (up.from >= 0)
            ::close(up.from);
        if (up.to >= 0)
            ::close(up.to);
        up.from = up.to = down.from = down.to = -1;
        dead = true;
    }
};

// Moves what it can one way; false when the connection ended.
bool pump(Way& way, bool readable, bool writable)
{
    if (readable && way.pending.isEmpty()) {
        char buffer[65536];
        const ssize_t got = ::read(way.from, buffer, sizeof(buffer));
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR))
            return false;
        // Sending is tried at once, without another poll. If 65536 bytes were read and the socket
        // takes 40000, the other 25536 stay pending, and this way waits for POLLOUT and reads
        // nothing until they are gone.
        if (got > 0)
            way.pending.append(buffer, qsizetype(got));
        writable = true;
    }
    if (writable && !way.pending.isEmpty()) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error return; the default SIGPIPE
        // would end the test process.
        const ssize_t put = ::send(way.to, way.pending.constData(), size_t(way.pending.size()), MSG_NOSIGNAL);
        if (put < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        if (put > 0)
            way.pending.remove(0, qsizetype(put));
    }
    return true;
}

} // namespace

TcpRelay::TcpRelay(int targetPort) : m_target(targetPort) {}

TcpRelay::~TcpRelay()
{
    // The flag is set before the wake-up so the woken thread sees it, and the descriptors are
    // closed only after the join because the thread still uses them.
    m_stop = true;
    wake();
    if (m_thread.joinable())
        m_thread.join();
    for (const int fd : {m_listener, m_wake[0], m_wake[1]})
        if (fd >= 0)
            ::close(fd);
}

bool TcpRelay::start(QString* error)
{
    m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
    if (m_listener < 0 || ::pipe(m_wake) != 0)
        return fail(error, QStringLiteral("cannot make the relay's sockets"));
    const int yes = 1;
    ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    // Port 0 lets the system choose a free port, which getsockname then reads back.
    sockaddr_in address = loopback(0);
    socklen_t size = sizeof(address);
    if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(m_listener, 64) != 0 ||
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        return fail(
            error,
            QStringLiteral("the relay cannot listen: %1").arg(QString::fromLocal8Bit(strerror(errno))));
    m_port = ntohs(address.sin_port);
    nonBlocking(m_listener);
    nonBlocking(m_wake[0]);
    m_thread = std::thread([this] { run(); });
    return true;
}

void TcpRelay::cut(Cut how)
{
    // The kind of cut is stored before the counter grows, and run() reads them in the opposite
    // order, so a pass that acknowledges this number also has this cut or a later one. The wait
    // gives up after 5000 sleeps of 1 ms.
    m_cut = int(how);
    const int asked = ++m_asked;
    wake();
    for (int waited = 0; m_heard.load() < asked && waited < 5000; ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void TcpRelay::dropAll()
{
    m_drop = true;
    wake();
}

void TcpRelay::wake()
{
    if (m_wake[1] >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t written = ::write(m_wake[1], &byte, 1);
    }
}

void TcpRelay::run()
{
    std::vector<Pair> pairs;
    while (!m_stop) {
        const int asked = m_asked.load();
        const Cut cut = Cut(m_cut.load());
        m_heard = asked;
        if (m_drop.exchange(false)) {
            for (Pair& pair : pairs)
                pair.close();
        }
        std::erase_if(pairs, [](const Pair& pair) { return pair.dead; });

        std::vector<pollfd> watched{{m_wake[0], POLLIN, 0}};
        if (cut != Cut::Both)
            watched.push_back({m_listener, POLLIN, 0});
        // Each pair takes four entries from here on: with the listener watched, first is 2, so
        // pair 0 has entries 2 to 5 and pair 1 has 6 to 9.
        const size_t first = watched.size();
        for (const Pair& pair : pairs) {
            for (const Way* way : {&pair.up, &pair.down}) {
                const bool held = cut == Cut::Both || (cut == Cut::Replies && way == &pair.down);
                // A socket held is not watched at all: a hang-up on it is
                // heard once the cut is over.
                const short in = !held && way->pending.isEmpty() ? POLLIN : 0;
                const short out = !held && !way->pending.isEmpty() ? POLLOUT : 0;
                // poll skips a negative descriptor, but would report a hang-up even with no events
                // requested and so return immediately on every pass.
                watched.push_back({in ? way->from : -1, in, 0});
                watched.push_back({out ? way->to : -1, out, 0});
            }
        }
        if (::poll(watched.data(), nfds_t(watched.size()), 1000) < 0 && errno != EINTR)
            break;
        // Asked for another cut meanwhile: nothing moves under the old one.
        if (m_asked.load() != asked)
            continue;
        if (watched[0].revents & POLLIN) {
            char drain[64];
            // Ends only because the read end is non-blocking.
            while (::read(m_wake[0], drain, sizeof(drain)) > 0) {
            }
        }
        // Entry 1 is the listener only when the cut is not Both.
        if (cut != Cut::Both && (watched[1].revents & POLLIN)) {
            const int client = ::accept(m_listener, nullptr, nullptr);
            if (client >= 0) {
                const int server = ::socket(AF_INET, SOCK_STREAM, 0);
                const sockaddr_in target = loopback(m_target);
                if (server >= 0 &&
                    ::connect(server, reinterpret_cast<const sockaddr*>(&target), sizeof(target)) == 0) {
                    nonBlocking(client);
                    nonBlocking(server);
                    Pair pair;
                    pair.up = {client, server, {}};
                    pair.down = {server, client, {}};
                    pairs.push_back(std::move(pair));
                } else {
                    ::close(client);
                    if (server >= 0)
                        ::close(server);
                }
            }
            continue; // the descriptors watched no longer match the pairs
        }
        size_t at = first;
        for (Pair& pair : pairs) {
            for (Way* way : {&pair.up, &pair.down}) {
                // Both entries are consumed before the dead check, so the later pairs stay aligned
                // with theirs.
                const pollfd& from = watched[at++];
                const pollfd& to = watched[at++];
                if (pair.dead)
                    continue;
                const bool readable = (from.events & POLLIN) && (from.revents & (POLLIN | POLLHUP | POLLERR));
                const bool writable = (to.events & POLLOUT) && (to.revents & POLLOUT);
                if (!pump(*way, readable, writable))
                    pair.close();
            }
        }
    }
    for (Pair& pair : pairs)
        pair.close();
}
