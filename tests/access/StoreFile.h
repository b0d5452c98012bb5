#pragma once

#include "core/access/Crypt.h"
#include "core/access/PasswordStore.h"

#include <QByteArray>
#include <QString>

/// A password store holding a password as the program writes it, followed
/// by any further lines given.
inline QByteArray StoreHolding(const QString& password, const QByteArray& more = {})
{
    return "[Accesso]\r\nValore=" + Crypt::EncipherToHex(PasswordStore::Normalise(password)).toLatin1() +
           "\r\n" + more;
}
