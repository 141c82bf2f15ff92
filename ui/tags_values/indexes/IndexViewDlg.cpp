/*
 * Shows the content around the hits of the selected index words as plain text, one piece after the
 * other. The constructor builds the form, takes the settings from its fields and, given a mapper,
 * renders at once; Apply reads the fields again and renders anew. ShowHits splits a position into
 * file key and byte offset, finds the object through the mapper and lets Piece read only the
 * blocks it needs; Highlight then colours the words in the finished text. NamesOfHitDocuments
 * follows the same path from file keys to object names.
 */
#include "ui/tags_values/indexes/IndexViewDlg.h"

#include <QColor>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QSplitter>
#include <QTextBrowser>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>
#include <algorithm>

#include "app/common/FormRows.h"
#include "app/common/WaitCursor.h"
#include "engine/objects/MapperVorlet.h"
#include "engine/objects/Pod.h"
#include "engine/objects/Vorlet.h"
#include "engine/storage/ObjectTableEntry.h"
#include "engine/values/Value.h"
#include "engine/values/VorletKinds.h"
#include "ui/tags_values/indexes/VorletIndex.h"

namespace {

constexpr uint64_t kBlockBytes = 4096;
// Bounds the searching and colouring done for one word; finds beyond it stay without colour.
constexpr int kMaxFindsPerWord = 1000;

const Qt::GlobalColor kHighlightColours[] = {Qt::red,         Qt::green,     Qt::blue,        Qt::cyan,
                                             Qt::magenta,     Qt::yellow,    Qt::darkRed,     Qt::darkGreen,
                                             Qt::darkBlue,    Qt::darkCyan,  Qt::darkMagenta, Qt::darkYellow};

QSpinBox* MakeSpinBox(QWidget* parent, const char* name, int low, int high, int step, int start) {
    auto* box = Named(new QSpinBox(parent), name);
    box->setRange(low, high);
    box->setSingleStep(step);
    // The range comes first: a new QSpinBox runs from 0 to 99, so a start of 200 would be cut to
    // 99.
    box->setValue(start);
    return box;
}

// The bytes of the content: the blocks less the unused bytes of the last one.
uint64_t ContentLength(const Vorlet::Vorlet& object) {
    const uint64_t bytes = uint64_t{object.GetSizeInBlocks()} * kBlockBytes;
    const uint64_t slack = object.Entry().slack & kEntrySlackBytesMask;
    // Two blocks with 100 unused bytes give 8,092; a slack as large as the blocks gives 0 instead
    // of wrapping round.
    return bytes > slack ? bytes - slack : 0;
}

}  // namespace

IndexViewDlg::IndexViewDlg(Pod* pod, VorletID mapperId, const std::vector<Value*>& words,
                           const std::vector<uint64_t>& positions, const QStringList& names, QWidget* parent)
    : QDialog(parent), pod(pod), words(words), positions(positions) {
    BuildForm();
    QStringList quoted;
    for (const Value* word : words) quoted.append(QLatin1Char('\'') + QString::fromStdString(word->ToText(nullptr)) + QLatin1Char('\''));
    // The numbers are filled in before the words are joined on, so a word holding %1 is not taken
    // for a placeholder.
    setWindowTitle(QStringLiteral("In %L1 Vorlets found %L2 instances of: ").arg(names.size()).arg(positions.size()) +
                   quoted.join(QStringLiteral(", ")));
    lineEdit_separatorString->setText(separator);
    hitsPerPage = spinBox_words->value();
    prefixBytes = spinBox_prefixBytes->value();
    totalBytes = spinBox_messageBytes->value();
    // Without a mapper no file key can be traced to an object, so the text stays empty; the names
    // are still listed.
    if (mapperId != 0 && pod) {
        mapper = Vorlet::DowncastHandle<Vorlet::MapperVorlet>(pod->GetVorlet(mapperId, VorletTypes::Link, LinkSubtypes::Mapper));
        if (mapper) ShowHits(0, 500);
    }
    listWidget_vorletNames->addItems(names);
}

// Defined here because the header only declares MapperVorlet, which the unique_ptr has to delete.
IndexViewDlg::~IndexViewDlg() = default;

