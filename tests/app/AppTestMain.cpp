// Runs the shell's test classes in one headless application: all of them, or with
// "--shard=k/n" the k-th of n shards, or with "--class=Name" that class only. Other
// arguments go to each class as QtTest's.

#include <QApplication>
#include <QThreadPool>
#include <QtTest>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/shell/ShellIcons.h"
#include "AppTests.h"

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int shard = 0, shards = 1;
    const char* onlyClass = nullptr;
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--class=", 8) == 0) {
            onlyClass = argv[i] + 8;
            continue;
        }
        if (std::strncmp(argv[i], "--shard=", 8) == 0) {
            if (std::sscanf(argv[i] + 8, "%d/%d", &shard, &shards) != 2 || shards < 1 || shard < 0 ||
                shard >= shards) {
                std::fprintf(stderr, "bad %s: want --shard=k/n with 0 <= k < n\n", argv[i]);
                return 2;
            }
            continue;
        }
        args.push_back(argv[i]);
    }
    int count = static_cast<int>(args.size());
    args.push_back(nullptr);
    QApplication application(count, args.data());
    InitShellResources();
    int failed = 0;
    for (QObject* test : AppTestsOfShard(shard, shards)) {
        if (!onlyClass || std::strcmp(test->metaObject()->className(), onlyClass) == 0)
            failed += QTest::qExec(test, count, args.data());
        delete test;
    }
    // Qt's pool threads end here, not in its teardown at exit: one still ending there meets
    // LeakSanitizer's exit check, whose tracer then crashes.
    QThreadPool::globalInstance()->waitForDone();
    return failed == 0 ? 0 : 1;
}
