#pragma once

#include "info/LinkWindow.h"

class Picture;
class Shape;

/// The credits window, centred on the start window, with the maker's web site.
class TfrmSplash : public LinkWindow {
    Q_OBJECT
public:
    explicit TfrmSplash(QWidget* owner);

    Picture* imgLogo = nullptr;
    PictureButton* imgWeb = nullptr;

protected:
    QString LinkCommand() const override;
};
