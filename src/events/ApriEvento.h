#pragma once

#include "core/store/ListRef.h"
#include "kit/ScreenWindow.h"

#include <QHash>

class QLabel;
class PictureButton;
class EventListModel;
class RowListView;

/// The event chooser: lists the archives, deletes one, or opens one in the
/// assignment screen.
class TfrmApriEvento : public ScreenWindow {
    Q_OBJECT
public:
    TfrmApriEvento();
    ~TfrmApriEvento() override;

    void btnApriClick();
    void btnEliminaClick();
    void btnAnnullaClick();
    void imgGuidaClick();

    EventListModel* files;
    RowListView* lstFiles;
    QLabel* lblCreati;
    /// Hidden: the closing mode, "avvio" or "evento".
    QLabel* lblMemory;
    /// Hidden: the path of the archive being opened or deleted.
    QLabel* lblFile;
    PictureButton* btnApri;
    PictureButton* btnElimina;
    PictureButton* btnAnnulla;
    PictureButton* imgGuida;

signals:
    /// Apri evento closed the chooser on this event, kept there (for a
    /// folder, the archive's full path).
    void eventChosen(const QString& path, const ListRef& event);

protected:
    void FormShow() override;
    void FormClose() override;

private:
    void buildFrame();
    void buildList();
    void buildButtons();
    void listArchives();
    bool checkSelection(const QString& noSelectionText);
    QString selectedName() const;
    QString selectedPath() const;
    ListRef selectedEvent() const;
    bool refusedSelected();
    void openSelected();

    // The events as the store listed them, by the name shown.
    QHash<QString, ListRef> m_listed;
};
