#pragma once
// Sums up a selection of objects: their count, blocks and tags, computed once when made.

#include <QDialog>
#include <QString>
#include <vector>

#include "engine/storage/ObjectTableEntry.h"

class QLabel;

class VorletSummaryDlg : public QDialog {
    Q_OBJECT
public:
    VorletSummaryDlg(const std::vector<VorletRecord>& rows, QWidget* parent);

    static QString SummaryText(const std::vector<VorletRecord>& rows);

private:
    QLabel* label = nullptr;
};
