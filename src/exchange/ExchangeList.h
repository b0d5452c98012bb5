#pragma once

#include "core/rows/RowList.h"

#include <QString>

#include <optional>

class QWidget;

/// The list a screen hands the export: its rows as shown, unsaved changes
/// included, and what the list is.
struct ExportRequest {
    enum class List { Event, SeatList };
    List list = List::Event;
    RowList rows;
    /// The event's name (the sheet's name and the file's); unused for the seat list.
    QString eventName;
    /// The rows hold changes not saved yet: the dialog and the closing
    /// message say that they go out too.
    bool unsaved = false;
};

/// "Esporta": asks for the format (and, for an event, which rows and, for
/// CSV, the encoding), then for the file, writes it and says how it went.
void ExportList(QWidget* owner, const ExportRequest& request);

/// "Importa da file" on an event: asks for a spreadsheet, reads it and
/// shows what each of its rows would do; the shown rows with the changes
/// made, when the operator applies them, else nothing.
std::optional<RowList> ImportBookings(QWidget* owner, const RowList& shown);
/// The same on the seat list, for a column of seat names.
std::optional<RowList> ImportSeatNames(QWidget* owner, const RowList& shown);
