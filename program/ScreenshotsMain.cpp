// Renders the main window and every sub-tab of every domain tab (all kinds, as the
// "Administrator" profile sees them) into PNG files, offscreen, so the look can be reviewed
// without a display.
//   VorletScreenshots <output folder> <pod-list file>
// Settings and the instance lock go to a temporary folder; message boxes are answered and
// written to <output folder>/messages.log.

#include <QApplication>
#include <QDir>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextStream>
#include <memory>

#include "app/common/MessageBox.h"
#include "app/pods/PodList.h"
#include "app/shell/AppPaths.h"
#include "app/shell/BrowserTab.h"
#include "app/shell/DomainTab.h"
#include "app/shell/ShellIcons.h"
#include "app/shell/VorletBrowser.h"
#include "program/Registration.h"

namespace {

QString FileSafe(QString text) {
    text.remove(QLatin1Char('&'));
    for (QChar& c : text) {
        if (!c.isLetterOrNumber()) c = QLatin1Char('_');
    }
    return text;
}

bool Save(QWidget* window, const QString& path) {
    QApplication::processEvents();
    const bool ok = window->grab().save(path, "PNG");
    QTextStream(stdout) << (ok ? "wrote " : "FAILED ") << path << '\n';
    return ok;
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    if (argc != 3) {
        QTextStream(stderr) << "usage: VorletScreenshots <output folder> <pod-list file>\n";
        return 2;
    }
    const QString output = QString::fromLocal8Bit(argv[1]);
    const QString podList = QString::fromLocal8Bit(argv[2]);
    if (!QDir().mkpath(output)) return 2;
    QTemporaryDir state;
    if (!state.isValid()) return 2;
    AppPaths::SetSettingsRoot(state.path());
    AppPaths::SetLockFile(state.filePath(QStringLiteral("VorletBrowser.lock")));
    Ui::AnswerMessageBoxesIntoLog(output + QStringLiteral("/messages.log"));
    InitShellResources();
    RegisterHigherFolders();
    {
        // Every sub-tab kind, registered or not, gets its picture.
        std::unique_ptr<QSettings> profiles = AppPaths::OpenSettings(QStringLiteral("TabLists"));
        DomainTab::WriteDefaultProfile(*profiles);
        profiles->setValue(QStringLiteral("CurrentProfile"), QStringLiteral("Administrator"));
    }

    bool anyValid = false;
    auto window = std::make_unique<VorletBrowser>(QStringList{podList}, &anyValid);
    if (!anyValid || !window->Start()) return 1;
    window->resize(1447, 711);
    bool ok = Save(window.get(), output + QStringLiteral("/main-window.png"));
    for (DomainTab* tab : window->DomainTabs()) {
        QTabWidget* domainTabs = qobject_cast<QTabWidget*>(
            tab->parentWidget() ? tab->parentWidget()->parentWidget() : nullptr);
        if (domainTabs) domainTabs->setCurrentWidget(tab);
        const QString domain =
            FileSafe(tab->Entry() ? tab->Entry()->domainName : QStringLiteral("domain"));
        QTabWidget* subTabs = tab->FunctionTabs();
        for (int i = 0; i < subTabs->count(); ++i) {
            subTabs->setCurrentIndex(i);
            ok =
                Save(window.get(),
                     output +
                         QStringLiteral("/%1-%2.png").arg(domain, FileSafe(subTabs->tabText(i)))) &&
                ok;
        }
    }
    window->close();
    window.reset();
    return ok ? 0 : 1;
}
