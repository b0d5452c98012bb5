#pragma once

#include <QString>
#include <QTemporaryDir>

#include <memory>

class TfrmEvento;

/// A program run for the benchmarks: a temporary program folder, the
/// message and dialog seams, and the event screen.
class BenchProgram {
public:
    BenchProgram();
    ~BenchProgram();

    QString folder() const;
    /// Writes an event archive of rows seats, bookedPercent of them booked
    /// and spread evenly, and returns its full path.
    QString writeArchive(const QString& name, int rows, int bookedPercent = 20) const;
    /// Shows the event screen on the archive, as the chooser does, and lets
    /// it lay out and paint once.
    TfrmEvento* showEvent(const QString& path) const;

    /// The person booked on seat number (a multiple of five).
    static QString personOf(int seat);

private:
    QTemporaryDir m_dir;
    std::unique_ptr<TfrmEvento> m_screen;
};
