/*
 * Connects a sub-tab to its domain tab and to the shared progress controls of the status bar. The
 * current domain is read through a pointer to the domain tab's own pointer, so a new selection is
 * seen without being passed on. Worker reports arrive at the slots as start, maximum, updates and
 * done, followed by a delayed hide; without progress controls these slots do nothing.
 */
#include "app/shell/BrowserTab.h"

#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include "app/common/MessageBox.h"
#include "app/shell/DomainTab.h"
#include "app/shell/ProgressControls.h"
#include "app/shell/ShellHooks.h"

const QString BrowserTab::kNothingSelected = QStringLiteral("Nothing selected.");
const QString BrowserTab::kNotImplemented =
    QStringLiteral("This feature has not yet been implemented.");

BrowserTab::BrowserTab(Domain** currentDomainSlot, VorletBrowser* mainWindow,
                       ProgressControls* controls, QWidget* parent)
    : QTabWidget(parent),
      mainWindow(mainWindow),
      currentDomainSlot(currentDomainSlot),
      progressControls(controls) {
    // A parent of another type gives null, and the tab then works without OnTabActivated calls
    // from a domain tab.
    domainTab = qobject_cast<DomainTab*>(parent);
    if (domainTab) domainTab->AddListener(this);
}

BrowserTab::~BrowserTab() {
    // The domain tab must still be whole here, which is why its destructor deletes the sub-tabs
    // itself.
    if (domainTab) domainTab->RemoveListener(this);
}

Pod* BrowserTab::GetCurrentPod() const {
    Domain* domain = CurrentDomain();
    return domain ? domain->GetPod() : nullptr;
}

void BrowserTab::ShowTiming(quint64 ms) {
    if (!progressControls || !progressControls->timeLabel) return;
    progressControls->timeLabel->setText(QStringLiteral(" Time: %L1 ms").arg(ms));
    progressControls->timeLabel->show();
}

void BrowserTab::onShowProgressCtrls(bool show) {
    if (!progressControls) return;
    // Showing counts as a start, so it cancels hides that are still pending.
    if (show) ++progressControls->starts;
    progressControls->progressBar->setVisible(show);
    progressControls->cancelButton->setVisible(show);
}

void BrowserTab::onProgressStart(const QString& format, ProgressThread* worker) {
    if (!progressControls) return;
    if (worker) progressControls->workers.MarkShown(worker);
    ++progressControls->starts;
    // An empty range makes Qt draw a busy indicator until a maximum is known.
    progressControls->progressBar->setRange(0, 0);
    progressControls->progressBar->setFormat(format);
    progressControls->cancelButton->setEnabled(true);
    progressControls->progressBar->show();
    progressControls->cancelButton->show();
}

void BrowserTab::onProgressSetMax(int max) {
    if (progressControls) progressControls->progressBar->setMaximum(max);
}

void BrowserTab::onProgressUpdate(int value) {
    if (!progressControls) return;
    QProgressBar* bar = progressControls->progressBar;
    // The range grows when a value passes it: value 120 with maximum 100 sets 240. Above half of
    // INT32_MAX doubling would overflow, so the maximum goes straight to INT32_MAX.
    if (value > bar->maximum()) bar->setMaximum(value > INT32_MAX / 2 ? INT32_MAX : value * 2);
    bar->setValue(value);
}

void BrowserTab::onProgressError(const QString& text) {
    if (!progressControls) return;
    Ui::ShowMessageBox(nullptr, QStringLiteral("Progress Error:"), text, QMessageBox::NoIcon,
                       QMessageBox::Ok, 300);
}

void BrowserTab::onProgressDone(const QString& text) {
    if (!progressControls) return;
    QProgressBar* bar = progressControls->progressBar;
    progressControls->cancelButton->setEnabled(false);
    bar->setFormat(text);
    bar->setValue(bar->maximum());
}

void BrowserTab::onShowTiming(int ms) {
    if (progressControls) ShowTiming(static_cast<quint64>(ms < 0 ? 0 : ms));
}

void BrowserTab::onHideProgressCtrlsAfter(int seconds) {
    if (!progressControls) return;
    if (seconds <= 0) {
        onShowProgressCtrls(false);
        return;
    }
    // The count serves as a ticket: if it was 3 here and another start made it 4 before the timer
    // fires, the controls stay. Passing this as context drops the timer call when the tab is
    // destroyed.
    const uint64_t shown = progressControls->starts;
    QTimer::singleShot(seconds * 1000, this, [this, shown] {
        if (progressControls && progressControls->starts == shown) onShowProgressCtrls(false);
    });
}

void BrowserTab::CreateIndexForSelection(const std::vector<VorletRecord>& rows) {
    // Without a registered hook the call does nothing.
    if (Hooks().createIndexForSelection) Hooks().createIndexForSelection(this, rows);
}