void IndexViewDlg::BuildForm() {
    setObjectName(QStringLiteral("IndexViewDlg"));
    resize(815, 386);
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    auto* layout = new QVBoxLayout(this);

    auto* settings = new QHBoxLayout;
    spinBox_words = MakeSpinBox(this, "spinBox_words", 1, 10000, 100, 100);
    AddFormRow(settings, "label_words", QStringLiteral("Display: "), spinBox_words,
               QStringLiteral("Specify how many of the indexed words to display at one time"), 0);
    spinBox_prefixBytes = MakeSpinBox(this, "spinBox_prefixBytes", 0, 999, 2, 50);
    AddFormRow(settings, "label_prefixBytes", QStringLiteral("messages using: "), spinBox_prefixBytes,
               QStringLiteral("Specify how many characters to display before the found word"), 0);
    spinBox_messageBytes = MakeSpinBox(this, "spinBox_messageBytes", 50, 999, 1, 200);
    AddFormRow(settings, "label_messageBytes", QStringLiteral("prefix bytes and"), spinBox_messageBytes,
               QStringLiteral("Specify how many characters to display around each found word"), 0);
    lineEdit_separatorString = Named(new QLineEdit(this), "lineEdit_separatorString");
    AddFormRow(settings, "label_separatorString", QStringLiteral("total bytes with separator: "),
               lineEdit_separatorString, QStringLiteral("Specify the string used to separate messages in the display window"));
    pushButton_apply = Named(new QPushButton(QStringLiteral("Apply"), this), "pushButton_apply",
                             QStringLiteral("Apply any changes to the displayed text"));
    settings->addWidget(pushButton_apply);
    layout->addLayout(settings);

    auto* splitter = Named(new QSplitter(Qt::Horizontal, this), "splitter");
    textBrowser = Named(new QTextBrowser(splitter), "textBrowser");
    textBrowser->setReadOnly(true);
    textBrowser->setOpenLinks(false);
    textBrowser->setOpenExternalLinks(false);
    // With undo on, the document would also record the formatting of every highlighted find.
    textBrowser->setUndoRedoEnabled(false);
    listWidget_vorletNames = Named(new QListWidget(splitter), "listWidget_vorletNames");
    splitter->setStretchFactor(0, 2);
    splitter->setStretchFactor(1, 1);
    layout->addWidget(splitter, 1);

    auto* buttons = new QHBoxLayout;
    label_current = Named(new QLabel(this), "label_current");
    label_current->setMinimumWidth(350);
    pushButton_previous = Named(new QPushButton(QStringLiteral("Previous"), this), "pushButton_previous");
    pushButton_previous->setEnabled(false);
    pushButton_next = Named(new QPushButton(QStringLiteral("Next"), this), "pushButton_next");
    auto* okButton = Named(new QPushButton(QStringLiteral("OK"), this), "okButton");
    auto* cancelButton = Named(new QPushButton(QStringLiteral("Cancel"), this), "cancelButton");
    buttons->addWidget(label_current);
    buttons->addStretch(1);
    for (QPushButton* button : {pushButton_previous, pushButton_next, okButton, cancelButton}) {
        // Push buttons in a dialog are auto-default; turning it off for these four leaves Apply as
        // the one that Enter in a field presses.
        button->setAutoDefault(false);
        buttons->addWidget(button);
    }
    layout->addLayout(buttons);

    connect(pushButton_apply, &QPushButton::clicked, this, &IndexViewDlg::OnApplyBtnClicked);
    connect(pushButton_next, &QPushButton::clicked, this, &IndexViewDlg::OnNextBtnClicked);
    connect(pushButton_previous, &QPushButton::clicked, this, &IndexViewDlg::OnPreviousBtnClicked);
    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

void IndexViewDlg::ShowHits(uint32_t first, uint32_t count) {
    label_current->setText(QStringLiteral("Range %L1 to %L2").arg(first).arg(uint64_t{first} + count));
    WaitCursor wait;
    QString text;
    std::unique_ptr<Vorlet::Vorlet> object;
    bool haveFileKey = false;
    uint32_t fileKey = 0;
    for (uint64_t position : positions) {
        // The positions are sorted, so an object stays open for all its hits and is looked up
        // once, even when that fails. The flag is needed because fileKey starts at 0, which a
        // position could also hold.
        if (!haveFileKey || FileKeyOf(position) != fileKey) {
            if (object) object->Close();
            object.reset();
            haveFileKey = true;
            fileKey = FileKeyOf(position);
            const Vorlet::MappingRecord record = mapper ? mapper->FindMapping(fileKey) : Vorlet::MappingRecord{};
            // A record key of 0 means that no mapping was found; the hits of that file key are
            // then skipped.
            if (record.key != 0 && pod) object = pod->GetVorlet(record.key);
            if (object && !object->Open(Vorlet::Vorlet::kRead, 0)) object.reset();
        }
        if (!object) continue;
        const QString piece = Piece(*object, WordOffsetOf(position));
        if (!piece.isEmpty()) text += piece + separator;
    }
    if (object) object->Close();
    textBrowser->setPlainText(text);
    // Must follow setPlainText, which replaces the whole content and with it the colours.
    Highlight();
}

// With 50 prefix and 200 total bytes, offset 5,000 in content of 10,000 bytes gives the range
// 4,950 to 5,150. Both ends lie in block 1, so one block is read and the piece begins 854 bytes
// into the buffer.
QString IndexViewDlg::Piece(Vorlet::Vorlet& object, uint64_t offset) const {
    const uint64_t length = ContentLength(object);
    const uint64_t prefix = static_cast<uint64_t>(prefixBytes);
    const uint64_t total = static_cast<uint64_t>(totalBytes);
    const uint64_t start = offset > prefix ? offset - prefix : 0;
    // A hit within the last total bytes takes everything up to the end of the content.
    uint64_t end = offset + total >= length ? length : start + total;
    // Catches an offset past the content, and keeps end above 0 for the subtraction below.
    if (start >= end) return QString();
    // Only the blocks holding the piece are read, and only what the read returned is used.
    const uint64_t firstBlock = start / kBlockBytes;
    const uint64_t blockCount = (end - 1) / kBlockBytes - firstBlock + 1;
    std::vector<char> buffer(static_cast<size_t>(blockCount * kBlockBytes));
    const uint32_t got = object.ReadBlocks(static_cast<uint32_t>(firstBlock), static_cast<uint32_t>(blockCount), buffer.data());
    // After a short read the rest of the buffer holds only zeros, so end is pulled back to the
    // last block that was read.
    const uint64_t readEnd = (firstBlock + std::min<uint64_t>(got, blockCount)) * kBlockBytes;
    end = std::min(end, readEnd);
    if (start >= end) return QString();
    const char* bytes = buffer.data() + (start - firstBlock * kBlockBytes);
    QString piece = start > 0 ? QStringLiteral("...") : QString();
    return piece + QString::fromLatin1(bytes, static_cast<int>(end - start));
}

void IndexViewDlg::Highlight() {
    QTextDocument* document = textBrowser->document();
    size_t colour = 0;
    for (const Value* word : words) {
        // The content is shown a byte per character; the word is looked for the same way.
        const std::string bytes = word->ToText(nullptr);
        if (bytes.empty()) continue;
        const QString needle = QString::fromLatin1(bytes.data(), static_cast<int>(bytes.size()));
        QTextCharFormat format;
        // Twelve colours in turn: the thirteenth word is red again. Empty words are passed over
        // above and use up no colour.
        format.setBackground(QColor(kHighlightColours[colour++ % std::size(kHighlightColours)]));
        QTextCursor edit(document);
        // One edit block per word lets the document take all its format changes as a single edit
        // instead of laying out the text after each.
        edit.beginEditBlock();
        QTextCursor found(document);
        for (int finds = 0; finds < kMaxFindsPerWord; ++finds) {
            // The search goes on behind the last find. Without flags it ignores case, so a word
            // also colours its other spellings in upper and lower case.
            found = document->find(needle, found);
            if (found.isNull()) break;
            found.mergeCharFormat(format);
        }
        edit.endEditBlock();
    }
}

void IndexViewDlg::OnApplyBtnClicked() {
    hitsPerPage = spinBox_words->value();
    prefixBytes = spinBox_prefixBytes->value();
    totalBytes = spinBox_messageBytes->value();
    separator = lineEdit_separatorString->text();
    if (mapper) ShowHits(0, 500);
}

void IndexViewDlg::OnNextBtnClicked() { pushButton_previous->setEnabled(true); }

void IndexViewDlg::OnPreviousBtnClicked() { pushButton_next->setEnabled(true); }

QStringList NamesOfHitDocuments(Pod* pod, VorletID mapperId, const std::vector<uint64_t>& positions) {
    QStringList names;
    if (!pod || mapperId == 0) return names;
    auto mapper = Vorlet::DowncastHandle<Vorlet::MapperVorlet>(pod->GetVorlet(mapperId, VorletTypes::Link, LinkSubtypes::Mapper));
    if (!mapper) return names;
    bool first = true;
    uint32_t fileKey = 0;
    for (uint64_t position : positions) {
        // Only neighbouring positions are compared, so a file key that came back after another one
        // would be named twice; this is why the positions must be sorted.
        if (!first && FileKeyOf(position) == fileKey) continue;
        first = false;
        fileKey = FileKeyOf(position);
        const Vorlet::MappingRecord record = mapper->FindMapping(fileKey);
        if (record.key == 0) continue;
        const std::string name = pod->GetVorletName(record.key);
        names.append(name.empty() ? QString::number(record.key) : QString::fromStdString(name));
    }
    return names;
}
