// The yardstick of a cold start: the least a Qt Widgets program shows, one
// dialog with a label and a button, ending at its first paint as Velmora
// does when VELMORA_FIRST_PAINT is set.
#include "app/FirstPaint.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QDialog window;
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("Password"), &window));
    layout->addWidget(new QPushButton(QStringLiteral("OK"), &window));
    FirstPaint::ReportIfAsked(&window);
    window.show();
    return app.exec();
}
