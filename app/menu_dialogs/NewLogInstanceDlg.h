#pragma once
// Asks for the name of a new log instance; OK with an empty name is refused.

#include <QDialog>
#include <QString>

class QLineEdit;

class NewLogInstanceDlg : public QDialog {
    Q_OBJECT
public:
    explicit NewLogInstanceDlg(QWidget* parent);

    // As typed (not trimmed); read after exec() returned Accepted.
    QString LogName() const;

    void done(int result) override;

private:
    QLineEdit* logName = nullptr;
};
