/*
 * Shows a text in a read-only browser and paints search hits into the document as background
 * colours. Find colours and counts the hits; the step buttons then move a 1-based position and
 * search again from the top to reach that hit, so no hit positions are stored. The indented JSON
 * view replaces only what the browser shows, and unticking its box brings back the kept text.
 */
#include "app/common/BigTextDlg.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

#include "app/common/MessageBox.h"
#include "engine/values/Value.h"

namespace {

// Qt numbers these colours consecutively, so adding one walks through twelve of them before the
// cycle starts again.
constexpr int kFirstColor = Qt::red;
constexpr int kLastColor = Qt::darkYellow;
// Bounds one highlight pass: a one-letter search in a huge text stops after 1000 hits, and the
// counter then shows 1000 as the total.
constexpr uint32_t kFindLimit = 1000;

}  // namespace

BigTextDlg::BigTextDlg(const QString& title, const QString& shown, bool enablePrettyJson,
                       bool enableFixErrors, QWidget* parent)
    : QDialog(parent), text(shown) {
    // The form must exist before the check boxes are touched, and text must be set before the form
    // is built, because BuildForm() loads it into the browser.
    BuildForm();
    setWindowTitle(title);
    prettyJson->setEnabled(enablePrettyJson);
    fixErrors->setEnabled(enableFixErrors);
}

BigTextDlg::BigTextDlg(const QString& title, const QString& shown,
                       const std::vector<Value*>& values, QWidget* parent)
    : BigTextDlg(title, shown, false, false, parent) {
    for (const Value* value : values) {
        // The delegated constructor has already built the browser that the pass paints in. Null
        // entries are skipped and use up no colour, and the hits of all values add up in hitCount.
        if (value) HighlightPass(QString::fromStdString(value->ToText(nullptr)), kFindLimit);
    }
}

