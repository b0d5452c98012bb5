#pragma once

#include "core/files/FileStore.h"

/// Why a spreadsheet was not read for an import: the fact and the limit it
/// passed, for the window to word.
struct SheetReadFailure {
    enum class Cause {
        None,
        File,              // the file layer did not read it: file says why
        TooLarge,          // the file holds more than limit bytes
        OldExcel,          // an Excel 97-2003 workbook (.xls), which is not read
        NotASheet,         // markup (a web page, an XML file): no spreadsheet and no CSV
        NotText,           // a NUL in it: no spreadsheet and no text file
        NoSheetInZip,      // a zip that holds no spreadsheet
        Damaged,           // a zip, or a part of it, that cannot be read
        TooManyFiles,      // a zip of more than limit files
        TooLargeUnpacked,  // a zip whose parts unpack to more than limit bytes
        TooManyRows,       // more than limit rows
        TooManyCharacters, // more than limit characters of text in all
    };
    Cause cause = Cause::None;
    /// The file layer's finding (File).
    FileStore::ReadFailure file;
    /// The limit passed (TooLarge, TooManyFiles, TooLargeUnpacked: bytes or
    /// files; TooManyRows: rows; TooManyCharacters: characters).
    qint64 limit = 0;

    bool failed() const { return cause != Cause::None; }
    static SheetReadFailure Of(Cause cause, qint64 limit = 0)
    {
        SheetReadFailure failure;
        failure.cause = cause;
        failure.limit = limit;
        return failure;
    }
};
