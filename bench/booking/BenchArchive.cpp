/*
 * Sets up a program run around one event screen, writes event archives into its temporary folder
 * and puts them on that screen. The program folder is redirected before anything else, since
 * archive paths are built from it. A benchmark writes an archive, hands its path back to be shown
 * and drives the screen it receives, which stays owned here and is reused for the next showing.
 */
#include "BenchArchive.h"

#include "booking/Evento.h"
#include "core/rows/Rows.h"
#include "kit/MessageBox.h"
#include "kit/ModalDialog.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLabel>

BenchProgram::BenchProgram()
{
    Rows::SetProgramFolderForTesting(m_dir.path());
    Messages::Seam::install();
    Modal::Seam::install();
    m_screen = std::make_unique<TfrmEvento>();
}

BenchProgram::~BenchProgram()
{
    // The screen goes while the seams and the folder setting still hold; left to member
    // destruction, it would go after they were undone.
    m_screen.reset();
    Modal::Seam::uninstall();
    Messages::Seam::uninstall();
    Rows::SetProgramFolderForTesting(QString());
}

QString BenchProgram::folder() const
{
    return Rows::ProgramFolder();
}

QString BenchProgram::personOf(int seat)
{
    return QStringLiteral("Persona %1").arg(seat);
}

QString BenchProgram::writeArchive(const QString& name, int rows, int bookedPercent) const
{
    const QString path = folder() + name + QStringLiteral(".eve");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    QByteArray chunk;
    // A seat is booked where the whole-number share steps up: at 20 percent, seat 4 gives 80 / 100
    // = 0 and seat 5 gives 1.
    for (int seat = 1; seat <= rows; ++seat) {
        const QString seatName = QStringLiteral("Posto %1").arg(seat);
        // As an archive holds them after a save and a load: trimmed.
        const QString row = seat * bookedPercent / 100 != (seat - 1) * bookedPercent / 100
                                ? Rows::Trim(Rows::MakeBookingRow(seatName, personOf(seat),
                                                                  QStringLiteral("333 %1").arg(seat)))
                                : seatName;
        chunk += row.toLatin1() + "\r\n";
        if (chunk.size() > (1 << 20)) {
            file.write(chunk);
            chunk.clear();
        }
    }
    file.write(chunk);
    return path;
}

TfrmEvento* BenchProgram::showEvent(const QString& path) const
{
    // As the window set does when the chooser hands over an event: the
    // event named by its archive, which the store finds by that name.
    m_screen->SetEvent(path, ListRef::Event(QFileInfo(path).completeBaseName()));
    m_screen->ShowWindow();
    QCoreApplication::processEvents();
    return m_screen.get();
}
