#pragma once

#include "core/exchange/Csv.h"
#include "core/exchange/ExportTable.h"
#include "kit/DialogWindow.h"

class PictureButton;
class QLabel;
class QRadioButton;

/// The export dialog: the file's format and, for an event, which rows go
/// out; for CSV the encoding. It only asks; the caller writes.
class TfrmEsporta : public DialogWindow {
    Q_OBJECT
public:
    enum class Format { Xlsx, Ods, Csv };

    /// withRowChoice: an event's list, whose booked or free rows alone may go
    /// out; unsaved: the list holds changes not saved yet.
    TfrmEsporta(QWidget* owner, bool withRowChoice, bool unsaved);

    Format format() const;
    RowChoice rowChoice() const;
    Csv::Encoding encoding() const;

    QRadioButton* optXlsx;
    QRadioButton* optOds;
    QRadioButton* optCsv;
    QRadioButton* optTutti;
    QRadioButton* optPrenotati;
    QRadioButton* optLiberi;
    QRadioButton* optWindows1252;
    QRadioButton* optUtf8;
    QLabel* lblSchermo;
    PictureButton* btnEsporta;
    PictureButton* btnAnnulla;

private:
    QRadioButton* addChoice(const QString& name, const QString& label, QPoint place);
    void formatChanged();
};
