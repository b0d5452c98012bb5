#pragma once

#include <QLocale>
#include <QString>

/// A count as the program's Italian texts write it, whatever the system's
/// settings: "1.000".
inline QString ItalianNumber(qint64 number)
{
    return QLocale(QLocale::Italian, QLocale::Italy).toString(number);
}
