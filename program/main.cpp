// Starts the program: collects the pod-list files, builds the main window, lets it start
// and runs the event loop. A request to end (SIGTERM, SIGINT, as at logout) closes the
// window like its close button, so settings, the pod list and the pods are all written; one
// that comes while a box waits for an answer ends the box first.

#include <QApplication>
#include <QMetaObject>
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
    // Installed first: a request that comes during start-up waits in the pipe for a loop.
    const int descriptor = Platform::TerminationRequestDescriptor();
    InitShellResources();
    RegisterHigherFolders();
    const QString messageLog = qEnvironmentVariable("VORLET_MESSAGE_LOG");
    if (!messageLog.isEmpty()) Ui::AnswerMessageBoxesIntoLog(messageLog);

    std::unique_ptr<VorletBrowser> window;
    bool started = false;
    bool endRequested = false;
    // Listening from the start: a box shown during start-up runs a loop of its own, and a
    // request that comes while it waits for an answer ends it, then the start-up goes on.
    std::unique_ptr<QSocketNotifier> termination;
    if (descriptor >= 0) {
        termination = std::make_unique<QSocketNotifier>(descriptor, QSocketNotifier::Read);
        QObject::connect(termination.get(), &QSocketNotifier::activated, &application,
                         [descriptor, &window, &started, &endRequested] {
                             Platform::DrainTerminationRequests(descriptor);
                             endRequested = true;
                             Ui::EndModalBoxes();
                             if (started && window) window->close();
                         });
    }

    const QStringList files =
        CollectPodListFiles(QCoreApplication::arguments(), AppPaths::ApplicationFolder());
    bool anyValid = false;
    window = std::make_unique<VorletBrowser>(files, &anyValid);
    if (!anyValid || !window->Start()) {
        termination.reset();
        window.reset();
        return 1;
    }
    started = true;
    // Asked during start-up: closed as soon as the loop runs, like any other request.
    if (endRequested) QMetaObject::invokeMethod(window.get(), "close", Qt::QueuedConnection);
    const int result = application.exec();
    termination.reset();
    window.reset();
    return result;
}
