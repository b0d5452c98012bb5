#pragma once

#include "core/files/FileStore.h"

#include <QString>

/// Why an export was not written: the fact, for the window to word. The
/// file the user chose stays as it was.
struct SheetWriteFailure {
    enum class Cause {
        None,
        File,          // the file layer did not write the chosen file: file says why
        Reread,        // what the library wrote in the private folder could not be read back: read says why
        PrivateFolder, // the private folder could not be made: detail, the system's words
        Unprepared,    // the library could not start the spreadsheet: detail, its own words, when it gave any
        Unwritten,     // the library failed while making the spreadsheet: detail, its own words
    };
    Cause cause = Cause::None;
    /// The file layer's finding (File).
    FileStore::WriteFailure file;
    /// The file layer's finding (Reread).
    FileStore::ReadFailure read;
    /// The words libxlsxwriter, libzip or the system gave, as they gave them.
    QString detail;

    bool failed() const { return cause != Cause::None; }
    static SheetWriteFailure Of(Cause cause, const QString& detail = {})
    {
        SheetWriteFailure failure;
        failure.cause = cause;
        failure.detail = detail;
        return failure;
    }
    static SheetWriteFailure OfFile(const FileStore::WriteFailure& file)
    {
        SheetWriteFailure failure;
        failure.cause = Cause::File;
        failure.file = file;
        return failure;
    }
    static SheetWriteFailure OfReread(const FileStore::ReadFailure& read)
    {
        SheetWriteFailure failure;
        failure.cause = Cause::Reread;
        failure.read = read;
        return failure;
    }
};
