#pragma once
// The modal chooser of one marker of the current pod: the user checks event types, picks a
// marker, and the dialog gives the marker's event-counter value (a bound of a query's
// creation, modification or access range). It can also create a Time marker.

#include <QDialog>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/storage/ObjectTableEntry.h"

class Domain;
class Pod;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QTreeWidget;

Q_DECLARE_METATYPE(MarkerRecord*)

// Registers the row data type of marker lists under "Marker::MarkerRecord*"; idempotent.
void RegisterMarkerRecordType();
// The local date and time of milliseconds since 1970 in ISO form (yyyy-MM-ddTHH:mm:ss).
QString MarkerTimeText(uint64_t ms);

class MarkerDlg : public QDialog {
    Q_OBJECT
public:
    // currentDomainSlot must hold a domain; its pod (may be none) is the dialog's.
    MarkerDlg(Domain** currentDomainSlot, const QString& fieldLabel, QWidget* parent = nullptr);
    ~MarkerDlg() override;

    void LoadEventTypes();
    void ListMarkers();
    void SetAllChecked(bool checked);

    // Valid after acceptance; the record is the dialog's.
    const MarkerRecord* chosenMarker() const { return chosen.get(); }
    uint64_t chosenEventCounter = 0;

    QTreeWidget* MarkerList() const { return treeWidget_markers; }
    QListWidget* EventList() const { return listWidget_MarkerEvents; }

public Q_SLOTS:
    void on_pushButton_Create_clicked();
    void on_actionCheckAll_triggered();
    void on_actionUncheckAll_triggered();
    void on_listWidget_MarkerEvents_itemChanged(QListWidgetItem* item);
    void done(int result) override;

private:
    void BuildForm();

    Pod* pod = nullptr;
    std::unique_ptr<MarkerRecord> chosen;
    std::vector<std::unique_ptr<MarkerRecord>> rowRecords;
    bool loading = false;

    QGroupBox* groupBox_2 = nullptr;
    QListWidget* listWidget_MarkerEvents = nullptr;
    QPushButton* pushButton_Create = nullptr;
    QLabel* label = nullptr;
    QLineEdit* lineEdit_MarkersFound = nullptr;
    QGroupBox* groupBox = nullptr;
    QTreeWidget* treeWidget_markers = nullptr;
    QPushButton* okButton = nullptr;
    QPushButton* cancelButton = nullptr;
};
