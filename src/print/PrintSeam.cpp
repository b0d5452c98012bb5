/*
 * Holds one handler for the whole process, together with a count of the times it was asked. answer
 * calls the handler without a test, so isInstalled has to be checked first: an empty std::function
 * throws.
 */
#include "PrintSeam.h"

#include <QPrinter>

namespace {

struct SeamState {
    PrintSeam::Handler handler;
    int asked = 0;
};

SeamState& seam()
{
    static SeamState state;
    return state;
}

} // namespace

void PrintSeam::install(Handler handler)
{
    seam() = SeamState{std::move(handler), 0};
}

void PrintSeam::uninstall()
{
    // The count goes back to zero along with the handler.
    seam() = SeamState{};
}

bool PrintSeam::isInstalled()
{
    return bool(seam().handler);
}

bool PrintSeam::answer(QPrinter& printer)
{
    // Counted before the handler runs, so cancelled prints count too.
    ++seam().asked;
    return seam().handler(printer);
}

int PrintSeam::asked()
{
    return seam().asked;
}

PrintSeam::Handler PrintSeam::WriteTo(const QString& pdfPath)
{
    return [pdfPath](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdfPath);
        return true;
    };
}

PrintSeam::Handler PrintSeam::Cancel()
{
    return [](QPrinter&) { return false; };
}
