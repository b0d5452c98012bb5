#include "PrintList.h"

// Filled by the printed list report.
void PrintList(QWidget*, const QString&, const QString&, const QStringList&) {}
