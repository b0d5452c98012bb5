#pragma once

#include "info/LinkWindow.h"

class QLabel;
class QPlainTextEdit;
class Picture;
class Shape;

/// The help window: a plain viewer for one topic that its caller fills,
/// with a link to the printed guide.
class TfrmGuida : public LinkWindow {
    Q_OBJECT
public:
    explicit TfrmGuida(QWidget* owner);

    static QSize DesignSize() { return QSize(670, 572); }
    /// Outer size, frame included, that the window takes when shown.
    static QSize OuterSize() { return QSize(676, 598); }

    Shape* shpSfondo = nullptr;
    Picture* imgLogo = nullptr;
    QLabel* lblTitolo = nullptr;
    QPlainTextEdit* txtGuida = nullptr;
    PictureButton* imgPDF = nullptr;

protected:
    QString LinkCommand() const override;
    void FormShow() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildHeading();
    void buildTopic();
    void buildCommands();

    QWidget* m_panel;
};
