#pragma once
// Stand-in for the tag picker of the tags subsystem, with its constructor and result list:
// a defined tag and one value typed as text, read strictly as the tag's type (a text that
// does not read is refused with a box and the dialog stays open). The real dialog replaces
// this file.

#include <QDialog>
#include <memory>
#include <vector>

#include "engine/values/ValueList.h"

class Pod;
class QComboBox;
class QLineEdit;

class AddTagDlg : public QDialog {
    Q_OBJECT
public:
    explicit AddTagDlg(Pod* pod, QWidget* parent = nullptr);
    ~AddTagDlg() override;

    // After OK: one entry per chosen tag, each carrying the tag id and one value.
    std::vector<std::unique_ptr<ValueList>>& Results() { return results; }

    void done(int result) override;

private:
    Pod* pod;
    QComboBox* comboBox_Tag = nullptr;
    QLineEdit* lineEdit_Value = nullptr;
    std::vector<std::unique_ptr<ValueList>> results;
};
