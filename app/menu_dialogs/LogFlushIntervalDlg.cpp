/*
 * Wraps one spin box whose range does the checking of the input; the caller runs the dialog and
 * then reads Interval().
 */
#include "app/menu_dialogs/LogFlushIntervalDlg.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "app/common/DialogButtons.h"

LogFlushIntervalDlg::LogFlushIntervalDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("LogFlushIntervalDlg"));
    setWindowTitle(QStringLiteral("Set Flush Interval for Logs"));
    resize(290, 104);
    auto* top = new QVBoxLayout(this);
    auto* group = new QGroupBox(QStringLiteral("Flush interval for logs:"), this);
    auto* row = new QHBoxLayout(group);
    interval = new QSpinBox(group);
    interval->setObjectName(QStringLiteral("spinBox_FlushInterval_InSecs"));
    // The range comes before the value because setValue() clamps to the range in force. A spin box
    // starts with 0 to 99, so a start value of 120 set first would become 99.
    interval->setRange(1, 3600);
    interval->setValue(60);
    row->addWidget(interval);
    row->addWidget(new QLabel(QStringLiteral("seconds"), group));
    top->addWidget(group);
    top->addLayout(MakeOkCancelRow(this, false));
}

int LogFlushIntervalDlg::Interval() const { return interval->value(); }

void LogFlushIntervalDlg::done(int result) { QDialog::done(result); }
