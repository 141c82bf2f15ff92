#include "AppTests.h"

std::vector<std::function<QObject*()>>& AppTestFactories() {
    static std::vector<std::function<QObject*()>> factories;
    return factories;
}

std::vector<QObject*> AllAppTests() {
    std::vector<QObject*> tests;
    for (auto& make : AppTestFactories()) tests.push_back(make());
    return tests;
}
