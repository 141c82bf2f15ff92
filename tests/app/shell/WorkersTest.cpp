// Worker threads: the progress protocol on the status bar, Cancel reaching only the worker
// it is meant for, shutdown cancelling and joining workers before any pod goes, and the
// periodic refresh flushing while a worker writes.

#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QtTest>
#include <atomic>
#include <functional>
#include <memory>
#include <set>

#include "app/pods/PodList.h"
#include "app/shell/BrowserTab.h"
#include "app/shell/DomainTab.h"
#include "app/shell/ProgressControls.h"
#include "app/shell/ProgressThread.h"
#include "app/shell/VorletBrowser.h"
#include "AppTests.h"
#include "engine/objects/Pod.h"
#include "engine/objects/Vorlet.h"
#include "engine/values/NameTables.h"
#include "ShellFixture.h"

namespace {

// Runs whatever function a test hands in on the worker thread, passing the worker itself, so that
// each test can write its thread's use of the progress protocol inline as a lambda.
class Worker : public ProgressThread {
public:
    // The owner may be null, as the ownerless worker in the cancel test shows. In
    // body(std::move(body)) the outer name is the member and the inner one is the parameter.
    Worker(BrowserTab* owner, std::function<void(Worker&)> body)
        : ProgressThread(owner), body(std::move(body)) {}
    // Written on the worker thread and read on the test thread, hence atomic. StartThenPoll stores
    // it as its last step, so it is final once wait() has returned true.
    std::atomic<bool> sawCancel{false};

protected:
    void run() override { body(*this); }

private:
    std::function<void(Worker&)> body;
};

// Reports its start under its own label, then polls until stopped or released.
void StartThenPoll(Worker& w, std::atomic<bool>* release, const QString& label) {
    // QProgressBar::format() returns the raw text with its %v marker, so the tests can look for
    // "first %v" to learn that this worker's start has reached the bar.
    w.ProgressStart(label + QStringLiteral(" %v"));
    while (!w.IsCancelled() && !release->load()) QThread::msleep(5);
    // Tells the two ways out of the loop apart: a worker let go through the release flag, with no
    // stop requested, records false here.
    w.sawCancel = w.IsCancelled();
}

// Waits with QTest::qWait rather than a plain sleep, so the event loop keeps running and reports
// from the workers can reach the widgets. The limit is 2000 rounds of 5 ms, about 10 seconds.
bool WaitFor(const std::function<bool()>& done) {
    for (int i = 0; i < 2000 && !done(); ++i) QTest::qWait(5);
    // After the last round the loop ends without testing the condition again, so this call
    // decides. The condition is therefore evaluated twice on success and must give the same answer
    // when repeated.
    return done();
}

// Lets every polling worker finish when a test leaves early, so no worker's destructor
// waits on a thread that never ends.
struct ReleaseOnExit {
    std::atomic<bool>& release;
    ~ReleaseOnExit() { release = true; }
};

Vorlet::VorletSpec LinkSpec() {
    Vorlet::VorletSpec spec;
    spec.vorletClass = VorletClasses::Private;
    spec.type = VorletTypes::Link;
    spec.subtype = 1;
    return spec;
}

// A main window over one domain, "A", with no pods.
struct OneDomainShell {
    OneDomainShell()
        : window({world.Write(QStringLiteral("list.json"), "{\"domains\":[{\"domainName\":\"A\"}]}")}, &valid) {}
    // The order of these members matters. They are initialized as declared, and the window's
    // initializer writes a file through world and takes the address of valid, so both must come
    // first. On destruction the window goes before the fixture it was built from.
    ShellFixture world;
    bool valid = false;
    VorletBrowser window;
};

}  // namespace

class WorkersTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void reportsReachTheStatusBar() {
        OneDomainShell shell;
        QVERIFY(shell.window.Start());
        ShellFixture& world = shell.world;
        VorletBrowser& window = shell.window;
        BrowserTab* tab = window.DomainTabs().at(0)->SubTab(0);
        ProgressControls* controls = window.Controls();
        Worker worker(tab, [](Worker& w) {
            w.ProgressStart(QStringLiteral("Exporting %v"));
            w.ProgressUpdate(150);
            w.ShowTiming(1234567);
            w.ProgressDone(QStringLiteral("Exported 150 Vorlets with 0 errors."));
        });
        worker.start();
        QVERIFY(worker.wait(10000));
        // wait() blocks this thread without running its event loop, so reports queued for the
        // status bar are handled only during this short spin.
        QTest::qWait(20);
        // One update of 150 must leave the maximum at 300, twice the reported value. ProgressDone
        // then takes the value from 150 up to that maximum.
        QCOMPARE(controls->progressBar->maximum(), 300);
        QCOMPARE(controls->progressBar->value(), 300);  // done: the bar stands at its maximum
        QCOMPARE(controls->progressBar->format(),
                 QStringLiteral("Exported 150 Vorlets with 0 errors."));
        QVERIFY(!controls->cancelButton->isEnabled());
        // The time is shown with its digits grouped, 1234567 as 1,234,567, and the leading space
        // is part of the label's text.
        QCOMPARE(controls->timeLabel->text(), QStringLiteral(" Time: 1,234,567 ms"));

