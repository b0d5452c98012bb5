/*
 * Hands the history's lines to PrintList, with the list's name as shortenable title end.
 */
#include "PrintHistory.h"

#include "print/PrintList.h"

void PrintHistory(QWidget* owner, const QString& listName, const RowList& lines)
{
    PrintList(owner, QStringLiteral("Cronologia delle modifiche"),
              QStringLiteral("Cronologia delle modifiche di "), lines, listName);
}
