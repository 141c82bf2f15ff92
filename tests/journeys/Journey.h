#pragma once
// The journeys' world: the main window started as the program starts it (its own registration,
// a pod list of FILE pods in a temporary folder), and the user's hands: tabs and menus chosen by
// their visible text, dialogs answered by their labels and buttons, files dropped, keys typed.
// A journey builds fixtures (files, a SQLite database) but leaves every step a user's action
// should make to the program.

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QDialog>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "ShellFixture.h"

class DomainTab;
class Pod;
class QAction;
class QComboBox;
class QMenu;
class QTreeWidget;
class QTreeWidgetItem;
class VorletBrowser;

namespace Journeys {

// Fails the running test function, naming what it waited for, when cond does not hold within
// ms milliseconds of events.
bool WaitFor(const std::function<bool()>& cond, int ms);
#define JOURNEY_WAIT(cond, what, ms)                                                           \
    do {                                                                                       \
        if (!::Journeys::WaitFor([&] { return static_cast<bool>(cond); }, ms))                 \
            QFAIL(qPrintable(QStringLiteral("waited %1 ms for: %2").arg(ms).arg(what)));       \
    } while (false)

// A step of several checks (a helper) fails the running test and returns; the caller stops
// with it.
#define JOURNEY_STEP(call)                      \
    do {                                        \
        call;                                   \
        if (QTest::currentTestFailed()) return; \
    } while (false)

// A visible text without its mnemonic ampersands, trailing colons and blanks.
QString Plain(const QString& text);

// The widget a user reads as labelled `label` in `scope`: the label's buddy, else the widget
// beside it in its layout row. Null when there is none.
QWidget* Labelled(QWidget* scope, const QString& label);
template <typename W>
W* LabelledAs(QWidget* scope, const QString& label) {
    return qobject_cast<W*>(Labelled(scope, label));
}
// The widget after `widget` in its layout row (a field beside a check box, say).
QWidget* Next(QWidget* widget);
// The display texts of a view's column, every row fetched, in the view's order.
QStringList ViewTexts(QAbstractItemView* view, int column = 0);
// A visible button (push, check, radio, tool) of `scope` by its text.
QAbstractButton* Button(QWidget* scope, const QString& text);
// Clicks the button with that text; false when there is none or it is disabled.
bool Click(QWidget* scope, const QString& text);
// Replaces a line edit's (or an editable combo's) text by typing it.
void Type(QWidget* field, const QString& text);
// Chooses the combo entry shown as `text`; false when it has none.
bool Choose(QComboBox* combo, const QString& text);

// The action with that visible text among the widget's own actions (a context menu shown from
// its actions) or the main window's menus. Null when none.
QAction* ActionOf(QWidget* widget, const QString& text);
// Triggers it as a menu entry does; false when it is missing or disabled.
bool Trigger(QWidget* widget, const QString& text);
// Opens the widget's own context menu at pos (viewport coordinates for item views) and picks
// `text` in the popup that shows; the menu a widget builds itself on a request.
bool PickFromContextMenu(QWidget* widget, const QPoint& pos, const QString& text);

// Double clicks an item view's cell, as on screen.
void DoubleClick(QAbstractItemView* view, const QModelIndex& index);
// A click on a cell (selecting it, as the user's click does), with keyboard modifiers.
void ClickCell(QAbstractItemView* view, const QModelIndex& index,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier);
// Drops the files (as file URLs) onto the widget at pos: the drag enters, moves, and drops;
// false when the widget refuses the drag.
bool DropFiles(QWidget* target, const QPoint& pos, const QStringList& files);

// The same on a tree item's cell.
void DoubleClickItem(QTreeWidget* tree, QTreeWidgetItem* item, int column = 0);
void ClickItem(QTreeWidget* tree, QTreeWidgetItem* item, int column = 0,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier);

QTreeWidgetItem* TopItem(QTreeWidget* tree, const QString& text, int column = 0);
QStringList TopTexts(QTreeWidget* tree, int column = 0);

// Answers modal dialogs as they show, in order: each step waits for a modal QDialog whose
// window title is `title` (or starts so, for a title ending in '*') and plays the user's part.
// A dialog a step leaves open is rejected (and counted). Missing() names the steps whose
// dialog never showed.
class Dialogs {
public:
    Dialogs();
    ~Dialogs();
    void Expect(const QString& title, std::function<void(QDialog*)> step);
    // Answers every dialog whose title starts so, whenever it shows (a report), outside the order.
    void Whenever(const QString& titleStart, std::function<void(QDialog*)> step);
    bool AllDone() const { return steps.empty() && leftOpen.isEmpty(); }
    QString Missing() const;

private:
    struct Step {
        QString title;
        std::function<void(QDialog*)> play;
    };
    // Each tick is a timer of its own, so a dialog that a step opens inside another (a nested
    // loop) is answered too.
    void Schedule();
    void Tick();
    void Play(QDialog* dialog, const QString& title, const std::function<void(QDialog*)>& play);
    std::deque<Step> steps;
    std::vector<Step> always;
    QStringList leftOpen;
    QObject ticks;
    bool stopped = false;
};

// Answers the file dialogs in order with the given paths (empty = Cancel); each answer names
// the caption it expects to see (a part of it).
class Files {
public:
    Files();
    ~Files();
    void Expect(const QString& caption, const QStringList& paths);
    QStringList Seen() const { return seen; }
    bool AllDone() const { return answers.empty() && wrong.isEmpty(); }
    QString Missing() const;

private:
    std::deque<std::pair<QString, QStringList>> answers;
    QStringList seen;
    QStringList wrong;
};

// The window over FILE pods of one domain, started as program/main starts it.
class World {
public:
    // Pods named so, each a FILE pod under the world's folder; sub-tabs: the labels of the
    // profile the user keeps (the settings a user's "Tab Lists" choice writes).
    explicit World(const QStringList& pods = {QStringLiteral("Pod0")},
                   const QStringList& tabs = {});
    ~World();

    bool Start();
    // Closes the window as its close button does: the pods are written and let go.
    void Close();
    // Reopens a pod's file for reading back, the window closed.
    std::unique_ptr<Pod> Reopen(const QString& pod) const;

    VorletBrowser* Window() const { return window.get(); }
    DomainTab* Domain() const;
    // Clicks the sub-tab whose tab text reads `text` and returns it; null when there is none.
    QWidget* ShowTab(const QString& text);
    template <typename T>
    T* ShowTabAs(const QString& text) {
        return qobject_cast<T*>(ShowTab(text));
    }
    // Clicks the pod's entry in the domain tab's pod list.
    bool SelectPod(const QString& pod);
    QString PodPath(const QString& pod) const;
    // A fixture file in the world's folder.
    QString Write(const QString& name, const QByteArray& bytes) const { return fixture.Write(name, bytes); }
    QString Path(const QString& name) const { return fixture.Path(name); }
    BoxScript& Boxes() { return fixture.boxes; }

    ShellFixture fixture;

private:
    // A modal dialog no step answered for some seconds is rejected and fails the test, so a
    // journey never waits on a dialog it did not expect.
    void Guard();
    QTimer guard;
    QPointer<QWidget> waiting;
    int waitedTicks = 0;
    QString list;
    std::unique_ptr<VorletBrowser> window;
};

}  // namespace Journeys
