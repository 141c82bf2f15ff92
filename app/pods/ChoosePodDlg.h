#pragma once
// Picks the destination of a copy: a domain, one of its pods other than the source, and
// optionally a list object in that pod. Offers the pods the domain tabs already hold, through
// their handles: looking opens, creates and writes nothing. The one write, the default
// database of a pod without lists, waits for OK.

#include <QDialog>
#include <cstdint>

class Pod;
class QComboBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class VorletBrowser;

class ChoosePodDlg : public QDialog {
    Q_OBJECT
public:
    // listKind: 0 databases, 1 query lists, 2 drop-zone lists. excludedPod is never offered.
    ChoosePodDlg(VorletBrowser* mainWindow, int listKind, Pod* excludedPod, bool showLists,
                 QWidget* parent);

    // Read after exec() returned Accepted.
    Pod* ChosenPod() const { return chosenPod; }
    uint64_t ChosenList() const { return chosenList; }

    QComboBox* DomainBox() const { return comboBox_Domain; }
    QListWidget* PodList() const { return listWidget_PodList; }
    QComboBox* ListBox() const { return comboBox_Lists; }

    // Creates the offered default database, when the list choice is shown and that is the
    // chosen entry, then closes. With the choice hidden (Copy To) nothing is written.
    void accept() override;

public Q_SLOTS:
    void on_actionDomainIndexChanged(int index);
    void listPodSelectionChanged(QListWidgetItem* current, QListWidgetItem* previous);
    void on_actionListIndexChanged(int index);

private:
    void BuildForm();
    uint16_t OfferedListKind() const;

    VorletBrowser* mainWindow;
    int listKind;
    Pod* excludedPod;
    Pod* chosenPod = nullptr;
    uint64_t chosenList = 0;
    bool showLists;
    // The list box offers "Default Database", to be made on OK.
    bool defaultPending = false;

    QComboBox* comboBox_Domain = nullptr;
    QListWidget* listWidget_PodList = nullptr;
    QLabel* label_lists = nullptr;
    QComboBox* comboBox_Lists = nullptr;
};
