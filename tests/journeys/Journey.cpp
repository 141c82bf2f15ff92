/*
 * Drives the real main window as a user would and answers what it puts up. Widgets are found by
 * their visible text, then clicked, typed into or dropped on with synthetic events. Many actions
 * block inside a modal dialog, so answers are queued first: Dialogs plays its steps from a timer
 * that runs in the dialog's own event loop, and Files replies to file choosers. World prepares the
 * program folder and pods, owns the window, and fails the test when a modal window stays up too
 * long. After Close(), Reopen() reads a pod back from its file.
 */
#include "Journey.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QSettings>
#include <QTabBar>
#include <QTabWidget>
#include <QTreeWidget>
#include <QUrl>
#include <QtTest>

#include "app/shell/AppPaths.h"
#include "app/shell/DomainTab.h"
#include "app/shell/VorletBrowser.h"
#include "engine/objects/Pod.h"
#include "program/Registration.h"

namespace Journeys {

// Polls about every 10 ms. QTest::qWait runs the event loop in between, so timers and queued
// signals that the condition depends on can proceed. The condition is tested before the clock, so
// it gets one more look after the last wait, and one that already holds returns without handling
// any events.
bool WaitFor(const std::function<bool()>& cond, int ms) {
    QElapsedTimer clock;
    clock.start();
    while (!cond()) {
        if (clock.elapsed() > ms) return false;
        QTest::qWait(10);
    }
    return true;
}

// Reduces a caption to what the user reads: "&Name: " becomes "Name". Callers pass both sides of a
// comparison through it, so mnemonics and trailing colons need not be written in a journey. Spaces
// inside the text are kept.
QString Plain(const QString& text) {
    QString plain = text;
    plain.remove(QLatin1Char('&'));
    plain = plain.trimmed();
    while (plain.endsWith(QLatin1Char(':'))) plain.chop(1);
    return plain.trimmed();
}

namespace {

// The widget after `label` in the layout that holds it, searched from `layout` down.
QWidget* BesideIn(QLayout* layout, QWidget* label) {
    if (!layout) return nullptr;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (item->widget() == label) {
            // Spacers and nested layouts have no widget and are stepped over. The order is the
            // layout's item order, which in a grid is the order of insertion and not necessarily
            // the place on screen.
            for (int j = i + 1; j < layout->count(); ++j)
                if (QWidget* next = layout->itemAt(j)->widget()) return next;
            return nullptr;
        }
        // An item that holds a widget or spacer has no layout, and the recursion ends at once on
        // that null.
        if (QWidget* found = BesideIn(item->layout(), label)) return found;
    }
    return nullptr;
}

// Climbs from the parent towards the window, because the layout that holds the label may belong to
// an ancestor.
QWidget* Beside(QWidget* label) {
    for (QWidget* owner = label->parentWidget(); owner; owner = owner->parentWidget())
        if (QWidget* found = BesideIn(owner->layout(), label)) return found;
    return nullptr;
}

}  // namespace

// A buddy, the link Qt itself uses for the mnemonic, is preferred to the layout neighbour. If a
// label with the right text has neither, the search goes on to the next label with that text.
QWidget* Labelled(QWidget* scope, const QString& label) {
    const QString wanted = Plain(label);
    for (QLabel* candidate : scope->findChildren<QLabel*>()) {
        if (Plain(candidate->text()) != wanted) continue;
        if (candidate->buddy()) return candidate->buddy();
        if (QWidget* beside = Beside(candidate)) return beside;
    }
    return nullptr;
}

// Accepts null, so lookups can be chained and checked once at the end.
QWidget* Next(QWidget* widget) {
    return widget ? Beside(widget) : nullptr;
}

// Models that load their rows in portions are fetched to the end first; without that, a count
// would cover just the rows loaded so far. A null view gives an empty list.
QStringList ViewTexts(QAbstractItemView* view, int column) {
    QStringList texts;
    QAbstractItemModel* model = view ? view->model() : nullptr;
    if (!model) return texts;
    while (model->canFetchMore(QModelIndex())) model->fetchMore(QModelIndex());
    for (int row = 0; row < model->rowCount(); ++row) texts.append(model->index(row, column).data().toString());
    return texts;
}

