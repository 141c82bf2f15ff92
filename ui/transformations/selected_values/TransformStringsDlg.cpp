/*
 * Builds a form where picking a transform fills one of five match/replace rows with a preset's
 * regular expressions, and where sample values can be run through those rows. Two static tables
 * drive the radio buttons; a button's code finds its label, its preset and its widget. Each edit
 * of a row's fields is passed on to the matching entry of compiled_, which is what a test run
 * reads. selectedRow_ is shared by both halves: it names the row a pick overwrites and the last
 * row a run includes. The constructor must build the widgets before it connects slots, selects a
 * row, sets the engine or loads presets.
 */
#include "ui/transformations/selected_values/TransformStringsDlg.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "app/common/DialogButtons.h"
#include "app/common/FormRows.h"
#include "app/common/MessageBox.h"
#include "app/shell/AppPaths.h"

namespace {

// One titled box of choices. Its position in kGroups is its identity: Choice::group and the switch
// in AddOperandFields both use that index, so moving an entry means changing both.
struct GroupBox {
    const char* name;
    const char* title;
    const char* tip;
    // Index into the four column layouts of BuildChoices, so 0 to 3; boxes sharing a column stack
    // in table order.
    int column;
};

// In the order they stand, column by column.
const GroupBox kGroups[] = {
    {"groupBox_capitalization", "Capitalization", "Change the case of the letters in the string", 0},
    {"groupBox_whitespace", "White Space", "Change the white space (spaces, tabs, etc.) in the string", 0},
    {"groupBox_punctuation", "Punctuation",
     "Perform transformation against all non-alpha numeric characters in the string", 0},
    {"groupBox_trimChars", "Trim Characters", "Trim characters at the beginning and/or at the end of the string", 1},
    {"groupBox", "Cut Characters", "Remove characters from the string based on matching", 1},
    {"groupBox_padding", "Add Padding", "Pad the string with the given character", 2},
    {"groupBox_truncate", "Truncate", "", 2},
    {"groupBox_insert", "Insert String", "", 2},
    {"groupBox_miscellaneous", "Miscellaneous", "", 3},
    {"groupBox_custom", "Custom", "User defined custom transformations", 3},
};

// One radio button of the upper area. The position in kChoiceTable fixes the code that presets are
// looked up by, so inserting an entry in the middle shifts the code of every later one. For
// example "Cut First" is at index 17 and therefore has code 18.
struct Choice {
    const char* button;
    const char* label;
    int group;  // index into kGroups
};

// By code: kChoiceTable[c - 1] is code c.
const Choice kChoiceTable[TransformStringsDlg::kChoices] = {
    {"radioButton_uppercaseAll", "Uppercase all", 0},
    {"radioButton_lowercaseAll", "Lowercase all", 0},
    {"radioButton_capitalizeFirst", "Capitalize first", 0},
    {"radioButton_capitalizeAll", "Capitalize all", 0},
    {"radioButton_trimLeftWS", "Trim Left WS", 1},
    {"radioButton_trimRightWS", "Trim Right WS", 1},
    {"radioButton_trimWS", "Trim WS", 1},
    {"radioButton_stripWS", "Strip WS", 1},
    {"radioButton_stripExtraWS", "Strip Extra WS", 1},
    {"radioButton_trimLeftPunctuation", "Trim Left #!@", 2},
    {"radioButton_trimRightPunctuation", "Trim Right #!@", 2},
    {"radioButton_trimPunctuation", "Trim #!@", 2},
    {"radioButton_stripPunctuation", "Strip #!@", 2},
    {"radioButton_trimLeftChars", "Trim Left", 3},
    {"radioButton_trimRightChars", "Trim Right", 3},
    {"radioButton_trimChars", "Trim", 3},
    {"radioButton_trimCharsAt", "Trim at Offset:", 3},
    {"radioButton_cutFirst", "Cut First", 4},
    {"radioButton_cutLast", "Cut Last", 4},
    {"radioButton_cutBefore", "Cut Before", 4},
    {"radioButton_cutThrough", "Cut Through", 4},
    {"radioButton_cutAt", "Cut At", 4},
    {"radioButton_cutAfter", "Cut After", 4},
    {"radioButton_cutTail", "Cut Tail", 4},
    {"radioButton_padLeft", "Pad Left", 5},
    {"radioButton_padRight", "Pad Right", 5},
    {"radioButton_padBoth", "Pad Both", 5},
    {"radioButton_truncate", "Truncate At:", 6},
    {"radioButton_insertLeft", "Insert Left", 7},
    {"radioButton_insertRight", "Insert Right", 7},
    {"radioButton_insertAt", "Insert At:", 7},
    {"radioButton_misc1", "Misc 1", 8},
    {"radioButton_misc2", "Misc 2", 8},
    {"radioButton_misc3", "Misc 3", 8},
    {"radioButton_misc4", "Misc 4", 8},
    {"radioButton_misc5", "Misc 5", 8},
    {"radioButton_custom1", "Custom 1", 9},
    {"radioButton_custom2", "Custom 2", 9},
    {"radioButton_custom3", "Custom 3", 9},
    {"radioButton_custom4", "Custom 4", 9},
    {"radioButton_custom5", "Custom 5", 9},
};

const char* const kRowTips[TransformStringsDlg::kRows] = {
    "Feed the original value through this transformation",
    "Feed the output for Transform 1 through this transformation",
    "Feed the output for Transform 2 through this transformation",
    "Feed the output for Transform 3 through this transformation",
    "Feed the output for Transform 4 through this transformation",
};

// QSpinBox starts at 0 and setRange moves the value into the range, so a spin box made with 2 to
// 50 opens showing 2.
QSpinBox* Spin(const char* name, int low, int high, const QString& tip = QString()) {
    auto* spin = Named(new QSpinBox, name, tip);
    spin->setRange(low, high);
    return spin;
}

// The operand fields beside the choices of a group (shown; no choice reads them).
void AddOperandFields(int group, QVBoxLayout* layout) {
    // Puts a label and its field on a line of their own. The line has no owner until addLayout
    // hands it to the group's layout.
    auto row = [layout](const char* labelName, const char* text, QWidget* field, const char* tip) {
        auto* line = new QHBoxLayout;
        AddFormRow(line, labelName, QString::fromLatin1(text), field, QString::fromLatin1(tip));
        layout->addLayout(line);
    };
    // The cases are indexes into kGroups: 3 is Trim Characters, 4 Cut Characters, 5 Add Padding, 6
    // Truncate and 7 Insert String. The other groups get no extra fields.
    switch (group) {
        case 3:
            layout->addWidget(Spin("spinBox_trimAt", 2, 50, QStringLiteral("Remove characters at the given offset")));
            row("label_charCount", "Number of characters", Spin("spinBox_charCount", 1, 20),
                "Number of characters to trim");
            break;
        // The braces give the local variables their own scope; without them the later case labels
        // would jump past their initialization, which C++ rejects.
        case 4: {
            auto* line = new QHBoxLayout;
            auto* field = Named(new QLineEdit, "lineEdit_matchCut",
                                QStringLiteral("Match the specified character(s) within the string"));
            AddFormRow(line, "label_matchCut", QStringLiteral("Match:"), field,
                       QStringLiteral("Look for the matching text within the string"));
            // Set again after AddFormRow, which was given a different tip, so that the field ends
            // up with this one.
            field->setToolTip(QStringLiteral("Match the specified character(s) within the string"));
            layout->addLayout(line);
            break;
        }
        case 5:
            row("label_stringLength", "String Length:", Named(new QLineEdit, "lineEdit_stringLength"),
                "Pad the string to the specified length");
            row("label_padChar", "Padding Char:", Named(new QLineEdit, "lineEdit_padChar"),
                "Pad the string with the specified character");
            break;
        case 6:
            layout->addWidget(
                Spin("spinBox_truncate", 0, 99, QStringLiteral("Truncate the string at the specified offset")));
            break;
        case 7:
            row("label_insertString", "String:", Named(new QLineEdit, "lineEdit_insertString"),
                "Insert the specified string");
            layout->addWidget(Spin("spinBox_insertAt", 0, 99));
            break;
        default: break;
    }
}

}  // namespace

