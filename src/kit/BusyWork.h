#pragma once

#include <QString>

#include <functional>
#include <memory>

class QObject;
class QThread;

/// Calls made on a worker thread for a screen whose store waits on a
/// network (a list on a server), so that the screen's thread goes on: its
/// windows paint, its timers fire, whatever the network does.
namespace BusyWork {

/// How long a call the screen waits for runs before the busy cursor shows,
/// and before the person is offered to give it up.
inline constexpr int CursorAfterMilliseconds = 200;
inline constexpr int OfferAfterMilliseconds = 1000;

/// Runs work on a worker thread and returns once it returned. Meanwhile
/// nothing typed or clicked reaches the windows; after a moment the busy
/// cursor shows, and then a small modal dialog (Modal::Exec, object name
/// "dlgAttesa") says text and offers "Annulla": pressed (or Esc), giveUp is
/// called on this thread, to make work end sooner, and the wait goes on
/// with the busy cursor alone. True unless the person gave up.
bool Run(const QString& text, const std::function<void()>& work, const std::function<void()>& giveUp);

/// Whether a Run is under way: a screen's own timers leave their work for later.
bool Running();

/// A call made on a worker thread while the screen goes on as usual, with
/// nothing shown: done is called on this thread once work returned, unless
/// the job is destroyed first. Destroying a job waits for work to return;
/// done may destroy its job.
class Job {
public:
    Job(std::function<void()> work, std::function<void()> done);
    ~Job();
    Job(const Job&) = delete;
    Job& operator=(const Job&) = delete;

private:
    struct State {
        std::function<void()> done;
        bool alive = true;
    };
    std::unique_ptr<QThread> m_thread;
    QObject* m_context;
    std::shared_ptr<State> m_state;
};

} // namespace BusyWork