// Visibility is judged relative to the window, so a button of the same text on a hidden tab page
// is passed over, while a window not yet shown itself does not hide its buttons.
QAbstractButton* Button(QWidget* scope, const QString& text) {
    const QString wanted = Plain(text);
    for (QAbstractButton* button : scope->findChildren<QAbstractButton*>())
        if (Plain(button->text()) == wanted && button->isVisibleTo(scope->window())) return button;
    return nullptr;
}

// True means that the click was sent to an enabled button, not that it had an effect.
bool Click(QWidget* scope, const QString& text) {
    QAbstractButton* button = Button(scope, text);
    if (!button || !button->isEnabled()) return false;
    QTest::mouseClick(button, Qt::LeftButton);
    return true;
}

// Goes through key events so that validators and edit signals run as they do for a user. The old
// text is removed first. A combo box without a line edit, or a field of another kind, is left
// untouched without notice.
void Type(QWidget* field, const QString& text) {
    QLineEdit* edit = qobject_cast<QLineEdit*>(field);
    if (auto* combo = qobject_cast<QComboBox*>(field)) edit = combo->lineEdit();
    if (!edit) return;
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}

// Sets the index directly: currentIndexChanged is emitted if the index differs, but activated,
// which Qt keeps for user choices, is not.
bool Choose(QComboBox* combo, const QString& text) {
    if (!combo) return false;
    const int index = combo->findText(text);
    if (index < 0) return false;
    combo->setCurrentIndex(index);
    return true;
}

namespace {

// Searches depth first. A submenu whose own title matches is returned before its entries are
// looked at.
QAction* FindIn(const QList<QAction*>& actions, const QString& wanted) {
    for (QAction* action : actions) {
        if (action->isSeparator()) continue;
        if (Plain(action->text()) == wanted) return action;
        if (action->menu())
            if (QAction* inner = FindIn(action->menu()->actions(), wanted)) return inner;
    }
    return nullptr;
}

}  // namespace

// The widget's own actions come before the menu bar of its window, so a text found in both
// resolves to the widget's.
QAction* ActionOf(QWidget* widget, const QString& text) {
    const QString wanted = Plain(text);
    if (widget)
        if (QAction* own = FindIn(widget->actions(), wanted)) return own;
    auto* window = widget ? qobject_cast<QMainWindow*>(widget->window()) : nullptr;
    if (window && window->menuBar()) return FindIn(window->menuBar()->actions(), wanted);
    return nullptr;
}

// The connected slots run inside this call. If one of them opens a modal dialog with exec(),
// Trigger returns after that dialog has closed, so its answer has to be queued beforehand.
bool Trigger(QWidget* widget, const QString& text) {
    QAction* action = ActionOf(widget, text);
    if (!action || !action->isEnabled()) return false;
    action->trigger();
    return true;
}

// A context menu may run its own event loop inside sendEvent, so the choice is made by a timer
// that fires there. `pos` is in the coordinates of the widget that receives the event, for an item
// view its viewport.
bool PickFromContextMenu(QWidget* widget, const QPoint& pos, const QString& text) {
    const QString wanted = Plain(text);
    bool picked = false;
    QTimer picker;
    picker.setInterval(10);
    int ticks = 0;
    QObject::connect(&picker, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) {
            // Gives up after 300 ticks of 10 ms, about 3 seconds, which is inside the 4 second
            // wait below.
            if (++ticks > 300) picker.stop();
            return;
        }
        // Stopped before the action runs, since the action may open an event loop of its own in
        // which this timer would fire again.
        picker.stop();
        QAction* action = FindIn(menu->actions(), wanted);
        menu->close();
        if (action && action->isEnabled()) {
            // Set before the trigger, which may block for as long as a dialog stays open.
            picked = true;
            action->trigger();
        }
    });
    picker.start();
    QWidget* receiver = widget;
    if (auto* view = qobject_cast<QAbstractItemView*>(widget)) receiver = view->viewport();
    QContextMenuEvent event(QContextMenuEvent::Mouse, pos, receiver->mapToGlobal(pos));
    QApplication::sendEvent(receiver, &event);
    // For a menu that was shown without blocking, this wait is what gives the timer time to fire.
    WaitFor([&] { return !picker.isActive(); }, 4000);
    return picked;
}

