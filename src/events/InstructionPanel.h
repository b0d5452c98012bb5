#pragma once

#include <QStringList>
#include <QWidget>

/// The instructions at the top of a working screen: a heading and a few
/// lines, as real text so they can be read aloud and selected.
class InstructionPanel : public QWidget {
    Q_OBJECT
public:
    InstructionPanel(const QString& heading, const QStringList& lines, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
