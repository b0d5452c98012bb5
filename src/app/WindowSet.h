#pragma once

#include <memory>

class TfrmPassword;
class TfrmAvvio;
class TfrmCambiaPassword;
class TfrmConfigura_Posti;
class TfrmCreaEvento;
class TfrmApriEvento;
class TfrmEvento;

/// The long-lived windows of one run, created hidden in start order and
/// destroyed together at the end, and the one place that knows where each
/// of them leads: windows only say what they want, the set navigates.
/// Dialogs are not here: each opening makes a fresh one.
class WindowSet {
public:
    /// When the windows other than the login window are made: with it, or
    /// once the login window is painted (sooner when one is asked for), so
    /// that their pictures and fonts do not hold the login window back.
    enum class Opening { AllAtOnce, LoginFirst };

    explicit WindowSet(Opening opening = Opening::AllAtOnce);
    ~WindowSet();
    WindowSet(const WindowSet&) = delete;
    WindowSet& operator=(const WindowSet&) = delete;

    /// Shows the login window, the only window visible at start.
    void Start();

    TfrmPassword* password() const { return m_password.get(); }
    TfrmAvvio* avvio() { return made().m_avvio.get(); }
    TfrmCambiaPassword* cambiaPassword() { return made().m_cambiaPassword.get(); }
    TfrmConfigura_Posti* configuraPosti() { return made().m_configuraPosti.get(); }
    TfrmCreaEvento* creaEvento() { return made().m_creaEvento.get(); }
    TfrmApriEvento* apriEvento() { return made().m_apriEvento.get(); }
    TfrmEvento* evento() { return made().m_evento.get(); }

private:
    WindowSet& made();
    void connectLogin();
    void connectStart();
    void connectScreens();

    std::unique_ptr<TfrmPassword> m_password;
    std::unique_ptr<TfrmAvvio> m_avvio;
    std::unique_ptr<TfrmCambiaPassword> m_cambiaPassword;
    std::unique_ptr<TfrmConfigura_Posti> m_configuraPosti;
    std::unique_ptr<TfrmCreaEvento> m_creaEvento;
    std::unique_ptr<TfrmApriEvento> m_apriEvento;
    std::unique_ptr<TfrmEvento> m_evento;
};
