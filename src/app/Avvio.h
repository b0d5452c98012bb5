#pragma once

#include "kit/ScreenWindow.h"

#include <QList>
#include <QRect>

class PictureButton;

/// The start window: the hub from which the three working areas, the
/// information, credits and help windows and the maker's web site are reached.
class TfrmAvvio : public ScreenWindow {
    Q_OBJECT
public:
    TfrmAvvio();
    ~TfrmAvvio() override;

    void imgConfiguraClick();
    void imgCreaClick();
    void imgAssegnaClick();
    void imgInfoClick();
    void imgCopyrightClick();
    void imgGuidaClick();
    void imgSitoClick();
    void imgEsciClick();

signals:
    void configurationWanted();
    void creationWanted();
    void assignmentWanted();

protected:
    void FormClose() override;

private:
    struct Column;

    void buildBackground();
    void buildHeader();
    void buildColumns();
    void buildColumn(const Column& column);
    void buildNote(const Column& column, const QRect& place);
    void buildTopCorners();
    void buildBottomEdge();
    /// Places a command, binds it to its handler and puts it next in the tab order.
    void addCommand(PictureButton* command, const QString& name, const QRect& place,
                    void (TfrmAvvio::*handler)());

    QList<PictureButton*> m_commands; // in layout order: the tab order
};
