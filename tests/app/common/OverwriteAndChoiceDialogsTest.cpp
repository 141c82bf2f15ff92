// The file overwrite question with its retried removal, the object choice over a memory
// pod and the continue list.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <vector>

#include "app/common/ChooseVorletDlg.h"
#include "app/common/ContinueListDlg.h"
#include "app/common/FileDialog.h"
#include "app/common/MessageBox.h"
#include "app/common/OverwriteFileDlg.h"
#include "AppTests.h"
#include "BoxScript.h"
#include "engine/objects/Pod.h"
#include "engine/objects/Vorlet.h"
#include "engine/values/NameTables.h"

namespace {

// Tests the options of the file dialog, the overwrite question with its removal loop, the object
// choice and the continue list. Dialogs are shown and clicked in the test itself, while message
// boxes and file dialogs go to answerers set through the Ui functions, so none waits for a user.
// The answerers are shared by the program and hold references to locals of a test, so each one set
// here is removed before those locals go. File tests work in a temporary folder, and the object
// choice uses a pod held in memory.
void ClickButtonNamed(QWidget* dialog, const char* name) {
    auto* button = dialog->findChild<QAbstractButton*>(QLatin1String(name));
    if (!button) qFatal("no button %s", name);
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));
}

// Creates the file or empties an existing one; its folder must be there already. The file closes
// as the helper returns, so the bytes are written when the caller looks at it.
void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Answers the retry question from a list, running each step's side effect first; a box
// beyond the list is answered No and counted as unexpected.
struct RetryScript {
    struct Step {
        QMessageBox::StandardButton answer;
        // Optional change to the outside world, made while the question is pending.
        std::function<void()> before;
    };
    explicit RetryScript(std::vector<Step> steps) : steps(std::move(steps)) {
        // The lambda holds this object's address, so a script must stay where it was built for as
        // long as it is set.
        Ui::SetMessageBoxAnswerer([this](const Ui::MessageBoxRequest& request) {
            // The box is recorded before it is answered, so the size of the list is the number of
            // the current box, counted from 1, and its step is at size - 1. With three steps, a
            // fourth box makes the size 4 and falls outside the list.
            seen.push_back(request);
            if (seen.size() > this->steps.size()) {
                ++unexpected;
                // No ends the removal loop, so a loop that asks too often fails the count check
                // and does not run forever.
                return QMessageBox::No;
            }
            Step& step = this->steps[seen.size() - 1];
            // Runs before the answer is returned, so the next removal attempt already meets the
            // changed disk.
            if (step.before) step.before();
            return step.answer;
        });
    }
    ~RetryScript() { Ui::SetMessageBoxAnswerer({}); }
    std::vector<Step> steps;
    std::vector<Ui::MessageBoxRequest> seen;
    int unexpected = 0;
};

// Returns null when the pod does not open, so callers check the pointer first.
std::unique_ptr<Pod> MemoryPodForChoices() {
    PodDescription description;
    auto pod = std::make_unique<Pod>(description, 0, 0, 1);
    if (!pod->Open()) return nullptr;
    return pod;
}

// Creates one link object and returns its ID, or 0 when the pod gives none. The object itself is
// released on return; the ID is what the tests use to find it again in the pod's lists.
VorletID MakeLink(Pod& pod, VorletClass store, const std::string& name) {
    Vorlet::VorletSpec spec;
    spec.vorletClass = store;
    spec.type = VorletTypes::Link;
    // Type and subtype must match those the dialog is asked for, or the object would not be
    // listed.
    spec.subtype = 1;
    spec.name = name;
    std::unique_ptr<Vorlet::Vorlet> object = pod.CreateVorlet(spec);
    return object ? object->Id() : 0;
}

}  // namespace

class OverwriteAndChoiceDialogsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A save whose caller asks its own overwrite-or-append question shows no "replace?" of
    // its own first; every other save does, and a folder dialog lists folders only.
    void saveDialogsLeaveTheQuestionToTheirCaller() {
        using Ui::FileDialogKind;
        struct Case {
            FileDialogKind kind;
            bool own;
            QFileDialog::Options options;
        };
        // Just the save with its own question drops Qt's overwrite prompt. The open row sets the
        // same flag and expects no option, so the flag counts for saves alone.
        const Case cases[] = {{FileDialogKind::SaveFile, true, QFileDialog::DontConfirmOverwrite},
                              {FileDialogKind::SaveFile, false, {}},
                              {FileDialogKind::OpenFile, true, {}},
                              {FileDialogKind::Folder, false, QFileDialog::ShowDirsOnly}};
        for (const Case& c : cases) {
            Ui::FileDialogRequest request;
            request.kind = c.kind;
            request.ownOverwriteQuestion = c.own;
            QCOMPARE(Ui::DialogOptions(request), c.options);
        }
        // The request an answerer sees carries the caller's choice.
        bool seen = false;
        Ui::SetFileDialogAnswerer([&seen](const Ui::FileDialogRequest& request) {
            seen = request.ownOverwriteQuestion;
            return QStringList();
        });
        Ui::ChooseFile(nullptr, FileDialogKind::SaveFile, QStringLiteral("Save"), QString(), QString(), true);
        // Removed before the check below, because a failing QVERIFY leaves the function at once
        // and the answerer refers to a local variable.
        Ui::SetFileDialogAnswerer({});
        QVERIFY(seen);
    }

    // Clicking OK without touching the radio buttons must choose the harmless way: append, with
    // the old file still in place.
    void untouchedMeansAppend() {
        BoxScript boxes;
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("out.csv"));
        WriteFile(path, "old");
        OverwriteFileDlg dialog(path);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("File Exists"));
        QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("fileNameLabel"))->text(),
                 path + QStringLiteral("   already exists."));
        dialog.show();
        ClickButtonNamed(&dialog, "okButton");
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(!dialog.GetOverwrite());
        QVERIFY(QFileInfo::exists(path));
    }

    void overwriteRemovesAtOnce() {
        BoxScript boxes;
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("out.csv"));
        WriteFile(path, "old");
        auto name = std::make_unique<QString>(path);
        OverwriteFileDlg dialog(*name);
        name.reset();  // the dialog keeps its own copy
        dialog.show();
        ClickButtonNamed(&dialog, "radioButton_Overwrite_File");
        ClickButtonNamed(&dialog, "okButton");
        QVERIFY(dialog.GetOverwrite());
        // The removal is a call of its own that the caller makes after OK. It succeeds at the
        // first try here, so no question comes up.
        QVERIFY(dialog.RemoveFileWithRetry());
        QVERIFY(!QFileInfo::exists(path));
        QVERIFY(boxes.Seen().empty());
    }

    void retriesUntilNo() {
        QTemporaryDir dir;
        // A non-empty folder where the file should be cannot be removed as a file.
        const QString path = dir.filePath(QStringLiteral("busy.csv"));
        QVERIFY(QDir().mkpath(path));
        WriteFile(path + QStringLiteral("/inside"), "keep");
        // Each Yes leads to another attempt. The first try and two retries fail, which makes three
        // boxes, and the No to the third ends the loop with false.
        RetryScript script({{QMessageBox::Yes, {}}, {QMessageBox::Yes, {}}, {QMessageBox::No, {}}});
        OverwriteFileDlg dialog(path);
        QVERIFY(!dialog.RemoveFileWithRetry());
        QCOMPARE(script.seen.size(), size_t{3});
        QCOMPARE(script.unexpected, 0);
        for (const Ui::MessageBoxRequest& box : script.seen) {
            QCOMPARE(box.title, path);
            QCOMPARE(box.text, QStringLiteral("Selected file is currently in use (retry?)"));
            QCOMPARE(box.icon, QMessageBox::Warning);
            QCOMPARE(box.buttons, QMessageBox::Yes | QMessageBox::No);
        }
        QVERIFY(QFileInfo(path).isDir());
        // The four bytes of "keep" are still there, so the failed attempts did not touch the
        // folder's content.
        QCOMPARE(QFile(path + QStringLiteral("/inside")).size(), qint64{4});
    }

    void retrySucceedsOnceReleased() {
        QTemporaryDir dir;
        // A name of 204 characters checks that the label shows a long path in full, without
        // shortening it.
        const QString path = dir.filePath(QString(200, QLatin1Char('n')) + QStringLiteral(".csv"));
        QVERIFY(QDir().mkpath(path));
        // Before the second Yes the folder goes and a plain file takes its place.
        RetryScript script({{QMessageBox::Yes, {}},
                            {QMessageBox::Yes, [path] {
                                 QDir(path).removeRecursively();
                                 WriteFile(path, "new");
                             }}});
        OverwriteFileDlg dialog(path);
        QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("fileNameLabel"))->text(),
                 path + QStringLiteral("   already exists."));
        QVERIFY(dialog.RemoveFileWithRetry());
        QCOMPARE(script.seen.size(), size_t{2});
        QCOMPARE(script.seen[0].title, path);
        QVERIFY(!QFileInfo::exists(path));
    }

    // A file that is not there counts as removed, so the call returns true without asking.
    void fileGoneMeanwhileNeedsNoQuestion() {
        BoxScript boxes;
        QTemporaryDir dir;
        OverwriteFileDlg dialog(dir.filePath(QStringLiteral("never.csv")));
        QVERIFY(dialog.RemoveFileWithRetry());
        QVERIFY(boxes.Seen().empty());
    }

    void choosesAmongPublicAndPrivateObjects() {
        std::unique_ptr<Pod> pod = MemoryPodForChoices();
        QVERIFY(pod);
        // Two objects share a name across the public and private stores, so an entry can be told
        // apart by its ID but not by its text.
        const VorletID privateOne = MakeLink(*pod, VorletClasses::Private, "Twin");
        const VorletID publicOne = MakeLink(*pod, VorletClasses::Public, "Twin");
        const VorletID excluded = MakeLink(*pod, VorletClasses::Public, "Edited");
        const VorletID unnamed = MakeLink(*pod, VorletClasses::Private, "");
        // Semi-private objects are not offered. Of the five objects made here, this one and the
        // excluded one must be missing, which leaves three rows.
        MakeLink(*pod, VorletClasses::SemiPrivate, "Hidden");
        QVERIFY(privateOne && publicOne && excluded && unnamed);

        ChooseVorletDlg dialog(pod.get(), VorletTypes::Link, 1, QStringLiteral("Choose Link:"),
                               {excluded});
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Choose Link:"));
        QListWidget* list = dialog.List();
        QCOMPARE(list->selectionMode(), QAbstractItemView::ExtendedSelection);
        QStringList texts;
        std::vector<VorletID> ids;
        for (int row = 0; row < list->count(); ++row) {
            texts << list->item(row)->text();
            // Each row carries its object's ID as a number in the user role; the selection is
            // turned into IDs from there.
            ids.push_back(list->item(row)->data(Qt::UserRole).toULongLong());
        }
        // The texts are the pod's names (empty until the pod's tag manager keeps names).
        // Public first; the private ones in the order their table gives them.
        std::vector<VorletRecord> privates;
        // The order of the private objects is asked from the pod and not assumed to be the order
        // of creation.
        pod->ListVorlets(VorletClasses::Private, VorletTypes::Link, 1, privates);
        QCOMPARE(privates.size(), size_t{2});
        const std::vector<VorletID> expected{publicOne, privates[0].id, privates[1].id};
        QCOMPARE(ids, expected);
        QVERIFY(ids[1] == privateOne || ids[2] == privateOne);
        QStringList names;
        for (VorletID id : expected) names << QString::fromStdString(pod->GetVorletName(id));
        QCOMPARE(texts, names);

        dialog.show();
        ClickButtonNamed(&dialog, "okButton");
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // OK with nothing selected is accepted and gives an empty list, so a caller has to allow
        // for that.
        QVERIFY(dialog.GetSelectedIDs().empty());

        // Ctrl-clicks in reverse order: the IDs come in the order they were selected.
        for (int row : {2, 0}) {
            QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier,
                              list->visualItemRect(list->item(row)).center());
        }
        QCOMPARE(dialog.GetSelectedIDs(), (std::vector<VorletID>{ids[2], ids[0]}));
        // Data that does not read as a number becomes ID 0. The row is selected last, so that 0
        // stands at the end of the list.
        list->item(1)->setData(Qt::UserRole, QStringLiteral("not a number"));
        list->item(1)->setSelected(true);
        QCOMPARE(dialog.GetSelectedIDs().back(), VorletID{0});
    }

    // A null pod is allowed: the dialog opens with an empty list and no selection.
    void noPodListsNothing() {
        ChooseVorletDlg dialog(nullptr, 8, 512, QStringLiteral("Choose Dictionary:"), {});
        QCOMPARE(dialog.List()->count(), 0);
        QVERIFY(dialog.GetSelectedIDs().empty());
    }

    void continueListAsks() {
        // The title comes ready made from the caller, count included. An empty list is still shown
        // with its question and can be refused.
        ContinueListDlg empty(QStringLiteral("0 undefined Tag(s) found"), {});
        QCOMPARE(empty.windowTitle(), QStringLiteral("0 undefined Tag(s) found"));
        QCOMPARE(empty.List()->count(), 0);
        QCOMPARE(empty.findChild<QLabel*>(QStringLiteral("label_question"))->text(),
                 QStringLiteral("Continue?"));
        empty.show();
        ClickButtonNamed(&empty, "cancelButton");
        QCOMPARE(empty.result(), int(QDialog::Rejected));

        ContinueListDlg errors(QStringLiteral("2 undefined Tag(s) found"),
                               {QStringLiteral(".a.b"), QStringLiteral(".c.d")});
        QCOMPARE(errors.List()->count(), 2);
        // The entries keep the order in which they were passed in.
        QCOMPARE(errors.List()->item(1)->text(), QStringLiteral(".c.d"));
        errors.show();
        ClickButtonNamed(&errors, "okButton");
        QCOMPARE(errors.result(), int(QDialog::Accepted));
    }
};

VB_APP_TEST(OverwriteAndChoiceDialogsTest)
#include "OverwriteAndChoiceDialogsTest.moc"