// A plain click goes first, as in a real double click, so the cell is current and selected by the
// time the double click arrives.
void DoubleClick(QAbstractItemView* view, const QModelIndex& index) {
    view->scrollTo(index);
    const QPoint at = view->visualRect(index).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

// Scrolls first because the click needs a rectangle inside the viewport. With Qt::ControlModifier
// the cell is added to the selection in views that allow it.
void ClickCell(QAbstractItemView* view, const QModelIndex& index, Qt::KeyboardModifiers modifiers) {
    view->scrollTo(index);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, modifiers, view->visualRect(index).center());
}

// Sends enter, move and drop directly, without a platform drag. A refused enter or move ends it,
// as no drop would follow in a real drag either. The mime data lives on the stack, which is enough
// because sendEvent returns after the event is handled.
bool DropFiles(QWidget* target, const QPoint& pos, const QStringList& files) {
    QWidget* receiver = target;
    if (auto* view = qobject_cast<QAbstractItemView*>(target)) receiver = view->viewport();
    QMimeData data;
    QList<QUrl> urls;
    for (const QString& file : files) urls.append(QUrl::fromLocalFile(file));
    data.setUrls(urls);
    QDragEnterEvent enter(pos, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(receiver, &enter);
    if (!enter.isAccepted()) {
        qWarning("drop refused on entering %s", qPrintable(target->objectName()));
        return false;
    }
    QDragMoveEvent move(pos, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(receiver, &move);
    if (!move.isAccepted()) {
        qWarning("drop refused on moving over %s", qPrintable(target->objectName()));
        return false;
    }
    QDropEvent drop(pos, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(receiver, &drop);
    // What the drop did is for the journey to see; a view may leave the event unaccepted.
    return true;
}

// The item's rectangle is narrowed to one column, so the click lands in that cell. A column at 100
// with a width of 60 is clicked at x = 129. The left edge has to be set before the width, since
// setLeft keeps the right edge where it is.
void DoubleClickItem(QTreeWidget* tree, QTreeWidgetItem* item, int column) {
    tree->scrollToItem(item);
    QRect rect = tree->visualItemRect(item);
    rect.setLeft(tree->header()->sectionViewportPosition(column));
    rect.setWidth(tree->header()->sectionSize(column));
    const QPoint at = rect.center();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

void ClickItem(QTreeWidget* tree, QTreeWidgetItem* item, int column, Qt::KeyboardModifiers modifiers) {
    tree->scrollToItem(item);
    QRect rect = tree->visualItemRect(item);
    rect.setLeft(tree->header()->sectionViewportPosition(column));
    rect.setWidth(tree->header()->sectionSize(column));
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, modifiers, rect.center());
}

// Compares the whole text, case included. A null tree gives null.
QTreeWidgetItem* TopItem(QTreeWidget* tree, const QString& text, int column) {
    for (int i = 0; tree && i < tree->topLevelItemCount(); ++i)
        if (tree->topLevelItem(i)->text(column) == text) return tree->topLevelItem(i);
    return nullptr;
}

QStringList TopTexts(QTreeWidget* tree, int column) {
    QStringList texts;
    for (int i = 0; tree && i < tree->topLevelItemCount(); ++i) texts.append(tree->topLevelItem(i)->text(column));
    return texts;
}

// Ticking starts with the object, so it has to exist before the action that opens the first
// dialog.
Dialogs::Dialogs() {
    Schedule();
}

// The pending shot uses `ticks` as its context and is dropped when that member is destroyed.
Dialogs::~Dialogs() {
    stopped = true;
}

// Steps are used up in the order in which they were queued.
void Dialogs::Expect(const QString& title, std::function<void(QDialog*)> step) {
    steps.push_back(Step{title, std::move(step)});
}

// Matches by the start of the title, may be played any number of times, and is never reported as
// missing.
void Dialogs::Whenever(const QString& titleStart, std::function<void(QDialog*)> step) {
    always.push_back(Step{titleStart, std::move(step)});
}

void Dialogs::Schedule() {
    QTimer::singleShot(10, &ticks, [this] { Tick(); });
}

// The step may delete the dialog, hence the guarded pointer. A dialog still in front after its
// step is noted and rejected, since otherwise the code that opened it would stay blocked.
void Dialogs::Play(QDialog* dialog, const QString& title, const std::function<void(QDialog*)>& play) {
    QPointer<QDialog> guard(dialog);
    play(dialog);
    if (guard && guard->isVisible() && QApplication::activeModalWidget() == guard) {
        leftOpen.append(title);
        guard->reject();
    }
}

void Dialogs::Tick() {
    if (stopped) return;
    // The next shot is armed before a step is played. A step that opens a further modal dialog
    // does not return until that one closes, and it is this shot that fires in the new dialog's
    // event loop and answers it.
    Schedule();
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!dialog || !dialog->isVisible() || dialog->property("journeyAnswered").toBool()) return;
    // Standing steps are tried before the queue, so an optional dialog does not disturb the
    // expected order.
    for (const Step& step : always) {
        if (!dialog->windowTitle().startsWith(step.title)) continue;
        dialog->setProperty("journeyAnswered", true);
        Play(dialog, step.title, step.play);
        return;
    }
    if (steps.empty()) return;
    const QString& wanted = steps.front().title;
    // A trailing star asks for a match on the start: "Join*" accepts "Join tables". Without it the
    // title must be equal. A dialog that does not match is left alone, and World's guard ends it
    // in time.
    const bool matches = wanted.endsWith(QLatin1Char('*')) ? dialog->windowTitle().startsWith(wanted.chopped(1))
                                                            : dialog->windowTitle() == wanted;
    if (!matches) return;
    // Copied and taken off the queue before it is played, because a nested tick may need the next
    // step meanwhile. `wanted` refers into the removed element and must not be read after the pop.
    Step step = steps.front();
    steps.pop_front();
    dialog->setProperty("journeyAnswered", true);
    Play(dialog, step.title, step.play);
}

QString Dialogs::Missing() const {
    QStringList names;
    for (const Step& step : steps) names.append(QStringLiteral("never shown: ") + step.title);
    for (const QString& title : leftOpen) names.append(QStringLiteral("left open: ") + title);
    return names.join(QStringLiteral("; "));
}

Files::Files() {
    // The answerer captures `this`, so the destructor has to take it out again.
    Ui::SetFileDialogAnswerer([this](const Ui::FileDialogRequest& request) {
        seen.append(request.caption);
        // Only the front answer is considered, and its caption need just be part of the one asked
        // for. A request out of turn gets an empty list and leaves the answer queued, so Missing()
        // reports both.
        if (answers.empty() || !request.caption.contains(answers.front().first)) {
            wrong.append(request.caption);
            return QStringList();
        }
        const QStringList paths = answers.front().second;
        answers.pop_front();
        return paths;
    });
}

Files::~Files() {
    Ui::SetFileDialogAnswerer({});
}

void Files::Expect(const QString& caption, const QStringList& paths) {
    answers.emplace_back(caption, paths);
}

QString Files::Missing() const {
    QStringList names;
    for (const auto& answer : answers) names.append(QStringLiteral("never asked: ") + answer.first);
    for (const QString& caption : wrong) names.append(QStringLiteral("not expected: ") + caption);
    return names.join(QStringLiteral("; "));
}

World::World(const QStringList& pods, const QStringList& tabs) {
    guard.setInterval(100);
    QObject::connect(&guard, &QTimer::timeout, [this] { Guard(); });
    guard.start();
    // The program folder holds the shipped configuration, as beside the real program.
    QDirIterator files(QStringLiteral(VB_CONFIG_DIR), QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString source = files.next();
        // The path below the configuration folder is kept, so "sub/x.ini" ends up as
        // "program/Config/sub/x.ini".
        const QString target =
            fixture.Path(QStringLiteral("program/Config/")) + QDir(QStringLiteral(VB_CONFIG_DIR)).relativeFilePath(source);
        // QFile::copy does not create folders, so they are made first.
        QDir().mkpath(QFileInfo(target).absolutePath());
        QFile::copy(source, target);
    }
    // Without a list of tabs no such settings are written. The QSettings object ends with this
    // block, which writes the file before Start() builds the window.
    if (!tabs.isEmpty()) {
        QSettings settings(AppPaths::SettingsFile(QStringLiteral("TabLists")), QSettings::IniFormat);
        settings.setValue(QStringLiteral("CurrentProfile"), QStringLiteral("End User"));
        settings.beginWriteArray(QStringLiteral("End User"));
        for (int i = 0; i < tabs.size(); ++i) {
            settings.setArrayIndex(i);
            settings.setValue(QStringLiteral("label"), tabs[i]);
        }
        settings.endArray();
    }
    // The program's own registration, as program/main makes it.
    Hooks() = ShellHooks{};
    // The global hooks were emptied just before, so a second World in the same process does not
    // register on top of the first.
    RegisterHigherFolders();
    QStringList entries;
    for (const QString& pod : pods) entries.append(fixture.FilePod(pod, PodPath(pod)));
    list = fixture.PodList(QStringLiteral("pods.json"), QStringLiteral("Local"), entries.join(QLatin1Char(',')));
}

// Runs also when a failed check has left the journey early, so the window is closed in that case
// too.
World::~World() {
    guard.stop();
    Close();
}

// Catches a modal window that no step answers, which would otherwise block the test for good. The
// count starts anew whenever another window is in front; 80 further ticks of 100 ms give the same
// one about 8 seconds.
void World::Guard() {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || modal != waiting) {
        waiting = modal;
        waitedTicks = 0;
        return;
    }
    if (++waitedTicks < 80) return;
    // Read before the window is closed, as it may be deleted by that.
    const QString title = modal->windowTitle();
    waiting = nullptr;
    if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
    else modal->close();
    QTest::qFail(qPrintable(QStringLiteral("a dialog nobody answered: ") + title), __FILE__, __LINE__);
}

// A false result can leave the window object in place; Close() disposes of it.
bool World::Start() {
    bool valid = false;
    window = std::make_unique<VorletBrowser>(QStringList{list}, &valid);
    if (!valid || !window->Start()) return false;
    window->show();
    return Domain() != nullptr;
}

// May be called twice: a journey closes before it reopens a pod, and the destructor then finds no
// window.
void World::Close() {
    if (!window) return;
    window->close();
    window.reset();
}

// Meant for use after Close(), to see what reached the file. `name` is one of the pod names given
// to the constructor, since both build the path with PodPath(). Null means that the pod did not
// open.
std::unique_ptr<Pod> World::Reopen(const QString& name) const {
    PodDescription description;
    description.kind = PodStorageKinds::File;
    description.path = PodPath(name).toStdString();
    auto pod = std::make_unique<Pod>(description, 0, 0, 1, nullptr, nullptr);
    if (!pod->Open()) return nullptr;
    return pod;
}

DomainTab* World::Domain() const {
    return window ? window->CurrentDomainTab() : nullptr;
}

QWidget* World::ShowTab(const QString& text) {
    DomainTab* domain = Domain();
    if (!domain) return nullptr;
    QTabWidget* tabs = domain->FunctionTabs();
    for (int i = 0; i < tabs->count(); ++i) {
        if (Plain(tabs->tabText(i)) != Plain(text)) continue;
        QTabBar* bar = tabs->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(i).center());
        // Covers a click that did not switch the tab, for instance because the tab lies outside
        // the visible part of the bar.
        if (tabs->currentIndex() != i) tabs->setCurrentIndex(i);
        return tabs->widget(i);
    }
    return nullptr;
}

// The name may be part of a longer entry, and the first entry containing it is clicked. The result
// tells whether that click made the row current.
bool World::SelectPod(const QString& pod) {
    DomainTab* domain = Domain();
    if (!domain) return false;
    QListWidget* pods = domain->PodListWidget();
    for (int i = 0; i < pods->count(); ++i) {
        if (!pods->item(i)->text().contains(pod)) continue;
        ClickCell(pods, pods->model()->index(i, 0));
        return pods->currentRow() == i;
    }
    return false;
}

QString World::PodPath(const QString& pod) const {
    return fixture.Path(pod + QStringLiteral(".pod"));
}

}  // namespace Journeys
