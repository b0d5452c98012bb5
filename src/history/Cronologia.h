#pragma once

#include "core/history/HistoryReader.h"
#include "core/sharing/RowMerge.h"
#include "core/store/ListRef.h"
#include "kit/DialogWindow.h"

#include <QString>

#include <functional>
#include <memory>

class FigureLabel;
class HistoryListModel;
class PictureButton;
class QLabel;
class QLineEdit;
class QTimer;
class RowListModel;
class RowListView;

namespace History {
class Undo;
}

/// "Cronologia": the history of the list a screen shows, newest first (when,
/// workstation, user, seat, what changed), a look by seat or person, and
/// "Annulla questa modifica" on the entry selected, which changes the
/// screen's rows as any change would, unsaved until "Salva e chiudi". It
/// follows other desks' saves while it is open. The rows it lists are made
/// only for what it shows, so a history of a million entries opens as fast
/// as a list of a million seats.
class TfrmCronologia : public DialogWindow {
    Q_OBJECT
public:
    /// How an undo reaches the screen's rows; by default straight through rows.
    using ApplyUndo = std::function<void(const History::Undo& undo)>;

    /// reader: the list's history; rows: the screen's rows, which an undo
    /// reads and changes; identity: what names a seat in the list.
    TfrmCronologia(QWidget* owner, History::Reader& reader, RowListModel& rows, RowMerge::Identity identity,
                   const QString& listName, ApplyUndo apply = {});
    ~TfrmCronologia() override;

    /// Looks for other desks' saves now (a timer does it every second).
    void refreshNow();
    HistoryListModel* entries() const { return m_entries.get(); }

    QLineEdit* txtCerca;
    PictureButton* btnCerca;
    RowListView* lstVoci;
    FigureLabel* lblConteggio;
    QLabel* lblStato;
    PictureButton* btnAnnullaModifica;
    PictureButton* btnStampa;
    PictureButton* btnChiudi;

    /// How often the window looks for other desks' saves.
    static constexpr int FollowMilliseconds = 1000;

protected:
    void FormShow() override;

private:
    void buildLayout(const QString& listName);
    void connectCommands();
    void btnCercaClick();
    void btnAnnullaModificaClick();
    void btnStampaClick();
    void showCount();

    History::Reader& m_reader;
    RowListModel& m_rows;
    RowMerge::Identity m_identity;
    QString m_listName;
    ApplyUndo m_apply;
    std::unique_ptr<HistoryListModel> m_entries;
    QTimer* m_follow;
    QTimer* m_typing;
};

namespace Cronologia {

/// Opens the history of the screen's list, as the installed store keeps it,
/// modally, over owner.
void Show(QWidget* owner, const ListRef& list, const QString& listName, RowListModel& rows,
          TfrmCronologia::ApplyUndo apply = {});

} // namespace Cronologia