// The order of the calls matters. connectSlotsByName finds the buttons by object name, so
// BuildForm must have made them and put them under the dialog. SelectRow(1) gives selectedRow_ a
// valid row before the engine slot runs a test, and LoadPresets sets tips on buttons that
// BuildChoices stored.
TransformStringsDlg::TransformStringsDlg(const QString& title, const std::vector<Value*>& values, QWidget* parent)
    : QDialog(parent), values_(values), choices_(std::make_unique<QButtonGroup>()), compiled_(kRows) {
    setObjectName(QStringLiteral("TransformStringsDialog"));
    BuildForm();
    setWindowTitle(title);
    QMetaObject::connectSlotsByName(this);
    SelectRow(1);
    // qtEngine_ starts as true and the slot flips it, so this one call lands on false. Changing
    // the initial value in the class would change the engine the dialog opens with.
    on_pushButton_engine_clicked();  // opens on std::regex
    choices_->setExclusive(true);
    LoadPresets();
}

// Defined here because the header only forward-declares QButtonGroup, and the unique_ptr needs the
// complete type to delete it.
TransformStringsDlg::~TransformStringsDlg() = default;

// Creating the outer layout on the dialog makes the dialog the parent of the widgets placed in it,
// including those in nested rows, so Qt deletes them with the dialog.
void TransformStringsDlg::BuildForm() {
    setToolTip(QStringLiteral("Perform transformations against STRING values"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(BuildChoices());
    layout->addWidget(BuildRows());

    auto* testRow = new QHBoxLayout;
    testRow->addWidget(Named(new QPushButton(QStringLiteral("Load First")), "pushButton_loadFirst",
                             QStringLiteral("Load the first value into the 'Before' box")));
    testRow->addWidget(Named(new QPushButton(QStringLiteral("Load Next")), "pushButton_loadNext"));
    beforeEdit_ = Named(new QLineEdit, "lineEdit_beforeValue");
    AddFormRow(testRow, "label_testBefore", QStringLiteral("Before:"), beforeEdit_,
               QStringLiteral("The value as it exists before the transformation"));
    testRow->addWidget(Named(new QPushButton(QStringLiteral("Test")), "pushButton_test",
                             QStringLiteral("Test by running the value in the 'Before' box through each defined "
                                            "transformation")));
    afterEdit_ = Named(new QLineEdit, "lineEdit_afterValue");
    AddFormRow(testRow, "label_testAfter", QStringLiteral("After:"), afterEdit_,
               QStringLiteral("The value as it would exist after the transformation"));
    afterEdit_->setToolTip(QStringLiteral("The value as it would exist after running through the defined transformations"));
    layout->addLayout(testRow);

    auto* lastRow = new QHBoxLayout;
    lastRow->addWidget(Named(new QPushButton(QStringLiteral("Engine")), "pushButton_engine",
                             QStringLiteral("Switch the RegEx engine")));
    engineEdit_ = Named(new QLineEdit, "lineEdit_engine", QStringLiteral("RegEx engine being used"));
    engineEdit_->setReadOnly(true);
    lastRow->addWidget(engineEdit_);
    lastRow->addLayout(MakeOkCancelRow(this, false));
    layout->addLayout(lastRow);
}

// Works in three passes: the boxes go into their columns, the buttons into their boxes, and then
// the operand fields below the buttons. The returned widget has no parent until the caller adds it
// to a layout.
QWidget* TransformStringsDlg::BuildChoices() {
    auto* area = new QWidget;
    auto* columns = new QHBoxLayout(area);
    columns->setContentsMargins(0, 0, 0, 0);
    QVBoxLayout* column[4] = {};
    for (auto& c : column) {
        c = new QVBoxLayout;
        columns->addLayout(c);
    }
    QVBoxLayout* groupLayouts[sizeof kGroups / sizeof kGroups[0]] = {};
    for (size_t g = 0; g < sizeof kGroups / sizeof kGroups[0]; ++g) {
        auto* box = Named(new QGroupBox(QString::fromLatin1(kGroups[g].title)), kGroups[g].name,
                          QString::fromLatin1(kGroups[g].tip));
        groupLayouts[g] = new QVBoxLayout(box);
        column[kGroups[g].column]->addWidget(box);
    }
    for (int code = 1; code <= kChoices; ++code) {
        const Choice& choice = kChoiceTable[code - 1];
        auto* button = Named(new QRadioButton(QString::fromLatin1(choice.label)), choice.button);
        // Exclusive through the group alone: boxes of one column must not exclude each other.
        button->setAutoExclusive(false);
        groupLayouts[choice.group]->addWidget(button);
        // The code doubles as the button's id in the group. All 41 buttons share this group, so
        // picking one clears the previous pick even when that stands in another box.
        choices_->addButton(button, code);
        choiceButtons_[code] = button;
        // Connected to clicked rather than toggled: toggled would also fire for the button losing
        // its check. A click on the button already checked still calls Choose, so the same
        // transform can be put into a second row.
        connect(button, &QRadioButton::clicked, this, [this, code] { Choose(code); });
    }
    for (size_t g = 0; g < sizeof kGroups / sizeof kGroups[0]; ++g) AddOperandFields(static_cast<int>(g), groupLayouts[g]);
    for (auto& c : column) c->addStretch();
    return area;
}

// Makes the five rows and ties each to its entry in compiled_. Rows count from 1 in names and
// signals but from 0 in the arrays: row 3 has the field "lineEdit_transform3_matchRegEx" and uses
// rows_[2] and compiled_[2].
QWidget* TransformStringsDlg::BuildRows() {
    auto* box = Named(new QGroupBox(QStringLiteral("Transformations")), "groupBox_transformations");
    auto* grid = new QGridLayout(box);
    const QString matchTip = QStringLiteral("Regular Expression to match value on");
    const QString replaceTip = QStringLiteral("Regular Expression to transform value with");
    for (int k = 1; k <= kRows; ++k) {
        const std::string n = std::to_string(k);
        const std::string prefix = "lineEdit_transform" + n;
        Row& row = rows_[k - 1];
        row.button = Named(new QRadioButton(QStringLiteral("Transform %1").arg(k)), ("radioButton_transform" + n).c_str(),
                           QString::fromLatin1(kRowTips[k - 1]));
        row.match = Named(new QLineEdit, (prefix + "_matchRegEx").c_str(), matchTip);
        row.replace = Named(new QLineEdit, (prefix + "_replaceRegEx").c_str(), replaceTip);
        auto* matchLabel = Named(new QLabel(QStringLiteral("Match RegEx:")),
                                 ("label_transform" + n + "_matchRegEx").c_str(), matchTip);
        auto* replaceLabel = Named(new QLabel(QStringLiteral("Replace RegEx:")),
                                   ("label_transform" + n + "_replaceRegEx").c_str(), replaceTip);
        grid->addWidget(row.button, k - 1, 0);
        grid->addWidget(matchLabel, k - 1, 1);
        grid->addWidget(row.match, k - 1, 2);
        grid->addWidget(replaceLabel, k - 1, 3);
        grid->addWidget(row.replace, k - 1, 4);
        connect(row.button, &QRadioButton::clicked, this, [this, k] { SelectRow(k); });
        // textChanged fires for typed text and for setText alike, so the presets that Choose
        // writes reach compiled_ through this same path. k is captured by value because the loop
        // variable is gone when the signal arrives.
        connect(row.match, &QLineEdit::textChanged, this, [this, k](const QString& t) { compiled_[k - 1].SetMatch(t); });
        connect(row.replace, &QLineEdit::textChanged, this,
                [this, k](const QString& t) { compiled_[k - 1].SetReplacement(t); });
    }
    // Only shows the check mark: setChecked does not emit clicked, so SelectRow is not reached
    // from here and the constructor calls it separately.
    rows_[0].button->setChecked(true);
    return box;
}

// A failed load shows a box but does not stop the loop, so each button's tip is still set, to an
// empty one where its code has no preset.
void TransformStringsDlg::LoadPresets() {
    const QString path = AppPaths::ApplicationFolder() + QStringLiteral("/Config/Transformations/Transform.json");
    if (!LoadTransformationsJson(path, presets_)) {
        Ui::ShowMessageBox(nullptr, path, QStringLiteral("Error parsing Json file"), QMessageBox::Information);
    }
    for (int code = 1; code <= kChoices; ++code) {
        const CustomTransformation* preset = FindTransformation(presets_, code);
        // The three-argument form of arg replaces all markers in one pass, so a "%2" inside a
        // preset's own description is not taken for a marker, as it would be with chained calls.
        choiceButtons_[code]->setToolTip(preset ? QStringLiteral("Description:  %1\nExample:  '%2' ==> '%3'")
                                                      .arg(preset->description, preset->before, preset->after)
                                                : QString());
    }
}

// Takes 1 to kRows, since Choose subtracts 1 to index rows_. Moving back to row 2 leaves the texts
// of rows 3 to 5 in place but drops those rows from later runs.
void TransformStringsDlg::SelectRow(int row) { selectedRow_ = row; }

// Overwrites the selected row with the preset of the given code, 1 to kChoices; a code without a
// preset empties both fields. The row's button takes the choice's label, so code 28 renames it
// "Truncate At:". The After box keeps its old text until the next test.
void TransformStringsDlg::Choose(StringTransformCode code) {
    Row& row = rows_[selectedRow_ - 1];
    row.button->setText(QString::fromLatin1(kChoiceTable[code - 1].label));
    const CustomTransformation* preset = FindTransformation(presets_, code);
    row.match->setText(preset ? preset->matchRegEx : QString());
    row.replace->setText(preset ? preset->replaceRegEx : QString());
}

// The selected row number serves as the count of rows to run: with row 3 selected, the first three
// entries of compiled_ are applied.
QString TransformStringsDlg::RunRows(const QString& text) const {
    return ApplyRows(compiled_, static_cast<size_t>(selectedRow_), text,
                     qtEngine_ ? RegexEngine::Qt : RegexEngine::Standard);
}

void TransformStringsDlg::on_pushButton_loadFirst_clicked() {
    loadIndex_ = 0;
    on_pushButton_loadNext_clicked();
}

// Past the last value it returns and leaves the Before box as it was; with three values a fourth
// click does nothing until Load First resets the index. A null entry empties the box but still
// counts as one step.
void TransformStringsDlg::on_pushButton_loadNext_clicked() {
    if (loadIndex_ >= values_.size()) return;
    const Value* value = values_[loadIndex_];
    beforeEdit_->setText(value ? QString::fromStdString(value->ToText(nullptr)) : QString());
    ++loadIndex_;
}

// Runs whatever the Before box holds, loaded or typed. The text is turned into a STRING value
// before and after the rows, so both ends go through Value's own conversion instead of showing the
// raw text.
void TransformStringsDlg::on_pushButton_test_clicked() {
    const Value before = Value::FromText(beforeEdit_->text().toStdString(), DataType::STRING);
    const QString after = RunRows(QString::fromStdString(before.Text()));
    afterEdit_->setText(QString::fromStdString(Value::FromText(after.toStdString(), DataType::STRING).ToText(nullptr)));
}

void TransformStringsDlg::on_pushButton_engine_clicked() {
    qtEngine_ = !qtEngine_;
    engineEdit_->setText(qtEngine_ ? QStringLiteral("QRegularExpression") : QStringLiteral("std::regex"));
    // Runs the test again so that the After box shows the result of the engine now named beside
    // the button.
    on_pushButton_test_clicked();
}
