#pragma once
// Drives six progress bars from one timer, each at its own speed, to show several progress
// displays side by side. Starts no thread and touches no pod.

#include <QDialog>
#include <QString>

class QComboBox;
class QLabel;
class QProgressBar;
class QTimer;

class MultipleProgressBarDlg : public QDialog {
    Q_OBJECT
public:
    explicit MultipleProgressBarDlg(QWidget* parent);

    static constexpr int kTests = 6;
    static constexpr int kTickMs = 300;

    // One timer tick, as the timer gives every kTickMs while running (named apart from
    // QWidget::update, which it would hide).
    void UpdateTests();

private Q_SLOTS:
    void on_comboBoxNumberOfTestsToRun_TextChanged(const QString& text);
    void onStartClicked();
    void onStopClicked();

private:
    // Test 5 has no label; its text is its bar's format.
    void ShowTestText(int test, const QString& text);

    QTimer* timer = nullptr;
    QComboBox* numberOfTests = nullptr;
    QProgressBar* bars[kTests] = {};
    QLabel* labels[kTests] = {};  // labels[4] stays null
    int counters[kTests] = {};
};
