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