        // The answer has to be in place before the failing worker starts, because the test has no
        // later point at which it could press a button in the error box.
        world.boxes.Answer(QMessageBox::Ok);
        Worker failing(tab, [](Worker& w) {
            w.ProgressError(QStringLiteral("disk full"));
            w.HideProgressCtrlsAfter(0);
        });
        failing.start();
        // The worker has to end while this thread is blocked here, so an error report that waited
        // for the GUI thread to answer would make this line fail.
        QVERIFY(failing.wait(10000));
        QTest::qWait(20);
        QCOMPARE(world.boxes.Titles(), QStringList{"Progress Error:"});
        // isHidden() tells whether the bar itself was hidden explicitly, so the check does not
        // depend on the window being on screen.
        QVERIFY(controls->progressBar->isHidden());
    }

    // A finished worker leaves at once; the bar it showed goes after the delay, except when
    // a later worker's progress is on it by then.
    void aFinishedWorkerNeitherWaitsNorHidesTheNextOne() {
        OneDomainShell shell;
        QVERIFY(shell.window.Start());
        VorletBrowser& window = shell.window;
        BrowserTab* tab = window.DomainTabs().at(0)->SubTab(0);
        QProgressBar* bar = window.Controls()->progressBar;
        // Builds a worker body that starts, finishes and asks for a delayed hide. The inner lambda
        // copies label and seconds, since the arguments are gone by the time the thread runs it.
        auto finishing = [](const QString& label, int seconds) {
            return [label, seconds](Worker& w) {
                w.ProgressStart(label + QStringLiteral(" %v"));
                w.ProgressDone(label + QStringLiteral(" done"));
                w.HideProgressCtrlsAfter(seconds);
            };
        };
        std::atomic<bool> release{false};
        ReleaseOnExit releaser{release};

        // The hide delay of 2 seconds is longer than the 1.5 seconds allowed for the wait below,
        // so a worker that slept through its own delay would fail the test.
        Worker first(tab, finishing(QStringLiteral("first"), 2));
        first.start();
        // Not held for the delay: it ends while its done text is still on the bar.
        QVERIFY(first.wait(1500));
        QVERIFY(WaitFor([bar] { return bar->format() == QLatin1String("first done"); }));
        QVERIFY(!bar->isHidden());
        Worker second(tab, [&release](Worker& w) { StartThenPoll(w, &release, QStringLiteral("second")); });
        second.start();
        QVERIFY(WaitFor([bar] { return bar->format() == QLatin1String("second %v"); }));
        QTest::qWait(2500);  // past the first worker's delay
        // The first worker's hide has come due by now, and it must have been dropped because the
        // second worker's start came after it.
        QVERIFY(!bar->isHidden());
        QVERIFY(!window.Controls()->cancelButton->isHidden());
        release = true;
        QVERIFY(second.wait(10000));

        // With no later start the delay hides them; a stopped worker's at once.
        Worker third(tab, finishing(QStringLiteral("third"), 1));
        third.start();
        QVERIFY(third.wait(10000));
        QVERIFY(WaitFor([bar] { return bar->isHidden(); }));
        Worker fourth(tab, [](Worker& w) {
            w.ProgressStart(QStringLiteral("fourth %v"));
            w.RequestStop();
            // The 60 second delay is far beyond the 10 seconds or so that WaitFor allows, so a bar
            // hidden in time shows that a stopped worker's delay is skipped.
            w.HideProgressCtrlsAfter(60);
        });
        fourth.start();
        QVERIFY(fourth.wait(10000));
        // The bar is still hidden from the third worker, so isHidden() alone could be true before
        // any report of the fourth had arrived. The format check makes sure its start was handled
        // first.
        QVERIFY(WaitFor([bar] { return bar->format() == QLatin1String("fourth %v") && bar->isHidden(); }));
    }

    void cancelReachesOnlyTheWorkerItIsMeantFor() {
        OneDomainShell shell;
        QVERIFY(shell.window.Start());
        VorletBrowser& window = shell.window;
        BrowserTab* tab = window.DomainTabs().at(0)->SubTab(0);
        QPushButton* cancel = window.Controls()->cancelButton;
        std::atomic<bool> release{false};
        auto body = [&release](const QString& label) {
            return [&release, label](Worker& w) { StartThenPoll(w, &release, label); };
        };
        QProgressBar* bar = window.Controls()->progressBar;
        auto barShows = [bar](const char* label) {
            return WaitFor([bar, label] { return bar->format() == QLatin1String(label) + " %v"; });
        };
        Worker first(tab, body(QStringLiteral("first")));
        Worker second(tab, body(QStringLiteral("second")));
        Worker ownerless(nullptr, body(QStringLiteral("ownerless")));
        // Declared after the three workers, so on an early return it is destroyed before them and
        // they are released before their destructors run.
        ReleaseOnExit releaseFirstThree{release};
        first.start();
        // Each start must be on the bar before the next step, because the test relies on knowing
        // whose progress is showing when Cancel is clicked.
        QVERIFY(barShows("first"));
        second.start();
        ownerless.start();
        QVERIFY(barShows("second"));
        // The bar shows the second worker, so only that one may stop. The first has the same tab
        // as owner and is still polling, which makes it the one a misdirected cancel would hit.
        QTest::mouseClick(cancel, Qt::LeftButton);
        QVERIFY(second.wait(10000));
        QVERIFY(second.sawCancel);
        QVERIFY(!first.IsCancelled());
        QVERIFY(!ownerless.IsCancelled());

        // A pending cancel stays with its worker when another starts.
        Worker third(tab, body(QStringLiteral("third")));
        // The third worker was created after the earlier guard and would be destroyed before it,
        // so it needs a guard of its own.
        ReleaseOnExit releaseThird{release};
        // The stop is requested right before the third worker starts, so the first may still be in
        // its 5 ms sleep. The new start must neither clear that request nor take it over.
        first.RequestStop();
        third.start();
        QVERIFY(barShows("third"));
        QVERIFY(first.wait(10000));
        QVERIFY(first.sawCancel);
        QVERIFY(!third.IsCancelled());
        QTest::mouseClick(cancel, Qt::LeftButton);
        QVERIFY(third.wait(10000));
        QVERIFY(third.sawCancel);
        QVERIFY(!ownerless.IsCancelled());
        // Neither click of Cancel was meant for the ownerless worker, so it is still polling and
        // ends through this flag, with sawCancel left false.
        release = true;
        QVERIFY(ownerless.wait(10000));
        QVERIFY(!ownerless.sawCancel);
    }

    void closingCancelsAndJoinsWorkersBeforeThePodsGo() {
        ShellFixture world;
        world.boxes.AnswerAllWithFirstButton();
        QString domains;
        for (int i = 0; i < 3; ++i) {
            if (i) domains += QLatin1Char(',');
            // For i = 1 this yields domain "D1" with pod "P1" stored in p1.pod. The pod's JSON
            // goes in with the last arg(), so a percent sign in its path is not taken for a place
            // marker.
            domains += QStringLiteral("{\"domainName\":\"D%1\",\"pods\":[%2]}")
                           .arg(i)
                           .arg(world.FilePod(QStringLiteral("P%1").arg(i),
                                              world.Data(QStringLiteral("p%1.pod").arg(i))));
        }
        const QString list =
            world.Write(QStringLiteral("list.json"), ("{\"domains\":[" + domains + "]}").toUtf8());
        // Both flags live outside the block because the worker's lambda holds references to them
        // until it ends, and the checks read them after the window has gone.
        std::atomic<int> made{0};
        std::atomic<bool> sawCancel{false};
        {
            bool valid = false;
            auto window = std::make_unique<VorletBrowser>(QStringList{list}, &valid);
            QVERIFY(window->Start());
            QCOMPARE(window->DomainTabs().size(), size_t{3});
            // The middle one of three domains, D1, whose pod file p1.pod is reopened at the end.
            DomainTab* tab = window->DomainTabs().at(1);
            BrowserTab* owner = tab->SubTab(0);
            // The worker writes into the pod until it is told to stop; it must be gone
            // before its pod is released.
            auto* worker = new Worker(owner, [&made, &sawCancel](Worker& w) {
                // The pointer is fetched once and used for every write, so the pod must stay alive
                // until this loop has ended.
                Pod* pod = w.Owner()->GetCurrentPod();
                w.ProgressStart(QStringLiteral("adding"));
                while (!w.IsCancelled()) {
                    pod->CreateVorlet(LinkSpec());
                    ++made;
                }
                sawCancel = true;
                w.HideProgressCtrlsAfter(3);
            });
            worker->start();
            // Makes sure the worker is in the middle of its writes, and not still starting up,
            // when the window is destroyed.
            QVERIFY(WaitFor([&made] { return made.load() > 20; }));
            // This is the shutdown under test. It runs while the worker is still creating objects,
            // so it has to request the stop and join the thread before it releases the pod.
            window.reset();
        }
        QVERIFY(sawCancel.load());
        Pod reopened(PodDescription{PodStorageKinds::File,
                                    world.Data(QStringLiteral("p1.pod")).toStdString(), 0, 0},
                     0, 0, 1);
        QVERIFY(reopened.Open());
        // made is raised only after CreateVorlet has returned, so every call it counts was
        // completed. The file may hold more than that number but not less.
        QVERIFY(reopened.GetVorletCount(1) >= static_cast<uint64_t>(made.load()));
    }

    void objectsAddedDuringRefreshesSurviveAReopen() {
        ShellFixture world;
        // A refresh every 50 ms falls into the worker's run several times: its 30 pauses of 10 ms
        // alone stretch that run to at least 300 ms.
        AppPaths::SetUpdateIntervalMs(50);
        const QString path = world.Data(QStringLiteral("busy.pod"));
        const QString list = world.PodList(QStringLiteral("list.json"), QStringLiteral("Local"),
                                           world.FilePod("Busy", path));
        // Filled by the worker and read here only after that thread has finished, so it needs no
        // lock.
        std::vector<VorletID> ids;
        {
            bool valid = false;
            VorletBrowser window({list}, &valid);
            QVERIFY(window.Start());
            DomainTab* tab = window.DomainTabs().at(0);
            QListWidgetItem* item = tab->PodListWidget()->item(0);
            Worker worker(tab->SubTab(0), [&ids](Worker& w) {
                Pod* pod = w.Owner()->GetCurrentPod();
                for (int i = 0; i < 3000 && !w.IsCancelled(); ++i) {
                    auto made = pod->CreateVorlet(LinkSpec());
                    if (!made) break;
                    ids.push_back(made->Id());
                    // Drops the handle before the pause below, so the worker holds no object while
                    // a refresh may run.
                    made.reset();
                    if (i % 100 == 0) QThread::msleep(10);
                }
            });
            worker.start();
            // The worker is already running, but this thread has handled no events since the
            // start, so no refresh can have changed the entry yet.
            const QString before = item->text();
            // Polls instead of calling worker.wait(), which would block the event loop and with it
            // the refreshes that are meant to run during the writes.
            QVERIFY(WaitFor([&worker] { return worker.isFinished(); }));
            QTest::qWait(120);  // at least one refresh after the last object
            QVERIFY(item->text() != before);
            QVERIFY(item->text().contains(QStringLiteral(" Vorlets\n")));
        }
        // The full 3000 show that the worker was not cancelled and that no creation failed, since
        // either would have ended its loop early.
        QCOMPARE(ids.size(), size_t{3000});
        Pod reopened(PodDescription{PodStorageKinds::File, path.toStdString(), 0, 0}, 0, 0, 1);
        QVERIFY(reopened.Open());
        std::set<VorletID> missing;
        // Looks up each id in the reopened file instead of comparing totals, so a lost object
        // cannot be made up for by some other one.
        for (VorletID id : ids) {
            if (!reopened.HasVorlet(id)) missing.insert(id);
        }
        QCOMPARE(missing.size(), size_t{0});
        QVERIFY(world.boxes.Seen().empty());
    }
};

VB_APP_TEST(WorkersTest)
#include "WorkersTest.moc"
