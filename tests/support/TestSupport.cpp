#include "support/TestSupport.h"

#include "app/Program.h"
#include "core/Rows.h"
#include "info/OpenURL.h"
#include "kit/ModalDialog.h"

#include <QApplication>
#include <QFile>

namespace {
WindowSet* s_windows = nullptr;
}

WindowSet* Windows()
{
    if (!s_windows)
        qFatal("no program fixture with windows is alive");
    return s_windows;
}

ProgramFixture::ProgramFixture(bool createWindows)
{
    Rows::SetProgramFolderForTesting(m_dir.path());
    Messages::Seam::install();
    Modal::Seam::install();
    TMisc::Seam::install();
    Program::SetEndHandlerForTesting([ends = m_ends] { ++*ends; });
    if (createWindows) {
        m_windows = std::make_unique<WindowSet>();
        s_windows = m_windows.get();
    }
}

ProgramFixture::~ProgramFixture()
{
    if (m_windows)
        s_windows = nullptr;
    m_windows.reset();
    Program::SetEndHandlerForTesting({});
    TMisc::Seam::uninstall();
    Modal::Seam::uninstall();
    Messages::Seam::uninstall();
    Rows::SetProgramFolderForTesting(QString());
}

QString ProgramFixture::folder() const
{
    return Rows::ProgramFolder();
}

QString ProgramFixture::path(const QString& name) const
{
    return folder() + name;
}

void ProgramFixture::writeFile(const QString& name, const QByteArray& bytes) const
{
    QFile file(path(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write fixture file %s", qPrintable(name));
}

QByteArray ProgramFixture::readFile(const QString& name) const
{
    QFile file(path(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

QStringList ProgramFixture::visibleWindows()
{
    QStringList names;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible())
            names.append(widget->objectName());
    }
    names.sort();
    return names;
}

QString ProgramFixture::lastMessage()
{
    return messages().isEmpty() ? QString() : messages().constLast().text;
}
