/*
 * Keeps the registries that the static registrars fill and builds one shard's tests from them.
 */
#include "AppTests.h"

// The function-local static exists from its first use, so registrars in other source files can
// push before main in any order.
std::vector<std::function<QObject*()>>& AppTestFactories() {
    static std::vector<std::function<QObject*()>> factories;
    return factories;
}

std::vector<std::function<void(ShellHooks&)>>& TestedFolderRegistrations() {
    static std::vector<std::function<void(ShellHooks&)>> registrations;
    return registrations;
}

std::vector<QObject*> AppTestsOfShard(int shard, int shards) {
    std::vector<QObject*> tests;
    const auto& factories = AppTestFactories();
    for (size_t i = 0; i < factories.size(); ++i) {
        // With 3 shards, shard 1 takes indexes 1, 4, 7 and so on.
        if (shards <= 1 || static_cast<int>(i % static_cast<size_t>(shards)) == shard) tests.push_back(factories[i]());
    }
    return tests;
}
