#pragma once
// Shows the problems an operation found and asks whether to go on: Accepted means continue.

#include <QDialog>
#include <QString>
#include <QStringList>

class QListWidget;

class ContinueListDlg : public QDialog {
    Q_OBJECT
public:
    ContinueListDlg(const QString& title, const QStringList& items, QWidget* parent = nullptr);

    QListWidget* List() const { return list; }

private:
    QListWidget* list = nullptr;
};
