#pragma once
// Asks for the name of a new domain; checks nothing (the pod-list model refuses a name it
// already holds).

#include <QDialog>
#include <QString>

class QLineEdit;

class CreateDomainDlg : public QDialog {
    Q_OBJECT
public:
    explicit CreateDomainDlg(QWidget* parent);

    // The name as typed; read after exec() returned Accepted.
    QString DomainName() const;

private:
    QLineEdit* domainName = nullptr;
};
