#pragma once
// The space, object and fragment figures of one pod, computed once when the dialog is made.

#include <QDialog>
#include <QString>

class Pod;
class QTextBrowser;

class PodPropertiesDlg : public QDialog {
    Q_OBJECT
public:
    // pod is only borrowed while the text is built; with null the browser stays empty.
    PodPropertiesDlg(Pod* pod, const QString& path, QWidget* parent);

    // The report as shown; empty without a pod.
    static QString ReportText(Pod& pod, const QString& path);

private:
    QTextBrowser* textBrowser = nullptr;
};
