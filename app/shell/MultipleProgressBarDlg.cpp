/*
 * Builds a dialog of progress bars that simulate tests running side by side, with no real work
 * behind them. One timer drives them all: Start resets the counters and starts it, each tick
 * advances every counter and copies it to its bar, and Stop halts it. The combo box changes only
 * which rows are visible.
 */
#include "app/shell/MultipleProgressBarDlg.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

MultipleProgressBarDlg::MultipleProgressBarDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("MultipleProgressBarDlg"));
    setWindowTitle(QStringLiteral("Multiple ProgressBars"));
    resize(401, 281);
    timer = new QTimer(this);

    auto* top = new QVBoxLayout(this);
    auto* choice = new QHBoxLayout;
    choice->addWidget(new QLabel(QStringLiteral("Number of tests to run:"), this));
    numberOfTests = new QComboBox(this);
    numberOfTests->setObjectName(QStringLiteral("comboBox_NumberOfTestsToRun"));
    for (int n = 1; n <= kTests; ++n) numberOfTests->addItem(QString::number(n));
    // Selected before the signal is connected, so the slot does not run; every row starts out
    // visible, which matches this choice.
    numberOfTests->setCurrentIndex(kTests - 1);
    choice->addWidget(numberOfTests);
    choice->addStretch();
    top->addLayout(choice);

    auto* group = new QGroupBox(this);
    auto* grid = new QGridLayout(group);
    for (int k = 0; k < kTests; ++k) {
        bars[k] = new QProgressBar(group);
        bars[k]->setObjectName(QStringLiteral("progressBar_%1").arg(k + 1));
        bars[k]->setValue(0);
        // Row 5 has no label: its bar carries its text and takes the whole row.
        grid->addWidget(bars[k], k, 0, 1, k == 4 ? 2 : 1);
        // The other methods test labels[4] for null to recognise the row without a label.
        if (k == 4) continue;
        labels[k] = new QLabel(QStringLiteral("TextLabel"), group);
        labels[k]->setObjectName(QStringLiteral("label_%1").arg(k + 1));
        grid->addWidget(labels[k], k, 1);
    }
    // The labels' texts grow after the layout is made; give them half the width.
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    bars[4]->setRange(0, 100);
    bars[4]->setTextVisible(true);
    bars[4]->setAlignment(Qt::AlignCenter);
    top->addWidget(group);

    auto* buttons = new QHBoxLayout;
    auto* start = new QPushButton(QStringLiteral("Start"), this);
    start->setObjectName(QStringLiteral("startBtn"));
    auto* stop = new QPushButton(QStringLiteral("Stop"), this);
    stop->setObjectName(QStringLiteral("stopBtn"));
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cancelBtn"));
    buttons->addWidget(start);
    buttons->addWidget(stop);
    buttons->addWidget(cancel);
    top->addLayout(buttons);

    connect(numberOfTests, &QComboBox::currentTextChanged, this,
            &MultipleProgressBarDlg::on_comboBoxNumberOfTestsToRun_TextChanged);
    connect(start, &QPushButton::clicked, this, &MultipleProgressBarDlg::onStartClicked);
    connect(stop, &QPushButton::clicked, this, &MultipleProgressBarDlg::onStopClicked);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(timer, &QTimer::timeout, this, &MultipleProgressBarDlg::UpdateTests);
}

// Takes a 1-based test number, while the arrays are 0-based. Without a label, the text becomes the
// bar's own format.
void MultipleProgressBarDlg::ShowTestText(int test, const QString& text) {
    if (labels[test - 1])
        labels[test - 1]->setText(text);
    else
        bars[test - 1]->setFormat(text);
}

void MultipleProgressBarDlg::on_comboBoxNumberOfTestsToRun_TextChanged(const QString& text) {
    bool isNumber = false;
    const int shown = text.toInt(&isNumber, 10);
    // Text that is not a number from 1 to kTests leaves the rows as they are.
    if (!isNumber || shown < 1 || shown > kTests) return;
    // Hidden rows keep counting: the timer drives all six tests.
    for (int k = 0; k < kTests; ++k) {
        bars[k]->setVisible(k < shown);
        if (labels[k]) labels[k]->setVisible(k < shown);
    }
}

void MultipleProgressBarDlg::onStartClicked() {
    for (int k = 0; k < kTests; ++k) {
        if (k != 4) bars[k]->setRange(0, 100);
        bars[k]->setValue(0);
        // Test k + 1 starts at its own step size, although its bar shows 0 until the first tick.
        counters[k] = k + 1;
    }
    timer->start(kTickMs);
    for (int test = 1; test <= kTests; ++test) {
        // QProgressBar replaces %p with the current percentage, so this text follows the bar until
        // another format is set.
        if (test == 5)
            bars[4]->setFormat(QStringLiteral("Test 5 STARTED... %p% complete "));
        else
            ShowTestText(test, QStringLiteral("Test %1 STARTED...").arg(test));
    }
}

// Counters and bars keep their last values; a later Start begins again rather than resuming.
void MultipleProgressBarDlg::onStopClicked() {
    timer->stop();
    for (int test = 1; test <= kTests; ++test)
        ShowTestText(test, QStringLiteral("Test %1 is stopped").arg(test));
}

void MultipleProgressBarDlg::UpdateTests() {
    for (int k = 0; k < kTests; ++k) {
        counters[k] += k + 1;
        // The clamp matters because QProgressBar ignores a value above its maximum. Test 6 goes 6,
        // 12, ... 96, then 102 becomes 100 on tick 16; test 1 needs 99 ticks. The timer runs on
        // after that, so a finished test comes back here on each tick and stays at 100.
        if (counters[k] >= 100) {
            counters[k] = 100;
            ShowTestText(k + 1, QStringLiteral("Test %1 is FINISHED").arg(k + 1));
        }
        bars[k]->setValue(counters[k]);
    }
}
