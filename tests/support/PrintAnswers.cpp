/*
 * Forwards to PrintSeam, so a test can cancel the print dialog or answer it without including that
 * header.
 */
#include "support/PrintAnswers.h"

#include "print/PrintSeam.h"

void PrintAnswers::Install()
{
    PrintSeam::install(PrintSeam::Cancel());
}

void PrintAnswers::Uninstall()
{
    PrintSeam::uninstall();
}

void PrintAnswers::WriteTo(const QString& pdfPath)
{
    PrintSeam::install(PrintSeam::WriteTo(pdfPath));
}

int PrintAnswers::Asked()
{
    return PrintSeam::asked();
}
