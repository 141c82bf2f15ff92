#pragma once
// Where the selected words of a word index occur: for every word position a piece of the
// indexed object's content around the word, the pieces one after the other with a
// separator, the selected words highlighted. The pieces are shown as plain text (a stored
// "<img src=...>" must never load a local file), and only bytes actually read are shown.
// Objects are read in windows around each hit, so no object has to fit one buffer.
// GUI thread only; modal.

#include <QDialog>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/values/VorletId.h"

class Pod;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QTextBrowser;
class Value;
namespace Vorlet {
class MapperVorlet;
class Vorlet;
}  // namespace Vorlet

class IndexViewDlg : public QDialog {
    Q_OBJECT
public:
    // words and positions stay the caller's and must outlive the dialog; positions are
    // sorted. names: one list item each, in order.
    IndexViewDlg(Pod* pod, VorletID mapperId, const std::vector<Value*>& words, const std::vector<uint64_t>& positions,
                 const QStringList& names, QWidget* parent);
    ~IndexViewDlg() override;

    // Renders the pieces of every position; first and count only name the range shown.
    void ShowHits(uint32_t first, uint32_t count);

public Q_SLOTS:
    void OnApplyBtnClicked();
    void OnNextBtnClicked();
    void OnPreviousBtnClicked();

private:
    void BuildForm();
    // The piece of content around offset in object (open for reading), or empty when no
    // byte of it could be read.
    QString Piece(Vorlet::Vorlet& object, uint64_t offset) const;
    void Highlight();

    Pod* pod;
    const std::vector<Value*>& words;
    const std::vector<uint64_t>& positions;
    std::unique_ptr<Vorlet::MapperVorlet> mapper;
    int hitsPerPage = 100;
    int prefixBytes = 50;
    int totalBytes = 200;
    QString separator = QStringLiteral("...\n\n*******************\n\n");

    QSpinBox* spinBox_words = nullptr;
    QSpinBox* spinBox_prefixBytes = nullptr;
    QSpinBox* spinBox_messageBytes = nullptr;
    QLineEdit* lineEdit_separatorString = nullptr;
    QPushButton* pushButton_apply = nullptr;
    QTextBrowser* textBrowser = nullptr;
    QListWidget* listWidget_vorletNames = nullptr;
    QLabel* label_current = nullptr;
    QPushButton* pushButton_previous = nullptr;
    QPushButton* pushButton_next = nullptr;
};

// The names of the objects holding the positions (sorted), one per file key, in key order;
// an unnamed object by its ID. File keys without a mapping record give nothing.
QStringList NamesOfHitDocuments(Pod* pod, VorletID mapperId, const std::vector<uint64_t>& positions);
