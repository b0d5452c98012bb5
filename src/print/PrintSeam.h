#pragma once

#include <QString>

#include <functional>

class QPrinter;

/// Lets a test stand in for the print dialog. While installed, printing asks
/// the handler instead of showing the dialog: the handler sets the printer up
/// (output file, page range, copies) and returns true to print, or false as a
/// cancelled dialog.
class PrintSeam {
public:
    using Handler = std::function<bool(QPrinter&)>;

    static void install(Handler handler);
    static void uninstall();
    static bool isInstalled();
    /// Asks the installed handler as the dialog would be asked.
    static bool answer(QPrinter& printer);
    /// How many times the dialog was asked for since install().
    static int asked();

    /// Accepts the dialog with the report written to this PDF file.
    static Handler WriteTo(const QString& pdfPath);
    /// Cancels the dialog.
    static Handler Cancel();
};