void BigTextDlg::BuildForm() {
    setObjectName(QStringLiteral("BigTextDlg"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    resize(800, 429);

    browser = new QTextBrowser(this);
    browser->setObjectName(QStringLiteral("textBrowser"));
    browser->setOpenLinks(false);
    browser->setReadOnly(true);
    // Highlighting changes the document's formats; with undo off, those changes are not kept in a
    // history.
    browser->setUndoRedoEnabled(false);
    // Previews and reports are data: markup in them is shown, never rendered.
    browser->setPlainText(text);

    auto* find = new QPushButton(QStringLiteral("Find:"), this);
    find->setObjectName(QStringLiteral("findButton"));
    search = new QLineEdit(this);
    search->setObjectName(QStringLiteral("lineEdit_Search"));
    auto* prev = new QPushButton(QStringLiteral("<"), this);
    prev->setObjectName(QStringLiteral("prevButton"));
    prev->setMaximumWidth(25);
    auto* next = new QPushButton(QStringLiteral(">"), this);
    next->setObjectName(QStringLiteral("nextButton"));
    next->setMaximumWidth(25);
    counter = new QLabel(this);
    counter->setObjectName(QStringLiteral("label_counter"));
    counter->setMinimumWidth(150);
    prettyJson = new QCheckBox(QStringLiteral("'Pretty' Json"), this);
    prettyJson->setObjectName(QStringLiteral("checkBox_PrettyJson"));
    fixErrors = new QCheckBox(QStringLiteral("Fix Errors"), this);
    fixErrors->setObjectName(QStringLiteral("checkBox_FixErrors"));
    fixErrors->setToolTip(QStringLiteral("Attempt to fix any errors found"));
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("okButton"));
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cancelButton"));

    auto* row = new QHBoxLayout;
    row->addWidget(find);
    row->addWidget(search, 1);
    row->addWidget(prev);
    row->addWidget(next);
    row->addWidget(counter);
    row->addWidget(prettyJson);
    row->addWidget(fixErrors);
    row->addWidget(ok);
    row->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(browser, 1);
    layout->addLayout(row);

    connect(find, &QPushButton::clicked, this, &BigTextDlg::on_findButton_clicked);
    connect(next, &QPushButton::clicked, this, &BigTextDlg::on_nextButton_clicked);
    connect(prev, &QPushButton::clicked, this, &BigTextDlg::on_prevButton_clicked);
    connect(prettyJson, &QCheckBox::stateChanged, this, &BigTextDlg::OnPrettyJsonStateChanged);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

bool BigTextDlg::GetFixErrors() const {
    return fixErrors->isChecked();
}

// Walks the document from its start, each find beginning after the previous hit, so hits do not
// overlap: "aa" in "aaaa" counts twice. Colours of earlier passes are not removed, which is why
// each pass takes another one.
void BigTextDlg::HighlightPass(const QString& searchText, uint32_t limit) {
    if (searchText.isEmpty()) return;
    QTextCharFormat paint;
    paint.setBackground(QBrush(static_cast<Qt::GlobalColor>(highlightColor), Qt::SolidPattern));
    // The colour moves on even when the pass then finds nothing. Dark yellow (18) is followed by
    // red (7).
    highlightColor = highlightColor >= kLastColor ? kFirstColor : highlightColor + 1;

    QTextDocument* document = browser->document();
    QTextCursor block(document);
    // One edit block groups up to limit format changes, so the document is laid out once at the
    // end and not after each hit.
    block.beginEditBlock();
    QTextCursor hit(document);
    for (uint32_t found = 0; found < limit; ++found) {
        hit = document->find(searchText, hit);
        if (hit.isNull()) break;
        hit.mergeCharFormat(paint);
        ++hitCount;
    }
    block.endEditBlock();
}

// Runs the find k times from the top, so k = 3 passes hits 1 and 2 and selects the third. It
// searches the same way as HighlightPass(), so the k-th hit is the k-th one coloured as long as
// the search field still holds the text that was counted.
void BigTextDlg::GoToHit(uint32_t k) {
    const QString searchText = search->text();
    if (searchText.isEmpty() || k == 0) return;
    QTextDocument* document = browser->document();
    QTextCursor hit(document);
    for (uint32_t at = 1; at <= k; ++at) {
        hit = document->find(searchText, hit);
        if (hit.isNull()) return;
    }
    browser->setTextCursor(hit);
}

void BigTextDlg::ClearSelection() {
    // textCursor() returns a copy, so the change shows only once the cursor is set back.
    QTextCursor none = browser->textCursor();
    none.clearSelection();
    browser->setTextCursor(none);
}

void BigTextDlg::ShowCounter() {
    // The L in each place marker formats the number by the locale, for instance with a separator
    // between thousands.
    counter->setText(QStringLiteral("%L1 of %L2").arg(currentHit).arg(hitCount));
}

void BigTextDlg::on_findButton_clicked() {
    // HighlightPass() adds to the count, so it has to start from 0 for each new search. An empty
    // search field leaves both numbers at 0.
    hitCount = 0;
    currentHit = 0;
    HighlightPass(search->text(), kFindLimit);
    if (hitCount > 0) {
        currentHit = 1;
        GoToHit(1);
    } else {
        ClearSelection();
    }
    ShowCounter();
}

void BigTextDlg::on_nextButton_clicked() {
    // Stops at the last hit and does not wrap round; this also covers a search without hits, where
    // both numbers are 0.
    if (currentHit >= hitCount) return;
    ++currentHit;
    GoToHit(currentHit);
    ShowCounter();
}

void BigTextDlg::on_prevButton_clicked() {
    if (currentHit == 0) return;
    --currentHit;
    // Position 0 stands before the first hit: stepping back from hit 1 of 5 clears the selection
    // and shows "0 of 5", and the next button then returns to hit 1.
    if (currentHit > 0) {
        GoToHit(currentHit);
    } else {
        ClearSelection();
    }
    ShowCounter();
}

void BigTextDlg::OnPrettyJsonStateChanged(int state) {
    if (state == Qt::Unchecked) {
        browser->setPlainText(text);
        return;
    }
    QJsonParseError error;
    // Parses the kept text, not the browser's content, so the result does not depend on what is
    // shown at the moment.
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    // Only an object or an array counts as JSON here; for anything else the browser keeps what it
    // shows.
    if (error.error != QJsonParseError::NoError || !(document.isObject() || document.isArray())) {
        Ui::ShowMessageBox(this, QStringLiteral("Show As Json"),
                           QStringLiteral("Error: Not valid Json"), QMessageBox::Information);
        return;
    }
    browser->setPlainText(QString::fromUtf8(document.toJson(QJsonDocument::Indented)));
}
