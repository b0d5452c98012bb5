/*
 * Puts the problems found in a plan file, and the reason a plan could not be read, into short
 * Italian phrases with no capital or full stop, ready to be set inside a caller's sentence.
 */
#include "PlanNotices.h"

#include "kit/FileNotices.h"

namespace PlanNotices {

QString Problem(const PlanFile::Problem& problem)
{
    using Kind = PlanFile::Problem::Kind;
    switch (problem.kind) {
    case Kind::UnclosedName:
        return QStringLiteral("un nome tra parentesi quadre non è chiuso");
    case Kind::UnclosedMark:
        return QStringLiteral("un segno tra parentesi tonde non è chiuso");
    case Kind::LongName:
        return QStringLiteral("il nome «%1…» è più lungo di %2 caratteri")
            .arg(problem.text)
            .arg(problem.figure);
    case Kind::TooManyCells:
        return QStringLiteral("la fila ha più di %1 celle: le altre non sono state lette")
            .arg(problem.figure);
    case Kind::TextAfterNul:
        return QStringLiteral("un carattere nullo: il resto del file non è stato letto");
    case Kind::OtherVersion:
        return QStringLiteral("la pianta è stata scritta da una versione diversa di Velmora (%1)")
            .arg(problem.figure);
    case Kind::NoHeader:
        return QStringLiteral("manca la prima riga «%1»").arg(QLatin1String(PlanFile::Header));
    case Kind::TooManyRows:
        return QStringLiteral("la pianta ha più di %1 file: le altre non sono state lette")
            .arg(problem.figure);
    case Kind::More:
        // Italian needs its own singular: a figure of 1 gives "e un altro problema", 3 gives "e
        // altri 3 problemi".
        if (problem.figure == 1)
            return QStringLiteral("e un altro problema");
        return QStringLiteral("e altri %1 problemi").arg(problem.figure);
    }
    // Reached only when kind matches no case above; the caller then gets an empty text.
    return QString();
}

QString Unread(const SharedPlan::Opened& opened)
{
    // Tested first, so the size limit's words win over whatever opened.file holds.
    if (opened.oversized)
        return QStringLiteral("la pianta supera %1 MB").arg(SharedPlan::MaxBytes / (1024 * 1024));
    // Empty when opened.file holds no failure either.
    return FileNotices::Reason(opened.file);
}

} // namespace PlanNotices
