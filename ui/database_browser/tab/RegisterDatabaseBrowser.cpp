/*
 * Connects the databases tab to the shell: one call installs the clipboard reader, the sub-tab's
 * factory and a callback that lets the tab set up its views when a pod opens. The callback looks
 * the tab up by its ID in kSubTabTable and does nothing when the domain tab has none.
 */
#include "ui/database_browser/tab/RegisterDatabaseBrowser.h"

#include <QApplication>
#include <QClipboard>
#include <QThread>

#include "app/shell/DomainTab.h"
#include "app/shell/ShellHooks.h"
#include "import_export/parse/ClipboardText.h"
#include "ui/database_browser/tab/DatabasesTab.h"

namespace {

// The databases tab of the domain tab, when its profile shows one.
DatabasesTab* DatabasesTabOf(DomainTab& domainTab) {
    for (size_t position = 0; position < kSubTabTable.size(); ++position) {
        if (kSubTabTable[position].tabID == DatabasesTab::kTabId)
            return qobject_cast<DatabasesTab*>(domainTab.SubTab(static_cast<int>(position)));
    }
    return nullptr;
}

// The clipboard lives on the GUI thread; a reader on another thread waits for it there.
bool ReadGuiClipboard(std::string* utf8) {
    utf8->clear();
    QCoreApplication* app = QCoreApplication::instance();
    if (!qobject_cast<QApplication*>(app)) return false;
    auto read = [utf8] {
        QClipboard* clipboard = QApplication::clipboard();
        if (clipboard) *utf8 = clipboard->text().toStdString();
        return clipboard != nullptr;
    };
    if (QThread::currentThread() == app->thread()) return read();
    bool ok = false;
    // Blocking keeps the captured locals alive until the GUI thread has filled them. On the GUI
    // thread itself this call would deadlock, hence the direct read above.
    QMetaObject::invokeMethod(app, [&ok, &read] { ok = read(); }, Qt::BlockingQueuedConnection);
    return ok;
}

}  // namespace

void RegisterDatabaseBrowser(ShellHooks& hooks) {
    RegisterClipboardTextReader(ReadGuiClipboard);
    hooks.subTabs[DatabasesTab::kTabId] = SubTabOf<DatabasesTab>();
    hooks.podOpened.push_back([](DomainTab& domainTab, Pod&) {
        if (DatabasesTab* tab = DatabasesTabOf(domainTab)) tab->InitializeViews();
    });
}
