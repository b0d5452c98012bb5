#pragma once

#include <QHash>
#include <QObject>
#include <QString>

class QLabel;
class QWidget;

/// The hint line of a list screen: the pointer over a command shows that
/// command's hint, over the background it empties the line, and over any
/// other control it leaves the line as it is.
class HintLine : public QObject {
    Q_OBJECT
public:
    /// panInfo shows its design (idle) text until the first change.
    explicit HintLine(QLabel* panInfo, QObject* parent = nullptr);

    void SetHint(const QString& text);
    QString text() const;

    void addCommand(QWidget* command, const QString& hint);
    /// Background, panels, decorative pictures and lists: they empty the line.
    void addBackground(QWidget* widget);
    /// A control without a hint: the pointer over it changes nothing.
    void addInert(QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLabel* m_panInfo;
    QHash<QObject*, QString> m_hints;
};
