// The yardstick of a cold start: the least a Qt Widgets program shows, one
// dialog with a label and a button, ending at its first paint as Velmora
// does when VELMORA_FIRST_PAINT is set.
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>
#include <cstdlib>

namespace {

class Reporter : public QObject {
public:
    explicit Reporter(QWidget* window) : QObject(window) { window->installEventFilter(this); }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            QTimer::singleShot(0, [] {
                std::fputs("painted\n", stdout);
                std::fflush(stdout);
                std::_Exit(0);
            });
        return false;
    }
};

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QDialog window;
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("Password"), &window));
    layout->addWidget(new QPushButton(QStringLiteral("OK"), &window));
    if (qEnvironmentVariableIsSet("VELMORA_FIRST_PAINT"))
        new Reporter(&window);
    window.show();
    return app.exec();
}
