// Starts the program: collects the pod-list files, builds the main window, lets it start
// and runs the event loop. A request to end (SIGTERM, SIGINT, as at logout) closes the
// window like its close button, so settings, the pod list and the pods are all written.

#include <QApplication>
#include <QSocketNotifier>
#include <memory>

#include "app/common/MessageBox.h"
#include "app/shell/AppPaths.h"
#include "app/shell/ShellIcons.h"
#include "app/shell/VorletBrowser.h"
#include "engine/platform/TerminationSignals.h"
#include "program/Registration.h"

int main(int argc, char* argv[]) {
    qputenv("QT_DEBUG_PLUGINS", "1");
    QApplication application(argc, argv);
    // Installed first: a request that comes during start-up waits in the pipe for the loop.
    const int descriptor = Platform::TerminationRequestDescriptor();
    InitShellResources();
    RegisterHigherFolders();
    const QString messageLog = qEnvironmentVariable("VORLET_MESSAGE_LOG");
    if (!messageLog.isEmpty()) Ui::AnswerMessageBoxesIntoLog(messageLog);

    const QStringList files =
        CollectPodListFiles(QCoreApplication::arguments(), AppPaths::ApplicationFolder());
    bool anyValid = false;
    auto window = std::make_unique<VorletBrowser>(files, &anyValid);
    if (!anyValid) return 1;
    if (!window->Start()) return 1;

    std::unique_ptr<QSocketNotifier> termination;
    if (descriptor >= 0) {
        termination = std::make_unique<QSocketNotifier>(descriptor, QSocketNotifier::Read);
        QObject::connect(termination.get(), &QSocketNotifier::activated, window.get(),
                         [descriptor, &window] {
                             Platform::DrainTerminationRequests(descriptor);
                             window->close();
                         });
    }
    const int result = application.exec();
    termination.reset();
    window.reset();
    return result;
}
