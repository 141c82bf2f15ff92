#pragma once
// The shell's test classes register here; AppTestMain runs them in one application, all of
// them or one shard (CTest runs the shards side by side).

#include <QObject>
#include <functional>
#include <vector>

std::vector<std::function<QObject*()>>& AppTestFactories();
// The classes whose registration index is shard modulo shards (0 of 1: all).
std::vector<QObject*> AppTestsOfShard(int shard, int shards);

template <typename T>
struct AppTestRegistrar {
    AppTestRegistrar() {
        AppTestFactories().push_back([] { return new T; });
    }
};

#define VB_APP_TEST(Class) static AppTestRegistrar<Class> registrar_##Class;

struct ShellHooks;

// What a higher folder's test executable adds to every ShellFixture world beside the shell's
// own sub-tabs (its own sub-tabs, as its front door would): one registration each.
std::vector<std::function<void(ShellHooks&)>>& TestedFolderRegistrations();

struct TestedFolderRegistrar {
    explicit TestedFolderRegistrar(std::function<void(ShellHooks&)> registration) {
        TestedFolderRegistrations().push_back(std::move(registration));
    }
};

#define VB_TESTED_FOLDER(Function) static TestedFolderRegistrar testedFolder_##Function(Function);
