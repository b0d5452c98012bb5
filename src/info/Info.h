#pragma once

#include "info/LinkWindow.h"

class Picture;
class Shape;

/// The information window: what the program is and how to write to its maker.
class TfrmInfo : public LinkWindow {
    Q_OBJECT
public:
    explicit TfrmInfo(QWidget* owner);

    Shape* shpSfondo = nullptr;
    Picture* imgLogo = nullptr;
    PictureButton* imgEmail = nullptr;

protected:
    QString LinkCommand() const override;

private:
    void buildHeading();
    void buildDescription();
    void buildContact(QWidget* card);
};
