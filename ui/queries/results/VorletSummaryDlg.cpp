/*
 * Adds up the block and tag counts of a list of rows once, at construction, and shows the totals
 * as fixed text above a button row.
 */
#include "ui/queries/results/VorletSummaryDlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/common/DialogButtons.h"

VorletSummaryDlg::VorletSummaryDlg(const std::vector<VorletRecord>& rows, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("VorletSummaryDlg"));
    setWindowTitle(QStringLiteral("Properties"));
    resize(497, 179);
    auto* top = new QVBoxLayout(this);
    // The rows are read only here; the label keeps the finished text, so later changes to them do
    // not show.
    label = new QLabel(SummaryText(rows), this);
    label->setObjectName(QStringLiteral("label"));
    top->addWidget(label);
    top->addStretch();
    top->addLayout(MakeOkCancelRow(this, false));
}

QString VorletSummaryDlg::SummaryText(const std::vector<VorletRecord>& rows) {
    // Being 64-bit, this also makes the byte product below 64-bit.
    qulonglong blocks = 0;
    qulonglong tags = 0;
    for (const VorletRecord& row : rows) {
        blocks += row.blockCount;
        tags += row.tagCount;
    }
    // %L groups digits by the default locale; 3 blocks give 12,288 bytes in an English one, and an
    // empty list gives zeros.
    return QStringLiteral("Summary of %L1 selected Vorlets\n\n").arg(static_cast<qulonglong>(rows.size())) +
           QStringLiteral("%L1 total blocks (%L2 bytes)\n").arg(blocks).arg(blocks * 4096) +
           QStringLiteral("%L1 total tags\n").arg(tags);
}
