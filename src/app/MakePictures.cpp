// Takes a picture of every window of the program, filled with sample lists,
// for the user guide: written at build time from the windows themselves, so
// the guide's pictures never differ from the program.
// Usage: velmora_pictures <folder>   (one <window name>.png per window)

#include "app/Program.h"
#include "app/WindowGallery.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

#include <cstdio>

namespace {

constexpr int TitleBar = 26;

// Lets the window finish showing: its list loaded, its pictures drawn.
void settle(QWidget* window)
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 50)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (window->isMaximized()) {
        // As designed, not the size of the screen the pictures are taken on.
        window->showNormal();
        window->resize(window->minimumSize());
        QCoreApplication::processEvents();
    }
}

// The window's inside under a plain title bar with its caption, as a window
// manager would frame it.
QImage framed(QWidget* window)
{
    const QPixmap inside = window->grab();
    const qreal ratio = inside.devicePixelRatio();
    const QSize size(window->width() + 2, window->height() + TitleBar + 1);
    QImage picture((QSizeF(size) * ratio).toSize(), QImage::Format_RGB32);
    picture.setDevicePixelRatio(ratio);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(QRect(QPoint(), size), QColor(0x2B, 0x3F, 0x55));
    QLinearGradient bar(0, 0, 0, TitleBar);
    bar.setColorAt(0, QColor(0x5A, 0x7D, 0xA3));
    bar.setColorAt(1, QColor(0x3B, 0x5B, 0x7A));
    painter.fillRect(QRect(1, 1, size.width() - 2, TitleBar - 1), bar);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(13);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRect(10, 1, size.width() - 20, TitleBar - 1), Qt::AlignVCenter | Qt::AlignLeft,
                     window->windowTitle().trimmed());
    painter.drawPixmap(QPoint(1, TitleBar), inside);
    return picture;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: velmora_pictures <folder>\n");
        return 2;
    }
    Program::Setup(application);
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    if (!folder.exists() && !QDir().mkpath(folder.path())) {
        std::fprintf(stderr, "velmora_pictures: cannot make %s\n", argv[1]);
        return 1;
    }
    WindowGallery::Sample sample;
    if (!sample.isValid()) {
        std::fprintf(stderr, "velmora_pictures: cannot lay out the sample lists\n");
        return 1;
    }
    for (const WindowGallery::Entry& entry : WindowGallery::Entries()) {
        const WindowGallery::Shown shown = entry.show(sample);
        settle(shown.window);
        const QString path = folder.filePath(entry.name + QStringLiteral(".png"));
        if (!framed(shown.window).save(path, "PNG")) {
            std::fprintf(stderr, "velmora_pictures: cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
