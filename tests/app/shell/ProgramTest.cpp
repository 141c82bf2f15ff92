// The program as a process: its own XDG folders in a temporary folder, offscreen, its boxes
// answered into a log. Ends by SIGTERM like a logout.

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "AppTests.h"

namespace {

class ProgramWorld {
public:
    ProgramWorld() {
        for (const char* sub : {"config", "data", "cache", "work"})
            QDir(dir.path()).mkpath(QLatin1String(sub));
        QDir(dir.path()).mkpath(QStringLiteral("runtime"));
        QFile::setPermissions(Path(QStringLiteral("runtime")), QFileDevice::ReadOwner |
                                                                   QFileDevice::WriteOwner |
                                                                   QFileDevice::ExeOwner);
    }
    QString Path(const QString& name) const { return dir.path() + QLatin1Char('/') + name; }
    QString Work(const QString& name) const { return Path(QStringLiteral("work/") + name); }
    QString LockFile() const { return Path(QStringLiteral("runtime/VorletBrowser.lock")); }
    QString MessageLog() const { return Path(QStringLiteral("messages.log")); }
    QString ErrorLog() const { return Path(QStringLiteral("stderr.log")); }

    // No sanitizer reported anything in any run.
    bool SanitizersQuiet() const {
        QFile log(ErrorLog());
        if (!log.open(QIODevice::ReadOnly)) return true;
        const QByteArray text = log.readAll();
        return !text.contains("ERROR: AddressSanitizer") &&
               !text.contains("ERROR: LeakSanitizer") && !text.contains("runtime error:");
    }

    // A copy of the program in a folder of its own, beside its style sheets but without a
    // Config folder: a pod it creates asks about the missing configuration.
    QString ProgramWithoutConfig() const {
        const QString folder = Path(QStringLiteral("program"));
        QDir(folder).mkpath(QStringLiteral("StyleSheets"));
        for (const QString& sheet : QDir(QStringLiteral(VB_STYLESHEETS_DIR)).entryList(QDir::Files))
            QFile::copy(QStringLiteral(VB_STYLESHEETS_DIR "/") + sheet, folder + QStringLiteral("/StyleSheets/") + sheet);
        const QString copy = folder + QStringLiteral("/VorletBrowser");
        QFile::copy(QStringLiteral(VB_PROGRAM_PATH), copy);
        QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return copy;
    }

    // messageLog false: the boxes show and wait for an answer, as for a user.
    std::unique_ptr<QProcess> Start(const QStringList& arguments, bool messageLog = true,
                                    const QString& program = QStringLiteral(VB_PROGRAM_PATH)) const {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), Path(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), Path(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), Path(QStringLiteral("cache")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), Path(QStringLiteral("runtime")));
        if (messageLog) env.insert(QStringLiteral("VORLET_MESSAGE_LOG"), MessageLog());
        else env.remove(QStringLiteral("VORLET_MESSAGE_LOG"));
        env.insert(QStringLiteral("LSAN_OPTIONS"),
                   QStringLiteral("suppressions=" VB_LSAN_SUPPRESSIONS));
        process->setProcessEnvironment(env);
        process->setWorkingDirectory(Path(QStringLiteral("work")));
        process->setStandardOutputFile(QProcess::nullDevice());
        process->setStandardErrorFile(ErrorLog(), QIODevice::Append);
        process->start(program, arguments);
        process->waitForStarted(30000);
        return process;
    }

    // Running with its window: the lock is taken by this process (a dead holder's may still
    // lie there, beside its pod) and the pods are open.
    static bool WaitUntilUp(QProcess& process, const QString& lockFile, const QString& podFile) {
        for (int i = 0; i < 600; ++i) {
            if (process.state() != QProcess::Running) return false;
            if (LockHolder(lockFile) == process.processId() && QFileInfo(podFile).size() > 0) {
                QTest::qWait(1500);  // the window is shown after the pods open
                return process.state() == QProcess::Running;
            }
            QTest::qWait(50);
        }
        return false;
    }

    // The process id a lock file names on its first line (QLockFile's own layout), or 0.
    static qint64 LockHolder(const QString& lockFile) {
        QFile lock(lockFile);
        if (!lock.open(QIODevice::ReadOnly)) return 0;
        return QString::fromUtf8(lock.readLine()).trimmed().toLongLong();
    }

    QStringList LogLines() const {
        QFile log(MessageLog());
        if (!log.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    QString WritePodList(const QString& name, const QString& pod) const {
        const QString path = Work(name);
        QFile file(path);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(
                QStringLiteral(
                    "{\"domains\":[{\"domainName\":\"Local\",\"pods\":[{\"name\":\"Home\",\"path\":"
                    "\"%1\",\"type\":\"FILE\",\"sizeInGB\":1}]}]}")
                    .arg(pod)
                    .toUtf8());
        }
        return path;
    }

    QTemporaryDir dir;
};

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

class ProgramTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void noPodListEndsAtOnceCreatingNothing() {
        ProgramWorld world;
        auto program = world.Start({QStringLiteral("a.txt"), QStringLiteral("b.TXT")});
        QVERIFY(program->waitForFinished(60000));
        QCOMPARE(program->exitStatus(), QProcess::NormalExit);
        QCOMPARE(program->exitCode(), 1);
        QVERIFY(QDir(world.Path(QStringLiteral("work"))).isEmpty());
        QVERIFY(QDir(world.Path(QStringLiteral("config"))).isEmpty());
        QVERIFY(QDir(world.Path(QStringLiteral("runtime"))).isEmpty());
        QVERIFY(world.LogLines().isEmpty());
    }

    void runsUntilTerminatedAndWritesEverything() {
        ProgramWorld world;
        const QString pod = world.Work(QStringLiteral("home.pod"));
        const QString list = world.WritePodList(QStringLiteral("list.JSON"), pod);
        const QByteArray listBefore = ReadAll(list);
        auto program = world.Start({list});
        QVERIFY(ProgramWorld::WaitUntilUp(*program, world.LockFile(), pod));
        program->terminate();  // SIGTERM
        QVERIFY(program->waitForFinished(60000));
        QCOMPARE(program->exitStatus(), QProcess::NormalExit);
        QCOMPARE(program->exitCode(), 0);
        QCOMPARE(ReadAll(pod).left(4), QByteArray("\x66\x39\x67\x05", 4));
        QCOMPARE(ReadAll(list), listBefore);
        QSettings settings(world.Path(QStringLiteral("config/VorletBrowser/Settings.conf")),
                           QSettings::IniFormat);
        QCOMPARE(settings.allKeys().size(), 9);
        QVERIFY(world.LogLines().isEmpty());
        QVERIFY(world.SanitizersQuiet());
    }

    // A new pod without a Config folder beside the program asks about it in a box; a request
    // to end while the box waits ends the box and then the program, which writes the pod and
    // gives up its lock.
    void anEndRequestEndsAWaitingBox() {
        ProgramWorld world;
        const QString program = world.ProgramWithoutConfig();
        QVERIFY(QFileInfo(program).isExecutable());
        const QString pod = world.Work(QStringLiteral("home.pod"));
        const QString list = world.WritePodList(QStringLiteral("list.json"), pod);
        auto process = world.Start({list}, false, program);
        // The pod is made before the box asks; the box then holds the start-up.
        QVERIFY(ProgramWorld::WaitUntilUp(*process, world.LockFile(), pod));
        process->terminate();  // SIGTERM
        // A box that held the program would keep it running for good; a sanitized program on a
        // loaded machine may take seconds to end.
        QVERIFY2(process->waitForFinished(60000), "still running 60 s after the end request");
        QCOMPARE(process->exitStatus(), QProcess::NormalExit);
        QCOMPARE(process->exitCode(), 0);
        QVERIFY(!QFileInfo::exists(world.LockFile()));
        QCOMPARE(ReadAll(pod).left(4), QByteArray("\x66\x39\x67\x05", 4));
        QVERIFY(world.SanitizersQuiet());

        // Nothing is left holding the pod: the next start opens it.
        auto again = world.Start({list});
        QVERIFY(ProgramWorld::WaitUntilUp(*again, world.LockFile(), pod));
        again->terminate();
        QVERIFY(again->waitForFinished(60000));
        QCOMPARE(again->exitCode(), 0);
        QVERIFY(world.LogLines().isEmpty());
    }

    void aHeldLockRefusesUntilItsHolderDies() {
        ProgramWorld world;
        const QString pod = world.Work(QStringLiteral("home.pod"));
        const QString list = world.WritePodList(QStringLiteral("list.json"), pod);
        auto first = world.Start({list});
        QVERIFY(ProgramWorld::WaitUntilUp(*first, world.LockFile(), pod));
        // Older than Qt's default stale time: still held while its holder lives.
        QFile lock(world.LockFile());
        QVERIFY(lock.open(QIODevice::ReadWrite));
        QVERIFY(lock.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-31),
                                 QFileDevice::FileModificationTime));
        lock.close();

        auto second = world.Start({list});
        QVERIFY(second->waitForFinished(60000));
        QCOMPARE(second->exitCode(), 1);
        QCOMPARE(world.LogLines(),
                 QStringList{"Error:\tAnother instance of the browser is already running."});

        first->kill();  // SIGKILL: the lock is left behind, its holder dead
        QVERIFY(first->waitForFinished(60000));
        QVERIFY(QFileInfo::exists(world.LockFile()));
        auto third = world.Start({list});
        QVERIFY(ProgramWorld::WaitUntilUp(*third, world.LockFile(), pod));
        third->terminate();
        QVERIFY(third->waitForFinished(60000));
        QCOMPARE(third->exitCode(), 0);
        QCOMPARE(world.LogLines().size(), 1);
        QVERIFY(world.SanitizersQuiet());
    }
};

VB_APP_TEST(ProgramTest)
#include "ProgramTest.moc"
