#include "WindowSet.h"

#include "access/CambiaPassword.h"
#include "access/Password.h"
#include "app/Avvio.h"
#include "booking/Evento.h"
#include "events/ApriEvento.h"
#include "events/CreaEvento.h"
#include "seats/Configura_Posti.h"

WindowSet::WindowSet()
    : m_password(std::make_unique<TfrmPassword>()),
      m_avvio(std::make_unique<TfrmAvvio>()),
      m_cambiaPassword(std::make_unique<TfrmCambiaPassword>()),
      m_configuraPosti(std::make_unique<TfrmConfigura_Posti>()),
      m_creaEvento(std::make_unique<TfrmCreaEvento>()),
      m_apriEvento(std::make_unique<TfrmApriEvento>()),
      m_evento(std::make_unique<TfrmEvento>())
{
}

// Members go in reverse order of creation.
WindowSet::~WindowSet() = default;

void WindowSet::Start() { m_password->ShowWindow(); }
