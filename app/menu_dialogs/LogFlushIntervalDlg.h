#pragma once
// Asks how often the logs are flushed, in seconds (1 to 3600).

#include <QDialog>

class QSpinBox;

class LogFlushIntervalDlg : public QDialog {
    Q_OBJECT
public:
    explicit LogFlushIntervalDlg(QWidget* parent);

    // Seconds; read after exec() returned Accepted.
    int Interval() const;

    // The spin box cannot hold a value outside its range, so nothing is checked.
    void done(int result) override;

private:
    QSpinBox* interval = nullptr;
};
