/*
 * Makes the login window at once and the other six together, either with it or at first need, and
 * connects what each window asks for to the window it leads to. The accessors of the six go
 * through made(), so a login signal that arrives early still finds its target. With a late
 * opening, Start() shows the login window and AfterFirstPaint then calls made(). The handlers set
 * up inside made() use the members directly, since all six exist by then.
 */
#include "WindowSet.h"

#include "access/CambiaPassword.h"
#include "access/Password.h"
#include "app/Avvio.h"
#include "app/Program.h"
#include "booking/Evento.h"
#include "events/ApriEvento.h"
#include "events/CreaEvento.h"
#include "seats/Configura_Posti.h"

#include <QEvent>
#include <QTimer>

#include <functional>

namespace {

// Calls then once, as soon as window has been painted for the first time.
class AfterFirstPaint : public QObject {
public:
    AfterFirstPaint(QWidget* window, std::function<void()> then) : QObject(window), m_then(std::move(then))
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A filter sees the event before the window does, so the painting is still to come here.
        // The zero timer puts the work off until control is back in the event loop, and taking the
        // filter away first keeps a second paint from queueing it again.
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, this, [this] {
                // Moved to a local, so that the call does not run from a member of an object
                // already marked for deletion.
                const std::function<void()> then = std::move(m_then);
                deleteLater();
                then();
            });
        }
        // False lets the paint go on to the window; true would swallow it and leave the window
        // undrawn.
        return false;
    }

private:
    std::function<void()> m_then;
};

} // namespace

WindowSet::WindowSet(Opening opening) : m_password(std::make_unique<TfrmPassword>())
{
    // The handlers call avvio() and cambiaPassword(), not the members, so they can be connected
    // while those windows do not exist yet.
    connectLogin();
    if (opening == Opening::AllAtOnce)
        made();
}

// Members go in reverse order of creation.
WindowSet::~WindowSet() = default;

WindowSet& WindowSet::made()
{
    // One pointer stands for all six. When an early login has already made them, the later call
    // from the paint timer returns here and nothing is connected twice.
    if (m_avvio)
        return *this;
    m_avvio = std::make_unique<TfrmAvvio>();
    m_cambiaPassword = std::make_unique<TfrmCambiaPassword>();
    m_configuraPosti = std::make_unique<TfrmConfigura_Posti>();
    m_creaEvento = std::make_unique<TfrmCreaEvento>();
    m_apriEvento = std::make_unique<TfrmApriEvento>();
    m_evento = std::make_unique<TfrmEvento>();
    // This window leads back to the login window, not to the start window, so it is left out of
    // the loop in connectScreens().
    QObject::connect(m_cambiaPassword.get(), &ScreenWindow::leaving, m_password.get(),
                     [this] { m_password->ShowEmptied(m_cambiaPassword.get()); });
    connectStart();
    connectScreens();
    return *this;
}

void WindowSet::Start()
{
    m_password->ShowWindow();
    // The login window is the parent of the filter object and owns it, so no pointer is kept.
    if (!m_avvio)
        new AfterFirstPaint(m_password.get(), [this] { made(); });
}

void WindowSet::connectLogin()
{
    TfrmPassword* login = m_password.get();
    QObject::connect(login, &TfrmPassword::passwordAccepted, login,
                     [this] { Navigate(m_password.get(), avvio()); });
    QObject::connect(login, &TfrmPassword::passwordChangeWanted, login,
                     [this] { Navigate(m_password.get(), cambiaPassword()); });
    QObject::connect(login, &TfrmPassword::endWanted, login, &Program::End);
}

void WindowSet::connectStart()
{
    TfrmAvvio* start = m_avvio.get();
    QObject::connect(start, &TfrmAvvio::configurationWanted, start,
                     [this] { Navigate(m_avvio.get(), m_configuraPosti.get()); });
    QObject::connect(start, &TfrmAvvio::creationWanted, start,
                     [this] { Navigate(m_avvio.get(), m_creaEvento.get()); });
    QObject::connect(start, &TfrmAvvio::assignmentWanted, start,
                     [this] { Navigate(m_avvio.get(), m_apriEvento.get()); });
}

void WindowSet::connectScreens()
{
    // Every working screen leads back to the start window when it closes.
    for (ScreenWindow* screen : std::initializer_list<ScreenWindow*>{
             m_configuraPosti.get(), m_creaEvento.get(), m_apriEvento.get(), m_evento.get()}) {
        // The event screen too returns to the start window, not to the chooser that opened it.
        QObject::connect(screen, &ScreenWindow::leaving, screen,
                         [this, screen] { Navigate(screen, m_avvio.get()); });
    }
    QObject::connect(m_apriEvento.get(), &TfrmApriEvento::eventChosen, m_apriEvento.get(),
                     [this](const QString& path, const ListRef& event) {
                         // FormShow() opens the event stored last, so it has to be set before the
                         // screen is shown.
                         m_evento->SetEvent(path, event);
                         Navigate(m_apriEvento.get(), m_evento.get());
                     });
}
