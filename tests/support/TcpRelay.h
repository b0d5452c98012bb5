#pragma once

#include <QString>

#include <atomic>
#include <memory>
#include <thread>

/// A TCP relay on 127.0.0.1 to a port of 127.0.0.1, on a thread of its own,
/// for a network that goes silent: while cut, nothing is forwarded and
/// nothing is closed; what was sent waits in the system's buffers (on
/// loopback the system acknowledges it, as a router that loses everything
/// past it would not), and a new connection is taken by the system and
/// left waiting. Resumed, everything that waited goes through.
class TcpRelay {
public:
    /// Which way a cut holds data.
    enum class Cut {
        None,
        Both,    // the network is gone: both ways, and new connections wait
        Replies, // only what the server sends: a request arrives, its answer never does
    };

    explicit TcpRelay(int targetPort);
    ~TcpRelay();
    TcpRelay(const TcpRelay&) = delete;
    TcpRelay& operator=(const TcpRelay&) = delete;

    /// Listens on a free port of 127.0.0.1.
    bool start(QString* error = nullptr);
    int port() const { return m_port; }

    /// Returns once the relay holds to it: nothing sent after it is forwarded.
    void cut(Cut how = Cut::Both);
    void resume() { cut(Cut::None); }
    /// Ends every connection through the relay, as a router that restarts.
    void dropAll();

private:
    struct State;
    void run();
    void wake();

    int m_target;
    int m_port = 0;
    int m_listener = -1;
    int m_wake[2] = {-1, -1};
    std::atomic<int> m_cut{0};
    std::atomic<int> m_asked{0};
    std::atomic<int> m_heard{0};
    std::atomic<bool> m_drop{false};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};
